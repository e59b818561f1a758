#pragma once
// The tspan of one run of equally styled area text: fill and swatch link as
// attributes, the other short keys as one style attribute in point or area
// order, and xml:space="preserve" always.
#include <string>
#include <string_view>

#include "scene/core/node.h"
#include "scene/text/text_editor.h"

namespace svgscene {

// Appends "name:value;" when the value is not empty.
void append_style_decl(std::string& style, std::string_view name, std::string_view value);

// `escaped_text` must already be escaped for XML. `default_size` is the text
// element's font size, used only for super- and subscript runs without a
// size of their own. Point order: text-decoration, baseline-shift,
// font-size, font-variant, text-transform, family, weight, style; area order:
// family, weight, style, text-decoration, text-transform, font-variant,
// baseline-shift, font-size; both end with letter-spacing and
// font-variation-settings.
Node make_styled_tspan(const CharStyle& style, std::string_view escaped_text, bool point_order, double default_size);

// Tracking in thousandths of an em as an em letter spacing ("50" gives
// "0.05em", text without a number "0em"); empty for an empty tracking.
std::string tracking_letter_spacing(std::string_view tracking);

}  // namespace svgscene
