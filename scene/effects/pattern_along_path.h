#pragma once
// Pattern Along Path: adds above each selected shape a path of small stamps
// (dot, square, triangle or dash) placed along its outline at a fixed
// spacing, filled in the shape's stroke colour.
#include <cstdint>
#include <string_view>
#include <vector>

#include "scene/core/path_data.h"
#include "scene/core/scene.h"
#include "scene/effects/effect_frame.h"

namespace svgscene {

// Stamp shapes, centred on the origin. Any other value draws the dot.
enum class PatternStamp : int { dot = 0, square = 1, triangle = 2, dash = 3 };
// How each copy is oriented. Any other value behaves as upright.
enum class StampStyle : int { upright = 0, follow = 1, bend = 2 };

// Copies one command may place over all its targets; beyond it the command
// is refused before anything changes (the count grows with length / spacing).
inline constexpr double kMaxPatternStamps = 100000;
inline constexpr std::string_view kPatternTooDenseMessage =
    "Pattern Along Path would place more than 100000 copies; use a larger spacing.";

// The stamp outline for a size s: dot (circle of diameter s), square, triangle
// (apex up) or dash (s long, max(s / 6, 0.1) half-thick).
PathData pattern_stamp_path(PatternStamp stamp, double size);

// size, spacing and phase in user units. The first copy of each contour lies
// at spacing - (phase mod spacing) for phase >= 0, at (-phase) mod spacing for
// a negative phase, at 0 when that distance equals the spacing.
EffectResult pattern_along_selection(Scene& scene, const std::vector<std::uint64_t>& nids, PatternStamp stamp,
                                     double size, double spacing, double phase, StampStyle style,
                                     const IdGenerator& next_id);

}  // namespace svgscene
