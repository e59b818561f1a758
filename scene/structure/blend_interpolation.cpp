/*
 * Generates the in-between shapes of a blend group. blend_rebuild_steps deletes the old steps,
 * reads the remaining element children into BlendKey records and walks neighbouring pairs. A pair
 * whose outlines share the same structure is mixed number by number; another pair is flattened to
 * contours and resampled to equal point counts, so that points can be mixed one to one. For each
 * step the mixed outline and the mixed paint become a new `path` placed after the first key of its
 * pair. The caller owns the transaction and decides what a count of 0 means.
 */
#include "scene/structure/blend_interpolation.h"

#include <algorithm>
#include <cmath>

#include "scene/core/number_text.h"
#include "scene/core/path_geometry.h"
#include "scene/core/text_chars.h"
#include "scene/paint/color_value.h"
#include "scene/path/number_format.h"
#include "scene/path/stroke_builders.h"

namespace svgscene {

namespace {

// The decimal number at the start of the text ("2px" reads 2); 1 when the
// text is empty or does not begin with a number.
double leading_number_or_one(std::string_view s) { return leading_number(s).value_or(1.0); }

double lerp_value(double a, double b, double t) { return a + (b - a) * t; }
Point lerp_value(Point a, Point b, double t) { return {lerp_value(a.x, b.x, t), lerp_value(a.y, b.y, t)}; }

// Reading a key turns an absent stroke into "none", and blanks or capitals around that word make
// no difference here.
bool has_stroke(const BlendKey& k) {
  if (k.stroke.empty()) return false;
  return ascii_lower(trim_blank(k.stroke)) != "none";
}

// Copies all that the mixing needs out of the node, so a key stays usable while steps are inserted
// into the tree it came from.
BlendKey read_key(const Node& element) {
  BlendKey key;
  key.nid = element.nid;
  key.geometry = shape_path_data(element);
  const Mat3 own = node_transform(element);
  // Steps are written without a `transform`, so the key's own one is applied to its points and
  // both keys of a pair end up in the group's coordinates.
  if (!is_identity(own) && !key.geometry.segs.empty()) transform_path(key.geometry, own);
  if (!key.geometry.segs.empty()) {
    for (Polyline& pl : flatten_path(key.geometry, 0.1)) {
      if (pl.size() < 2) continue;
      BlendContour c;
      // A repeated end point marks the contour as closed and is dropped, because resample_contour
      // adds the start again itself. A square flattened to 5 points is kept as 4.
      if (point_distance(pl.back(), pl.front()) < 1e-9) {
        c.closed = true;
        pl.pop_back();
      }
      // Checked again because dropping the end point can leave a single point, which has no length
      // to resample.
      if (pl.size() < 2) continue;
      c.points = std::move(pl);
      key.contours.push_back(std::move(c));
    }
  }
  key.fill = blend_paint_value(element, "fill");
  key.stroke = blend_paint_value(element, "stroke");
  key.fill_rule = blend_paint_value(element, "fill-rule");
  key.line_cap = blend_paint_value(element, "stroke-linecap");
  key.line_join = blend_paint_value(element, "stroke-linejoin");
  key.stroke_width = leading_number_or_one(blend_paint_value(element, "stroke-width"));
  key.opacity = leading_number_or_one(blend_paint_value(element, "opacity"));
  key.fill_opacity = leading_number_or_one(blend_paint_value(element, "fill-opacity"));
  key.stroke_opacity = leading_number_or_one(blend_paint_value(element, "stroke-opacity"));
  return key;
}

// Same segment count, types and arc flags: the outlines can be mixed number
// by number.
bool same_structure(const PathData& a, const PathData& b) {
  if (a.segs.size() != b.segs.size()) return false;
  for (std::size_t i = 0; i < a.segs.size(); ++i) {
    const PathSeg& sa = a.segs[i];
    const PathSeg& sb = b.segs[i];
    if (sa.type != sb.type) return false;
    if (sa.type == SegType::arc && (sa.large_arc != sb.large_arc || sa.sweep != sb.sweep)) return false;
  }
  return true;
}

// The outlines of a pair of keys resampled to matching point counts, contour
// by contour; they depend on the pair only, not on the step.
struct ResampledPair {
  std::vector<std::vector<Point>> a, b;
  std::vector<bool> closed;
};

// The key with fewer contours repeats its last one: 3 contours against 1 give the pairs 0-0, 1-0
// and 2-0. Both sides of a pair get the same count, the larger of the two held to 16..400, so 4
// points against 30 makes 30 each. A pair is drawn closed when either contour is.
ResampledPair resample_pair(const BlendKey& a, const BlendKey& b) {
  ResampledPair out;
  if (a.contours.empty() || b.contours.empty()) return out;
  const std::size_t m = std::max(a.contours.size(), b.contours.size());
  for (std::size_t i = 0; i < m; ++i) {
    const BlendContour& ca = a.contours[std::min(i, a.contours.size() - 1)];
    const BlendContour& cb = b.contours[std::min(i, b.contours.size() - 1)];
    const std::size_t most = std::max(ca.points.size(), cb.points.size());
    const int n = static_cast<int>(std::clamp<std::size_t>(most, 16, 400));
    out.a.push_back(resample_contour(ca, n));
    out.b.push_back(resample_contour(cb, n));
    out.closed.push_back(ca.closed || cb.closed);
  }
  return out;
}

// At t = 0 the result would follow key a and at t = 1 key b. The structural branch starts from a
// copy of a's outline, which supplies the segment types and arc flags, and it indexes b by the
// same i, so the caller must have checked same_structure first.
PathData step_geometry(const BlendKey& a, const BlendKey& b, bool structural, const ResampledPair& pair, double t) {
  PathData out;
  if (structural) {
    out = a.geometry;
    for (std::size_t i = 0; i < out.segs.size(); ++i) {
      PathSeg& s = out.segs[i];
      const PathSeg& sb = b.geometry.segs[i];
      s.p1 = lerp_value(s.p1, sb.p1, t);
      s.p2 = lerp_value(s.p2, sb.p2, t);
      s.p3 = lerp_value(s.p3, sb.p3, t);
      s.rx = lerp_value(s.rx, sb.rx, t);
      s.ry = lerp_value(s.ry, sb.ry, t);
      s.rotation = lerp_value(s.rotation, sb.rotation, t);
    }
    return out;
  }
  std::size_t total = 0;
  // The extra one per contour leaves room for its closing segment.
  for (const std::vector<Point>& pa : pair.a) total += pa.size() + 1;
  out.segs.reserve(total);
  for (std::size_t i = 0; i < pair.a.size(); ++i) {
    const std::vector<Point>& pa = pair.a[i];
    const std::vector<Point>& pb = pair.b[i];
    for (std::size_t j = 0; j < pa.size(); ++j) {
      PathSeg s;
      s.type = j == 0 ? SegType::move : SegType::line;
      s.p1 = lerp_value(pa[j], pb[j], t);
      out.segs.push_back(s);
    }
    if (pair.closed[i]) {
      PathSeg z;
      z.type = SegType::close;
      out.segs.push_back(z);
    }
  }
  return out;
}

AttrPairs step_attributes(const BlendKey& a, const BlendKey& b, double t, std::string d, std::string id) {
  // Values that cannot be mixed come from the nearer key; at exactly 0.5, the single step of a
  // one-step blend, that is b.
  const BlendKey& src = t < 0.5 ? a : b;
  AttrPairs attrs;
  attrs.emplace_back("d", std::move(d));
  // An empty id from the generator means the element gets none.
  if (!id.empty()) attrs.emplace_back("id", std::move(id));
  attrs.emplace_back(std::string(kBlendStepAttr), "1");
  attrs.emplace_back("fill", blend_mix_color(a.fill, b.fill, t));
  if (!src.fill_rule.empty()) attrs.emplace_back("fill-rule", src.fill_rule);
  const double fill_opacity = lerp_value(a.fill_opacity, b.fill_opacity, t);
  if (std::fabs(fill_opacity - 1) > 1e-9) attrs.emplace_back("fill-opacity", format_number(fill_opacity));

  const bool both = has_stroke(a) && has_stroke(b);
  // When just one key is stroked, its stroke is copied unmixed to the steps on its side. With a
  // stroked, b not and 3 steps, t runs 0.25, 0.5, 0.75 and the first step alone gets a stroke.
  if (both || has_stroke(src)) {
    std::string stroke;
    double width = 0;
    double stroke_opacity = 0;
    if (both) {
      stroke = blend_mix_color(a.stroke, b.stroke, t);
      width = lerp_value(a.stroke_width, b.stroke_width, t);
      stroke_opacity = lerp_value(a.stroke_opacity, b.stroke_opacity, t);
    } else {
      stroke = src.stroke;
      width = src.stroke_width;
      stroke_opacity = src.stroke_opacity;
    }
    attrs.emplace_back("stroke", std::move(stroke));
    attrs.emplace_back("stroke-width", format_number(width));
    if (std::fabs(stroke_opacity - 1) > 1e-9) attrs.emplace_back("stroke-opacity", format_number(stroke_opacity));
    if (!src.line_cap.empty()) attrs.emplace_back("stroke-linecap", src.line_cap);
    if (!src.line_join.empty()) attrs.emplace_back("stroke-linejoin", src.line_join);
  }
  const double opacity = lerp_value(a.opacity, b.opacity, t);
  if (std::fabs(opacity - 1) > 1e-9) attrs.emplace_back("opacity", format_number(opacity));
  return attrs;
}

}  // namespace

bool is_blend_step(const Node& node) { return node.is_element() && !get_attr(node, kBlendStepAttr).empty(); }

// A declaration in `style` wins over the attribute of the same name, and an empty value counts as
// absent in both. Names from `style` are lowercased before comparing, so `property` must be given
// in lower case.
std::string blend_paint_value(const Node& element, std::string_view property) {
  std::string value;
  const std::string_view style = get_attr(element, "style");
  std::size_t pos = 0;
  while (pos <= style.size()) {
    const std::size_t colon = style.find(':', pos);
    if (colon == std::string_view::npos) break;
    const std::string name = ascii_lower(trim_blank(style.substr(pos, colon - pos)));
    const std::size_t semi = style.find(';', colon + 1);
    const std::string_view v =
        trim_blank(style.substr(colon + 1, semi == std::string_view::npos ? std::string_view::npos : semi - colon - 1));
    if (name == property) {
      value = std::string(v);
      break;
    }
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  if (value.empty()) value = get_attr(element, property);
  if (value.empty()) {
    if (property == "fill") return "#000000";
    if (property == "stroke") return "none";
    if (property == "stroke-width" || property == "opacity" || property == "fill-opacity" ||
        property == "stroke-opacity")
      return "1";
  }
  return value;
}

// The channels are mixed when both texts parse as colours; otherwise the text of the nearer one is
// passed on unchanged.
std::string blend_mix_color(std::string_view a, std::string_view b, double t) {
  const std::optional<RGB> ca = parse_color(a);
  const std::optional<RGB> cb = parse_color(b);
  if (ca && cb)
    return format_rgb_color({lerp_value(ca->r, cb->r, t), lerp_value(ca->g, cb->g, t), lerp_value(ca->b, cb->b, t)});
  return std::string(t < 0.5 ? a : b);
}

// Spaces `count` points evenly along the length, not per segment. A closed square of side 10 with
// count 16 has points 2.5 apart; for k = 5 the target is 12.5, which lies on the second side at f
// = 0.25.
std::vector<Point> resample_contour(const BlendContour& contour, int count) {
  std::vector<Point> out;
  if (count <= 0 || contour.points.empty()) return out;
  std::vector<Point> pts = contour.points;
  if (contour.closed) pts.push_back(pts.front());
  std::vector<double> len(pts.size(), 0.0);
  for (std::size_t j = 1; j < pts.size(); ++j) len[j] = len[j - 1] + point_distance(pts[j], pts[j - 1]);
  const double total = len.back();
  out.reserve(static_cast<std::size_t>(count));
  // A contour with all its points in one place has no length to divide, so that place is repeated
  // to keep the promised count.
  if (total < 1e-12 || pts.size() < 2) {
    out.assign(static_cast<std::size_t>(count), pts.front());
    return out;
  }
  std::size_t j = 0;
  for (int k = 0; k < count; ++k) {
    // A closed contour divides by count, since its last point would otherwise repeat the first; an
    // open one divides by count - 1 to reach both ends.
    double u = 0;
    if (contour.closed)
      u = static_cast<double>(k) / count;
    else if (count > 1)
      u = static_cast<double>(k) / (count - 1);
    // Targets never decrease, so j moves on from where the previous point left it. Its bound keeps
    // j + 1 a valid index even if rounding puts the target past the total.
    const double target = total * u;
    while (j + 2 < pts.size() && target > len[j + 1]) ++j;
    const double seg = len[j + 1] - len[j];
    const double f = seg < 1e-12 ? 0.0 : (target - len[j]) / seg;
    out.push_back(lerp_value(pts[j], pts[j + 1], f));
  }
  return out;
}

int blend_rebuild_steps(Scene& scene, Transaction& tx, std::uint64_t group_nid, int steps,
                        const IdGenerator& next_id) {
  const Node* group = scene.findNode(group_nid);
  if (group == nullptr) return 0;
  std::vector<std::uint64_t> old_steps;
  for (const Node& c : group->children)
    if (is_blend_step(c)) old_steps.push_back(c.nid);
  for (std::uint64_t nid : old_steps) tx.removeNode(nid);

  // Fetched again because the removals may have changed the tree the earlier pointer referred to.
  group = scene.findNode(group_nid);
  std::vector<BlendKey> keys;
  for (const Node& c : group->children)
    if (c.is_element()) keys.push_back(read_key(c));
  // By now the old steps are gone, so a group left with fewer than two keys ends up without steps.
  if (keys.size() < 2) return 0;

  int count = 0;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const BlendKey& a = keys[i - 1];
    const BlendKey& b = keys[i];
    if (a.geometry.segs.empty() || b.geometry.segs.empty()) continue;
    const bool structural = same_structure(a.geometry, b.geometry);
    const ResampledPair pair = structural ? ResampledPair{} : resample_pair(a, b);
    for (int k = 1; k <= steps; ++k) {
      // The id is drawn before the outline is known, so a skipped step still uses one up.
      std::string id = next_id ? next_id() : std::string();
      // Dividing by steps + 1 leaves out both ends, where the keys themselves already stand: 3
      // steps give 0.25, 0.5 and 0.75.
      const double t = static_cast<double>(k) / (steps + 1);
      const PathData geometry = step_geometry(a, b, structural, pair, t);
      if (geometry.segs.empty()) continue;
      std::string d = path_data_to_string(geometry);
      if (d.empty()) continue;
      Node step = new_empty_element("path", step_attributes(a, b, t, std::move(d), std::move(id)));
      // Steps of earlier pairs have shifted the children, so the place of a is looked up anew.
      // Adding k puts step 1 right after a and step 2 behind it.
      const std::size_t at = child_position(*scene.findNode(group_nid), a.nid);
      tx.insertNode(group_nid, at + static_cast<std::size_t>(k), std::move(step));
      ++count;
    }
  }
  return count;
}

}  // namespace svgscene
