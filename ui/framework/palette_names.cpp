#include "ui/framework/palette_names.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace ui {
namespace {

bool among(std::string_view name, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

}  // namespace

bool isPaletteName(std::string_view name) {
  return std::find(paletteNames.begin(), paletteNames.end(), name) != paletteNames.end();
}

NorvPaletteDock placementDock(std::string_view name) {
  using D = NorvPaletteDock;
  if (among(name, {"Tools", "Actions", "Feedback"})) return D::topLeft;
  if (name == "Control Palette") return D::topCenter;
  if (among(name, {"Color Wheels", "Character", "Paragraph", "AI Console", "AI Script Console"})) return D::bottomCenter;
  if (isPaletteName(name)) return D::topRight;
  return D::topLeft;
}

bool defaultVisibility(std::string_view name) { return name == "Tools"; }

bool inVerticalGripPalettes(std::string_view n) {
  return among(n, {"Swatches", "Scripts", "Layers", "Links", "Channels", "Paths", "History", "Actions"});
}
bool inTwoWayGripPalettes(std::string_view n) { return among(n, {"AI Script Console", "Scopes"}); }
bool inUntitledChromePalettes(std::string_view n) { return among(n, {"Tools", "Control Palette"}); }
bool inAnchoredPalettes(std::string_view n) { return among(n, {"Tools", "Swatches", "Layers", "Control Palette"}); }
bool inColumnWidthGroup(std::string_view n) {
  return std::find(columnWidthGroup.begin(), columnWidthGroup.end(), n) != columnWidthGroup.end();
}
bool inRestoreExcludedPalettes(std::string_view n) { return among(n, {"AI Script Console", "Color Wheels"}); }

std::optional<GripSettings> resizeGripForPalette(std::string_view name) {
  if (inVerticalGripPalettes(name)) return GripSettings{false, true, 280, 120};
  if (inTwoWayGripPalettes(name)) return GripSettings{true, true, 240, 360};
  return std::nullopt;
}

std::string paletteFrameKey(std::string_view name) { return "NorvPalette." + std::string(name); }
std::string paletteVisibleKey(std::string_view name) { return "NorvPaletteVisible." + std::string(name); }

}  // namespace ui
