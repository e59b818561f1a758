/*
 * Walks the absolute segments of a path, sampling each drawn one at evenly spaced parameters and
 * keeping the closest sample so far. The consider lambda holds that running minimum in `best` and
 * `hit`, while `cur` and `start` carry the pen position and the subpath start from one segment to
 * the next. Each case must therefore leave `cur` at its segment's end, whether or not it produced
 * samples.
 */
#include "scene/path/nearest_point.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "scene/path/abs_segment.h"
#include "scene/path/arc_center.h"
#include "scene/path/arc_point.h"
#include "scene/path/edit_path.h"

namespace svgscene {

namespace {

constexpr int kSteps = 36;

}  // namespace

PathHit nearest_path_point(std::string_view d, double x, double y) {
  PathHit hit;
  std::vector<AbsSegment> recs;
  if (!to_absolute_segments(parse_path_segs(d), recs)) return hit;

  double best = 1e300;
  auto consider = [&](int index, double u, Point p) {
    const double dist = std::hypot(p.x - x, p.y - y);
    if (dist < best) {
      best = dist;
      hit.found = true;
      hit.segment = index;
      hit.t = u;
      hit.x = p.x;
      hit.y = p.y;
    }
  };

  Point cur, start;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    const AbsSegment& r = recs[i];
    const int index = static_cast<int>(i);
    const Point e{r.x, r.y};
    switch (r.cmd) {
      case 'M':
        cur = start = e;
        continue;
      case 'Z':
      case 'L': {
        // A Z runs to the subpath's start, not to e: in M0,0 L10,0 L10,10 Z it is sampled from
        // (10,10) to (0,0) as segment 3.
        const Point end = r.cmd == 'Z' ? start : e;
        for (int k = 1; k < kSteps; ++k) {
          const double u = static_cast<double>(k) / kSteps;
          consider(index, u, {cur.x + u * (end.x - cur.x), cur.y + u * (end.y - cur.y)});
        }
        cur = end;
        continue;
      }
      case 'Q':
        for (int k = 1; k < kSteps; ++k) {
          const double u = static_cast<double>(k) / kSteps, v = 1 - u;
          consider(index, u,
                   {v * v * cur.x + 2 * u * v * r.x1 + u * u * e.x, v * v * cur.y + 2 * u * v * r.y1 + u * u * e.y});
        }
        break;
      case 'C':
        for (int k = 1; k < kSteps; ++k) {
          const double u = static_cast<double>(k) / kSteps, v = 1 - u;
          const double b0 = v * v * v, b1 = 3 * u * v * v, b2 = 3 * u * u * v, b3 = u * u * u;
          consider(index, u,
                   {b0 * cur.x + b1 * r.x1 + b2 * r.x2 + b3 * e.x, b0 * cur.y + b1 * r.y1 + b2 * r.y2 + b3 * e.y});
        }
        break;
      case 'A': {
        const ArcCenter c = arc_to_center(r, cur.x, cur.y);
        // An arc without a valid centre yields no samples, yet `cur` still moves to its end below.
        if (c.valid) {
          for (int k = 1; k < kSteps; ++k) {
            const double u = static_cast<double>(k) / kSteps;
            consider(index, u, arc_point_at(c, c.theta1 + u * c.dtheta));
          }
        }
        break;
      }
      default:
        break;
    }
    cur = e;
  }
  return hit;
}

}  // namespace svgscene
