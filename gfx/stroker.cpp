#include "gfx/stroker.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "gfx/clipper_bridge.h"
#include "gfx/path_flatten.h"
#include "gfx/path_ops.h"
#include "util/cancel_token.h"
#include "util/caught_failure.h"

namespace gfx {

StrokeCap StrokeCapFromName(std::string_view name) {
  if (name == "round") return StrokeCap::round;
  if (name == "square") return StrokeCap::square;
  return StrokeCap::butt;
}

StrokeJoin StrokeJoinFromName(std::string_view name) {
  if (name == "round") return StrokeJoin::round;
  if (name == "bevel") return StrokeJoin::bevel;
  return StrokeJoin::miter;
}

namespace {

constexpr double kStrokePi = std::numbers::pi;

Point strokeLeftNormal(Point d) { return {-d.y, d.x}; }

Point rotate(Point v, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Builds the raw outline of a stroke the way polygon offsetting does: for
// each contour one closed polygon (open contours: the left side forward, the
// end cap, the right side backward, the start cap) or two (closed contours:
// each side as a ring). Outer sides of joins get the join geometry; inner
// sides go through the vertex itself, so that the loops they form keep the
// winding of the body. The body winds negatively; a single Clipper union with
// the negative fill rule then yields the covered area without overlaps.
class OutlineBuilder {
 public:
  OutlineBuilder(const StrokeStyle& style, double tolerance, double scale)
      : style_(style), r_(style.width / 2), scale_(scale) {
    const double c = std::clamp(1 - tolerance / r_, -1.0, 1.0);
    maxStep_ = std::clamp(2 * std::acos(c), 1e-3, kStrokePi / 4);
  }

  // Raw outline of the open polyline pts[0..count), with the style's caps
  // where asked and butt ends elsewhere.
  void addOpenRun(const Point* pts, size_t count, bool capStart, bool capEnd) {
    fwd_.assign(pts, pts + count);
    rev_.assign(fwd_.rbegin(), fwd_.rend());
    begin();
    walkSide(fwd_);
    cap(fwd_.back(), (fwd_.back() - fwd_[count - 2]).normalized(), capEnd);
    walkSide(rev_);
    cap(fwd_.front(), (fwd_.front() - fwd_[1]).normalized(), capStart);
    finish();
  }

  // A zero-length contour shows its caps only: a disc or an axis-aligned
  // square (wound negatively like the bodies).
  void addDot(Point c) {
    if (style_.cap == StrokeCap::butt) return;
    begin();
    if (style_.cap == StrokeCap::round) {
      arc(c, {r_, 0}, -kStrokePi);
      arc(c, {-r_, 0}, -kStrokePi);
    } else {
      put({c.x - r_, c.y - r_});
      put({c.x - r_, c.y + r_});
      put({c.x + r_, c.y + r_});
      put({c.x + r_, c.y - r_});
    }
    finish();
  }

  ClipperLib::Paths& polys() { return polys_; }

 private:
  void begin() { cur_.clear(); }
  void put(Point p) {
    const ClipperLib::IntPoint ip = detail::ToClipperPoint(p, scale_);
    if (cur_.empty() || !(cur_.back() == ip)) cur_.push_back(ip);
  }
  void finish() {
    while (cur_.size() > 1 && cur_.front() == cur_.back()) cur_.pop_back();
    if (cur_.size() >= 3) polys_.push_back(std::move(cur_));
    cur_ = {};
  }

  // Arc around c from offset v0 sweeping `sweep`, end points on the radius,
  // inner points pushed out so that the polygon's area matches the arc's.
  void arc(Point c, Point v0, double sweep) {
    const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / maxStep_ - 1e-9)));
    const double step = sweep / n;
    const double th = std::fabs(step);
    double k = 1;
    if (n >= 2 && th > 1e-9) {
      // Fan area with ends at r and inner points at k*r equals the sector:
      // (n-2) sin(th) k^2 + 2 sin(th) k = n th.
      const double a = (n - 2) * std::sin(th), b = 2 * std::sin(th), cc = n * th;
      k = a > 0 ? (-b + std::sqrt(b * b + 4 * a * cc)) / (2 * a) : cc / b;
    }
    put(c + v0);
    for (int i = 1; i < n; ++i) put(c + rotate(v0, step * i) * k);
    put(c + rotate(v0, sweep));
  }

  // Left offsets of the open polyline walked forward, with the joins.
  void walkSide(const std::vector<Point>& pts) {
    const size_t n = pts.size();
    auto dir = [&](size_t i) { return (pts[i + 1] - pts[i]).normalized(); };
    put(pts[0] + strokeLeftNormal(dir(0)) * r_);
    for (size_t i = 1; i + 1 < n; ++i) {
      const double shorter = std::min(Point::Distance(pts[i - 1], pts[i]), Point::Distance(pts[i], pts[i + 1]));
      join(pts[i], dir(i - 1), dir(i), shorter);
    }
    put(pts[n - 1] + strokeLeftNormal(dir(n - 2)) * r_);
  }

  // Join at p between directions d0 and d1; `shorter` is the length of the
  // shorter of the two segments.
  void join(Point p, Point d0, Point d1, double shorter) {
    const Point n0 = strokeLeftNormal(d0) * r_;
    const Point n1 = strokeLeftNormal(d1) * r_;
    const double dot = Point::DotProduct(d0, d1);
    const double cross = Point::CrossProduct(d0, d1);
    if (std::fabs(cross) < 1e-12 && dot > 0) {
      put(p + n0);
      return;
    }
    if (cross > 1e-12) {
      // Turning towards the left: this side is the inner one. When the two
      // inner offset lines meet within both segments, their meeting point
      // is the boundary; otherwise go through the vertex itself.
      if (cross * r_ <= (1 + dot) * shorter) {
        put(p + (n0 + n1) / (1 + dot));
        return;
      }
      put(p + n0);
      put(p);
      put(p + n1);
      return;
    }
    switch (style_.join) {
      case StrokeJoin::round: {
        double sweep = std::atan2(Point::CrossProduct(n0, n1), Point::DotProduct(n0, n1));
        // A full reversal goes round the far end, through d0.
        if (std::fabs(cross) <= 1e-12) sweep = Point::CrossProduct(n0, d0) > 0 ? kStrokePi : -kStrokePi;
        arc(p, n0, sweep);
        return;
      }
      case StrokeJoin::miter: {
        // Miter length / width = 1 / sin(half the angle between the segments).
        const double halfCos = std::sqrt(std::max(0.0, (1 + dot) / 2));
        if (halfCos > 0 && 1 / halfCos <= style_.miterLimit) {
          put(p + n0);
          put(p + (n0 + n1) / (1 + dot));
          put(p + n1);
          return;
        }
        [[fallthrough]];
      }
      case StrokeJoin::bevel:
        put(p + n0);
        put(p + n1);
        return;
    }
  }

  // Cap at p facing d, from the left offset to the right one.
  void cap(Point p, Point d, bool styled) {
    const Point n = strokeLeftNormal(d) * r_;
    switch (styled ? style_.cap : StrokeCap::butt) {
      case StrokeCap::butt:
        put(p + n);
        put(p - n);
        return;
      case StrokeCap::square:
        put(p + n);
        put(p + n + d * r_);
        put(p - n + d * r_);
        put(p - n);
        return;
      case StrokeCap::round: arc(p, n, -kStrokePi); return;
    }
  }

  StrokeStyle style_;
  double r_;
  double scale_;
  double maxStep_;
  ClipperLib::Path cur_;
  ClipperLib::Paths polys_;
  std::vector<Point> fwd_, rev_;
};

// Segments per independently united run of a contour. A scanline union
// slows down with the number of edges crossing one scanline, which for one
// long contour can be all of them; runs keep that number small, and one
// final union joins the (much simpler) run results.
constexpr size_t kRunSegments = 128;

}  // namespace

namespace {

// unite_runs false: the raw outline of every run as built, for a scan
// converter that fills it under the negative rule itself.
bool StrokeToFillImpl(const Path& path, const StrokeStyle& style, Path* out, double resScale, bool unite_runs) {
  if (!out) return false;
  if (!(style.width > 0) || !std::isfinite(style.width) || !path.isFinite()) return false;
  // The budget of the path operations guards the unions, which the raw
  // outline does not make.
  if (const std::string why = unite_runs ? PathOpRefusal(path) : std::string(kb::cancel_requested() ? kb::kCancelledReason : "");
      !why.empty()) {
    kb::log_failure("stroke to fill", why, why == kb::kCancelledReason ? klog_level::info : klog_level::warning);
    return false;
  }
  if (!(resScale > 0) || !std::isfinite(resScale)) resScale = 1;
  // Outline precision: 0.01 units (finer for hairline-thin strokes), coarser
  // for very wide ones; divided by the resolution scale.
  const double tol = std::clamp(style.width * 0.0005, std::min(0.01, style.width * 0.01), 0.05) / resScale;

  Rect bounds = path.getBounds();
  const double grow = style.width * std::max(2.0, style.miterLimit);
  bounds.outset(grow, grow);
  const double scale = detail::ClipperScaleFor(bounds);
  OutlineBuilder builder(style, tol, scale);

  // Each run's raw outline is united on its own (negative winding, see
  // OutlineBuilder), then all run results at once.
  std::vector<ClipperLib::Paths> leaves;
  auto flush = [&]() {
    if (builder.polys().empty()) return;
    if (!unite_runs) {
      leaves.push_back(std::move(builder.polys()));
      builder.polys().clear();
      return;
    }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(builder.polys(), ClipperLib::ptSubject, true);
    ClipperLib::Paths solution;
    clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNegative, ClipperLib::pftNegative);
    builder.polys().clear();
    // Clipper orients its output itself: outer contours positive, holes
    // negative, whatever the winding of the input.
    if (!solution.empty()) leaves.push_back(std::move(solution));
  };

  std::vector<Point> pts;
  try {
    for (const Polyline& pl : FlattenPath(path, tol)) {
      const bool hasSegment = pl.points.size() >= 2 || pl.closed;
      pts.clear();
      for (const Point& p : pl.points)
        if (pts.empty() || p != pts.back()) pts.push_back(p);
      if (pl.closed)
        while (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
      if (pts.empty() || !hasSegment) continue;
      if (pts.size() == 1) {
        builder.addDot(pts[0]);
        flush();
        continue;
      }
      const bool closed = pl.closed;
      if (closed) {
        // Walk once round and over the first segment again: every vertex
        // becomes an interior one and gets its join; the ends are butt ends
        // inside the first segment's band.
        pts.push_back(pts[0]);
        pts.push_back(pts[1]);
      }
      const size_t last = pts.size() - 1;
      for (size_t start = 0; start < last; start += kRunSegments) {
        // Runs overlap by one segment so that the join at their meeting
        // vertex is built inside the earlier run.
        const size_t end = std::min(start + kRunSegments + 1, last);
        builder.addOpenRun(pts.data() + start, end - start + 1, !closed && start == 0,
                           !closed && end == last);
        flush();
        if (kb::cancel_requested()) {
          kb::log_failure("stroke to fill", kb::kCancelledReason, klog_level::info);
          return false;
        }
        if (end == last) break;
      }
    }
    if (leaves.size() > 1 && unite_runs) {
      // The run results are clean and compact, so one union of all of them
      // keeps few edges per scanline.
      ClipperLib::Clipper clipper;
      for (const ClipperLib::Paths& leaf : leaves) clipper.AddPaths(leaf, ClipperLib::ptSubject, true);
      ClipperLib::Paths merged;
      clipper.Execute(ClipperLib::ctUnion, merged, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
      leaves.assign(1, std::move(merged));
    }
  } catch (...) {
    kb::log_caught_failure("stroke to fill");
    return false;
  }
  Path result;
  if (unite_runs) {
    if (!leaves.empty()) result = detail::FromClipperPolygons(leaves.front(), scale);
  } else {
    ClipperLib::Paths all;
    for (ClipperLib::Paths& leaf : leaves)
      for (ClipperLib::Path& p : leaf) all.push_back(std::move(p));
    result = detail::FromClipperPolygons(all, scale);
  }
  *out = std::move(result);
  return true;
}

}  // namespace

bool StrokeToFill(const Path& path, const StrokeStyle& style, Path* out, double resScale) {
  return StrokeToFillImpl(path, style, out, resScale, true);
}

bool StrokeToRawOutline(const Path& path, const StrokeStyle& style, Path* out, double resScale) {
  return StrokeToFillImpl(path, style, out, resScale, false);
}

Path StrokeOutline(const Path& path, const StrokeStyle& style, double resScale) {
  Path out;
  if (!StrokeToFill(path, style, &out, resScale)) return Path();
  return out;
}

Path OffsetPath(const Path& path, double distance, StrokeJoin join, double miterLimit) {
  if (distance == 0 || !std::isfinite(distance) || path.isEmpty()) return Path();
  StrokeStyle style;
  style.width = 2 * std::fabs(distance);
  style.cap = StrokeCap::butt;
  style.join = join;
  style.miterLimit = miterLimit > 0 ? miterLimit : 4;
  Path band;
  if (!StrokeToFill(path, style, &band)) return Path();
  const auto verbs = path.verbs();
  const bool anyClosed = std::find(verbs.begin(), verbs.end(), PathVerb::close) != verbs.end();
  if (!anyClosed) return band;
  Path result;
  if (!Op(path, band, distance > 0 ? PathOp::kUnion : PathOp::kDifference, &result)) return Path();
  return result;
}

}  // namespace gfx
