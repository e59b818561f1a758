#pragma once
// How far an element's stroke paints beyond its geometry. Bounds for
// alignment, guides, selection boxes and appearance reports all grow a
// geometry box by this amount, so it lives below all of them.
#include "scene/core/node.h"

namespace svgscene {

// How far a stroke's ink reaches beyond the geometry at `scale`: 0 without a
// stroke (absent, empty or "none"), else scale × stroke-width (1 when
// absent) × 0 / 0.5 / 1 for data-norv-stroke-align inside / centre /
// outside.
double norvStrokeInkOutset(const Node& element, double scale);

}  // namespace svgscene
