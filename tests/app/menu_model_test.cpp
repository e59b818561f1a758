#include "app/menu_model.h"

#include <gtest/gtest.h>

#include <map>

#include "app/updater.h"

namespace {

std::vector<std::string> titles(const NorvMenu& m) {
  std::vector<std::string> out;
  for (const NorvMenuItem& it : m.items) out.push_back(it.separator ? "-" : it.title);
  return out;
}

TEST(MenuModel, MenusAndLinuxShortcuts) {
  NorvMainMenu mm = NorvMenuBuilder().build_main_menu();
  ASSERT_EQ(mm.menus.size(), 5u);
  EXPECT_EQ(titles(mm.menus[4]),
            (std::vector<std::string>{"Measure", "Gradient", "-", "Rotate", "Scale", "Reflect", "Shear"}));
  EXPECT_EQ(mm.menus[4].items[3].action, "x_select_tool_menu:xrotate");
  EXPECT_EQ(titles(mm.menus[1]), (std::vector<std::string>{"New", "Open…", "-", "Close", "Save", "Save As…", "Revert",
                                                           "-", "Page Setup…", "Print…"}));
  EXPECT_EQ(titles(mm.menus[2]), (std::vector<std::string>{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Delete",
                                                           "Select All"}));
  std::map<std::string, std::string> keys;
  for (auto& [key, action] : mm.shortcut_table()) {
    EXPECT_TRUE(keys.emplace(key, action).second) << key << " names two actions";
  }
  EXPECT_EQ(keys["Ctrl+Shift+Z"], "redo");
  EXPECT_EQ(keys["Ctrl+Y"], "redo");
  EXPECT_EQ(keys["Ctrl+Q"], "terminate");
  EXPECT_EQ(keys["Ctrl+W"], "performClose");
  EXPECT_EQ(keys["Ctrl+S"], "saveDocument");
  // The zoom chords stay with the canvas.
  EXPECT_TRUE(mm.find_action("x_zoom_in")->shortcuts.empty());
  EXPECT_FALSE(keys.count("Ctrl+="));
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

}  // namespace
