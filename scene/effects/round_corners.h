#pragma once
// Round Corners: rounds the corners of the selected rectangles (their `rx`),
// paths, lines, polylines and polygons by a radius in user units. Shapes
// other than paths and rects become path elements at the same place.
#include <cstdint>
#include <vector>

#include "scene/core/scene.h"
#include "scene/effects/effect_frame.h"

namespace svgscene {

// The id generator is accepted for a uniform call shape and not used: a
// converted element keeps the attributes (its `id` included) of the one it
// replaces.
EffectResult round_corners_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double radius,
                                     const IdGenerator& next_id);

}  // namespace svgscene
