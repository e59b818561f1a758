#pragma once
// Hatch Fill: adds above each selected shape a path of parallel lines across
// its filled area, stroked in the shape's fill colour. (Not the motif hatch
// groups of Apply Hatch; this writes none of their attributes.)
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/scene.h"
#include "scene/effects/effect_frame.h"

namespace svgscene {

// Lattice rows one command may draw over all its targets. A hatch that would
// need more (a tiny spacing over a large shape) is refused before anything
// changes: the work and the output grow with area / spacing.
inline constexpr double kMaxHatchRows = 100000;
inline constexpr std::string_view kHatchTooDenseMessage =
    "Hatch Fill would draw more than 100000 lines; use a larger spacing.";

// angle in degrees (positive turns clockwise on the page), spacing and
// line_width in user units. Lines sit on rows (k + 1/2) * spacing from the
// origin of the parent's user space.
EffectResult hatch_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double angle, double spacing,
                             double line_width, const IdGenerator& next_id);

// The element's own `fill-rule` attribute (trimmed, lower-cased) is "evenodd".
bool is_evenodd_fill(const Node& element);
// Not empty, "none" or "transparent" once trimmed and lower-cased.
bool is_visible_paint(std::string_view text);
// The element's own `first` attribute as written when it is a visible paint,
// else its `second`, else "#000000". Styles and inheritance are not read.
std::string paint_or_fallback(const Node& element, std::string_view first, std::string_view second);

}  // namespace svgscene
