/*
 * Translates between gradient descriptions and the SVG elements that store them.
 * build_gradient_node turns a GradientSpec into a node, and get_gradient follows an element's
 * paint reference back to a GradientInfo. Conical and sweep gradients are stored as radialGradient
 * and linearGradient elements with extra data attributes, so the writer and read_radial or
 * read_linear must agree on the order and sign of the numbers in them. Angles are in degrees and
 * run counter-clockwise on screen, which is why y differences are negated throughout. The reading
 * functions return pointers into the tree, which stay usable only while the tree is not
 * restructured.
 */
#include "scene/paint/gradient_defs.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "scene/core/geometry.h"
#include "scene/core/text_chars.h"
#include "scene/core/tree_search.h"
#include "scene/path/stroke_builders.h"
#include "scene/core/style_values.h"

namespace svgscene {

namespace {

// Halves away from zero; never a negative zero, so an angle of "-0" cannot
// reach a caller that prints it.
double round4_unsigned_zero(double v) {
  const double r = std::round(v * 10000.0) / 10000.0;
  // Negative zero compares equal to 0, so this test replaces it with a positive one.
  return r == 0 ? 0.0 : r;
}

double to_degrees(double rad) { return rad * 180.0 / kPi; }
double to_radians(double deg) { return deg * kPi / 180.0; }

void append(Node& n, std::string_view name, std::string_view value) { n.attrs.push_back(new_attr(name, value)); }

bool is_stop(const Node& n) { return n.is_element() && local_name(n.name) == "stop"; }

// Longer chains than this are not written by any tool; stopping here keeps a
// hostile document from making every lookup walk an endless chain.
constexpr int kMaxHrefHops = 64;

// Only a conical gradient gets figures from here; for a plain radial one `info` is left as the
// caller set it. The focus falls back to the centre, so it must be read after cx and cy.
void read_radial(const Node& g, GradientInfo& info) {
  double cx = parse_number_or(get_attr(g, "cx"), 0.5);
  double cy = parse_number_or(get_attr(g, "cy"), 0.5);
  double r = parse_number_or(get_attr(g, "r"), 0.5);
  double fx = parse_number_or(get_attr(g, "fx"), cx);
  double fy = parse_number_or(get_attr(g, "fy"), cy);
  if (get_attr(g, "data-norv-gradient-type") != "conical") return;
  info.kind = GradientKind::conical;
  double inner = 0;
  const std::vector<double> nums = parse_paint_number_list(get_attr(g, "data-norv-conical"));
  // The slots follow the order in which build_gradient_node writes the list: focus, inner radius,
  // centre, outer radius. A list that ends early leaves the remaining values as read from the
  // plain attributes.
  double* slots[] = {&fx, &fy, &inner, &cx, &cy, &r};
  for (std::size_t i = 0; i < nums.size() && i < 6; ++i) *slots[i] = nums[i];
  info.start_radius = round4_unsigned_zero(std::max(inner, 0.0));
  info.end_radius = round4_unsigned_zero(std::max(r, 0.0));
  const double dist = std::hypot(fx - cx, fy - cy);
  info.focus_offset = round4_unsigned_zero(dist);
  // This undoes the placement in build_gradient_node. With the centre at (0.5, 0.5) and the focus
  // at (0.5, 0.3), the offset is 0.2 and the angle atan2(0.2, 0), which is 90 degrees. When the
  // two points coincide there is no direction, and 0 is reported.
  info.angle = dist > 0 ? round4_unsigned_zero(to_degrees(std::atan2(-(fy - cy), fx - cx))) : 0.0;
}

void read_linear(const Node& g, GradientInfo& info) {
  const double x1 = parse_number_or(get_attr(g, "x1"), 0);
  const double y1 = parse_number_or(get_attr(g, "y1"), 0);
  const double x2 = parse_number_or(get_attr(g, "x2"), 1);
  const double y2 = parse_number_or(get_attr(g, "y2"), 0);
  // With no coordinates at all the defaults run from (0,0) to (1,0), an angle of 0. A sweep
  // gradient overwrites this value below.
  info.angle = round4_unsigned_zero(to_degrees(std::atan2(-(y2 - y1), x2 - x1)));
  if (get_attr(g, "data-norv-gradient-type") != "sweep") return;
  info.kind = GradientKind::sweep;
  const std::vector<double> nums = parse_paint_number_list(get_attr(g, "data-norv-sweep"));
  // The third number is the start angle with its sign turned round. An angle of 30 is written as
  // -30 and comes back here as 30; a list with fewer than three numbers gives 0.
  info.angle = round4_unsigned_zero(-(nums.size() >= 3 ? nums[2] : 0.0));
}

}  // namespace

bool has_stop_child(const Node& n) {
  for (const Node& c : n.children)
    if (is_stop(c)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Numbers and references
// ---------------------------------------------------------------------------

double parse_number_or(std::string_view text, double fallback) {
  const std::optional<double> v = leading_number(text);
  return v ? *v : fallback;
}

std::vector<double> parse_paint_number_list(std::string_view text) { return parse_leading_numbers(text); }

// The id runs from the first "#" to the next ")", or to the end when there is none, and trailing
// blanks and quotes are cut. Thus url('#g') gives "g", and a fallback colour after the bracket is
// ignored. A plain colour gives an empty id, which find_gradient_by_id answers with null.
std::string paint_reference_id(std::string_view value) {
  if (value.substr(0, 4) != "url(") return {};
  const std::size_t hash = value.find('#');
  if (hash == std::string_view::npos) return {};
  std::string_view id = value.substr(hash + 1);
  const std::size_t close = id.find(')');
  if (close != std::string_view::npos) id = id.substr(0, close);
  while (!id.empty() && is_blank_or_quote(id.back())) id.remove_suffix(1);
  return std::string(id);
}

const Node* find_gradient_by_id(const Node& root, std::string_view id) {
  if (id.empty()) return nullptr;
  // The whole tree is searched for linear gradients before radial ones, so if both kinds carry the
  // same id the linear one wins, even when it comes later in the document.
  for (const ElementKind kind : {ElementKind::linearGradient, ElementKind::radialGradient}) {
    const Node* found = nullptr;
    search_preorder(root, [&](const Node& n, const Node*) {
      if (!n.is_element() || n.tag != kind || get_attr(n, "id") != id) return Visit::descend;
      found = &n;
      return Visit::stop;
    });
    if (found) return found;
  }
  return nullptr;
}

// Follows href links until a gradient with stops of its own turns up, starting with `gradient`
// itself. An inner definition with stops therefore hides those further along the chain. The result
// is null when the chain ends, leaves the document or loops.
const Node* gradient_stops_owner(const Node& root, const Node& gradient) {
  std::unordered_set<const Node*> seen;
  const Node* g = &gradient;
  for (int hop = 0; g != nullptr && hop <= kMaxHrefHops; ++hop) {
    if (has_stop_child(*g)) return g;
    // A failed insert means this gradient was already visited, so the references form a circle and
    // no stops can be found on it.
    if (!seen.insert(g).second) return nullptr;
    const auto& ref = href(*g);
    if (ref.empty() || ref.front() != '#') return nullptr;
    g = find_gradient_by_id(root, std::string_view(ref).substr(1));
  }
  return nullptr;
}

std::string paint_undo_label(PaintTarget target) {
  return target == PaintTarget::stroke ? "Stroke Color" : "Fill Color";
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

Node build_gradient_node(const GradientSpec& spec) {
  const bool radial = spec.kind == GradientKind::radial || spec.kind == GradientKind::conical;
  Node g = new_element(radial ? "radialGradient" : "linearGradient");
  append(g, "gradientUnits", spec.user_space ? "userSpaceOnUse" : "objectBoundingBox");
  if (!spec.spread.empty()) append(g, "spreadMethod", spec.spread);
  if (!spec.transform.empty()) append(g, "gradientTransform", spec.transform);

  const double cx = spec.cx.value_or(0.5);
  const double cy = spec.cy.value_or(0.5);
  if (radial) {
    double r = 0;
    double fx = 0;
    double fy = 0;
    double inner = 0;
    if (spec.kind == GradientKind::radial) {
      r = spec.r.value_or(0.5);
      fx = spec.fx.value_or(cx);
      fy = spec.fy.value_or(cy);
    } else {
      // Negative radii are raised to 0 both here and in read_radial.
      r = std::max(spec.end_radius.value_or(0.5), 0.0);
      inner = std::max(spec.start_radius.value_or(0.0), 0.0);
      const double d = spec.focus_offset.value_or(0.0);
      const double a = to_radians(spec.angle);
      // y grows downwards, so the sine is subtracted: an angle of 90 puts the focus above the
      // centre.
      fx = cx + d * std::cos(a);
      fy = cy - d * std::sin(a);
    }
    const std::string cxs = format_fixed4(cx), cys = format_fixed4(cy), rs = format_fixed4(r);
    const std::string fxs = format_fixed4(fx), fys = format_fixed4(fy);
    append(g, "cx", cxs);
    append(g, "cy", cys);
    append(g, "r", rs);
    // The formatted texts are compared, not the doubles, so a focus that differs from the centre
    // by less than the written precision adds no attributes. This also keeps texts equal for
    // find_equivalent_gradient.
    if (fxs != cxs || fys != cys) {
      append(g, "fx", fxs);
      append(g, "fy", fys);
    }
    if (spec.kind == GradientKind::conical) {
      append(g, "data-norv-gradient-type", "conical");
      append(g, "data-norv-conical",
             fxs + "," + fys + "," + format_fixed4(inner) + "," + cxs + "," + cys + "," + rs);
    }
  } else {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Explicit end points count only when all four are given; a partial set is ignored in favour
    // of the angle.
    if (spec.x1 && spec.y1 && spec.x2 && spec.y2) {
      x1 = *spec.x1;
      y1 = *spec.y1;
      x2 = *spec.x2;
      y2 = *spec.y2;
    } else {
      const double a = to_radians(spec.angle);
      // The end points lie opposite each other on a circle of radius 0.5 around (0.5, 0.5). Angle
      // 0 runs from (0, 0.5) to (1, 0.5), and angle 90 from (0.5, 1) up to (0.5, 0).
      x1 = 0.5 - 0.5 * std::cos(a);
      y1 = 0.5 + 0.5 * std::sin(a);
      x2 = 0.5 + 0.5 * std::cos(a);
      y2 = 0.5 - 0.5 * std::sin(a);
    }
    append(g, "x1", format_fixed4(x1));
    append(g, "y1", format_fixed4(y1));
    append(g, "x2", format_fixed4(x2));
    append(g, "y2", format_fixed4(y2));
    if (spec.kind == GradientKind::sweep) {
      append(g, "data-norv-gradient-type", "sweep");
      // The last two numbers are the start angle and the start plus a full turn: an angle of 30
      // gives -30 and 330.
      append(g, "data-norv-sweep", format_fixed4(cx) + "," + format_fixed4(cy) + "," + format_fixed4(-spec.angle) +
                                       "," + format_fixed4(360 - spec.angle));
    }
  }

  std::vector<GradientStop> stops = spec.stops;
  // The node gets at least two stops. An empty list becomes solid black, and a single stop is
  // repeated at offset 1 with the same colour and opacity.
  if (stops.empty()) {
    stops = {{0, "#000000", 1}, {1, "#000000", 1}};
  } else {
    // A NaN offset would break the ordering the sort relies on; it reads as 0.
    for (GradientStop& s : stops) s.offset = std::isnan(s.offset) ? 0.0 : std::clamp(s.offset, 0.0, 1.0);
    if (stops.size() == 1) {
      GradientStop end = stops.front();
      end.offset = 1;
      stops.push_back(end);
    }
  }
  // Stability matters: two stops at the same offset make a hard colour edge, and swapping them
  // would change which colour lies on which side.
  std::stable_sort(stops.begin(), stops.end(),
                   [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });
  for (const GradientStop& s : stops) {
    AttrPairs attrs = {{"offset", format_fixed4(s.offset)}, {"stop-color", s.color}};
    // Full opacity is left out, and both describe() and get_gradient read a missing value as 1.
    if (s.opacity != 1) attrs.emplace_back("stop-opacity", format_fixed4(s.opacity));
    g.children.push_back(new_empty_element("stop", attrs));
  }
  return g;
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

GradientInfo get_gradient(const Node& root, std::uint64_t nid, PaintTarget target) {
  GradientInfo info;
  const Node* node = find_node(root, nid);
  if (node == nullptr || !node->is_element()) return info;
  const std::string id = paint_reference_id(get_attr(*node, paint_target_name(target)));
  const Node* g = find_gradient_by_id(root, id);
  if (g == nullptr) return info;

  // Set from the element's tag first; read_radial or read_linear may then refine it to conical or
  // sweep, so this has to come before them.
  info.kind = g->tag == ElementKind::radialGradient ? GradientKind::radial : GradientKind::linear;
  const auto& spread = get_attr(*g, "spreadMethod");
  if (!spread.empty()) info.spread = spread;

  // Stops may come from a gradient further along the href chain, while kind, spread and geometry
  // are read from the referenced gradient itself. Without an owner the stop list stays empty, yet
  // the gradient still counts as found.
  if (const Node* owner = gradient_stops_owner(root, *g)) {
    for (const Node& c : owner->children) {
      if (!is_stop(c)) continue;
      GradientStop s;
      s.offset = parse_number_or(get_attr(c, "offset"), 0);
      const auto& color = get_attr(c, "stop-color");
      s.color = color.empty() ? "#000000" : color;
      s.opacity = parse_number_or(get_attr(c, "stop-opacity"), 1);
      info.stops.push_back(std::move(s));
    }
  }

  if (g->tag == ElementKind::radialGradient)
    read_radial(*g, info);
  else
    read_linear(*g, info);
  info.found = true;
  return info;
}

}  // namespace svgscene
