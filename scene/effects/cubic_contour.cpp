/*
 * Turns path data into lists of cubic segments and back, and moves such lists through a point
 * function. to_cubic_contours walks the commands with a current point and a subpath start and
 * expresses each drawing command as cubics. map_contours then cuts the segments into pieces and
 * maps the four points of each piece. from_cubic_contours writes commands again, testing every
 * cubic so that those still straight come out as lines.
 */
#include "scene/effects/cubic_contour.h"

#include <algorithm>
#include <cmath>

namespace svgscene {

namespace {

constexpr double kDropLength = 1e-9;     // straight pieces this short vanish
constexpr double kLineTolerance = 1e-6;  // controls this close to the chord count as on it
constexpr int kMaxPieces = 64;           // pieces per segment in map_contours

// Controls at one and two thirds make the cubic run along the line at constant speed: from (0,0)
// to (3,0) they are (1,0) and (2,0). Equal steps of t are then equal lengths when the segment is
// cut.
CubicSegment straight_cubic(Point a, Point b) {
  const Point d = point_sub(b, a);
  return {a, point_add(a, point_scale(d, 1.0 / 3)), point_add(a, point_scale(d, 2.0 / 3)), b};
}

// Whether both controls lie on the chord (within a tolerance) and between
// its ends, so the cubic draws the same as a line.
bool is_straight(const CubicSegment& s) {
  const Point c = point_sub(s.p3, s.p0);
  const double len2 = c.x * c.x + c.y * c.y;
  const double len = std::sqrt(len2);
  // The negated comparison also rejects NaN. A cubic whose ends coincide has no chord to measure
  // against and stays a curve, since it may be a loop.
  if (!(len >= kDropLength)) return false;
  for (Point ctrl : {s.p1, s.p2}) {
    const Point v = point_sub(ctrl, s.p0);
    const double cross = std::fabs(v.x * c.y - v.y * c.x) / len;
    if (!(cross <= kLineTolerance)) return false;
    // Position of the control along the chord, 0 at p0 and 1 at p3. A control beyond either end
    // can carry the curve past that end, which a line would not draw.
    const double proj = (v.x * c.x + v.y * c.y) / len2;
    if (!(proj > -kLineTolerance && proj < 1 + kLineTolerance)) return false;
  }
  return true;
}

// Splits `s` at t: `first` gets [0, t], `s` keeps [t, 1].
CubicSegment split_front(CubicSegment& s, double t) {
  const Point ab = point_lerp(s.p0, s.p1, t), bc = point_lerp(s.p1, s.p2, t), cd = point_lerp(s.p2, s.p3, t);
  const Point abc = point_lerp(ab, bc, t), bcd = point_lerp(bc, cd, t);
  const Point mid = point_lerp(abc, bcd, t);
  // Both halves take the very same point mid, so neighbouring pieces still meet after a point
  // function has moved them.
  const CubicSegment first{s.p0, ab, abc, mid};
  s = {mid, bcd, cd, s.p3};
  return first;
}

int piece_count(const CubicSegment& s, double max_length) {
  if (!(max_length > kDropLength)) return 1;
  // A straight segment counts twice, as chord and as control polygon: length 3 with max_length 1
  // gives 6, hence six pieces.
  const double l = point_distance(s.p0, s.p3) + point_distance(s.p0, s.p1) + point_distance(s.p1, s.p2) +
                   point_distance(s.p2, s.p3);
  const double n = std::ceil(l / max_length);
  if (!(n >= 2)) return 1;  // also NaN
  // The cap comes before the cast, so a huge or infinite n never reaches the conversion to int.
  return n >= kMaxPieces ? kMaxPieces : static_cast<int>(n);
}

}  // namespace

std::vector<CubicContour> to_cubic_contours(const PathData& pd) {
  std::vector<CubicContour> out;
  CubicContour open;
  Point cur, start;
  bool started = false;
  // A drawing command without a move since the last close starts a subpath
  // at the current point.
  auto begin_implicit = [&] {
    if (started) return;
    open = CubicContour{};
    start = cur;
    started = true;
  };
  for (const PathSeg& s : pd.segs) {
    switch (s.type) {
      case SegType::move:
        if (started && !open.segments.empty()) out.push_back(std::move(open));
        // The contour was moved from, so it must be reset before it is filled again.
        open = CubicContour{};
        cur = start = s.p1;
        started = true;
        break;
      case SegType::line:
        begin_implicit();
        if (point_distance(cur, s.p1) > kDropLength) open.segments.push_back(straight_cubic(cur, s.p1));
        cur = s.p1;
        break;
      case SegType::quad:
        begin_implicit();
        // Degree elevation: each control lies two thirds of the way from its end to the
        // quadratic's control. Ends (0,0) and (6,0) with control (3,3) give (2,2) and (4,2).
        open.segments.push_back({cur, point_add(cur, point_scale(point_sub(s.p1, cur), 2.0 / 3)),
                                 point_add(s.p2, point_scale(point_sub(s.p1, s.p2), 2.0 / 3)), s.p2});
        cur = s.p2;
        break;
      case SegType::cubic:
        begin_implicit();
        open.segments.push_back({cur, s.p1, s.p2, s.p3});
        cur = s.p3;
        break;
      case SegType::arc:
        begin_implicit();
        arc_to_cubics(cur, s.large_arc, s.sweep, s.p1, open.segments, s.rx, s.ry, s.rotation);
        cur = s.p1;
        break;
      case SegType::close:
        if (started) {
          // The edge that a close command draws implicitly becomes a real segment, so that a
          // distortion can bend it like the others.
          if (point_distance(cur, start) > kDropLength) open.segments.push_back(straight_cubic(cur, start));
          open.closed = true;
          if (!open.segments.empty()) out.push_back(std::move(open));
        }
        open = CubicContour{};
        cur = start;
        started = false;
        break;
    }
  }
  if (started && !open.segments.empty()) out.push_back(std::move(open));
  return out;
}

PathData from_cubic_contours(const std::vector<CubicContour>& contours) {
  PathData pd;
  for (const CubicContour& c : contours) {
    if (c.segments.empty()) continue;
    const Point first = c.segments.front().p0;
    PathSeg m;
    m.type = SegType::move;
    m.p1 = first;
    pd.segs.push_back(m);
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
      const CubicSegment& s = c.segments[i];
      PathSeg seg;
      if (is_straight(s)) {
        const bool last = i + 1 == c.segments.size();
        // A triangle of three straight segments is thus written as a move, two lines and a close.
        if (last && c.closed && point_distance(s.p3, first) <= kDropLength) continue;  // the close draws it
        seg.type = SegType::line;
        seg.p1 = s.p3;
      } else {
        seg.type = SegType::cubic;
        seg.p1 = s.p1;
        seg.p2 = s.p2;
        seg.p3 = s.p3;
      }
      pd.segs.push_back(seg);
    }
    if (c.closed) {
      PathSeg z;
      z.type = SegType::close;
      pd.segs.push_back(z);
    }
  }
  return pd;
}

std::vector<CubicContour> map_contours(const std::vector<CubicContour>& contours,
                                       const std::function<Point(const Point&)>& f, double max_length) {
  std::vector<CubicContour> out;
  out.reserve(contours.size());
  for (const CubicContour& c : contours) {
    CubicContour mapped;
    mapped.closed = c.closed;
    for (const CubicSegment& s : c.segments) {
      const int n = piece_count(s, max_length);
      CubicSegment rest = s;
      auto emit = [&](const CubicSegment& p) { mapped.segments.push_back({f(p.p0), f(p.p1), f(p.p2), f(p.p3)}); };
      // Cutting 1/k off what remains gives equal parameter steps: for n = 4 the cuts at 1/4, 1/3
      // and 1/2 of the rest each take a quarter of the original segment.
      for (int k = n; k >= 2; --k) emit(split_front(rest, 1.0 / k));
      emit(rest);
    }
    if (!mapped.segments.empty()) out.push_back(std::move(mapped));
  }
  return out;
}

}  // namespace svgscene
