/*
 * Reads colour text from a document into RGB doubles and writes such values back as upper-case
 * hex. parse_color trims and lower-cases the text once, so the two local parsers and the name
 * lookup after it can compare against lower case only. Channels stay unclamped doubles between
 * reading and writing, and format_rgb_color alone brings them into byte range. The functions hold
 * no state, so they can be called in any order.
 */
#include "scene/paint/color_value.h"

#include "scene/core/css_colors.h"
#include "scene/core/text_chars.h"
#include "util/concat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace svgscene {

namespace {

std::optional<RGB> parse_hex(std::string_view t) {
  if (t.size() == 4) {
    double ch[3];
    for (int i = 0; i < 3; ++i) {
      const int d = hex_digit_value(t[1 + i]);
      if (d < 0) return std::nullopt;
      // One digit stands for the same digit twice, and 17 is 0x11: "8" gives 8 * 17 = 136, which
      // is 0x88.
      ch[i] = d * 17;
    }
    return RGB{ch[0], ch[1], ch[2]};
  }
  if (t.size() == 7) {
    double ch[3];
    for (int i = 0; i < 3; ++i) {
      const int hi = hex_digit_value(t[1 + 2 * i]);
      const int lo = hex_digit_value(t[2 + 2 * i]);
      if (hi < 0 || lo < 0) return std::nullopt;
      ch[i] = hi * 16 + lo;
    }
    return RGB{ch[0], ch[1], ch[2]};
  }
  return std::nullopt;
}

// Expects lower-case text that already starts with "rgb". Each channel must start with a digit, so
// a sign or a leading dot gives no value. Reading ends after the third number, so an alpha value
// is never looked at.
std::optional<RGB> parse_rgb_function(std::string_view t) {
  std::size_t pos = 3;
  if (pos < t.size() && t[pos] == 'a') ++pos;
  if (pos >= t.size() || t[pos] != '(') return std::nullopt;
  ++pos;
  double ch[3];
  for (int i = 0; i < 3; ++i) {
    while (pos < t.size() && is_ascii_space(t[pos])) ++pos;
    if (i > 0) {
      if (pos >= t.size() || t[pos] != ',') return std::nullopt;
      ++pos;
      while (pos < t.size() && is_ascii_space(t[pos])) ++pos;
    }
    if (pos >= t.size() || t[pos] < '0' || t[pos] > '9') return std::nullopt;
    // Digit runs are read as doubles, so long runs cannot overflow.
    double v = 0;
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') v = v * 10 + (t[pos++] - '0');
    ch[i] = v;
  }
  return RGB{ch[0], ch[1], ch[2]};
}

}  // namespace

std::optional<RGB> parse_color(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  std::string t(text);
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (t.empty() || t == "none" || t.rfind("url(", 0) == 0) return std::nullopt;
  if ((t.size() == 4 || t.size() == 7) && t[0] == '#') {
    if (auto c = parse_hex(t)) return c;
  } else if (t.rfind("rgb", 0) == 0) {
    if (auto c = parse_rgb_function(t)) return c;
  }
  // The CSS Level 3 keywords, plus the one Level 4 added and "transparent",
  // which has no alpha here and so reads as black.
  std::optional<std::uint32_t> rgb;
  if (t == "transparent") rgb = 0x000000;
  else if (t == "rebeccapurple") rgb = 0x663399;
  else rgb = css3_named_color(t);
  if (!rgb) return std::nullopt;
  return RGB{static_cast<double>((*rgb >> 16) & 0xFF), static_cast<double>((*rgb >> 8) & 0xFF),
             static_cast<double>(*rgb & 0xFF)};
}

std::string format_rgb_color(const RGB& c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "#";
  for (double v : {c.r, c.g, c.b}) {
    // Adding 0.5 before floor sends 127.5 to 128 and 127.4 to 127. The range is enforced before
    // the cast, because converting an out-of-range double to int is undefined.
    double r = std::floor(v + 0.5);
    if (!(r >= 0)) r = 0;  // also NaN
    if (r > 255) r = 255;
    const int byte = static_cast<int>(r);
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

std::string hash_prefixed_if_bare_hex(std::string_view value) {
  const auto is_hex = [](char c) { return hex_digit_value(c) >= 0; };
  // Starting from the emptiness test keeps empty text from counting as hex, since the loop would
  // not run for it.
  bool bare_hex = !value.empty();
  for (char c : value) bare_hex = bare_hex && is_hex(c);
  return bare_hex ? kb::concat("#", value) : std::string(value);
}

}  // namespace svgscene
