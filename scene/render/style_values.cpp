/*
 * Turns the text of style values into numbers, number lists, colours, font width classes and font
 * axis settings. The numeric parsers share leading_number, which reads one number from the front
 * of the text and can report how far it got, so units and separators are left to the caller.
 * Keyword matching works on trimmed, compacted or lower-cased copies, while font axis tags are
 * read from the original text because their case matters. The functions share no state beyond a
 * constant colour table, and unreadable input is reported through the return value: nullopt, a
 * fallback, false, zero or a shorter list.
 */
#include "scene/render/style_values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace svgscene {

namespace {

// Compares characters directly, so the result does not depend on the locale and a negative char is
// harmless, unlike with std::isspace.
bool is_ws(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// The colour is packed as 0xRRGGBB with the top byte zero, so a caller that needs ARGB has to add
// the alpha itself.
struct NamedColor {
  std::string_view name;
  std::uint32_t rgb;
};

// CSS Color Module Level 3 keywords, sorted by name for binary search.
constexpr std::array<NamedColor, 147> kNamedColors{{
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xADFF2F},
    {"grey", 0x808080},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080},
    {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},
    {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
}};

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

// The end index never passes below the start, so text made up only of white space gives an empty
// string. The result is a copy and stays valid after the viewed text is gone.
std::string trim_whitespace(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && is_ws(text[b])) ++b;
  while (e > b && is_ws(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

// Changes only A to Z; bytes outside ASCII pass through untouched, so UTF-8 sequences survive.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

std::string trim_lower(std::string_view text) { return ascii_lower(trim_whitespace(text)); }

// Scans sign, digits, fraction and exponent by hand to find where the number ends, then converts
// just that stretch. Leading white space is skipped and whatever follows the number is ignored, so
// "12px" gives 12. At least one digit is required before or after the point: ".5" and "5." are
// numbers, "." and "+" are not.
std::optional<double> leading_number(std::string_view text, std::size_t* consumed) {
  std::size_t i = 0;
  while (i < text.size() && is_ws(text[i])) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    // An exponent counts only when a digit follows it. In "2em" the e is left alone, giving 2 with
    // "em" unread, while "2e3" gives 2000.
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) ++j;
      i = j;
    }
  }
  // from_chars is locale independent; it takes no leading '+'.
  std::size_t from = start;
  if (text[from] == '+') ++from;
  double v = 0;
  auto res = std::from_chars(text.data() + from, text.data() + i, v);
  // On a range error from_chars leaves v unmodified, so the result has to be set here. For example
  // "-1e400" becomes negative infinity and "1e-400" becomes 0.
  if (res.ec == std::errc::result_out_of_range) {
    // Magnitudes beyond the double range read as infinity, tiny ones as zero.
    const bool neg = text[start] == '-';
    const std::string_view digits = text.substr(start, i - start);
    const bool tiny = digits.find("e-") != std::string_view::npos || digits.find("E-") != std::string_view::npos;
    v = tiny ? (neg ? -0.0 : 0.0) : (neg ? -HUGE_VAL : HUGE_VAL);
  }
  // The count runs from the start of the text and includes skipped white space and the sign: for "
  // 12px" it is 3. It is not written when no number is found.
  if (consumed) *consumed = i;
  return v;
}

// A final percent sign divides by 100, so "50%" gives 0.5 and "150%" gives 1.5; nothing is
// clamped. Other trailing text is ignored, and the fallback is returned only when no number can be
// read.
double parse_number_or_percent(std::string_view text, double fallback) {
  const std::string t = trim_whitespace(text);
  if (t.empty()) return fallback;
  auto v = leading_number(t);
  if (!v) return fallback;
  if (t.back() == '%') return *v / 100.0;
  return *v;
}

// Stops at the first item that does not begin with a number and keeps what came before: "10, 20 x
// 30" gives 10 and 20. Separators are optional where a sign or point starts the next number, so
// "1-2" gives 1 and -2.
std::vector<double> parse_leading_numbers(std::string_view text) {
  std::vector<double> out;
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && (is_ws(text[pos]) || text[pos] == ',')) ++pos;
    if (pos >= text.size()) break;
    std::size_t used = 0;
    auto v = leading_number(text.substr(pos), &used);
    if (!v) break;
    out.push_back(*v);
    // A successful read has consumed at least one digit, so the position moves on and the loop
    // ends.
    pos += used;
  }
  return out;
}

// The length test comes first because the unsigned subtraction would wrap for a suffix longer than
// the text. An empty suffix matches any text.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Expects a name already trimmed and lower-cased; "Red" is not found. The binary search relies on
// the table staying in byte order, so a new entry must go in its sorted place and the array size
// must match.
std::optional<std::uint32_t> named_color(std::string_view lower_name) {
  auto it = std::lower_bound(kNamedColors.begin(), kNamedColors.end(), lower_name,
                             [](const NamedColor& c, std::string_view n) { return c.name < n; });
  if (it == kNamedColors.end() || it->name != lower_name) return std::nullopt;
  return it->rgb;
}

// Reads pairs of tag and value separated by commas; tags may be quoted or bare. An entry with a
// bad tag or no numeric value is skipped and the rest is still read.
std::vector<FontVarAxis> parse_font_variation_settings(std::string_view text) {
  std::vector<FontVarAxis> out;
  std::string compact;
  for (char ch : text)
    if (!is_ws(ch)) compact.push_back(ch);
  // The compacted copy serves only the keyword test below. The pairs are parsed from the original
  // text, since lower-casing would turn a tag such as "GRAD" into a different one.
  compact = ascii_lower(compact);
  if (compact.empty() || compact == "normal" || compact == "initial" || compact == "inherit" ||
      compact == "unset" || compact == "revert" || compact == "none")
    return out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && is_ws(text[i])) ++i;
    if (i >= n) break;
    std::string tag;
    bool unclosed = false;
    if (text[i] == '"' || text[i] == '\'') {
      const char q = text[i++];
      const std::size_t close = text.find(q, i);
      // A missing closing quote makes the rest of the text the tag. No value can follow, so the
      // entry is dropped and the loop ends.
      if (close == std::string_view::npos) {
        tag = std::string(text.substr(i));
        i = n;
        unclosed = true;
      } else {
        tag = std::string(text.substr(i, close - i));
        i = close + 1;
      }
    } else {
      const std::size_t s = i;
      while (i < n && !is_ws(text[i]) && text[i] != ',') ++i;
      tag = std::string(text.substr(s, i - s));
    }
    std::string value;
    if (!unclosed) {
      while (i < n && is_ws(text[i])) ++i;
      const std::size_t s = i;
      while (i < n && !is_ws(text[i]) && text[i] != ',') ++i;
      value = std::string(text.substr(s, i - s));
      while (i < n && is_ws(text[i])) ++i;
      // This step also gets past a stray comma: there both tag and value are empty and nothing
      // else would move the index, so the loop would never end without it.
      if (i < n && text[i] == ',') ++i;
    }
    const std::uint32_t t = font_tag_from_text(tag);
    if (t == 0 || value.empty()) continue;
    auto v = leading_number(value);
    if (!v) continue;
    // A repeated tag overwrites the earlier value but keeps its place: "'wght' 700, 'wdth' 80,
    // 'wght' 300" gives wght 300, then wdth 80.
    auto it = std::find_if(out.begin(), out.end(), [t](const FontVarAxis& a) { return a.tag == t; });
    if (it != out.end())
      it->value = static_cast<float>(*v);
    else
      out.push_back({t, static_cast<float>(*v)});
  }
  return out;
}

// Accepts a keyword or a positive, finite percentage. Both outputs are written only when it
// returns true, so a caller's defaults survive a failure.
bool parse_font_stretch(std::string_view text, int& width_class, double& percent) {
  static constexpr std::array<std::pair<std::string_view, double>, 9> kStretch{{
      {"ultra-condensed", 50},
      {"extra-condensed", 62.5},
      {"condensed", 75},
      {"semi-condensed", 87.5},
      {"normal", 100},
      {"semi-expanded", 112.5},
      {"expanded", 125},
      {"extra-expanded", 150},
      {"ultra-expanded", 200},
  }};
  std::string compact;
  for (char ch : text)
    if (!is_ws(ch)) compact.push_back(ch);
  compact = ascii_lower(compact);
  if (compact.empty()) return false;
  // Removing white space turns "Semi Condensed" into "semicondensed", so the
  // keywords are also matched with their hyphens left out.
  auto without_hyphens = [](std::string_view s) {
    std::string out;
    for (char ch : s)
      if (ch != '-') out.push_back(ch);
    return out;
  };
  const std::string bare = without_hyphens(compact);
  for (std::size_t k = 0; k < kStretch.size(); ++k) {
    if (compact == kStretch[k].first || bare == without_hyphens(kStretch[k].first)) {
      // The class is the table index plus one, from 1 to 9, so the order of the table matters:
      // "semi-condensed" at index 3 gives class 4 and 87.5 percent.
      width_class = static_cast<int>(k) + 1;
      percent = kStretch[k].second;
      return true;
    }
  }
  if (compact.back() == '%') {
    auto v = leading_number(compact);
    if (v && *v > 0 && std::isfinite(*v)) {
      // Picks the class with the nearest table percentage. For "80%" the distances to 75 and 87.5
      // are 5 and 7.5, so the class is 3. The strict comparison lets the narrower class win a tie:
      // "175%" gives class 8, not 9.
      int best = 1;
      double best_d = std::fabs(*v - kStretch[0].second);
      for (std::size_t k = 1; k < kStretch.size(); ++k) {
        const double d = std::fabs(*v - kStretch[k].second);
        if (d < best_d) {
          best_d = d;
          best = static_cast<int>(k) + 1;
        }
      }
      width_class = best;
      // The percentage is kept as written rather than snapped to the table, so "80%" reports class
      // 3 with 80 percent.
      percent = *v;
      return true;
    }
  }
  return false;
}

// Unpacks the tag with the highest byte first, the reverse of font_tag_from_text. Zero stands for
// no tag and gives an empty string instead of four NUL characters.
std::string font_tag_to_text(std::uint32_t tag) {
  if (tag == 0) return {};
  std::string s(4, ' ');
  s[0] = static_cast<char>((tag >> 24) & 0xFF);
  s[1] = static_cast<char>((tag >> 16) & 0xFF);
  s[2] = static_cast<char>((tag >> 8) & 0xFF);
  s[3] = static_cast<char>(tag & 0xFF);
  return s;
}

// Packs four printable ASCII characters with the first in the highest byte: "wght" becomes
// 0x77676874. Shorter text is not padded. Zero can mean failure because each accepted character is
// at least 32, so no valid tag packs to zero.
std::uint32_t font_tag_from_text(std::string_view text) {
  if (text.size() != 4) return 0;
  std::uint32_t tag = 0;
  for (char ch : text) {
    const auto u = static_cast<unsigned char>(ch);
    if (u < 32 || u > 126) return 0;
    tag = (tag << 8) | u;
  }
  return tag;
}

}  // namespace svgscene
