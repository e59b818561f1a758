// The menu bar as data: the builder on the base menu and on synthetic ones,
// the menus it makes, symbol images, key hygiene, chords and their router,
// the palette rows' targets and the recent-font rows.
#include "app/menu_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/menu_builder.h"
#include "app/updater.h"
#include "docmanager/font_preview.h"
#include "docmanager/norv_doc_manager.h"
#include "util/manual_queue.h"

namespace fs = std::filesystem;

namespace {

using I = NorvMenuItem;

// Separators come out as "-", so one expected list pins both the order of the rows and where the
// dividers stand. It reads a single level: a submenu shows up as its own title, and its rows need
// a second call on items. Hidden rows are listed like the rest, since the hidden flag is not
// consulted.
std::vector<std::string> titles(const std::vector<NorvMenuItem>& rows) {
  std::vector<std::string> out;
  for (const NorvMenuItem& it : rows) out.push_back(it.separator ? "-" : it.title);
  return out;
}

std::vector<std::string> bar_titles(const NorvMainMenu& mm) {
  std::vector<std::string> out;
  for (const NorvMenu& m : mm.menus) out.push_back(m.title);
  return out;
}

// Depth-first search: a row is compared before its submenu is entered, so when a title occurs
// twice the first one in menu order wins. The result points into the vector that was passed in, so
// look the row up again after anything has been added to or removed from it.
const NorvMenuItem* find_title(const std::vector<NorvMenuItem>& rows, std::string_view title) {
  for (const NorvMenuItem& r : rows) {
    if (r.title == title) return &r;
    if (const NorvMenuItem* sub = find_title(r.items, title)) return sub;
  }
  return nullptr;
}

// An environment that reads nothing from the machine.
struct Env {
  // Work posted by the builder waits here until a test calls runPending, which lets a test look at
  // the state between scheduling and running.
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::vector<std::string> recent;
  std::set<std::string> visible;
  // The only symbol names that count as present. A test that expects no image, such as the one for
  // Cut, relies on the wanted name not being in this set.
  std::set<std::string> symbols{"arrow.uturn.backward", "square.and.arrow.up", "arrow.up.doc", "face.smiling",
                                "folder", "trash"};
  std::optional<fs::path> demo, user;

  // Most of the lambdas capture this and read the fields when they are called, not when the
  // environment is made. A test can therefore change recent, visible, demo or user after the
  // builder exists and see the effect on the next call, but the Env has to outlive every builder
  // made from it.
  NorvMenuEnvironment make() {
    NorvMenuEnvironment e;
    e.font_families = [] { return std::vector<std::string>{"Alpha Sans", "Beta Serif"}; };
    e.recent_fonts = [this] { return recent; };
    e.demo_scripts_folder = [this] { return demo; };
    e.user_scripts_folder = [this] { return user; };
    // The queue pointer is copied into the lambda, so this callback holds its own share of the
    // queue and does not depend on the Env for it.
    e.post = [q = queue](std::function<void()> fn) { q->post(std::move(fn)); };
    e.symbol_exists = [this](const std::string& n) { return symbols.count(n) > 0; };
    e.palette_visible = [this](const std::string& n) { return visible.count(n) > 0; };
    return e;
  }
};

// Gives each test its own Env and an empty scratch folder. The process id and the test name are
// both part of the folder name, so tests running at the same time in several processes do not
// touch each other's files.
struct MenuBuilderTest : ::testing::Test {
  Env env;
  fs::path tmp;
  void SetUp() override {
    tmp = fs::temp_directory_path() / ("tavelle-menu-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended before TearDown could have left a folder with the same name, and its old
    // scripts would turn up in the expected rows.
    fs::remove_all(tmp);
    fs::create_directories(tmp);
  }
  void TearDown() override { fs::remove_all(tmp); }
  void touch(const fs::path& p) { std::ofstream(p) << "// script\n"; }
};

// ---------------------------------------------------------------------------
// The builder's steps
// ---------------------------------------------------------------------------

TEST_F(MenuBuilderTest, TheBaseMenuBecomesTheFullBar) {
  NorvMenuBuilder b(env.make());
  NorvMainMenu mm = NorvMenuBuilder::base_menu();
  // The menu is edited in place: base_menu supplies the plain bar, and this call inserts, moves
  // and re-targets rows in it. All checks below read the same mm afterwards.
  b.build_main_menu(mm);
  EXPECT_EQ(bar_titles(mm), (std::vector<std::string>{"Tavelle", "File", "Edit", "Object", "Mode", "Select", "Layer",
                                                      "Image", "Font", "Type", "Filter", "View", "Format", "Window",
                                                      "Help"}));
  // Settings after About; Help starts with the Tools and ends with
  // feedback and credits, its help row re-targeted.
  EXPECT_EQ(titles(mm.menu("Tavelle")->items), (std::vector<std::string>{"About Tavelle", "Settings…", "-", "-",
                                                                          "Quit Tavelle"}));
  // The fixed indexes used below follow the list checked next: row 0 is the Tools submenu and row
  // 2 the help row. If rows are added to the Help menu, the indexes have to move with the list.
  const auto& help = mm.menu("Help")->items;
  EXPECT_EQ(titles(help), (std::vector<std::string>{"Tools", "-", "Tavelle Help", "-", "Send Feedback…", "Credits"}));
  EXPECT_EQ(help[2].action, "x_show_help");
  EXPECT_EQ(help[2].target, NorvMenuTarget::help_window);
  EXPECT_EQ(help[0].items.front().title, "Selection") << "the Tools menu never starts with a separator";
  // File: import, place and export after Save As and our own Revert (the
  // platform's revert rows are stripped); Print sends x_print; the
  // separation rows after Page Setup; Scripts last.
  EXPECT_EQ(titles(mm.menu("File")->items),
            (std::vector<std::string>{"New", "Open…", "-", "Close", "Save", "Save As…", "Revert", "-", "Import PDF…",
                                      "Place Image…", "-", "Export PNG…", "-", "Place…", "Trace Image…", "-",
                                      "Document Setup…", "Grid Setup…", "Set Page to Selection", "-", "Page Setup…",
                                      "Separation Setup…", "Halftone Screen…", "Transfer…", "Print…", "-",
                                      "Scripts"}));
  // Both halves matter: the row must have the new action, and the platform's action must be gone
  // from the whole bar, or two rows would print in different ways.
  EXPECT_EQ(mm.find_action("x_print")->title, "Print…");
  EXPECT_EQ(mm.find_action("printDocument"), nullptr);
  EXPECT_EQ(mm.find_action("revertDocumentToSaved"), nullptr);
  // Edit: the program's rows around the standard ones.
  EXPECT_EQ(titles(mm.menu("Edit")->items),
            (std::vector<std::string>{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Paste In Front", "Paste In Back",
                                      "Paste Artwork", "Clear", "-", "Select All", "Deselect All", "Select", "-",
                                      "Define Pattern…", "Define Brush from Selection", "-", "Edit Original", "-",
                                      "Assign Profile…", "Keyboard Shortcuts…"}));
  EXPECT_EQ(mm.find_action("x_select_all")->key, "a");
  EXPECT_EQ(mm.find_action("delete")->title, "Clear");
  // The row sits in the Select submenu of Edit and is reached because find_title descends.
  EXPECT_EQ(find_title(mm.menu("Edit")->items, "Same Fill Color")->shortcut(), "Ctrl+Meta+Shift+L");
  // Format keeps no zoom or "t" chords; the View rows have them.
  EXPECT_TRUE(find_title(mm.menu("Format")->items, "Show Fonts")->key.empty());
  // The second plus sign is the key itself; the first only joins it to the modifier.
  EXPECT_EQ(find_title(mm.menu("View")->items, "Zoom In")->shortcut(), "Ctrl++");
  // The Window menu: its standard rows, a separator and the palette rows.
  const auto& window = mm.menu("Window")->items;
  // Five rows come before the palette rows, at indexes 0 to 4, so the first palette row is at
  // index 5.
  EXPECT_EQ(titles(window)[0], "Minimize");
  EXPECT_EQ(titles(window)[5], "Toolbox");
  // 31 palette rows, and the four palette-manager toggles no other row
  // reaches (Hatch, Color Wheels, AI Script Console, Beta Tools).
  EXPECT_EQ(std::count_if(window.begin(), window.end(), [](const I& r) { return r.palette_tag.has_value(); }), 35);
  EXPECT_NE(find_title(window, "Beta Tools"), nullptr);
  EXPECT_EQ(window.back().title, "Reset Palettes…");
  // The Object menu's submenus, on the existing actions.
  const auto object = titles(mm.menu("Object")->items);
  // Only presence is checked here, not position, so other Object rows can be added or reordered
  // without touching this loop. The first submenu is pinned separately by the check after it.
  for (const char* sub : {"Transform", "Arrange", "Path"})
    EXPECT_NE(std::find(object.begin(), object.end(), sub), object.end()) << sub;
  EXPECT_EQ(mm.menu("Object")->items.front().items.front().action, "x_transform_again");
}

// The builder takes rows out of the menus it starts from and places them in new ones. Counting
// over the finished bar catches both mistakes that can happen on the way: a row that was copied
// but not removed, and a row that was removed but not put back.
TEST_F(MenuBuilderTest, RowsOfEarlierMenusAreTakenOverOnce) {
  NorvMenuBuilder b(env.make());
  NorvMainMenu mm = NorvMenuBuilder::base_menu();
  b.build_main_menu(mm);
  // Each of these rows exists exactly once in the whole bar.
  std::map<std::string, int> count;
  // The lambda is held in a std::function because it calls itself for the submenus, which a lambda
  // stored with auto cannot do by name.
  std::function<void(const std::vector<I>&)> walk = [&](const std::vector<I>& rows) {
    for (const I& r : rows) {
      // Many rows share one action and differ only in the represented value, so the value becomes
      // part of the key: the action x_text_align with "ja" is counted as "x_text_align:ja". A row
      // without a value is counted under its action alone, and separators and headers without an
      // action are left out.
      if (!r.action.empty()) ++count[r.action + (r.represented ? ":" + *r.represented : "")];
      walk(r.items);
    }
  };
  for (const NorvMenu& m : mm.menus) walk(m.items);
  // Indexing the map with an unknown key yields 0, so a missing row fails this check just as a
  // doubled one does.
  for (const char* key : {"x_text_align:ja", "x_change_case:upper", "x_convert_to_vector", "x_toggle_layers_palette",
                          "x_paste_in_front", "x_keyboard_shortcuts", "x_import_pdf", "x_transform_again",
                          "x_set_font_size_menu:72", "x_place_linked_image", "x_define_pattern", "x_define_brush",
                          "x_add_anchor_points", "x_subdivide_path", "x_blend_make", "x_expand_appearance",
                          "x_crop_marks_make"})
    EXPECT_EQ(count[key], 1) << key;
  // The Format menu's Text rows reach the same alignment command.
  EXPECT_EQ(count["x_text_align:l"], 2) << "Type ▸ Alignment and Format ▸ Text";
}

// Removes the landmarks the builder normally places rows beside, to pin down where each group goes
// when its landmark is missing.
TEST_F(MenuBuilderTest, SyntheticBarsWithoutTheStandardMenus) {
  NorvMenuBuilder b(env.make());
  // No Help, no Window, an application menu with Preferences, a File menu
  // without Open, an Edit menu without Paste.
  NorvMainMenu mm;
  // Each menu lacks something on purpose. Page Setup… has the right title but a foreign action,
  // which shows that the separation rows look for the action. The two Format rows differ in Shift,
  // to separate the chord that is taken away from the one that stays. View is listed last and yet
  // must end up before Format and Spare.
  mm.menus = {{"App", {I::command("About", "orderFrontStandardAboutPanel"), I::command("Preferences…", "x_prefs")}},
              {"File", {I::command("Close", "performClose", "w"), I::command("Page Setup…", "other")}},
              {"Edit", {I::command("Undo", "undo", "z")}},
              {"Format", {I::command("Bigger", "big", "+", norv_mod::command | norv_mod::shift),
                          I::command("Smaller", "small", "-")}},
              {"Spare", {}},
              {"View", {}}};
  b.build_main_menu(mm);
  EXPECT_EQ(bar_titles(mm), (std::vector<std::string>{"App", "File", "Edit", "Object", "Mode", "Select", "Layer",
                                                      "Image", "Font", "Type", "Filter", "View", "Format", "Spare",
                                                      "Window"}));
  const auto& app = mm.menus[0].items;
  EXPECT_EQ(app[1].title, "Preferences…") << "re-targeted, no Settings… added";
  EXPECT_EQ(app[1].action, "showAppSettings");
  EXPECT_EQ(app[1].target, NorvMenuTarget::app_delegate);
  EXPECT_EQ(app[1].shortcut(), "Ctrl+,");
  const auto rows = titles(app);
  // With no Help menu to hold them, the Tools submenu and the feedback and credits rows are
  // appended to the application menu instead. Only the last five rows are compared, which needs a
  // menu of at least five rows for the iterator arithmetic to be valid.
  EXPECT_EQ(std::vector<std::string>(rows.end() - 5, rows.end()),
            (std::vector<std::string>{"-", "Tools", "-", "Send Feedback…", "Credits"}));
  EXPECT_EQ(mm.find_action("x_show_help"), nullptr) << "no Help menu, no help row";
  const auto file = titles(mm.menus[1].items);
  // There is no row with the open action to follow, so the import group goes to the very top of
  // File, ahead of Close.
  EXPECT_EQ(std::vector<std::string>(file.begin(), file.begin() + 4),
            (std::vector<std::string>{"Import PDF…", "Place Image…", "-", "Export PNG…"}));
  EXPECT_EQ(std::vector<std::string>(file.end() - 5, file.end()),
            (std::vector<std::string>{"Separation Setup…", "Halftone Screen…", "Transfer…", "-", "Scripts"}))
      << "without Page Setup's action the separation rows end the menu, before Scripts";
  const auto edit = titles(mm.menus[2].items);
  // Without a Paste row the three paste commands are still added, directly after the one row this
  // menu had.
  EXPECT_EQ(std::vector<std::string>(edit.begin(), edit.begin() + 4),
            (std::vector<std::string>{"Undo", "Paste In Front", "Paste In Back", "Paste Artwork"}));
  EXPECT_EQ(find_title(mm.menus[2].items, "Select All")->action, "x_select_all");
  EXPECT_EQ(mm.menu("Window")->items.front().title, "Toolbox") << "a new Window menu at the end";
  // Format: "+" with Ctrl+Shift stays, "-" with Ctrl alone goes.
  EXPECT_EQ(mm.menu("Format")->items[0].key, "+");
  // Only the key is taken away; the row itself stays in the menu at its old place.
  EXPECT_TRUE(mm.menu("Format")->items[1].key.empty());

  // A Help menu without a help row gets "Tavelle Help" third.
  NorvMainMenu withHelp;
  // All the menus the builder looks for are there but have no rows, so whatever is found
  // afterwards was added by the builder. Index 2 is the third row, after the Tools submenu and its
  // separator.
  withHelp.menus = {{"App", {}}, {"File", {}}, {"Edit", {}}, {"View", {}}, {"Window", {}}, {"Help", {}}};
  NorvMenuBuilder(env.make()).build_main_menu(withHelp);
  EXPECT_EQ(titles(withHelp.menu("Help")->items)[2], "Tavelle Help");
  EXPECT_EQ(find_title(withHelp.menu("Help")->items, "Tavelle Help")->shortcut(), "Ctrl+?");

  // A bar with no menus at all must stay that way: not even the Window menu, which was created for
  // the synthetic bar above, is added here.
  NorvMainMenu empty;
  NorvMenuBuilder(env.make()).build_main_menu(empty);
  EXPECT_TRUE(empty.menus.empty());
}

// The photo menus come from their tables.
TEST_F(MenuBuilderTest, PhotoMenusFromTheTables) {
  // The photo tables come with the standard environment, while the test environment leaves them
  // out. Every callback that could read this machine's fonts, folders or palettes is then replaced
  // by the quiet one, so the result does not depend on where the test runs. A new callback of that
  // kind has to be added to this list too.
  NorvMenuEnvironment e = NorvMenuEnvironment::standard();
  NorvMenuEnvironment quiet = env.make();
  e.font_families = quiet.font_families;
  e.recent_fonts = quiet.recent_fonts;
  e.demo_scripts_folder = quiet.demo_scripts_folder;
  e.user_scripts_folder = quiet.user_scripts_folder;
  e.post = quiet.post;
  e.palette_visible = quiet.palette_visible;
  NorvMenuBuilder b(std::move(e));
  NorvMainMenu mm = NorvMenuBuilder::base_menu();
  b.build_main_menu(mm);
  const auto image = titles(mm.menu("Image")->items);
  EXPECT_EQ(std::vector<std::string>(image.begin(), image.begin() + 6),
            (std::vector<std::string>{"Invert", "Auto White Balance", "Equalize", "Threshold…", "Posterize…", "-"}));
  // The photo rows share an action and are told apart by the represented value, so both are
  // checked: x_image_map with "invert" is this row.
  const I& invert = mm.menu("Image")->items[0];
  EXPECT_EQ(invert.action, "x_image_map");
  EXPECT_EQ(invert.represented, "invert");
  EXPECT_EQ(invert.shortcut(), "Ctrl+I");
  const I* calc = find_title(mm.menu("Image")->items, "Calculate");
  // A fatal check, because the lines after it dereference the pointer; a plain EXPECT would let
  // the test run on into a null pointer.
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(calc->items.size(), 11u);
  EXPECT_EQ(calc->items[0].title, "Add…");
  EXPECT_EQ(titles(mm.menu("Mode")->items).front(), "Bitmap…");
  EXPECT_TRUE(mm.menu("Mode")->items.front().checkable);
  EXPECT_EQ(titles(mm.menu("Select")->items).front(), "All");
  const I* quick = find_title(mm.menu("Select")->items, "Edit in Quick Mask Mode");
  ASSERT_NE(quick, nullptr);
  EXPECT_EQ(quick->action, "x_select_quick_mask_menu");
  // This row does not go through the ordinary responder chain. Its own target supplies the title
  // and the state, which QuickMaskMenuTarget tests on its own.
  EXPECT_EQ(quick->target, NorvMenuTarget::quick_mask_target);
  EXPECT_EQ(titles(mm.menu("Layer")->items).front(), "New");
  EXPECT_FALSE(find_title(mm.menu("Layer")->items, "Layer…")->key.empty());
  // The filter groups at the top of the Filter menu, Last Filter after.
  const auto filter = titles(mm.menu("Filter")->items);
  // The first five rows are groups from the tables, the sixth opens a plug-in, and Last Filter
  // must come seventh.
  EXPECT_EQ(std::vector<std::string>(filter.begin(), filter.begin() + 7),
            (std::vector<std::string>{"Blur", "Sharpen", "Noise", "Stylize", "Other", "OpenFX Plug-in…", "Last Filter"}));
  // Edit: Assign Profile with its command, Convert to Profile after it.
  const auto& edit = mm.menu("Edit")->items;
  const auto et = titles(edit);
  // The titles vector has exactly one entry for each row of edit, in the same order, so the
  // distance from et.begin() is also the index of the row in edit.
  auto assign = std::find(et.begin(), et.end(), "Assign Profile…");
  ASSERT_NE(assign, et.end());
  EXPECT_EQ(*(assign + 1), "Convert to Profile…");
  EXPECT_EQ(edit[static_cast<std::size_t>(assign - et.begin())].action, "x_assign_profile");
  EXPECT_NE(find_title(edit, "Paste Into"), nullptr);
  // A chord of a photo row without Ctrl or Alt (Clear on Backspace) is
  // never routed: the key belongs to what has the focus.
  ASSERT_NE(find_title(edit, "Fill…"), nullptr);
  // The key is shown on the row, yet the loop after it proves that no entry of the chord table
  // carries it. Were it routed, pressing Backspace in a text field could run a menu command
  // instead of deleting a character.
  EXPECT_EQ(find_title(edit, "Fill…")->key, "\b");
  for (const NorvChordRow& row : mm.chord_table()) EXPECT_NE(row.key, "\b");
}

TEST_F(MenuBuilderTest, OpenRecentMovesBelowOpen) {
  NorvMainMenu mm;
  // Placed after Close on purpose, so that the row has to travel upwards. It must arrive directly
  // below Open…, ahead of the separator and the import group that are also inserted there, and
  // must not remain at its old place.
  NorvMenuItem recent = I::submenu("Open Recent", {I::command("Clear Menu", "clearRecentDocuments")});
  mm.menus = {{"App", {}},
              {"File", {I::command("New", "newDocument"), I::command("Open…", "openDocument"),
                        I::command("Close", "performClose"), recent}},
              {"Edit", {}}};
  NorvMenuBuilder(env.make()).build_main_menu(mm);
  EXPECT_EQ(titles(mm.menus[1].items),
            (std::vector<std::string>{"New", "Open…", "Open Recent", "-", "Import PDF…", "Place Image…", "-",
                                      "Export PNG…", "Close", "Separation Setup…", "Halftone Screen…", "Transfer…",
                                      "-", "Scripts"}));
}

// ---------------------------------------------------------------------------
// Menus built in code
// ---------------------------------------------------------------------------

TEST_F(MenuBuilderTest, ScriptRowsFromTheDemoAndUserFolders) {
  // File names and the titles they must give. A leading number and the mark after it are dropped,
  // the extension goes, a run of dashes or underscores becomes one space, and each word gets a
  // capital: "02_draw-grid.jsx" turns into "Draw Grid". For "7.jsx" nothing would be left after
  // dropping the number, so the number itself is the title.
  const struct {
    const char* file;
    const char* title;
  } names[] = {{"02_draw-grid.jsx", "Draw Grid"}, {"spiral.js", "Spiral"}, {"10-offset.jsx", "Offset"},
               {"a__b--c.jsx", "A B C"},          {"7.jsx", "7"},         {"already Capital-case.js", "Already Capital Case"}};
  for (const auto& n : names) EXPECT_EQ(NorvMenuBuilder::script_title(n.file), n.title) << n.file;

  fs::create_directories(tmp / "demo" / "nested");
  // Compared as text, "10-offset" would sort before "2-star"; compared by value, 2 comes before
  // 10, so Star is listed first. UPPER.JSX shows that the case of the extension does not matter,
  // and notes.txt that other extensions are passed over.
  for (const char* f : {"10-offset.jsx", "2-star.jsx", "notes.txt", "UPPER.JSX"}) touch(tmp / "demo" / f);
  touch(tmp / "demo" / "nested" / "deep.jsx");
  fs::create_directories(tmp / "user");
  env.demo = tmp / "demo";
  env.user = tmp / "user";
  NorvMenuBuilder b(env.make());
  NorvMenuItem scripts = b.make_scripts_item();
  EXPECT_EQ(titles(scripts.items), (std::vector<std::string>{"Scripts Panel…", "New Script", "Add Script…", "-", "Star",
                                                             "Offset", "UPPER"}))
      << "numbers compare by value, other files and subfolders are skipped, an empty user folder adds nothing";
  // The first three rows and the separator are fixed, so index 4 is the first script found on
  // disk.
  EXPECT_EQ(scripts.items[4].action, "x_run_script_menu");
  // The row's title is shortened, so the full path travels in the represented value; that is what
  // tells the run command which file is meant.
  EXPECT_EQ(scripts.items[4].represented, (tmp / "demo" / "2-star.jsx").string());

  touch(tmp / "user" / "mine.jsx");
  // A folder that does not exist gives no rows and no error. The same builder is used again, which
  // also shows that the folders are read anew on each call. Of the two separators in a row below,
  // the first closes the fixed rows and the second opens the user group.
  env.demo = tmp / "missing";
  scripts = b.make_scripts_item();
  EXPECT_EQ(titles(scripts.items), (std::vector<std::string>{"Scripts Panel…", "New Script", "Add Script…", "-", "-",
                                                             "User Scripts", "Mine"}));
  EXPECT_TRUE(scripts.items[5].action.empty()) << "the header is disabled";
}

TEST_F(MenuBuilderTest, TypeFontAndViewMenus) {
  NorvMenuBuilder b(env.make());
  const NorvMenu type = b.make_type_menu();
  EXPECT_EQ(titles(type.items),
            (std::vector<std::string>{"Size", "Alignment", "Tracking…", "Leading…", "Spacing…", "Change Case", "-",
                                      "Area Type Options…", "Type on a Path Options…", "Threaded Text",
                                      "Create Outlines", "Fit Headline", "Wrap"}));
  // Thirteen sizes, the last of which is 72. The represented value is the text "72", not a number.
  EXPECT_EQ(type.items[0].items.size(), 13u);
  EXPECT_EQ(type.items[0].items.back().represented, "72");
  EXPECT_EQ(type.items[1].items[3].represented, "jl");
  EXPECT_EQ(type.items[1].items[3].shortcut(), "Ctrl+Shift+J");
  EXPECT_EQ(type.items[5].items[1].shortcut(), "Ctrl+Meta+Alt+L");

  const NorvMenu font = b.make_font_menu();
  EXPECT_EQ(font.delegate, NorvMenuDelegate::font);
  EXPECT_EQ(font.items.front().title, "Helvetica") << "no recent families: no separator on top";
  // The last row of the Font menu is a submenu with the installed families, here the two that the
  // test environment reports. It has the font delegate as well as the menu itself.
  EXPECT_EQ(titles(font.items.back().items), (std::vector<std::string>{"Alpha Sans", "Beta Serif"}));
  EXPECT_EQ(font.items.back().delegate, NorvMenuDelegate::font);
  NorvMenuEnvironment none = env.make();
  // Captured by reference in the callback below, so the check after make_font_menu can tell
  // whether a warm-up was asked for.
  bool warmed = false;
  none.font_families = [] { return std::vector<std::string>{}; };
  none.warm_font_collection = [&](std::vector<std::string>) { warmed = true; };
  NorvMenuBuilder nb(std::move(none));
  EXPECT_TRUE(nb.make_font_menu().items.back().items.empty());
  EXPECT_FALSE(warmed) << "no families, no warm-up";

  const NorvMenu view = b.make_view_menu();
  EXPECT_EQ(find_title(view.items, "Show Grid")->shortcut(), "Ctrl+\"");
  EXPECT_EQ(find_title(view.items, "Smart Guides")->shortcut(), "Ctrl+Meta+U");
  // The row has no command to run; EveryShownRowRunsACommand checks that a row like this is
  // hidden.
  EXPECT_TRUE(find_title(view.items, "Release Guides")->action.empty());
  EXPECT_EQ(find_title(view.items, "Lock Guides")->shortcut(), "Ctrl+Alt+;");
}

// No dead rows: every row the bar shows runs a command. The rows the tables
// list without one are kept but hidden, and their chords reach no one.
TEST_F(MenuBuilderTest, EveryShownRowRunsACommand) {
  NorvMenuBuilder b(env.make());
  NorvMainMenu mm = NorvMenuBuilder::base_menu();
  b.build_main_menu(mm);
  std::vector<std::string> dead, hidden;
  // Collects the full path of each row, such as "View > Guides > Release Guides", so that a
  // failure names the place and not only a title that could occur in several menus.
  std::function<void(const std::vector<I>&, const std::string&)> walk = [&](const std::vector<I>& rows,
                                                                           const std::string& path) {
    for (const I& r : rows) {
      if (r.separator) continue;
      const std::string where = path + " > " + r.title;
      // A submenu row opens other rows and needs no command of its own, so this is asked before
      // the empty action is judged.
      if (r.has_submenu()) {
        walk(r.items, where);
      } else if (r.action.empty() && r.title != "Assign Profile\xE2\x80\xA6") {
        // (The photo Edit rows, which this environment leaves out, wire
        // Assign Profile… to its photo command.)
        (r.hidden ? hidden : dead).push_back(where);
      }
    }
  };
  for (const NorvMenu& m : mm.menus) walk(m.items, m.title);
  EXPECT_EQ(dead, std::vector<std::string>{});
  // Rows without a command are tolerated only if they are hidden, and the hidden ones are listed
  // by name in bar order. A new one therefore fails here until someone adds it deliberately.
  EXPECT_EQ(hidden, (std::vector<std::string>{"View > Hide Template", "View > Guides > Release Guides",
                                               "View > New View…", "View > Edit Views…"}));
  for (const NorvChordRow& row : mm.chord_table())
    for (const NorvCommand& c : row.claimants) EXPECT_FALSE(c.action.empty()) << row.key;
}

TEST_F(MenuBuilderTest, RecentFontRowsFollowTheStore) {
  env.recent = {"Georgia", "Beta Serif", "Optima"};
  NorvMenuBuilder b(env.make());
  NorvMainMenu mm;
  mm.menus.push_back(b.make_font_menu());
  // A reference into the menu, so each refresh below is seen through it. It stays valid as long as
  // no further menu is added to mm.menus.
  auto& rows = mm.menus[0].items;
  const auto first = titles(rows);
  EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 5),
            (std::vector<std::string>{"Georgia", "Beta Serif", "Optima", "-", "Helvetica"}));
  // Beta Serif is both recent and installed. invocation() gives what a click would send: the usual
  // font action with the family as its value, so nothing needs to know that the row came from the
  // recent list.
  EXPECT_EQ(rows[1].invocation().action, "x_set_font_menu");
  EXPECT_EQ(rows[1].invocation().represented, "Beta Serif") << "a recent row applies like any other";
  EXPECT_EQ(titles(rows.back().items).size(), 6u) << "three recent, a separator, two installed";

  // A newly used family goes to the front of the store, which makes four recent rows. The refresh
  // must replace the old group rather than add to it, and the separator moves from index 3 to
  // index 4.
  env.recent.insert(env.recent.begin(), "Arial");
  b.font_menu_refresh(mm, rows);
  const auto again = titles(rows);
  EXPECT_EQ(std::count(again.begin(), again.end(), "-"), 2) << "still one separator on top (and the presets' one)";
  EXPECT_EQ(again[4], "-");
  // Four families and the separator below them make five rows marked as recent. As the separator
  // has the mark too, a refresh can recognise and remove the whole group.
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const I& r) { return r.recent(); }), 5);
  env.recent.clear();
  // With an empty store the separator has to go along with the families, or the menu would open
  // with a divider.
  b.font_menu_refresh(mm, rows);
  EXPECT_EQ(rows.front().title, "Helvetica");
}

TEST_F(MenuBuilderTest, FontMenuRefreshBadgesVariableFamilies) {
  env.recent = {"Beta Serif"};
  NorvMenuEnvironment e = env.make();
  // Georgia is neither recent nor among the installed families of this environment, so the row
  // found for it further down is a preset. Together with Beta Serif this covers preset, recent and
  // installed rows.
  e.is_variable_family = [](std::string_view f) { return f == "Beta Serif" || f == "Georgia"; };
  NorvMenuBuilder b(std::move(e));
  NorvMainMenu mm;
  mm.menus.push_back(b.make_font_menu());
  auto& rows = mm.menus[0].items;
  auto& all = rows.back().items;
  const std::string badge(docmanager::kNorvVariableFontBadge);
  // Plants an outdated badge, so the test also proves that a refresh takes badges away and does
  // not only add them.
  for (I& r : all)
    if (r.title == "Alpha Sans") r.image = badge;  // badged before, no longer variable
  // The top level and the submenu are refreshed by separate calls, each with its own rows.
  b.font_menu_refresh(mm, rows);
  b.font_menu_refresh(mm, all);
  EXPECT_EQ(find_title(rows, "Georgia")->image, badge);
  EXPECT_EQ(rows.front().image, badge) << "the recent row of a variable family too";
  EXPECT_EQ(find_title(rows, "Helvetica")->image, std::nullopt);
  EXPECT_EQ(rows.back().image, std::nullopt) << "the All Fonts submenu row is no family";
  EXPECT_EQ(find_title(all, "Beta Serif")->image, badge);
  EXPECT_EQ(find_title(all, "Alpha Sans")->image, std::nullopt);
}

// ---------------------------------------------------------------------------
// Symbols and menu refresh
// ---------------------------------------------------------------------------

TEST_F(MenuBuilderTest, SymbolsByActionTitleAndPrefix) {
  int asked = 0;
  NorvMenuEnvironment e = env.make();
  // Counts the lookups and passes them on. The old function is copied into inner before the
  // assignment takes place; calling e.symbol_exists from inside the lambda would make it call
  // itself.
  e.symbol_exists = [&, inner = e.symbol_exists](const std::string& n) {
    ++asked;
    return inner(n);
  };
  NorvMenuBuilder b(std::move(e));
  // Each row tests one way to a symbol: "Undo Move" has a foreign action and matches only by the
  // start of its title, "Undo" has a known action, and the two emoji spellings have no action and
  // match by title. The divider must simply be passed over.
  std::vector<I> edit{I::command("Undo Move", "x_other"), I::command("Undo", "undo"),
                      I::command("Emoji & Symbols", ""), I::command("Emojis & Symbols", ""),
                      I::command("Cut", "cut"), I::divider()};
  b.apply_symbols(edit, NorvMenuBuilder::edit_by_action(), NorvMenuBuilder::edit_by_title(),
                  NorvMenuBuilder::edit_prefixes(), true);
  EXPECT_EQ(edit[0].image, "arrow.uturn.backward") << "through the prefix list";
  EXPECT_EQ(edit[1].image, "arrow.uturn.backward");
  EXPECT_EQ(edit[2].image, "face.smiling");
  EXPECT_EQ(edit[3].image, "face.smiling");
  EXPECT_FALSE(edit[4].image) << "scissors is not bundled: no image";
  // In the second pass the undo and emoji symbols are answered from the cache, so only the name
  // wanted by Cut reaches the lookup and the counter rises by one.
  const int before = asked;
  b.apply_symbols(edit, NorvMenuBuilder::edit_by_action(), NorvMenuBuilder::edit_by_title(),
                  NorvMenuBuilder::edit_prefixes(), true);
  EXPECT_EQ(asked - before, 1) << "found symbols are cached, a missing one is looked for again";

  // Two export rows with different symbols show that the choice depends on the format and not
  // merely on the word Export. Close must come out without an image.
  std::vector<I> file{I::command("Export PNG…", "x_export_png"), I::command("Export PDF (CMYK)…", "x_export_pdf"),
                      I::command("Open…", "openDocument"), I::command("Close", "performClose")};
  b.apply_file_symbols(file);
  EXPECT_EQ(file[0].image, "square.and.arrow.up");
  EXPECT_EQ(file[1].image, "arrow.up.doc");
  EXPECT_EQ(file[2].image, "folder");
  EXPECT_FALSE(file[3].image);
}

TEST_F(MenuBuilderTest, OpeningMenusRefreshesMarksAndKeepsFileFreeOfRevert) {
  NorvMenuBuilder b(env.make());
  NorvMainMenu mm = NorvMenuBuilder::base_menu();
  b.build_main_menu(mm);
  // Set after the menus were built: the marks are worked out when a menu opens, through the
  // callback that reads this set.
  env.visible = {"Layers"};
  b.menu_needs_update(mm, "Window", mm.menu("Window")->items);
  std::vector<std::string> marked;
  for (const I& r : mm.menu("Window")->items)
    if (r.checked) marked.push_back(r.title);
  EXPECT_EQ(marked, std::vector<std::string>{"Layers"});
  // A revert row that appears later goes when the File menu opens; Print is
  // re-targeted again.
  auto& file = mm.menu("File")->items;
  // Pushed straight into the rows, after the builder has finished. One revert row is recognisable
  // by its action and the other, which has no action, only by its title, so the clean-up has to
  // check for both.
  file.push_back(I::command("Revert to Saved", "revertDocumentToSaved"));
  file.push_back(I::command("Revert", ""));
  file.push_back(I::command("Print Again", "printDocument"));
  b.menu_needs_update(mm, "File", file);
  EXPECT_EQ(find_title(file, "Revert to Saved"), nullptr);
  int reverts = 0;
  // Our own row has the same title as the second one pushed above, so a search by title alone
  // cannot tell them apart. The loop counts the rows called Revert and checks the action of each.
  for (const I& r : file) {
    if (r.title != "Revert") continue;
    ++reverts;
    EXPECT_EQ(r.action, "x_revert_to_saved") << "only our own Revert row stays";
  }
  EXPECT_EQ(reverts, 1);
  EXPECT_EQ(find_title(file, "Print…")->action, "x_print");
}

// ---------------------------------------------------------------------------
// Key hygiene and chords
// ---------------------------------------------------------------------------

TEST_F(MenuBuilderTest, FunctionKeySweepCoalescesEditsIntoOneRun) {
  NorvMenuBuilder b(env.make());
  NorvMainMenu mm = NorvMenuBuilder::base_menu();
  b.build_main_menu(mm);
  // Building the bar can queue sweeps of its own. They are run off first, so that the count taken
  // on the next line is a baseline that only the edits below can change.
  env.queue->runPending();
  const int settled = b.fn_sweeps_run();
  EXPECT_FALSE(b.fn_sweep_scheduled());
  auto& window = mm.menu("Window")->items;
  // The rows go in through mm.append rather than by a push into the vector, because the test needs
  // the edit to be noticed and a sweep to be scheduled.
  for (int i = 0; i < 10; ++i) mm.append(window, I::command("Extra " + std::to_string(i), "x_extra"));
  mm.append(window, I::command("Needs fn", "x_fn", "d", norv_mod::function | norv_mod::command));
  mm.append(window, I::command("Fn without key", "x_fn2", "", norv_mod::function));
  EXPECT_TRUE(b.fn_sweep_scheduled());
  EXPECT_EQ(env.queue->pendingCount(), 1u) << "twelve additions, one queued sweep";
  env.queue->runPending();
  // Looked up only now, after the last append: a growing vector moves its rows and would leave an
  // earlier pointer dangling.
  const I* fn = find_title(window, "Needs fn");
  EXPECT_TRUE(fn->key.empty());
  EXPECT_EQ(fn->modifiers, norv_mod::function | norv_mod::command) << "the mask stays";
  EXPECT_EQ(find_title(window, "Fn without key")->modifiers, norv_mod::function);
  // Emptying the key is an edit: one further sweep finds nothing to change,
  // and the queue settles.
  EXPECT_EQ(b.fn_sweeps_run(), settled + 2);
  EXPECT_EQ(env.queue->pendingCount(), 0u);
}

TEST_F(MenuBuilderTest, ConflictStripping) {
  NorvMainMenu mm;
  // Shift can be written in two ways, as a capital "G" or as "g" with the Shift bit, and both
  // forms of Find Previous must lose their key. The row with Alt holds the same letter but is a
  // different chord, and the nested row tests the descent into submenus.
  mm.menus = {{"Find", {I::command("Find Next", "n", "g"), I::command("Find Previous", "p", "G"),
                        I::command("Previous", "p2", "g", norv_mod::command | norv_mod::shift),
                        I::command("Other", "o", "g", norv_mod::command | norv_mod::option),
                        I::submenu("Deeper", {I::command("Find Field", "f", "F", norv_mod::command | norv_mod::option)})}}};
  auto& rows = mm.menus[0].items;
  NorvMenuBuilder::strip_find_next_keys(mm, rows);
  NorvMenuBuilder::strip_key_equivalent(mm, rows, "f", norv_mod::command | norv_mod::option);
  EXPECT_TRUE(rows[0].key.empty());
  EXPECT_TRUE(rows[1].key.empty());
  EXPECT_TRUE(rows[2].key.empty());
  EXPECT_EQ(rows[3].key, "g") << "Ctrl+Alt+G is not Find Next";
  EXPECT_TRUE(rows[4].items[0].key.empty()) << "submenus too, case ignored";
}

TEST(MenuChords, PlainTypingKeys) {
  // A key is plain typing if it is exactly one printable character and neither command nor control
  // is held. Option and Shift are allowed, since they only change which character is typed. The
  // accented letter takes two bytes in UTF-8 and still counts as one character, while "ab" has two
  // characters and does not qualify.
  const struct {
    const char* chars;
    std::uint32_t mods;
    bool plain;
  } cases[] = {
      {"v", 0, true},
      {"e", norv_mod::option, true},
      {"\xC3\xA9", norv_mod::shift, true},
      {"v", norv_mod::command, false},
      {"v", norv_mod::control, false},
      {"\x7F", 0, false},
      {"\t", 0, false},
      {"\xEF\x9C\x80", 0, false},  // U+F700, the up arrow
      {"ab", 0, false},
      {"", 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(norv_is_plain_typing_key(c.chars, c.mods), c.plain) << c.chars;
}

TEST_F(MenuBuilderTest, ChordTableSkipsToolLettersAndKeepsFunctionKeys) {
  NorvMenuBuilder b(env.make());
  NorvMainMenu mm = NorvMenuBuilder::base_menu();
  b.build_main_menu(mm);
  // Maps the chord as the user would read it to the actions that claim it, in table order.
  std::map<std::string, std::vector<std::string>> chords;
  for (const NorvChordRow& row : mm.chord_table()) {
    // A throwaway row, used only so that shortcut() turns the key and the modifier bits of the
    // table row into text.
    I probe;
    probe.key = row.key;
    probe.modifiers = row.bits;
    for (const NorvCommand& c : row.claimants) chords[probe.shortcut()].push_back(c.action);
  }
  // count is used here because indexing with "V" would create the entry.
  EXPECT_FALSE(chords.count("V")) << "tool letters are shown, never chords";
  EXPECT_EQ(find_title(mm.menu("Help")->items, "Selection")->shortcut(), "V");
  // F5 has no modifier either, but unlike a letter it cannot be typed into a text field, so it
  // stays in the table.
  EXPECT_EQ(chords["F5"], std::vector<std::string>{"x_toggle_swatches_palette"});
  EXPECT_EQ(chords["Shift+F6"], std::vector<std::string>{"x_toggle_pattern_palette"});
  EXPECT_EQ(chords["Ctrl+4"], std::vector<std::string>{"x_toggle_layers_palette"});
  EXPECT_EQ(chords["Ctrl+Alt+4"], std::vector<std::string>{"x_toggle_channels_palette"});
  // Two rows claim the same chord, and the table keeps both in bar order: Edit comes before
  // Filter. Which one runs is settled at the moment the key is pressed, by what is enabled.
  EXPECT_EQ(chords["Ctrl+F"], (std::vector<std::string>{"x_paste_in_front", "x_last_filter"}));
  EXPECT_EQ(chords["Ctrl+T"], std::vector<std::string>{"x_toggle_character_palette"});
  EXPECT_EQ(chords["Ctrl+Shift+Z"], std::vector<std::string>{"redo"});
  EXPECT_EQ(chords["Ctrl+Q"], std::vector<std::string>{"terminate"});
}

TEST_F(MenuBuilderTest, PaletteChordRouter) {
  NorvMenuBuilder b(env.make());
  NorvMainMenu mm = NorvMenuBuilder::base_menu();
  b.build_main_menu(mm);
  std::vector<std::string> sent;
  // Returning true tells the router that the command was handled; the last check of this test
  // passes a sender that returns false instead.
  auto send = [&](const NorvCommand& c) {
    sent.push_back(c.action);
    return true;
  };
  const std::uint32_t cmd = norv_mod::command, opt = norv_mod::option;
  // The result is the name of the palette whose row was matched. The key "4" is used with and
  // without Alt to show that the modifiers have to match exactly, not just be included.
  EXPECT_EQ(NorvMenuChordRouter::routeKeyEquivalent(mm, "4", cmd | opt, send), "Channels");
  EXPECT_EQ(NorvMenuChordRouter::routeKeyEquivalent(mm, "4", cmd, send), "Layers");
  EXPECT_EQ(NorvMenuChordRouter::routeKeyEquivalent(mm, "4", 0, send), std::nullopt) << "no Ctrl, nothing";
  EXPECT_EQ(NorvMenuChordRouter::routeKeyEquivalent(mm, norv_key::function_key(5), 0, send), std::nullopt)
      << "F5 fires through the menu bar only";
  EXPECT_EQ(NorvMenuChordRouter::routeKeyEquivalent(mm, "t", cmd | norv_mod::shift, send), std::nullopt)
      << "Shift is part of the chord";
  EXPECT_EQ(NorvMenuChordRouter::routeKeyEquivalent(mm, "z", cmd, send), std::nullopt) << "only palette rows";
  // Only the two matching chords reached the sender. The calls that returned nothing must not have
  // sent anything along the way either.
  EXPECT_EQ(sent, (std::vector<std::string>{"x_toggle_channels_palette", "x_toggle_layers_palette"}));
  EXPECT_EQ(NorvMenuChordRouter::routeKeyEquivalent(mm, "4", cmd, [](const NorvCommand&) { return false; }),
            std::nullopt)
      << "an action nobody handled";
}

// ---------------------------------------------------------------------------
// Routing
// ---------------------------------------------------------------------------

TEST(MenuRouter, FirstResponderThatKnowsTheActionDecides) {
  // Two responders that both know undo. The window stands first in the chain, so it has to answer
  // for that action even while it is disabled.
  NorvActionTable window, app;
  int window_undo = 0, app_new = 0;
  bool can_undo = false;
  // The validator captures can_undo by reference, so flipping the variable later changes the
  // answer without registering the action again.
  window.add("undo", [&] { ++window_undo; }, [&] { return NorvMenuValidation{can_undo, std::string("Undo Move")}; });
  app.add("newDocument", [&] { ++app_new; });
  // The window's disabled undo must end the search. If the router went on to the next responder,
  // this handler would run and fail the test.
  app.add("undo", [&] { FAIL() << "the window's undo hides the application's"; });
  NorvMenuRouter router([&] { return std::vector<NorvResponder*>{&window, &app}; });

  EXPECT_FALSE(router.validate("undo").enabled);
  // dispatch asks for validation before it performs anything, so a disabled action returns false
  // and window_undo stays at 0.
  EXPECT_FALSE(router.dispatch("undo"));
  can_undo = true;
  EXPECT_EQ(router.validate("undo").title, "Undo Move");
  EXPECT_TRUE(router.dispatch("undo"));
  EXPECT_TRUE(router.dispatch("newDocument"));
  // Nobody in the chain knows this action, which gives the same result as a disabled one: not run,
  // and not enabled.
  EXPECT_FALSE(router.dispatch("x_unknown"));
  EXPECT_FALSE(router.validate("x_unknown").enabled);
  EXPECT_EQ(window_undo, 1);
  EXPECT_EQ(app_new, 1);
}

// Each clash of the bar fires the row that the document kind enables:
// the vector rows for a drawing, the photo rows (standing in for the
// photo document's commands) for a photo document.
TEST_F(MenuBuilderTest, EachClashFiresTheRowEnabledForTheDocumentKind) {
  NorvMenuEnvironment e = env.make();
  // Called with a menu title and returns the photo rows for it; for any other title the list is
  // empty. Only the rows needed to produce the clashes are supplied.
  e.photo_menu = [](std::string_view title) {
    std::vector<I> rows;
    auto row = [](const char* t, const char* action, const char* key, std::uint32_t mods, const char* id) {
      I r = I::command(t, action, key, mods);
      r.represented = id;
      return r;
    };
    if (title == "Select") {
      rows.push_back(row("None", "x_select_none", "d", norv_mod::command, "none"));
      rows.push_back(row("Grow", "x_select_grow", "g", norv_mod::command, "grow"));
    }
    if (title == "Image") {
      // Nested in a submenu, so Ctrl+R also proves that the chord table gathers rows from deeper
      // levels.
      rows.push_back(I::submenu("Rotate", {row("90° CW", "x_image_rotate", "r", norv_mod::command, "rotate-90-cw")}));
      rows.push_back(row("Brightness/Contrast…", "x_image_adjust", "b", norv_mod::command, "brightness-contrast"));
    }
    if (title == "Layer") rows.push_back(row("Free Transform", "x_free_transform", "t", norv_mod::command, "free-transform"));
    return rows;
  };
  e.photo_filter_groups = [] { return std::vector<I>{}; };
  NorvMenuBuilder b(std::move(e));
  NorvMainMenu mm = NorvMenuBuilder::base_menu();
  b.build_main_menu(mm);

  // What each kind of document enables. The Character palette is in both sets, so in a photo
  // document Ctrl+T has two enabled claimants and the order of the bar decides: the Layer row
  // comes before the palette row.
  const std::set<std::string> vector_actions{"x_paste_in_front", "x_group", "x_toggle_character_palette",
                                             "x_transform_again", "x_view_rulers", "x_place_linked_image",
                                             "x_paste_in_back"};
  const std::set<std::string> photo_actions{"x_last_filter", "x_select_grow", "x_free_transform", "x_select_none",
                                            "x_image_rotate", "x_image_adjust", "x_toggle_character_palette"};
  // Stands in for a document. It claims to know every action, so validate alone decides what may
  // run, and it records what was performed. The set is held by pointer and has to live as long as
  // the Doc.
  struct Doc final : NorvResponder {
    const std::set<std::string>* enabled;
    std::vector<std::string> ran;
    bool responds_to(const NorvCommand&) const override { return true; }
    NorvMenuValidation validate(const NorvCommand& c) const override { return NorvMenuValidation::when(enabled->count(c.action)); }
    void perform(const NorvCommand& c) override { ran.push_back(c.action); }
  };
  // Plays one key press for a document with the given enabled actions and returns the first action
  // that ran, or an empty string if none did. A new Doc for each call keeps the records of the
  // clashes apart.
  auto fire = [&](const std::set<std::string>& enabled, std::string_view chord) {
    Doc doc;
    doc.enabled = &enabled;
    // Palette rows have the forwarding target, which hands them to the
    // document; here the document answers them itself.
    NorvMenuRouter router([&] { return std::vector<NorvResponder*>{&doc}; },
                          [&](NorvMenuTarget) -> NorvResponder* { return &doc; });
    for (const NorvChordRow& row : mm.chord_table()) {
      I probe;
      probe.key = row.key;
      probe.modifiers = row.bits;
      // All claimants of the chord are handed over together, in bar order; the first one that
      // validates as enabled is performed and the others are left alone.
      if (probe.shortcut() == chord) router.dispatch_first_enabled(row.claimants);
    }
    return doc.ran.empty() ? std::string() : doc.ran.front();
  };
  // For Ctrl+K the photo column is empty: the only claimant is a vector command, so in a photo
  // document the chord must do nothing rather than run a disabled row.
  const struct {
    const char* chord;
    const char* vector;
    const char* photo;
  } clashes[] = {
      {"Ctrl+F", "x_paste_in_front", "x_last_filter"},  {"Ctrl+G", "x_group", "x_select_grow"},
      {"Ctrl+T", "x_toggle_character_palette", "x_free_transform"},
      {"Ctrl+D", "x_transform_again", "x_select_none"}, {"Ctrl+R", "x_view_rulers", "x_image_rotate"},
      {"Ctrl+K", "x_place_linked_image", ""},           {"Ctrl+B", "x_paste_in_back", "x_image_adjust"},
  };
  for (const auto& c : clashes) {
    EXPECT_EQ(fire(vector_actions, c.chord), c.vector) << c.chord << " in a drawing";
    EXPECT_EQ(fire(photo_actions, c.chord), c.photo) << c.chord << " in a photo document";
  }
  // With free transform disabled, the same chord falls through to the next claimant.
  EXPECT_EQ(fire({"x_toggle_character_palette"}, "Ctrl+T"), "x_toggle_character_palette")
      << "a photo document that cannot transform shows the Character palette";
}

// Without a document the adopted palette rows are off; the palette
// manager's rows stay on.
TEST(PaletteMenuTarget, AdoptedRowsNeedADocumentManager) {
  // The callback stands for the question which document is current, and here the answer is none.
  NorvPaletteMenuTarget target([]() -> docmanager::NorvDocManager* { return nullptr; });
  NorvPaletteManagerResponder manager;
  std::vector<I> rows = NorvMenuBuilder::make_palette_toggle_items();
  for (I& r : rows)
    if (r.target == NorvMenuTarget::palette_menu_target) target.adopt(r);
  // adopt only fills in a missing target. A row that already names one keeps it, and a row without
  // an action stays on the chain, since there is nothing to forward.
  I fixed = I::command("Fixed", "x_fixed");
  fixed.target = NorvMenuTarget::palette_manager;
  target.adopt(fixed);
  EXPECT_EQ(fixed.target, NorvMenuTarget::palette_manager) << "a row with a target keeps it";
  I nothing = I::command("No action", "");
  target.adopt(nothing);
  EXPECT_EQ(nothing.target, NorvMenuTarget::chain);
  // The chain is empty, so only the two explicit targets can answer. A row with any other target,
  // or with none, finds no responder and is therefore disabled.
  NorvMenuRouter router([] { return std::vector<NorvResponder*>{}; },
                        [&](NorvMenuTarget t) -> NorvResponder* {
                          if (t == NorvMenuTarget::palette_menu_target) return &target;
                          if (t == NorvMenuTarget::palette_manager) return &manager;
                          return nullptr;
                        });
  std::map<std::string, bool> enabled;
  for (const I& r : rows)
    if (!r.separator) enabled[r.title] = router.validate(r.invocation()).enabled;
  for (const char* off : {"Toolbox", "Layers", "Channels", "Swatches", "AI Console", "Scripts"})
    EXPECT_FALSE(enabled[off]) << off;
  // These rows belong to the palette manager, whose validation does not ask for a document.
  for (const char* on : {"Paragraph", "Scopes", "Actions", "Navigator", "Pathfinder", "Feedback", "Hatch",
                         "Color Wheels", "AI Script Console", "Beta Tools", "Reset Palettes…"})
    EXPECT_TRUE(enabled[on]) << on;
  EXPECT_FALSE(enabled["Brushes"]) << "the brushes store validates its own row; there is none";
  EXPECT_EQ(NorvPaletteManagerResponder::palette_for("x_toggle_scopes_palette"), "Scopes");
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const I& r) { return r.separator; }), 2);
}

// The quick-mask row reads the current document's quick mask and mode.
TEST(QuickMaskMenuTarget, TitleAndStateFollowThePhotoDocument) {
  // A photo model whose mode and quick-mask state can be set from outside, so that one object can
  // be taken through the cases.
  struct Photo final : docmanager::PhotoModel {
    docmanager::NorvPhotoMode m = docmanager::NorvPhotoMode::rgbColor;
    bool quick = false;
    bool hasDocument() const override { return true; }
    docmanager::NorvPhotoMode mode() const override { return m; }
    bool quickMaskActive() const override { return quick; }
  };
  auto manager = std::make_shared<docmanager::NorvDocManager>(std::make_shared<kb::ManualQueue>());
  // The target gets this variable by reference, so assigning it later changes the current document
  // for the target that already exists. It does not own the document; the shared pointer above
  // does.
  docmanager::NorvDocManager* current = nullptr;
  int toggles = 0;
  NorvQuickMaskMenuTarget target([&] { return current; }, [&](docmanager::NorvDocManager&) { ++toggles; });
  const NorvCommand row("x_select_quick_mask_menu", std::string("quick-mask"));
  NorvMenuValidation v = target.validate(row);
  EXPECT_FALSE(v.enabled) << "no document";
  EXPECT_EQ(v.title, "Edit in Quick Mask Mode");
  current = manager.get();
  // The manager has no photo model yet, and that is what makes it a drawing to the target.
  EXPECT_FALSE(target.validate(row).enabled) << "a drawing has no quick mask";
  auto photo = std::make_shared<Photo>();
  manager->photo_model = photo;
  // Having a photo document is not enough: in indexed colour the row stays disabled, and it keeps
  // its normal title.
  photo->m = docmanager::NorvPhotoMode::indexedColor;
  EXPECT_FALSE(target.validate(row).enabled);
  EXPECT_EQ(target.validate(row).title, "Edit in Quick Mask Mode");
  photo->m = docmanager::NorvPhotoMode::rgbColor;
  photo->quick = true;
  v = target.validate(row);
  EXPECT_TRUE(v.enabled);
  // The title names what the click will do next, so it changes once the quick mask is on. The
  // state is carried by the title alone, which is why the row must not be checked as well.
  EXPECT_EQ(v.title, "Edit in Standard Mode");
  EXPECT_EQ(v.checked, false);
  // The target changes nothing in the document itself; it passes the current manager to the toggle
  // callback, which the counter records.
  target.perform(row);
  EXPECT_EQ(toggles, 1);
  EXPECT_TRUE(target.validate(NorvCommand("x_other")).enabled) << "other rows are not the target's";
}

TEST(Updater, InsertionAfterAboutWithOneSeparator) {
  // The item goes below the About row, which is recognised by its action or by a title that begins
  // with About; without such a row it goes to the top. One separator must follow it: an existing
  // one is used again, as in the first case, and otherwise one is added, even if no row comes
  // after it, as in the last.
  struct Case {
    const char* what;
    std::vector<NorvMenuItem> items;
    std::vector<std::string> expected;
  } cases[] = {
      {"about, separator, settings",
       {I::command("About Tavelle", "orderFrontStandardAboutPanel"), I::divider(), I::command("Settings…", "showAppSettings")},
       {"About Tavelle", "Check for Updates…", "-", "Settings…"}},
      {"about then settings",
       {I::command("About Tavelle", "orderFrontStandardAboutPanel"), I::command("Settings…", "showAppSettings")},
       {"About Tavelle", "Check for Updates…", "-", "Settings…"}},
      {"no about item", {I::command("Quit Tavelle", "terminate")}, {"Check for Updates…", "-", "Quit Tavelle"}},
      {"title beginning with About", {I::command("About This Program", "other")},
       {"About This Program", "Check for Updates…", "-"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    NorvMainMenu mm;
    mm.menus.push_back({"Tavelle", c.items});
    NorvUpdater::install_menu_item(mm);
    NorvUpdater::install_menu_item(mm);  // a second run adds nothing
    EXPECT_EQ(titles(mm.menus[0].items), c.expected);
  }
  // With no application menu to put the item in, the call must leave the bar empty rather than
  // create a menu.
  NorvMainMenu empty;
  NorvUpdater::install_menu_item(empty);
  EXPECT_TRUE(empty.menus.empty());
}

}  // namespace
