/*
 * Finds a palette's row by its name or by its toggle action. Two index arrays over kPaletteRows
 * are sorted at compile time, one for each key, and both lookups share one binary search. The rows
 * themselves keep their order, and a duplicate key stops the build.
 */
#include "docmanager/palette_table.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace docmanager {
namespace {

constexpr std::size_t kRowCount = std::size(kPaletteRows);

// Row indexes sorted by a key, for lookups by binary search.
template <std::string_view PaletteRow::*Key>
constexpr std::array<std::uint8_t, kRowCount> sortedBy() {
  // Only byte indexes are sorted, which is why the row count is asserted below.
  std::array<std::uint8_t, kRowCount> idx{};
  for (std::size_t i = 0; i < kRowCount; ++i) idx[i] = static_cast<std::uint8_t>(i);
  std::sort(idx.begin(), idx.end(), [](std::uint8_t a, std::uint8_t b) {
    return kPaletteRows[a].*Key < kPaletteRows[b].*Key;
  });
  return idx;
}

constexpr auto kByName = sortedBy<&PaletteRow::name>();
constexpr auto kByAction = sortedBy<&PaletteRow::action>();

static_assert(kRowCount < 256, "row indexes are bytes");
// Comparing neighbours is enough because sorting has put equal names side by side.
static_assert(std::adjacent_find(kByName.begin(), kByName.end(),
                                 [](std::uint8_t a, std::uint8_t b) {
                                   return kPaletteRows[a].name == kPaletteRows[b].name;
                                 }) == kByName.end(),
              "palette names are unique");
static_assert(std::adjacent_find(kByAction.begin(), kByAction.end(),
                                 [](std::uint8_t a, std::uint8_t b) {
                                   // Rows without an action, such as Colors, share the empty
                                   // string and are exempt.
                                   return !kPaletteRows[a].action.empty() &&
                                          kPaletteRows[a].action == kPaletteRows[b].action;
                                 }) == kByAction.end(),
              "one palette per toggle action");

template <std::string_view PaletteRow::*Key>
const PaletteRow* findRow(const std::array<std::uint8_t, kRowCount>& idx, std::string_view key) {
  // Without this, an empty action would match the Colors row.
  if (key.empty()) return nullptr;
  auto it = std::lower_bound(idx.begin(), idx.end(), key,
                             [](std::uint8_t i, std::string_view k) { return kPaletteRows[i].*Key < k; });
  // lower_bound gives the first row not below the key, which may be a different one, so equality
  // is checked.
  if (it == idx.end() || kPaletteRows[*it].*Key != key) return nullptr;
  return &kPaletteRows[*it];
}

}  // namespace

const PaletteRow* paletteRow(std::string_view name) { return findRow<&PaletteRow::name>(kByName, name); }

const PaletteRow* paletteRowForAction(std::string_view action) {
  return findRow<&PaletteRow::action>(kByAction, action);
}

}  // namespace docmanager
