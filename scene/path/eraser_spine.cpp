/*
 * Reduces a pointer track to a centre line by thinning the points and fitting cubics to them, both
 * scaled by the eraser radius. If the fit fails, the line runs through the original points, not
 * the thinned ones.
 */
#include <algorithm>

#include "scene/path/eraser_geometry.h"
// The fitter's header is kept apart from the core path geometry header (both
// declare a cubic record).
#include "scene/path/polyline_fit.h"

namespace svgscene {

namespace {

}  // namespace

PathData eraser_spine(const std::vector<Point>& points, double radius) {
  PathData out;
  if (points.empty()) return out;
  if (points.size() == 1) {
    out.segs.push_back(make_path_seg(SegType::move, points[0]));
    return out;
  }
  const std::vector<Point> thinned = resample_polyline(points, 0, std::max(0.08 * radius, 0.25));
  // Radius 10 gives 0.4; radius 2 would give 0.08 and is raised to 0.15.
  const double tolerance = std::clamp(0.04 * radius, 0.15, 1.0);
  const FitResult fit = thinned.size() >= 2 ? fit_polyline(thinned, false, tolerance, 30) : FitResult{};
  if (fit.ok && !fit.cubics.empty()) {
    out.segs.push_back(make_path_seg(SegType::move, fit.cubics.front().p0));
    // Each cubic starts where the path stands, so p0 is needed only for the opening move.
    for (const Cubic& c : fit.cubics) out.segs.push_back(make_path_seg(SegType::cubic, c.p1, c.p2, c.p3));
    return out;
  }
  out.segs.push_back(make_path_seg(SegType::move, points[0]));
  for (std::size_t i = 1; i < points.size(); ++i) out.segs.push_back(make_path_seg(SegType::line, points[i]));
  return out;
}

}  // namespace svgscene
