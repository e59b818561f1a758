#include "gfx/stroker.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "gfx/clipper_bridge.h"
#include "gfx/path_flatten.h"
#include "gfx/path_ops.h"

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

constexpr double kPi = std::numbers::pi;

Point leftNormal(Point d) { return {-d.y, d.x}; }

Point rotate(Point v, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Collects the stroke pieces as Clipper polygons, all wound the same way so
// that a nonzero union merges them.
class PieceSet {
 public:
  PieceSet(double r, double tolerance, double scale) : r_(r), scale_(scale) {
    // Largest angle step whose chord stays within the tolerance.
    const double c = std::clamp(1 - tolerance / r, -1.0, 1.0);
    maxStep_ = std::clamp(2 * std::acos(c), 1e-3, kPi / 4);
  }

  void polygon(std::initializer_list<Point> pts) { add(pts.begin(), pts.end()); }

  // Pie wedge at c starting at offset v0 (length r), sweeping `sweep`
  // radians. Arc vertices sit on the radius at which the polygon's area
  // equals the true sector's.
  void wedge(Point c, Point v0, double sweep, bool withCentre = true) {
    const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / maxStep_ - 1e-9)));
    const double step = sweep / n;
    const double a = std::fabs(step);
    const double k = a > 1e-9 ? std::sqrt(a / std::sin(a)) : 1.0;
    buf_.clear();
    if (withCentre) buf_.push_back(c);
    for (int i = 0; i <= n; ++i) buf_.push_back(c + rotate(v0, step * i) * k);
    add(buf_.begin(), buf_.end());
  }

  void disc(Point c) { wedge(c, {r_, 0}, 2 * kPi, false); }

  ClipperLib::Paths& polys() { return polys_; }

 private:
  template <typename It>
  void add(It first, It last) {
    ClipperLib::Path poly;
    for (It it = first; it != last; ++it) {
      const ClipperLib::IntPoint ip = detail::ToClipperPoint(*it, scale_);
      if (poly.empty() || !(poly.back() == ip)) poly.push_back(ip);
    }
    while (poly.size() > 1 && poly.front() == poly.back()) poly.pop_back();
    if (poly.size() < 3) return;
    const double area = ClipperLib::Area(poly);
    if (area == 0) return;
    if (area < 0) ClipperLib::ReversePath(poly);
    polys_.push_back(std::move(poly));
  }

  double r_;
  double scale_;
  double maxStep_;
  std::vector<Point> buf_;
  ClipperLib::Paths polys_;
};

void addJoin(PieceSet& set, Point p, Point d0, Point d1, double r, const StrokeStyle& style) {
  const double dot = Point::DotProduct(d0, d1);
  const double cross = Point::CrossProduct(d0, d1);
  if (std::fabs(cross) < 1e-12 && dot > 0) return;  // straight on
  // The outer side of the turn is opposite to the direction turned to.
  const double s = cross > 0 ? -1 : 1;
  const Point n0 = leftNormal(d0) * (s * r);
  const Point n1 = leftNormal(d1) * (s * r);
  switch (style.join) {
    case StrokeJoin::round: {
      double sweep = std::atan2(Point::CrossProduct(n0, n1), Point::DotProduct(n0, n1));
      if (std::fabs(cross) < 1e-12) {
        // Full reversal: the half disc goes round the far end, through d0.
        sweep = Point::CrossProduct(n0, d0) > 0 ? kPi : -kPi;
      }
      set.wedge(p, n0, sweep);
      return;
    }
    case StrokeJoin::miter: {
      // Miter length / width = 1 / sin(half the angle between the segments).
      const double halfCos = std::sqrt(std::max(0.0, (1 + dot) / 2));
      if (halfCos > 0 && 1 / halfCos <= style.miterLimit) {
        const Point tip = p + (n0 + n1) / (1 + dot);
        set.polygon({p, p + n0, tip, p + n1});
        return;
      }
      [[fallthrough]];
    }
    case StrokeJoin::bevel:
      set.polygon({p, p + n0, p + n1});
      return;
  }
}

void addCap(PieceSet& set, Point p, Point d, double r, StrokeCap cap) {
  const Point n = leftNormal(d) * r;
  switch (cap) {
    case StrokeCap::butt: return;
    case StrokeCap::square: set.polygon({p + n, p + n + d * r, p - n + d * r, p - n}); return;
    case StrokeCap::round: set.wedge(p, n, -kPi); return;
  }
}

}  // namespace

bool StrokeToFill(const Path& path, const StrokeStyle& style, Path* out, double resScale) {
  if (!out) return false;
  if (!(style.width > 0) || !std::isfinite(style.width) || !path.isFinite()) return false;
  if (!(resScale > 0) || !std::isfinite(resScale)) resScale = 1;
  const double r = style.width / 2;
  const double tol = std::clamp(style.width * 0.0005, 1e-4, 0.02) / resScale;

  Rect bounds = path.getBounds();
  bounds.outset(style.width * std::max(2.0, style.miterLimit), style.width * std::max(2.0, style.miterLimit));
  PieceSet set(r, tol, detail::ClipperScaleFor(bounds));

  std::vector<Point> pts;
  for (const Polyline& pl : FlattenPath(path, tol)) {
    const bool hasSegment = pl.points.size() >= 2 || pl.closed;
    pts.clear();
    for (const Point& p : pl.points)
      if (pts.empty() || p != pts.back()) pts.push_back(p);
    if (pl.closed)
      while (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
    if (pts.empty() || !hasSegment) continue;

    if (pts.size() == 1) {
      // Zero-length contour: only its caps show.
      const Point c = pts[0];
      if (style.cap == StrokeCap::round) set.disc(c);
      if (style.cap == StrokeCap::square) set.polygon({{c.x - r, c.y - r}, {c.x + r, c.y - r}, {c.x + r, c.y + r}, {c.x - r, c.y + r}});
      continue;
    }

    const bool closed = pl.closed;
    const size_t n = pts.size();
    const size_t segs = closed ? n : n - 1;
    std::vector<Point> dirs(segs);
    for (size_t i = 0; i < segs; ++i) {
      const Point a = pts[i], b = pts[(i + 1) % n];
      dirs[i] = (b - a).normalized();
      const Point nrm = leftNormal(dirs[i]) * r;
      set.polygon({a + nrm, b + nrm, b - nrm, a - nrm});
    }
    if (closed) {
      for (size_t i = 0; i < n; ++i) addJoin(set, pts[i], dirs[(i + segs - 1) % segs], dirs[i], r, style);
    } else {
      for (size_t i = 1; i + 1 < n; ++i) addJoin(set, pts[i], dirs[i - 1], dirs[i], r, style);
      addCap(set, pts[0], -dirs[0], r, style.cap);
      addCap(set, pts[n - 1], dirs[segs - 1], r, style.cap);
    }
  }

  Path result;
  if (!set.polys().empty()) {
    try {
      ClipperLib::Clipper clipper;
      clipper.AddPaths(set.polys(), ClipperLib::ptSubject, true);
      ClipperLib::Paths solution;
      if (!clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
        return false;
      result = detail::FromClipperPolygons(solution, detail::ClipperScaleFor(bounds));
    } catch (...) {
      return false;
    }
  }
  *out = std::move(result);
  return true;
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
