#pragma once
// NorvMenuBuilder: makes the menu bar. It starts from the base menu (the
// application menu, File, Edit, Format, View, Window and Help with the
// standard rows), amends it once at start-up — retargets and removes a few
// standard rows, inserts the program's rows around them and whole menus
// built in code (View, Font, Type, Filter, Object, Window, File ▸ Scripts,
// Help ▸ Tools) and the photo menus from their tables — and afterwards
// refreshes menus as they open: symbol images, check marks of the palette
// rows, the revert-free File menu, the recent-font rows. It also keeps
// function-key chords out of every key equivalent: a sweep runs after any
// batch of edits to the model (coalesced to one per turn of the main queue).
//
// Toolkit-free: tests drive it on a synthetic base; the Qt adapter asks it
// to refresh a menu before showing it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/menu_model.h"

namespace docmanager {
class NorvDocManager;
struct NorvMenuEntry;
}

// What the builder reads from the program around it. Tests set every field;
// the defaults read the real sources.
struct NorvMenuEnvironment {
  // The families the platform font manager reports.
  std::function<std::vector<std::string>()> font_families;
  // Hands the families to the font collection's variable-font cache in the
  // background; not awaited.
  std::function<void(std::vector<std::string>)> warm_font_collection;
  // Whether a family has variation axes (the font rows' badge); none: no
  // badges.
  std::function<bool(std::string_view)> is_variable_family;
  // The recent families, most recent first.
  std::function<std::vector<std::string>()> recent_fonts;
  // The demo scripts folder (inside the bundled resources) and the user's
  // Scripts folder; none: no rows.
  std::function<std::optional<std::filesystem::path>()> demo_scripts_folder;
  std::function<std::optional<std::filesystem::path>()> user_scripts_folder;
  // Runs a task later on the main queue (the coalesced sweep).
  std::function<void(std::function<void()>)> post;
  // Whether a bundled symbol image of this name exists.
  std::function<bool(const std::string&)> symbol_exists;
  // Whether the palette manager shows this palette.
  std::function<bool(const std::string&)> palette_visible;
  // The photo menus ("Image", "Mode", "Layer", "Select") as rows; the photo
  // filter groups for the top of the Filter menu; the Edit extension.
  std::function<std::vector<NorvMenuItem>(std::string_view)> photo_menu;
  std::function<std::vector<NorvMenuItem>()> photo_filter_groups;
  std::function<void(NorvMainMenu&, std::vector<NorvMenuItem>&)> photo_edit_extension;
  std::function<void(NorvMainMenu&, std::vector<NorvMenuItem>&)> photo_select_extension;

  static NorvMenuEnvironment standard();
};

// A symbol table: ordered (key, symbol name) pairs.
using NorvSymbolTable = std::vector<std::pair<std::string_view, std::string_view>>;

class NorvMenuBuilder {
 public:
  NorvMenuBuilder();
  explicit NorvMenuBuilder(NorvMenuEnvironment env);
  ~NorvMenuBuilder();
  NorvMenuBuilder(const NorvMenuBuilder&) = delete;
  NorvMenuBuilder& operator=(const NorvMenuBuilder&) = delete;

  NorvMenuEnvironment env;

  // The base menu the builder amends.
  static NorvMainMenu base_menu();
  // Amends `bar` (which must outlive the builder's observers: the sweep
  // keeps a pointer to it). Does nothing to an empty bar.
  void build_main_menu(NorvMainMenu& bar);

  // Menus built in code.
  NorvMenu make_view_menu();
  NorvMenu make_type_menu();
  NorvMenu make_font_menu();
  NorvMenu make_filter_menu();
  NorvMenu make_object_menu();
  NorvMenu make_window_menu();
  NorvMenuItem make_scripts_item();
  NorvMenuItem make_tools_menu();
  // The 33 palette rows of the Window menu.
  static std::vector<NorvMenuItem> make_palette_toggle_items();
  // Photo table entries as menu rows: dividers become separators, an entry
  // with children a submenu, any other a row sending its action with its
  // identifier as represented object (its key only when it has one).
  static std::vector<NorvMenuItem> photo_rows(const std::vector<docmanager::NorvMenuEntry>& entries);
  static NorvMenuItem photo_row(const docmanager::NorvMenuEntry& entry);

  // Script rows: the files (".jsx", ".js") of a folder, not descending,
  // sorted with numbers compared by value; the title made from a name.
  static std::vector<std::filesystem::path> script_files(const std::filesystem::path& folder);
  static std::string script_title(std::string_view file_name);
  static NorvMenuItem add_script_item(const std::filesystem::path& file);

  // Symbol images.
  bool symbol_image(const std::string& name);
  void apply_symbols(std::vector<NorvMenuItem>& rows, const NorvSymbolTable& by_action,
                     const NorvSymbolTable& by_title, const NorvSymbolTable& prefixes, bool recursive);
  void apply_file_symbols(std::vector<NorvMenuItem>& rows);
  // The refresh before a menu with the builder as delegate opens, chosen by
  // the menu's title.
  void menu_needs_update(NorvMainMenu& bar, const std::string& title, std::vector<NorvMenuItem>& rows);
  // The font menus' refresh before they open: their recent rows, then the
  // variable-font badges.
  void font_menu_refresh(NorvMainMenu& bar, std::vector<NorvMenuItem>& rows);

  // The File menu's revert rows go; Print sends x_print along the chain.
  static void remove_revert_items(NorvMainMenu& bar, std::vector<NorvMenuItem>& rows);
  static void retarget_print(std::vector<NorvMenuItem>& rows);

  // Key-equivalent hygiene.
  void install_fn_chord_stripping(NorvMainMenu& bar);
  static void strip_fn_chords(NorvMainMenu& bar, std::vector<NorvMenuItem>& rows);
  static void strip_zoom_keys(NorvMainMenu& bar, std::vector<NorvMenuItem>& rows);
  static void strip_find_next_keys(NorvMainMenu& bar, std::vector<NorvMenuItem>& rows);
  static void strip_key_equivalent(NorvMainMenu& bar, std::vector<NorvMenuItem>& rows, std::string_view key,
                                   std::uint32_t mask);
  bool fn_sweep_scheduled() const { return fn_sweep_scheduled_; }
  int fn_sweeps_run() const { return fn_sweeps_run_; }

  // Recent-font rows: one per family, then a separator; nothing for none.
  static std::vector<NorvMenuItem> recent_font_rows(const std::vector<std::string>& families);
  static void refresh_recent_fonts(NorvMainMenu* bar, std::vector<NorvMenuItem>& rows,
                                   const std::vector<std::string>& families);

  // Check marks of the palette rows directly in a menu.
  void refresh_palette_toggle_states(std::vector<NorvMenuItem>& rows);

  // The symbol tables, by menu.
  static const NorvSymbolTable& edit_by_action();
  static const NorvSymbolTable& edit_by_title();
  static const NorvSymbolTable& edit_prefixes();
  static const NorvSymbolTable& object_by_title();
  static const NorvSymbolTable& type_by_title();
  static const NorvSymbolTable& filter_by_action();
  static const NorvSymbolTable& filter_by_title();
  static const NorvSymbolTable& view_by_title();
  static const NorvSymbolTable& window_by_action();
  static const NorvSymbolTable& window_by_title();

 private:
  void amend_edit(NorvMainMenu& bar, std::vector<NorvMenuItem>& edit);
  void amend_file(NorvMainMenu& bar, std::vector<NorvMenuItem>& file);
  void schedule_fn_chord_sweep();
  void run_fn_chord_sweep();

  NorvMainMenu* bar_ = nullptr;
  bool observing_ = false;
  bool stripping_fn_chords_ = false;
  bool fn_sweep_scheduled_ = false;
  int fn_sweeps_run_ = 0;
  std::map<std::string, bool, std::less<>> symbol_image_cache_;
  std::shared_ptr<NorvMenuBuilder*> self_;
};

// The palette rows' chord router: a chord with Ctrl that matches a palette
// row fires that row. Answers the row's title when its action ran.
class NorvMenuChordRouter {
 public:
  // `key` is the key's text ignoring modifiers; `modifiers` the event's
  // flags (norv_mod bits). `send` runs a row's command, answering whether it
  // was handled.
  static std::optional<std::string> routeKeyEquivalent(const NorvMainMenu& bar, std::string_view key,
                                                       std::uint32_t modifiers,
                                                       const std::function<bool(const NorvCommand&)>& send);
};

// A key-down that is plain typing: no Ctrl or Command, one character that
// is printable (from U+0020, below the function keys' U+F700, not Delete).
bool norv_is_plain_typing_key(std::string_view characters, std::uint32_t modifiers);

// The palette rows' forwarding target: the rows it adopted go to the
// current document manager, enabled exactly when there is one that answers
// the action.
class NorvPaletteMenuTarget final : public NorvResponder {
 public:
  using CurrentManager = std::function<docmanager::NorvDocManager*()>;
  explicit NorvPaletteMenuTarget(CurrentManager current) : current_(std::move(current)) {}
  // Rows without a target and with an action become this target's.
  void adopt(NorvMenuItem& item);
  const std::vector<std::string>& owned() const { return owned_; }

  bool responds_to(const NorvCommand& cmd) const override;
  NorvMenuValidation validate(const NorvCommand& cmd) const override;
  void perform(const NorvCommand& cmd) override;

 private:
  bool owns(std::string_view action) const;
  CurrentManager current_;
  std::vector<std::string> owned_;
};

// The palette manager's own rows (shown, hidden, reset without a document).
class NorvPaletteManagerResponder final : public NorvResponder {
 public:
  bool responds_to(const NorvCommand& cmd) const override;
  NorvMenuValidation validate(const NorvCommand& cmd) const override;
  void perform(const NorvCommand& cmd) override;
  // The palette a toggle action names ("x_toggle_scopes_palette" → "Scopes").
  static std::optional<std::string> palette_for(std::string_view action);
};

// The photo Select menu's quick-mask switch: titled by the current
// document's quick mask, enabled for a photo document that is neither
// Bitmap nor Indexed Color.
class NorvQuickMaskMenuTarget final : public NorvResponder {
 public:
  using CurrentManager = std::function<docmanager::NorvDocManager*()>;
  // `toggle` switches the quick mask of the manager's photo document (the
  // photo commands provide it; none: choosing the row does nothing).
  NorvQuickMaskMenuTarget(CurrentManager current, std::function<void(docmanager::NorvDocManager&)> toggle = {})
      : current_(std::move(current)), toggle_(std::move(toggle)) {}
  static constexpr std::string_view kAction = "x_select_quick_mask_menu";

  bool responds_to(const NorvCommand& cmd) const override { return cmd.action == kAction; }
  NorvMenuValidation validate(const NorvCommand& cmd) const override;
  void perform(const NorvCommand& cmd) override;

 private:
  CurrentManager current_;
  std::function<void(docmanager::NorvDocManager&)> toggle_;
};
