/*
 * Translates path geometry between PathData and gfx::Path, one segment or verb at a time. Each
 * direction is a single pass that appends to a fresh result and keeps nothing between calls. The
 * two are not exact inverses: an arc goes out through arcTo and comes back as the verbs the gfx
 * path holds for it, and conics come back as quadratics.
 */
#include "scene/core/gfx_bridge.h"

#include <cmath>
#include <vector>

namespace svgscene {

gfx::Path to_sk_path(const PathData& pd, int fill_type) {
  gfx::Path p(fill_type == 1 ? gfx::PathFillType::evenOdd : gfx::PathFillType::winding);
  // Each case tests just the points its segment type uses, so a leftover value in an unused field
  // does not cut the path short.
  auto finite = [](Point q) { return std::isfinite(q.x) && std::isfinite(q.y); };
  for (const PathSeg& s : pd.segs) {
    switch (s.type) {
      case SegType::move:
        if (!finite(s.p1)) return p;
        p.moveTo(s.p1.x, s.p1.y);
        break;
      case SegType::line:
        if (!finite(s.p1)) return p;
        p.lineTo(s.p1.x, s.p1.y);
        break;
      case SegType::quad:
        if (!finite(s.p1) || !finite(s.p2)) return p;
        p.quadTo(s.p1.x, s.p1.y, s.p2.x, s.p2.y);
        break;
      case SegType::cubic:
        if (!finite(s.p1) || !finite(s.p2) || !finite(s.p3)) return p;
        p.cubicTo(s.p1.x, s.p1.y, s.p2.x, s.p2.y, s.p3.x, s.p3.y);
        break;
      case SegType::arc:
        if (!finite(s.p1) || !std::isfinite(s.rx) || !std::isfinite(s.ry) || !std::isfinite(s.rotation)) return p;
        // An arc needs a current point to start from, so one that opens the path starts at the
        // origin.
        if (p.isEmpty()) p.moveTo(0, 0);
        p.arcTo(std::fabs(s.rx), std::fabs(s.ry), s.rotation, s.large_arc, s.sweep, s.p1.x, s.p1.y);
        break;
      case SegType::close:
        p.close();
        break;
    }
  }
  return p;
}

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
        // pts[0] is the point the verb starts from, already stored as the end of the previous
        // segment, so the copied points begin at pts[1].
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
        // The negated test also catches NaN. Weight 1 makes the conic an ordinary quadratic.
        if (!(w > 0) || !std::isfinite(w)) w = 1;
        std::vector<gfx::Point> q;
        // The last argument is a power of two: 3 asks for 8 curves sharing their end points, 17
        // points in all. Curve i takes its control point from 1 + 2i and its end from 2 + 2i, so i
        // = 7 reads q[15] and q[16].
        const int n = gfx::Path::ConvertConicToQuads(pts[0], pts[1], pts[2], w, &q, 3);
        for (int i = 0; i < n; ++i) {
          s.type = SegType::quad;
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
        // The segment may still hold the closing line's point, so it is reset before it becomes
        // the close.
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
