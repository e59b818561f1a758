#pragma once
// The palettes the manager knows by name, and what their rows in the palette
// table (docmanager/palette_rows.h) say about docks, sizing and chrome.
#include <array>
#include <string_view>

#include "docmanager/palette_table.h"
#include "ui/framework/palette_geometry.h"

namespace ui {

inline constexpr auto& paletteNames = docmanager::kManagedPaletteNames;

bool isPaletteName(std::string_view name);
// The dock of a palette without a saved frame; names outside the table go
// top left.
NorvPaletteDock placementDock(std::string_view name);
// Whether a palette shows when nothing about it is stored: Tools only.
bool defaultVisibility(std::string_view name);

bool inVerticalGripPalettes(std::string_view name);
bool inTwoWayGripPalettes(std::string_view name);
bool inUntitledChromePalettes(std::string_view name);
bool inAnchoredPalettes(std::string_view name);
bool inColumnWidthGroup(std::string_view name);
bool inRestoreExcludedPalettes(std::string_view name);

inline constexpr auto& standardWorkspace = docmanager::kStandardWorkspace;
inline constexpr auto& columnWidthGroup = docmanager::kColumnWidthGroup;

// The resize grip a palette's chrome carries, none for fixed-size palettes.
std::optional<GripSettings> resizeGripForPalette(std::string_view name);

// Defaults keys.
std::string paletteFrameKey(std::string_view name);    // "NorvPalette." + name
std::string paletteVisibleKey(std::string_view name);  // "NorvPaletteVisible." + name

}  // namespace ui
