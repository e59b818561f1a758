/*
 * Turns one scene element into what a pick needs and then tests document points against it. Paint
 * is resolved first, each element starting from the state passed in for its parent, and that paint
 * together with the world matrix produces a PickGeometry. Outlines stay in local units while the
 * bounding box is kept in document units, so tests first map the point back through the stored
 * inverse. hit_test_entry decides between fill, stroke and box; area_hit is a separate test for
 * shapes whose interior does not count there.
 */
#include "scene/hit/pick_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "scene/core/path_geometry.h"
#include "scene/core/text_chars.h"

namespace svgscene {

namespace {

bool attr_value_is(const Node& element, std::string_view local, std::string_view expected) {
  const Attr* a = find_attr(element, local);
  return a != nullptr && a->value == expected;
}

}  // namespace

const char* hit_kind_name(int kind) {
  switch (kind) {
    case hit_none: return "none";
    case hit_fill: return "fill";
    case hit_stroke: return "stroke";
    case hit_bbox: return "bbox";
    case hit_area: return "area";
    default: return "?";
  }
}

namespace hit {

StyleDeclarations style_declarations(const Node& element) {
  StyleDeclarations out;
  const std::string_view style = get_attr(element, "style");
  std::size_t start = 0;
  // The bound includes style.size(), so an empty style still makes one harmless pass. For "a:b"
  // the piece ends at 3, start becomes 4 and the loop stops.
  while (start <= style.size()) {
    std::size_t end = style.find(';', start);
    if (end == std::string_view::npos) end = style.size();
    const std::string_view piece = style.substr(start, end - start);
    // Only the first colon splits, so a value may itself contain colons.
    const std::size_t colon = piece.find(':');
    if (colon != std::string_view::npos) {
      const std::string_view name = trim_blank(piece.substr(0, colon));
      if (!name.empty()) out[ascii_lower(name)] = std::string(trim_blank(piece.substr(colon + 1)));
    }
    start = end + 1;
  }
  return out;
}

std::optional<std::string> style_property(const StyleDeclarations& decls, const Node& element,
                                          std::string_view name) {
  // Keys were lower-cased when stored, so name must be passed in lower case. A declaration wins
  // even when its value is empty: "fill:" hides a fill="red" attribute.
  auto it = decls.find(name);
  if (it != decls.end()) return it->second;
  const Attr* a = find_attr(element, name);
  if (a != nullptr && a->has_value) return a->value;
  return std::nullopt;
}

Paint resolve_paint(const Paint& inherited, const Node& element) {
  Paint p = inherited;
  const StyleDeclarations decls = style_declarations(element);
  if (auto v = style_property(decls, element, "fill")) p.fillNone = *v == "none";
  if (auto v = style_property(decls, element, "fill-rule")) p.evenOdd = *v == "evenodd";
  // An empty stroke value counts as no stroke, whereas an empty fill value still leaves the shape
  // filled.
  if (auto v = style_property(decls, element, "stroke")) p.stroked = !v->empty() && *v != "none";
  if (auto v = style_property(decls, element, "stroke-width")) {
    // The leading number of a length such as "2.5px"; none keeps the width.
    if (const double w = read_leading_number(*v, std::nan("")); !std::isnan(w)) p.strokeWidth = w;
  }
  if (auto v = style_property(decls, element, "vector-effect")) {
    p.nonScalingStroke = v->find("non-scaling-stroke") != std::string::npos;
  }
  return p;
}

bool is_hidden(const Node& element) {
  if (const Attr* a = find_attr(element, "display"); a != nullptr && a->value == "none") return true;
  if (const Attr* a = find_attr(element, "visibility");
      a != nullptr && (a->value == "hidden" || a->value == "collapse")) {
    return true;
  }
  return false;
}

bool is_layer_locked(const Node& element) {
  return attr_value_is(element, "data-norv-locked", "true") || attr_value_is(element, "data-locked", "true");
}

bool is_locked(const Node& element) {
  return get_attr(element, "locked") == "1" || is_layer_locked(element);
}

// All four corners are needed because rotation can make any of them extreme: a unit square turned
// by 45 degrees gets a box about 1.414 wide.
Rect map_box(const Rect& box, const Mat3& m) {
  Rect out;
  if (box.empty()) return out;
  out.add_point(map_point(m, {box.xmin, box.ymin}));
  out.add_point(map_point(m, {box.xmax, box.ymin}));
  out.add_point(map_point(m, {box.xmax, box.ymax}));
  out.add_point(map_point(m, {box.xmin, box.ymax}));
  return out;
}

namespace {

// Fills world, inverse and scale.
void set_matrices(PickGeometry& g, const Mat3& world) {
  g.world = world;
  const double det = world.a * world.d - world.b * world.c;
  double mag = std::fabs(det);
  // Below this limit the reciprocal would blow up, so the inverse stays identity and scale bottoms
  // out at 1e-6.
  if (!(mag >= 1e-12)) {  // also catches NaN
    g.inverse = Mat3{};
    mag = 1e-12;
  } else {
    const double inv = 1.0 / det;
    g.inverse.a = world.d * inv;
    g.inverse.b = -world.b * inv;
    g.inverse.c = -world.c * inv;
    g.inverse.d = world.a * inv;
    g.inverse.e = (world.c * world.f - world.d * world.e) * inv;
    g.inverse.f = (world.b * world.e - world.a * world.f) * inv;
  }
  // The square root of the area factor gives one average length factor: scaling by 2 and 8 yields
  // 4.
  g.scale = std::sqrt(mag);
}

double segment_distance_sq(Point p, Point a, Point b) {
  const double bx = b.x - a.x;
  const double by = b.y - a.y;
  const double len2 = bx * bx + by * by;
  double t = 0;
  // Clamping keeps the nearest point on the segment rather than its infinite line. A zero-length
  // segment leaves t at 0, giving the distance to a.
  if (len2 > 0) t = std::clamp(((p.x - a.x) * bx + (p.y - a.y) * by) / len2, 0.0, 1.0);
  const double dx = p.x - (a.x + t * bx);
  const double dy = p.y - (a.y + t * by);
  return dx * dx + dy * dy;
}

}  // namespace

std::optional<PickGeometry> shape_geometry(const Node& element, const Mat3& world, const Paint& paint) {
  PickGeometry g;
  g.path = shape_path_data(element);
  if (g.path.segs.empty()) return std::nullopt;
  const Rect local = path_bbox(g.path);
  if (local.empty()) return std::nullopt;
  g.polylines = flatten_path(g.path, 0.1);
  set_matrices(g, world);
  g.box = false;
  g.filled = !paint.fillNone;
  g.closed = std::any_of(g.path.segs.begin(), g.path.segs.end(),
                         [](const PathSeg& s) { return s.type == SegType::close; });
  g.evenOdd = paint.evenOdd;
  g.stroked = paint.strokeWidth > 0 ? paint.stroked : false;
  g.halfWidth = paint.strokeWidth / 2;
  // A non-scaling width is in document units, so it is divided into local ones: width 4 at scale 2
  // gives halfWidth 1, which the margin below multiplies back to 2.
  if (paint.nonScalingStroke) g.halfWidth /= std::max(g.scale, 1e-9);
  g.worldBox = map_box(local, world);
  const double margin = g.halfWidth * g.scale + 4;
  g.worldBox.xmin -= margin;
  g.worldBox.ymin -= margin;
  g.worldBox.xmax += margin;
  g.worldBox.ymax += margin;
  return g;
}

PickGeometry box_geometry(const Rect& local, const Mat3& world) {
  PickGeometry g;
  set_matrices(g, world);
  g.box = true;
  g.worldBox = map_box(local, world);
  return g;
}

std::optional<PickGeometry> image_geometry(const Node& element, const Mat3& world) {
  const double x = attr_number(element, "x", 0);
  const double y = attr_number(element, "y", 0);
  const double w = attr_number(element, "width", 0);
  const double h = attr_number(element, "height", 0);
  // The negated comparisons reject NaN as well as zero and negative sizes.
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  Rect local;
  local.add_xy(x, y);
  local.add_xy(x + w, y + h);
  return box_geometry(local, world);
}

bool point_in_polylines(const std::vector<std::vector<Point>>& polylines, Point p, bool evenOdd) {
  int crossings = 0;
  int winding = 0;
  for (const auto& line : polylines) {
    const std::size_t n = line.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      const Point a = line[i];
      const Point b = line[i + 1 < n ? i + 1 : 0];
      // Counting an endpoint on one side only makes a ray through a shared vertex cross once, not
      // twice. It also skips horizontal edges, so the division below never sees a zero height.
      if ((p.y < a.y) == (p.y < b.y)) continue;
      const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
      if (p.x < x) {
        ++crossings;
        // Direction matters only to the nonzero rule. Inside two nested squares drawn the same
        // way, winding is 2 (inside) but crossings are 2 (outside under even-odd).
        winding += b.y > p.y ? 1 : -1;
      }
    }
  }
  return evenOdd ? (crossings % 2) != 0 : winding != 0;
}

int hit_test_entry(const PickGeometry& g, Point p, double zoom, double tolerance, bool strokes) {
  if (g.box) return hit_bbox;
  const Point local = map_point(g.inverse, p);
  // Fill is tested first, so a point on the inner half of a filled shape's stroke reports fill.
  if (g.filled && point_in_polylines(g.polylines, local, g.evenOdd)) return hit_fill;
  if (!strokes || !g.stroked) return hit_none;
  // Tolerance is converted from screen pixels to local units: 3 pixels at zoom 2 and scale 1 give
  // 1.5, which replaces a halfWidth of 0.5 but not one of 2.
  const double reach = std::max(g.halfWidth, tolerance / std::max(zoom * g.scale, 1e-9));
  const double reach2 = reach * reach;
  for (const auto& line : g.polylines) {
    if (line.size() < 2) continue;
    // Unlike the interior test, no edge is implied from the last point back to the first, so an
    // open outline has no stroke across its gap.
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      if (segment_distance_sq(local, line[i], line[i + 1]) <= reach2) return hit_stroke;
    }
  }
  return hit_none;
}

bool area_hit(const PickGeometry& g, Point p) {
  // Filled shapes are excluded because hit_test_entry already reports their interior.
  if (g.box || g.filled || !g.closed || !g.stroked) return false;
  return point_in_polylines(g.polylines, map_point(g.inverse, p), g.evenOdd);
}

}  // namespace hit
}  // namespace svgscene
