#include "app/menu_model.h"

#include <set>

NorvMenuItem NorvMenuItem::command(std::string title, std::string action, std::vector<std::string> shortcuts) {
  NorvMenuItem item;
  item.title = std::move(title);
  item.action = std::move(action);
  item.shortcuts = std::move(shortcuts);
  return item;
}

NorvMenuItem NorvMenuItem::divider() {
  NorvMenuItem item;
  item.separator = true;
  return item;
}

NorvMenu* NorvMainMenu::menu(std::string_view title) {
  for (NorvMenu& m : menus)
    if (m.title == title) return &m;
  return nullptr;
}

namespace {

const NorvMenuItem* find_in(const std::vector<NorvMenuItem>& items, std::string_view action) {
  for (const NorvMenuItem& it : items) {
    if (!it.action.empty() && it.action == action) return &it;
    if (const NorvMenuItem* sub = find_in(it.items, action)) return sub;
  }
  return nullptr;
}

void collect_shortcuts(const std::vector<NorvMenuItem>& items, std::vector<std::pair<std::string, std::string>>& out) {
  for (const NorvMenuItem& it : items) {
    for (const std::string& s : it.shortcuts) out.emplace_back(s, it.action);
    collect_shortcuts(it.items, out);
  }
}

}  // namespace

const NorvMenuItem* NorvMainMenu::find_action(std::string_view action) const {
  for (const NorvMenu& m : menus)
    if (const NorvMenuItem* it = find_in(m.items, action)) return it;
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> NorvMainMenu::shortcut_table() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const NorvMenu& m : menus) collect_shortcuts(m.items, out);
  return out;
}

NorvMainMenu NorvMenuBuilder::build_main_menu() const {
  using I = NorvMenuItem;
  namespace a = norv_action;
  auto s = [](std::string_view v) { return std::string(v); };
  NorvMainMenu mm;
  mm.menus.push_back({"Tavelle",
                      {I::command("About Tavelle", s(a::about)), I::divider(),
                       I::command("Quit Tavelle", s(a::quit), {"Ctrl+Q"})}});
  mm.menus.push_back({"File",
                      {I::command("New", s(a::new_document), {"Ctrl+N"}),
                       I::command("Open…", s(a::open_document), {"Ctrl+O"}), I::divider(),
                       I::command("Close", s(a::close), {"Ctrl+W"}),
                       I::command("Save", s(a::save), {"Ctrl+S"}),
                       I::command("Save As…", s(a::save_as), {"Ctrl+Shift+S"}),
                       I::command("Revert", s(a::revert)), I::divider(),
                       I::command("Page Setup…", s(a::page_setup), {"Ctrl+Shift+P"}),
                       I::command("Print…", s(a::print), {"Ctrl+P"})}});
  mm.menus.push_back({"Edit",
                      {I::command("Undo", s(a::undo), {"Ctrl+Z"}),
                       I::command("Redo", s(a::redo), {"Ctrl+Shift+Z", "Ctrl+Y"}), I::divider(),
                       I::command("Cut", s(a::cut), {"Ctrl+X"}), I::command("Copy", s(a::copy), {"Ctrl+C"}),
                       I::command("Paste", s(a::paste), {"Ctrl+V"}), I::command("Delete", s(a::delete_)),
                       I::command("Select All", s(a::select_all), {"Ctrl+A"})}});
  // The zoom chords (Ctrl+=, Ctrl+-, Ctrl+0, Ctrl+1) belong to the canvas.
  mm.menus.push_back({"View",
                      {I::command("Zoom In", s(a::zoom_in)), I::command("Zoom Out", s(a::zoom_out)),
                       I::command("Fit on Screen", s(a::zoom_fit)),
                       I::command("Actual Size", s(a::actual_size)), I::divider(),
                       I::command("Show Rulers", s(a::view_rulers), {"Ctrl+R"}), I::divider(),
                       I::command("Open Canvas Window", s(a::open_canvas_window))}});
  // Tools without a key of their own on the canvas (the canvas's single
  // letters choose the others).
  auto tool = [&](const char* title, const char* id) {
    return I::command(title, s(a::select_tool_menu) + id);
  };
  mm.menus.push_back({"Tools",
                      {tool("Measure", "measure"), tool("Gradient", "gradienttool"), I::divider(),
                       tool("Rotate", "xrotate"), tool("Scale", "xscale"), tool("Reflect", "xreflect"),
                       tool("Shear", "xshear")}});
  return mm;
}

void NorvActionTable::add(std::string action, std::function<void()> perform, Validator validate) {
  entries_.push_back({std::move(action), std::move(perform), std::move(validate)});
}

const NorvActionTable::Entry* NorvActionTable::find(std::string_view action) const {
  for (const Entry& e : entries_)
    if (e.action == action) return &e;
  return nullptr;
}

bool NorvActionTable::responds_to(std::string_view action) const { return find(action) != nullptr; }

NorvMenuValidation NorvActionTable::validate(std::string_view action) const {
  const Entry* e = find(action);
  if (!e) return {};
  if (!e->validate) return {true, std::nullopt};
  return e->validate();
}

void NorvActionTable::perform(std::string_view action) {
  if (const Entry* e = find(action); e && e->perform) {
    auto fn = e->perform;  // the handler may change the table
    fn();
  }
}

NorvMenuValidation NorvMenuRouter::validate(std::string_view action) const {
  if (!chain_) return {};
  for (NorvResponder* r : chain_())
    if (r && r->responds_to(action)) return r->validate(action);
  return {};
}

bool NorvMenuRouter::dispatch(std::string_view action) {
  if (!chain_) return false;
  for (NorvResponder* r : chain_()) {
    if (r && r->responds_to(action)) {
      if (!r->validate(action).enabled) return false;
      r->perform(action);
      return true;
    }
  }
  return false;
}
