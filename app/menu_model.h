#pragma once
// The main menu as plain data, and the router that plays the responder
// chain: an action travels the current chain (document window controller,
// document, document manager, application) until a responder takes it. The
// Qt adapter builds menu bars from the model and sends every item and
// shortcut through one router, so no key ever names two actions.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docmanager/menu_router.h"

// The router and its parts live with the document manager (toolkit-free).
using docmanager::NorvActionTable;
using docmanager::NorvCommand;
using docmanager::NorvMenuRouter;
using docmanager::NorvMenuValidation;
using docmanager::NorvResponder;

struct NorvMenuItem {
  std::string title;
  std::string action;                  // empty for separators and submenus
  std::vector<std::string> shortcuts;  // portable key texts ("Ctrl+Shift+Z"); the first is shown
  bool separator = false;
  // Items that show a check mark (validation sets it).
  bool checkable = false;
  // The item's represented object ("fast", "divide", a tool id).
  std::optional<std::string> represented;
  std::vector<NorvMenuItem> items;     // a submenu's items
  // A recent-font row (and the separator after them), rebuilt each time
  // its font menu opens.
  bool recent = false;
  // A font submenu: its rows preview their family on the selected text
  // while highlighted, and it starts with the recent families.
  bool font_menu = false;

  static NorvMenuItem command(std::string title, std::string action, std::vector<std::string> shortcuts = {});
  // An item that shows a check mark.
  static NorvMenuItem toggle(std::string title, std::string action, std::vector<std::string> shortcuts = {});
  // An item that carries a represented object.
  static NorvMenuItem with(std::string title, std::string action, std::string represented, bool checkable = false);
  static NorvMenuItem submenu(std::string title, std::vector<NorvMenuItem> items);
  static NorvMenuItem divider();

  NorvCommand invocation() const { return NorvCommand(action, represented); }
};

struct NorvMenu {
  std::string title;
  std::vector<NorvMenuItem> items;
};

struct NorvMainMenu {
  std::vector<NorvMenu> menus;

  NorvMenu* menu(std::string_view title);
  const NorvMenuItem* find_action(std::string_view action) const;
  // Every shortcut text with the items that claim it, in menu order; a
  // text occurs once. A chord claimed twice runs the first claimant that
  // validates as enabled.
  std::vector<std::pair<std::string, std::vector<NorvCommand>>> shortcut_table() const;
};

// Standard actions (the names of the platform's selectors, first keyword).
namespace norv_action {
inline constexpr std::string_view about = "orderFrontStandardAboutPanel";
inline constexpr std::string_view check_for_updates = "checkForUpdates";
inline constexpr std::string_view quit = "terminate";
inline constexpr std::string_view new_document = "newDocument";
inline constexpr std::string_view open_document = "openDocument";
inline constexpr std::string_view close = "performClose";
inline constexpr std::string_view save = "saveDocument";
inline constexpr std::string_view save_as = "saveDocumentAs";
inline constexpr std::string_view revert = "revertDocumentToSaved";
inline constexpr std::string_view page_setup = "runPageLayout";
inline constexpr std::string_view print = "printDocument";
inline constexpr std::string_view undo = "undo";
inline constexpr std::string_view redo = "redo";
inline constexpr std::string_view cut = "cut";
inline constexpr std::string_view copy = "copy";
inline constexpr std::string_view paste = "paste";
inline constexpr std::string_view delete_ = "delete";
inline constexpr std::string_view select_all = "selectAll";
inline constexpr std::string_view zoom_in = "x_zoom_in";
inline constexpr std::string_view zoom_out = "x_zoom_out";
inline constexpr std::string_view zoom_fit = "x_zoom_fit";
inline constexpr std::string_view actual_size = "x_actual_size";
inline constexpr std::string_view view_rulers = "x_view_rulers";
inline constexpr std::string_view open_canvas_window = "x_open_gpu_window";
// A Tools row: the action, with the row's tool id as its represented object.
inline constexpr std::string_view select_tool_menu = "x_select_tool_menu";
inline constexpr std::string_view lut_preview = "x_toggle_lut_preview";
inline constexpr std::string_view keyboard_shortcuts = "x_keyboard_shortcuts";
}  // namespace norv_action

class NorvMenuBuilder {
 public:
  // The families the "All Fonts" submenu lists; the platform font
  // manager's unless set.
  std::function<std::vector<std::string>()> font_families;

  // The recent-font rows for the top of a font menu: one per family, then a
  // separator; nothing for no families.
  static std::vector<NorvMenuItem> recent_font_rows(const std::vector<std::string>& families);
  // Replaces a font menu's recent rows with those of `families`.
  static void refresh_recent_fonts(NorvMenuItem& fontMenu, const std::vector<std::string>& families);

  // Tavelle (About, Quit), File, Edit, Object, View and Window. "Check for
  // Updates…" is inserted by the updater during the launch sequence.
  NorvMainMenu build_main_menu() const;
};

