#pragma once
// The x_ actions a document manager runs: one row per action.
//
// To add a command, write a row and add it in the register function of its
// area (command_table.cpp lists them):
//
//   t.add({"x_toggle_show_grid",
//          [](NorvDocManager& m, const NorvCommand&) { ... }});
//
// The manager then answers the action in the responder chain. Validation
// comes from menu validation's own rules for the action (enabling, mark,
// title); a row may bring its own `validate` for an action those rules do
// not name. Without either the item is enabled. An action with a
// represented object ("x_set_display_performance" with "fast") is one row;
// the row reads `cmd.represented`.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "docmanager/menu_router.h"

namespace docmanager {

class NorvDocManager;

struct NorvCommandRow {
  std::string action;
  std::function<void(NorvDocManager&, const NorvCommand&)> perform;
  std::function<NorvMenuValidation(const NorvDocManager&, const NorvCommand&)> validate;
};

class NorvCommandTable {
 public:
  // A second row for an action replaces the first (one action, one meaning).
  void add(NorvCommandRow row);
  const NorvCommandRow* find(std::string_view action) const;
  std::vector<std::string> actions() const;

  // The table every document manager answers from, built on first use.
  static const NorvCommandTable& shared();

 private:
  std::vector<NorvCommandRow> rows_;
};

// The register functions of each area (one per source that owns rows).
void add_view_commands(NorvCommandTable& t);
void add_window_commands(NorvCommandTable& t);
void add_object_commands(NorvCommandTable& t);
// Arrange, structure, pathfinder, paths, selection, paste in place, type.
void add_object_structure_commands(NorvCommandTable& t);
// The Object menu commands that ask for values first.
void add_object_dialog_commands(NorvCommandTable& t);
// Anchor points, subdivision and the brush and pattern definitions.
void add_library_commands(NorvCommandTable& t);
void add_tool_commands(NorvCommandTable& t);
// Object > Transform, Filter, File > Document Setup and Set Page to Selection.
void add_dialog_commands(NorvCommandTable& t);
void add_filter_commands(NorvCommandTable& t);
void add_setup_commands(NorvCommandTable& t);
// Tools, Font and Size menus, LUT preview, the second canvas window.
void add_menu_commands(NorvCommandTable& t);
// File ▸ Scripts: a script file run on the document.
void add_script_menu_commands(NorvCommandTable& t);
// Place, Import PDF, Trace Image and Paste Artwork (bring_in.cpp).
void add_bring_in_commands(NorvCommandTable& t);

}  // namespace docmanager
