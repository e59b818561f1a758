/*
 * Converts CSS length text to user units, then uses the results to place transforms and resolve
 * shape outlines. A caller makes a LengthBasis for an element and passes it by reference through
 * the other functions, which keep no state between calls. parse_css_length does the conversion and
 * attr_length adds the attribute lookup and fallback. around_transform_origin and
 * resolved_shape_path both rest on these, so a change in unit handling reaches both. Bad text
 * raises no error: it ends as a fallback, an unchanged matrix or an auto radius.
 */
#include "scene/render/lengths.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "scene/core/style_values.h"

namespace svgscene {

namespace {

bool length_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f'; }

}  // namespace

LengthBasis length_basis(const Ctx& ctx, const ComputedStyle& style) {
  LengthBasis b;
  // Width and height are chosen separately, so a style that sets only one of them still takes the
  // other from the context.
  b.viewport_w = style.viewport_w > 0 ? style.viewport_w : ctx.viewport_w;
  b.viewport_h = style.viewport_h > 0 ? style.viewport_h : ctx.viewport_h;
  b.root_w = ctx.root_w;
  b.root_h = ctx.root_h;
  b.font_size = style.font_size;
  return b;
}

double normalized_diagonal(const LengthBasis& b) {
  return std::sqrt((b.viewport_w * b.viewport_w + b.viewport_h * b.viewport_h) / 2.0);
}

std::optional<double> parse_css_length(std::string_view text, const LengthBasis& b, LengthAxis axis) {
  std::size_t s = 0, e = text.size();
  while (s < e && length_space(text[s])) ++s;
  while (e > s && length_space(text[e - 1])) --e;
  text = text.substr(s, e - s);
  std::size_t used = 0;
  const std::optional<double> num = leading_number(text, &used);
  if (!num || !std::isfinite(*num)) return std::nullopt;
  const double v = *num;
  // Whatever follows the number must match a unit exactly once lower-cased. "10 PX" fails because
  // the inner space stays in the unit.
  const std::string unit = ascii_lower(text.substr(used));
  if (unit.empty() || unit == "px") return v;
  if (unit == "%") {
    const double base = axis == LengthAxis::x ? b.viewport_w : axis == LengthAxis::y ? b.viewport_h
                                                                                      : normalized_diagonal(b);
    return v / 100.0 * base;
  }
  if (unit == "in") return v * 96.0;
  if (unit == "cm") return v * 96.0 / 2.54;
  if (unit == "mm") return v * 96.0 / 25.4;
  // A q is a quarter of a millimetre, and 25.4 * 4 = 101.6 of them make an inch.
  if (unit == "q") return v * 96.0 / 101.6;
  if (unit == "pt") return v * 96.0 / 72.0;
  if (unit == "pc") return v * 16.0;
  if (unit == "em") return v * b.font_size;
  if (unit == "rem") return v * 16.0;
  if (unit == "ex" || unit == "ch") return v * b.font_size / 2.0;
  // The four v* units measure the outermost viewport, while percentages above use the nearest one.
  if (unit == "vw") return v * b.root_w / 100.0;
  if (unit == "vh") return v * b.root_h / 100.0;
  if (unit == "vmin") return v * std::min(b.root_w, b.root_h) / 100.0;
  if (unit == "vmax") return v * std::max(b.root_w, b.root_h) / 100.0;
  return std::nullopt;
}

double attr_length(const Node& node, std::string_view name, const LengthBasis& basis, LengthAxis axis,
                   double fallback) {
  const Attr* a = find_attr(node, name);
  if (!a || !a->has_value) return fallback;
  return parse_css_length(a->value, basis, axis).value_or(fallback);
}

Mat3 around_transform_origin(const Node& node, const Mat3& m, const LengthBasis& b) {
  const Attr* attr = find_attr(node, "transform-origin");
  // An identity matrix stays the identity around any origin, so the parsing can be skipped.
  if (!attr || !attr->has_value || is_identity(m)) return m;
  std::vector<std::string> words;
  std::string cur;
  for (char ch : attr->value) {
    if (length_space(ch)) {
      if (!cur.empty()) words.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it must be cleared before the next word
      // is collected.
      cur.clear();
    } else {
      cur.push_back(ch);
    }
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  // A third word is accepted but has no effect on this 2D matrix.
  if (words.empty() || words.size() > 3) return m;
  auto lower = [](const std::string& w) { return ascii_lower(w); };
  auto vertical = [&](const std::string& w) { return lower(w) == "top" || lower(w) == "bottom"; };
  auto horizontal = [&](const std::string& w) { return lower(w) == "left" || lower(w) == "right"; };
  std::string wx = words[0], wy = words.size() > 1 ? words[1] : std::string("center");
  // A lone "top" means "center top". With a 200 by 100 viewport the origin becomes (100, 0).
  if (words.size() == 1 && vertical(wx)) std::swap(wx, wy);
  // Keywords may come in either order: "top left" and "center left" are both swapped so that x
  // comes first.
  if (words.size() >= 2 && (vertical(wx) || horizontal(wy))) std::swap(wx, wy);
  auto coord = [&](const std::string& w, LengthAxis axis) -> std::optional<double> {
    const std::string k = lower(w);
    const double size = axis == LengthAxis::x ? b.viewport_w : b.viewport_h;
    if (k == "left" || k == "top") return 0.0;
    if (k == "center") return size / 2;
    if (k == "right" || k == "bottom") return size;
    return parse_css_length(w, b, axis);
  };
  const std::optional<double> ox = coord(wx, LengthAxis::x), oy = coord(wy, LengthAxis::y);
  if (!ox || !oy) return m;
  return mat_mul(Mat3{1, 0, 0, 1, *ox, *oy}, mat_mul(m, Mat3{1, 0, 0, 1, -*ox, -*oy}));
}

PathData resolved_shape_path(const Node& node, const LengthBasis& b) {
  if (!node.is_element()) return {};
  auto len = [&](std::string_view name, LengthAxis axis, double fallback) {
    return attr_length(node, name, b, axis, fallback);
  };
  // A radius that is absent, invalid or negative is "auto".
  auto radius = [&](std::string_view name, LengthAxis axis) -> std::optional<double> {
    const Attr* a = find_attr(node, name);
    if (!a || !a->has_value) return std::nullopt;
    const std::optional<double> v = parse_css_length(a->value, b, axis);
    // Zero is kept as a real value, not treated as auto: rx="0" with ry="5" therefore gives square
    // corners.
    if (!v || *v < 0) return std::nullopt;
    return v;
  };
  constexpr LengthAxis X = LengthAxis::x, Y = LengthAxis::y, O = LengthAxis::other;
  switch (node.tag) {
    case ElementKind::rect:
    case ElementKind::image: {
      const double w = len("width", X, 0), h = len("height", Y, 0);
      if (!(w > 0) || !(h > 0)) return {};
      double rx = 0, ry = 0;
      if (node.tag == ElementKind::rect) {
        std::optional<double> ox = radius("rx", X), oy = radius("ry", Y);
        // A missing radius copies the other one, and this happens before clamping. On a 100 by 20
        // rect with only rx="30", both start at 30, then become 30 and 10.
        if (!ox) ox = oy;
        if (!oy) oy = ox;
        rx = std::min(ox.value_or(0.0), w / 2);
        ry = std::min(oy.value_or(0.0), h / 2);
        // A zero radius on either axis gives square corners.
        if (!(rx > 0) || !(ry > 0)) rx = ry = 0;
      }
      // A negative radius tells rect_path that there is no rounding.
      return rect_path(len("x", X, 0), len("y", Y, 0), w, h, rx > 0 ? rx : -1, ry > 0 ? ry : -1);
    }
    case ElementKind::circle: {
      // A percentage here uses the diagonal: 10% in a 300 by 400 viewport is about 35.36.
      const double r = len("r", O, 0);
      return ellipse_path(len("cx", X, 0), len("cy", Y, 0), r, r);
    }
    case ElementKind::ellipse: {
      std::optional<double> rx = radius("rx", X), ry = radius("ry", Y);
      if (!rx) rx = ry;
      if (!ry) ry = rx;
      return ellipse_path(len("cx", X, 0), len("cy", Y, 0), rx.value_or(0.0), ry.value_or(0.0));
    }
    case ElementKind::line:
      return line_path(len("x1", X, 0), len("y1", Y, 0), len("x2", X, 0), len("y2", Y, 0));
    case ElementKind::path: {
      // Drawn path data opens with a moveto: anything else is an error at
      // the first command, and nothing before it is drawn. (The editing
      // reader keeps such data, so the element itself is left alone.)
      PathData pd = shape_path_data(node);
      if (!pd.segs.empty() && pd.segs.front().type != SegType::move) return {};
      return pd;
    }
    default:
      return shape_path_data(node);
  }
}

}  // namespace svgscene
