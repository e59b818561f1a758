#pragma once
// The palettes as data: one row per palette (docmanager/palette_rows.h), read
// by the palette manager (docks, grips, chrome, workspace), the Window menu
// (rows, titles, chords), the toggle commands and the views' root factory.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace docmanager {

enum class NorvPaletteDock : std::uint8_t { topLeft = 0, topRight = 1, bottomCenter = 2, topCenter = 3 };

enum class PaletteChordMods : std::uint8_t { none, cmd, cmd_opt, shift };
enum class PaletteToggle : std::uint8_t { none, document, manager, manager_only, brushes_store, symbols_store };
enum class PaletteGrip : std::uint8_t { no_grip, vertical, two_way };
enum class PaletteChrome : std::uint8_t { titled, untitled };

struct PaletteRow {
  std::string_view name;
  int menuSlot = 0;  // group * 100 + position; 0: no Window menu row
  std::string_view menuTitle, action, key;
  PaletteChordMods mods = PaletteChordMods::none;
  PaletteToggle toggle = PaletteToggle::none;
  NorvPaletteDock dock = NorvPaletteDock::topRight;
  PaletteGrip grip = PaletteGrip::no_grip;
  PaletteChrome chrome = PaletteChrome::titled;
  int anchor = 0;  // place in the standard workspace; 0 floats
  bool columnGroup = false, restored = true, shownByDefault = false;

  // The palette manager makes this palette's window (the stores make their
  // own).
  constexpr bool managed() const {
    return toggle != PaletteToggle::brushes_store && toggle != PaletteToggle::symbols_store;
  }
  // The document manager's command table answers its toggle action.
  constexpr bool documentToggle() const {
    return toggle == PaletteToggle::document || toggle == PaletteToggle::manager;
  }
  // The palette manager's responder answers its toggle action.
  constexpr bool managerToggle() const {
    return toggle == PaletteToggle::manager || toggle == PaletteToggle::manager_only || !managed();
  }
};

inline constexpr PaletteRow kPaletteRows[] = {
#define NORV_PALETTE(name, slot, title, action, key, mods, toggle, dock, grip, chrome, anchor, column, restore, \
                     shown, root)                                                                               \
  {name,                  slot,                     title,                     action,                          \
   key,                   PaletteChordMods::mods,   PaletteToggle::toggle,     NorvPaletteDock::dock,           \
   PaletteGrip::grip,     PaletteChrome::chrome,    anchor,                    column,                          \
   restore,               shown},
#include "docmanager/palette_rows.h"
#undef NORV_PALETTE
};

namespace palette_table_detail {
template <class Pred>
constexpr std::size_t countRows(Pred pred) {
  return static_cast<std::size_t>(std::count_if(std::begin(kPaletteRows), std::end(kPaletteRows), pred));
}
template <std::size_t N, class Pred>
constexpr std::array<std::string_view, N> namesWhere(Pred pred) {
  std::array<std::string_view, N> out{};
  std::size_t i = 0;
  for (const PaletteRow& r : kPaletteRows)
    if (pred(r)) out[i++] = r.name;
  return out;
}
constexpr bool isManaged(const PaletteRow& r) { return r.managed(); }
constexpr bool inColumn(const PaletteRow& r) { return r.columnGroup; }
constexpr bool isAnchored(const PaletteRow& r) { return r.anchor > 0; }
}  // namespace palette_table_detail

// The palettes the palette manager makes, in the table's order (the order
// it restores and lists them in).
inline constexpr auto kManagedPaletteNames =
    palette_table_detail::namesWhere<palette_table_detail::countRows(palette_table_detail::isManaged)>(
        palette_table_detail::isManaged);
// The palettes that share one column width.
inline constexpr auto kColumnWidthGroup =
    palette_table_detail::namesWhere<palette_table_detail::countRows(palette_table_detail::inColumn)>(
        palette_table_detail::inColumn);
// The standard workspace, in the order it is shown (later ones anchor to
// earlier ones).
inline constexpr auto kStandardWorkspace = [] {
  constexpr std::size_t n = palette_table_detail::countRows(palette_table_detail::isAnchored);
  std::array<std::string_view, n> out{};
  for (const PaletteRow& r : kPaletteRows)
    if (r.anchor > 0) out[static_cast<std::size_t>(r.anchor - 1)] = r.name;
  return out;
}();

// The row of a palette or of a toggle action; none for names outside the
// table.
const PaletteRow* paletteRow(std::string_view name);
const PaletteRow* paletteRowForAction(std::string_view action);

}  // namespace docmanager
