#pragma once
// Small value parsers shared by the drawing routines: numbers with an
// optional percent sign, leading number lists, suffix tests, the CSS font
// properties font-variation-settings and font-stretch, and the named-colour
// table behind parse_color. None of them fails loudly: unrecognised input
// gives the default, an empty list or a false result.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/number_text.h"  // leading_number, parse_leading_numbers
#include "scene/core/text_chars.h"   // trim_whitespace, ascii_lower, trim_lower

namespace svgscene {

// One font variation axis setting: four ASCII characters packed with the first
// character in the highest byte, and the value.
struct FontVarAxis {
  std::uint32_t tag = 0;
  float value = 0;
  friend bool operator==(const FontVarAxis&, const FontVarAxis&) = default;
};

// A number, a percentage as a fraction ("50%" -> 0.5), or `fallback` for an
// empty text or one that does not begin with a number. Units are ignored.
double parse_number_or_percent(std::string_view text, double fallback);

// Case-sensitive suffix test.
bool ends_with(std::string_view text, std::string_view suffix);

// True when the attribute holds more than one number (per-glyph position lists).
bool attr_has_number_list(const Node& node, std::string_view name);

// The 147 CSS Color Level 3 keywords (both gray and grey spellings), lower
// case; the 24-bit RGB value, or nullopt.
std::optional<std::uint32_t> named_color(std::string_view lower_name);

std::vector<FontVarAxis> parse_font_variation_settings(std::string_view text);
// True and both outputs written when the text is a stretch keyword or a
// positive percentage; false and outputs untouched otherwise.
bool parse_font_stretch(std::string_view text, int& width_class, double& percent);

std::string font_tag_to_text(std::uint32_t tag);
// Tag of a text of exactly four characters in 32..126, else 0.
std::uint32_t font_tag_from_text(std::string_view text);

}  // namespace svgscene
