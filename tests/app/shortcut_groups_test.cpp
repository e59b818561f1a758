// The keyboard shortcuts browser's groups, built from the menu bar.
#include "app/shortcut_groups.h"

#include <gtest/gtest.h>

namespace {

TEST(ShortcutGroups, OneGroupPerMenuWithShortcutsFoundInSubmenusToo) {
  using I = NorvMenuItem;
  NorvMainMenu mm;
  // The only command here has no key, so the whole menu drops out of the result.
  mm.menus.push_back({"Tavelle", {I::command("About Tavelle", "about")}});
  NorvMenuItem guides;
  guides.title = "Guides";
  // Entries of a submenu are listed directly under the top menu's group; the divider and the
  // keyless Zoom In leave no trace.
  guides.items = {I::command("Hide Guides", "x_toggle_hide_guides", ";"), I::divider()};
  // The explicit 0 means no modifiers, hence a plain F12, whereas the ";" above gets Ctrl by
  // default.
  mm.menus.push_back({"View", {I::command("Zoom In", "x_zoom_in"), guides, I::command("Help Me", "h", norv_key::function_key(12), 0)}});
  const auto groups = shortcut_groups_from_main_menu(mm);
  ASSERT_EQ(groups.size(), 1u) << "a menu without shortcuts gets no group";
  EXPECT_EQ(groups[0].title, "View");
  ASSERT_EQ(groups[0].entries.size(), 2u);
  EXPECT_EQ(groups[0].entries[0].title, "Hide Guides");
  EXPECT_EQ(groups[0].entries[0].shortcut, "Ctrl+;");
  EXPECT_EQ(groups[0].entries[1].shortcut, "F12");

  EXPECT_EQ(filter_shortcut_groups(groups, "HIDE")[0].entries.size(), 1u);
  // Neither entry contains "view"; both stay because the group's title matches, and case is
  // ignored.
  EXPECT_EQ(filter_shortcut_groups(groups, "view")[0].entries.size(), 2u) << "a group matched by its title keeps all";
  EXPECT_TRUE(filter_shortcut_groups(groups, "nothing").empty());
}

TEST(ShortcutGroups, KeysShowAsTheirKeyTexts) {
  const struct {
    const char* portable;
    const char* shown;
  } cases[] = {
      {"Ctrl+Shift+z", "Ctrl+Shift+Z"},
      {"Ctrl+Return", "Ctrl+\xE2\x86\xA9"},
      {"Alt+Left", "Alt+\xE2\x86\x90"},
      {"Ctrl++", "Ctrl++"},
      {"F12", "F12"},
      {"Esc", "\xE2\x8E\x8B"},
      {"Ctrl+Alt+Shift+K", "Ctrl+Alt+Shift+K"},
  };
  // In "Ctrl++" the plus is both separator and key, so splitting at every plus would lose the key.
  // Letters are shown in upper case, and Return, Left and Esc as symbols.
  for (const auto& c : cases) EXPECT_EQ(norv_shortcut_display(c.portable), c.shown) << c.portable;
}

}  // namespace
