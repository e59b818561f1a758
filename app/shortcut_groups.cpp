/*
 * Flattens the main menu into titled lists of shortcuts and narrows those lists by a search text.
 * Building walks each top-level menu depth first and turns each chord into display text as it
 * goes. Filtering then works on the finished groups, so a search matches the text as shown, not
 * the portable key names.
 */
#include "app/shortcut_groups.h"

#include <cctype>

#include "docmanager/command_routines.h"

namespace {

void collect_shortcut_entries(const std::vector<NorvMenuItem>& items, std::vector<NorvShortcutEntry>& out,
                              const std::function<bool(const NorvMenuItem&)>& shows_chord) {
  for (const NorvMenuItem& it : items) {
    if (!it.key.empty() && !it.separator && !it.hidden && (!shows_chord || shows_chord(it)))
      out.push_back({it.title, norv_shortcut_display(it.shortcut())});
    // Outside the test above, so the submenu of a row that is hidden or has no key is still
    // searched.
    collect_shortcut_entries(it.items, out, shows_chord);
  }
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values other than EOF, which a plain char of UTF-8 text can
  // hold; hence the cast to unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::vector<NorvShortcutGroup> shortcut_groups_from_main_menu(
    const NorvMainMenu& menu, const std::function<bool(const NorvMenuItem&)>& shows_chord) {
  std::vector<NorvShortcutGroup> groups;
  for (const NorvMenu& m : menu.menus) {
    NorvShortcutGroup g{m.title, {}};
    collect_shortcut_entries(m.items, g.entries, shows_chord);
    if (!g.entries.empty()) groups.push_back(std::move(g));
  }
  return groups;
}

std::string norv_shortcut_display(std::string_view portable) {
  // The key is what follows the last "+" (a key of "+" itself ends in "++").
  std::size_t cut = portable.rfind('+');
  if (cut == std::string_view::npos) return docmanager::key_equivalent_text(docmanager::key_equivalent_for_key_name(portable));
  // For "Ctrl++" rfind gives 5, the key itself; stepping back to 4 leaves "Ctrl+" as the modifiers
  // and "+" as the key.
  if (cut + 1 == portable.size() && cut > 0 && portable[cut - 1] == '+') --cut;
  const std::string_view key = portable.substr(cut + 1);
  return std::string(portable.substr(0, cut + 1)) +
         docmanager::key_equivalent_text(docmanager::key_equivalent_for_key_name(key));
}

std::vector<NorvShortcutGroup> filter_shortcut_groups(const std::vector<NorvShortcutGroup>& groups,
                                                      std::string_view search) {
  const std::string needle = lower_ascii(search);
  // Returns early with the groups as they are, before any per-entry matching.
  if (needle.empty()) return groups;
  auto has = [&](const std::string& text) { return lower_ascii(text).find(needle) != std::string::npos; };
  std::vector<NorvShortcutGroup> out;
  for (const NorvShortcutGroup& g : groups) {
    if (has(g.title)) {
      out.push_back(g);
      continue;
    }
    // Built anew rather than erased from, as the caller's groups are const; entries keep their
    // menu order.
    NorvShortcutGroup kept{g.title, {}};
    for (const NorvShortcutEntry& e : g.entries)
      if (has(e.title) || has(e.shortcut)) kept.entries.push_back(e);
    if (!kept.entries.empty()) out.push_back(std::move(kept));
  }
  return out;
}
