#pragma once
// The keyboard shortcuts browser's content: one group per top-level menu
// whose items (searched through its submenus) carry shortcuts, titled with
// the menu's title; and the search over them.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/menu_model.h"

struct NorvShortcutEntry {
  std::string title;     // the item's title
  std::string shortcut;  // as shown: "Ctrl+Shift+" and the key's text ("Z", "F12", "↩")
};

struct NorvShortcutGroup {
  std::string title;
  std::vector<NorvShortcutEntry> entries;
};

// `shows_chord`, when given, says whether a row's chord is its own now (a
// chord several rows share is listed with the row that runs it only).
std::vector<NorvShortcutGroup> shortcut_groups_from_main_menu(
    const NorvMainMenu& menu, const std::function<bool(const NorvMenuItem&)>& shows_chord = {});

// A portable key text ("Ctrl+Shift+F12") as the browser shows it: the
// modifiers as written, the key through the key-equivalent texts.
std::string norv_shortcut_display(std::string_view portable);

// The groups whose title, or whose entries' titles or shortcuts, contain the
// search text (case ignored); a group matched by its title keeps all its
// entries, otherwise only the matching ones. Empty search: everything.
std::vector<NorvShortcutGroup> filter_shortcut_groups(const std::vector<NorvShortcutGroup>& groups,
                                                      std::string_view search);
