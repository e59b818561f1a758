/*
 * Doubles the segments of a path by halving each one without changing the drawn shape. The text is
 * parsed, turned into absolute segments and walked once, with p as the current point and s as the
 * start of the subpath; every case must leave p at its segment's end, because the next segment
 * starts there. The halves go to a new list, which is written out only if something was split.
 */
#include "scene/path/subdivide.h"

#include <cmath>
#include <vector>

#include "scene/path/abs_segment.h"
#include "scene/path/arc_center.h"
#include "scene/path/arc_point.h"
#include "scene/path/edit_path.h"

namespace svgscene {

namespace {

void push_line(EditSegList& out, Point p) { out.push_back(EditSeg{'L', {p.x, p.y}}); }

}  // namespace

std::string subdivide_path_d(std::string_view d) {
  const EditSegList segs = parse_path_segs(d);
  if (segs.empty()) return {};
  std::vector<AbsSegment> recs;
  if (!to_absolute_segments(segs, recs)) return {};

  EditSegList out;
  out.reserve(recs.size() * 2);
  Point p, s;
  bool started = false;
  bool split = false;
  for (const AbsSegment& r : recs) {
    const Point e{r.x, r.y};
    switch (r.cmd) {
      case 'M':
        out.push_back(EditSeg{'M', {e.x, e.y}});
        p = s = e;
        started = true;
        break;
      case 'L':
        push_line(out, point_mid(p, e));
        push_line(out, e);
        split = true;
        p = e;
        break;
      case 'Q': {
        const Point k{r.x1, r.y1};
        // De Casteljau's construction at one half: from (0,0) with control (10,20) to (20,0), a is
        // (5,10), b is (15,10) and the curve's middle h is (10,10).
        const Point a = point_mid(p, k), b = point_mid(k, e), h = point_mid(a, b);
        out.push_back(EditSeg{'Q', {a.x, a.y, h.x, h.y}});
        out.push_back(EditSeg{'Q', {b.x, b.y, e.x, e.y}});
        split = true;
        p = e;
        break;
      }
      case 'C': {
        const Point k1{r.x1, r.y1}, k2{r.x2, r.y2};
        const Point a = point_mid(p, k1), b = point_mid(k1, k2), dd = point_mid(k2, e);
        // The same halving, one level deeper for a cubic. f, h and g lie on one line, so the two
        // halves join smoothly.
        const Point f = point_mid(a, b), g = point_mid(b, dd), h = point_mid(f, g);
        out.push_back(EditSeg{'C', {a.x, a.y, f.x, f.y, h.x, h.y}});
        out.push_back(EditSeg{'C', {g.x, g.y, dd.x, dd.y, e.x, e.y}});
        split = true;
        p = e;
        break;
      }
      case 'A': {
        const ArcCenter c = arc_to_center(r, p.x, p.y);
        if (c.valid) {
          const Point m = arc_point_at(c, c.theta1 + c.dtheta / 2);
          // The flag is worked out anew from the half sweep: a 270 degree arc needs the large
          // flag, its 135 degree halves must not have it.
          const double large = std::fabs(c.dtheta / 2) > kPi ? 1 : 0;
          const double sweep = r.sweep ? 1 : 0;
          out.push_back(EditSeg{'A', {c.rx, c.ry, r.rotation, large, sweep, m.x, m.y}});
          out.push_back(EditSeg{'A', {c.rx, c.ry, r.rotation, large, sweep, e.x, e.y}});
          split = true;
        } else if (r.rx != 0 && r.ry != 0) {
          // Has radii but no usable centre, so it is kept whole and doesn't count as split.
          out.push_back(EditSeg{
              'A', {r.rx, r.ry, r.rotation, static_cast<double>(r.large_arc), static_cast<double>(r.sweep), e.x, e.y}});
        } else {
          push_line(out, point_mid(p, e));
          push_line(out, e);
          split = true;
        }
        p = e;
        break;
      }
      case 'Z':
        // Z draws a line only if the current point is away from the start. After M0,0 L10,0 L10,10
        // the added point is (5,5), and Z itself draws the second half.
        if (started && std::hypot(p.x - s.x, p.y - s.y) > 1e-9) {
          push_line(out, point_mid(p, s));
          split = true;
        }
        out.push_back(EditSeg{'Z', {}});
        p = s;
        break;
      default:
        break;
    }
  }
  if (!split) return {};
  return write_path_segs(out);
}

}  // namespace svgscene
