/*
 * Builds the program's menu bar as plain data and keeps it in order afterwards. base_menu gives
 * the starting bar and build_main_menu edits it in place, step by step; the order matters because
 * some steps address menus by position and others look up titles that earlier steps inserted.
 * Fonts, folders, photo menus and palette states come through the function members of env, which
 * are tested before use, so an empty one means fewer rows or marks. Rows carry an action name, a
 * represented value and a target; the responders at the end validate and run some of them. Change
 * notices and posted sweeps reach the builder through a shared cell that its destructor clears.
 */
#include "app/menu_builder.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "app/user_folders.h"
#include "docmanager/font_collection.h"
#include "docmanager/font_preview.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/norv_tool.h"
#include "docmanager/palette_table.h"
#include "docmanager/photo_menus.h"
#include "docmanager/ui_host.h"
#include "engine/norv_skia_engine.h"
#include "engine/svg_info_panel_protocol.h"
#include "gfx/font_manager.h"
#include "util/main_queue.h"
#include "util/paths.h"

namespace {

using I = NorvMenuItem;
namespace mod = norv_mod;
// Masks for the chord tables below. Some strip functions compare a row's modifiers with them
// exactly, others after masking with mod::chord_bits, so a bit added here changes which rows those
// functions hit.
constexpr std::uint32_t kCmd = mod::command;
constexpr std::uint32_t kCmdShift = mod::command | mod::shift;
constexpr std::uint32_t kCmdOpt = mod::command | mod::option;
constexpr std::uint32_t kCmdCtrl = mod::command | mod::control;
constexpr std::uint32_t kCmdCtrlShift = mod::command | mod::control | mod::shift;
constexpr std::uint32_t kCmdOptCtrl = mod::command | mod::option | mod::control;
constexpr std::uint32_t kCmdOptShift = mod::command | mod::option | mod::shift;

// std::string has no implicit conversion from std::string_view, so action names and other views
// are copied out explicitly with this.
std::string s(std::string_view v) { return std::string(v); }

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which the bytes of "…" would be where char is signed. Key comparisons use it
// too, so "G" and "g" count as the same key.
std::string lower_title(std::string_view v) {
  std::string out(v);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }
// substr clamps the length, so a text shorter than the prefix compares unequal instead of
// throwing.
bool begins(std::string_view hay, std::string_view prefix) { return hay.substr(0, prefix.size()) == prefix; }

// The first row of `rows` with this action; -1 for none.
int index_of_action(const std::vector<NorvMenuItem>& rows, std::string_view action) {
  // Searches this level alone: a row inside a submenu is not found. The result is a signed int so
  // that -1 can mean none, and callers test it before casting to an index.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!rows[i].separator && rows[i].action == action) return static_cast<int>(i);
  return -1;
}

// A menu found by title: its submenu's title when it has one, else its own.
int index_of_title(const std::vector<NorvMenuItem>& rows, std::string_view title) {
  // The match is exact and case-sensitive, unlike the symbol lookups, which go by lower-case
  // titles.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!rows[i].separator && rows[i].title == title) return static_cast<int>(i);
  return -1;
}

// Takes the row by value and hands it back, so that a chord can be added to an I::with row in the
// middle of an expression.
NorvMenuItem with_key(NorvMenuItem item, std::string key, std::uint32_t modifiers) {
  item.key = std::move(key);
  item.modifiers = modifiers;
  return item;
}

// The same pattern as with_key, for rows that must go to a fixed target.
NorvMenuItem targeted(NorvMenuItem item, NorvMenuTarget target) {
  item.target = target;
  return item;
}

}  // namespace

// ---------------------------------------------------------------------------
// Environment
// ---------------------------------------------------------------------------

NorvMenuEnvironment NorvMenuEnvironment::standard() {
  // Nothing is looked up here. The closures ask the font manager, the folders and the palette
  // registry when they are called, so they answer with the state of that moment.
  NorvMenuEnvironment e;
  e.font_families = [] {
    // Without a font manager the list is empty; make_font_menu then leaves All Fonts empty and
    // skips the warming.
    if (gfx::FontManagerPtr fm = gfx::FontManager::RefDefault()) return fm->familyNames();
    return std::vector<std::string>{};
  };
  // The names are moved into the task, which therefore owns them and does not depend on the vector
  // that make_font_menu drops when it returns.
  e.warm_font_collection = [](std::vector<std::string> families) {
    docmanager::norv_run_utility(
        [families = std::move(families)] { docmanager::SVGFontAxisCache::shared().warm(families); });
  };
  e.is_variable_family = [](std::string_view family) { return docmanager::SVGFontCollection::is_variable_family(family); };
  e.recent_fonts = [] { return docmanager::recent_font_families(); };
  // The folder is not checked for existence; script_files returns an empty list for one it cannot
  // open.
  e.demo_scripts_folder = []() -> std::optional<std::filesystem::path> {
    auto res = NorvURLUtility::resources_directory();
    if (!res) return std::nullopt;
    return *res / "pallum" / "jsadd" / "illustrator" / "demo";
  };
  // Scripts the user adds are looked for here. None when there is no application support folder,
  // and the menu then has no User Scripts part.
  e.user_scripts_folder = []() -> std::optional<std::filesystem::path> {
    auto root = kb::Paths::appSupport();
    if (!root) return std::nullopt;
    return *root / "Scripts";
  };
  // The main queue is looked up at each post, not when the environment is made.
  e.post = [](std::function<void()> fn) { kb::MainQueue::current()->post(std::move(fn)); };
  // The extension is added as text because the names contain dots themselves: "doc.badge.plus"
  // must become "doc.badge.plus.png", whereas replacing the extension would lose ".plus". The
  // error_code overload makes a missing file answer false rather than throw.
  e.symbol_exists = [](const std::string& name) {
    auto res = NorvURLUtility::resources_directory();
    std::error_code ec;
    return res && std::filesystem::is_regular_file(*res / "symbols" / (name + ".png"), ec);
  };
  e.palette_visible = [](const std::string& name) { return docmanager::PaletteRegistry::shared().isPaletteVisible(name); };
  using docmanager::NorvPhotoMenus;
  // Answers the four titles build_main_menu asks for. Any other title gets an empty list, which
  // would show as a menu without rows.
  e.photo_menu = [](std::string_view title) {
    if (title == "Image") return NorvMenuBuilder::photo_rows(NorvPhotoMenus::image());
    if (title == "Mode") return NorvMenuBuilder::photo_rows(NorvPhotoMenus::mode());
    if (title == "Layer") return NorvMenuBuilder::photo_rows(NorvPhotoMenus::layer());
    if (title == "Select") return NorvMenuBuilder::photo_rows(NorvPhotoMenus::select());
    return std::vector<NorvMenuItem>{};
  };
  // Joins the rows of the groups, in their order, into one flat list. The temporary vector lives
  // as long as the inner loop, so its rows can be moved out.
  e.photo_filter_groups = [] {
    std::vector<NorvMenuItem> rows;
    for (const auto& group : NorvPhotoMenus::filterGroups())
      for (NorvMenuItem& r : NorvMenuBuilder::photo_rows(group)) rows.push_back(std::move(r));
    return rows;
  };
  e.photo_edit_extension = [](NorvMainMenu& bar, std::vector<NorvMenuItem>& edit) {
    // "Assign Profile…" gets its photo command, "Convert to Profile…"
    // follows it; the photo document's own Edit rows end the menu.
    // (The photo Clear, on Backspace alone, stays with the canvas's
    // Delete key.)
    auto byId = [](std::string_view id) { return NorvPhotoMenus::entry(id); };
    for (std::size_t i = 0; i < edit.size(); ++i) {
      // The title is compared with its ellipsis written as UTF-8 bytes. The action must be empty
      // as well: that marks the placeholder which amend_edit inserts, and a row of the same title
      // with a command of its own is left alone.
      if (edit[i].title != "Assign Profile\xE2\x80\xA6" || !edit[i].action.empty()) continue;
      if (const auto* assign = byId("assign-profile")) edit[i] = NorvMenuBuilder::photo_row(*assign);
      // The placeholder was overwritten in place, so i + 1 is the spot right below it. The break
      // that follows ends the search after this one placeholder.
      if (const auto* convert = byId("convert-profile")) bar.insert(edit, i + 1, NorvMenuBuilder::photo_row(*convert));
      break;
    }
    bar.append(edit, NorvMenuItem::divider());
    // The order of the ids is the order of the rows. An id the photo menus do not know is passed
    // over, so the list can name entries that are absent.
    for (const char* id : {"copy-merged", "paste-into", "paste-behind", "paste-controls", "fill", "stroke", "crop",
                           "free-transform", "edit-after-crop", "define-brush", "define-pattern"})
      if (const auto* entry = byId(id)) bar.append(edit, NorvMenuBuilder::photo_row(*entry));
  };
  e.photo_select_extension = [](NorvMainMenu&, std::vector<NorvMenuItem>& select) {
    // The quick-mask switch has a target of its own.
    for (NorvMenuItem& r : select)
      if (r.represented && *r.represented == "quick-mask") {
        // The row is recognised by the represented id that photo_row gives it, not by its title,
        // because the title changes with the mode. With this action and target it reaches
        // NorvQuickMaskMenuTarget instead of the command the photo table lists.
        r.action = "x_select_quick_mask_menu";
        r.target = NorvMenuTarget::quick_mask_target;
      }
  };
  return e;
}

// ---------------------------------------------------------------------------
// The base menu
// ---------------------------------------------------------------------------

NorvMainMenu NorvMenuBuilder::base_menu() {
  namespace a = norv_action;
  // The order of the first three menus is a contract: build_main_menu takes menus[0] as the
  // application menu, menus[1] as File and menus[2] as Edit. The seven menus here also satisfy its
  // size tests, which skip steps on a shorter bar.
  NorvMainMenu mm;
  mm.menus.push_back({"Tavelle",
                      {I::command("About Tavelle", s(a::about), "", 0), I::divider(),
                       I::command("Quit Tavelle", s(a::quit), "q")}});
  // Open, Save As, Revert, Page Setup and Print serve as anchors: amend_file finds them by action
  // and places the import, export and separation rows around them. Changing one of these actions
  // moves those rows.
  mm.menus.push_back({"File",
                      {I::command("New", s(a::new_document), "n"), I::command("Open…", s(a::open_document), "o"),
                       I::divider(), I::command("Close", s(a::close), "w"), I::command("Save", s(a::save), "s"),
                       I::command("Save As…", s(a::save_as), "S"), I::command("Revert", s(a::x_revert_to_saved)), I::divider(),
                       I::command("Place…", "x_place"), I::command("Trace Image…", "x_trace_image"), I::divider(),
                       I::command("Document Setup…", "x_document_setup", "p", kCmdOpt),
                       I::command("Grid Setup…", "x_grid_setup"),
                       I::command("Set Page to Selection", "x_set_page_to_selection"), I::divider(),
                       I::command("Page Setup…", s(a::page_setup), "P"), I::command("Print…", s(a::print), "p")}});
  // amend_edit finds Paste, Delete and Select All by their actions. Delete ends up as Clear, and
  // Select All gets the program's own command.
  mm.menus.push_back({"Edit",
                      {I::command("Undo", s(a::undo), "z"), I::command("Redo", s(a::redo), "Z"), I::divider(),
                       I::command("Cut", s(a::cut), "x"), I::command("Copy", s(a::copy), "c"),
                       I::command("Paste", s(a::paste), "v"), I::command("Delete", s(a::delete_)),
                       I::command("Select All", s(a::select_all), "a")}});
  // Format: the usual Font and Text rows, on the program's text commands.
  // (The chord "t" with Ctrl is the Character palette row's and is
  // stripped from here.)
  NorvMenuItem font = I::submenu("Font", {I::command("Show Fonts", "x_toggle_character_palette", "t")});
  // The represented values are the alignment codes that the Type menu's Alignment rows use for the
  // same x_text_align command, "jl" being the plain Justify.
  NorvMenuItem text = I::submenu("Text", {I::with("Align Left", "x_text_align", "l"),
                                          I::with("Center", "x_text_align", "c"),
                                          I::with("Justify", "x_text_align", "jl"),
                                          I::with("Align Right", "x_text_align", "r"), I::divider(),
                                          I::command("Show Paragraph", "x_toggle_paragraph_palette")});
  mm.menus.push_back({"Format", {font, text}});
  // build_main_menu takes this menu out and puts the one from make_view_menu in its place, so a
  // row that is meant to stay belongs there.
  mm.menus.push_back({"View", {I::command("Enter Full Screen", "toggleFullScreen", "f", kCmdCtrl)}});
  mm.menus.push_back({"Window",
                      {I::command("Minimize", "performMiniaturize", "m"), I::command("Zoom", "performZoom"),
                       I::divider(), I::command("Bring All to Front", "arrangeInFront")}});
  // Step 18 of build_main_menu finds this row by its action and sends it to the help window.
  mm.menus.push_back({"Help", {I::command("Tavelle Help", s(a::show_help), "?")}});
  return mm;
}

// ---------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------

NorvMenuBuilder::NorvMenuBuilder() : NorvMenuBuilder(NorvMenuEnvironment::standard()) {}

// self_ is a shared cell holding this builder's address. The bar's observer and the posted sweeps
// keep weak references to the cell rather than a raw pointer, because they can outlast the
// builder.
NorvMenuBuilder::NorvMenuBuilder(NorvMenuEnvironment e)
    : env(std::move(e)), self_(std::make_shared<NorvMenuBuilder*>(this)) {}

// Clears the address even if a callback still holds the cell at this moment, so the callback finds
// null and does nothing.
NorvMenuBuilder::~NorvMenuBuilder() { *self_ = nullptr; }

// Expects a bar that has not been through here before, as a second run would insert the rows
// again. The local menus is a reference to the bar's own list, so the size tests further down
// count the menus that earlier steps added.
void NorvMenuBuilder::build_main_menu(NorvMainMenu& bar) {
  if (bar.menus.empty()) return;
  auto& menus = bar.menus;
  // 1. Settings in the application menu.
  {
    std::vector<NorvMenuItem>& app = menus[0].items;
    auto it = std::find_if(app.begin(), app.end(), [](const NorvMenuItem& r) {
      return !r.separator && (contains(r.title, "Settings") || contains(r.title, "Preferences"));
    });
    if (it != app.end()) {
      // An existing Settings or Preferences row stays where it is and gets our action, target and
      // chord. The fields are written directly, so changed() has to tell the bar.
      it->action = s(norv_action::settings);
      it->target = NorvMenuTarget::app_delegate;
      it->key = ",";
      it->modifiers = kCmd;
      bar.changed();
    } else {
      // The row goes right below About. Both positions are clamped, so an empty application menu
      // gets the row at 0 and the divider at 1.
      bar.insert(app, std::min<std::size_t>(app.size(), 1),
                 targeted(I::command("Settings…", s(norv_action::settings), ",", kCmd), NorvMenuTarget::app_delegate));
      bar.insert(app, std::min<std::size_t>(app.size(), 2), I::divider());
    }
  }
  // 2. Edit, 3. File.
  if (menus.size() >= 3) amend_edit(bar, menus[2].items);
  // File is still menus[1] when step 14 comes back to it: on the base bar, the steps in between
  // insert at index 3 or later.
  if (menus.size() >= 2) amend_file(bar, menus[1].items);
  // 4. Format keeps no zoom or "t" chords.
  if (NorvMenu* format = bar.menu("Format")) {
    // Zoom In and Zoom Out in our View menu have the "+" and "-" chords, so a Format row with the
    // same chord would compete with them.
    strip_zoom_keys(bar, format->items);
    strip_key_equivalent(bar, format->items, "t", kCmd);
  }
  // 5. View.
  if (menus.size() >= 5) {
    // The size is tested before the removal: five menus leave at least four, so index 3 is still a
    // valid place for the new menu.
    if (int v = bar.index_of("View"); v >= 0) bar.remove_menu(static_cast<std::size_t>(v));
    bar.insert_menu(3, make_view_menu());
  }
  // 6. Font, Type, Filter before View.
  if (menus.size() > 5) {
    // All three go in at index 3 and each pushes the previous one to the right, so they are
    // inserted last to first. The result reads Font, Type, Filter, View.
    bar.insert_menu(3, make_filter_menu());
    bar.insert_menu(3, make_type_menu());
    bar.insert_menu(3, make_font_menu());
  }
  // 7.-10. The photo menus.
  auto photo = [&](std::string_view title) {
    // Without a photo_menu function the menu is still made, with no rows, so the later steps find
    // their titles.
    NorvMenu m{s(title), env.photo_menu ? env.photo_menu(title) : std::vector<NorvMenuItem>{}, NorvMenuDelegate::none};
    return m;
  };
  // From the base bar, this step and the next few lead to Tavelle, File, Edit, Object, Mode,
  // Select, Layer, Image, Font, Type, Filter, View, Format, Window, Help. Each new menu is put in
  // front of one already there, and Object goes in last, directly behind Edit.
  if (menus.size() > 5) bar.insert_menu(3, photo("Image"));
  if (int i = bar.index_of("Image"); i >= 0) bar.insert_menu(static_cast<std::size_t>(i), photo("Mode"));
  if (int i = bar.index_of("Image"); i >= 0) bar.insert_menu(static_cast<std::size_t>(i), photo("Layer"));
  if (int i = bar.index_of("Layer"); i >= 0) {
    // The menu is completed before it is inserted. The index i was taken earlier, so the extension
    // may change the rows it is given but must not add or remove menus.
    NorvMenu select = photo("Select");
    if (env.photo_select_extension) env.photo_select_extension(bar, select.items);
    bar.insert_menu(static_cast<std::size_t>(i), std::move(select));
  }
  // The Object menu (ours) stands right after Edit.
  if (int e = bar.index_of("Edit"); e >= 0) bar.insert_menu(static_cast<std::size_t>(e) + 1, make_object_menu());
  // 11. The photo filter groups at the top of the Filter menu.
  if (NorvMenu* filter = bar.menu("Filter"); filter && env.photo_filter_groups) {
    // Inserting at the running index keeps the groups in order and moves Last Filter and the
    // vector filters below them. The filter pointer refers to a menu of the bar, so no menu may be
    // inserted or removed while it is in use.
    std::vector<NorvMenuItem> groups = env.photo_filter_groups();
    for (std::size_t i = 0; i < groups.size(); ++i) bar.insert(filter->items, i, std::move(groups[i]));
  }
  // 12. Window: the palette rows.
  if (NorvMenu* window = bar.menu("Window")) {
    // Our rows follow the standard window commands. The builder delegate set below is what lets
    // menu_needs_update later refresh the check marks.
    bar.append(window->items, I::divider());
    for (NorvMenuItem& row : make_palette_toggle_items()) bar.append(window->items, std::move(row));
    window->delegate = NorvMenuDelegate::builder;
    apply_symbols(window->items, window_by_action(), window_by_title(), {}, false);
  } else {
    // A bar without a Window menu gets a complete one, in front of Help if there is one and at the
    // end if not. make_window_menu applies the symbols itself.
    NorvMenu w = make_window_menu();
    if (int h = bar.index_of("Help"); h >= 0)
      bar.insert_menu(static_cast<std::size_t>(h), std::move(w));
    else
      bar.insert_menu(menus.size(), std::move(w));
  }
  // 13. (The photo shortcut policy releases chords to the photo menus; the
  // one chord router already tries every claimant of a chord.)
  // 14. File, second pass: Scripts.
  if (menus.size() >= 2) {
    // This pass must come after amend_file and after Scripts is appended: the symbols are given
    // out last, so they cover the rows added by both.
    std::vector<NorvMenuItem>& file = menus[1].items;
    bar.append(file, I::divider());
    bar.append(file, make_scripts_item());
    menus[1].delegate = NorvMenuDelegate::builder;
    remove_revert_items(bar, file);
    apply_file_symbols(file);
  }
  // 15. Help ▸ Tools.
  {
    // Tools goes to the top of Help with a divider below it. Without a Help menu it closes the
    // application menu instead, with the divider above it.
    NorvMenuItem tools = make_tools_menu();
    if (NorvMenu* help = bar.menu("Help")) {
      bar.insert(help->items, 0, std::move(tools));
      bar.insert(help->items, 1, I::divider());
    } else if (!menus.empty()) {
      bar.append(menus[0].items, I::divider());
      bar.append(menus[0].items, std::move(tools));
    }
  }
  // 16., 17. Feedback and credits.
  {
    NorvMenu* help = bar.menu("Help");
    // Using menus[0] needs no test here, since an empty bar returned at the start and the steps
    // above leave at least one menu.
    std::vector<NorvMenuItem>& rows = help ? help->items : menus[0].items;
    bar.append(rows, I::divider());
    bar.append(rows, targeted(I::command("Send Feedback…", "show_feedback", "", 0), NorvMenuTarget::feedback_window));
    bar.append(rows, targeted(I::command("Credits", "x_open_credits", "", 0), NorvMenuTarget::builder));
  }
  // 18. Help.
  if (NorvMenu* help = bar.menu("Help")) {
    if (int h = index_of_action(help->items, norv_action::show_help); h >= 0) {
      // The standard row keeps its title, chord and place; the action and target change. The
      // direct writes need the changed() call.
      help->items[static_cast<std::size_t>(h)].action = "x_show_help";
      help->items[static_cast<std::size_t>(h)].target = NorvMenuTarget::help_window;
      bar.changed();
    } else {
      // Position 2 is just below Tools and its divider, clamped for a shorter menu.
      bar.insert(help->items, std::min<std::size_t>(help->items.size(), 2),
                 targeted(I::command("Tavelle Help", "x_show_help", "?"), NorvMenuTarget::help_window));
    }
  }
  // 19. The function-key sweep. (20: plain typing keys are never routed as
  // chords, see NorvMainMenu::chord_table.)
  install_fn_chord_stripping(bar);
}

// Two indexes carry the layout: p is the place after Paste, q that of the divider above Select
// All, and the later rows sit at fixed distances from q. With the base menu Paste is row 5, so p
// is 6 and Paste In Front, Paste In Back and Paste Artwork take 6 to 8. Clear then takes 9 and q
// becomes 10, which puts Select All at 11, Deselect All at 12 and Keyboard Shortcuts at 21.
void NorvMenuBuilder::amend_edit(NorvMainMenu& bar, std::vector<NorvMenuItem>& e) {
  // 1. Find: its "g" and Ctrl-Alt "f" chords are the program's.
  if (int f = index_of_title(e, "Find"); f >= 0) {
    // Clears the chords of the Find submenu's rows and leaves the rows in place, so they can still
    // be chosen with the mouse.
    strip_find_next_keys(bar, e[static_cast<std::size_t>(f)].items);
    strip_key_equivalent(bar, e[static_cast<std::size_t>(f)].items, "f", kCmdOpt);
  }
  // 2.-3. Paste In Front and Back after Paste, then Paste Artwork.
  const int pasteAt = index_of_action(e, norv_action::paste);
  // Without a Paste row everything from here on is added at the end of the menu.
  const std::size_t p = pasteAt >= 0 ? static_cast<std::size_t>(pasteAt) + 1 : e.size();
  bar.insert(e, p, I::command("Paste In Front", "x_paste_in_front", "f"));
  bar.insert(e, p + 1, I::command("Paste In Back", "x_paste_in_back", "b"));
  bar.insert(e, p + 2, I::command("Paste Artwork", "x_paste_illustrator", "", 0));
  // 4. Delete becomes Clear.
  std::size_t q = p + 3;
  if (int d = index_of_action(e, norv_action::delete_); d >= 0) {
    // The row is taken out and reused, so its action, target and chord carry over and the title
    // alone changes. In the base menu Delete stands below Paste, so taking it out does not disturb
    // p + 3.
    NorvMenuItem clear = bar.remove(e, static_cast<std::size_t>(d));
    clear.title = "Clear";
    bar.insert(e, p + 3, std::move(clear));
    q = p + 4;
  }
  // 5.-7. Select All (ours) and Deselect All.
  bar.insert(e, q, I::divider());
  if (int a = index_of_action(e, norv_action::select_all); a >= 0) {
    NorvMenuItem all = bar.remove(e, static_cast<std::size_t>(a));
    // Taking out a row above the divider moves the divider up by one, and q has to follow. In the
    // base menu Select All stands below it, at 11 against q of 10, and q stays.
    if (static_cast<std::size_t>(a) < q) --q;
    all.hidden = false;
    // The row keeps its chord but now runs the program's command through the responder chain. It
    // is also unhidden, in case the incoming bar had it hidden.
    all.action = "x_select_all";
    all.target = NorvMenuTarget::chain;
    bar.insert(e, q + 1, std::move(all));
  } else {
    bar.insert(e, q + 1, I::command("Select All", "x_select_all", "a"));
  }
  bar.insert(e, q + 2, I::command("Deselect All", "x_deselect_all", "a", kCmdShift));
  // 8. Select ▸.
  {
    // All these rows share one action, and the criterion travels as the represented value.
    // Modifiers are set together with a key, so a row without a key would keep what I::with gave
    // it.
    auto row = [](const char* title, const char* criterion, const char* key, std::uint32_t mods) {
      NorvMenuItem item = I::with(title, "x_select_advanced", criterion);
      if (*key) {
        item.key = key;
        item.modifiers = mods;
      }
      return item;
    };
    struct Same {
      const char* title;
      const char* criterion;
      const char* key;
    };
    // These keys are used with Cmd, Ctrl and Shift, as are "h", "y" and "r" for Masks, Stray
    // Points and Inverse below. A new entry needs a letter that none of them uses.
    static constexpr Same kSame[] = {
        {"Same Style", "style", "s"},           {"Same Fill & Stroke", "fillstroke", "a"},
        {"Same Fill Color", "fill", "l"},       {"Same Stroke Color", "stroke", "k"},
        {"Same Stroke Weight", "weight", "w"},  {"Same Blending Mode", "blend", "n"},
        {"Same Opacity", "opacity", "o"},
    };
    std::vector<NorvMenuItem> rows{row("Select Again", "again", "6", kCmd), I::divider()};
    for (const Same& r : kSame) rows.push_back(row(r.title, r.criterion, r.key, kCmdCtrlShift));
    rows.push_back(I::divider());
    rows.push_back(row("Masks", "masks", "h", kCmdCtrlShift));
    rows.push_back(row("Stray Points", "stray", "y", kCmdCtrlShift));
    rows.push_back(I::divider());
    rows.push_back(row("Inverse", "inverse", "r", kCmdCtrlShift));
    bar.insert(e, q + 3, I::submenu("Select", std::move(rows)));
  }
  // 9.-14.
  bar.insert(e, q + 4, I::divider());
  // The pattern and brush stores are reached through the document's own
  // commands, which take the selection to them.
  bar.insert(e, q + 5, I::command("Define Pattern…", "x_define_pattern", "", 0));
  bar.insert(e, q + 6, I::command("Define Brush from Selection", "x_define_brush", "", 0));
  bar.insert(e, q + 7, I::divider());
  bar.insert(e, q + 8, I::command("Edit Original", "x_edit_original", "", 0));
  bar.insert(e, q + 9, I::divider());
  // A placeholder on purpose: its action is empty, and photo_edit_extension looks for exactly this
  // title with an empty action to put the photo command there. Giving it an action here would keep
  // that from happening.
  bar.insert(e, q + 10, I::command("Assign Profile…", "", "", 0));
  bar.insert(e, q + 11, I::command("Keyboard Shortcuts…", s(norv_action::keyboard_shortcuts), "k", kCmdOptShift));
  // 15. The photo rows.
  if (env.photo_edit_extension) env.photo_edit_extension(bar, e);
  // 16.
  apply_symbols(e, edit_by_action(), edit_by_title(), edit_prefixes(), true);
}

// Finds an anchor row u and adds import, place and export below it. With the base menu Open is 1,
// Save As moves u to 5 and Revert to 6, so the new rows take 7 to 11. Page Setup has then moved
// from 15 to 20, and the separation rows follow it at 21 to 23.
void NorvMenuBuilder::amend_file(NorvMainMenu& bar, std::vector<NorvMenuItem>& f) {
  NorvMenuItem importPdf = I::command("Import PDF…", "x_import_pdf", "", 0);
  NorvMenuItem placeImage = I::command("Place Image…", "x_place_linked_image", "k");
  NorvMenuItem exportPng = I::command("Export PNG…", "x_export_png", "", 0);
  const int open = index_of_action(f, norv_action::open_document);
  // Without an Open row there is no anchor, so the group opens the menu.
  if (open < 0) {
    bar.insert(f, 0, importPdf);
    bar.insert(f, 1, placeImage);
    bar.insert(f, 2, I::divider());
    bar.insert(f, 3, exportPng);
  } else {
    std::size_t u = static_cast<std::size_t>(open);
    // Open Recent directly below Open.
    auto is_recent = [](const NorvMenuItem& r) {
      // A submenu is required, so a plain command of that title does not count. The clear-recent
      // row inside is a second sign, which recognises the menu even under another title.
      if (!r.has_submenu()) return false;
      if (contains(lower_title(r.title), "open recent")) return true;
      return index_of_action(r.items, norv_action::clear_recent) >= 0;
    };
    auto rec = std::find_if(f.begin(), f.end(), is_recent);
    if (rec != f.end()) {
      std::size_t r = static_cast<std::size_t>(rec - f.begin());
      if (r != u + 1) {
        NorvMenuItem moved = bar.remove(f, r);
        // Open is looked up again because taking the recent menu out from above it moves it. With
        // Open Recent at 0 and Open at 1, the removal puts Open at 0 and the menu goes back in at
        // 1.
        const std::size_t o = static_cast<std::size_t>(index_of_action(f, norv_action::open_document));
        bar.insert(f, std::min(o + 1, f.size()), std::move(moved));
        // After the insertion this is the row's new index, which becomes the anchor unless Save As
        // replaces it just below.
        r = std::min(o + 1, f.size() - 1);
      }
      u = r;
    }
    // Save As takes precedence over Open and Open Recent, so the new rows come after the saving
    // commands where the menu has them.
    if (int sa = index_of_action(f, norv_action::save_as); sa >= 0) u = static_cast<std::size_t>(sa);
    // Our Revert stays with Save As.
    if (u + 1 < f.size() && f[u + 1].action == norv_action::x_revert_to_saved) ++u;
    // The five rows go in at rising positions, each below the one before, so the order of these
    // calls is the order on screen.
    bar.insert(f, u + 1, I::divider());
    bar.insert(f, u + 2, importPdf);
    bar.insert(f, u + 3, placeImage);
    bar.insert(f, u + 4, I::divider());
    bar.insert(f, u + 5, exportPng);
  }
  const NorvMenuItem separation[] = {I::command("Separation Setup…", "x_separation_setup", "", 0),
                                     I::command("Halftone Screen…", "x_halftone_screen", "", 0),
                                     I::command("Transfer…", "x_transfer_functions", "", 0)};
  if (int m = index_of_action(f, norv_action::page_setup); m >= 0) {
    // m was searched after the insertions above, so it is current. Adding i keeps the three rows
    // in the order of the array.
    for (std::size_t i = 0; i < 3; ++i) bar.insert(f, static_cast<std::size_t>(m) + 1 + i, separation[i]);
  } else {
    for (const NorvMenuItem& r : separation) bar.append(f, r);
  }
  // Runs last, once the rows are in place, and changes the action of Print without moving it.
  retarget_print(f);
}

// Changes the first row with the standard print action and leaves its title and chord alone.
// menu_needs_update calls it again, and a row that was already changed comes to no harm.
void NorvMenuBuilder::retarget_print(std::vector<NorvMenuItem>& rows) {
  if (int p = index_of_action(rows, norv_action::print); p >= 0) {
    rows[static_cast<std::size_t>(p)].action = s(norv_action::x_print);
    rows[static_cast<std::size_t>(p)].target = NorvMenuTarget::chain;
  }
}

void NorvMenuBuilder::remove_revert_items(NorvMainMenu& bar, std::vector<NorvMenuItem>& rows) {
  // Goes from the last row to the first, so a removal does not shift the rows still to be visited.
  for (std::size_t i = rows.size(); i-- > 0;) {
    const NorvMenuItem& r = rows[i];
    if (r.separator) continue;
    // The title decides for a row without an action alone. A row that has one is judged by the
    // action, so a Revert command whose action starts differently stays, whatever its title says.
    const bool revert = r.action.empty() ? begins(lower_title(r.title), "revert") : begins(r.action, "revertDocument");
    if (revert) bar.remove(rows, i);
  }
}

// ---------------------------------------------------------------------------
// Menus built in code
// ---------------------------------------------------------------------------

namespace {

// A row the menu tables list without any behaviour behind it (no command
// runs it): kept in the model, never shown, so no grey row lingers and its
// chord goes to no one.
NorvMenuItem unbuilt_row(NorvMenuItem row) {
  // find_row passes over hidden rows, so the chord router does not pick this one even though its
  // key is still in the model.
  row.hidden = true;
  return row;
}

}  // namespace

// The titles double as keys: apply_symbols looks them up in lower case in view_by_title, so a
// title changed here loses its symbol unless the table changes too.
NorvMenu NorvMenuBuilder::make_view_menu() {
  // The quote key serves three rows that differ in their modifiers: the grid itself, snapping to
  // the grid with Shift added, and snapping to points with Option added.
  const std::string quote = "\"";
  NorvMenuItem guides =
      I::submenu("Guides", {I::command("Hide Guides", "x_toggle_hide_guides", ";"),
                            I::toggle("Lock Guides", "x_toggle_lock_guides", ";", kCmdOpt),
                            I::command("Make Guides", "x_make_guides", "", 0),
                            unbuilt_row(I::command("Release Guides", "", "5", kCmdOpt)),
                            I::command("Clear Guides", "x_clear_guides", "", 0)});
  NorvMenu view{
      "View",
      {I::toggle("LUT Preview", s(norv_action::lut_preview), "y", kCmdOpt), I::divider(),
       I::command("Zoom In", s(norv_action::zoom_in), "+"), I::command("Zoom Out", s(norv_action::zoom_out), "-"),
       I::command("Actual Size", s(norv_action::actual_size), "0"),
       I::command("Fit In Window", s(norv_action::zoom_fit), "0", kCmdOpt), I::divider(),
       I::command("Hide Edges", "x_toggle_hide_edges", "", 0), I::command("Hide Artboard", "x_toggle_artboard", "", 0),
       I::command("Hide Page Tiling", "x_toggle_page_tiling", "", 0), I::divider(),
       unbuilt_row(I::command("Hide Template", "", "W")), I::command("Show Rulers", s(norv_action::view_rulers), "r"),
       I::command("Hide Bounding Box", "x_toggle_bounding_box", "B"), I::divider(), guides,
       I::toggle("Smart Guides", "x_toggle_smart_guides", "u", kCmdCtrl), I::divider(),
       I::command("Show Grid", "x_toggle_show_grid", quote),
       I::toggle("Snap To Grid", "x_toggle_snap_grid", quote, kCmdShift),
       I::toggle("Snap To Point", "x_toggle_snap_point", quote, kCmdOpt), I::divider(),
       unbuilt_row(I::command("New View…", "", "", 0)),
       unbuilt_row(I::command("Edit Views…", "", "", 0)), I::divider(),
       // The display rows of the program's earlier View menu.
       I::command("Outline", "x_toggle_outline", "", 0), I::toggle("Pixel Preview", "x_toggle_pixel_preview", "", 0),
       I::submenu("Display Performance",
                  {I::with("Fast Display (256 px)", "x_set_display_performance", "fast", true),
                   I::with("Typical Display (256 px)", "x_set_display_performance", "typical", true),
                   I::with("High Quality Display (512 px)", "x_set_display_performance", "high", true)}),
       I::command("Show Transparency Grid", "x_toggle_show_transparency", "", 0),
       I::command("New Canvas Window", s(norv_action::open_canvas_window), "", 0)},
      NorvMenuDelegate::builder};
  // The action table is left empty, so titles alone decide. The recursive flag takes the symbols
  // into Guides and Display Performance as well.
  apply_symbols(view.items, {}, view_by_title(), {}, true);
  return view;
}

NorvMenu NorvMenuBuilder::make_type_menu() {
  NorvMenuItem size = I::submenu("Size", {});
  // The title has the unit and the represented value is the bare number: "12 pt" sends "12".
  for (int pt : {6, 8, 9, 10, 11, 12, 14, 18, 24, 36, 48, 60, 72})
    size.items.push_back(I::with(std::to_string(pt) + " pt", "x_set_font_size_menu", std::to_string(pt)));
  NorvMenuItem alignment = I::submenu("Alignment", {});
  // Key and code are separate because they differ for two rows: Justify is typed with "j" and
  // sends "jl", Justify All is typed with "f" and sends "ja". The first entry spells out
  // std::tuple to fix the type that the other braces convert to.
  for (const auto& [title, key, code] : {std::tuple{"Left", "l", "l"}, {"Center", "c", "c"}, {"Right", "r", "r"},
                                         {"Justify", "j", "jl"}, {"Justify All", "f", "ja"}})
    alignment.items.push_back(with_key(I::with(title, "x_text_align", code), key, kCmdShift));
  NorvMenuItem change_case = I::submenu("Change Case", {});
  // UPPERCASE has a mask of its own, Cmd and Shift, while the other three share Cmd, Option and
  // Ctrl, so the mask is part of the table.
  for (const auto& [title, key, mods, mode] :
       {std::tuple{"UPPERCASE", "k", kCmdShift, "upper"}, {"lowercase", "l", kCmdOptCtrl, "lower"},
        {"Title Case", "t", kCmdOptCtrl, "title"}, {"Sentence case", "s", kCmdOptCtrl, "sentence"}})
    change_case.items.push_back(with_key(I::with(title, "x_change_case", mode), key, mods));
  NorvMenu type{"Type",
                {size, alignment, I::command("Tracking…", "x_text_tracking", "k", kCmdOpt),
                 I::command("Leading…", "x_text_leading", "", 0), I::command("Spacing…", "x_text_word_spacing", "", 0),
                 change_case, I::divider(), I::command("Area Type Options…", "x_area_type_options", "", 0),
                 I::command("Type on a Path Options…", "x_type_on_path_options", "", 0),
                 I::submenu("Threaded Text", {I::command("Create", "x_text_thread_create", "", 0),
                                              I::command("Release Selection", "x_text_thread_release", "", 0),
                                              I::command("Remove Threading", "x_text_thread_remove", "", 0)}),
                 I::command("Create Outlines", "x_create_outlines", "o", kCmdShift),
                 I::command("Fit Headline", "x_type_fit_headline", "", 0),
                 I::submenu("Wrap", {I::command("Make", "x_type_wrap_make", "", 0),
                                     I::command("Release", "x_type_wrap_release", "", 0)})},
                NorvMenuDelegate::builder};
  apply_symbols(type.items, {}, type_by_title(), {}, true);
  return type;
}

// Builds a short fixed list, a divider and the All Fonts submenu, then puts the recent fonts on
// top of both levels. The fixed families are listed without asking whether they are installed.
NorvMenu NorvMenuBuilder::make_font_menu() {
  auto family_row = [](const std::string& family) { return I::with(family, "x_set_font_menu", family); };
  NorvMenu font{"Font", {}, NorvMenuDelegate::font};
  for (const char* family : {"Helvetica", "Helvetica Neue", "Arial", "Times New Roman", "Georgia", "Courier",
                             "Courier New", "Verdana", "Futura", "Gill Sans", "Palatino", "Optima"})
    font.items.push_back(family_row(family));
  font.items.push_back(I::divider());
  NorvMenuItem all = I::submenu("All Fonts", {});
  // The submenu has the font delegate too, because its recent rows and badges need the same
  // refreshing as the level above.
  all.delegate = NorvMenuDelegate::font;
  const std::vector<std::string> families = env.font_families ? env.font_families() : std::vector<std::string>{};
  for (const std::string& family : families) all.items.push_back(family_row(family));
  // Warming is started for a list that has names in it, and its result is not waited for.
  if (!families.empty() && env.warm_font_collection) env.warm_font_collection(families);
  font.items.push_back(std::move(all));
  const std::vector<std::string> recent = env.recent_fonts ? env.recent_fonts() : std::vector<std::string>{};
  // The menu belongs to no bar yet, so null is passed and there is nobody to notify.
  refresh_recent_fonts(nullptr, font.items, recent);
  // All Fonts was pushed last and the recent rows go in at the front, so back() is still that
  // submenu after the call above. A row added behind it would break this.
  refresh_recent_fonts(nullptr, font.items.back().items, recent);
  return font;
}

// Last Filter opens the menu here, but build_main_menu later puts the photo filter groups above
// it.
NorvMenu NorvMenuBuilder::make_filter_menu() {
  NorvMenu filter{
      "Filter",
      {I::command("Last Filter", "x_last_filter", "f"), I::divider(),
       // The vector filters of the program's earlier Filter menu.
       I::submenu("Colors", {I::with("Adjust Colors…", "x_filter_colors", "adjust"),
                             I::with("Convert to Grayscale", "x_filter_colors", "grayscale"),
                             I::with("Invert Colors", "x_filter_colors", "invert"),
                             I::with("Saturate…", "x_filter_colors", "saturate"), I::divider(),
                             I::with("Blend Front to Back", "x_filter_blend_colors", "frontback"),
                             I::with("Blend Horizontally", "x_filter_blend_colors", "horizontal"),
                             I::with("Blend Vertically", "x_filter_blend_colors", "vertical")}),
       I::submenu("Stylize", {I::command("Add Arrowheads…", "x_filter_arrowheads", "", 0),
                              I::command("Drop Shadow…", "x_filter_drop_shadow", "", 0),
                              I::command("Image Effects…", "x_filter_image_effects", "", 0)})},
      NorvMenuDelegate::builder};
  apply_symbols(filter.items, filter_by_action(), filter_by_title(), {}, true);
  return filter;
}

// The Transform dialogs and the Pathfinder rows share actions and differ in their represented
// values. Pathfinder is split between two of them: Unite to Subtract Back use x_pathfinder, Divide
// to Crop use x_pathfinder_ex.
NorvMenu NorvMenuBuilder::make_object_menu() {
  NorvMenuItem transform = I::submenu(
      "Transform", {I::command("Transform Again", "x_transform_again", "d"),
                    I::command("Transform Again as Copy", "x_transform_again_copy", "D"), I::divider(),
                    I::command("Move…", "x_move", "M"), I::with("Scale…", "x_transform_dialog", "scale"),
                    I::with("Rotate…", "x_transform_dialog", "rotate"),
                    I::with("Reflect…", "x_transform_dialog", "reflect"),
                    I::with("Shear…", "x_transform_dialog", "shear"), I::divider(),
                    I::command("Transform Each…", "x_transform_each", "d", kCmdOptShift), I::divider(),
                    I::command("Reset Bounding Box", "x_reset_bounding_box", "", 0)});
  NorvMenuItem arrange = I::submenu("Arrange", {I::command("Bring to Front", "x_bring_to_front", "]", kCmdShift),
                                                I::command("Bring Forward", "x_bring_forward", "]"),
                                                I::command("Send Backward", "x_send_backward", "["),
                                                I::command("Send to Back", "x_send_to_back", "[", kCmdShift)});
  NorvMenuItem path = I::submenu("Path", {I::command("Join", "x_object_join", "j"),
                                          I::command("Average…", "x_object_average", "j", kCmdOpt),
                                          I::command("Outline Stroke", "x_outline_stroke", "", 0),
                                          I::command("Offset Path…", "x_offset_path", "", 0),
                                          I::command("Smooth", "x_smooth_path", "", 0),
                                          I::command("Add Anchor Points", "x_add_anchor_points", "", 0),
                                          I::command("Subdivide", "x_subdivide_path", "", 0),
                                          I::command("Reorient Path", "x_reorient_path", "", 0)});
  NorvMenu object{
      "Object",
      {transform, arrange, I::divider(), I::command("Group", "x_group", "g"),
       I::command("Ungroup", "x_ungroup", "G"), I::command("Lock", "x_lock_selection", "2"),
       I::command("Unlock All", "x_unlock_all", "2", kCmdOpt), I::command("Hide Selection", "x_hide_selection", "3"),
       I::command("Show All", "x_show_all", "3", kCmdOpt), I::divider(), I::command("Expand…", "x_expand", "", 0),
       I::command("Expand Appearance", "x_expand_appearance", "", 0),
       I::command("Flatten Transparency…", "x_flatten_transparency", "", 0),
       I::command("Rasterize…", "x_rasterize", "", 0),
       I::command("Create Gradient Mesh…", "x_create_gradient_mesh", "", 0),
       I::command("Create Object Mosaic…", "x_filter_object_mosaic", "", 0), I::divider(), path,
       I::submenu("Blend", {I::command("Make", "x_blend_make", "b", kCmdOpt),
                            I::command("Release", "x_blend_release", "b", kCmdOptShift),
                            I::command("Blend Options…", "x_blend_options", "", 0)}),
       I::submenu("Compound Paths", {I::command("Make", "x_compound_make", "8"),
                                     I::command("Release", "x_compound_release", "8", kCmdOptShift)}),
       I::submenu("Pathfinder", {I::with("Unite", "x_pathfinder", "unite"),
                                 I::with("Subtract", "x_pathfinder", "subtract"),
                                 I::with("Intersect", "x_pathfinder", "intersect"),
                                 I::with("Exclude", "x_pathfinder", "exclude"),
                                 I::with("Subtract Back", "x_pathfinder", "subtract_back"), I::divider(),
                                 I::with("Divide", "x_pathfinder_ex", "divide"),
                                 I::with("Trim", "x_pathfinder_ex", "trim"),
                                 I::with("Merge", "x_pathfinder_ex", "merge"),
                                 I::with("Crop", "x_pathfinder_ex", "crop")}),
       I::submenu("Clipping Mask", {I::command("Make", "x_mask_make", "7"),
                                    I::command("Release", "x_mask_release", "7", kCmdOpt)}),
       I::submenu("Crop Marks", {I::command("Make", "x_crop_marks_make", "", 0),
                                 I::command("Release", "x_crop_marks_release", "", 0)}),
       I::divider(), I::command("Convert to Path", "x_convert_to_path", "", 0),
       I::command("Image Trace…", "x_convert_to_vector", "", 0)},
      NorvMenuDelegate::builder};
  // Symbols are chosen by title alone, so the Make rows of Blend, Compound Paths, Clipping Mask
  // and Crop Marks get the same symbol, and so do their Release rows.
  apply_symbols(object.items, {}, object_by_title(), {}, true);
  return object;
}

// Used when the bar has no Window menu of its own. The palette rows come without check marks;
// refresh_palette_toggle_states sets those later.
NorvMenu NorvMenuBuilder::make_window_menu() {
  NorvMenu window{"Window", make_palette_toggle_items(), NorvMenuDelegate::builder};
  apply_symbols(window.items, window_by_action(), window_by_title(), {}, false);
  return window;
}

namespace {

// A palette row's chord in the menu model's terms.
std::string palette_chord_key(std::string_view key) {
  // A capital F with something behind it is a function key, while a lone "F" stays the letter.
  // What follows must be digits: "F12" gives 1, then 1 * 10 + 2 = 12.
  if (key.size() > 1 && key.front() == 'F') {
    int n = 0;
    for (char c : key.substr(1)) n = n * 10 + (c - '0');
    return norv_key::function_key(n);
  }
  return std::string(key);
}

std::uint32_t palette_chord_mods(docmanager::PaletteChordMods m) {
  using M = docmanager::PaletteChordMods;
  switch (m) {
    case M::none: return 0;
    case M::cmd: return kCmd;
    case M::cmd_opt: return kCmdOpt;
    case M::shift: return mod::shift;
  }
  // Reached for a value outside the enumerators only; it then counts as no modifiers.
  return 0;
}

// A store or the palette manager takes its own rows. Rows that need a document go to the palette
// menu target, which passes them on to the current document's manager.
NorvMenuTarget palette_menu_target(docmanager::PaletteToggle t) {
  using T = docmanager::PaletteToggle;
  switch (t) {
    case T::brushes_store: return NorvMenuTarget::brushes_store;
    case T::symbols_store: return NorvMenuTarget::symbols_store;
    case T::manager:
    case T::manager_only: return NorvMenuTarget::palette_manager;
    case T::document:
    case T::none: break;
  }
  return NorvMenuTarget::palette_menu_target;
}

}  // namespace

std::vector<NorvMenuItem> NorvMenuBuilder::make_palette_toggle_items() {
  // The palette table's rows in their Window menu places; a divider between
  // groups of places.
  std::vector<const docmanager::PaletteRow*> rows;
  // A slot of 0 or below keeps a palette out of the menu. The pointers refer to entries of
  // kPaletteRows itself, which the loop takes by reference, so they stay good after it.
  for (const docmanager::PaletteRow& r : docmanager::kPaletteRows)
    if (r.menuSlot > 0) rows.push_back(&r);
  // std::sort does not keep the order of equal elements, so two palettes with the same slot would
  // have no fixed order.
  std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->menuSlot < b->menuSlot; });
  std::vector<NorvMenuItem> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const docmanager::PaletteRow& r = *rows[i];
    // The hundreds of the slot form the group: 110 and 120 both give 1 and stay together, while
    // 210 gives 2 and gets a divider before it.
    if (i > 0 && rows[i - 1]->menuSlot / 100 != r.menuSlot / 100) out.push_back(I::divider());
    const std::string key = palette_chord_key(r.key);
    NorvMenuItem item = I::command(std::string(r.menuTitle), std::string(r.action), key,
                                   key.empty() ? 0 : palette_chord_mods(r.mods));
    item.target = palette_menu_target(r.toggle);
    // The tag is the palette's name in the registry. refresh_palette_toggle_states asks for
    // visibility by it, and the chord router recognises palette rows by its presence.
    item.palette_tag = std::string(r.name);
    item.checkable = true;
    out.push_back(std::move(item));
  }
  out.push_back(I::divider());
  NorvMenuItem reset = I::command("Reset Palettes…", "x_reset_palettes_menu", "", 0);
  reset.target = NorvMenuTarget::palette_manager;
  out.push_back(std::move(reset));
  return out;
}

// Turns one entry of the photo tables into a row, calling photo_rows for nested entries. The
// entry's id goes into represented, for submenus as well, so that code such as
// photo_select_extension can find a row without relying on its title.
NorvMenuItem NorvMenuBuilder::photo_row(const docmanager::NorvMenuEntry& e) {
  if (e.isDivider) return I::divider();
  if (!e.children.empty()) {
    NorvMenuItem sub = I::submenu(e.title, photo_rows(e.children));
    sub.represented = e.id;
    return sub;
  }
  NorvMenuItem row = I::command(e.title, e.action(), "", 0);
  row.represented = e.id;
  row.checkable = e.isToggle;
  // The row was made without a chord. Key and modifiers are set together, so an entry with no key
  // does not end up with modifiers alone.
  if (e.key && !e.key->empty()) {
    row.key = *e.key;
    // The bits are taken over as they are, so the photo tables must use the same bit values as
    // norv_mod.
    row.modifiers = static_cast<std::uint32_t>(e.modifiers);
  }
  return row;
}

std::vector<NorvMenuItem> NorvMenuBuilder::photo_rows(const std::vector<docmanager::NorvMenuEntry>& entries) {
  std::vector<NorvMenuItem> out;
  out.reserve(entries.size());
  for (const docmanager::NorvMenuEntry& e : entries) out.push_back(photo_row(e));
  return out;
}

// ---------------------------------------------------------------------------
// Scripts
// ---------------------------------------------------------------------------

namespace {

// Names compared with the numbers inside them compared by value, the rest
// case-insensitively.
bool natural_less(std::string_view a, std::string_view b) {
  // Both names are walked together, each with its own index, since equal numbers can differ in
  // length. For "Script 9" and "Script 10" the texts match up to the digits; "9" is then shorter
  // than "10" and comes first, where a plain comparison would put "10" first.
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])), db = std::isdigit(static_cast<unsigned char>(b[j]));
    if (da && db) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
      while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
      // Leading zeros are dropped except for the last digit, so "000" becomes "0". Comparing
      // length first and then text gives the numeric order without converting, so a long run of
      // digits cannot overflow.
      std::string_view na = a.substr(i, ie - i), nb = b.substr(j, je - j);
      while (na.size() > 1 && na[0] == '0') na.remove_prefix(1);
      while (nb.size() > 1 && nb[0] == '0') nb.remove_prefix(1);
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      // Equal numbers, such as "07" and "7", are passed over whole and the comparison goes on
      // behind them.
      i = ie;
      j = je;
      continue;
    }
    const int ca = std::tolower(static_cast<unsigned char>(a[i])), cb = std::tolower(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  // At least one name is used up here, so the one with nothing left comes first.
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  // Names that differ in case or leading zeros alone, such as "A01" and "a1", are still put in a
  // definite order by their bytes, so the sorted list does not depend on the order of the input.
  return a < b;
}

}  // namespace

std::vector<std::filesystem::path> NorvMenuBuilder::script_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  // The error_code form does not throw for a missing or unreadable folder; the list is then empty
  // and the menu has no rows for it.
  std::filesystem::directory_iterator it(folder, ec), end;
  if (ec) return out;
  // increment also reports through ec, so a read error part way ends the loop and keeps the files
  // found so far. Subfolders are not entered.
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string ext = lower_title(it->path().extension().string());
    if (ext == ".jsx" || ext == ".js") out.push_back(it->path());
  }
  // A directory iterator gives no particular order, so the sort is what makes the menu come out
  // the same each time.
  std::sort(out.begin(), out.end(), [](const std::filesystem::path& x, const std::filesystem::path& y) {
    return natural_less(x.filename().string(), y.filename().string());
  });
  return out;
}

// Makes a title from a file name: "01-round_corners.jsx" loses its extension and its number, the
// underscore becomes a space, and the words are capitalised to "Round Corners".
std::string NorvMenuBuilder::script_title(std::string_view file_name) {
  std::string stem = std::filesystem::path(std::string(file_name)).stem().string();
  // A leading run of digits followed by "-" or "_" goes.
  std::size_t digits = 0;
  while (digits < stem.size() && std::isdigit(static_cast<unsigned char>(stem[digits]))) ++digits;
  // The number goes when a separator and thus a sorting prefix follows. "3d-logo.js" keeps its
  // digit and becomes "3d Logo", and a name of digits alone stays as it is.
  if (digits > 0 && digits < stem.size() && (stem[digits] == '-' || stem[digits] == '_')) stem.erase(0, digits + 1);
  for (char& c : stem)
    if (c == '-' || c == '_') c = ' ';
  std::string out;
  // Splits at spaces and joins the words with one space each, so runs of separators and those at
  // either end disappear.
  std::size_t i = 0;
  while (i < stem.size()) {
    while (i < stem.size() && stem[i] == ' ') ++i;
    std::size_t e = i;
    while (e < stem.size() && stem[e] != ' ') ++e;
    if (e > i) {
      std::string piece = stem.substr(i, e - i);
      // The first byte alone is raised and the rest stays as written, so "SVG" is not turned into
      // "Svg".
      piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
      if (!out.empty()) out += ' ';
      out += piece;
    }
    i = e;
  }
  return out;
}

// The full path goes along as the represented value, because script_title drops parts of the name
// and the file could not be found again from the title.
NorvMenuItem NorvMenuBuilder::add_script_item(const std::filesystem::path& file) {
  return I::with(script_title(file.filename().string()), "x_run_script_menu", file.string());
}

NorvMenuItem NorvMenuBuilder::make_scripts_item() {
  NorvMenuItem scripts = I::submenu("Scripts", {I::command("Scripts Panel…", "x_toggle_scripts_palette", "s", kCmdOpt),
                                                I::command("New Script", "x_new_script_menu", "", 0),
                                                I::command("Add Script…", "x_add_script_menu", "", 0), I::divider()});
  // The demo scripts follow directly below the divider that ends the fixed rows, without a
  // heading.
  if (auto demo = env.demo_scripts_folder ? env.demo_scripts_folder() : std::nullopt)
    for (const auto& f : script_files(*demo)) scripts.items.push_back(add_script_item(f));
  if (auto user = env.user_scripts_folder ? env.user_scripts_folder() : std::nullopt) {
    const auto files = script_files(*user);
    // The divider and the heading are added when there are user scripts, so an empty folder leaves
    // no bare heading. The heading has an empty action and runs nothing.
    if (!files.empty()) {
      scripts.items.push_back(I::divider());
      scripts.items.push_back(I::command("User Scripts", "", "", 0));
      for (const auto& f : files) scripts.items.push_back(add_script_item(f));
    }
  }
  return scripts;
}

NorvMenuItem NorvMenuBuilder::make_tools_menu() {
  // The tool letters are shown; the canvas takes them (and leaves them to
  // text being typed): as plain typing keys they are never routed as chords.
  NorvMenuItem tools = I::submenu("Tools", {});
  for (const docmanager::NorvToolMenuRow& row : docmanager::norv_tools_menu_rows()) {
    // A divider asked for by the first row is dropped, so the submenu does not begin with one.
    if (row.separator_before && !tools.items.empty()) tools.items.push_back(I::divider());
    // All tools share one action. The tool's raw value travels as the represented value and tells
    // the handler which one to select.
    NorvMenuItem item = I::with(s(docmanager::norv_tool_title(row.tool)), s(norv_action::select_tool_menu),
                                s(docmanager::norv_tool_raw_value(row.tool)), true);
    // A zero char means the tool has no letter. The modifiers are cleared in both branches, so
    // whatever default I::with set does not remain.
    if (char k = docmanager::norv_tool_key(row.tool)) {
      item.key = std::string(1, k);
      item.modifiers = 0;
    } else {
      item.modifiers = 0;
    }
    tools.items.push_back(std::move(item));
  }
  return tools;
}

// ---------------------------------------------------------------------------
// Recent fonts and palette marks
// ---------------------------------------------------------------------------

std::vector<NorvMenuItem> NorvMenuBuilder::recent_font_rows(const std::vector<std::string>& families) {
  // An empty list gives no rows at all, so no divider is left standing by itself at the top of the
  // menu.
  std::vector<NorvMenuItem> rows;
  for (const std::string& family : families) {
    rows.push_back(I::with(family, "x_set_font_menu", family));
    rows.back().modifiers = 0;
    // The tag tells these rows from the lasting ones of the same family further down, which have
    // the same title, action and represented value.
    rows.back().tag = kNorvRecentFontTag;
  }
  if (!rows.empty()) {
    rows.push_back(I::divider());
    // The divider is tagged as well; otherwise refresh_recent_fonts would leave it behind and add
    // another on the next refresh.
    rows.back().tag = kNorvRecentFontTag;
  }
  return rows;
}

void NorvMenuBuilder::refresh_recent_fonts(NorvMainMenu* bar, std::vector<NorvMenuItem>& rows,
                                           const std::vector<std::string>& families) {
  // The old recent rows go before the new ones come in, so the function can run any number of
  // times without piling them up.
  std::erase_if(rows, [](const NorvMenuItem& it) { return it.recent(); });
  std::vector<NorvMenuItem> fresh = recent_font_rows(families);
  rows.insert(rows.begin(), fresh.begin(), fresh.end());
  // make_font_menu passes null while the menu is still being built; font_menu_refresh passes the
  // bar, which must hear of the change.
  if (bar) bar->changed();
}

namespace {

// The rows of a model font menu for the badge pass.
class ModelFontRows final : public docmanager::NorvFontMenuRows {
 public:
  // Keeps a reference to the caller's rows, so the object must not outlive them. font_menu_refresh
  // uses it for one call and drops it.
  explicit ModelFontRows(std::vector<NorvMenuItem>& rows) : rows_(rows) {}
  std::size_t count() const override { return rows_.size(); }
  std::optional<std::string> family(std::size_t i) const override {
    const NorvMenuItem& r = rows_[i];
    // Dividers and submenus report no family, so All Fonts is not mistaken for a font.
    if (r.separator || r.has_submenu()) return std::nullopt;
    return r.represented;
  }
  std::optional<std::string> image(std::size_t i) const override { return rows_[i].image; }
  // Writes straight into the row without telling the bar.
  void set_image(std::size_t i, std::optional<std::string> image) override { rows_[i].image = std::move(image); }

 private:
  std::vector<NorvMenuItem>& rows_;
};

}  // namespace

void NorvMenuBuilder::font_menu_refresh(NorvMainMenu& bar, std::vector<NorvMenuItem>& rows) {
  // The recent rows are replaced first, so that the badge pass below sees the new rows and can
  // mark variable fonts among them too.
  refresh_recent_fonts(&bar, rows, env.recent_fonts ? env.recent_fonts() : std::vector<std::string>{});
  if (env.is_variable_family) {
    ModelFontRows menu(rows);
    docmanager::NorvFontPreview::mark_variable_fonts(menu, env.is_variable_family);
  }
}

// Touches rows that have a palette tag and leaves the marks of others alone. Without a
// palette_visible function the tagged rows come out unchecked.
void NorvMenuBuilder::refresh_palette_toggle_states(std::vector<NorvMenuItem>& rows) {
  for (NorvMenuItem& r : rows)
    if (r.palette_tag) r.checked = env.palette_visible && env.palette_visible(*r.palette_tag);
}

// ---------------------------------------------------------------------------
// Symbols and refresh
// ---------------------------------------------------------------------------

bool NorvMenuBuilder::symbol_image(const std::string& name) {
  if (auto it = symbol_image_cache_.find(name); it != symbol_image_cache_.end()) return true;
  // Only found symbols are remembered: a missing one is looked for again.
  if (!env.symbol_exists || !env.symbol_exists(name)) return false;
  // The presence of the name is what counts, as the lookup above does not read the stored value. A
  // symbol found once is taken as there for the builder's lifetime.
  symbol_image_cache_.emplace(name, true);
  return true;
}

namespace {

// A linear search in which the first of two equal keys wins. The returned view points at the
// table's text, and the caller copies it when it sets the image.
std::optional<std::string_view> lookup(const NorvSymbolTable& t, std::string_view key) {
  for (const auto& [k, v] : t)
    if (k == key) return v;
  return std::nullopt;
}

}  // namespace

// Three sources are tried in order: the action, the whole title, then the title's beginning. The
// later ones are asked when the earlier ones had no entry, so an action entry overrides a title
// entry. Rows with no entry keep the image they have, which makes repeated runs harmless.
void NorvMenuBuilder::apply_symbols(std::vector<NorvMenuItem>& rows, const NorvSymbolTable& by_action,
                                    const NorvSymbolTable& by_title, const NorvSymbolTable& prefixes,
                                    bool recursive) {
  for (NorvMenuItem& r : rows) {
    if (r.separator) continue;
    const std::string title = lower_title(r.title);
    std::optional<std::string_view> symbol;
    if (!r.action.empty()) symbol = lookup(by_action, r.action);
    if (!symbol) symbol = lookup(by_title, title);
    if (!symbol)
      for (const auto& [prefix, sym] : prefixes)
        if (begins(title, prefix)) {
          // The first prefix that fits wins, so in the table a longer prefix has to stand before a
          // shorter one that it begins with.
          symbol = sym;
          break;
        }
    // If the symbol has no image file the row is left as it was; the other tables are not asked
    // for a substitute.
    if (symbol && symbol_image(s(*symbol))) r.image = s(*symbol);
    if (recursive && r.has_submenu()) apply_symbols(r.items, by_action, by_title, prefixes, true);
  }
}

// File rows come from several sources with differing actions, so they are matched by an ordered
// list of rules instead of the lookup tables. This level alone is handled; the rows inside Scripts
// and other submenus are not touched.
void NorvMenuBuilder::apply_file_symbols(std::vector<NorvMenuItem>& rows) {
  struct Rule {
    enum Kind { action_is, action_begins, title_contains, title_begins } kind;
    std::string_view text;
    std::string_view symbol;
  };
  // The order is part of the rules, since the first hit decides. "saveDocumentAs" has to precede
  // "saveDocument", which is its beginning, and in the same way "open recent" precedes "open" and
  // "save as" precedes "save". For example, "Place Image…" passes "open recent", "import" and
  // "place linked" and stops at "place image", which gives "photo".
  static constexpr Rule kRules[] = {
      {Rule::action_is, "newDocument", "doc.badge.plus"},
      {Rule::action_is, "openDocument", "folder"},
      {Rule::action_is, "performClose", "xmark.circle"},
      {Rule::action_is, "close", "xmark.circle"},
      {Rule::action_begins, "saveDocumentAs", "square.and.arrow.down.on.square"},
      {Rule::action_begins, "saveDocument", "square.and.arrow.down"},
      {Rule::action_begins, "revert", "arrow.uturn.backward"},
      {Rule::action_is, "runPageLayout", "doc.plaintext"},
      {Rule::action_is, "printDocument", "printer"},
      {Rule::action_begins, "print", "printer"},
      {Rule::title_contains, "open recent", "clock.arrow.circlepath"},
      {Rule::title_contains, "import", "arrow.down.doc"},
      {Rule::title_contains, "place linked", "photo.on.rectangle"},
      {Rule::title_contains, "place image", "photo"},
      {Rule::title_contains, "trace", "wand.and.stars"},
      {Rule::title_contains, "export pdf", "arrow.up.doc"},
      {Rule::title_contains, "export png", "square.and.arrow.up"},
      {Rule::title_contains, "export tiff", "photo.stack"},
      {Rule::title_contains, "grid", "grid"},
      {Rule::title_contains, "document setup", "doc.text"},
      {Rule::title_contains, "set page to selection", "doc.viewfinder"},
      {Rule::title_contains, "scripts", "scroll"},
      {Rule::title_begins, "new", "doc.badge.plus"},
      {Rule::title_begins, "open", "folder"},
      {Rule::title_contains, "save as", "square.and.arrow.down.on.square"},
      {Rule::title_contains, "save", "square.and.arrow.down"},
      {Rule::title_contains, "close", "xmark.circle"},
      {Rule::title_contains, "revert", "arrow.uturn.backward"},
      {Rule::title_contains, "page setup", "doc.plaintext"},
      {Rule::title_contains, "print", "printer"},
  };
  for (NorvMenuItem& r : rows) {
    if (r.separator) continue;
    const std::string title = lower_title(r.title);
    for (const Rule& rule : kRules) {
      bool hit = false;
      switch (rule.kind) {
        case Rule::action_is: hit = !r.action.empty() && r.action == rule.text; break;
        case Rule::action_begins: hit = !r.action.empty() && begins(r.action, rule.text); break;
        case Rule::title_contains: hit = contains(title, rule.text); break;
        case Rule::title_begins: hit = begins(title, rule.text); break;
      }
      if (hit) {
        // The search ends at the first matching rule even when its symbol has no image, so a
        // later, looser rule does not supply a wrong one.
        if (symbol_image(s(rule.symbol))) r.image = s(rule.symbol);
        break;
      }
    }
  }
}

// Repeats the parts of the build that may have gone stale, using for each menu the same tables and
// the same recursive flag as when it was made. The two places must be changed together.
void NorvMenuBuilder::menu_needs_update(NorvMainMenu& bar, const std::string& title, std::vector<NorvMenuItem>& rows) {
  if (title == "Edit") {
    apply_symbols(rows, edit_by_action(), edit_by_title(), edit_prefixes(), true);
  } else if (title == "Object") {
    apply_symbols(rows, {}, object_by_title(), {}, true);
  } else if (title == "Type") {
    apply_symbols(rows, {}, type_by_title(), {}, true);
  } else if (title == "Filter") {
    apply_symbols(rows, filter_by_action(), filter_by_title(), {}, true);
  } else if (title == "View") {
    apply_symbols(rows, {}, view_by_title(), {}, true);
  } else if (title == "Window") {
    apply_symbols(rows, window_by_action(), window_by_title(), {}, false);
    // Palettes can be shown and hidden by other ways than this menu, so the marks are read again
    // from the registry here.
    refresh_palette_toggle_states(rows);
  } else {
    // Any title not named above is handled as File. The steps are those of the build, in the same
    // order, and cover standard Revert or Print rows that have come in since.
    remove_revert_items(bar, rows);
    retarget_print(rows);
    apply_file_symbols(rows);
  }
}

// ---------------------------------------------------------------------------
// Key-equivalent hygiene
// ---------------------------------------------------------------------------

void NorvMenuBuilder::strip_fn_chords(NorvMainMenu& bar, std::vector<NorvMenuItem>& rows) {
  // Rows whose key is already empty are skipped, so a sweep over a bar that has been swept changes
  // nothing and the cycle of change and sweep comes to rest.
  for (NorvMenuItem& r : rows) {
    if ((r.modifiers & mod::function) && !r.key.empty()) bar.set_key(r, {});
    if (r.has_submenu()) strip_fn_chords(bar, r.items);
  }
}

void NorvMenuBuilder::strip_zoom_keys(NorvMainMenu& bar, std::vector<NorvMenuItem>& rows) {
  for (NorvMenuItem& r : rows) {
    // The modifiers must equal kCmd exactly, so the same keys with Shift or Option added keep
    // their chord.
    if (r.modifiers == kCmd && (r.key == "+" || r.key == "-")) bar.set_key(r, {});
    if (r.has_submenu()) strip_zoom_keys(bar, r.items);
  }
}

void NorvMenuBuilder::strip_find_next_keys(NorvMainMenu& bar, std::vector<NorvMenuItem>& rows) {
  for (NorvMenuItem& r : rows) {
    // Adding the Shift bit before comparing accepts both Cmd and Cmd with Shift in one test, which
    // covers finding the next and the previous match. With Option or Ctrl in it the value differs
    // and the row is kept.
    if ((r.modifiers | mod::shift) == kCmdShift && lower_title(r.key) == "g") bar.set_key(r, {});
    if (r.has_submenu()) strip_find_next_keys(bar, r.items);
  }
}

void NorvMenuBuilder::strip_key_equivalent(NorvMainMenu& bar, std::vector<NorvMenuItem>& rows, std::string_view key,
                                           std::uint32_t mask) {
  for (NorvMenuItem& r : rows) {
    // Keys are compared without regard to case, and of the modifiers the chord bits alone count,
    // so other bits in a row's mask do not save its chord.
    if (!r.key.empty() && lower_title(r.key) == lower_title(key) &&
        (r.modifiers & mod::chord_bits) == (mask & mod::chord_bits))
      bar.set_key(r, {});
    if (r.has_submenu()) strip_key_equivalent(bar, r.items, key, mask);
  }
}

void NorvMenuBuilder::install_fn_chord_stripping(NorvMainMenu& bar) {
  // The pointer is kept for the later sweeps, so the bar must stay at this address as long as
  // sweeps can still run.
  bar_ = &bar;
  if (!stripping_fn_chords_) {
    // The flag tells run_fn_chord_sweep to stay out while this pass is changing the bar.
    stripping_fn_chords_ = true;
    for (NorvMenu& m : bar.menus) strip_fn_chords(bar, m.items);
    stripping_fn_chords_ = false;
  }
  // One observer is enough; without this flag another call would register a second one.
  if (observing_) return;
  observing_ = true;
  // The callback holds the cell weakly and tests the address in it, so a change to the bar after
  // the builder has gone does nothing.
  bar.observe([weak = std::weak_ptr<NorvMenuBuilder*>(self_)] {
    auto self = weak.lock();
    if (self && *self) (*self)->schedule_fn_chord_sweep();
  });
}

void NorvMenuBuilder::schedule_fn_chord_sweep() {
  // Many changes in a row lead to a single posted sweep. Without a post function there are no
  // later sweeps, just the one made at installation.
  if (fn_sweep_scheduled_ || !env.post) return;
  // Set before posting, because a post function that runs its argument at once clears the flag in
  // run_fn_chord_sweep; setting it afterwards would leave it on and block further sweeps.
  fn_sweep_scheduled_ = true;
  env.post([weak = std::weak_ptr<NorvMenuBuilder*>(self_)] {
    auto self = weak.lock();
    if (self && *self) (*self)->run_fn_chord_sweep();
  });
}

void NorvMenuBuilder::run_fn_chord_sweep() {
  // Cleared before the work, so that a change made during the sweep can schedule another one
  // instead of being lost.
  fn_sweep_scheduled_ = false;
  if (!bar_ || stripping_fn_chords_) return;
  stripping_fn_chords_ = true;
  ++fn_sweeps_run_;
  for (NorvMenu& m : bar_->menus) strip_fn_chords(*bar_, m.items);
  stripping_fn_chords_ = false;
}

// ---------------------------------------------------------------------------
// Chords
// ---------------------------------------------------------------------------

namespace {

// Searches depth first and returns a pointer into the rows, which is good until they change. A
// hidden row is not matched itself, but the rows of its submenu are still searched.
template <typename Fn>
const NorvMenuItem* find_row(const std::vector<NorvMenuItem>& rows, const Fn& match) {
  for (const NorvMenuItem& r : rows) {
    if (!r.hidden && match(r)) return &r;
    if (const NorvMenuItem* sub = find_row(r.items, match)) return sub;
  }
  return nullptr;
}

// Collects the actions of palette rows at all depths. Duplicates can occur and do not matter, as
// the list is used for membership tests alone.
void palette_actions(const std::vector<NorvMenuItem>& rows, std::vector<std::string>& out) {
  for (const NorvMenuItem& r : rows) {
    if (r.palette_tag && !r.action.empty()) out.push_back(r.action);
    palette_actions(r.items, out);
  }
}

}  // namespace

std::optional<std::string> NorvMenuChordRouter::routeKeyEquivalent(const NorvMainMenu& bar, std::string_view key,
                                                                    std::uint32_t modifiers,
                                                                    const std::function<bool(const NorvCommand&)>& send) {
  if (bar.menus.empty() || key.empty()) return std::nullopt;
  // Chords without Command are not for this router, so palette rows on bare function keys or on
  // Shift are not run from here.
  if (!(modifiers & mod::command)) return std::nullopt;
  const std::string k = lower_title(key);
  std::vector<std::string> actions;
  // The actions are gathered first because the match goes by action and not by tag: an untagged
  // row with a palette's action, such as Show Fonts if a palette uses that action, can then be
  // found as well.
  for (const NorvMenu& m : bar.menus) palette_actions(m.items, actions);
  if (actions.empty()) return std::nullopt;
  const std::uint32_t bits = modifiers & mod::chord_bits;
  auto match = [&](const NorvMenuItem& r) {
    return !r.key.empty() && std::find(actions.begin(), actions.end(), r.action) != actions.end() &&
           lower_title(r.key) == k && norv_chord_bits(r.key, r.modifiers) == bits;
  };
  // The first row that fits decides. If send refuses it, or there is no send function, the answer
  // is none and no further row is tried; otherwise the row's title reports what was run.
  for (const NorvMenu& m : bar.menus)
    if (const NorvMenuItem* r = find_row(m.items, match)) {
      if (!r->action.empty() && send && send(r->invocation())) return r->title;
      return std::nullopt;
    }
  return std::nullopt;
}

bool norv_is_plain_typing_key(std::string_view characters, std::uint32_t modifiers) {
  // Shift and Option are let through because they are used to type characters, while Ctrl and
  // Command make a chord.
  if (modifiers & (mod::control | mod::command)) return false;
  if (characters.empty()) return false;
  const auto b = static_cast<unsigned char>(characters[0]);
  // The length of the UTF-8 sequence is read from its first byte: 0x41 gives 1, 0xC3 gives 2, 0xE2
  // gives 3 and 0xF0 gives 4. The text must be exactly that long, so two letters or a cut-off
  // sequence are refused.
  const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (n != characters.size()) return false;
  // Keeps the payload bits of the first byte and adds six from each following one. For "é", bytes
  // C3 A9, that is 3 shifted left by six, plus 0x29, which gives 0xE9.
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(characters[i]) & 0x3F);
  // Refuses control characters below 0x20, Delete at 0x7F and everything from 0xF700 up, where
  // AppKit places its arrow and function keys. Characters of four bytes lie above that limit and
  // are refused as well.
  return c >= 0x20 && c < 0xF700 && c != 0x7F;
}

// ---------------------------------------------------------------------------
// Palette targets
// ---------------------------------------------------------------------------

void NorvPaletteMenuTarget::adopt(NorvMenuItem& item) {
  // Takes a row over unless it has no action or is already bound to another target, such as a
  // store or the palette manager. Adopting the same row twice does no harm, since the action is
  // recorded once.
  if (item.action.empty()) return;
  if (item.target != NorvMenuTarget::chain && item.target != NorvMenuTarget::palette_menu_target) return;
  if (!owns(item.action)) owned_.push_back(item.action);
  item.target = NorvMenuTarget::palette_menu_target;
}

bool NorvPaletteMenuTarget::owns(std::string_view action) const {
  return std::find(owned_.begin(), owned_.end(), action) != owned_.end();
}

bool NorvPaletteMenuTarget::responds_to(const NorvCommand& cmd) const {
  if (!owns(cmd.action)) return false;
  // The document is asked for at each call, because the current one can change or be absent. The
  // command is rebuilt from its action and represented value alone before it is passed on.
  docmanager::NorvDocManager* m = current_ ? current_() : nullptr;
  return m && m->responds_to(NorvCommand(cmd.action, cmd.represented));
}

NorvMenuValidation NorvPaletteMenuTarget::validate(const NorvCommand& cmd) const {
  // An action this target did not adopt is not its to judge, so it is not greyed here. For its own
  // actions, no document or one that does not respond means off.
  if (!owns(cmd.action)) return NorvMenuValidation::on();
  docmanager::NorvDocManager* m = current_ ? current_() : nullptr;
  if (!m || !m->responds_to(NorvCommand(cmd.action, cmd.represented))) return NorvMenuValidation::off();
  // The manager's own answer keeps the mark and a palette it cannot show
  // yet greyed.
  return m->validate(NorvCommand(cmd.action, cmd.represented));
}

void NorvPaletteMenuTarget::perform(const NorvCommand& cmd) {
  docmanager::NorvDocManager* m = current_ ? current_() : nullptr;
  // Document and ownership are tested again rather than relying on an earlier validate call, since
  // the document may have closed in between.
  if (m && owns(cmd.action)) m->perform(NorvCommand(cmd.action, cmd.represented));
}

std::optional<std::string> NorvPaletteManagerResponder::palette_for(std::string_view action) {
  // The palette table comes first, but a row counts only when the manager is the one to toggle it.
  // responds_to, validate and perform all go through this function, so they agree on which
  // commands belong here.
  if (const docmanager::PaletteRow* r = docmanager::paletteRowForAction(action); r && r->managerToggle())
    return std::string(r->name);
  // Two commands that only show a palette.
  if (action == "x_show_ai_script_console") return "AI Script Console";
  if (action == "show_feedback") return "Feedback";
  return std::nullopt;
}

bool NorvPaletteManagerResponder::responds_to(const NorvCommand& cmd) const {
  return cmd.action == "x_reset_palettes_menu" || palette_for(cmd.action).has_value();
}

NorvMenuValidation NorvPaletteManagerResponder::validate(const NorvCommand& cmd) const {
  docmanager::PaletteRegistry& reg = docmanager::PaletteRegistry::shared();
  if (auto p = palette_for(cmd.action)) {
    // A store's palette is there only once the store registered it.
    const bool store = *p == "Brushes" || *p == "Symbols";
    // These two commands show a palette and do not hide it, so they are enabled without a check
    // mark.
    if (cmd.action == "show_feedback" || cmd.action == "x_show_ai_script_console") return NorvMenuValidation::on();
    // The first argument is the mark, the second whether the row is enabled. Brushes without a
    // registered palette comes out greyed; a palette that belongs to no store is enabled in either
    // case.
    return NorvMenuValidation::marked(reg.isPaletteVisible(*p), !store || reg.hasPalette(*p));
  }
  return NorvMenuValidation::on();
}

void NorvPaletteManagerResponder::perform(const NorvCommand& cmd) {
  docmanager::PaletteRegistry& reg = docmanager::PaletteRegistry::shared();
  if (cmd.action == "x_reset_palettes_menu") {
    // The reset has no palette of its own, so it is dealt with before the lookup below.
    reg.confirmResetAllPalettes();
    return;
  }
  if (auto p = palette_for(cmd.action)) {
    // The Paragraph palette edits through the document's info model: it
    // takes the document's native engine (made now if need be) first.
    if (cmd.action == "x_toggle_paragraph_palette") {
      if (docmanager::NorvDocManager* doc = reg.activeDoc()) {
        // This has to happen before the palette is shown. The document is then made active again,
        // now with its delegate in place. Without an active document the step is skipped and the
        // palette is still toggled.
        doc->svg_info_panel_sui_vm.svg_info_delegatex = doc->current_skia_engine()->panelProtocol();
        reg.setActiveDoc(doc);
      }
    }
    if (cmd.action == "show_feedback" || cmd.action == "x_show_ai_script_console") {
      // Returns before the toggle below, so choosing the command while the palette is open does
      // not close it.
      reg.showPalette(*p);
      return;
    }
    if (reg.isPaletteVisible(*p))
      reg.hidePalette(*p);
    else
      reg.showPalette(*p);
  }
}

NorvMenuValidation NorvQuickMaskMenuTarget::validate(const NorvCommand& cmd) const {
  if (cmd.action != kAction) return NorvMenuValidation::on();
  docmanager::NorvDocManager* m = current_ ? current_() : nullptr;
  // The title is given here too, so a row that last read "Edit in Standard Mode" goes back to its
  // basic wording when there is no photo document.
  if (!m || !m->has_photo_document()) return {false, std::string("Edit in Quick Mask Mode"), false};
  // The model may be dereferenced because has_photo_document was tested just above.
  const docmanager::PhotoModel& pm = *m->photo_model;
  const docmanager::NorvPhotoMode mode = pm.mode();
  // Bitmap and indexed-colour documents grey the row; other modes leave it enabled.
  const bool enabled = mode != docmanager::NorvPhotoMode::bitmap && mode != docmanager::NorvPhotoMode::indexedColor;
  // The title names what choosing the row will do, so it reads "Edit in Standard Mode" while the
  // quick mask is active.
  return {enabled, std::string(pm.quickMaskActive() ? "Edit in Standard Mode" : "Edit in Quick Mask Mode"), false};
}

void NorvQuickMaskMenuTarget::perform(const NorvCommand& cmd) {
  if (cmd.action != kAction) return;
  // The switching itself is done by the toggle_ function; with no document or no such function the
  // command does nothing.
  if (docmanager::NorvDocManager* m = current_ ? current_() : nullptr; m && toggle_) toggle_(*m);
}
