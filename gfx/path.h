#pragma once
// Geometry value types of the drawing layer: points, rectangles, 2x3 affine
// matrices and paths. The shapes and names follow the usual Skia model
// (SkPoint, SkRect, SkMatrix, SkPath) so that drawing and geometry code reads
// the same as in that model; everything is double precision.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gfx {

// ---------------------------------------------------------------------------
// Point
// ---------------------------------------------------------------------------
struct Point {
  double x = 0;
  double y = 0;

  constexpr Point() = default;
  constexpr Point(double px, double py) : x(px), y(py) {}

  static constexpr Point Make(double px, double py) { return {px, py}; }

  constexpr Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  constexpr Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  constexpr Point operator-() const { return {-x, -y}; }
  constexpr Point operator*(double s) const { return {x * s, y * s}; }
  constexpr Point operator/(double s) const { return {x / s, y / s}; }
  Point& operator+=(Point o) { x += o.x; y += o.y; return *this; }
  Point& operator-=(Point o) { x -= o.x; y -= o.y; return *this; }
  Point& operator*=(double s) { x *= s; y *= s; return *this; }
  constexpr bool operator==(const Point&) const = default;

  double length() const { return std::hypot(x, y); }
  // Unit vector in the same direction; (0,0) stays (0,0).
  Point normalized() const;
  bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
  bool isZero() const { return x == 0 && y == 0; }

  static double Distance(Point a, Point b) { return (a - b).length(); }
  static constexpr double DotProduct(Point a, Point b) { return a.x * b.x + a.y * b.y; }
  static constexpr double CrossProduct(Point a, Point b) { return a.x * b.y - a.y * b.x; }
};

inline constexpr Point operator*(double s, Point p) { return {p.x * s, p.y * s}; }

// Linear interpolation a + (b - a) * t.
inline constexpr Point Lerp(Point a, Point b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// ---------------------------------------------------------------------------
// Rect: left/top/right/bottom, y grows downwards. "Empty" means no area.
// ---------------------------------------------------------------------------
struct Rect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  static constexpr Rect MakeLTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
  static constexpr Rect MakeXYWH(double x, double y, double w, double h) { return {x, y, x + w, y + h}; }
  static constexpr Rect MakeWH(double w, double h) { return {0, 0, w, h}; }
  static constexpr Rect MakeEmpty() { return {0, 0, 0, 0}; }

  constexpr double x() const { return left; }
  constexpr double y() const { return top; }
  constexpr double width() const { return right - left; }
  constexpr double height() const { return bottom - top; }
  constexpr double centerX() const { return (left + right) * 0.5; }
  constexpr double centerY() const { return (top + bottom) * 0.5; }
  constexpr Point center() const { return {centerX(), centerY()}; }
  // True when the rectangle has no area (also for NaN sides).
  constexpr bool isEmpty() const { return !(left < right && top < bottom); }
  bool isFinite() const {
    return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
  }
  constexpr bool operator==(const Rect&) const = default;

  // Half-open containment: left/top edges inside, right/bottom outside.
  constexpr bool contains(double px, double py) const {
    return px >= left && px < right && py >= top && py < bottom;
  }
  constexpr bool contains(Point p) const { return contains(p.x, p.y); }
  constexpr bool contains(const Rect& r) const {
    return !r.isEmpty() && !isEmpty() && left <= r.left && top <= r.top && right >= r.right &&
           bottom >= r.bottom;
  }
  // True when the two rectangles share some area.
  constexpr bool intersects(const Rect& r) const {
    return left < r.right && r.left < right && top < r.bottom && r.top < bottom;
  }

  // Swaps sides so that left <= right and top <= bottom.
  Rect makeSorted() const;
  Rect makeOffset(double dx, double dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  Rect makeOutset(double dx, double dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
  Rect makeInset(double dx, double dy) const { return makeOutset(-dx, -dy); }
  void offset(double dx, double dy) { *this = makeOffset(dx, dy); }
  void outset(double dx, double dy) { *this = makeOutset(dx, dy); }
  void inset(double dx, double dy) { *this = makeInset(dx, dy); }
  // Replaces this by the intersection; false (and unchanged) when they do not overlap.
  bool intersect(const Rect& r);
  // Grows to cover r; an empty r changes nothing, an empty this becomes r.
  void join(const Rect& r);
  // Grows to cover the point (no emptiness check: use with a first point).
  void growToInclude(Point p);
  // Smallest rectangle covering the points; empty rect for no points.
  static Rect Bounds(std::span<const Point> pts);
};

// ---------------------------------------------------------------------------
// Matrix: 2x3 affine transform.
//   x' = sx * x + kx * y + tx
//   y' = ky * x + sy * y + ty
// (cairo_matrix_t order is xx=sx, yx=ky, xy=kx, yy=sy, x0=tx, y0=ty.)
// ---------------------------------------------------------------------------
struct Matrix {
  double sx = 1, kx = 0, tx = 0;
  double ky = 0, sy = 1, ty = 0;

  static constexpr Matrix I() { return {}; }
  static constexpr Matrix MakeAll(double sx, double kx, double tx, double ky, double sy, double ty) {
    Matrix m;
    m.sx = sx; m.kx = kx; m.tx = tx; m.ky = ky; m.sy = sy; m.ty = ty;
    return m;
  }
  // SVG / canvas order: matrix(a b c d e f).
  static constexpr Matrix MakeSVG(double a, double b, double c, double d, double e, double f) {
    return MakeAll(a, c, e, b, d, f);
  }
  static constexpr Matrix Translate(double dx, double dy) { return MakeAll(1, 0, dx, 0, 1, dy); }
  static constexpr Matrix Scale(double x, double y) { return MakeAll(x, 0, 0, 0, y, 0); }
  static Matrix ScaleAbout(double x, double y, Point pivot);
  // Rotation by degrees (positive turns +x towards +y), optionally about a pivot.
  static Matrix RotateDeg(double deg);
  static Matrix RotateDeg(double deg, Point pivot);
  static Matrix RotateRad(double rad);
  // Skew by factors (not angles): x' = x + kx*y, y' = ky*x + y.
  static constexpr Matrix Skew(double kx, double ky) { return MakeAll(1, kx, 0, ky, 1, 0); }
  // a * b: applies b first, then a.
  static Matrix Concat(const Matrix& a, const Matrix& b);
  // Maps src onto dst (scale + translate); identity when src is empty.
  static Matrix RectToRect(const Rect& src, const Rect& dst);

  constexpr bool operator==(const Matrix&) const = default;
  bool isIdentity() const { return *this == Matrix{}; }
  bool isTranslate() const { return sx == 1 && kx == 0 && ky == 0 && sy == 1; }
  bool isScaleTranslate() const { return kx == 0 && ky == 0; }
  bool isFinite() const;
  double determinant() const { return sx * sy - kx * ky; }

  // this = this * m (m applied first).
  Matrix& preConcat(const Matrix& m) { return *this = Concat(*this, m); }
  // this = m * this (m applied after).
  Matrix& postConcat(const Matrix& m) { return *this = Concat(m, *this); }
  Matrix& preTranslate(double dx, double dy) { return preConcat(Translate(dx, dy)); }
  Matrix& postTranslate(double dx, double dy) { return postConcat(Translate(dx, dy)); }
  Matrix& preScale(double x, double y) { return preConcat(Scale(x, y)); }
  Matrix& postScale(double x, double y) { return postConcat(Scale(x, y)); }
  Matrix& preRotate(double deg) { return preConcat(RotateDeg(deg)); }
  Matrix& postRotate(double deg) { return postConcat(RotateDeg(deg)); }

  // The inverse, or nullopt when the matrix is singular or not finite.
  std::optional<Matrix> invert() const;

  constexpr Point mapXY(double x, double y) const {
    return {sx * x + kx * y + tx, ky * x + sy * y + ty};
  }
  constexpr Point mapPoint(Point p) const { return mapXY(p.x, p.y); }
  // Maps a direction (no translation).
  constexpr Point mapVector(Point v) const { return {sx * v.x + kx * v.y, ky * v.x + sy * v.y}; }
  void mapPoints(std::span<Point> pts) const;
  // Bounds of the four mapped corners.
  Rect mapRect(const Rect& r) const;
  // Mean scale factor sqrt(|det|), used to turn device tolerances into local ones.
  double meanScale() const { return std::sqrt(std::fabs(determinant())); }
};

inline Matrix operator*(const Matrix& a, const Matrix& b) { return Matrix::Concat(a, b); }

// ---------------------------------------------------------------------------
// Path
// ---------------------------------------------------------------------------
enum class PathVerb : uint8_t {
  move,   // 1 point
  line,   // 1 point
  quad,   // 2 points
  conic,  // 2 points + weight
  cubic,  // 3 points
  close,  // 0 points
  done,   // returned by iterators at the end
};

// Number of points a verb stores.
int PathVerbPointCount(PathVerb v);

enum class PathFillType : uint8_t {
  winding,         // nonzero
  evenOdd,
  inverseWinding,
  inverseEvenOdd,
};

inline constexpr bool IsInverseFillType(PathFillType f) {
  return f == PathFillType::inverseWinding || f == PathFillType::inverseEvenOdd;
}
inline constexpr PathFillType ConvertToNonInverse(PathFillType f) {
  return f == PathFillType::inverseWinding   ? PathFillType::winding
         : f == PathFillType::inverseEvenOdd ? PathFillType::evenOdd
                                             : f;
}

// Direction of closed shapes added by addRect/addOval/..., in y-down
// coordinates: cw runs from +x towards +y (left-to-right along the top edge).
enum class PathDirection : uint8_t { cw, ccw };

class Path {
 public:
  using Verb = PathVerb;
  using FillType = PathFillType;
  using Direction = PathDirection;

  Path() = default;
  explicit Path(FillType ft) : fill_type_(ft) {}

  // --- fill rule ---
  FillType getFillType() const { return fill_type_; }
  void setFillType(FillType ft) { fill_type_ = ft; }
  bool isInverseFillType() const { return IsInverseFillType(fill_type_); }
  void toggleInverseFillType();

  // --- contents ---
  bool isEmpty() const { return verbs_.empty(); }
  int countVerbs() const { return static_cast<int>(verbs_.size()); }
  int countPoints() const { return static_cast<int>(points_.size()); }
  std::span<const Verb> verbs() const { return verbs_; }
  std::span<const Point> points() const { return points_; }
  // One weight per conic verb, in order.
  std::span<const double> conicWeights() const { return weights_; }
  std::optional<Point> getLastPt() const;
  Point getPoint(int i) const { return points_.at(static_cast<size_t>(i)); }
  bool isFinite() const;
  // True when every drawing verb is a line (no curves).
  bool isPolygonal() const;
  // Number of contours (move verbs, counting an implicit first move).
  int countContours() const;
  bool operator==(const Path& o) const;

  // Removes all verbs; keeps the fill type.
  Path& reset();

  // --- building ---
  // A drawing verb without a preceding move starts at the previous contour's
  // start (after close) or at (0,0), like the usual canvas model.
  Path& moveTo(Point p);
  Path& moveTo(double x, double y) { return moveTo({x, y}); }
  Path& lineTo(Point p);
  Path& lineTo(double x, double y) { return lineTo({x, y}); }
  Path& quadTo(Point p1, Point p2);
  Path& quadTo(double x1, double y1, double x2, double y2) { return quadTo({x1, y1}, {x2, y2}); }
  // Rational quadratic; weight 1 is a quad, < 1 an ellipse arc, > 1 a hyperbola.
  Path& conicTo(Point p1, Point p2, double w);
  Path& conicTo(double x1, double y1, double x2, double y2, double w) {
    return conicTo({x1, y1}, {x2, y2}, w);
  }
  Path& cubicTo(Point p1, Point p2, Point p3);
  Path& cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    return cubicTo({x1, y1}, {x2, y2}, {x3, y3});
  }
  // Relative forms, offsets from the last point.
  Path& rMoveTo(double dx, double dy);
  Path& rLineTo(double dx, double dy);
  Path& rQuadTo(double dx1, double dy1, double dx2, double dy2);
  Path& rCubicTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3);
  Path& close();

  // Arc of the ellipse inscribed in oval, from startDeg sweeping sweepDeg
  // (degrees, positive towards +y). Connects with a line from the last point
  // unless forceMoveTo or the path is empty.
  Path& arcTo(const Rect& oval, double startDeg, double sweepDeg, bool forceMoveTo);
  // SVG elliptical arc from the last point to (x, y).
  Path& arcTo(double rx, double ry, double xAxisRotateDeg, bool largeArc, bool sweep, double x,
              double y);
  // Tangent arc (canvas arcTo(x1,y1,x2,y2,r)).
  Path& arcTo(Point p1, Point p2, double radius);

  // Closed shapes. Each starts a new contour.
  Path& addRect(const Rect& r, Direction dir = Direction::cw, unsigned startIndex = 0);
  Path& addRect(double l, double t, double r, double b, Direction dir = Direction::cw) {
    return addRect(Rect::MakeLTRB(l, t, r, b), dir);
  }
  // Ellipse in four conic quarters, starting at the right point (startIndex 1)
  // or top(0)/bottom(2)/left(3).
  Path& addOval(const Rect& oval, Direction dir = Direction::cw, unsigned startIndex = 1);
  Path& addCircle(double cx, double cy, double r, Direction dir = Direction::cw);
  // Rounded rectangle with corner radii rx, ry (clamped to half the sides).
  Path& addRoundRect(const Rect& r, double rx, double ry, Direction dir = Direction::cw);
  Path& addArc(const Rect& oval, double startDeg, double sweepDeg);
  Path& addPoly(std::span<const Point> pts, bool close);
  // Appends src's contours, transformed by m.
  Path& addPath(const Path& src, const Matrix& m = Matrix{});
  // Appends src's contours in reverse order and direction.
  Path& reverseAddPath(const Path& src);

  // --- geometry ---
  void transform(const Matrix& m);
  Path makeTransform(const Matrix& m) const;
  void offset(double dx, double dy) { transform(Matrix::Translate(dx, dy)); }
  // Bounds of all points including control points (cheap).
  Rect getBounds() const;
  // Bounds of the drawn curve itself (extrema of curves, not control points).
  Rect computeTightBounds() const;
  // Copy with conics replaced by quads within tol.
  Path withConicsAsQuads(double tol = 0.25) const;
  // Splits the conic (p0, p1, p2, w) into 2^pow2 quads (pow2 0..5) by
  // halving it pow2 times; each piece's control point becomes a quad's.
  // Writes 1 + 2 * count points to pts (first the start point) and returns
  // count. A weight that is not a positive finite number counts as 1.
  static int ConvertConicToQuads(Point p0, Point p1, Point p2, double w, std::vector<Point>* pts,
                                 int pow2);
  // Copy with every contour reversed (same covered area under evenOdd).
  Path reversed() const;

  // Iteration over the stored verbs. For each verb, pts[0] is the current
  // point before the verb (the start of a segment); pts[1..] are its new
  // points. For move, pts[0] is the new point. For close, pts[0] is the last
  // point and pts[1] the contour start.
  class Iter {
   public:
    explicit Iter(const Path& path) : path_(&path) {}
    Verb next(Point pts[4]);
    // Weight of the conic returned last.
    double conicWeight() const { return weight_; }

   private:
    const Path* path_;
    size_t verb_ = 0;
    size_t point_ = 0;
    size_t weight_index_ = 0;
    double weight_ = 1;
    Point last_{};
    Point start_{};
  };

  // Writes a compact SVG-like text (M/L/Q/C/Z, conics as "K x1,y1 x2,y2 w").
  // For debugging and test messages only, not a file format.
  std::string dump() const;

 private:
  void injectMoveIfNeeded();
  Point lastPointOr0() const;

  std::vector<Verb> verbs_;
  std::vector<Point> points_;
  std::vector<double> weights_;
  FillType fill_type_ = FillType::winding;
  // Index into points_ of the current contour's start; -1 when the last verb
  // was close (next drawing verb needs a move to last_move_point_).
  int last_move_index_ = -1;
  Point last_move_point_{};
};

}  // namespace gfx
