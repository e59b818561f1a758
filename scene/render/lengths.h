#pragma once
// CSS lengths of the drawing: every absolute and relative unit, and
// percentages against the viewport axis the property belongs to.
#include <optional>
#include <string_view>

#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/render/render_context.h"

namespace svgscene {

// What relative lengths are measured against.
struct LengthBasis {
  double viewport_w = 0;  // the nearest viewport, user units
  double viewport_h = 0;
  double root_w = 0;       // the outermost viewport (vw, vh, vmin, vmax)
  double root_h = 0;
  double font_size = 16;  // em; ex and ch are taken as half of it
};

// The basis of a drawing pass at an element of that style.
LengthBasis length_basis(const Ctx& ctx, const ComputedStyle& style);

// Which viewport measure a percentage refers to.
enum class LengthAxis { x, y, other };

// A length or percentage in user units; nullopt when the text is not one (a
// bad unit, trailing garbage, an empty text).
std::optional<double> parse_css_length(std::string_view text, const LengthBasis& basis, LengthAxis axis);
// The attribute read with parse_css_length; `fallback` when absent or invalid.
double attr_length(const Node& node, std::string_view name, const LengthBasis& basis, LengthAxis axis,
                   double fallback);
// sqrt((w² + h²) / 2) of the viewport: the measure of percentages that are
// neither horizontal nor vertical (radii, stroke widths).
double normalized_diagonal(const LengthBasis& basis);

// `m` (an element's own transform, gradientTransform or patternTransform)
// around the element's transform-origin: T(origin) · m · T(-origin). The
// origin's keywords and percentages refer to the viewport; `m` itself when
// the element has no origin.
Mat3 around_transform_origin(const Node& node, const Mat3& m, const LengthBasis& basis);

// The outline of a basic shape or path with its lengths resolved (units,
// percentages, rx/ry auto rules); the same as shape_path_data otherwise.
PathData resolved_shape_path(const Node& node, const LengthBasis& basis);

}  // namespace svgscene
