/*
 * Answers whether a stroke command applies to an element, from its resolved style, its geometry
 * and its transform, without changing the scene. can_outline_stroke first resolves stroke and
 * stroke-width through resolved_style_value, which brings different spellings of a value to one
 * text, and then needs straight_polylines to succeed. The bounding box tests stand apart from
 * these: they look at the element kind, the transform matrix and clip or mask references.
 */
#include "scene/path/stroke_queries.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "scene/core/number_text.h"
#include "scene/core/path_data.h"
#include "scene/core/text_chars.h"
#include "scene/path/element_builders.h"
#include "scene/path/move_geometry.h"
#include "scene/path/shape_outline.h"

namespace svgscene {

namespace {

// Gives equal colours equal text, so that values can be compared as strings; a form it can't read
// comes back unchanged. Both "#f80" and "#ff8800" become "rgb(255, 136, 0)".
std::string normalise_colour(const std::string& v) {
  if (v.empty() || v == "none" || v == "currentcolor" || v.rfind("url(", 0) == 0) return v;
  if (v[0] == '#' && (v.size() == 4 || v.size() == 7)) {
    int c[3];
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
      if (v.size() == 4) {
        const int h = hex_digit_value(v[1 + i]);
        ok = ok && h >= 0;
        // A short hex digit stands for itself doubled, and h * 16 + h is h * 17: f gives 255, 8
        // gives 136.
        c[i] = h * 17;
      } else {
        const int h1 = hex_digit_value(v[1 + 2 * i]), h2 = hex_digit_value(v[2 + 2 * i]);
        ok = ok && h1 >= 0 && h2 >= 0;
        c[i] = h1 * 16 + h2;
      }
    }
    // A bad digit may have left a meaningless number in c, so the check comes before c is used.
    if (!ok) return v;
    return "rgb(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
  }
  if (v.size() >= 3 && v.compare(0, 3, "rgb") == 0) {
    std::vector<std::string> nums;
    std::string cur;
    // Collects runs of digits, signs and points; whatever stands between them separates, so commas
    // and blanks work alike. "rgb(1 2 3)" and "rgb(1,2,3)" both give "rgb(1, 2, 3)".
    for (char ch : v) {
      if ((ch >= '0' && ch <= '9') || ch == '-' || ch == '.') {
        cur += ch;
      } else if (!cur.empty()) {
        nums.push_back(std::move(cur));
        cur.clear();
      }
    }
    if (!cur.empty()) nums.push_back(std::move(cur));
    if (nums.size() == 4) return "rgba(" + nums[0] + ", " + nums[1] + ", " + nums[2] + ", " + nums[3] + ")";
    if (nums.size() == 3) return "rgb(" + nums[0] + ", " + nums[1] + ", " + nums[2] + ")";
  }
  return v;
}

}  // namespace

std::string_view comparison_initial_value(std::string_view property) {
  static constexpr std::pair<std::string_view, std::string_view> kInitial[] = {
      {"fill", "#000000"}, {"mix-blend-mode", "normal"}, {"opacity", "1"}, {"stroke", "none"}, {"stroke-width", "1"}};
  for (const auto& [name, value] : kInitial)
    if (name == property) return value;
  return {};
}

std::string resolved_style_value(const Node& el, std::string_view property) {
  std::string v = style_declaration(el, property);
  if (v.empty()) v = get_attr(el, property);
  // The initial value passes through the same normalising below, so an element without fill yields
  // "rgb(0, 0, 0)" and equals one with fill "#000".
  if (v.empty()) v = std::string(comparison_initial_value(property));
  v = trim_ws(v);
  if (property == "stroke-width" || property == "opacity") {
    // Reading only the leading number drops a unit: "2px" and "2.0" both end as "2". Text without
    // a leading number stays as it is.
    if (auto n = leading_number(v)) return shortest_number_text(*n);
    return v;
  }
  if (property == "fill" || property == "stroke") return normalise_colour(v);
  return v;
}

// Collects the points in the element's own coordinates, tidies them and only then applies the
// transform. One curved segment anywhere makes the whole result nullopt, so a caller never gets
// part of a shape.
std::optional<std::vector<StraightPolyline>> straight_polylines(const Node& el) {
  if (!el.is_element()) return std::nullopt;
  const std::string_view tag = local_name(el.name);
  std::vector<StraightPolyline> lines;
  auto num = [&](std::string_view n) { return attr_number(el, n, 0); };
  if (tag == "line") {
    lines.push_back({{{num("x1"), num("y1")}, {num("x2"), num("y2")}}, false});
  } else if (tag == "polyline" || tag == "polygon") {
    lines.push_back({parse_points(get_attr(el, "points")), tag == "polygon"});
  } else if (tag == "rect") {
    // Rounded corners are curves, so such a rect doesn't qualify.
    if (num("rx") > 0 || num("ry") > 0) return std::nullopt;
    const double x = num("x"), y = num("y"), w = num("width"), h = num("height");
    lines.push_back({{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true});
  } else if (tag == "path") {
    const PathData pd = parse_path_data(get_attr(el, "d"));
    for (const PathSeg& s : pd.segs) {
      switch (s.type) {
        case SegType::move:
          lines.push_back({{s.p1}, false});
          break;
        case SegType::line:
          if (lines.empty()) return std::nullopt;
          lines.back().points.push_back(s.p1);
          break;
        case SegType::close:
          if (!lines.empty()) lines.back().closed = true;
          break;
        default:
          return std::nullopt;
      }
    }
  } else {
    return std::nullopt;
  }
  // Drops subpaths with fewer than two points, such as a lone M, which hold no segment; if none
  // remain there is no geometry to report.
  std::erase_if(lines, [](const StraightPolyline& p) { return p.points.size() < 2; });
  if (lines.empty()) return std::nullopt;
  for (StraightPolyline& p : lines) {
    if (p.closed && p.points.size() >= 3) {
      const Point& a = p.points.front();
      const Point& b = p.points.back();
      // Removes a written-out return to the start: M0,0 L10,0 L10,10 L0,0 Z keeps three points and
      // the closed flag. Requiring three points beforehand leaves at least two.
      if (std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6) p.points.pop_back();
    }
  }
  const Mat3 m = node_transform(el);
  if (!is_identity(m))
    for (StraightPolyline& p : lines)
      for (Point& q : p.points) q = map_point(m, q);
  return lines;
}

bool can_outline_stroke(const Node& node) {
  if (!node.is_element()) return false;
  const std::string s = resolved_style_value(node, "stroke");
  if (s.empty() || s == "none" || s.rfind("url(", 0) == 0) return false;
  const auto w = leading_number(resolved_style_value(node, "stroke-width"));
  // Written as a negated comparison so that a NaN width is refused along with zero and negative
  // ones.
  if (!w || !(*w > 0)) return false;
  return straight_polylines(node).has_value();
}

bool node_can_reset_bounding_box(const Scene& scene, const Node& node) {
  if (!node.is_element()) return false;
  // Relies on the order of ElementKind: the kinds from path to polygon must stay contiguous for
  // this range test.
  if (node.tag < ElementKind::path || node.tag > ElementKind::polygon) return false;
  const auto& t = get_attr(node, "transform");
  if (t.empty()) return false;
  const Mat3 m = parse_transform(t);
  // The tolerance grows with the largest matrix entry but is at least 1e-9. It absorbs rounding: a
  // 180 degree rotation leaves b near 1.2e-16, counts as unskewed and gives false.
  const double tol = 1e-9 * std::max({std::fabs(m.a), std::fabs(m.b), std::fabs(m.c), std::fabs(m.d), 1.0});
  if (std::fabs(m.b) <= tol && std::fabs(m.c) <= tol) return false;
  return !has_clip_or_mask_ref(scene.root(), node);
}

// One qualifying node is enough; ids that no longer resolve are passed over, and an empty list
// gives false.
bool can_reset_bounding_box(const Scene& scene, const std::vector<std::uint64_t>& nids) {
  for (std::uint64_t nid : nids) {
    const Node* n = find_node(scene.root(), nid);
    if (n != nullptr && node_can_reset_bounding_box(scene, *n)) return true;
  }
  return false;
}

}  // namespace svgscene
