// The filter property's list form: url() references and the CSS filter
// functions (blur, brightness, contrast, drop-shadow, grayscale, hue-rotate,
// invert, opacity, saturate, sepia), each one stage of a chain whose output
// feeds the next. The functions work on sRGB values, as their matrices are
// defined.
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scene/core/number_text.h"
#include "scene/render/filter_effects.h"
#include "scene/render/lengths.h"
#include "scene/core/style_values.h"

namespace svgscene {

namespace {

bool is_space_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Splits the arguments of one function at blanks outside parentheses.
std::vector<std::string> split_args(std::string_view text) {
  // A comma separates just like a blank, and runs of separators give no empty piece. Inside
  // parentheses both are kept, so "rgb(1, 2, 3) 2px 4px" splits into three pieces with the colour
  // whole.
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  for (char c : text) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (depth == 0 && (is_space_char(c) || c == ',')) {
      if (!cur.empty()) out.push_back(std::move(cur));
      // The string may just have been moved from; clearing it gives it a known empty state for the
      // next piece.
      cur.clear();
      continue;
    }
    cur.push_back(c);
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// <number> | <percentage>, non-negative; the default when empty.
std::optional<double> number_or_percentage(const std::string& arg, double def) {
  const std::string t = trim_whitespace(arg);
  if (t.empty()) return def;
  const bool pct = t.back() == '%';
  const std::string num = pct ? t.substr(0, t.size() - 1) : t;
  double v = 0;
  const std::size_t used = scan_decimal(num, v);
  // The number has to fill the whole text: "1.5x" and a lone "%" are refused, and so is "-0.1".
  // "150%" passes and comes back as 1.5.
  if (used == 0 || used != num.size() || v < 0) return std::nullopt;
  return pct ? v / 100 : v;
}

// <length>: any CSS length unit, or a plain number in user units as SVG
// presentation attributes allow.
std::optional<double> css_length(const std::string& arg) {
  const std::string t = trim_whitespace(arg);
  // No reference length is at hand for a percentage, so it is refused before the general length
  // parser sees it.
  if (t.empty() || t.back() == '%') return std::nullopt;
  return parse_css_length(t, LengthBasis{}, LengthAxis::other);
}

// <angle> in degrees: deg, grad, rad, turn; a bare number as degrees.
std::optional<double> css_angle(const std::string& arg) {
  const std::string t = trim_whitespace(arg);
  // No argument means no rotation, while text that does not start with a number is an error.
  if (t.empty()) return 0.0;
  double v = 0;
  const std::size_t used = scan_decimal(t, v);
  if (used == 0) return std::nullopt;
  const std::string unit = ascii_lower(t.substr(used));
  // A full circle is 360 degrees, 400 grad or one turn, so "100grad" gives 90 and "0.5turn" gives
  // 180.
  if (unit.empty() || unit == "deg") return v;
  if (unit == "grad") return v * 0.9;
  if (unit == "rad") return v * 180 / kPi;
  if (unit == "turn") return v * 360;
  return std::nullopt;
}

// Fills f from one function, whose name must already be in lower case. A false return can leave f
// partly written, so the caller has to drop it. An argument too many is an error and is not
// ignored.
bool parse_one(const std::string& name, const std::string& args, FilterFunction& f) {
  using K = FilterFunction::Kind;
  const std::vector<std::string> a = split_args(args);
  // Shared by the functions that take at most one number or percentage. The clamp makes
  // "grayscale(150%)" end as 1, while "brightness(150%)" keeps 1.5 because it may go past full
  // strength.
  auto amount = [&](K kind, double def, bool clamp_to_one) {
    if (a.size() > 1) return false;
    const std::optional<double> v = number_or_percentage(a.empty() ? std::string() : a[0], def);
    if (!v) return false;
    f.kind = kind;
    f.amount = clamp_to_one ? std::min(*v, 1.0) : *v;
    return true;
  };
  if (name == "blur") {
    if (a.size() > 1) return false;
    f.kind = K::blur;
    if (a.empty()) return true;
    const std::optional<double> v = css_length(a[0]);
    if (!v || *v < 0) return false;
    f.amount = *v;
    return true;
  }
  if (name == "brightness") return amount(K::brightness, 1, false);
  if (name == "contrast") return amount(K::contrast, 1, false);
  if (name == "grayscale") return amount(K::grayscale, 1, true);
  if (name == "invert") return amount(K::invert, 1, true);
  if (name == "opacity") return amount(K::opacity, 1, true);
  if (name == "saturate") return amount(K::saturate, 1, false);
  if (name == "sepia") return amount(K::sepia, 1, true);
  if (name == "hue-rotate") {
    if (a.size() > 1) return false;
    const std::optional<double> v = css_angle(a.empty() ? std::string() : a[0]);
    if (!v) return false;
    f.kind = K::hue_rotate;
    f.amount = *v;
    return true;
  }
  if (name == "drop-shadow") {
    // A colour (first or last) and two or three lengths.
    f.kind = K::drop_shadow;
    std::vector<double> lengths;
    bool have_color = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Each piece is tried as a length first; what is not one has to be the colour. With the
      // colour held to either end, the lengths form one run: "red 2px 3px 4px" gives dx 2, dy 3
      // and blur 4.
      if (std::optional<double> l = css_length(a[i])) {
        lengths.push_back(*l);
        continue;
      }
      // The colour comes first or last.
      if (have_color || (i != 0 && i + 1 != a.size())) return false;
      const std::string c = trim_whitespace(a[i]);
      if (ascii_lower(c) == "currentcolor") {
        f.current_color = true;
      } else {
        std::uint32_t col = 0;
        if (!parse_color(c, col)) return false;
        f.color = col;
        f.current_color = false;
      }
      have_color = true;
    }
    if (lengths.size() < 2 || lengths.size() > 3) return false;
    f.dx = lengths[0];
    f.dy = lengths[1];
    f.amount = lengths.size() == 3 ? lengths[2] : 0;
    // Offsets may be negative, moving the shadow left or up, but a negative blur fails the
    // function.
    return f.amount >= 0;
  }
  return false;
}

// A matrix is four rows of five, for red, green, blue and alpha out, and the fifth entry of a row
// is a constant that is added. The diagonal is therefore at 0, 6, 12 and 18.
std::array<float, 20> identity_matrix() {
  std::array<float, 20> m{};
  m[0] = m[6] = m[12] = m[18] = 1;
  return m;
}

// The full-strength colour rows of the tone functions.
constexpr double kGrayscaleTone[3][3] = {{0.2126, 0.7152, 0.0722}, {0.2126, 0.7152, 0.0722}, {0.2126, 0.7152, 0.0722}};
constexpr double kSepiaTone[3][3] = {{0.393, 0.769, 0.189}, {0.349, 0.686, 0.168}, {0.272, 0.534, 0.131}};

// The colour matrix taking `amount` of the way from the identity to `tone`.
std::array<float, 20> tone_matrix(const double tone[3][3], double amount) {
  // Each entry moves in a straight line between the two matrices. For grayscale at 0.5 the first
  // is 0.2126 + (1 - 0.2126) * 0.5 = 0.6063 and the next 0.7152 - 0.7152 * 0.5 = 0.3576, so the
  // row still sums to 1.
  const double g = 1 - amount;
  std::array<float, 20> m = identity_matrix();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r * 5 + c] = static_cast<float>(tone[r][c] + ((r == c ? 1.0 : 0.0) - tone[r][c]) * g);
  return m;
}

}  // namespace

// One bad function makes the entire list fail, and out may then hold the functions read before it.
// Empty text and a word without parentheses, such as "none", fail too.
bool parse_filter_functions(std::string_view text, std::vector<FilterFunction>& out) {
  out.clear();
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && is_space_char(text[i])) ++i;
    if (i >= text.size()) break;
    const std::size_t open = text.find('(', i);
    if (open == std::string_view::npos) return false;
    // Trimming accepts a blank before the parenthesis. Stray text between two functions becomes
    // part of the next name, which is then unknown and fails.
    const std::string name = ascii_lower(trim_whitespace(text.substr(i, open - i)));
    // The matching parenthesis (colours inside drop-shadow nest).
    int depth = 0;
    std::size_t close = open;
    for (; close < text.size(); ++close) {
      if (text[close] == '(') ++depth;
      if (text[close] == ')' && --depth == 0) break;
    }
    if (close >= text.size()) return false;
    FilterFunction f;
    if (name == "url") {
      f.kind = FilterFunction::Kind::url;
      f.url = parse_paint(text.substr(i, close + 1 - i)).url;
    } else if (name.empty() || !parse_one(name, std::string(text.substr(open + 1, close - open - 1)), f)) {
      return false;
    }
    out.push_back(std::move(f));
    i = close + 1;
  }
  return !out.empty();
}

// Wraps input in one filter node, so a chain is built by passing each result as the next input. A
// url entry gets no node here and hands the input back unchanged.
gfx::ImageFilterPtr filter_function_graph(const FilterFunction& f, gfx::ImageFilterPtr input,
                                          std::uint32_t current_color) {
  namespace IF = gfx::ImageFilters;
  using K = FilterFunction::Kind;
  const double a = f.amount;
  switch (f.kind) {
    case K::blur: return IF::Blur(a, a, std::move(input), nullptr);
    case K::drop_shadow: {
      const std::uint32_t color = f.current_color ? current_color : f.color;
      return IF::DropShadow(f.dx, f.dy, a, a, color, std::move(input), nullptr);
    }
    case K::brightness: {
      std::array<float, 20> m{};
      m[0] = m[6] = m[12] = static_cast<float>(a);
      m[18] = 1;
      return IF::ColorMatrix(m, std::move(input), nullptr);
    }
    case K::contrast: {
      std::array<float, 20> m{};
      m[0] = m[6] = m[12] = static_cast<float>(a);
      // The constant keeps mid grey fixed: at a = 2 it is -0.5, so 0.5 maps to 2 * 0.5 - 0.5 =
      // 0.5, while 0.75 is pushed to 1.
      m[4] = m[9] = m[14] = static_cast<float>(0.5 - 0.5 * a);
      m[18] = 1;
      return IF::ColorMatrix(m, std::move(input), nullptr);
    }
    case K::grayscale: return IF::ColorMatrix(tone_matrix(kGrayscaleTone, a), std::move(input), nullptr);
    case K::sepia: return IF::ColorMatrix(tone_matrix(kSepiaTone, a), std::move(input), nullptr);
    // These matrices are shared with feColorMatrix, where the type names are case-sensitive and
    // the hue angle is in degrees.
    case K::saturate: return IF::ColorMatrix(color_matrix_values("saturate", {a}), std::move(input), nullptr);
    case K::hue_rotate: return IF::ColorMatrix(color_matrix_values("hueRotate", {a}), std::move(input), nullptr);
    case K::invert: {
      std::array<float, 20> m{};
      // Maps v to a + v * (1 - 2a): at 1 this is 1 - v, at 0.5 every colour becomes 0.5, and at 0
      // nothing changes.
      m[0] = m[6] = m[12] = static_cast<float>(1 - 2 * a);
      m[4] = m[9] = m[14] = static_cast<float>(a);
      m[18] = 1;
      return IF::ColorMatrix(m, std::move(input), nullptr);
    }
    case K::opacity: {
      std::array<float, 20> m = identity_matrix();
      m[18] = static_cast<float>(a);
      return IF::ColorMatrix(m, std::move(input), nullptr);
    }
    case K::url: break;
  }
  return input;
}

}  // namespace svgscene
