#pragma once
// Colour values as the paint commands read and write them, and (through the
// core number text) the shortest "%g" number text. Pure functions; no scene, no state beyond the name table.
#include <optional>
#include <string>
#include <string_view>

#include "scene/core/number_text.h"

namespace svgscene {

// A colour without alpha; channels on the 0..255 scale, not clamped until
// written.
struct RGB {
  double r = 0;
  double g = 0;
  double b = 0;
  friend bool operator==(const RGB&, const RGB&) = default;
};

// #rgb, #rrggbb, rgb(i,i,i) / rgba(i,i,i,...) and the CSS named colours
// (plus "transparent" as black), trimmed and case-folded first. "none", url
// references and anything else give no value.
std::optional<RGB> parse_color(std::string_view text);

// "#RRGGBB": each channel rounded half up, clamped to 0..255, upper-case hex.
std::string format_rgb_color(const RGB& c);

// The value with "#" put in front when it is a bare run of hexadecimal digits
// ("ff0000" gives "#ff0000"); any other text (a keyword, a url() reference,
// an rgb() text, a value that already has its "#") is returned as given, so
// that no command writes a "#red" or "#url(#g)".
std::string hash_prefixed_if_bare_hex(std::string_view value);

}  // namespace svgscene
