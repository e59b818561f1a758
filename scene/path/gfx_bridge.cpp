/*
 * Converts a gfx::Path to PathData in one pass over its verbs, appending segments in path order. A
 * segment stores only the points after its start, and conics come out as quads.
 */
#include "scene/path/gfx_bridge.h"

#include <cmath>
#include <vector>

namespace svgscene {

PathData from_sk_path(const gfx::Path& path) {
  PathData out;
  gfx::Path::Iter it(path);
  gfx::Point pts[4];
  auto P = [](gfx::Point p) { return Point{p.x, p.y}; };
  for (gfx::PathVerb v = it.next(pts); v != gfx::PathVerb::done; v = it.next(pts)) {
    PathSeg s;
    switch (v) {
      case gfx::PathVerb::move:
        s.type = SegType::move;
        s.p1 = P(pts[0]);
        out.segs.push_back(s);
        break;
      case gfx::PathVerb::line:
        s.type = SegType::line;
        s.p1 = P(pts[1]);
        out.segs.push_back(s);
        break;
      case gfx::PathVerb::quad:
        s.type = SegType::quad;
        s.p1 = P(pts[1]);
        s.p2 = P(pts[2]);
        out.segs.push_back(s);
        break;
      case gfx::PathVerb::cubic:
        s.type = SegType::cubic;
        s.p1 = P(pts[1]);
        s.p2 = P(pts[2]);
        s.p3 = P(pts[3]);
        out.segs.push_back(s);
        break;
      case gfx::PathVerb::conic: {
        double w = it.conicWeight();
        // Written as !(w > 0) so that NaN is caught too; weight 1 makes the conic a plain
        // quadratic.
        if (!(w > 0) || !std::isfinite(w)) w = 1;
        std::vector<gfx::Point> q;
        const int n = gfx::Path::ConvertConicToQuads(pts[0], pts[1], pts[2], w, &q, 3);
        for (int i = 0; i < n; ++i) {
          s.type = SegType::quad;
          // Neighbouring quads share an end point and q[0] is the conic's start, so for i = 1 the
          // control is q[3] and the end q[4].
          s.p1 = P(q[static_cast<std::size_t>(1 + 2 * i)]);
          s.p2 = P(q[static_cast<std::size_t>(2 + 2 * i)]);
          out.segs.push_back(s);
        }
        break;
      }
      case gfx::PathVerb::close:
        if (!(pts[0] == pts[1])) {
          s.type = SegType::line;
          s.p1 = P(pts[1]);
          out.segs.push_back(s);
        }
        // Clears the p1 left by the closing line, so the close segment carries no stale point.
        s = PathSeg{};
        s.type = SegType::close;
        out.segs.push_back(s);
        break;
      case gfx::PathVerb::done:
        break;
    }
  }
  return out;
}

}  // namespace svgscene
