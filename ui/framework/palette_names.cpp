/*
 * Answers questions about a palette by looking up its row in the shared palette table. Each table
 * query goes through managedRow, so a name without a managed row gets the neutral answer: false,
 * no grip, or the top left dock. The storage keys are built from the name alone, with no lookup.
 */
#include "ui/framework/palette_names.h"

#include <string>

namespace ui {
namespace {

using docmanager::PaletteRow;

// The row of a palette the manager makes; none for the stores' palettes and
// names outside the table.
const PaletteRow* managedRow(std::string_view name) {
  const PaletteRow* r = docmanager::paletteRow(name);
  // Treating an unmanaged row as absent here spares the callers a second test; they need only
  // check for null.
  return r && r->managed() ? r : nullptr;
}

}  // namespace

bool isPaletteName(std::string_view name) { return managedRow(name) != nullptr; }

NorvPaletteDock placementDock(std::string_view name) {
  const PaletteRow* r = managedRow(name);
  return r ? r->dock : NorvPaletteDock::topLeft;
}

bool defaultVisibility(std::string_view name) {
  const PaletteRow* r = managedRow(name);
  return r && r->shownByDefault;
}

bool inVerticalGripPalettes(std::string_view n) {
  const PaletteRow* r = managedRow(n);
  return r && r->grip == docmanager::PaletteGrip::vertical;
}
bool inTwoWayGripPalettes(std::string_view n) {
  const PaletteRow* r = managedRow(n);
  return r && r->grip == docmanager::PaletteGrip::two_way;
}
bool inUntitledChromePalettes(std::string_view n) {
  const PaletteRow* r = managedRow(n);
  return r && r->chrome == docmanager::PaletteChrome::untitled;
}
bool inAnchoredPalettes(std::string_view n) {
  const PaletteRow* r = managedRow(n);
  return r && r->anchor > 0;
}
bool inColumnWidthGroup(std::string_view n) {
  const PaletteRow* r = managedRow(n);
  return r && r->columnGroup;
}
bool inRestoreExcludedPalettes(std::string_view n) {
  const PaletteRow* r = managedRow(n);
  return r && !r->restored;
}

std::optional<GripSettings> resizeGripForPalette(std::string_view name) {
  // The last two numbers are the minimum height and width. gripDrag reads the width only for
  // horizontal grips, so 120 has no effect here.
  if (inVerticalGripPalettes(name)) return GripSettings{false, true, 280, 120};
  if (inTwoWayGripPalettes(name)) return GripSettings{true, true, 240, 360};
  return std::nullopt;
}

std::string paletteFrameKey(std::string_view name) { return "NorvPalette." + std::string(name); }
// The dot after each prefix keeps the two key families apart, whatever the name.
std::string paletteVisibleKey(std::string_view name) { return "NorvPaletteVisible." + std::string(name); }

}  // namespace ui
