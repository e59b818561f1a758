/*
 * Measures path contours by summing short chords and answers queries by distance along them. The
 * iterator's constructor copies the path into one segment list per contour; next() then turns each
 * list into a measure with a table of running distance against segment and parameter. Queries
 * search that table for a segment and parameter, then work on the original curve, so positions lie
 * on the curve itself while distances are chord approximations. Extraction cuts curves by
 * subdivision and keeps their kind.
 */
#include "gfx/contour_measure.h"

#include <algorithm>
#include <cmath>

#include "gfx/path_flatten.h"

namespace gfx {

namespace {

// Homogeneous point for conic subdivision: (x*w, y*w, w).
struct H {
  // Once lifted to these coordinates a conic is an ordinary quadratic, so linear interpolation
  // splits it exactly; dividing by w brings a point back.
  double x, y, w;
};

// The two overloads let the splitting templates serve plain points and weighted ones alike.
Point lerpT(Point a, Point b, double t) { return Lerp(a, b, t); }
H lerpT(H a, H b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.w + (b.w - a.w) * t}; }

// De Casteljau split of a Bezier with n control points (3 or 4) at t.
template <typename T>
void splitAt(const T* p, int n, double t, T* left, T* right) {
  // Works in place on a copy: after each level the first entry is the next left point and the last
  // one the next right point, filled from the back. Values 0, 2, 4 at t = 0.5 give left 0, 1, 2
  // and right 2, 3, 4.
  T tmp[4];
  for (int i = 0; i < n; ++i) tmp[i] = p[i];
  left[0] = tmp[0];
  right[n - 1] = tmp[n - 1];
  for (int level = 1; level < n; ++level) {
    for (int i = 0; i < n - level; ++i) tmp[i] = lerpT(tmp[i], tmp[i + 1], t);
    left[level] = tmp[0];
    right[n - 1 - level] = tmp[n - level - 1];
  }
}

// The part [t0, t1] (0 <= t0 < t1 <= 1) of a Bezier with n control points.
template <typename T>
void subRange(const T* p, int n, double t0, double t1, T* out) {
  T left[4], right[4];
  splitAt(p, n, t1, left, right);
  if (t0 <= 0) {
    for (int i = 0; i < n; ++i) out[i] = left[i];
    return;
  }
  T l2[4];
  // The left part now spans 0 to t1, so t0 must be rescaled to it. For the range 0.25 to 0.5, the
  // first half is cut again at 0.5. t1 is above zero because t0 < t1.
  splitAt(left, n, t0 / t1, l2, out);
}

// Quotient rule on the rational form, with n the weighted numerator and d the weight sum. At w =
// 1, d is 1 and dd is 0, which leaves the plain quadratic derivative.
Point conicDerivative(const Point p[3], double w, double t) {
  const double mt = 1 - t;
  const Point n = p[0] * (mt * mt) + p[1] * (2 * w * mt * t) + p[2] * (t * t);
  const double d = mt * mt + 2 * w * mt * t + t * t;
  const Point dn = ((p[1] * w - p[0]) * mt + (p[2] - p[1] * w) * t) * 2;
  const double dd = 2 * ((w - 1) * mt + (1 - w) * t);
  return (dn * d - n * dd) / (d * d);
}

}  // namespace

// ---------------------------------------------------------------------------
// ContourMeasure
// ---------------------------------------------------------------------------
void ContourMeasure::locate(double distance, unsigned* segment, double* t) const {
  // Callers must have checked that samples_ is not empty. The search finds the first sample at or
  // past the distance, so a distance exactly on a join resolves to the end of the earlier segment.
  distance = std::clamp(distance, 0.0, length_);
  auto it = std::lower_bound(samples_.begin(), samples_.end(), distance,
                             [](const Sample& s, double d) { return s.distance < d; });
  if (it == samples_.end()) it = samples_.end() - 1;
  const size_t idx = static_cast<size_t>(it - samples_.begin());
  // Distance runs on across segments but t restarts at 0 in each, so the previous t counts only
  // within the same segment. With samples (10, segment 0, t 1) and (14, segment 1, t 0.25),
  // distance 12 is halfway through the span and gives segment 1, t = 0.125.
  double prevD = 0;
  double prevT = 0;
  if (idx > 0) {
    prevD = samples_[idx - 1].distance;
    if (samples_[idx - 1].segment == it->segment) prevT = samples_[idx - 1].t;
  }
  const double span = it->distance - prevD;
  *segment = it->segment;
  *t = span > 0 ? prevT + (it->t - prevT) * ((distance - prevD) / span) : it->t;
}

Point ContourMeasure::evaluate(unsigned segment, double t) const {
  const Segment& s = segments_[segment];
  switch (s.verb) {
    case PathVerb::line: return Lerp(s.pts[0], s.pts[1], t);
    case PathVerb::quad: return EvalQuad(s.pts, t);
    case PathVerb::conic: return EvalConic(s.pts, s.weight, t);
    case PathVerb::cubic: return EvalCubic(s.pts, t);
    default: return s.pts[0];
  }
}

Point ContourMeasure::tangentAt(unsigned segment, double t) const {
  const Segment& s = segments_[segment];
  Point d;
  switch (s.verb) {
    case PathVerb::line: d = s.pts[1] - s.pts[0]; break;
    case PathVerb::quad: d = ((s.pts[1] - s.pts[0]) * (1 - t) + (s.pts[2] - s.pts[1]) * t) * 2; break;
    case PathVerb::conic: d = conicDerivative(s.pts, s.weight, t); break;
    case PathVerb::cubic: {
      const double mt = 1 - t;
      d = (s.pts[1] - s.pts[0]) * (3 * mt * mt) + (s.pts[2] - s.pts[1]) * (6 * mt * t) +
          (s.pts[3] - s.pts[2]) * (3 * t * t);
      break;
    }
    default: break;
  }
  if (d.length() < 1e-12) {
    // Control point on an end point: the derivative vanishes there; use the
    // direction to a nearby point on the curve instead.
    const double h = 1e-4;
    // Near t = 1 the step goes backwards to stay within the curve; both differences still point in
    // the direction of travel.
    d = t + h <= 1 ? evaluate(segment, t + h) - evaluate(segment, t)
                   : evaluate(segment, t) - evaluate(segment, t - h);
  }
  return d.normalized();
}

bool ContourMeasure::getPosTan(double distance, Point* position, Point* tangent) const {
  if (!std::isfinite(distance) || samples_.empty()) return false;
  unsigned seg = 0;
  double t = 0;
  locate(distance, &seg, &t);
  if (position) *position = evaluate(seg, t);
  if (tangent) *tangent = tangentAt(seg, t);
  return true;
}

bool ContourMeasure::getMatrix(double distance, Matrix* m) const {
  Point pos, tan;
  // The tangent becomes the first column, its quarter turn the second and the position the
  // translation. With tangent (0, 1) and position (5, 7), the point (1, 0) maps to (5, 8). On
  // failure m is left unwritten.
  if (!m || !getPosTan(distance, &pos, &tan)) return false;
  *m = Matrix::MakeAll(tan.x, -tan.y, pos.x, tan.y, tan.x, pos.y);
  return true;
}

// Emits only the points after the piece's start, so dst must already end at that start; getSegment
// sees to this before its first call.
void ContourMeasure::appendPiece(unsigned segment, double t0, double t1, Path* dst) const {
  const Segment& s = segments_[segment];
  if (t0 >= t1) {
    // A zero-length piece still leaves a zero-length line, so that stroking
    // the result can draw caps there.
    if (!dst->isEmpty()) dst->lineTo(*dst->getLastPt());
    return;
  }
  switch (s.verb) {
    case PathVerb::line: dst->lineTo(Lerp(s.pts[0], s.pts[1], t1)); break;
    case PathVerb::quad: {
      Point q[3];
      subRange(s.pts, 3, t0, t1, q);
      dst->quadTo(q[1], q[2]);
      break;
    }
    case PathVerb::cubic: {
      Point c[4];
      subRange(s.pts, 4, t0, t1, c);
      dst->cubicTo(c[1], c[2], c[3]);
      break;
    }
    case PathVerb::conic: {
      const H h[3] = {{s.pts[0].x, s.pts[0].y, 1},
                      {s.pts[1].x * s.weight, s.pts[1].y * s.weight, s.weight},
                      {s.pts[2].x, s.pts[2].y, 1}};
      H r[3];
      subRange(h, 3, t0, t1, r);
      const Point p1{r[1].x / r[1].w, r[1].y / r[1].w};
      const Point p2{r[2].x / r[2].w, r[2].y / r[2].w};
      // Splitting leaves end weights other than 1, while conicTo takes a single middle weight, so
      // the three are normalised into one. For a weight of 0.7071 cut to 0..0.5, the weights 1,
      // 0.8536, 0.8536 give 0.8536 / sqrt(0.8536) = 0.9239.
      dst->conicTo(p1, p2, r[1].w / std::sqrt(r[0].w * r[2].w));
      break;
    }
    default: break;
  }
}

bool ContourMeasure::getSegment(double startD, double stopD, Path* dst, bool startWithMoveTo) const {
  if (!dst || !std::isfinite(startD) || !std::isfinite(stopD) || samples_.empty()) return false;
  startD = std::max(startD, 0.0);
  stopD = std::min(stopD, length_);
  // Start is raised only to 0 and stop lowered only to the length, so a range wholly outside fails
  // here: 12 to 15 on a length of 10 compares 12 with 10. dst has not been touched yet.
  if (!(startD <= stopD)) return false;
  unsigned s0 = 0, s1 = 0;
  double t0 = 0, t1 = 0;
  locate(startD, &s0, &t0);
  locate(stopD, &s1, &t1);
  const Point p = evaluate(s0, t0);
  if (startWithMoveTo) {
    dst->moveTo(p);
  } else if (dst->isEmpty() || *dst->getLastPt() != p) {
    dst->lineTo(p);
  }
  // Within one segment both cuts apply to the same curve. Otherwise the first segment runs to its
  // end, those between are taken whole and the last one starts at 0.
  if (s0 == s1) {
    appendPiece(s0, t0, t1, dst);
    return true;
  }
  appendPiece(s0, t0, 1, dst);
  for (unsigned s = s0 + 1; s < s1; ++s) appendPiece(s, 0, 1, dst);
  appendPiece(s1, 0, t1, dst);
  return true;
}

// ---------------------------------------------------------------------------
// ContourMeasureIter
// ---------------------------------------------------------------------------
ContourMeasureIter::ContourMeasureIter(const Path& path, bool forceClosed, double resScale) {
  if (!(resScale > 0) || !std::isfinite(resScale)) resScale = 1;
  // The tolerance is in path units, so a larger scale tightens it: resScale 4 gives 0.0025.
  tolerance_ = 0.01 / resScale;
  Path::Iter it(path);
  Point pts[4];
  Point start{};
  Point last{};
  // Acts on the newest contour using the current start and last, so it must run before either is
  // reassigned or another contour is pushed. The closing line is added only when the ends differ,
  // but the closed flag is set either way.
  auto finish = [&](bool closed) {
    if (contours_.empty()) return;
    RawContour& c = contours_.back();
    if (closed || forceClosed) {
      if (last != start) c.segments.push_back({PathVerb::line, {last, start, {}, {}}, 1});
      c.closed = true;
    }
  };
  bool open = false;
  for (PathVerb v = it.next(pts); v != PathVerb::done; v = it.next(pts)) {
    switch (v) {
      case PathVerb::move:
        if (open) finish(false);
        contours_.push_back({});
        start = last = pts[0];
        open = true;
        break;
      case PathVerb::close:
        if (open) finish(true);
        open = false;
        last = start;
        break;
      default: {
        // Drawing that continues after a close without a move opens a new contour at the segment's
        // own first point.
        if (!open) {
          contours_.push_back({});
          start = last = pts[0];
          open = true;
        }
        ContourMeasure::Segment s{v, {pts[0], pts[1], pts[2], pts[3]}, it.conicWeight()};
        contours_.back().segments.push_back(s);
        last = pts[PathVerbPointCount(v)];
        break;
      }
    }
  }
  // The final contour may have neither a close nor a following move; this call lets forceClosed
  // apply to it too.
  if (open) finish(false);
}

std::shared_ptr<ContourMeasure> ContourMeasureIter::next() {
  while (next_ < contours_.size()) {
    // The segments are moved out, so each contour is handed out once. The loop goes on past
    // contours that turn out to have no usable length.
    RawContour& raw = contours_[next_++];
    auto m = std::make_shared<ContourMeasure>();
    m->segments_ = std::move(raw.segments);
    m->closed_ = raw.closed;
    double d = 0;
    for (unsigned si = 0; si < m->segments_.size(); ++si) {
      const ContourMeasure::Segment& s = m->segments_[si];
      bool finite = true;
      for (int i = 0; i <= PathVerbPointCount(s.verb); ++i) finite = finite && s.pts[i].isFinite();
      // A non-finite segment adds no samples but stays in segments_, so the indices stored in the
      // samples remain right.
      if (!finite) continue;
      int n = 1;
      switch (s.verb) {
        case PathVerb::quad: n = QuadSubdivisions(s.pts, tolerance_); break;
        case PathVerb::conic: n = 2 * QuadSubdivisions(s.pts, tolerance_); break;
        case PathVerb::cubic: n = CubicSubdivisions(s.pts, tolerance_); break;
        default: break;
      }
      // Between samples t is interpolated linearly although speed along a curve varies, so curves
      // get at least four chords. A single chord would also measure a curve that returns to its
      // start as zero.
      if (s.verb != PathVerb::line) n = std::max(n, 4);
      Point prev = s.pts[0];
      for (int k = 1; k <= n; ++k) {
        const double t = double(k) / n;
        const Point p = m->evaluate(si, t);
        const double step = Point::Distance(p, prev);
        prev = p;
        // Drops zero and NaN steps. An infinite step passes, makes d infinite and has the whole
        // contour rejected below.
        if (!(step > 0)) continue;
        d += step;
        m->samples_.push_back({d, si, t});
      }
    }
    // A positive d means at least one sample was stored, so a returned measure can be queried, and
    // its length equals the last sample's distance.
    if (!(d > 0) || !std::isfinite(d)) continue;
    m->length_ = d;
    return m;
  }
  return nullptr;
}

// Open contours are measured as drawn, without a closing line.
double PathLength(const Path& path, double resScale) {
  ContourMeasureIter it(path, false, resScale);
  double total = 0;
  while (auto m = it.next()) total += m->length();
  return std::isfinite(total) ? total : 0;
}

}  // namespace gfx
