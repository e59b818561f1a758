/*
 * Turns a polyline into a contour of cubics and lines that follow its points. AppendFittedContour
 * drops repeated points, finds the corners and hands each run between two corners to a Fitter,
 * which appends to the caller's path. The Fitter gives each point a curve parameter, solves for
 * two handle lengths and measures the error, then accepts the curve, refines the parameters or
 * splits the run. Pieces come out in order, each starting at the path's current point, so moveTo
 * has to precede the first fit.
 */
#include "gfx/curve_fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace gfx {

namespace {

struct Cubic {
  Point p[4];
};

Point bez(const Cubic& c, double t) {
  const double mt = 1 - t;
  return c.p[0] * (mt * mt * mt) + c.p[1] * (3 * mt * mt * t) + c.p[2] * (3 * mt * t * t) +
         c.p[3] * (t * t * t);
}
Point bezD1(const Cubic& c, double t) {
  const double mt = 1 - t;
  return (c.p[1] - c.p[0]) * (3 * mt * mt) + (c.p[2] - c.p[1]) * (6 * mt * t) +
         (c.p[3] - c.p[2]) * (3 * t * t);
}
Point bezD2(const Cubic& c, double t) {
  return (c.p[2] - c.p[1] * 2 + c.p[0]) * (6 * (1 - t)) + (c.p[3] - c.p[2] * 2 + c.p[1]) * (6 * t);
}

// Keeps a view of the points and a reference to the path, so both must outlive it and the points
// must not move while it is in use.
class Fitter {
 public:
  Fitter(std::span<const Point> pts, double tol, Path& out) : pts_(pts), tol_(tol), out_(out) {}

  // Expects last > first and the path already standing at pts_[first]. t1 points forward out of
  // the first point, t2 backward out of the last one, both of unit length.
  void fit(size_t first, size_t last, Point t1, Point t2, int depth) {
    const size_t n = last - first + 1;
    // Past this test a run has at least three points, which the split below needs; the depth cap
    // bounds the recursion.
    if (n == 2 || depth > 24) {
      emitLine(pts_[last]);
      return;
    }
    std::vector<double> u = chordParams(first, last);
    Cubic c = generate(first, last, u, t1, t2);
    size_t split = 0;
    double err = maxError(first, last, c, u, &split);
    if (err < tol_) {
      emit(c);
      return;
    }
    // A near miss is often just a poor choice of parameters, so a few Newton rounds are tried
    // before the run is cut.
    if (err < tol_ * 4) {
      for (int i = 0; i < 6; ++i) {
        reparameterize(first, last, u, c);
        c = generate(first, last, u, t1, t2);
        err = maxError(first, last, c, u, &split);
        if (err < tol_) {
          emit(c);
          return;
        }
      }
    }
    // A split strictly inside makes both halves shorter and keeps split - 1 and split + 1 inside
    // the run.
    split = std::clamp<size_t>(split, first + 1, last - 1);
    // Points backward along the run, so it serves as the end tangent of the left half; negated it
    // starts the right half, and the two curves join smoothly. At a spike the two neighbours
    // coincide and the incoming segment is used instead.
    Point center = (pts_[split - 1] - pts_[split + 1]).normalized();
    if (center.isZero()) center = (pts_[split - 1] - pts_[split]).normalized();
    fit(first, split, t1, center, depth + 1);
    fit(split, last, -center, t2, depth + 1);
  }

 private:
  // Cumulative chord length scaled to 0..1: gaps of 1 and 3 give 0, 0.25, 1.
  std::vector<double> chordParams(size_t first, size_t last) const {
    std::vector<double> u(last - first + 1, 0.0);
    for (size_t i = first + 1; i <= last; ++i)
      u[i - first] = u[i - first - 1] + Point::Distance(pts_[i], pts_[i - 1]);
    const double total = u.back();
    for (double& v : u) v = total > 0 ? v / total : 0;
    return u;
  }

  // Least squares with fixed end points and tangent directions: the unknowns are the handle
  // lengths alpha1 and alpha2, found from the 2 x 2 normal equations C * alpha = X by Cramer's
  // rule.
  Cubic generate(size_t first, size_t last, const std::vector<double>& u, Point t1, Point t2) const {
    double C[2][2] = {{0, 0}, {0, 0}};
    double X[2] = {0, 0};
    const Point p0 = pts_[first], p3 = pts_[last];
    for (size_t i = 0; i < u.size(); ++i) {
      const double t = u[i], mt = 1 - t;
      const double b0 = mt * mt * mt, b1 = 3 * mt * mt * t, b2 = 3 * mt * t * t, b3 = t * t * t;
      const Point a1 = t1 * b1, a2 = t2 * b2;
      C[0][0] += Point::DotProduct(a1, a1);
      C[0][1] += Point::DotProduct(a1, a2);
      C[1][1] += Point::DotProduct(a2, a2);
      const Point tmp = pts_[first + i] - (p0 * (b0 + b1) + p3 * (b2 + b3));
      X[0] += Point::DotProduct(a1, tmp);
      X[1] += Point::DotProduct(a2, tmp);
    }
    C[1][0] = C[0][1];
    const double det = C[0][0] * C[1][1] - C[1][0] * C[0][1];
    double alpha1 = 0, alpha2 = 0;
    if (std::fabs(det) > 1e-12) {
      alpha1 = (X[0] * C[1][1] - X[1] * C[0][1]) / det;
      alpha2 = (C[0][0] * X[1] - C[1][0] * X[0]) / det;
    }
    const double segLen = Point::Distance(p0, p3);
    const double epsilon = 1e-6 * segLen;
    // A tiny or negative length would collapse or reverse a handle, so both fall back to a third
    // of the chord. A near-singular system arrives here with zeros.
    if (alpha1 < epsilon || alpha2 < epsilon) alpha1 = alpha2 = segLen / 3;
    return {{p0, p0 + t1 * alpha1, p3 + t2 * alpha2, p3}};
  }

  double maxError(size_t first, size_t last, const Cubic& c, const std::vector<double>& u,
                  size_t* split) const {
    double worst = 0;
    *split = (first + last) / 2;
    for (size_t i = first + 1; i < last; ++i) {
      const double d = Point::Distance(bez(c, u[i - first]), pts_[i]);
      if (d > worst) {
        worst = d;
        *split = i;
      }
    }
    // Also check between the samples so a curve cannot bulge between points.
    for (size_t i = first; i < last; ++i) {
      // The curve halfway between two parameters is compared with the segment joining their
      // points.
      const Point mid = bez(c, (u[i - first] + u[i + 1 - first]) / 2);
      const Point a = pts_[i], b = pts_[i + 1];
      const Point ab = b - a;
      const double len2 = Point::DotProduct(ab, ab);
      double t = len2 > 0 ? Point::DotProduct(mid - a, ab) / len2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      const double d = Point::Distance(mid, a + ab * t);
      if (d > worst) {
        // The first point cannot be a split, so a bulge in the first gap splits at the gap's far
        // end.
        worst = d;
        *split = (i == first) ? i + 1 : i;
      }
    }
    return worst;
  }

  // One Newton step per point towards the parameter where the curve is nearest, that is where
  // (curve - point) is perpendicular to the curve's derivative.
  void reparameterize(size_t first, size_t last, std::vector<double>& u, const Cubic& c) const {
    for (size_t i = first; i <= last; ++i) {
      double& t = u[i - first];
      const Point d = bez(c, t) - pts_[i];
      const Point d1 = bezD1(c, t), d2 = bezD2(c, t);
      const double num = Point::DotProduct(d, d1);
      const double den = Point::DotProduct(d1, d1) + Point::DotProduct(d, d2);
      // A vanishing denominator gives no usable step, so the parameter stays as it was.
      if (std::fabs(den) > 1e-12) t = std::clamp(t - num / den, 0.0, 1.0);
    }
  }

  void emit(const Cubic& c) {
    // Nearly straight cubics become lines.
    const Point ab = c.p[3] - c.p[0];
    const double len = ab.length();
    auto dist = [&](Point p) {
      // Distance from the chord's line, or from the start point when the chord has no length.
      return len > 0 ? std::fabs(Point::CrossProduct(ab, p - c.p[0])) / len : Point::Distance(p, c.p[0]);
    };
    if (dist(c.p[1]) < tol_ * 0.5 && dist(c.p[2]) < tol_ * 0.5) {
      emitLine(c.p[3]);
      return;
    }
    out_.cubicTo(c.p[1], c.p[2], c.p[3]);
  }
  void emitLine(Point p) { out_.lineTo(p); }

  std::span<const Point> pts_;
  double tol_;
  Path& out_;
};

}  // namespace

void AppendFittedContour(Path& out, std::span<const Point> input, bool closed,
                         const CurveFitOptions& options) {
  // Neighbouring duplicates would give zero-length segments, which have no direction for the
  // tangents and the corner test.
  std::vector<Point> pts;
  pts.reserve(input.size() + 1);
  for (const Point& p : input)
    if (pts.empty() || p != pts.back()) pts.push_back(p);
  if (closed) {
    while (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
  }
  if (pts.empty()) return;
  if (pts.size() < 3) {
    out.moveTo(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i) out.lineTo(pts[i]);
    if (closed) out.close();
    return;
  }
  const size_t n = pts.size();
  const double cosCorner = std::cos(options.cornerAngleDeg * std::numbers::pi / 180);
  // Compares cosines, so a smaller dot product means a sharper turn: with 30 degrees the limit is
  // about 0.866, and a 45 degree turn (0.707) is a corner.
  auto isCorner = [&](size_t i) {
    if (!closed && (i == 0 || i == n - 1)) return true;
    const Point in = (pts[i] - pts[(i + n - 1) % n]).normalized();
    const Point outv = (pts[(i + 1) % n] - pts[i]).normalized();
    return Point::DotProduct(in, outv) < cosCorner;
  };
  std::vector<size_t> corners;
  for (size_t i = 0; i < n; ++i)
    if (isCorner(i)) corners.push_back(i);

  // Rotate a closed loop so that it starts at a corner (or at 0 when smooth).
  std::vector<Point> seq;
  size_t start = corners.empty() ? 0 : corners.front();
  for (size_t k = 0; k < n; ++k) seq.push_back(pts[(start + k) % n]);
  if (closed) seq.push_back(pts[start]);
  std::vector<bool> cornerAt(seq.size(), false);
  // Moves a corner's index into the rotated order: with n = 10 and start = 3, corner 7 lands at 4.
  for (size_t c : corners) cornerAt[(c + n - start) % n] = true;
  if (closed) cornerAt.back() = true;
  cornerAt.front() = true;
  if (!closed) cornerAt.back() = true;
  const bool smoothLoop = closed && corners.empty();

  // The floor keeps a zero or negative tolerance from rejecting even an exact fit.
  Fitter fitter(seq, std::max(options.tolerance, 1e-9), out);
  out.moveTo(seq.front());
  size_t runStart = 0;
  for (size_t i = 1; i < seq.size(); ++i) {
    if (!cornerAt[i]) continue;
    Point t1 = (seq[runStart + 1] - seq[runStart]).normalized();
    Point t2 = (seq[i - 1] - seq[i]).normalized();
    if (smoothLoop) {
      // The artificial break of a smooth loop keeps a centred tangent.
      const Point c = (seq[1] - seq[seq.size() - 2]).normalized();
      // A smooth loop is a single run, so both ends take the same direction, one negated, and no
      // kink shows at the seam.
      if (runStart == 0) t1 = c.isZero() ? t1 : c;
      if (i == seq.size() - 1) t2 = c.isZero() ? t2 : -c;
    }
    fitter.fit(runStart, i, t1, t2, 0);
    runStart = i;
  }
  if (closed) out.close();
}

}  // namespace gfx
