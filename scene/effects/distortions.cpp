/*
 * Bends outlines by converting them to cubic contours, moving points and converting back. Each
 * effect is a pair: the selection function refuses unusable parameters and hands a lambda to
 * apply_path_effect, which runs the path function on one shape's outline at a time. Punk & Bloat,
 * Twirl and Free Distort work relative to the bounding box of that outline, so every selected
 * shape is distorted about its own box and not about the selection's. Twirl and Free Distort go
 * through map_contours because their maps are not linear; the others set points directly.
 */
#include "scene/effects/distortions.h"

#include <algorithm>
#include <cmath>

#include "scene/core/path_geometry.h"
#include "scene/effects/cubic_contour.h"

namespace svgscene {

namespace {

constexpr double kDistortEps = 1e-9;

bool all_finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

Point box_centre(const Rect& b) { return {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2}; }

// A contour list converted back; empty when nothing is left.
PathData back_to_path(const std::vector<CubicContour>& contours) {
  return contours.empty() ? PathData{} : from_cubic_contours(contours);
}

}  // namespace

// Each step is invertible, so a nonzero state never becomes 0, while 0 would map to itself for
// good. That is why callers must start from a nonzero value.
std::uint32_t xorshift32(std::uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// ---------------------------------------------------------------------------
// Punk & Bloat

PathData punk_bloat_path(const PathData& pd, double amount) {
  // At k = 0.5 a segment middle 10 units from the centre goes to 15; at -1 it lands on the centre,
  // and below -1 it passes to the other side.
  const double k = std::clamp(amount / 100, -2.0, 2.0);
  std::vector<CubicContour> contours = to_cubic_contours(pd);
  const Rect box = path_bbox(pd);
  if (contours.empty() || box.empty()) return {};
  const Point c = box_centre(box);
  for (CubicContour& contour : contours)
    for (CubicSegment& s : contour.segments) {
      // The point at t = 1/2 goes to T; moving both controls by 4/3 (T - M)
      // makes the curve pass through T there while its ends stay.
      const Point m =
          point_scale(point_add(point_add(s.p0, point_scale(s.p1, 3)), point_add(point_scale(s.p2, 3), s.p3)), 1.0 / 8);
      // M is the curve's point at t = 1/2. For the top edge of a 20 by 20 box centred on the
      // origin, M is (0,-10); with k = 0.5 the target is (0,-15).
      const Point t = point_add(c, point_scale(point_sub(m, c), 1 + k));
      // Solves the midpoint formula (p0 + 3 p1 + 3 p2 + p3) / 8 = T for the sum p1 + p2; half of
      // the missing amount goes to each control. In the example above both controls move by -6.67
      // in y, which is 4/3 of -5.
      const Point want = point_scale(point_sub(point_scale(t, 8), point_add(s.p0, s.p3)), 1.0 / 3);
      const Point delta = point_scale(point_sub(want, point_add(s.p1, s.p2)), 0.5);
      s.p1 = point_add(s.p1, delta);
      s.p2 = point_add(s.p2, delta);
    }
  return back_to_path(contours);
}

EffectResult punk_bloat_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double amount) {
  // Not a number would write every point as garbage; infinities clamp.
  if (std::isnan(amount) || std::fabs(amount) < kDistortEps) return {};
  return apply_path_effect(scene, nids, "Punk & Bloat",
                           PlainEffectFn([amount](const PathData& pd) { return punk_bloat_path(pd, amount); }));
}

// ---------------------------------------------------------------------------
// Twirl

PathData twirl_path(const PathData& pd, double angle) {
  const double a = std::clamp(angle, -3600.0, 3600.0) * kPi / 180;
  const std::vector<CubicContour> contours = to_cubic_contours(pd);
  const Rect box = path_bbox(pd);
  if (contours.empty() || box.empty()) return {};
  const Point c = box_centre(box);
  // Half the diagonal reaches the corners of the box, so the twist fades out exactly there. A 300
  // by 400 box gives a radius of 250.
  const double radius = vec_length(box.xmax - box.xmin, box.ymax - box.ymin) / 2;
  if (radius < kDistortEps) return {};
  auto twist = [&](const Point& p) {
    const Point v = point_sub(p, c);
    // The share of the angle falls linearly from 1 at the centre to 0 at the radius: with a = 90
    // degrees and radius 250, a point 125 away turns by 45. Points at or beyond the radius are
    // returned unchanged.
    const double f = 1 - vec_length(v) / radius;
    if (f <= 0) return p;
    const double co = std::cos(f * a), si = std::sin(f * a);
    return Point{c.x + v.x * co - v.y * si, c.y + v.x * si + v.y * co};
  };
  // Pieces are sized relative to the radius, so the fineness of the result does not depend on the
  // scale of the drawing.
  return back_to_path(map_contours(contours, twist, radius / 12));
}

EffectResult twirl_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double angle) {
  if (std::isnan(angle) || std::fabs(angle) < kDistortEps) return {};
  return apply_path_effect(scene, nids, "Twirl",
                           PlainEffectFn([angle](const PathData& pd) { return twirl_path(pd, angle); }));
}

// ---------------------------------------------------------------------------
// Zig Zag

PathData zigzag_path(const PathData& pd, double size, int ridges, bool smooth) {
  // Bounds the number of points per segment. A count below 1 is not caught here; it would add no
  // ridges, and zigzag_selection refuses it beforehand.
  ridges = std::min(ridges, 100);
  const std::vector<CubicContour> contours = to_cubic_contours(pd);
  std::vector<CubicContour> out;
  for (const CubicContour& contour : contours) {
    std::vector<Point> pts{contour.segments.front().p0};
    // Runs on across segment joins, so the ridges keep alternating along the whole contour; it
    // restarts with each contour.
    int side = 0;
    for (const CubicSegment& s : contour.segments) {
      for (int k = 1; k <= ridges; ++k) {
        // The ridges sit strictly between the segment ends, which are kept as points themselves. A
        // line from (0,0) to (30,0) with size 5 and two ridges gives (0,0), (10,5), (20,-5),
        // (30,0).
        const double t = static_cast<double>(k) / (ridges + 1), u = 1 - t;
        const Point p = cubic_point(s, t);
        Point d = point_add(
            point_add(point_scale(point_sub(s.p1, s.p0), 3 * u * u), point_scale(point_sub(s.p2, s.p1), 6 * u * t)),
            point_scale(point_sub(s.p3, s.p2), 3 * t * t));
        // The derivative can vanish inside a segment, for instance at a cusp; the chord then
        // supplies the direction.
        if (vec_length(d) < kDistortEps) d = point_sub(s.p3, s.p0);
        const double len = vec_length(d);
        if (len < kDistortEps) continue;  // no direction: this ridge is left out
        const Point n{-d.y / len, d.x / len};
        pts.push_back(point_add(p, point_scale(n, side % 2 == 0 ? size : -size)));
        ++side;
      }
      pts.push_back(s.p3);
    }
    // In a closed contour the last point repeats the first. Left in, it would add a span of no
    // length, since the spans below wrap around by themselves.
    if (contour.closed && pts.size() >= 2 && point_distance(pts.back(), pts.front()) <= kDistortEps) pts.pop_back();
    if (pts.size() < 2) continue;
    CubicContour z;
    z.closed = contour.closed;
    const std::size_t n = pts.size();
    const std::size_t spans = contour.closed ? n : n - 1;
    for (std::size_t j = 0; j < spans; ++j) {
      const Point a = pts[j], b = pts[(j + 1) % n];
      if (!smooth) {
        // Controls at the thirds let the conversion back write this span as a plain line.
        const Point step = point_scale(point_sub(b, a), 1.0 / 3);
        z.segments.push_back({a, point_add(a, step), point_sub(b, step), b});
        continue;
      }
      // Neighbours of the span: wrap around when closed, clamp to the ends
      // when open.
      auto at = [&](std::ptrdiff_t i) {
        const auto nn = static_cast<std::ptrdiff_t>(n);
        // The remainder of a negative number is negative or zero in C++, hence the second
        // addition: index -1 with four points becomes 3.
        if (contour.closed) return pts[static_cast<std::size_t>(((i % nn) + nn) % nn)];
        return pts[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, nn - 1))];
      };
      const auto jj = static_cast<std::ptrdiff_t>(j);
      const Point before = at(jj - 1), after = at(jj + 2);
      // Catmull-Rom spline in cubic form: the tangent at a point is half the vector between its
      // neighbours, and a control lies a third of the tangent away, which makes 1/6. Adjoining
      // spans share that tangent, so the curve has no corner at an inner point.
      z.segments.push_back({a, point_add(a, point_scale(point_sub(b, before), 1.0 / 6)),
                            point_sub(b, point_scale(point_sub(after, a), 1.0 / 6)), b});
    }
    out.push_back(std::move(z));
  }
  return back_to_path(out);
}

EffectResult zigzag_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double size, int ridges,
                              bool smooth) {
  if (!std::isfinite(size) || size <= kDistortEps || ridges < 1) return {};
  return apply_path_effect(scene, nids, "Zig Zag", PlainEffectFn([=](const PathData& pd) {
                             return zigzag_path(pd, size, ridges, smooth);
                           }));
}

// ---------------------------------------------------------------------------
// Scribble and Tweak

PathData tweak_path(const PathData& pd, double h, double v, bool anchors, bool in_ctrl, bool out_ctrl,
                    unsigned seed) {
  const double hh = std::fabs(h), vv = std::fabs(v);
  // The state is local, so every outline starts from the seed again and the same path data with
  // the same parameters gives the same result.
  std::uint32_t state = seed != 0 ? static_cast<std::uint32_t>(seed) : 0x9E3779B9u;
  auto offset = [&]() {
    // Two numbers are drawn per offset even when h or v is 0, so changing one range does not
    // disturb the random sequence of the other axis.
    const std::uint32_t r1 = xorshift32(state);
    state = xorshift32(r1);
    constexpr double kMax = 4294967295.0;
    return Point{hh * (2 * (r1 / kMax) - 1), vv * (2 * (state / kMax) - 1)};
  };
  std::vector<CubicContour> contours = to_cubic_contours(pd);
  for (CubicContour& c : contours) {
    const std::size_t n = c.segments.size();
    std::vector<Point> a, o(n), in(n);
    for (std::size_t i = 0; i < n; ++i) {
      const CubicSegment& s = c.segments[i];
      a.push_back(s.p0);
      // Handles are kept as vectors from their anchors, so a moved anchor carries its handles
      // along.
      o[i] = point_sub(s.p1, s.p0);
      in[i] = point_sub(s.p2, s.p3);
    }
    if (!c.closed) a.push_back(c.segments.back().p3);
    // The draws run in a fixed order: all anchors, then outgoing, then incoming handles. Switching
    // one group off shifts the numbers that the later groups receive.
    if (anchors)
      for (Point& p : a) p = point_add(p, offset());
    if (out_ctrl)
      for (Point& p : o) p = point_add(p, offset());
    if (in_ctrl)
      for (Point& p : in) p = point_add(p, offset());
    // n anchors when closed, so the last segment wraps to the first anchor and the contour stays
    // joined; n + 1 when open, so the remainder never wraps.
    const std::size_t m = a.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Point end = a[(i + 1) % m];
      c.segments[i] = {a[i], point_add(a[i], o[i]), point_add(end, in[i]), end};
    }
  }
  return back_to_path(contours);
}

EffectResult tweak_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double h, double v,
                             bool anchors, bool in_ctrl, bool out_ctrl, unsigned seed) {
  if (!all_finite({h, v})) return {};
  if ((std::fabs(h) < kDistortEps && std::fabs(v) < kDistortEps) || !(anchors || in_ctrl || out_ctrl)) return {};
  return apply_path_effect(scene, nids, "Scribble and Tweak", PlainEffectFn([=](const PathData& pd) {
                             return tweak_path(pd, h, v, anchors, in_ctrl, out_ctrl, seed);
                           }));
}

// ---------------------------------------------------------------------------
// Free Distort

PathData free_distort_path(const PathData& pd, const double (&mv)[8]) {
  const std::vector<CubicContour> contours = to_cubic_contours(pd);
  const Rect box = path_bbox(pd);
  if (contours.empty() || box.empty()) return {};
  const double w = box.xmax - box.xmin, hgt = box.ymax - box.ymin;
  if (w < kDistortEps || hgt < kDistortEps) return {};
  // Moves are fractions of the box: 0.25 horizontally on a width of 200 shifts a corner by 50.
  // Corners 0 to 3 run top left, top right, bottom right, bottom left.
  const double x0 = box.xmin + mv[0] * w, y0 = box.ymin + mv[1] * hgt;
  const double x1 = box.xmax + mv[2] * w, y1 = box.ymin + mv[3] * hgt;
  const double x2 = box.xmax + mv[4] * w, y2 = box.ymax + mv[5] * hgt;
  const double x3 = box.xmin + mv[6] * w, y3 = box.ymax + mv[7] * hgt;
  // The projective map of the unit square onto the quadrilateral.
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  double a, b, d, e, g, h;
  // Both sums vanish when the target is a parallelogram. The map is then affine, and x2 - x1
  // equals x3 - x0, so either side may serve for b and e.
  if (std::fabs(sx) < 1e-12 && std::fabs(sy) < 1e-12) {
    a = x1 - x0;
    b = x2 - x1;
    d = y1 - y0;
    e = y2 - y1;
    g = h = 0;
  } else {
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double den = dx1 * dy2 - dx2 * dy1;
    if (std::fabs(den) < 1e-12) return {};
    // Take a box from (0,0) to (100,100) whose top corners move inwards by 0.25 each: sx = 50, sy
    // = 0, den = -10000, so g = 0 and h = -0.5. The box centre then has q = 0.75 and lands at (50,
    // 33.3).
    g = (sx * dy2 - dx2 * sy) / den;
    h = (dx1 * sy - sx * dy1) / den;
    a = x1 - x0 + g * x1;
    b = x3 - x0 + h * x3;
    d = y1 - y0 + g * y1;
    e = y3 - y0 + h * y3;
  }
  for (double q : {1.0, 1 + h, 1 + g, 1 + g + h})
    if (std::fabs(q) < 1e-6) return {};  // a corner would go to infinity
  auto map = [&](const Point& p) {
    const double u = (p.x - box.xmin) / w, v = (p.y - box.ymin) / hgt;
    double q = g * u + h * v + 1;
    // The test above looks at the corners only. Elsewhere q may still come near 0, and the clamp
    // keeps the division finite without changing its sign.
    if (std::fabs(q) < kDistortEps) q = q < 0 ? -kDistortEps : kDistortEps;
    return Point{(x0 + a * u + b * v) / q, (y0 + d * u + e * v) / q};
  };
  return back_to_path(map_contours(contours, map, 0.05 * vec_length(w, hgt)));
}

EffectResult free_distort_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double dx0, double dy0,
                                    double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
  const double moves[8] = {dx0, dy0, dx1, dy1, dx2, dy2, dx3, dy3};
  double sum = 0;
  for (double m : moves) sum += std::fabs(m);
  // One NaN or infinity among the eight moves makes the sum non-finite, so a single test covers
  // them all.
  if (!std::isfinite(sum) || sum < kDistortEps) return {};
  // The lambda refers to the local array, so it must not be kept beyond this call.
  return apply_path_effect(scene, nids, "Free Distort",
                           PlainEffectFn([&moves](const PathData& pd) { return free_distort_path(pd, moves); }));
}

}  // namespace svgscene
