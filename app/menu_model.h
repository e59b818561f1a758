#pragma once
// The main menu as plain data: the bar, its menus and their rows, each row
// with its action, key equivalent (a key text and a modifier mask), its
// represented object, explicit target and symbol image. The Qt adapter
// (app/qt/qt_menus.*) turns the one model into one set of actions shared by
// every window's menu bar; the builder (app/menu_builder.h) makes and
// amends it. Edits that go through NorvMainMenu's edit operations notify its
// observers (a toolkit menu has no "changed" signal of its own).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docmanager/menu_router.h"

// The router and its parts live with the document manager (toolkit-free).
using docmanager::NorvActionTable;
using docmanager::NorvCommand;
using docmanager::NorvMenuRouter;
using docmanager::NorvMenuTarget;
using docmanager::NorvMenuValidation;
using docmanager::NorvResponder;

// Key-equivalent modifier flags. Command is Ctrl on Linux, Option Alt,
// Control Meta; chords compare the four bits of kChordBits only.
namespace norv_mod {
inline constexpr std::uint32_t none = 0;
inline constexpr std::uint32_t shift = 0x20000;
inline constexpr std::uint32_t control = 0x40000;
inline constexpr std::uint32_t option = 0x80000;
inline constexpr std::uint32_t command = 0x100000;
inline constexpr std::uint32_t function = 0x800000;
inline constexpr std::uint32_t chord_bits = 0x1E0000;
}  // namespace norv_mod

// Function-key characters of key equivalents (F5 is U+F708).
namespace norv_key {
std::string function_key(int n);  // "F1".."F35" as its private-use character
inline constexpr char32_t backspace = 0x0008;
}  // namespace norv_key

// Who receives a row's action: the responder chain unless a row names one.
// (Declared with the router, docmanager/menu_router.h.)

// The menu delegate of a submenu: what refreshes it when it opens.
enum class NorvMenuDelegate { none, builder, font };

// Recent-font rows and their separator carry this tag ("_REC").
inline constexpr std::int64_t kNorvRecentFontTag = 0x5F524543;

struct NorvMenuItem {
  std::string title;
  std::string action;  // empty for separators, submenu rows and rows without action
  std::string key;     // key equivalent; empty: none
  std::uint32_t modifiers = norv_mod::command;
  bool separator = false;
  bool hidden = false;
  // Rows that show a check mark (validation sets it, or the Window menu's
  // palette refresh).
  bool checkable = false;
  bool checked = false;
  // The item's represented object as text ("fast", "divide", a tool id, a
  // script's path, a photo row's identifier).
  std::optional<std::string> represented;
  // A palette row's NorvPaletteToggleTag: the palette's name.
  std::optional<std::string> palette_tag;
  std::int64_t tag = 0;
  // The symbol the row shows beside its title (a bundled icon's name).
  std::optional<std::string> image;
  NorvMenuTarget target = NorvMenuTarget::chain;
  // A submenu row: its rows and its delegate. A submenu may be empty ("All
  // Fonts" without fonts).
  bool submenu_row = false;
  NorvMenuDelegate delegate = NorvMenuDelegate::none;
  std::vector<NorvMenuItem> items;

  static NorvMenuItem command(std::string title, std::string action, std::string key = {},
                              std::uint32_t modifiers = norv_mod::command);
  // A row that shows a check mark.
  static NorvMenuItem toggle(std::string title, std::string action, std::string key = {},
                             std::uint32_t modifiers = norv_mod::command);
  // A row that carries a represented object.
  static NorvMenuItem with(std::string title, std::string action, std::string represented, bool checkable = false);
  static NorvMenuItem submenu(std::string title, std::vector<NorvMenuItem> items);
  static NorvMenuItem divider();

  bool has_submenu() const { return submenu_row || !items.empty(); }
  bool recent() const { return tag == kNorvRecentFontTag; }
  NorvCommand invocation() const;
  // The key equivalent as portable key text ("Ctrl+Alt+4", "Shift+F6");
  // empty without a key.
  std::string shortcut() const;
};

struct NorvMenu {
  std::string title;
  std::vector<NorvMenuItem> items;
  NorvMenuDelegate delegate = NorvMenuDelegate::none;
};

// One chord and the rows that claim it, in menu order (depth first).
struct NorvChordRow {
  std::string key;  // lower-cased key text
  std::uint32_t bits = 0;
  std::vector<NorvCommand> claimants;
};

struct NorvMainMenu;

// One key, one action: a chord several rows claim belongs, at each moment,
// to the row the router runs for it (the first claimant that validates as
// enabled, else the first claimant). Only that row shows the chord, in the
// menus and in the shortcuts list; a row whose chord nobody shares always
// shows its own.
class NorvChordOwners {
 public:
  NorvChordOwners() = default;
  explicit NorvChordOwners(const NorvMainMenu& menu);
  // The command that owns the chord of this key equivalent now; none when
  // no routed row claims it.
  std::optional<NorvCommand> owner(std::string_view key, std::uint32_t modifiers, const NorvMenuRouter& router) const;
  // Whether a row of this command and key equivalent shows its chord now.
  bool shows_chord(const NorvCommand& cmd, std::string_view key, std::uint32_t modifiers,
                   const NorvMenuRouter& router) const;

 private:
  const NorvChordRow* shared_row(std::string_view key, std::uint32_t modifiers) const;
  std::vector<NorvChordRow> shared_;  // chords of two or more claimants
};

struct NorvMainMenu {
  std::vector<NorvMenu> menus;  // the bar, left to right

  NorvMenu* menu(std::string_view title);
  const NorvMenu* menu(std::string_view title) const;
  int index_of(std::string_view title) const;  // -1: none
  const NorvMenuItem* find_action(std::string_view action) const;
  NorvMenuItem* find_action(std::string_view action);
  // Every chord with the rows that claim it, in menu order; a chord occurs
  // once. A chord claimed twice runs the first claimant that validates as
  // enabled. Hidden rows and plain typing keys (the Tools letters) claim
  // nothing: they are shown, never routed.
  std::vector<NorvChordRow> chord_table() const;

  // Edits that observers hear of (each edit notifies once).
  void insert(std::vector<NorvMenuItem>& rows, std::size_t index, NorvMenuItem item);
  void append(std::vector<NorvMenuItem>& rows, NorvMenuItem item);
  NorvMenuItem remove(std::vector<NorvMenuItem>& rows, std::size_t index);
  void insert_menu(std::size_t index, NorvMenu menu);
  void remove_menu(std::size_t index);
  void set_key(NorvMenuItem& item, std::string key);
  // Something else changed (a title, an action).
  void changed();

  using Observer = std::function<void()>;
  void observe(Observer fn) { observers_->push_back(std::move(fn)); }

 private:
  std::shared_ptr<std::vector<Observer>> observers_ = std::make_shared<std::vector<Observer>>();
};

// The modifier bits of a chord: the mask's chord bits, plus Shift for a key
// that is one upper-case letter.
std::uint32_t norv_chord_bits(std::string_view key, std::uint32_t modifiers);
// The chord as portable key text ("Ctrl+Meta+Alt+Shift+K").
std::string norv_portable_chord(std::string_view key, std::uint32_t modifiers);

// Standard actions (the names of the platform's selectors, first keyword).
namespace norv_action {
inline constexpr std::string_view about = "orderFrontStandardAboutPanel";
inline constexpr std::string_view check_for_updates = "checkForUpdates";
inline constexpr std::string_view settings = "showAppSettings";
inline constexpr std::string_view quit = "terminate";
inline constexpr std::string_view new_document = "newDocument";
inline constexpr std::string_view open_document = "openDocument";
inline constexpr std::string_view clear_recent = "clearRecentDocuments";
inline constexpr std::string_view close = "performClose";
inline constexpr std::string_view save = "saveDocument";
inline constexpr std::string_view save_as = "saveDocumentAs";
inline constexpr std::string_view revert = "revertDocumentToSaved";
// Our own File ▸ Revert row: the builder strips the platform's revert rows
// (actions beginning "revertDocument"), not this one.
inline constexpr std::string_view x_revert_to_saved = "x_revert_to_saved";
inline constexpr std::string_view page_setup = "runPageLayout";
inline constexpr std::string_view print = "printDocument";
// Print as the File menu sends it once re-targeted.
inline constexpr std::string_view x_print = "x_print";
inline constexpr std::string_view undo = "undo";
inline constexpr std::string_view redo = "redo";
inline constexpr std::string_view cut = "cut";
inline constexpr std::string_view copy = "copy";
inline constexpr std::string_view paste = "paste";
inline constexpr std::string_view delete_ = "delete";
inline constexpr std::string_view select_all = "selectAll";
inline constexpr std::string_view show_help = "showHelp";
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
