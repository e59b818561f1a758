#pragma once
// Roughen: replaces each selected outline by a jittered closed polyline.
#include <cstdint>
#include <vector>

#include "scene/core/scene.h"
#include "scene/effects/effect_frame.h"

namespace svgscene {

// seg_length: length of each roughened piece; deviation: the largest sideways
// move of a point, both in user units. The same seed gives the same jitter for
// the same outline wherever it lies. The id generator is not used.
EffectResult roughen_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double seg_length,
                               double deviation, unsigned seed, const IdGenerator& next_id);

// The effect on one outline: every contour is measured as closed (an open
// one gets a close first), so the result is always closed. A contour shorter
// than three segment lengths is kept as it is; a longer one becomes
// round(length / seg_length) jittered points (at most 100000). Empty when the
// segment length is 1/4096 or less or a value is not finite.
PathData roughen_outline(const PathData& outline, double seg_length, double deviation, unsigned seed);

}  // namespace svgscene
