// The document manager's place in the responder chain: the x_ actions it
// runs, one row each, and the object commands' rows.
#include "docmanager/command_table.h"

#include <algorithm>

#include "docmanager/norv_doc_manager.h"

namespace docmanager {

// ---------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------

void NorvCommandTable::add(NorvCommandRow row) {
  for (NorvCommandRow& r : rows_)
    if (r.action == row.action) {
      r = std::move(row);
      return;
    }
  rows_.push_back(std::move(row));
}

const NorvCommandRow* NorvCommandTable::find(std::string_view action) const {
  for (const NorvCommandRow& r : rows_)
    if (r.action == action) return &r;
  return nullptr;
}

std::vector<std::string> NorvCommandTable::actions() const {
  std::vector<std::string> out;
  out.reserve(rows_.size());
  for (const NorvCommandRow& r : rows_) out.push_back(r.action);
  return out;
}

const NorvCommandTable& NorvCommandTable::shared() {
  static const NorvCommandTable* table = [] {
    auto* t = new NorvCommandTable;
    add_object_commands(*t);
    add_object_structure_commands(*t);
    add_object_dialog_commands(*t);
    add_library_commands(*t);
    add_tool_commands(*t);
    add_view_commands(*t);
    add_window_commands(*t);
    add_menu_commands(*t);
    add_dialog_commands(*t);
    add_filter_commands(*t);
    add_setup_commands(*t);
    add_bring_in_commands(*t);
    add_script_menu_commands(*t);
    return t;
  }();
  return *table;
}

// ---------------------------------------------------------------------------
// NorvDocManager as a responder
// ---------------------------------------------------------------------------

bool NorvDocManager::responds_to(const NorvCommand& cmd) const {
  const NorvCommandRow* row = NorvCommandTable::shared().find(cmd.action);
  return row && row->perform;
}

NorvMenuValidation NorvDocManager::validate(const NorvCommand& cmd) const {
  // A photo row (its represented object names a photo command with this
  // action) follows its gate, whatever the document kind.
  if (std::optional<NorvMenuValidation> photo = validate_photo_item(cmd)) return *photo;
  const NorvCommandRow* row = NorvCommandTable::shared().find(cmd.action);
  if (row && row->validate) return row->validate(*this, cmd);
  return validate_menu_item(cmd);
}

void NorvDocManager::perform(const NorvCommand& cmd) {
  if (const NorvCommandRow* row = NorvCommandTable::shared().find(cmd.action); row && row->perform)
    row->perform(*this, cmd);
}

// ---------------------------------------------------------------------------
// Object commands: each starts one engine task
// ---------------------------------------------------------------------------

namespace {

NorvCommandRow engine_row(std::string action, std::function<void(engine::NorvSkiaEngine&)> op) {
  return {std::move(action),
          [op = std::move(op)](NorvDocManager& m, const NorvCommand&) { m.engine_task(op); },
          {}};
}

}  // namespace

void add_object_commands(NorvCommandTable& t) {
  t.add(engine_row("x_make_guides", [](engine::NorvSkiaEngine& e) { e.js_make_guides_a(); }));
  t.add(engine_row("x_clear_guides", [](engine::NorvSkiaEngine& e) { e.js_clear_guides_a(); }));
  t.add({"x_select_all", [](NorvDocManager& m, const NorvCommand&) { m.x_select_all(); }, {}});
}

void add_tool_commands(NorvCommandTable& t) {
  // A Tools menu row carries its tool's engine id.
  t.add({"x_select_tool_menu",
         [](NorvDocManager& m, const NorvCommand& c) {
           if (c.represented && !c.represented->empty()) m.select_tool(*c.represented);
         },
         {}});
}

}  // namespace docmanager
