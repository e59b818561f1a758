#include "app/menu_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/updater.h"
#include "engine/lm_settings.h"

namespace {

std::vector<std::string> titles(const NorvMenuItem& submenu) {
  std::vector<std::string> out;
  for (const NorvMenuItem& it : submenu.items) out.push_back(it.separator ? "-" : it.title);
  return out;
}

std::vector<std::string> titles(const NorvMenu& m) {
  std::vector<std::string> out;
  for (const NorvMenuItem& it : m.items) out.push_back(it.separator ? "-" : it.title);
  return out;
}

TEST(MenuModel, MenusAndLinuxShortcuts) {
  NorvMainMenu mm = NorvMenuBuilder().build_main_menu();
  ASSERT_EQ(mm.menus.size(), 10u);
  EXPECT_EQ(mm.menus[3].title, "Object");
  EXPECT_EQ(mm.menus[4].title, "Filter");
  EXPECT_EQ(mm.menus[5].title, "View");
  EXPECT_EQ(mm.menus[6].title, "Tools");
  EXPECT_EQ(mm.menus[7].title, "Type");
  EXPECT_EQ(mm.menus[8].title, "Window");
  EXPECT_EQ(mm.menus[9].title, "Help");
  // The Tools menu: 26 tools in six groups, Selection first; the type tools
  // side by side.
  const auto tools = titles(mm.menus[6]);
  EXPECT_EQ(tools.size(), 32u);
  const auto type = std::find(tools.begin(), tools.end(), "Text");
  ASSERT_LE(type + 4, tools.end());
  EXPECT_EQ(std::vector<std::string>(type, type + 4),
            (std::vector<std::string>{"Text", "Area Type", "Type on Path", "Dizu Vezovu"}));
  EXPECT_EQ(tools.front(), "Selection");
  EXPECT_EQ(tools.back(), "Zoom");
  EXPECT_EQ(std::count(tools.begin(), tools.end(), "-"), 6);
  const NorvMenuItem& rotate = mm.menus[6].items[std::find(tools.begin(), tools.end(), "Rotate") - tools.begin()];
  EXPECT_EQ(rotate.invocation().action, "x_select_tool_menu");
  EXPECT_EQ(rotate.invocation().represented, "xrotate");
  // Type: the font presets and the sizes, each carrying its argument, then
  // the thread, headline and wrap rows.
  EXPECT_EQ(titles(mm.menus[7]),
            (std::vector<std::string>{"Font", "Size", "Alignment", "Change Case", "-", "Threaded Text", "Fit Headline",
                                      "Wrap"}));
  EXPECT_EQ(std::count_if(mm.menus[7].items[0].items.begin(), mm.menus[7].items[0].items.end(),
                          [](const NorvMenuItem& it) { return !it.recent && it.action == "x_set_font_menu"; }),
            12);
  EXPECT_EQ(mm.menus[7].items[1].items.size(), 13u);
  EXPECT_EQ(mm.menus[7].items[1].items.back().title, "72 pt");
  EXPECT_EQ(mm.menus[7].items[1].items.back().invocation().represented, "72");
  EXPECT_EQ(titles(mm.menus[7].items[2]), (std::vector<std::string>{"Left", "Center", "Right", "Justify", "Justify All"}));
  EXPECT_EQ(mm.menus[7].items[2].items[3].invocation().represented, "jl");
  EXPECT_EQ(titles(mm.menus[7].items[3]),
            (std::vector<std::string>{"UPPERCASE", "lowercase", "Title Case", "Sentence case"}));
  EXPECT_EQ(mm.menus[7].items[3].items[0].invocation().action, "x_change_case");
  EXPECT_EQ(mm.menus[7].items[3].items[3].invocation().represented, "sentence");
  EXPECT_EQ(titles(mm.menus[1]),
            (std::vector<std::string>{"New", "Open…", "-", "Place…", "Place Image…", "Place Linked Image…",
                                      "Import PDF…", "Trace Image…", "-", "Close", "Save", "Save As…", "Revert", "-",
                                      "Document Setup…", "Grid Setup…", "Set Page to Selection", "-", "Page Setup…",
                                      "Print…"}));
  // Object ▸ Transform and the Filter menu's Colors and Stylize rows.
  const NorvMenuItem* rotateDialog = mm.find_action("x_transform_dialog");
  ASSERT_NE(rotateDialog, nullptr);
  EXPECT_EQ(rotateDialog->title, "Scale…");
  EXPECT_EQ(mm.menus[4].items[0].title, "Last Filter");
  EXPECT_EQ(titles(mm.menus[4].items[2]), (std::vector<std::string>{"Adjust Colors…", "Convert to Grayscale",
                                                                    "Invert Colors", "Saturate…", "-",
                                                                    "Blend Front to Back", "Blend Horizontally",
                                                                    "Blend Vertically"}));
  EXPECT_EQ(titles(mm.menus[4].items[3]), (std::vector<std::string>{"Add Arrowheads…", "Drop Shadow…", "Image Effects…"}));
  EXPECT_EQ(titles(mm.menus[2]),
            (std::vector<std::string>{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Paste In Front", "Paste In Back",
                                      "Paste Artwork", "Delete", "-", "Define Pattern…", "Define Brush from Selection",
                                      "-", "Select All", "Deselect All", "Select"}));
  std::map<std::string, std::string> keys;
  for (auto& [key, claimants] : mm.shortcut_table()) {
    EXPECT_EQ(claimants.size(), 1u) << key << " names two actions";
    EXPECT_TRUE(keys.emplace(key, claimants.front().action).second) << key << " listed twice";
  }
  EXPECT_EQ(keys["Ctrl+'"], "x_toggle_show_grid");
  EXPECT_EQ(keys["Ctrl+G"], "x_group");
  EXPECT_EQ(keys["Ctrl+6"], "x_select_advanced");
  EXPECT_EQ(keys["Ctrl+Meta+Shift+L"], "x_select_advanced");
  EXPECT_EQ(keys["Ctrl+F"], "x_paste_in_front");
  EXPECT_EQ(keys["Ctrl+E"], "x_last_filter");
  EXPECT_EQ(keys["Ctrl+Shift+Z"], "redo");
  EXPECT_EQ(keys["Ctrl+Y"], "redo");
  EXPECT_EQ(keys["Ctrl+Q"], "terminate");
  EXPECT_EQ(keys["Ctrl+W"], "performClose");
  EXPECT_EQ(keys["Ctrl+S"], "saveDocument");
  // The zoom chords stay with the canvas.
  EXPECT_TRUE(mm.find_action("x_zoom_in")->shortcuts.empty());
  EXPECT_FALSE(keys.count("Ctrl+="));
}

// The Font menu: recent families on top (then one separator), the twelve
// presets, "All Fonts" with the installed families (recent ones on top
// too); the recent rows follow the store each time they are rebuilt.
TEST(MenuModel, FontMenuRecentRowsPresetsAndAllFonts) {
  auto& extra = LmPrefUIObj::shared().settings.extra;
  const nlohmann::ordered_json saved = extra.contains("recent_font_families") ? extra["recent_font_families"] : nullptr;
  NorvMenuBuilder b;
  b.font_families = [] { return std::vector<std::string>{"Alpha Sans", "Beta Serif"}; };
  const auto fontMenu = [&] { return b.build_main_menu().menu("Type")->items[0]; };
  const auto rows = [](const NorvMenuItem& m) {
    std::vector<std::string> out;
    for (const NorvMenuItem& it : m.items) out.push_back(it.separator ? "-" : it.title);
    return out;
  };

  extra.erase("recent_font_families");
  NorvMenuItem font = fontMenu();
  EXPECT_TRUE(font.font_menu);
  EXPECT_EQ(rows(font).front(), "Helvetica") << "no recent families: no separator on top";
  ASSERT_EQ(rows(font).size(), 14u);
  EXPECT_EQ(rows(font)[12], "-");
  const NorvMenuItem& all = font.items.back();
  EXPECT_EQ(all.title, "All Fonts");
  EXPECT_TRUE(all.font_menu);
  EXPECT_EQ(rows(all), (std::vector<std::string>{"Alpha Sans", "Beta Serif"}));
  EXPECT_EQ(all.items[1].invocation().represented, "Beta Serif");

  extra["recent_font_families"] = {"Georgia", "Beta Serif", "Optima"};
  font = fontMenu();
  const std::vector<std::string> top = rows(font);
  EXPECT_EQ(std::vector<std::string>(top.begin(), top.begin() + 5),
            (std::vector<std::string>{"Georgia", "Beta Serif", "Optima", "-", "Helvetica"}));
  EXPECT_EQ(font.items[1].invocation().action, "x_set_font_menu");
  EXPECT_EQ(font.items[1].invocation().represented, "Beta Serif") << "a recent row applies like any other";
  EXPECT_EQ(rows(font.items.back()).size(), 6u) << "three recent, a separator, two installed";

  NorvMenuBuilder::refresh_recent_fonts(font, {"Arial", "Georgia", "Beta Serif", "Optima"});
  const std::vector<std::string> again = rows(font);
  EXPECT_EQ(std::count(again.begin(), again.end(), "-"), 2) << "still one separator on top";
  EXPECT_EQ(rows(font).front(), "Arial");
  EXPECT_EQ(rows(font)[4], "-");
  NorvMenuBuilder::refresh_recent_fonts(font, {});
  EXPECT_EQ(rows(font).front(), "Helvetica");

  NorvMenuBuilder none;
  none.font_families = [] { return std::vector<std::string>{}; };
  extra.erase("recent_font_families");
  EXPECT_TRUE(none.build_main_menu().menu("Type")->items[0].items.back().items.empty());
  if (!saved.is_null()) extra["recent_font_families"] = saved;
}

TEST(Updater, InsertionAfterAboutWithOneSeparator) {
  using I = NorvMenuItem;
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
    EXPECT_EQ(titles(mm.menus[0]), c.expected);
  }
  NorvMainMenu empty;
  NorvUpdater::install_menu_item(empty);
  EXPECT_TRUE(empty.menus.empty());
}

TEST(MenuRouter, FirstResponderThatKnowsTheActionDecides) {
  NorvActionTable window, app;
  int window_undo = 0, app_new = 0;
  bool can_undo = false;
  window.add("undo", [&] { ++window_undo; }, [&] { return NorvMenuValidation{can_undo, std::string("Undo Move")}; });
  app.add("newDocument", [&] { ++app_new; });
  app.add("undo", [&] { FAIL() << "the window's undo hides the application's"; });
  NorvMenuRouter router([&] { return std::vector<NorvResponder*>{&window, &app}; });

  EXPECT_FALSE(router.validate("undo").enabled);
  EXPECT_FALSE(router.dispatch("undo"));
  can_undo = true;
  EXPECT_EQ(router.validate("undo").title, "Undo Move");
  EXPECT_TRUE(router.dispatch("undo"));
  EXPECT_TRUE(router.dispatch("newDocument"));
  EXPECT_FALSE(router.dispatch("x_unknown"));
  EXPECT_FALSE(router.validate("x_unknown").enabled);
  EXPECT_EQ(window_undo, 1);
  EXPECT_EQ(app_new, 1);
}

TEST(MenuRouter, AChordClaimedTwiceRunsTheFirstEnabledClaimant) {
  NorvActionTable doc;
  std::vector<std::string> ran;
  bool first_on = false;
  doc.add("x_first", [&] { ran.push_back("first"); }, [&] { return NorvMenuValidation::when(first_on); });
  doc.add("x_second", [&] { ran.push_back("second"); });
  NorvMenuRouter router([&] { return std::vector<NorvResponder*>{&doc}; });
  const std::vector<NorvCommand> claimants{NorvCommand("x_first"), NorvCommand("x_second")};
  EXPECT_TRUE(router.dispatch_first_enabled(claimants));
  first_on = true;
  EXPECT_TRUE(router.dispatch_first_enabled(claimants));
  EXPECT_EQ(ran, (std::vector<std::string>{"second", "first"}));
  EXPECT_FALSE(router.dispatch_first_enabled({NorvCommand("x_nobody")}));

  // Items of one action told apart by their represented object share a
  // chord table row each.
  NorvMainMenu mm;
  mm.menus.push_back({"View", {NorvMenuItem::with("Fast", "x_set_display_performance", "fast", true)}});
  mm.menus[0].items[0].shortcuts = {"Ctrl+1"};
  mm.menus[0].items.push_back(NorvMenuItem::command("Tools", "x_toggle_tools_palette", {"Ctrl+1"}));
  auto table = mm.shortcut_table();
  ASSERT_EQ(table.size(), 1u);
  ASSERT_EQ(table[0].second.size(), 2u);
  EXPECT_EQ(table[0].second[0].represented, "fast");
  EXPECT_EQ(table[0].second[1].action, "x_toggle_tools_palette");
}

}  // namespace
