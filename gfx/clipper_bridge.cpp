/*
 * Moves geometry onto Clipper's integer grid and back. The scale chosen from the bounds is not
 * stored in the polygons, so the same value must be passed in both directions or the resulting
 * path changes size.
 */
#include "gfx/clipper_bridge.h"

#include <algorithm>
#include <cmath>

namespace gfx::detail {

double ClipperScaleFor(const Rect& bounds) {
  const double m = std::max({std::fabs(bounds.left), std::fabs(bounds.right), std::fabs(bounds.top),
                             std::fabs(bounds.bottom), 1.0});
  double scale = kClipperScale;
  // With m = 2^40 the scale is halved six times, from 65536 to 1024. The lower bound on scale ends
  // the loop when m is infinite.
  constexpr double kLimit = 1125899906842624.0;  // 2^50
  while (scale > 1e-12 && m * scale > kLimit) scale *= 0.5;
  return scale;
}

ClipperLib::IntPoint ToClipperPoint(Point p, double scale) {
  return {static_cast<ClipperLib::cInt>(std::llround(p.x * scale)),
          static_cast<ClipperLib::cInt>(std::llround(p.y * scale))};
}

Point FromClipperPoint(const ClipperLib::IntPoint& p, double scale) {
  return {static_cast<double>(p.X) / scale, static_cast<double>(p.Y) / scale};
}

ClipperLib::Paths ToClipperPolygons(const std::vector<Polyline>& lines, double scale) {
  ClipperLib::Paths out;
  out.reserve(lines.size());
  for (const Polyline& l : lines) {
    ClipperLib::Path poly;
    poly.reserve(l.points.size());
    for (const Point& p : l.points) {
      // llround has no defined result for NaN or infinity.
      if (!p.isFinite()) continue;
      const ClipperLib::IntPoint ip = ToClipperPoint(p, scale);
      // Compared after rounding, so distinct points that land on one grid position also merge.
      if (poly.empty() || !(poly.back() == ip)) poly.push_back(ip);
    }
    while (poly.size() > 1 && poly.front() == poly.back()) poly.pop_back();
    if (poly.size() >= 3) out.push_back(std::move(poly));
  }
  return out;
}

Path FromClipperPolygons(const ClipperLib::Paths& polys, double scale) {
  Path out;
  for (const ClipperLib::Path& poly : polys) {
    if (poly.size() < 3) continue;
    out.moveTo(FromClipperPoint(poly[0], scale));
    for (size_t i = 1; i < poly.size(); ++i) out.lineTo(FromClipperPoint(poly[i], scale));
    out.close();
  }
  return out;
}

}  // namespace gfx::detail
