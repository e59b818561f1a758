/*
 * Stores vector paths as lists of verbs, points and conic weights, and supplies the point,
 * rectangle and matrix arithmetic they rest on. Arc and shape builders append through moveTo,
 * lineTo, conicTo and close, so injectMoveIfNeeded can keep one rule for them all: a contour
 * begins with a move. Readers such as addPath, computeTightBounds and dump walk the lists with
 * Iter, which fills in the start point that the lists leave out. last_move_index_ and
 * last_move_point_ carry the current contour's state between calls; a negative index means that no
 * contour is open.
 */
#include "gfx/path.h"

#include "gfx/path_flatten.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <numbers>
#include <stdexcept>

namespace gfx {

// ---------------------------------------------------------------------------
// Point / Rect
// ---------------------------------------------------------------------------
Point Point::normalized() const {
  const double len = length();
  // The negated test also catches NaN. A vector without a usable length becomes {0, 0}, which the
  // corner form of arcTo detects with isZero.
  if (!(len > 0) || !std::isfinite(len)) return {0, 0};
  return {x / len, y / len};
}

Rect Rect::makeSorted() const {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// Shrinks this rectangle to the overlap. Rectangles that merely share an edge do not overlap, and
// on false this one is left as it was.
bool Rect::intersect(const Rect& r) {
  const double l = std::max(left, r.left);
  const double t = std::max(top, r.top);
  const double rr = std::min(right, r.right);
  const double b = std::min(bottom, r.bottom);
  if (!(l < rr && t < b)) return false;
  *this = {l, t, rr, b};
  return true;
}

void Rect::join(const Rect& r) {
  // Empty rectangles add nothing and an empty receiver is replaced outright; otherwise an empty
  // rectangle at the origin would pull the union towards {0, 0}.
  if (r.isEmpty()) return;
  if (isEmpty()) {
    *this = r;
    return;
  }
  left = std::min(left, r.left);
  top = std::min(top, r.top);
  right = std::max(right, r.right);
  bottom = std::max(bottom, r.bottom);
}

// Does not test for emptiness, so a zero-size rectangle at one point can grow. It must be seeded
// with a real point first, as Bounds does.
void Rect::growToInclude(Point p) {
  left = std::min(left, p.x);
  top = std::min(top, p.y);
  right = std::max(right, p.x);
  bottom = std::max(bottom, p.y);
}

Rect Rect::Bounds(std::span<const Point> pts) {
  if (pts.empty()) return MakeEmpty();
  Rect r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const Point& p : pts.subspan(1)) r.growToInclude(p);
  return r;
}

// ---------------------------------------------------------------------------
// Matrix
// ---------------------------------------------------------------------------
Matrix Matrix::ScaleAbout(double x, double y, Point pivot) {
  // The translation keeps the pivot fixed: with x = 2 and pivot.x = 10 it is 10 - 20 = -10, and 10
  // maps to 20 - 10 = 10.
  return MakeAll(x, 0, pivot.x - x * pivot.x, 0, y, pivot.y - y * pivot.y);
}

Matrix Matrix::RotateRad(double rad) {
  double s = std::sin(rad);
  double c = std::cos(rad);
  // Keep exact results for the quarter turns that UI code uses all the time.
  if (std::fabs(s) < 1e-15) s = 0;
  if (std::fabs(c) < 1e-15) c = 0;
  return MakeAll(c, -s, 0, s, c, 0);
}

Matrix Matrix::RotateDeg(double deg) {
  // fmod keeps the sign, so 450 becomes 90 and -450 becomes -90. Quarter turns then get exact
  // entries without going through sin and cos.
  const double r = std::fmod(deg, 360.0);
  if (r == 0) return {};
  if (r == 90 || r == -270) return MakeAll(0, -1, 0, 1, 0, 0);
  if (r == 180 || r == -180) return MakeAll(-1, 0, 0, 0, -1, 0);
  if (r == 270 || r == -90) return MakeAll(0, 1, 0, -1, 0, 0);
  return RotateRad(r * std::numbers::pi / 180.0);
}

Matrix Matrix::RotateDeg(double deg, Point pivot) {
  // Reads from right to left: move the pivot to the origin, rotate, move it back.
  return Concat(Translate(pivot.x, pivot.y), Concat(RotateDeg(deg), Translate(-pivot.x, -pivot.y)));
}

// The product applies b to a point first and then a, so the order of the arguments matters.
Matrix Matrix::Concat(const Matrix& a, const Matrix& b) {
  Matrix m;
  m.sx = a.sx * b.sx + a.kx * b.ky;
  m.kx = a.sx * b.kx + a.kx * b.sy;
  m.tx = a.sx * b.tx + a.kx * b.ty + a.tx;
  m.ky = a.ky * b.sx + a.sy * b.ky;
  m.sy = a.ky * b.kx + a.sy * b.sy;
  m.ty = a.ky * b.tx + a.sy * b.ty + a.ty;
  return m;
}

Matrix Matrix::RectToRect(const Rect& src, const Rect& dst) {
  if (src.isEmpty()) return {};
  const double scx = dst.width() / src.width();
  const double scy = dst.height() / src.height();
  return MakeAll(scx, 0, dst.left - src.left * scx, 0, scy, dst.top - src.top * scy);
}

bool Matrix::isFinite() const {
  return std::isfinite(sx) && std::isfinite(kx) && std::isfinite(tx) && std::isfinite(ky) &&
         std::isfinite(sy) && std::isfinite(ty);
}

std::optional<Matrix> Matrix::invert() const {
  const double det = determinant();
  if (!std::isfinite(det) || det == 0 || !isFinite()) return std::nullopt;
  const double inv = 1.0 / det;
  Matrix m;
  m.sx = sy * inv;
  m.kx = -kx * inv;
  m.ky = -ky * inv;
  m.sy = sx * inv;
  // Uses the inverse linear part just computed, so the translation must come after it.
  m.tx = -(m.sx * tx + m.kx * ty);
  m.ty = -(m.ky * tx + m.sy * ty);
  // A very small determinant can make inv overflow, so the result is checked as well as the input.
  if (!m.isFinite()) return std::nullopt;
  return m;
}

void Matrix::mapPoints(std::span<Point> pts) const {
  for (Point& p : pts) p = mapPoint(p);
}

// Rotation or skew can tilt the rectangle, so all four corners are mapped and boxed. A 2 x 2
// square turned by 45 degrees gives a box about 2.83 wide.
Rect Matrix::mapRect(const Rect& r) const {
  const std::array<Point, 4> c{mapXY(r.left, r.top), mapXY(r.right, r.top), mapXY(r.right, r.bottom),
                               mapXY(r.left, r.bottom)};
  return Rect::Bounds(c);
}

// ---------------------------------------------------------------------------
// Path: basics
// ---------------------------------------------------------------------------
int PathVerbPointCount(PathVerb v) {
  // Leaves out the start point, which a segment takes from the one before. In Iter's layout the
  // count is therefore also the index of the segment's end point, as reverseAddPath uses it.
  switch (v) {
    case PathVerb::move:
    case PathVerb::line: return 1;
    case PathVerb::quad:
    case PathVerb::conic: return 2;
    case PathVerb::cubic: return 3;
    case PathVerb::close:
    case PathVerb::done: return 0;
  }
  return 0;
}

void Path::toggleInverseFillType() {
  switch (fill_type_) {
    case FillType::winding: fill_type_ = FillType::inverseWinding; break;
    case FillType::evenOdd: fill_type_ = FillType::inverseEvenOdd; break;
    case FillType::inverseWinding: fill_type_ = FillType::winding; break;
    case FillType::inverseEvenOdd: fill_type_ = FillType::evenOdd; break;
  }
}

std::optional<Point> Path::getLastPt() const {
  if (points_.empty()) return std::nullopt;
  return points_.back();
}

bool Path::isFinite() const {
  for (const Point& p : points_)
    if (!p.isFinite()) return false;
  for (double w : weights_)
    if (!std::isfinite(w)) return false;
  return true;
}

bool Path::isPolygonal() const {
  return std::none_of(verbs_.begin(), verbs_.end(), [](Verb v) {
    return v == Verb::quad || v == Verb::conic || v == Verb::cubic;
  });
}

int Path::countContours() const {
  return static_cast<int>(std::count(verbs_.begin(), verbs_.end(), Verb::move));
}

bool Path::operator==(const Path& o) const {
  return fill_type_ == o.fill_type_ && verbs_ == o.verbs_ && points_ == o.points_ &&
         weights_ == o.weights_;
}

// Keeps the fill type. The move state must be cleared with the lists, or the next drawing verb
// would skip its move.
Path& Path::reset() {
  verbs_.clear();
  points_.clear();
  weights_.clear();
  last_move_index_ = -1;
  last_move_point_ = {};
  return *this;
}

Point Path::lastPointOr0() const { return points_.empty() ? Point{} : points_.back(); }

void Path::injectMoveIfNeeded() {
  if (last_move_index_ < 0) {
    // After a close (or at the very start) a drawing verb continues from the
    // previous contour's start point.
    const Point p = verbs_.empty() ? Point{} : last_move_point_;
    moveTo(p);
  }
}

Path& Path::moveTo(Point p) {
  if (!verbs_.empty() && verbs_.back() == Verb::move) {
    // Consecutive moves collapse into the last one.
    points_.back() = p;
  } else {
    verbs_.push_back(Verb::move);
    points_.push_back(p);
  }
  // An index into points_, so it is zero or more while a contour is open. close resets it but
  // leaves last_move_point_ for the contour that may follow.
  last_move_index_ = static_cast<int>(points_.size()) - 1;
  last_move_point_ = p;
  return *this;
}

Path& Path::lineTo(Point p) {
  injectMoveIfNeeded();
  verbs_.push_back(Verb::line);
  points_.push_back(p);
  return *this;
}

Path& Path::quadTo(Point p1, Point p2) {
  injectMoveIfNeeded();
  verbs_.push_back(Verb::quad);
  points_.push_back(p1);
  points_.push_back(p2);
  return *this;
}

Path& Path::conicTo(Point p1, Point p2, double w) {
  if (!(w > 0)) return lineTo(p2);  // degenerate weight: straight segment
  // A weight of 1 is a plain parabola. Since weights_ has one entry per stored conic,
  // withConicsAsQuads can take an empty list to mean that there are none.
  if (w == 1) return quadTo(p1, p2);
  injectMoveIfNeeded();
  verbs_.push_back(Verb::conic);
  points_.push_back(p1);
  points_.push_back(p2);
  weights_.push_back(w);
  return *this;
}

Path& Path::cubicTo(Point p1, Point p2, Point p3) {
  injectMoveIfNeeded();
  verbs_.push_back(Verb::cubic);
  points_.push_back(p1);
  points_.push_back(p2);
  points_.push_back(p3);
  return *this;
}

Path& Path::rMoveTo(double dx, double dy) { return moveTo(lastPointOr0() + Point{dx, dy}); }
Path& Path::rLineTo(double dx, double dy) {
  // The move must come before the base point is read. After M0,0 L10,0 Z, an offset of {0, 5} then
  // ends at {0, 5} and not at {10, 5}.
  injectMoveIfNeeded();
  return lineTo(lastPointOr0() + Point{dx, dy});
}
Path& Path::rQuadTo(double dx1, double dy1, double dx2, double dy2) {
  injectMoveIfNeeded();
  const Point b = lastPointOr0();
  return quadTo(b + Point{dx1, dy1}, b + Point{dx2, dy2});
}
Path& Path::rCubicTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
  injectMoveIfNeeded();
  const Point b = lastPointOr0();
  return cubicTo(b + Point{dx1, dy1}, b + Point{dx2, dy2}, b + Point{dx3, dy3});
}

Path& Path::close() {
  // A lone move followed by close is kept (a degenerate contour): round caps
  // of zero-length closed subpaths still draw something.
  if (!verbs_.empty() && verbs_.back() != Verb::close) verbs_.push_back(Verb::close);
  last_move_index_ = -1;
  return *this;
}

// ---------------------------------------------------------------------------
// Arcs
// ---------------------------------------------------------------------------
namespace {

constexpr double kArcPi = std::numbers::pi;

double deg2rad(double d) { return d * kArcPi / 180.0; }

// Appends conics for an arc of the unit circle mapped by m, from angle a0
// sweeping `sweep` radians. The start point is assumed already present.
void appendUnitArc(Path& path, const Matrix& m, double a0, double sweep) {
  // A piece spans at most about a quarter turn, which keeps its weight well above zero. The 1e-9
  // stops rounding from adding a piece: 90 degrees gives 1, while 100 degrees gives ceil(1.11) = 2
  // pieces of 50 degrees with w = cos 25 = 0.906.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kArcPi / 2) - 1e-9)));
  const double step = sweep / n;
  const double w = std::cos(step / 2);
  for (int i = 0; i < n; ++i) {
    const double s = a0 + step * i;
    // Taking the last end straight from a0 + sweep keeps the rounding of the steps out of it.
    const double e = (i == n - 1) ? a0 + sweep : s + step;
    const double mid = (s + e) / 2;
    // The end tangents meet on the middle angle at distance 1 / w from the centre. For a quarter
    // turn that is 1 / 0.7071 = 1.414, the corner of the enclosing square.
    const Point ctrl{std::cos(mid) / w, std::sin(mid) / w};
    const Point end{std::cos(e), std::sin(e)};
    path.conicTo(m.mapPoint(ctrl), m.mapPoint(end), w);
  }
}

Matrix ovalMatrix(const Rect& oval) {
  // Maps the unit circle onto the ellipse inscribed in the rectangle. With y growing downwards,
  // angle 0 is the right side and positive angles turn clockwise.
  return Matrix::MakeAll(oval.width() / 2, 0, oval.centerX(), 0, oval.height() / 2, oval.centerY());
}

}  // namespace

Path& Path::arcTo(const Rect& oval, double startDeg, double sweepDeg, bool forceMoveTo) {
  if (oval.isEmpty() || !std::isfinite(startDeg) || !std::isfinite(sweepDeg)) return *this;
  const Matrix m = ovalMatrix(oval);
  const double a0 = deg2rad(startDeg);
  const Point start = m.mapXY(std::cos(a0), std::sin(a0));
  // An open contour is joined to the arc by a line, unless the current point already equals the
  // start. After a close, lineTo inserts the missing move first.
  if (forceMoveTo || verbs_.empty()) {
    moveTo(start);
  } else if (last_move_index_ < 0 || lastPointOr0() != start) {
    lineTo(start);
  }
  if (sweepDeg == 0) return *this;
  // More than a full turn is cut to one, so 450 degrees draws 360 and ends where it began.
  const double sweep = std::clamp(deg2rad(sweepDeg), -2 * kArcPi, 2 * kArcPi);
  appendUnitArc(*this, m, a0, sweep);
  return *this;
}

Path& Path::addArc(const Rect& oval, double startDeg, double sweepDeg) {
  return arcTo(oval, startDeg, sweepDeg, true);
}

Path& Path::arcTo(double rx, double ry, double xAxisRotateDeg, bool largeArc, bool sweep, double x,
                  double y) {
  // Gives the arc a start point. It runs before the early return, so even an omitted arc can add a
  // move.
  injectMoveIfNeeded();
  const Point p0 = lastPointOr0();
  const Point p1{x, y};
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (p0 == p1) return *this;  // an arc to the same point is omitted
  if (rx == 0 || ry == 0 || !std::isfinite(rx) || !std::isfinite(ry)) return lineTo(p1);

  // Endpoint to centre parameterisation (SVG implementation notes F.6.5).
  const double phi = deg2rad(std::fmod(xAxisRotateDeg, 360.0));
  const double cphi = std::cos(phi);
  const double sphi = std::sin(phi);
  const double dx2 = (p0.x - p1.x) / 2;
  const double dy2 = (p0.y - p1.y) / 2;
  // Half the chord from p1 to p0, turned into the ellipse's own axes. The end point there is the
  // negative of this, which the vx and vy terms rely on.
  const double x1p = cphi * dx2 + sphi * dy2;
  const double y1p = -sphi * dx2 + cphi * dy2;
  const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  // Radii too small to span the chord grow together until they just do. From {0, 0} to {10, 0}
  // with radius 2, lambda is 25 / 4 = 6.25, so both are scaled by 2.5 to 5.
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const double rx2 = rx * rx;
  const double ry2 = ry * ry;
  double num = rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p;
  const double den = rx2 * y1p * y1p + ry2 * x1p * x1p;
  // After scaling, num is zero apart from rounding, which can push it below zero and would make
  // the square root NaN.
  if (num < 0) num = 0;
  double coef = den > 0 ? std::sqrt(num / den) : 0;
  // Two centres fit the chord, one on each side, and the two flags together choose between them.
  if (largeArc == sweep) coef = -coef;
  const double cxp = coef * (rx * y1p / ry);
  const double cyp = coef * -(ry * x1p / rx);
  const double cx = cphi * cxp - sphi * cyp + (p0.x + p1.x) / 2;
  const double cy = sphi * cxp + cphi * cyp + (p0.y + p1.y) / 2;

  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double ux = (x1p - cxp) / rx;
  const double uy = (y1p - cyp) / ry;
  const double vx = (-x1p - cxp) / rx;
  const double vy = (-y1p - cyp) / ry;
  const double theta1 = angle(1, 0, ux, uy);
  double dtheta = angle(ux, uy, vx, vy);
  // atan2 gives the shorter turn, and the sweep flag then fixes the direction: with sweep false,
  // +90 degrees becomes -270.
  if (!sweep && dtheta > 0) dtheta -= 2 * kArcPi;
  if (sweep && dtheta < 0) dtheta += 2 * kArcPi;

  Matrix m = Matrix::MakeAll(rx * cphi, -ry * sphi, cx, rx * sphi, ry * cphi, cy);
  const size_t before = points_.size();
  appendUnitArc(*this, m, theta1, dtheta);
  // Land exactly on the requested end point.
  if (points_.size() > before) points_.back() = p1;
  return *this;
}

Path& Path::arcTo(Point p1, Point p2, double radius) {
  injectMoveIfNeeded();
  const Point p0 = lastPointOr0();
  if (!(radius > 0)) return lineTo(p1);
  const Point d0 = (p0 - p1).normalized();
  const Point d1 = (p2 - p1).normalized();
  const double cosT = Point::DotProduct(d0, d1);
  const double sinT = Point::CrossProduct(d0, d1);
  // Coinciding points give a zero direction and collinear ones a zero cross product. Neither
  // leaves a corner to round, and tan(half) could be zero below.
  if (d0.isZero() || d1.isZero() || std::fabs(sinT) < 1e-12) return lineTo(p1);
  // Distance from p1 to the tangent points.
  const double half = std::acos(std::clamp(cosT, -1.0, 1.0)) / 2;
  // Comes from the right triangle of corner, tangent point and circle centre. At a right angle
  // half is 45 degrees, so dist equals radius and the weight is 0.7071. dist is not limited by the
  // side lengths, so a large radius puts tangent points beyond p0 or p2.
  const double dist = radius / std::tan(half);
  const Point t0 = p1 + d0 * dist;
  const Point t1 = p1 + d1 * dist;
  lineTo(t0);
  // Conic with the corner as control point; its weight is cos of half the
  // turn, i.e. sin(half) where half is half the corner angle.
  conicTo(p1, t1, std::sin(half));
  return *this;
}

// ---------------------------------------------------------------------------
// Closed shapes
// ---------------------------------------------------------------------------
Path& Path::addRect(const Rect& r, Direction dir, unsigned startIndex) {
  const std::array<Point, 4> c{Point{r.left, r.top}, Point{r.right, r.top}, Point{r.right, r.bottom},
                               Point{r.left, r.bottom}};
  // Stepping by 3 modulo 4 goes one corner back without a negative index: from 1, ccw visits 1, 0,
  // 3, 2. The fourth side comes from close.
  const int step = dir == Direction::cw ? 1 : 3;
  unsigned i = startIndex % 4;
  moveTo(c[i]);
  for (int k = 0; k < 3; ++k) {
    i = (i + step) % 4;
    lineTo(c[i]);
  }
  return close();
}

Path& Path::addOval(const Rect& oval, Direction dir, unsigned startIndex) {
  // Start points by index: 0 top, 1 right, 2 bottom, 3 left (clockwise order).
  const Matrix m = ovalMatrix(oval);
  static constexpr std::array<double, 4> kAngles{-kArcPi / 2, 0, kArcPi / 2, kArcPi};
  const double a0 = kAngles[startIndex % 4];
  moveTo(m.mapXY(std::cos(a0), std::sin(a0)));
  const size_t before = points_.size();
  appendUnitArc(*this, m, a0, dir == Direction::cw ? 2 * kArcPi : -2 * kArcPi);
  // Sine and cosine of a full turn need not land exactly on the start, so the last point is
  // overwritten with the move's point and the closing edge has no length.
  if (points_.size() > before) points_.back() = points_[before - 1];
  return close();
}

Path& Path::addCircle(double cx, double cy, double r, Direction dir) {
  if (!(r > 0)) return *this;
  return addOval(Rect::MakeLTRB(cx - r, cy - r, cx + r, cy + r), dir);
}

Path& Path::addRoundRect(const Rect& r0, double rx, double ry, Direction dir) {
  const Rect r = r0.makeSorted();
  // Limiting each radius to half the side keeps neighbouring corners from overlapping: rx = 30 on
  // a width of 40 becomes 20, and the top and bottom edges shrink to nothing.
  rx = std::min(std::fabs(rx), r.width() / 2);
  ry = std::min(std::fabs(ry), r.height() / 2);
  if (!(rx > 0) || !(ry > 0)) return addRect(r, dir);
  const double w = std::numbers::sqrt2 / 2;
  const double l = r.left, t = r.top, rt = r.right, b = r.bottom;
  if (dir == Direction::cw) {
    moveTo(l + rx, t);
    lineTo(rt - rx, t);
    conicTo({rt, t}, {rt, t + ry}, w);
    lineTo(rt, b - ry);
    conicTo({rt, b}, {rt - rx, b}, w);
    lineTo(l + rx, b);
    conicTo({l, b}, {l, b - ry}, w);
    lineTo(l, t + ry);
    conicTo({l, t}, {l + rx, t}, w);
  } else {
    // Both directions start at the left end of the top edge. Here that edge comes last, so close
    // draws it.
    moveTo(l + rx, t);
    conicTo({l, t}, {l, t + ry}, w);
    lineTo(l, b - ry);
    conicTo({l, b}, {l + rx, b}, w);
    lineTo(rt - rx, b);
    conicTo({rt, b}, {rt, b - ry}, w);
    lineTo(rt, t + ry);
    conicTo({rt, t}, {rt - rx, t}, w);
  }
  return close();
}

Path& Path::addPoly(std::span<const Point> pts, bool closeIt) {
  if (pts.empty()) return *this;
  moveTo(pts[0]);
  for (const Point& p : pts.subspan(1)) lineTo(p);
  if (closeIt) close();
  return *this;
}

Path& Path::addPath(const Path& src, const Matrix& m) {
  Iter it(src);
  Point pts[4];
  for (Verb v = it.next(pts); v != Verb::done; v = it.next(pts)) {
    switch (v) {
      case Verb::move: moveTo(m.mapPoint(pts[0])); break;
      // Slot 0 repeats the current point, so only the points after it are appended.
      case Verb::line: lineTo(m.mapPoint(pts[1])); break;
      case Verb::quad: quadTo(m.mapPoint(pts[1]), m.mapPoint(pts[2])); break;
      case Verb::conic:
        // Conics stay conics under affine maps.
        conicTo(m.mapPoint(pts[1]), m.mapPoint(pts[2]), it.conicWeight());
        break;
      case Verb::cubic: cubicTo(m.mapPoint(pts[1]), m.mapPoint(pts[2]), m.mapPoint(pts[3])); break;
      case Verb::close: close(); break;
      case Verb::done: break;
    }
  }
  return *this;
}

namespace {

struct PathSeg {
  PathVerb verb;
  std::array<Point, 4> pts;  // pts[0] start
  double w = 1;
};

struct Contour {
  std::vector<PathSeg> segs;
  // Kept apart from the segments because a contour may have none. A closing edge is not stored as
  // a segment either; it just sets closed.
  Point start;
  bool closed = false;
};

std::vector<Contour> splitContours(const Path& path) {
  std::vector<Contour> out;
  Path::Iter it(path);
  Point pts[4];
  for (PathVerb v = it.next(pts); v != PathVerb::done; v = it.next(pts)) {
    if (v == PathVerb::move) {
      out.push_back({{}, pts[0], false});
      continue;
    }
    if (out.empty()) out.push_back({{}, pts[0], false});
    if (v == PathVerb::close) {
      out.back().closed = true;
      continue;
    }
    PathSeg s{v, {pts[0], pts[1], pts[2], pts[3]}, it.conicWeight()};
    out.back().segs.push_back(s);
  }
  return out;
}

}  // namespace

Path& Path::reverseAddPath(const Path& src) {
  // The geometry is copied out before anything is appended, so src may be this path itself.
  const std::vector<Contour> contours = splitContours(src);
  for (auto c = contours.rbegin(); c != contours.rend(); ++c) {
    if (c->segs.empty()) {
      moveTo(c->start);
      if (c->closed) close();
      continue;
    }
    const PathSeg& lastSeg = c->segs.back();
    // Begins at the end of the last segment. A closed triangle A, B, C becomes C, B, A and a
    // close, so its closing edge is reversed as well.
    moveTo(lastSeg.pts[PathVerbPointCount(lastSeg.verb)]);
    for (auto s = c->segs.rbegin(); s != c->segs.rend(); ++s) {
      switch (s->verb) {
        // A segment's old start becomes its new end, and the two control points of a cubic change
        // places.
        case Verb::line: lineTo(s->pts[0]); break;
        case Verb::quad: quadTo(s->pts[1], s->pts[0]); break;
        case Verb::conic: conicTo(s->pts[1], s->pts[0], s->w); break;
        case Verb::cubic: cubicTo(s->pts[2], s->pts[1], s->pts[0]); break;
        default: break;
      }
    }
    if (c->closed) close();
  }
  return *this;
}

Path Path::reversed() const {
  // Each contour reversed in place; contour order kept.
  Path ordered(fill_type_);
  // reverseAddPath also reverses the order of contours, so it is given one contour at a time.
  for (const Contour& c : splitContours(*this)) {
    Path one;
    one.moveTo(c.start);
    for (const PathSeg& s : c.segs) {
      switch (s.verb) {
        case Verb::line: one.lineTo(s.pts[1]); break;
        case Verb::quad: one.quadTo(s.pts[1], s.pts[2]); break;
        case Verb::conic: one.conicTo(s.pts[1], s.pts[2], s.w); break;
        case Verb::cubic: one.cubicTo(s.pts[1], s.pts[2], s.pts[3]); break;
        default: break;
      }
    }
    if (c.closed) one.close();
    ordered.reverseAddPath(one);
  }
  return ordered;
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------
void Path::transform(const Matrix& m) {
  if (m.isIdentity()) return;
  m.mapPoints(points_);
  // Must move with the points, because a drawing verb after a close starts its contour here.
  last_move_point_ = m.mapPoint(last_move_point_);
}

Path Path::makeTransform(const Matrix& m) const {
  Path p = *this;
  p.transform(m);
  return p;
}

// Includes control points, so the box can be larger than the drawn curve; computeTightBounds
// follows the curve itself.
Rect Path::getBounds() const { return Rect::Bounds(points_); }

namespace {

// Roots of a t^2 + b t + c in (0, 1).
int unitQuadRoots(double a, double b, double c, double roots[2]) {
  int n = 0;
  auto add = [&](double t) {
    if (t > 0 && t < 1 && std::isfinite(t)) roots[n++] = t;
  };
  // A leading coefficient that is tiny beside the others counts as zero, and the equation is
  // solved as linear. The 1e-300 keeps the limit above zero when b and c are both zero.
  if (std::fabs(a) < 1e-12 * (std::fabs(b) + std::fabs(c) + 1e-300)) {
    if (b != 0) add(-c / b);
    return n;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return 0;
  const double sq = std::sqrt(disc);
  // The square root takes the sign of b, so nearly equal numbers are not subtracted and a small
  // root keeps its precision. The other root is c / q, as the roots multiply to c / a. A double
  // root may be added twice.
  const double q = -0.5 * (b + (b < 0 ? -sq : sq));
  if (q != 0) add(c / q);
  add(q / a);
  return n;
}

}  // namespace

Rect Path::computeTightBounds() const {
  if (points_.empty()) return Rect::MakeEmpty();
  Rect r{points_[0].x, points_[0].y, points_[0].x, points_[0].y};
  Iter it(*this);
  Point pts[4];
  for (Verb v = it.next(pts); v != Verb::done; v = it.next(pts)) {
    switch (v) {
      case Verb::move: r.growToInclude(pts[0]); break;
      case Verb::line: r.growToInclude(pts[1]); break;
      case Verb::quad: {
        r.growToInclude(pts[2]);
        for (int axis = 0; axis < 2; ++axis) {
          auto c = [&](int i) { return axis == 0 ? pts[i].x : pts[i].y; };
          const double den = c(0) - 2 * c(1) + c(2);
          if (den != 0) {
            // The derivative is zero here. For values 0, 10, 0, den is -20 and t is -10 / -20 =
            // 0.5, where the curve reaches 5 and not the control point's 10.
            const double t = (c(0) - c(1)) / den;
            if (t > 0 && t < 1) r.growToInclude(EvalQuad(pts, t));
          }
        }
        break;
      }
      case Verb::conic: {
        r.growToInclude(pts[2]);
        const double w = it.conicWeight();
        for (int axis = 0; axis < 2; ++axis) {
          auto c = [&](int i) { return axis == 0 ? pts[i].x : pts[i].y; };
          const double p20 = c(2) - c(0);
          const double p10 = c(1) - c(0);
          const double wp10 = w * p10;
          double roots[2];
          // These are the coefficients of the numerator of the rational curve's derivative, up to
          // a constant factor. The squared denominator is positive and so does not move the zeros.
          const int n = unitQuadRoots(w * p20 - p20, p20 - 2 * wp10, wp10, roots);
          for (int i = 0; i < n; ++i) r.growToInclude(EvalConic(pts, w, roots[i]));
        }
        break;
      }
      case Verb::cubic: {
        r.growToInclude(pts[3]);
        for (int axis = 0; axis < 2; ++axis) {
          auto c = [&](int i) { return axis == 0 ? pts[i].x : pts[i].y; };
          // Derivative / 3: a t^2 + b t + c.
          const double a = -c(0) + 3 * c(1) - 3 * c(2) + c(3);
          const double b = 2 * (c(0) - 2 * c(1) + c(2));
          const double cc = c(1) - c(0);
          double roots[2];
          const int n = unitQuadRoots(a, b, cc, roots);
          for (int i = 0; i < n; ++i) r.growToInclude(EvalCubic(pts, roots[i]));
        }
        break;
      }
      default: break;
    }
  }
  return r;
}

Path Path::withConicsAsQuads(double tol) const {
  if (weights_.empty()) return *this;
  Path out(fill_type_);
  Iter it(*this);
  Point pts[4];
  for (Verb v = it.next(pts); v != Verb::done; v = it.next(pts)) {
    switch (v) {
      case Verb::move: out.moveTo(pts[0]); break;
      case Verb::line: out.lineTo(pts[1]); break;
      case Verb::quad: out.quadTo(pts[1], pts[2]); break;
      case Verb::cubic: out.cubicTo(pts[1], pts[2], pts[3]); break;
      case Verb::close: out.close(); break;
      case Verb::conic: {
        // Split into n quads; each quad uses the conic's tangent intersection
        // at its sub-range ends. n grows until the midpoint error is below tol.
        const double w = it.conicWeight();
        int n = 1;
        const Point p[3] = {pts[0], pts[1], pts[2]};
        auto build = [&](int count, bool emit) {
          double err = 0;
          Point prev = p[0];
          for (int i = 0; i < count; ++i) {
            const double t0 = double(i) / count;
            const double t1 = double(i + 1) / count;
            // The outer ends use the stored points, so neighbouring segments still meet exactly.
            const Point a = (i == 0) ? p[0] : EvalConic(p, w, t0);
            const Point b = (i == count - 1) ? p[2] : EvalConic(p, w, t1);
            // Tangents from the derivative, approximated by finite differences.
            const double h = 1e-6;
            // Only the direction matters, since s scales inversely with the length of ta. Clamping
            // to [0, 1] makes the difference one-sided at the conic's ends.
            const Point ta = EvalConic(p, w, std::min(1.0, t0 + h)) - EvalConic(p, w, std::max(0.0, t0 - h));
            const Point tb = EvalConic(p, w, std::min(1.0, t1 + h)) - EvalConic(p, w, std::max(0.0, t1 - h));
            const double den = Point::CrossProduct(ta, tb);
            Point ctrl = (a + b) * 0.5;
            if (std::fabs(den) > 1e-300) {
              // Finds where the tangent at a meets the tangent at b. Parallel tangents have no
              // such point, and ctrl then stays in the middle of the chord, which gives a straight
              // piece.
              const double s = Point::CrossProduct(b - a, tb) / den;
              ctrl = a + ta * s;
            }
            // The quad at t = 0.5, compared with the conic in the middle of the same range. The
            // error is sampled at this one place per piece.
            const Point qm = (a + ctrl * 2 + b) * 0.25;
            const Point cm = EvalConic(p, w, (t0 + t1) / 2);
            err = std::max(err, (qm - cm).length());
            if (emit) out.quadTo(ctrl, b);
            prev = b;
          }
          (void)prev;
          return err;
        };
        while (n < 64 && build(n, false) > tol) n *= 2;
        // The loop only measures; the quads are appended here. n doubles from 1 up to 64, which is
        // used even if the error is still above tol.
        build(n, true);
        break;
      }
      case Verb::done: break;
    }
  }
  return out;
}

namespace {

void chopConic(const Point p[3], double w, int depth, std::vector<Point>* out) {
  if (depth == 0) {
    // The weight is dropped and the piece kept as a quad. Each halving brings the weight nearer to
    // 1, where the two agree: 0.7071 becomes 0.9239, then 0.9808. The start point is already in
    // the list.
    out->push_back(p[1]);
    out->push_back(p[2]);
    return;
  }
  // Homogeneous de Casteljau at t = 0.5; both halves get weight sqrt((1+w)/2).
  const Point q0 = (p[0] + p[1] * w) / (1 + w);
  const Point q1 = (p[1] * w + p[2]) / (1 + w);
  const Point m = (p[0] + p[1] * (2 * w) + p[2]) / (2 + 2 * w);
  const double nw = std::sqrt((1 + w) / 2);
  const Point a[3] = {p[0], q0, m};
  const Point b[3] = {m, q1, p[2]};
  chopConic(a, nw, depth - 1, out);
  chopConic(b, nw, depth - 1, out);
}

}  // namespace

int Path::ConvertConicToQuads(Point p0, Point p1, Point p2, double w, std::vector<Point>* pts, int pow2) {
  if (!(w > 0) || !std::isfinite(w)) w = 1;
  pow2 = std::clamp(pow2, 0, 5);
  pts->clear();
  pts->push_back(p0);
  const Point p[3] = {p0, p1, p2};
  chopConic(p, w, pow2, pts);
  // Neighbouring quads share an end, so pts holds 1 + 2 * count points: pow2 = 1 gives 2 quads and
  // 5 points, and the limit of 5 gives 32 and 65.
  return 1 << pow2;
}

// ---------------------------------------------------------------------------
// Iteration and debugging text
// ---------------------------------------------------------------------------
PathVerb Path::Iter::next(Point pts[4]) {
  // At the end pts is left untouched, and further calls keep returning done.
  if (verb_ >= path_->verbs_.size()) return Verb::done;
  const Verb v = path_->verbs_[verb_++];
  const auto& P = path_->points_;
  switch (v) {
    case Verb::move:
      pts[0] = P[point_++];
      last_ = start_ = pts[0];
      break;
    case Verb::line:
      pts[0] = last_;
      pts[1] = P[point_++];
      last_ = pts[1];
      break;
    case Verb::quad:
    case Verb::conic:
      pts[0] = last_;
      pts[1] = P[point_++];
      pts[2] = P[point_++];
      last_ = pts[2];
      if (v == Verb::conic) weight_ = path_->weights_[weight_index_++];
      break;
    case Verb::cubic:
      pts[0] = last_;
      pts[1] = P[point_++];
      pts[2] = P[point_++];
      pts[3] = P[point_++];
      last_ = pts[3];
      break;
    case Verb::close:
      pts[0] = last_;
      // The closing edge is reported from the current point to the contour's start, without taking
      // a stored point.
      pts[1] = start_;
      last_ = start_;
      break;
    case Verb::done: break;
  }
  // splitContours asks for the weight after every kind of segment, so an earlier conic's value
  // must not linger.
  if (v != Verb::conic) weight_ = 1;
  return v;
}

namespace {
void appendNum(std::string& s, double v) {
  char buf[32];
  if (v == 0) v = 0;  // no "-0"
  // Writes the shortest text that reads back as the same double, whatever the locale. It needs at
  // most 24 characters, so buf is large enough.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, r.ptr);
}
void appendPt(std::string& s, Point p) {
  appendNum(s, p.x);
  s += ',';
  appendNum(s, p.y);
}
}  // namespace

// Verbs follow one another without a separator, as in M0,0L10,0L10,5Z, and K marks a conic with
// its weight last. The fill type is left out, so equal text does not prove equal paths.
std::string Path::dump() const {
  std::string s;
  Iter it(*this);
  Point pts[4];
  for (Verb v = it.next(pts); v != Verb::done; v = it.next(pts)) {
    switch (v) {
      case Verb::move: s += 'M'; appendPt(s, pts[0]); break;
      case Verb::line: s += 'L'; appendPt(s, pts[1]); break;
      case Verb::quad: s += 'Q'; appendPt(s, pts[1]); s += ' '; appendPt(s, pts[2]); break;
      case Verb::conic:
        s += 'K'; appendPt(s, pts[1]); s += ' '; appendPt(s, pts[2]); s += ' ';
        appendNum(s, it.conicWeight());
        break;
      case Verb::cubic:
        s += 'C'; appendPt(s, pts[1]); s += ' '; appendPt(s, pts[2]); s += ' '; appendPt(s, pts[3]);
        break;
      case Verb::close: s += 'Z'; break;
      case Verb::done: break;
    }
  }
  return s;
}

}  // namespace gfx
