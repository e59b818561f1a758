/*
 * Converts contours between the program's path type and lib2geom's, in both directions. Going to
 * lib2geom, a verb loop builds one contour at a time and stores it when a close, a new move or the
 * end of the path is met; conics are halved while too wide, then replaced by cubics. Coming back,
 * Bezier curves up to order 3 are copied point for point and other curves go through an
 * approximation. Both directions pass on only the points after a segment's start, because the
 * contour's current end already supplies it.
 */
#include "gfx/geom_convert.h"

#include <2geom/bezier-curve.h>
#include <2geom/path.h>
#include <2geom/sbasis-to-bezier.h>

#include <cmath>
#include <numbers>

namespace gfx {

namespace {

Geom::Point G(Point p) { return {p.x, p.y}; }
Point P(const Geom::Point& p) { return {p[Geom::X], p[Geom::Y]}; }

void appendConic(Geom::Path& gp, const Point p[3], double w, int depth) {
  // A weight of 0.5 is below 0.7071, so the arc is halved and both halves get sqrt(0.75) = 0.866,
  // which needs no further cut. The 1e-12 slack keeps a quarter arc whose weight was rounded
  // slightly down in one piece, and the depth limit caps the output at 256 cubics.
  if (w < std::numbers::sqrt2 / 2 - 1e-12 && depth < 8) {
    Point a[3], b[3];
    double nw = 1;
    ChopConicAtHalf(p, w, a, b, &nw);
    appendConic(gp, a, nw, depth + 1);
    appendConic(gp, b, nw, depth + 1);
    return;
  }
  Point c[4];
  ConicToCubic(p, w, c);
  gp.appendNew<Geom::CubicBezier>(G(c[1]), G(c[2]), G(c[3]));
}

}  // namespace

void ConicToCubic(const Point p[3], double w, Point out[4]) {
  // For w = 1 this gives 2/3, the exact elevation of a quadratic; for w = 0.7071 it gives about
  // 0.5523, the usual quarter-circle factor. A zero, negative or non-finite weight gives 0, which
  // puts the controls on the end points and yields the straight chord.
  const double k = (w > 0 && std::isfinite(w)) ? 4 * w / (3 * (1 + w)) : 0;
  // `out` must not overlap `p`, since p[1] and p[2] are read again after out[1] is written.
  out[0] = p[0];
  out[1] = p[0] + (p[1] - p[0]) * k;
  out[2] = p[2] + (p[1] - p[2]) * k;
  out[3] = p[2];
}

void ChopConicAtHalf(const Point p[3], double w, Point first[3], Point second[3], double* newWeight) {
  // Homogeneous de Casteljau at t = 0.5, then normalise the end weights to 1.
  const double mw = (1 + w) / 2;                     // weight of the midpoint and of both new controls
  const Point q0 = (p[0] + p[1] * w) / (1 + w);      // (P0 + wP1) / (1 + w)
  const Point q1 = (p[1] * w + p[2]) / (1 + w);
  // With points (1,0), (1,1), (0,1) and w = 0.7071, both coordinates are 2.4142 / 3.4142 = 0.7071,
  // the middle of the unit quarter circle.
  const Point m = (p[0] + p[1] * (2 * w) + p[2]) / (2 + 2 * w);
  first[0] = p[0];
  first[1] = q0;
  first[2] = m;
  second[0] = m;
  second[1] = q1;
  second[2] = p[2];
  *newWeight = std::sqrt(mw);
}

Geom::PathVector ToGeom(const Path& path, const GeomConvertOptions& options) {
  Geom::PathVector pv;
  Geom::Path current;
  bool open = false;
  bool hasSegment = false;
  // Does nothing when no contour is open, so a close followed by a move or the end of the path
  // stores the contour once.
  auto finish = [&](bool closed) {
    if (!open) return;
    if (hasSegment || !options.dropEmpty) {
      current.close(closed || options.closeAll);
      pv.push_back(current);
    }
    open = false;
    hasSegment = false;
  };
  Path::Iter it(path);
  Point pts[4];
  for (PathVerb v = it.next(pts); v != PathVerb::done; v = it.next(pts)) {
    if (v == PathVerb::move) {
      finish(false);
      if (!pts[0].isFinite()) continue;
      current = Geom::Path(G(pts[0]));
      open = true;
      continue;
    }
    if (v == PathVerb::close) {
      finish(true);
      continue;
    }
    if (!open) {
      // Drawing verb after a skipped (non-finite) move.
      continue;
    }
    const int n = PathVerbPointCount(v);
    bool finite = true;
    for (int i = 1; i <= n; ++i) finite = finite && pts[i].isFinite();
    if (!finite) continue;
    switch (v) {
      case PathVerb::line:
        // This `continue` acts on the verb loop and so bypasses hasSegment: a contour made only of
        // zero-length segments still counts as empty.
        if (pts[1] == pts[0]) continue;
        current.appendNew<Geom::LineSegment>(G(pts[1]));
        break;
      case PathVerb::quad:
        if (pts[1] == pts[0] && pts[2] == pts[0]) continue;
        current.appendNew<Geom::QuadraticBezier>(G(pts[1]), G(pts[2]));
        break;
      case PathVerb::conic:
        if (pts[1] == pts[0] && pts[2] == pts[0]) continue;
        appendConic(current, pts, it.conicWeight(), 0);
        break;
      case PathVerb::cubic:
        if (pts[1] == pts[0] && pts[2] == pts[0] && pts[3] == pts[0]) continue;
        current.appendNew<Geom::CubicBezier>(G(pts[1]), G(pts[2]), G(pts[3]));
        break;
      default: break;
    }
    hasSegment = true;
  }
  finish(false);
  return pv;
}

Path FromGeom(const Geom::PathVector& pv, PathFillType fill) {
  Path out(fill);
  for (const Geom::Path& gp : pv) {
    if (gp.empty()) continue;
    out.moveTo(P(gp.initialPoint()));
    // end_open() leaves out the closing segment, which close() below restores; walking it here
    // would draw that edge twice.
    for (auto c = gp.begin(); c != gp.end_open(); ++c) {
      if (const auto* bez = dynamic_cast<const Geom::BezierCurve*>(&*c)) {
        switch (bez->order()) {
          case 1: out.lineTo(P(bez->controlPoint(1))); continue;
          case 2: out.quadTo(P(bez->controlPoint(1)), P(bez->controlPoint(2))); continue;
          case 3:
            out.cubicTo(P(bez->controlPoint(1)), P(bez->controlPoint(2)), P(bez->controlPoint(3)));
            continue;
          default: break;
        }
      }
      // Anything else (elliptical arcs, higher orders): cubic approximation.
      const Geom::Path approx = Geom::cubicbezierpath_from_sbasis(c->toSBasis(), 0.01);
      for (const Geom::Curve& piece : approx) {
        if (const auto* cb = dynamic_cast<const Geom::BezierCurve*>(&piece); cb && cb->order() == 3) {
          out.cubicTo(P(cb->controlPoint(1)), P(cb->controlPoint(2)), P(cb->controlPoint(3)));
        } else {
          out.lineTo(P(piece.finalPoint()));
        }
      }
    }
    if (gp.closed()) out.close();
  }
  return out;
}

}  // namespace gfx
