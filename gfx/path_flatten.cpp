/*
 * Turns paths into polylines and answers area, winding and containment queries on them.
 * FlattenPath walks the verbs, gets a piece count from the control points and the tolerance, and
 * samples each curve at evenly spaced t. The queries work on its output: SignedPathArea sums the
 * contours as drawn, PathArea first lets Clipper resolve overlaps, and PathContains applies the
 * fill rule to the winding number. No state is kept between calls, so each query taking a Path
 * flattens it anew.
 */
#include "gfx/path_flatten.h"

#include <algorithm>
#include <cmath>

#include "gfx/clipper_bridge.h"

namespace gfx {

namespace {

constexpr int kMaxSubdivisions = 1 << 14;

// Rounds up, so 2.3 gives 3 pieces. Both range checks must precede the cast, because converting an
// infinite or oversized double to int is undefined.
int clampCount(double n) {
  if (!(n >= 1)) return 1;  // also NaN
  if (n > kMaxSubdivisions) return kMaxSubdivisions;
  return static_cast<int>(std::ceil(n));
}

// Zero, negative, tiny, NaN and infinite tolerances become 0.01, which keeps the divisions in the
// piece counts away from zero.
double safeTolerance(double tol) { return (tol > 1e-9 && std::isfinite(tol)) ? tol : 0.01; }

}  // namespace

Point EvalQuad(const Point p[3], double t) {
  const double mt = 1 - t;
  return p[0] * (mt * mt) + p[1] * (2 * mt * t) + p[2] * (t * t);
}

// The division makes this a rational curve. At w = 1 the denominator is (mt + t)^2 = 1 and the
// result equals EvalQuad.
Point EvalConic(const Point p[3], double w, double t) {
  const double mt = 1 - t;
  const double a = mt * mt, b = 2 * w * mt * t, c = t * t;
  return (p[0] * a + p[1] * b + p[2] * c) / (a + b + c);
}

Point EvalCubic(const Point p[4], double t) {
  const double mt = 1 - t;
  return p[0] * (mt * mt * mt) + p[1] * (3 * mt * mt * t) + p[2] * (3 * mt * t * t) +
         p[3] * (t * t * t);
}

int QuadSubdivisions(const Point p[3], double tolerance) {
  // Chord error of a uniform split: |p0 - 2p1 + p2| h^2 / 4.
  const double dd = (p[0] - p[1] * 2 + p[2]).length();
  // Solves dd * h^2 / 4 <= tolerance for n = 1 / h. Points (0,0), (50,100), (100,0) give dd = 200,
  // so at 0.01 n = sqrt(5000) = 70.7, rounded up to 71.
  return clampCount(std::sqrt(dd / (4 * safeTolerance(tolerance))));
}

int CubicSubdivisions(const Point p[4], double tolerance) {
  // |B''| <= 6 max(second differences); chord error <= |B''| h^2 / 8.
  const double dd = std::max((p[0] - p[1] * 2 + p[2]).length(), (p[1] - p[2] * 2 + p[3]).length());
  // The factor 0.75 is 6 / 8 from the two bounds above.
  return clampCount(std::sqrt(0.75 * dd / safeTolerance(tolerance)));
}

std::vector<Polyline> FlattenPath(const Path& path, double tolerance) {
  std::vector<Polyline> out;
  Path::Iter it(path);
  Point pts[4];
  // A segment arriving before any move starts a contour at the default Point. The returned
  // reference lasts only until out grows, so each case fetches it afresh.
  auto current = [&]() -> Polyline& {
    if (out.empty()) out.push_back({{Point{}}, false});
    return out.back();
  };
  for (PathVerb v = it.next(pts); v != PathVerb::done; v = it.next(pts)) {
    switch (v) {
      case PathVerb::move: out.push_back({{pts[0]}, false}); break;
      case PathVerb::line: current().points.push_back(pts[1]); break;
      case PathVerb::quad: {
        const int n = QuadSubdivisions(pts, tolerance);
        Polyline& pl = current();
        // Starts at 1 because the polyline already ends at the curve's start. The end point is
        // then copied, not evaluated, so it carries no rounding error.
        for (int i = 1; i < n; ++i) pl.points.push_back(EvalQuad(pts, double(i) / n));
        pl.points.push_back(pts[2]);
        break;
      }
      case PathVerb::conic: {
        const double w = it.conicWeight();
        // A conic bends at most like its control polygon; heavier weights
        // pull it towards the corner, so scale the quad estimate by w.
        const int n = clampCount(QuadSubdivisions(pts, tolerance) * std::max(1.0, w) * 1.25);
        Polyline& pl = current();
        for (int i = 1; i < n; ++i) pl.points.push_back(EvalConic(pts, w, double(i) / n));
        pl.points.push_back(pts[2]);
        break;
      }
      case PathVerb::cubic: {
        const int n = CubicSubdivisions(pts, tolerance);
        Polyline& pl = current();
        for (int i = 1; i < n; ++i) pl.points.push_back(EvalCubic(pts, double(i) / n));
        pl.points.push_back(pts[3]);
        break;
      }
      case PathVerb::close: {
        Polyline& pl = current();
        pl.closed = true;
        // Only an exact repeat of the first point is dropped; the size check keeps a one-point
        // contour from becoming empty.
        if (pl.points.size() > 1 && pl.points.back() == pl.points.front()) pl.points.pop_back();
        break;
      }
      case PathVerb::done: break;
    }
  }
  return out;
}

double SignedPathArea(const Path& path, double tolerance) {
  double sum = 0;
  for (const Polyline& pl : FlattenPath(path, tolerance)) {
    const auto& p = pl.points;
    if (p.size() < 3) continue;
    double s = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      const Point& a = p[i];
      // The wrapped index adds the closing edge, for open polylines too.
      const Point& b = p[(i + 1) % p.size()];
      // Relative to the first point to keep precision for far-away shapes.
      s += Point::CrossProduct(a - p[0], b - p[0]);
    }
    sum += s / 2;
  }
  return sum;
}

double PathArea(const Path& path, double tolerance) {
  const std::vector<Polyline> lines = FlattenPath(path, tolerance);
  const double scale = detail::ClipperScaleFor(path.getBounds());
  ClipperLib::Paths polys = detail::ToClipperPolygons(lines, scale);
  if (polys.empty()) return 0;
  const bool evenOdd = ConvertToNonInverse(path.getFillType()) == PathFillType::evenOdd;
  ClipperLib::Paths solution;
  ClipperLib::SimplifyPolygons(polys, solution, evenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero);
  double area = 0;
  // Outer rings come out with positive orientation, holes negative.
  for (const auto& poly : solution) area += ClipperLib::Area(poly);
  // Coordinates were multiplied by scale, so areas grew by its square.
  return std::fabs(area) / (scale * scale);
}

int PathWinding(const Path& path, Point p, double tolerance) {
  return PolylinesWinding(FlattenPath(path, tolerance), p);
}

// Counts edges crossing the horizontal ray from p towards larger x. The test is half-open in y:
// with vertices at y = 0, 5, 10 and p.y = 5, only the edge from 5 to 10 counts, so a shared vertex
// isn't counted twice and horizontal edges never count.
int PolylinesWinding(const std::vector<Polyline>& lines, Point p) {
  int winding = 0;
  for (const Polyline& pl : lines) {
    const auto& v = pl.points;
    if (v.size() < 2) continue;
    for (size_t i = 0; i < v.size(); ++i) {
      const Point& a = v[i];
      const Point& b = v[(i + 1) % v.size()];
      if (a.y <= p.y) {
        if (b.y > p.y && Point::CrossProduct(b - a, p - a) > 0) ++winding;
      } else if (b.y <= p.y && Point::CrossProduct(b - a, p - a) < 0) {
        --winding;
      }
    }
  }
  return winding;
}

bool PathContains(const Path& path, Point p, double tolerance) {
  const int w = PathWinding(path, p, tolerance);
  // A winding of 2 is outside under even-odd but inside under nonzero; the low bit also works for
  // negative windings.
  const bool in = ConvertToNonInverse(path.getFillType()) == PathFillType::evenOdd ? (w & 1) != 0 : w != 0;
  return path.isInverseFillType() ? !in : in;
}

int CountCurveVerbs(const Path& path) {
  int n = 0;
  for (PathVerb v : path.verbs())
    if (v == PathVerb::quad || v == PathVerb::conic || v == PathVerb::cubic) ++n;
  return n;
}

}  // namespace gfx
