/*
 * Turns a pointer track into an eraser area and subtracts that area from a shape. eraser_shape
 * supplies the area, either as a disc or as a stroked spine; erase_from_path takes it as a path,
 * runs the boolean operations, drops tiny leftovers and refits the outline. The radius scales both
 * the crumb limit and the refit tolerance.
 */
#include "scene/path/eraser_geometry.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "scene/core/path_geometry.h"
#include "scene/path/area_ops.h"
#include "scene/path/refit.h"

namespace svgscene {

namespace {

// Shoelace formula with an implied closing edge from the last point to the first. The absolute
// value makes the result independent of direction.
double polyline_area(const std::vector<Point>& pts) {
  if (pts.size() < 3) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % pts.size()];
    sum += a.x * b.y - a.y * b.x;
  }
  return std::fabs(sum) / 2;
}

}  // namespace

// Without a positive width, a base of 1 gives 20 and a base of 3 gives 30.
double eraser_width(double width, double base) { return width > 0 ? width : std::max(10 * base, 20.0); }

PathData eraser_shape(const std::vector<Point>& points, double r) {
  if (!(r > 0) || points.empty()) return {};
  const double a = points[0].x, b = points[0].y;
  double e = 0;
  // Largest distance along either axis from the first point; near zero means a click, which has no
  // direction to stroke along.
  for (const Point& p : points) e = std::max({e, std::fabs(p.x - a), std::fabs(p.y - b)});
  if (e < 1e-9) {
    // Each quarter circle is one cubic whose control points lie k·r along the tangents at its
    // ends.
    constexpr double k = 0.5522847498307936;
    PathData disc;
    disc.segs.push_back(make_path_seg(SegType::move, {a + r, b}));
    disc.segs.push_back(make_path_seg(SegType::cubic, {a + r, b + k * r}, {a + k * r, b + r}, {a, b + r}));
    disc.segs.push_back(make_path_seg(SegType::cubic, {a - k * r, b + r}, {a - r, b + k * r}, {a - r, b}));
    disc.segs.push_back(make_path_seg(SegType::cubic, {a - r, b - k * r}, {a - k * r, b - r}, {a, b - r}));
    disc.segs.push_back(make_path_seg(SegType::cubic, {a + k * r, b - r}, {a + r, b - k * r}, {a + r, b}));
    disc.segs.push_back(make_path_seg(SegType::close));
    return disc;
  }
  const PathData spine = eraser_spine(points, r);
  if (spine.segs.empty()) return {};
  return stroke_outline(spine, "round", "round", 2 * r, 4);
}

// A path with at most one move is returned whole, however small it is, so the result becomes empty
// only when several subpaths all fall below the limit. Holes are measured like outer contours.
PathData drop_small_subpaths(const PathData& path, double min_area) {
  if (!(min_area > 0) || path.segs.empty()) return path;
  std::size_t moves = 0;
  for (const PathSeg& s : path.segs) moves += s.type == SegType::move;
  if (moves <= 1) return path;
  PathData out;
  std::size_t i = 0;
  while (i < path.segs.size()) {
    PathData sub;
    std::size_t j = i;
    // The first segment is taken without a test, since it is normally the move that would
    // otherwise end the loop at once.
    do {
      sub.segs.push_back(path.segs[j]);
      ++j;
    } while (j < path.segs.size() && path.segs[j].type != SegType::move);
    i = j;
    double area = 0;
    for (const Polyline& p : flatten_path(sub, 0.25)) area += polyline_area(p);
    if (area >= min_area) out.segs.insert(out.segs.end(), sub.segs.begin(), sub.segs.end());
  }
  return out;
}

EraseResult erase_from_path(const PathData& shape, const PathData& eraser, bool evenodd, double r) {
  EraseResult res;
  if (shape.segs.empty() || eraser.segs.empty()) return res;
  // Without overlap the status stays 0, so the caller can leave the shape exactly as it was
  // instead of storing a refitted copy.
  if (path_boolean(shape, eraser, kBoolIntersect, evenodd, false).segs.empty()) return res;
  PathData left = path_boolean(shape, eraser, kBoolMinus, evenodd, false);
  if (left.segs.empty()) {
    res.status = 2;
    return res;
  }
  double tolerance = 0.1;
  bool bbox_empty = false;
  // An unusable radius is replaced by half the shorter side of the eraser's box. If that box is
  // empty, bbox_empty skips the crumb step, because r may still be infinite.
  if (!(r > 0) || !std::isfinite(r)) {
    const Rect box = path_bbox(eraser);
    if (box.xmax < box.xmin || box.ymax < box.ymin) {
      bbox_empty = true;
    } else {
      r = std::min(box.xmax - box.xmin, box.ymax - box.ymin) / 2;
    }
  }
  if (!bbox_empty && r > 0) {
    // A radius of 5 drops subpaths below 0.025 and refits at 0.1; a radius of 2 drops below 0.004
    // and refits at 0.04.
    left = drop_small_subpaths(left, 0.001 * r * r);
    if (left.segs.empty()) {
      res.status = 2;
      return res;
    }
    tolerance = std::min(0.02 * r, 0.1);
  }
  const std::string refitted = refit_path_d(path_data_to_string(left), tolerance);
  // Refitting is optional: if it yields no text or text that does not parse, the unfitted
  // remainder is kept.
  if (!refitted.empty()) {
    PathData back = parse_path_data(refitted);
    if (back.ok && !back.segs.empty()) left = std::move(back);
  }
  res.status = 1;
  res.path = std::move(left);
  return res;
}

}  // namespace svgscene
