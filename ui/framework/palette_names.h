#pragma once
// The palettes the manager knows by name, their docks and the name sets that
// decide their sizing and chrome.
#include <array>
#include <string_view>

#include "ui/framework/palette_geometry.h"

namespace ui {

inline constexpr std::array<std::string_view, 34> paletteNames = {
    "Tools",      "Control Palette", "Align",      "Layers",       "Channels",          "Paths",
    "History",    "Histogram",       "Levels",     "Color Wheels", "Scopes",            "HSL Curves",
    "Actions",    "Character",       "Paragraph",  "Transparency", "Stroke",            "Colors",
    "Info",       "Swatches",        "Gradient",   "Pattern",      "Hatch",             "AI Console",
    "AI Script Console", "Scripts",  "Links",      "Navigator",    "Pathfinder",        "Spray",
    "Sample",     "Debug",           "Feedback",   "Beta Tools"};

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

inline constexpr std::array<std::string_view, 4> standardWorkspace = {"Tools", "Swatches", "Layers",
                                                                       "Control Palette"};
inline constexpr std::array<std::string_view, 6> columnWidthGroup = {"Swatches",  "Layers",    "Links",
                                                                      "Scripts",   "Character", "Paragraph"};

// The resize grip a palette's chrome carries, none for fixed-size palettes.
std::optional<GripSettings> resizeGripForPalette(std::string_view name);

// Defaults keys.
std::string paletteFrameKey(std::string_view name);    // "NorvPalette." + name
std::string paletteVisibleKey(std::string_view name);  // "NorvPaletteVisible." + name

}  // namespace ui
