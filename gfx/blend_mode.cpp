/*
 * Gives blend modes their text names and tells which of them can change the destination even where
 * the source is fully transparent.
 */
#include "gfx/blend_mode.h"

#include <array>

namespace gfx {

namespace {
// Indexed by the enumerator's value, so the order must match BlendMode; a missing entry would
// leave an empty name at the end.
constexpr std::array<std::string_view, kBlendModeCount> kNames = {
    "clear",      "src",         "dst",        "src-over",   "dst-over",  "src-in",
    "dst-in",     "src-out",     "dst-out",    "src-atop",   "dst-atop",  "xor",
    "plus",       "modulate",    "screen",     "overlay",    "darken",    "lighten",
    "color-dodge", "color-burn", "hard-light", "soft-light", "difference", "exclusion",
    "multiply",   "hue",         "saturation", "color",      "luminosity",
};
}  // namespace

std::string_view BlendModeName(BlendMode mode) {
  const int i = static_cast<int>(mode);
  return i >= 0 && i < kBlendModeCount ? kNames[static_cast<size_t>(i)] : std::string_view("?");
}

bool BlendModeAffectsTransparentSource(BlendMode mode) {
  // With source alpha 0, src-in gives 0 and erases the destination, while src-over leaves it as it
  // was.
  switch (mode) {
    case BlendMode::kClear:
    case BlendMode::kSrc:
    case BlendMode::kSrcIn:
    case BlendMode::kDstIn:
    case BlendMode::kSrcOut:
    case BlendMode::kDstATop:
    case BlendMode::kModulate:
      return true;
    default:
      return false;
  }
}

}  // namespace gfx
