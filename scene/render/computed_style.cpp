/*
 * Computes an element's style from its parent's and the element's own declarations. The parent's
 * style is copied, then a table of properties is walked in order; for each one the text is looked
 * up in the parsed style attribute first and in the plain attribute second, and handed to that
 * row's reader. The readers share the parsers for colours, paints, lengths and font sizes found
 * here. Since readers write into the same style object they read from, a row sees what earlier
 * rows have set, so the table order is part of the result.
 */
#include "scene/render/computed_style.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "scene/core/text_chars.h"
#include "scene/render/lengths.h"

namespace svgscene {

namespace {

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// A length of a style property against the viewport the style carries.
std::optional<double> style_length(std::string_view text, const ComputedStyle& s, LengthAxis axis) {
  // The font size is the one in the style at this moment. Rows that call this come after the font
  // rows, so em units follow the element's own size, not the parent's.
  LengthBasis b;
  b.viewport_w = b.root_w = s.viewport_w;
  b.viewport_h = b.root_h = s.viewport_h;
  b.font_size = s.font_size;
  return parse_css_length(text, b, axis);
}

// A fill or stroke value applied onto the three fields of its paint.
void apply_paint(const std::string& value, const ComputedStyle& s, bool& none, std::string& url,
                 std::uint32_t& color) {
  // The url is cleared first so that a plain colour replaces an inherited reference. With none,
  // only the flag and the url change; the colour field keeps its old value.
  const PaintSpec spec = parse_paint(value);
  none = spec.none;
  url.clear();
  if (spec.none) return;
  if (!spec.url.empty()) {
    // The colour after the reference is what paints when the reference
    // cannot: a colour, currentColor, or nothing (none or no fallback).
    url = spec.url;
    // A fallback of 0 is fully transparent in the alpha-first colour layout, which is how
    // "nothing" is expressed while the url stays set.
    if (spec.has_color)
      color = spec.color;
    else if (spec.current_color)
      color = s.color;
    else
      color = 0;
  } else if (spec.current_color) {
    // The color row comes first in the table, so this is the element's own colour when it sets
    // one, else the inherited one.
    color = s.color;
  } else if (spec.has_color) {
    color = spec.color;
  }
}

// Borrows the paint parser for its url(#id) handling. Both none and text without a url reference
// come out as an empty id, meaning no marker.
std::string marker_id(const std::string& value) {
  const PaintSpec spec = parse_paint(value);
  return spec.none ? std::string() : spec.url;
}

}  // namespace

// Built once, on first use, from the member initialisers, and shared by reference from then on.
const ComputedStyle& default_style() {
  static const ComputedStyle style;
  return style;
}

// The value 0 to 15 of a hexadecimal digit in either case, or -1, which parse_color tests for to
// reject the whole colour.
int xdigit_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Splits a style attribute into a map from property name to value. Names are lower-cased, values
// are trimmed but keep their case, and a repeated name takes the last value: "Fill:red; fill:
// Blue" gives one entry, fill with Blue.
StyleMap parse_style(std::string_view raw) {
  StyleMap map;
  // CSS comments may stand anywhere between tokens.
  std::string uncommented;
  // The text is copied only when it holds a comment; otherwise the original view is parsed
  // directly.
  if (raw.find("/*") != std::string_view::npos) {
    std::size_t i = 0;
    while (i < raw.size()) {
      const std::size_t open = raw.find("/*", i);
      if (open == std::string_view::npos) {
        uncommented.append(raw.substr(i));
        break;
      }
      uncommented.append(raw.substr(i, open - i));
      const std::size_t close = raw.find("*/", open + 2);
      // A comment that is not closed swallows the rest of the text.
      if (close == std::string_view::npos) break;
      i = close + 2;
    }
    // The view now points at the local string, which is why that string is declared outside this
    // block: it must live until the loop below ends.
    raw = uncommented;
  }
  const std::string_view text = raw;
  std::size_t pos = 0;
  // The position may equal the size, for empty text or after a final semicolon. That pass sees an
  // empty piece, adds nothing and leaves by the break below.
  while (pos <= text.size()) {
    std::size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(pos, end - pos);
    const std::size_t colon = piece.find(':');
    if (colon != std::string_view::npos) {
      std::string name = trim_whitespace(piece.substr(0, colon));
      // Splitting at the first colon leaves later colons in the value. A piece with a blank name
      // is dropped, while a blank value is stored.
      if (!name.empty()) map[ascii_lower(name)] = trim_whitespace(piece.substr(colon + 1));
    }
    if (end == text.size()) break;
    pos = end + 1;
  }
  return map;
}

// A declaration in the map wins over the attribute of the same name, even when its value is blank.
// The name must be given in lower case, since that is how parse_style stores its keys. A result
// found in the map is a view of the map's string, so the map has to outlive it.
std::optional<std::string_view> style_value(const StyleMap& map, const Node& node, std::string_view name) {
  if (!map.empty()) {
    auto it = map.find(std::string(name));
    if (it != map.end()) return std::string_view(it->second);
  }
  const Attr* a = find_attr(node, name);
  if (a && a->has_value) return a->value.view();
  return std::nullopt;
}

// Reads a colour into one number with alpha in the top byte, then red, green and blue. On failure
// `out` is left as it was; callers rely on that when they pass a style field directly and ignore
// the result.
bool parse_color(std::string_view text, std::uint32_t& out) {
  const std::string t = trim_whitespace(text);
  if (t.empty()) return false;
  const std::string lower = ascii_lower(t);
  if (lower == "transparent") {
    out = 0;
    return true;
  }
  if (t[0] == '#') {
    const std::string_view h = std::string_view(t).substr(1);
    int d[8];
    // The length is checked before the loop so that at most eight digits are written into the
    // array.
    if (h.size() != 3 && h.size() != 4 && h.size() != 6 && h.size() != 8) return false;
    for (std::size_t i = 0; i < h.size(); ++i) {
      d[i] = xdigit_value(h[i]);
      if (d[i] < 0) return false;
    }
    unsigned r, g, b, a = 255;
    // Short forms repeat each digit, which is a multiplication by 17: in #1a2 the digits 1, 10 and
    // 2 become 17, 170 and 34, the same as #11aa22.
    if (h.size() <= 4) {
      r = d[0] * 17u;
      g = d[1] * 17u;
      b = d[2] * 17u;
      if (h.size() == 4) a = d[3] * 17u;
    } else {
      r = d[0] * 16u + d[1];
      g = d[2] * 16u + d[3];
      b = d[4] * 16u + d[5];
      if (h.size() == 8) a = d[6] * 16u + d[7];
    }
    // The alpha digits come last in the text but go into the top byte: #ff000080 becomes
    // 0x80FF0000.
    out = (a << 24) | (r << 16) | (g << 8) | b;
    return true;
  }
  if (lower.rfind("rgb", 0) == 0 || lower.rfind("hsl", 0) == 0) {
    const bool hsl = lower[0] == 'h';
    const std::size_t open = t.find('(');
    const std::size_t close = t.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    const std::string fn = trim_lower(std::string_view(t).substr(0, open));
    if (fn != "rgb" && fn != "rgba" && fn != "hsl" && fn != "hsla") return false;
    // Only white space may follow the closing bracket; other trailing text makes the colour
    // invalid.
    if (!trim_whitespace(std::string_view(t).substr(close + 1)).empty()) return false;
    // Arguments separated by commas, or by white space with an optional
    // "/" before the alpha.
    std::vector<std::string> parts;
    std::string cur;
    for (char ch : std::string_view(t).substr(open + 1, close - open - 1)) {
      // All separators are treated alike and runs of them count as one, because empty items are
      // not stored. "1, 2, 3" and "1 2 3 / 0.5" thus give three and four parts.
      if (ch == ',' || ch == '/' || is_ascii_space(ch)) {
        if (!cur.empty()) parts.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(ch);
      }
    }
    if (!cur.empty()) parts.push_back(cur);
    if (parts.size() != 3 && parts.size() != 4) return false;
    // Alpha starts at 1, so a colour with three parts is opaque.
    double v[4] = {0, 0, 0, 1};
    bool pct[4] = {false, false, false, false};
    for (std::size_t i = 0; i < parts.size(); ++i) {
      std::size_t used = 0;
      const auto n = leading_number(parts[i], &used);
      if (!n) return false;
      const std::string unit = ascii_lower(std::string_view(parts[i]).substr(used));
      pct[i] = unit == "%";
      // A percent sign is accepted on each part, an angle unit only on the hue; another suffix
      // fails the colour.
      if (!unit.empty() && !pct[i] && !(hsl && i == 0 && (unit == "deg" || unit == "rad" || unit == "turn" || unit == "grad")))
        return false;
      v[i] = *n;
      if (hsl && i == 0) {
        // The hue is brought to degrees: 0.5turn gives 180 and 100grad gives 90. A bare number or
        // deg is already in degrees.
        if (unit == "rad") v[0] = *n * 180.0 / 3.14159265358979323846;
        else if (unit == "turn") v[0] = *n * 360.0;
        else if (unit == "grad") v[0] = *n * 0.9;
      }
    }
    double a = pct[3] ? v[3] / 100.0 : v[3];
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0.
    if (!(a >= 0)) a = 0;
    if (a > 1) a = 1;
    double rgb[3];
    if (hsl) {
      // fmod keeps the sign of its input, so a negative hue is moved up by a full turn: -90
      // becomes 270. The sector tests below need a value from 0 up to 360.
      double h = std::fmod(v[0], 360.0);
      if (h < 0) h += 360.0;
      const double sat = std::clamp(v[1] / 100.0, 0.0, 1.0), light = std::clamp(v[2] / 100.0, 0.0, 1.0);
      // The usual conversion: c is the spread between the strongest and weakest channel, x the
      // channel in between, and m lifts all three to the wanted lightness. For hue 30, full
      // saturation and half lightness, c is 1, hp is 0.5, x is 0.5 and m is 0, which gives 255,
      // 127.5 and 0, rounded to 255, 128 and 0.
      const double c = (1 - std::fabs(2 * light - 1)) * sat;
      const double hp = h / 60.0;
      const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
      double r1 = 0, g1 = 0, b1 = 0;
      if (hp < 1) r1 = c, g1 = x;
      else if (hp < 2) r1 = x, g1 = c;
      else if (hp < 3) g1 = c, b1 = x;
      else if (hp < 4) g1 = x, b1 = c;
      else if (hp < 5) r1 = x, b1 = c;
      else r1 = c, b1 = x;
      const double m = light - c / 2;
      rgb[0] = (r1 + m) * 255.0;
      rgb[1] = (g1 + m) * 255.0;
      rgb[2] = (b1 + m) * 255.0;
    } else {
      // Each channel decides for itself whether it is a percentage of 255 or a plain 0 to 255
      // number.
      for (int i = 0; i < 3; ++i) rgb[i] = pct[i] ? v[i] / 100.0 * 255.0 : v[i];
    }
    unsigned ch[3];
    for (int i = 0; i < 3; ++i) {
      double c = rgb[i];
      if (!(c >= 0)) c = 0;  // NaN and negatives
      // Clamping before rounding keeps each channel within its eight bits; a larger number would
      // spill into the neighbouring channel when the parts are shifted together.
      if (c > 255) c = 255;
      ch[i] = static_cast<unsigned>(std::lround(c));
    }
    const unsigned alpha = static_cast<unsigned>(std::lround(a * 255.0));
    out = (alpha << 24) | (ch[0] << 16) | (ch[1] << 8) | ch[2];
    return true;
  }
  // Names are looked up in lower case and carry no alpha, so it is added as fully opaque.
  if (auto rgb = named_color(lower)) {
    out = 0xFF000000u | *rgb;
    return true;
  }
  return false;
}

// Sorts a paint value into none, currentColor, a reference with an optional fallback, or a colour.
// Text that fits none of these returns the spec with no flag set and no url.
PaintSpec parse_paint(std::string_view text) {
  PaintSpec spec;
  const std::string t = trim_whitespace(text);
  if (t.empty()) return spec;
  const std::string lower = ascii_lower(t);
  if (lower == "none") {
    spec.none = true;
    return spec;
  }
  if (lower == "currentcolor") {
    spec.current_color = true;
    return spec;
  }
  if (lower.size() >= 4 && lower.rfind("url(", 0) == 0) {
    const std::size_t close = t.find(')', 4);
    // Without a closing bracket the rest of the text is taken as the reference.
    std::string inner = trim_whitespace(std::string_view(t).substr(4, close == std::string::npos ? t.npos : close - 4));
    if (inner.size() >= 2 && (inner[0] == '"' || inner[0] == '\'')) inner = inner.substr(1, inner.size() - 2);
    // Quotes go before the hash so that url("#g") and url(#g) both give g, the bare id that
    // lookups take.
    if (!inner.empty() && inner[0] == '#') inner.erase(0, 1);
    spec.url = inner;
    if (close != std::string::npos) {
      const std::string rest = trim_whitespace(std::string_view(t).substr(close + 1));
      if (!rest.empty()) {
        // "url(#g) red" keeps g as the url and red as the fallback colour. A fallback of none, or
        // one that cannot be read, sets neither flag, and apply_paint then stores a transparent
        // colour.
        const std::string lower_rest = ascii_lower(rest);
        if (lower_rest == "currentcolor") {
          spec.current_color = true;
        } else if (lower_rest != "none" && parse_color(rest, spec.color)) {
          spec.has_color = true;
        }
      }
    }
    return spec;
  }
  if (parse_color(t, spec.color)) spec.has_color = true;
  return spec;
}

// Converts a length to user units at 96 per inch: 12pt gives 16 and 2.54cm gives 96. White space
// is removed first, so "12 px" reads as 12. Empty text, percentages and text without a number give
// 0, and a number with no unit listed here is returned unscaled.
double parse_length(std::string_view text, double font_size) {
  std::string s;
  for (char ch : text)
    if (!is_ascii_space(ch)) s.push_back(ch);
  s = ascii_lower(s);
  if (s.empty() || s.back() == '%') return 0;
  const double v = leading_number(s).value_or(0.0);
  if (ends_with(s, "px")) return v;
  if (ends_with(s, "pt")) return v * 96.0 / 72.0;
  if (ends_with(s, "pc")) return v * 16.0;
  if (ends_with(s, "in")) return v * 96.0;
  if (ends_with(s, "cm")) return v * 96.0 / 2.54;
  if (ends_with(s, "mm")) return v * 96.0 / 25.4;
  if (ends_with(s, "em")) return v * font_size;
  if (ends_with(s, "ex")) return v * font_size * 0.5;
  return v;
}

// Collects the numbers in the text and steps over everything else, one character at a time: "10px
// 5" gives 10 and 5. It does not report errors.
std::vector<double> parse_number_list(std::string_view text) {
  std::vector<double> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char ch = text[pos];
    if (is_ascii_space(ch) || ch == ',') {
      ++pos;
      continue;
    }
    std::size_t used = 0;
    auto v = leading_number(text.substr(pos), &used);
    // The test on `used` guarantees that the position moves forward on each pass.
    if (v && used > 0) {
      out.push_back(*v);
      pos += used;
    } else {
      ++pos;
    }
  }
  return out;
}

// True from two numbers up; a single number or a missing value gives false.
bool attr_has_number_list(const Node& node, std::string_view name) {
  const Attr* a = find_attr(node, name);
  if (!a || !a->has_value) return false;
  return parse_number_list(a->value).size() > 1;
}

// Reads words until the first one that is not a known keyword and takes it as the size, with the
// remaining text as the family. Everything is gathered in locals that start at the reset values
// and is written to the style in one go at the end, so a declaration without a size or family
// changes nothing.
static void apply_font_shorthand(std::string_view value, double parent_size, ComputedStyle& s) {
  const std::string t = trim_whitespace(value);
  std::size_t i = 0;
  int style = 0, weight = 400;
  bool small_caps = false;
  int stretch_class = 5;
  double stretch_pct = 100;
  while (i < t.size()) {
    while (i < t.size() && is_ascii_space(t[i])) ++i;
    std::size_t j = i;
    while (j < t.size() && !is_ascii_space(t[j])) ++j;
    const std::string word = ascii_lower(std::string_view(t).substr(i, j - i));
    // Nothing to do, as the locals already hold the normal values.
    if (word == "normal") {
    } else if (word == "italic") {
      style = 1;
    } else if (word == "oblique") {
      style = 2;
    } else if (word == "small-caps") {
      small_caps = true;
    } else if (word == "bold") {
      weight = 700;
    } else if (word == "bolder" || word == "lighter") {
      // The style still holds the inherited weight here, because the font-weight row comes later.
      // From 400, bolder gives 700 and lighter gives 100.
      weight = word == "bolder" ? (s.font_weight < 350 ? 400 : s.font_weight < 550 ? 700 : std::max(s.font_weight, 900))
                                : (s.font_weight < 100 ? s.font_weight : s.font_weight < 550 ? 100
                                                                        : s.font_weight < 750 ? 400 : 700);
    } else if (word.size() == 3 && word[1] == '0' && word[2] == '0' && word[0] >= '1' && word[0] <= '9') {
      // Recognises 100, 200 and so on up to 900; other numbers go on to the size branch.
      weight = (word[0] - '0') * 100;
    } else if (word.find("condensed") != std::string::npos || word.find("expanded") != std::string::npos) {
      parse_font_stretch(word, stretch_class, stretch_pct);
    } else {
      // The size (with an optional line height), then the family list.
      const std::size_t slash = word.find('/');
      // For "12px/1.5" the size is "12px"; the line height is dropped.
      const std::string size = slash == std::string::npos ? word : word.substr(0, slash);
      // Cut from the original text, not the lower-cased word, so family names keep their case and
      // commas.
      std::string family = trim_whitespace(std::string_view(t).substr(j));
      if (family.empty()) return;  // no family: the declaration is invalid
      s.font_size = font_size_value(size, parent_size);
      s.font_family = std::move(family);
      s.font_style = style;
      s.font_weight = weight;
      s.small_caps = small_caps;
      s.stretch_class = stretch_class;
      s.stretch_pct = stretch_pct;
      // The shorthand also resets kerning, which the kerning rows further down the table can
      // change again.
      s.kerning = true;
      return;
    }
    i = j;
  }
}

// Returns a size in user units. Empty, unreadable, infinite and negative values fall back to the
// parent's size, so the result can replace the current size without a check.
double font_size_value(std::string_view value, double parent_size) {
  // Absolute-size keywords scale the medium size of 16 px as CSS does;
  // relative ones step by 1.2.
  static constexpr std::pair<std::string_view, double> kKeywords[] = {
      {"large", 1.2},    {"larger", 0},   {"medium", 1.0},     {"small", 8.0 / 9},   {"smaller", 0},
      {"x-large", 1.5},  {"x-small", 0.75}, {"xx-large", 2.0}, {"xx-small", 0.6},   {"xxx-large", 3.0},
  };
  const std::string t = trim_lower(value);
  if (t.empty()) return parent_size;
  for (const auto& [name, factor] : kKeywords) {
    if (t != name) continue;
    // The two relative keywords return before the factor is used, which is why their table entries
    // can hold 0. From a parent of 20, larger gives 24.
    if (t == "larger") return parent_size * 1.2;
    if (t == "smaller") return parent_size / 1.2;
    return 16.0 * factor;
  }
  const std::optional<double> n = leading_number(t);
  if (!n || !std::isfinite(*n) || *n < 0) return parent_size;
  // Percentages are taken here because parse_length returns 0 for them: 150% of a parent size of
  // 20 is 30.
  if (t.back() == '%') return parent_size * *n / 100.0;
  // This test has to come before parse_length, which would match the last two letters as em and
  // scale by the parent's size.
  if (t.ends_with("rem")) return 16.0 * *n;
  // An em in a font size refers to the parent's size, since the element's own is what is being
  // worked out.
  return parse_length(t, parent_size);
}

namespace {

// ---------------------------------------------------------------------------
// The properties a computed style reads, in the order they are applied: later
// rows read what earlier ones set (fill and stroke take the colour, the font
// longhands override the shorthand, lengths in em take the element's own
// font size, so the font comes before every length). An
// inherited property starts from the parent's value; one that is not starts
// from its initial value. Each row's reader leaves an invalid value ignored.
// ---------------------------------------------------------------------------

struct StyleProperty {
  // Used as the key for both the style map and the attribute, so it is written in lower case.
  std::string_view name;
  bool inherited;
  // Receives the text as found, so each reader trims and lower-cases for itself. The parent is
  // passed beside the style because `s` may already have been changed by earlier rows.
  void (*apply)(const std::string& value, const ComputedStyle& parent, ComputedStyle& s);
  // Called without a null check for rows where `inherited` is false, so such a row must supply it.
  void (*initial)(ComputedStyle& s);  // for a property that is not inherited
};

// Gives 1 for the context's fill, 2 for its stroke and 0 for other text; on 0 the caller goes on
// to read an ordinary paint.
std::int8_t context_paint_kind(const std::string& v) {
  const std::string t = trim_lower(v);
  return t == "context-fill" ? 1 : t == "context-stroke" ? 2 : 0;
}

void apply_dash_array(const std::string& v, ComputedStyle& s) {
  const std::string t = trim_lower(v);
  // Cleared before parsing, so an inherited pattern does not survive an invalid list: the line
  // becomes solid.
  s.dash_array.clear();
  if (t.empty() || t == "none") return;
  // Lengths or percentages separated by commas and/or white space; any
  // invalid or negative item makes the whole list invalid (solid).
  std::vector<double> nums;
  bool invalid = false;
  std::string item;
  // Ends the current item. It runs at each separator and once after the loop for the last item,
  // and ignores the empty items that repeated separators produce.
  auto flush = [&]() {
    if (item.empty()) return;
    const auto n = style_length(item, s, LengthAxis::other);
    if (!n || *n < 0) invalid = true;
    else nums.push_back(*n);
    item.clear();
  };
  for (char ch : v) {
    if (ch == ',' || is_ascii_space(ch)) flush();
    else item.push_back(ch);
  }
  flush();
  bool negative = invalid, positive = false;
  // A list of zeros alone is also treated as solid; at least one entry has to be above 0.
  for (double n : nums) {
    if (n > 0) positive = true;
  }
  if (!negative && positive) {
    for (double n : nums) s.dash_array.push_back(static_cast<float>(n));
    // Dashes and gaps alternate, so an odd list is repeated to make pairs: 5 3 1 becomes 5 3 1 5 3
    // 1. The count is taken before the loop because the array grows inside it.
    if (s.dash_array.size() % 2 == 1) {
      const std::size_t k = s.dash_array.size();
      for (std::size_t i = 0; i < k; ++i) s.dash_array.push_back(s.dash_array[i]);
    }
  }
}

void apply_paint_order(const std::string& v, ComputedStyle& s) {
  // The named layers first, in their order; the others after, in the default order.
  const std::string t = trim_lower(v);
  // Layers are numbered 0 for fill, 1 for stroke and 2 for markers, and this is the order that
  // normal selects.
  std::array<std::int8_t, 3> order{0, 1, 2};
  if (t != "normal") {
    std::vector<std::int8_t> seen;
    bool ok = !t.empty();
    std::size_t i = 0;
    while (i < t.size() && ok) {
      while (i < t.size() && is_ascii_space(t[i])) ++i;
      const std::size_t from = i;
      while (i < t.size() && !is_ascii_space(t[i])) ++i;
      const std::string word = t.substr(from, i - from);
      if (word.empty()) break;
      const std::int8_t k = word == "fill" ? 0 : word == "stroke" ? 1 : word == "markers" ? 2 : -1;
      // An unknown word or a repeated layer makes the value invalid. It also keeps the list to
      // three entries at most.
      if (k < 0 || std::find(seen.begin(), seen.end(), k) != seen.end()) ok = false;
      else seen.push_back(k);
    }
    if (!ok) order = s.paint_order;  // an invalid value is ignored
    else {
      // Appends the layers not named, lowest number first: "markers" alone becomes markers, fill,
      // stroke.
      for (std::int8_t k = 0; k < 3; ++k)
        if (std::find(seen.begin(), seen.end(), k) == seen.end()) seen.push_back(k);
      for (int j = 0; j < 3; ++j) order[j] = seen[j];
    }
  }
  s.paint_order = order;
}

void apply_font_weight(const std::string& v, ComputedStyle& s) {
  const std::string t = trim_lower(v);
  if (t.empty()) return;
  // Starting from the current weight means that text matching no branch leaves it unchanged.
  int w = s.font_weight;
  if (t == "bold") {
    w = 700;
  } else if (t == "normal") {
    w = 400;
  } else if (t == "lighter") {  // the CSS relative weights
    w = s.font_weight < 100 ? s.font_weight : s.font_weight < 550 ? 100 : s.font_weight < 750 ? 400 : 700;
  } else if (t == "bolder") {
    w = s.font_weight < 350 ? 400 : s.font_weight < 550 ? 700 : std::max(s.font_weight, 900);
  } else if (auto n = leading_number(t); n && std::isfinite(*n) && std::fabs(*n) < 1e9) {
    // The bound of 1e9 tested above makes sure the rounded number fits an int.
    w = static_cast<int>(std::lround(*n));
  }
  // Weights below 1 are ignored and those above 1000 are capped: 0 changes nothing, 1200 becomes
  // 1000.
  if (w >= 1) s.font_weight = std::min(w, 1000);
}

void apply_text_decoration(const std::string& v, ComputedStyle& s) {
  // Space-separated lines, or none; anything else leaves the value as it was.
  const std::string t = ascii_lower(v);
  // One bit per line: 1 under, 2 over, 4 through, so "underline overline" gives 3.
  int bits = 0;
  bool valid = true, none = false;
  std::size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && is_ascii_space(t[i])) ++i;
    std::size_t j = i;
    while (j < t.size() && !is_ascii_space(t[j])) ++j;
    const std::string_view word = std::string_view(t).substr(i, j - i);
    if (word.empty()) break;
    if (word == "underline") bits |= 1;
    else if (word == "overline") bits |= 2;
    else if (word == "line-through") bits |= 4;
    else if (word == "none") none = true;
    else if (word != "blink") valid = false;
    i = j;
  }
  // The new set replaces the inherited one instead of adding to it, and none overrides lines named
  // beside it.
  if (valid) s.decoration = none ? 0 : bits;
}

// data-norv-hscale / vscale: a percentage above 0.
void apply_scale_step(const std::string& v, double& field) {
  // The field is a factor and the text a percentage, so 150 is stored as 1.5. Unreadable text
  // falls back to the current factor times 100, which leaves the field as it was.
  const double val = leading_number(trim_whitespace(v)).value_or(field * 100.0);
  if (std::isfinite(val) && val > 0) field = val / 100.0;
}

// Kinds 1 and 2 stand for super and sub and carry no distance; kind 3 means an explicit distance
// in `baseline_shift`. The row's initial function has zeroed both fields before this runs, so
// branches that set nothing mean no shift.
void apply_baseline_shift(const std::string& v, ComputedStyle& s) {
  const std::string t = trim_lower(v);
  if (t == "super") {
    s.baseline_shift_kind = 1;
  } else if (t == "sub") {
    s.baseline_shift_kind = 2;
  } else if (t.empty() || t == "baseline" || t == "0" || t == "0px" || t == "initial") {
    // stays 0
  } else if (t.back() == '%') {
    const double pct = leading_number(t).value_or(0.0);
    if (pct != 0) {
      s.baseline_shift_kind = 3;
      // At a font size of 20, 50% gives 10. The font rows have already run, so this is the
      // element's own size.
      s.baseline_shift = pct / 100.0 * s.font_size;
    }
  } else {
    const double len = parse_length(v, s.font_size);
    // parse_length returns 0 for text it cannot read, so such text also ends as no shift.
    if (len != 0) {
      s.baseline_shift_kind = 3;
      s.baseline_shift = len;
    }
  }
}

using P = const ComputedStyle&;
using S = ComputedStyle&;
using V = const std::string&;

// A new row belongs after the rows whose fields it reads, and a longhand after its shorthand.
// Where several rows write the same field, as the kerning ones do, the last one that the element
// sets decides.
constexpr StyleProperty kStyleProperties[] = {
    {"color", true, [](V v, P, S s) { parse_color(v, s.color); }, nullptr},
    // The font shorthand: [style] [variant] [weight] [stretch] size[/line-height]
    // family; it resets the font properties it does not name. The longhands
    // read after it override it.
    {"font", true, [](V v, P parent, S s) { apply_font_shorthand(v, parent.font_size, s); }, nullptr},
    {"font-family", true,
     [](V v, P, S s) {
       // A blank value is ignored, leaving the family inherited or set by the shorthand.
       std::string t = trim_whitespace(v);
       if (!t.empty()) s.font_family = std::move(t);
     },
     nullptr},
    {"font-size", true, [](V v, P parent, S s) { s.font_size = font_size_value(v, parent.font_size); }, nullptr},
    {"font-size-adjust", true,
     [](V v, P, S s) {
       const std::string t = trim_lower(v);
       if (t == "none") {
         s.font_size_adjust = 0;
       } else if (std::size_t used = 0; auto n = leading_number(t, &used)) {
         // The number must use up the whole text, so a unit or percent sign makes the value
         // invalid. 0 has the same effect as none.
         if (used == t.size() && std::isfinite(*n) && *n >= 0) s.font_size_adjust = *n;
       }
     },
     nullptr},
    {"font-weight", true, [](V v, P, S s) { apply_font_weight(v, s); }, nullptr},
    {"font-style", true,
     [](V v, P, S s) {
       const std::string t = trim_lower(v);
       // The prefix test accepts oblique with an angle after it. For inherit the field is left
       // alone, while other words mean upright.
       if (t != "inherit") s.font_style = t == "italic" ? 1 : t.starts_with("oblique") ? 2 : 0;
     },
     nullptr},
    {"font-stretch", true,
     [](V v, P, S s) {
       // narrower and wider step one width class from the inherited one.
       static constexpr double kClassPercent[9] = {50, 62.5, 75, 87.5, 100, 112.5, 125, 150, 200};
       const std::string t = trim_lower(v);
       if (t == "narrower" || t == "wider") {
         // Classes run from 1 to 9 with 5 as normal width, and the step stops at the ends. From
         // class 5, narrower gives class 4 and 87.5 percent.
         s.stretch_class = std::clamp(s.stretch_class + (t == "wider" ? 1 : -1), 1, 9);
         s.stretch_pct = kClassPercent[s.stretch_class - 1];
       } else {
         parse_font_stretch(v, s.stretch_class, s.stretch_pct);
       }
     },
     nullptr},
    {"font-variation-settings", true, [](V v, P, S s) { s.variation_axes = parse_font_variation_settings(v); },
     nullptr},
    {"fill", true,
     [](V v, P, S s) {
       // Assigned even when it is 0: an element with its own colour must drop a context paint
       // inherited from its parent. For a context paint the none, url and colour fields are left
       // as they are.
       s.fill_context = context_paint_kind(v);
       if (!s.fill_context) apply_paint(v, s, s.fill_none, s.fill_url, s.fill_color);
     },
     nullptr},
    {"fill-opacity", true, [](V v, P, S s) { s.fill_opacity = clamp01(parse_number_or_percent(v, s.fill_opacity)); },
     nullptr},
    {"fill-rule", true, [](V v, P, S s) { s.fill_evenodd = trim_lower(v) == "evenodd"; }, nullptr},
    {"stroke", true,
     [](V v, P, S s) {
       s.stroke_context = context_paint_kind(v);
       if (!s.stroke_context) apply_paint(v, s, s.stroke_none, s.stroke_url, s.stroke_color);
     },
     nullptr},
    {"stroke-opacity", true,
     [](V v, P, S s) { s.stroke_opacity = clamp01(parse_number_or_percent(v, s.stroke_opacity)); }, nullptr},
    {"stroke-width", true,
     [](V v, P, S s) {
       // A negative or unreadable width keeps the inherited one; 0 is a valid width.
       if (auto n = style_length(v, s, LengthAxis::other); n && *n >= 0) s.stroke_width = *n;
     },
     nullptr},
    {"stroke-linecap", true,
     [](V v, P, S s) {
       const std::string t = trim_lower(v);
       s.linecap = t == "round" ? 1 : t == "square" ? 2 : 0;
     },
     nullptr},
    {"stroke-linejoin", true,
     [](V v, P, S s) {
       // miter-clip and arcs draw as miter where they are not supported.
       const std::string t = trim_lower(v);
       if (t == "round") s.linejoin = 1;
       else if (t == "bevel") s.linejoin = 2;
       else if (t == "miter" || t == "miter-clip" || t == "arcs") s.linejoin = 0;
     },
     nullptr},
    {"stroke-miterlimit", true,
     [](V v, P, S s) {
       // A number of at least 1; anything else (a percentage, a length) is invalid.
       std::size_t used = 0;
       const std::string t = trim_whitespace(v);
       // Comparing the characters used with the whole length is what rejects "4px" and "4%".
       if (auto n = leading_number(t, &used); n && used == t.size() && *n >= 1) s.miter_limit = *n;
     },
     nullptr},
    {"stroke-dashoffset", true,
     [](V v, P, S s) {
       // Unlike the width, the offset may be negative.
       if (auto n = style_length(v, s, LengthAxis::other)) s.dash_offset = *n;
     },
     nullptr},
    {"stroke-dasharray", true, [](V v, P, S s) { apply_dash_array(v, s); }, nullptr},
    {"paint-order", true, [](V v, P, S s) { apply_paint_order(v, s); }, nullptr},
    {"image-rendering", true,
     [](V v, P, S s) {
       const std::string t = trim_lower(v);
       if (t == "optimizespeed" || t == "pixelated" || t == "crisp-edges")
         s.pixelated = true;
       else if (t == "auto" || t == "optimizequality" || t == "smooth" || t == "high-quality")
         s.pixelated = false;
     },
     nullptr},
    {"visibility", true,
     [](V v, P, S s) {
       // The flag is inherited, so a child of a hidden parent can set it back with visible. Other
       // words leave it unchanged.
       const std::string t = trim_lower(v);
       if (t == "hidden" || t == "collapse")
         s.visible = false;
       else if (t == "visible")
         s.visible = true;
     },
     nullptr},
    {"marker", true,
     [](V v, P, S s) {
       // Sets all three positions at once. The separate marker rows come next, so they can replace
       // single positions.
       const std::string id = marker_id(v);
       s.marker_end = id;
       s.marker_mid = id;
       s.marker_start = id;
     },
     nullptr},
    {"marker-start", true, [](V v, P, S s) { s.marker_start = marker_id(v); }, nullptr},
    {"marker-mid", true, [](V v, P, S s) { s.marker_mid = marker_id(v); }, nullptr},
    {"marker-end", true, [](V v, P, S s) { s.marker_end = marker_id(v); }, nullptr},
    {"text-anchor", true,
     [](V v, P, S s) {
       const std::string t = trim_lower(v);
       s.text_anchor = t == "middle" ? 1 : t == "end" ? 2 : 0;
     },
     nullptr},
    {"text-decoration", true, [](V v, P, S s) { apply_text_decoration(v, s); }, nullptr},
    {"text-transform", true,
     [](V v, P, S s) {
       const std::string t = trim_lower(v);
       s.text_transform = t == "uppercase" ? 1 : t == "lowercase" ? 2 : 0;
     },
     nullptr},
    {"font-variant", true,
     [](V v, P, S s) {
       const std::string t = trim_lower(v);
       // Finds the word anywhere in the value, so it may stand among other variant keywords. A
       // value without it turns small caps off.
       if (t != "inherit") s.small_caps = t.find("small-caps") != std::string::npos;
     },
     nullptr},
    {"letter-spacing", true,
     [](V v, P, S s) {
       const std::string t = trim_lower(v);
       // An em here is the element's own font size. The keyword normal is caught first and means
       // no extra space.
       s.letter_spacing = (t.empty() || t == "normal") ? 0.0 : parse_length(v, s.font_size);
     },
     nullptr},
    {"word-spacing", true,
     [](V v, P, S s) {
       const std::string t = trim_lower(v);
       s.word_spacing = (t.empty() || t == "normal") ? 0.0 : parse_length(v, s.font_size);
     },
     nullptr},
    {"kerning", true,
     [](V v, P, S s) {  // the older property: auto, or a length where 0 turns kerning off
       // A length other than 0 changes nothing, because this style keeps only an on or off state.
       const std::string t = trim_lower(v);
       if (t == "auto")
         s.kerning = true;
       else if (auto n = leading_number(t); n && *n == 0)
         s.kerning = false;
     },
     nullptr},
    {"font-kerning", true,
     [](V v, P, S s) {
       // Runs after the older kerning row and so overrides it when the element has both.
       const std::string t = trim_lower(v);
       if (t == "none")
         s.kerning = false;
       else if (t == "normal" || t == "auto")
         s.kerning = true;
     },
     nullptr},
    {"data-norv-kerning", true,
     [](V v, P, S s) {
       const std::string t = trim_lower(v);
       if (t == "off" || t == "none" || t == "0")
         s.kerning = false;
       else if (t == "auto" || t == "normal")
         s.kerning = true;
     },
     nullptr},
    {"data-norv-hscale", true, [](V v, P, S s) { apply_scale_step(v, s.hscale); }, nullptr},
    {"data-norv-vscale", true, [](V v, P, S s) { apply_scale_step(v, s.vscale); }, nullptr},
    {"writing-mode", true,
     [](V v, P, S s) {
       const std::string t = trim_lower(v);
       if (t == "tb" || t == "tb-rl" || t == "vertical-rl" || t == "vertical-lr") {
         s.vertical_text = true;
         // Records which family of names asked for vertical text: true for the two tb names, false
         // for the vertical-* ones. Horizontal modes clear both flags, and unknown words keep the
         // inherited mode.
         s.legacy_vertical = t == "tb" || t == "tb-rl";
       } else if (t == "lr" || t == "lr-tb" || t == "rl" || t == "rl-tb" || t == "horizontal-tb") {
         s.vertical_text = false;
         s.legacy_vertical = false;
       }
     },
     nullptr},
    {"text-orientation", true,
     [](V v, P, S s) {
       const std::string t = trim_lower(v);
       if (t == "mixed") s.text_orientation = 0;
       else if (t == "upright") s.text_orientation = 1;
       else if (t == "sideways" || t == "sideways-right") s.text_orientation = 2;
     },
     nullptr},
    // The older spelling of the same choice.
    {"glyph-orientation-vertical", true,
     [](V v, P, S s) {
       // Writes the same field as text-orientation and comes after it, so it decides when both are
       // given. An angle of 0 maps to upright and 90 to sideways.
       const std::string t = trim_lower(v);
       if (t == "auto") s.text_orientation = 0;
       else if (t == "0" || t == "0deg") s.text_orientation = 1;
       else if (t == "90" || t == "90deg") s.text_orientation = 2;
     },
     nullptr},
    {"direction", true,
     [](V v, P, S s) {
       const std::string t = trim_lower(v);
       if (t == "rtl" || t == "ltr") s.direction_rtl = t == "rtl";
     },
     nullptr},
    {"alignment-baseline", false,
     [](V v, P parent, S s) {
       std::string t = trim_lower(v);
       // The initial function has already emptied this field in `s`, so inherit has to fetch the
       // value from the parent.
       s.alignment_baseline = t == "inherit" ? parent.alignment_baseline : std::move(t);
     },
     [](S s) { s.alignment_baseline.clear(); }},
    {"baseline-shift", false, [](V v, P, S s) { apply_baseline_shift(v, s); },
     [](S s) {
       // Both fields are reset together, so a distance copied from the parent cannot remain behind
       // a kind of 0.
       s.baseline_shift_kind = 0;
       s.baseline_shift = 0;
     }},
};

}  // namespace

// Applies one element's declarations on top of its parent's finished style. For a nested element
// the caller works from the root down, passing each result on as the next parent; `default_style`
// serves as the start.
ComputedStyle computed_style(const ComputedStyle& parent, const Node& node) {
  // The copy is what inheritance consists of: an inherited row the element does not set is left
  // untouched from here on.
  ComputedStyle s = parent;
  const Attr* style_attr = find_attr(node, "style");
  // Parsed once for all rows. Without a style attribute the map is empty and style_value goes
  // straight to the plain attributes.
  const StyleMap map = style_attr && style_attr->has_value ? parse_style(style_attr->value) : StyleMap{};
  for (const StyleProperty& property : kStyleProperties) {
    // Runs before the lookup and whether or not the element sets the property, so the parent's
    // value does not leak into a property that is not inherited.
    if (!property.inherited) property.initial(s);
    if (const auto v = style_value(map, node, property.name)) property.apply(std::string(*v), parent, s);
  }
  // xml:space is an attribute, not a style property.
  if (const Attr* a = find_attr(node, "space"); a && a->has_value) s.space_preserve = trim_lower(a->value) == "preserve";
  return s;
}

}  // namespace svgscene
