#pragma once
// Paint descriptors: small JSON objects that tell the gradient and pattern
// palettes what a selected object's fill or stroke paint server is (kind,
// units, geometry mapped through the gradient transform and, for user-space
// gradients, expressed as fractions of the object's box, angle, stops; or the
// pattern's tile kind, size and colours), so the palettes never read the
// document themselves. Reads only.
//
// Also the small text helpers the appearance report shares: the inline style
// lookup and the six-decimal number text (the JSON string writer lives in
// json_text.h).
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/paint/json_text.h"  // write_json_string

namespace svgscene {

// For "fill" unless suppressed, then "stroke" unless suppressed: writes
// `,"fill_paint":{...}` / `,"stroke_paint":{...}` when the paint refers to a
// gradient or pattern; nothing otherwise.
void write_paint_descriptors(std::ostream& out, const Node& root, const Node& object, bool fill_suppressed,
                             bool stroke_suppressed);

// The descriptor of one paint property ("fill" or "stroke"); false, with
// nothing written, when the paint is not a reference to a gradient or
// pattern.
bool write_paint_descriptor(std::ostream& out, const Node& root, const Node& object, std::string_view property);

// The descriptor of a linearGradient / radialGradient element referenced
// by `id`. Stops come from the first element along the gradient's href
// chain that has any (at most four lookups, so a loop ends).
void write_gradient_descriptor(std::ostream& out, const Node& root, const Node& object, const Node& gradient,
                               std::string_view id);

// The value of a declaration in the element's `style` attribute (name
// compared exactly after trimming spaces and tabs; first match wins); empty
// when there is none.
std::string inline_style_property(const Node& node, std::string_view property);

// Six decimals (rounded as printf rounds), trailing zeros and a trailing
// point removed; "0" for values that are not finite. A tiny negative value
// or negative zero prints as "-0".
std::string format_number_fixed(double x);

}  // namespace svgscene
