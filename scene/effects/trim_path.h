#pragma once
// Trim Path: keeps the part of each selected outline between two fractions of
// its length (or, as complement, the parts outside them).
#include <cstdint>
#include <vector>

#include "scene/core/scene.h"
#include "scene/effects/effect_frame.h"

namespace svgscene {

// start and stop are fractions (0 to 1) of the total length of all contours
// of one outline. Fails at once when start is not below stop, or when the
// range keeps everything. The id generator is not used.
EffectResult trim_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double start, double stop,
                            bool complement, const IdGenerator& next_id);

}  // namespace svgscene
