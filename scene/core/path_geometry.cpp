/*
 * Raises path segments to cubic Bézier curves and builds bounds, polylines, hit tests and matrix
 * mapping on them. The walks over a path carry a current point and a subpath start from one
 * segment to the next, so the order of segments decides what each one draws. Arcs become cubics in
 * one shared routine, which keeps bounds, flattened outlines and mapped paths in agreement. The
 * hit tests never look at curves: they flatten the path with fixed tolerances and work on straight
 * edges. The text measuring callback at the end is the only state that outlives a call, and it has
 * to be installed before text boxes can be obtained.
 */
#include "scene/core/path_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace svgscene {

namespace {

// Places the controls at one and two thirds of the chord, so the parameter runs at constant speed:
// (0,0) to (9,3) gets controls (3,1) and (6,2).
Cubic line_cubic(Point a, Point b) {
  return {a, {a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3},
          {a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3}, b};
}

Cubic quad_cubic(Point cur, Point ctrl, Point end) {
  return {cur,
          {cur.x + 2.0 / 3.0 * (ctrl.x - cur.x), cur.y + 2.0 / 3.0 * (ctrl.y - cur.y)},
          {end.x + 2.0 / 3.0 * (ctrl.x - end.x), end.y + 2.0 / 3.0 * (ctrl.y - end.y)},
          end};
}

// Signed angle from vector u to vector v, in radians.
double vector_angle(double ux, double uy, double vx, double vy) {
  const double len = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
  double cs = (ux * vx + uy * vy) / len;
  // Rounding can push the cosine of parallel vectors slightly past 1, where acos has no real
  // result.
  cs = std::max(-1.0, std::min(1.0, cs));  // NaN stays NaN
  const double a = std::acos(cs);
  // The cross product gives the sign. Opposite vectors give a zero or near-zero product, so a half
  // turn may come out with either sign; the sweep correction in arc_to_cubics settles it.
  return (ux * vy - uy * vx) < 0 ? -a : a;
}

}  // namespace

// ---------------------------------------------------------------------------
// Arcs

void arc_to_cubics(Point p0, bool large_arc, bool sweep, Point p1, std::vector<Cubic>& out, double rx,
                   double ry, double rotation_deg) {
  if (p0.x == p1.x && p0.y == p1.y) return;
  if (rx == 0 || ry == 0) {
    out.push_back(line_cubic(p0, p1));
    return;
  }
  // Whole turns are removed first, so that a huge rotation does not lose precision in the
  // conversion.
  const double phi = std::fmod(rotation_deg, 360.0) * kPi / 180.0;
  const double cs = std::cos(phi), sn = std::sin(phi);
  const double dx = (p0.x - p1.x) / 2, dy = (p0.y - p1.y) / 2;
  // Half the chord, turned into the ellipse's own axes with the chord's midpoint as origin: the
  // start is (xp, yp) and the end (-xp, -yp).
  const double xp = cs * dx + sn * dy;
  const double yp = -sn * dx + cs * dy;

  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // Above 1, the ellipse is too small to reach both ends. With radii 5 and ends (0,0) and (20,0),
  // xp is -10 and lambda 4, so both radii double to 10 and the arc becomes a half circle.
  const double lambda = xp * xp / (rx * rx) + yp * yp / (ry * ry);
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const double rx2 = rx * rx, ry2 = ry * ry;
  const double den = rx2 * yp * yp + ry2 * xp * xp;
  double k = 0;
  // After scaling up, the numerator is zero in theory but may round below it; the clamp keeps the
  // root real.
  if (den != 0) k = std::sqrt(std::max((rx2 * ry2 - rx2 * yp * yp - ry2 * xp * xp) / den, 0.0));
  // Two ellipses pass through both ends, and the flags choose one. For radii 5 from (0,0) to
  // (6,0), k is 4/3 in size: equal flags give centre (3,-4), different flags (3,4).
  if (large_arc == sweep) k = -k;
  const double cxp = k * rx * yp / ry;
  const double cyp = -k * ry * xp / rx;
  const Point centre{cs * cxp - sn * cyp + (p0.x + p1.x) / 2, sn * cxp + cs * cyp + (p0.y + p1.y) / 2};

  const double ux = (xp - cxp) / rx, uy = (yp - cyp) / ry;
  const double vx = (-xp - cxp) / rx, vy = (-yp - cyp) / ry;
  // Start and end directions are taken on the unit circle, after dividing by the radii, so the
  // angles are ellipse parameters and not directions on the page.
  const double theta1 = vector_angle(1, 0, ux, uy);
  double dtheta = vector_angle(ux, uy, vx, vy);
  // vector_angle gives the shorter turn; a full turn is added or removed when its sign disagrees
  // with sweep. In the example with centre (3,-4) the turn is about -73.7 degrees: kept without
  // sweep, changed to 286.3 with it.
  if (!sweep && dtheta > 0) dtheta -= 2 * kPi;
  if (sweep && dtheta < 0) dtheta += 2 * kPi;

  // Non-finite input (infinite coordinates or radii, NaN) leaves no usable
  // centre form; a straight piece keeps the outline connected and the piece
  // count below well defined.
  if (!std::isfinite(theta1) || !std::isfinite(dtheta) || !std::isfinite(centre.x) ||
      !std::isfinite(centre.y) || !std::isfinite(rx) || !std::isfinite(ry)) {
    out.push_back(line_cubic(p0, p1));
    return;
  }

  // The small allowance stops a quarter turn that rounds slightly high from costing an extra
  // piece. A half turn gives 2 pieces, 286.3 degrees gives 4.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(dtheta) / (kPi / 2) - 1e-9)));
  const double delta = dtheta / n;
  // Control distance as a fraction of the derivative, about 0.5523 for a quarter turn. It takes
  // the sign of delta, so turns in the negative direction need no separate case.
  const double h = 4.0 / 3.0 * std::tan(delta / 4);
  auto ell = [&](double t) {
    const double ex = rx * std::cos(t), ey = ry * std::sin(t);
    return Point{centre.x + cs * ex - sn * ey, centre.y + sn * ex + cs * ey};
  };
  // Derivative of `ell` by the angle. It is a direction, so the centre is left out.
  auto deriv = [&](double t) {
    const double ex = -rx * std::sin(t), ey = ry * std::cos(t);
    return Point{cs * ex - sn * ey, sn * ex + cs * ey};
  };
  for (int i = 0; i < n; ++i) {
    // Computed from theta1 each time instead of summed, so rounding does not build up over the
    // pieces.
    const double a = theta1 + i * delta;
    const double b = a + delta;
    const Point ea = ell(a), eb = ell(b);
    const Point da = deriv(a), db = deriv(b);
    out.push_back({ea, {ea.x + h * da.x, ea.y + h * da.y}, {eb.x - h * db.x, eb.y - h * db.y}, eb});
  }
  // The computed end differs from the requested one by rounding. The exact point lets the next
  // segment join without a gap and lets a close compare equal to the start.
  out.back().p3 = p1;
}

// ---------------------------------------------------------------------------
// Cubics and bounds

std::vector<Cubic> path_to_cubics(const PathData& pd) {
  std::vector<Cubic> out;
  // A path that does not begin with a move draws from the origin.
  Point cur{0, 0}, start{0, 0};
  for (const PathSeg& s : pd.segs) {
    switch (s.type) {
      case SegType::move:
        cur = start = s.p1;
        break;
      case SegType::line:
        out.push_back(line_cubic(cur, s.p1));
        cur = s.p1;
        break;
      case SegType::quad:
        out.push_back(quad_cubic(cur, s.p1, s.p2));
        cur = s.p2;
        break;
      case SegType::cubic:
        out.push_back({cur, s.p1, s.p2, s.p3});
        cur = s.p3;
        break;
      case SegType::arc:
        arc_to_cubics(cur, s.large_arc, s.sweep, s.p1, out, s.rx, s.ry, s.rotation);
        // Advances even when the arc produced no cubics.
        cur = s.p1;
        break;
      case SegType::close:
        if (cur != start) out.push_back(line_cubic(cur, start));
        // Segments after a close without a new move continue from the subpath start.
        cur = start;
        break;
      default:
        break;
    }
  }
  return out;
}

// Solves A·t² + B·t + C = 0, the derivative of the cubic. For 0, 1, 1, 0, A is 0, B is -6 and C is
// 3, so the linear case returns 0.5.
std::vector<double> cubic_extrema(double a, double b, double c, double d) {
  std::vector<double> ts;
  const double A = 3 * (-a + 3 * b - 3 * c + d);
  const double B = 6 * (a - 2 * b + c);
  const double C = 3 * (b - a);
  auto keep = [&](double t) {
    // The ends are left out because path_bbox adds them itself.
    if (t > 0 && t < 1) ts.push_back(t);
  };
  if (std::fabs(A) < 1e-12) {
    if (std::fabs(B) > 1e-12) keep(-C / B);
    return ts;
  }
  const double D = B * B - 4 * A * C;
  if (D < 0) return ts;
  const double sq = std::sqrt(D);
  // A zero discriminant stores the same parameter twice, so callers must accept duplicates.
  keep((-B + sq) / (2 * A));
  keep((-B - sq) / (2 * A));
  return ts;
}

Point cubic_point(const Cubic& cb, double t) {
  const double u = 1 - t;
  const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
  return {w0 * cb.p0.x + w1 * cb.p1.x + w2 * cb.p2.x + w3 * cb.p3.x,
          w0 * cb.p0.y + w1 * cb.p1.y + w2 * cb.p2.y + w3 * cb.p3.y};
}

Rect path_bbox(const PathData& pd) {
  Rect r;
  for (const Cubic& cb : path_to_cubics(pd)) {
    r.add_point(cb.p0);
    r.add_point(cb.p3);
    // The whole point is added, though only x is extreme here; it lies on the curve, so its y
    // cannot make the box too large.
    for (double t : cubic_extrema(cb.p0.x, cb.p1.x, cb.p2.x, cb.p3.x)) r.add_point(cubic_point(cb, t));
    for (double t : cubic_extrema(cb.p0.y, cb.p1.y, cb.p2.y, cb.p3.y)) r.add_point(cubic_point(cb, t));
  }
  // Moves yield no cubics, so their points would otherwise be missing from the bounds.
  for (const PathSeg& s : pd.segs)
    if (s.type == SegType::move) r.add_point(s.p1);
  return r;
}

// ---------------------------------------------------------------------------
// Flattening

void subdivide_cubic(const Cubic& cb, Polyline& out, int depth, double tolerance) {
  if (depth == 0) {
    // Flatness is measured in document units, but doubles far from the origin
    // cannot resolve them: a curve with coordinates near 1e300 never gets flat
    // at a tolerance of 0.25 and would always emit 2^24 points, so a few such
    // curves in a small file could take gigabytes. A floor relative to the
    // curve's magnitude keeps every curve to some tens of thousands of points
    // and changes nothing for drawings of ordinary size.
    double mag = 0;
    for (const Point& p : {cb.p0, cb.p1, cb.p2, cb.p3})
      mag = std::max({mag, std::fabs(p.x), std::fabs(p.y)});
    // Applied once at the top and handed down, so all halves share one tolerance. At 0.25 the
    // floor takes effect for coordinates above 2.5e8.
    if (std::isfinite(mag)) tolerance = std::max(tolerance, mag * 1e-9);
  }
  const double dx = cb.p3.x - cb.p0.x, dy = cb.p3.y - cb.p0.y;
  const double dd = dx * dx + dy * dy;
  double d1, d2;
  // Ends closer than 1e-9 give no usable chord direction, as in a loop that returns to its start,
  // so distance from the start is measured instead.
  if (dd < 1e-18) {
    d1 = point_distance(cb.p1, cb.p0);
    d2 = point_distance(cb.p2, cb.p0);
  } else {
    const double len = std::sqrt(dd);
    // Cross product over chord length: the control's perpendicular distance from the line through
    // the ends.
    d1 = std::fabs((cb.p1.x - cb.p0.x) * dy - (cb.p1.y - cb.p0.y) * dx) / len;
    d2 = std::fabs((cb.p2.x - cb.p0.x) * dy - (cb.p2.y - cb.p0.y) * dx) / len;
  }
  // Distances that are not finite (infinite or NaN coordinates) cannot get
  // smaller by halving; without this stop such a curve would always run to the
  // depth limit and emit 2^24 points.
  const bool flat = !(d1 > tolerance) && !(d2 > tolerance);
  if (depth > 23 || flat || std::isinf(d1) || std::isinf(d2)) {
    out.push_back(cb.p3);
    return;
  }
  // De Casteljau's split at one half: the two halves meet at `mid` and together trace the same
  // curve.
  const Point p01 = point_lerp(cb.p0, cb.p1, 0.5), p12 = point_lerp(cb.p1, cb.p2, 0.5),
              p23 = point_lerp(cb.p2, cb.p3, 0.5);
  const Point p012 = point_lerp(p01, p12, 0.5), p123 = point_lerp(p12, p23, 0.5);
  const Point mid = point_lerp(p012, p123, 0.5);
  // The first half must go first, since points are appended in drawing order.
  subdivide_cubic({cb.p0, p01, p012, mid}, out, depth + 1, tolerance);
  subdivide_cubic({mid, p123, p23, cb.p3}, out, depth + 1, tolerance);
}

std::vector<Polyline> flatten_path(const PathData& pd, double tolerance) {
  if (!(tolerance > 0)) tolerance = 0.25;  // NaN too
  std::vector<Polyline> result;
  Point cur{0, 0}, start{0, 0};
  // The polyline starts at the initial current point so that a path that does
  // not begin with a move ("L 10 10", read as a line from the origin) flattens
  // to the same outline that its cubics and bounds describe. A leading move
  // drops this lone point.
  Polyline poly{cur};
  std::vector<Cubic> arc;
  auto emit = [&]() {
    // Lone points, from a move with nothing drawn after it, are dropped here; the clear then makes
    // the moved-from vector usable again.
    if (poly.size() >= 2) result.push_back(std::move(poly));
    poly.clear();
  };
  for (const PathSeg& s : pd.segs) {
    switch (s.type) {
      case SegType::move:
        emit();
        poly.push_back(s.p1);
        cur = start = s.p1;
        break;
      case SegType::line:
        poly.push_back(s.p1);
        cur = s.p1;
        break;
      case SegType::quad:
        subdivide_cubic(quad_cubic(cur, s.p1, s.p2), poly, 0, tolerance);
        cur = s.p2;
        break;
      case SegType::cubic:
        subdivide_cubic({cur, s.p1, s.p2, s.p3}, poly, 0, tolerance);
        cur = s.p3;
        break;
      case SegType::arc:
        // arc_to_cubics appends, so the previous arc's pieces have to be removed.
        arc.clear();
        arc_to_cubics(cur, s.large_arc, s.sweep, s.p1, arc, s.rx, s.ry, s.rotation);
        for (const Cubic& cb : arc) subdivide_cubic(cb, poly, 0, tolerance);
        cur = s.p1;
        break;
      case SegType::close:
        // A close does not end the polyline: later segments without a move add to the same one.
        if (cur != start) poly.push_back(start);
        cur = start;
        break;
      default:
        break;
    }
  }
  emit();
  return result;
}

// ---------------------------------------------------------------------------
// Hit tests

bool point_in_path(const PathData& pd, Point p, bool even_odd) {
  int crossings = 0;
  int winding = 0;
  for (const Polyline& pl : flatten_path(pd, 0.05)) {
    if (pl.size() < 2) continue;
    const std::size_t n = pl.size();
    const bool closed = pl.front() == pl.back();
    // Filling treats an open subpath as closed, so it gets one more edge from its last point back
    // to the first through the modulo below.
    const std::size_t edges = closed ? n - 1 : n;
    for (std::size_t i = 0; i < edges; ++i) {
      const Point a = pl[i];
      const Point b = pl[(i + 1) % n];
      // Counts edges crossing the horizontal ray to the right of the point. One end is exclusive,
      // so a vertex at the ray's height counts once: for p.y = 5, the edge from 0 to 5 is skipped
      // and the one from 5 to 10 counted. Horizontal edges never pass, which keeps the division
      // below from being by zero.
      if ((p.y < b.y) != (p.y < a.y)) {
        const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
        if (p.x < x) {
          ++crossings;
          winding += p.y < b.y ? 1 : -1;
        }
      }
    }
  }
  // Inside two nested squares drawn in the same direction there are 2 crossings and a winding of 2
  // or -2: outside by even-odd, inside by non-zero.
  return even_odd ? (crossings % 2) != 0 : winding != 0;
}

double distance_to_path(const PathData& pd, Point p) {
  double best = std::numeric_limits<double>::infinity();
  for (const Polyline& pl : flatten_path(pd, 0.1)) {
    if (pl.size() < 2) continue;
    for (std::size_t i = 0; i + 1 < pl.size(); ++i) {
      const Point a = pl[i], b = pl[i + 1];
      const double ex = b.x - a.x, ey = b.y - a.y;
      const double len2 = ex * ex + ey * ey;
      double t = 0;
      // Clamping keeps the nearest point on the edge: from (0,0) to (10,0), the point (13,4) gives
      // 1.3, cut to 1, and distance 5. An edge of zero length keeps t = 0 and measures to its
      // start.
      if (len2 > 0) t = std::max(0.0, std::min(1.0, ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2));
      const double d = vec_length(a.x + t * ex - p.x, a.y + t * ey - p.y);
      if (d < best) best = d;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------
// Transforms

void transform_path(PathData& pd, const Mat3& m) {
  // The comparison is exact, so a matrix off by a rounding error takes the general route below and
  // loses its arcs.
  if (m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1) {
    // A pure translation: arcs stay arcs, radii and rotation unchanged.
    for (PathSeg& s : pd.segs) {
      switch (s.type) {
        case SegType::move:
        case SegType::line:
        case SegType::arc: s.p1 = map_point(m, s.p1); break;
        case SegType::quad:
          s.p1 = map_point(m, s.p1);
          s.p2 = map_point(m, s.p2);
          break;
        case SegType::cubic:
          s.p1 = map_point(m, s.p1);
          s.p2 = map_point(m, s.p2);
          s.p3 = map_point(m, s.p3);
          break;
        default: break;
      }
    }
    return;
  }

  // A separate list is built because one arc may become several segments.
  std::vector<PathSeg> out;
  out.reserve(pd.segs.size());
  Point cur{0, 0}, start{0, 0};  // untransformed coordinates
  std::vector<Cubic> arc;
  for (const PathSeg& s : pd.segs) {
    PathSeg t = s;
    switch (s.type) {
      case SegType::move:
        t.p1 = map_point(m, s.p1);
        out.push_back(t);
        cur = start = s.p1;
        break;
      case SegType::line:
        t.p1 = map_point(m, s.p1);
        out.push_back(t);
        cur = s.p1;
        break;
      case SegType::quad:
        t.p1 = map_point(m, s.p1);
        t.p2 = map_point(m, s.p2);
        out.push_back(t);
        cur = s.p2;
        break;
      case SegType::cubic:
        t.p1 = map_point(m, s.p1);
        t.p2 = map_point(m, s.p2);
        t.p3 = map_point(m, s.p3);
        out.push_back(t);
        cur = s.p3;
        break;
      case SegType::arc: {
        arc.clear();
        // Radii and rotation belong to the unmapped path, so the arc is resolved from the unmapped
        // current point and only the resulting cubics are mapped.
        arc_to_cubics(cur, s.large_arc, s.sweep, s.p1, arc, s.rx, s.ry, s.rotation);
        // An arc whose ends coincide gives no cubics; a line of zero length stands in for it.
        if (arc.empty()) {
          PathSeg l;
          l.type = SegType::line;
          l.p1 = map_point(m, s.p1);
          out.push_back(l);
        } else {
          for (const Cubic& cb : arc) {
            PathSeg c;
            c.type = SegType::cubic;
            // The piece's start is not stored: it is the end of the segment before.
            c.p1 = map_point(m, cb.p1);
            c.p2 = map_point(m, cb.p2);
            c.p3 = map_point(m, cb.p3);
            out.push_back(c);
          }
        }
        cur = s.p1;
        break;
      }
      case SegType::close:
        out.push_back(t);
        cur = start;
        break;
      default:
        out.push_back(t);  // kept as is; writers skip unknown types
        break;
    }
  }
  pd.segs = std::move(out);
}

// ---------------------------------------------------------------------------
// Text bounds

namespace {
// A function-local static is constructed on first use, so callers do not depend on the
// initialization order of globals.
TextBBoxProvider& provider_slot() {
  static TextBBoxProvider slot;
  return slot;
}
}  // namespace

// Passing an empty function removes the provider, and text has no box again.
void set_text_bbox_provider(TextBBoxProvider provider) { provider_slot() = std::move(provider); }

bool text_bbox_by_provider(const Node& root, const Node& node, Rect& out) {
  const TextBBoxProvider& provider = provider_slot();
  if (!provider || !node.is_element()) return false;
  if (node.tag != ElementKind::text && local_name(node.name) != "text") return false;
  // The provider fills a local box, so `out` keeps its old value on every path that returns false.
  Rect box;
  if (!provider(root, node, box) || box.empty()) return false;
  out = box;
  return true;
}

}  // namespace svgscene
