#pragma once
// The photo document's commands as data: each menu is a list of entries that
// name the command's action, key equivalent, enable gate and implementation
// status, and the lookups through which menus, validation and the commands
// find an entry again (by identifier, or by a menu item's action and
// represented object).
//
// A row is enabled when its tag is `wired` and its gate holds for the
// current snapshot (NorvDocManager::isPhotoCommandEnabled); rows tagged
// `stub` or `dialog` are listed but never enabled.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "docmanager/gates.h"
#include "docmanager/menu_router.h"

namespace docmanager {

// Key-equivalent modifier flags. Chords compare only `chord_mask`.
namespace norv_modifier {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;  // Meta on Linux
inline constexpr std::uint64_t option = 0x80000;   // Alt
inline constexpr std::uint64_t command = 0x100000; // Ctrl
inline constexpr std::uint64_t function = 0x800000;
inline constexpr std::uint64_t chord_mask = 0x1E0000;
}  // namespace norv_modifier

// Implementation status of a row.
enum class NorvMenuTag { wired = 0, stub = 1, dialog = 2 };

struct NorvMenuEntry {
  std::string id;  // unique across the photo menus; the item's represented object
  std::string title;
  std::optional<std::int64_t> commandNumber;  // historical numbering, carried only
  std::optional<std::string> key;             // one character; none: no key equivalent
  std::uint64_t modifiers = norv_modifier::command;  // applies only with a non-empty key
  // The action the item sends ("x_mode_set:"); none for submenus and dividers.
  std::optional<std::string> selector;
  NorvMenuGate gate;
  NorvMenuTag tag = NorvMenuTag::wired;
  std::optional<std::string> task;    // a short task code, carried only
  std::optional<std::string> dialog;  // what the command asks for, carried only
  bool isDivider = false;
  std::vector<NorvMenuEntry> children;  // a submenu's rows
  bool isToggle = false;                // shows a check mark

  // A divider: an identifier, no title, modifiers 0.
  static NorvMenuEntry divider(std::string id);
  // A submenu row: no action, gate photoDocument unless given.
  static NorvMenuEntry submenu(std::string id, std::string title, std::vector<NorvMenuEntry> children,
                               NorvMenuGate gate = NorvMenuGate::Case::photoDocument);

  // A divider is enabled; a row with neither action nor children is not;
  // otherwise the gate decides. The tag is the callers' to apply first.
  bool isEnabled(const NorvDocStateProviding& state) const;
  // The entry, then each child's flattening in order (depth first).
  std::vector<NorvMenuEntry> flattened() const;
  // The action as the responder chain names it: the selector without its
  // trailing colon; empty without a selector.
  std::string action() const;

  friend bool operator==(const NorvMenuEntry&, const NorvMenuEntry&) = default;
};

// One command of the historical numbering.
struct NorvHistoricalMenuEntry {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::int64_t> commandNumber;
  std::optional<std::string> shortcut;
  friend bool operator==(const NorvHistoricalMenuEntry&, const NorvHistoricalMenuEntry&) = default;
};

using NorvPhotoMenuList = std::vector<std::pair<std::string, std::vector<NorvMenuEntry>>>;

// Every table is made once, on first use, and shared; nothing writes them.
struct NorvPhotoMenus {
  // "File", "Edit", "Mode", "Image", "Layer", "Select", "Filter", "View",
  // "Window", with their rows.
  static const NorvPhotoMenuList& all();
  // Every entry of the nine menus flattened, menu by menu (dividers and
  // submenu rows included).
  static std::vector<NorvMenuEntry> allEntries();
  // The first entry with this identifier, dividers included; none when no
  // entry has it.
  static const NorvMenuEntry* entry(std::string_view id);
  // Identifier to entry, dividers left out, the first occurrence winning.
  static const std::unordered_map<std::string, NorvMenuEntry>& entryById();
  // The entry of a menu item: its represented object names an entry whose
  // action is the item's (with or without the trailing colon); none for
  // submenu rows and for items that carry a photo identifier but another
  // action.
  static const NorvMenuEntry* lookup(const NorvCommand& item);

  // The tables one by one.
  static const std::vector<NorvMenuEntry>& file();
  static const std::vector<NorvMenuEntry>& edit();
  static const std::vector<NorvMenuEntry>& mode();
  static const std::vector<NorvMenuEntry>& image();
  static const std::vector<NorvMenuEntry>& layer();
  static const std::vector<NorvMenuEntry>& select();
  static const std::vector<NorvMenuEntry>& filter();
  static const std::vector<NorvMenuEntry>& view();
  static const std::vector<NorvMenuEntry>& window();
  // The filter groups the Filter menu gets at its top: Blur, Sharpen,
  // Noise, Stylize, Other and the OpenFX row, each as its own list.
  static const std::vector<std::vector<NorvMenuEntry>>& filterGroups();
  // The eleven commands the Image ▸ Calculate submenu is made from.
  static const std::vector<NorvHistoricalMenuEntry>& calculateCommands();
  // A Calculate row from its historical command (its title "..." becomes
  // "…"; the dialog text keeps it).
  static NorvMenuEntry calculateEntry(const NorvHistoricalMenuEntry& command);
};

}  // namespace docmanager
