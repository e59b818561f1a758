#pragma once
// Changing the colour of one stop of the gradients that the selected objects
// use for their fill or stroke. The definitions are edited in place, so every
// object sharing a gradient shows the new colour; one undo step labelled
// "Fill Color" or "Stroke Color".
#include <cstdint>
#include <string_view>
#include <vector>

#include "scene/core/scene.h"
#include "scene/paint/paint_defs.h"

namespace svgscene {

// `stop_index` is clamped to the gradient's stops; a value without a leading
// "#" gets one. Stops a gradient takes from another through `href` are
// changed where they are defined. True when at least one stop changed;
// otherwise the document is left as it was and no step is recorded.
bool set_gradient_stop_color(Scene& scene, const std::vector<std::uint64_t>& nids, PaintTarget target,
                             std::int32_t stop_index, std::string_view value);

}  // namespace svgscene
