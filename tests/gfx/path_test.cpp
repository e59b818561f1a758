#include "gfx/path.h"

#include <gtest/gtest.h>

#include <numbers>

#include "gfx/geom_convert.h"
#include "gfx/path_flatten.h"
#include "tests/gfx/geometry_shapes.h"

namespace gfx {
namespace {

constexpr double kPathPi = std::numbers::pi;

void ExpectPointPath(Point got, Point want, double tol = 1e-9) {
  EXPECT_NEAR(got.x, want.x, tol) << "y " << got.y;
  EXPECT_NEAR(got.y, want.y, tol) << "x " << got.x;
}

TEST(Matrix, ConcatInvertAndMap) {
  const Matrix t = Matrix::Translate(10, 20);
  const Matrix s = Matrix::Scale(2, 3);
  // t * s applies s first.
  ExpectPointPath((t * s).mapXY(1, 1), {12, 23});
  ExpectPointPath((s * t).mapXY(1, 1), {22, 63});
  Matrix m = Matrix::I();
  m.preTranslate(10, 20).preScale(2, 3);
  EXPECT_EQ(m, t * s);
  ExpectPointPath(Matrix::RotateDeg(90).mapXY(1, 0), {0, 1});  // +x turns towards +y
  ExpectPointPath(Matrix::RotateDeg(90, {5, 5}).mapXY(6, 5), {5, 6});
  const Matrix svg = Matrix::MakeSVG(1, 2, 3, 4, 5, 6);
  ExpectPointPath(svg.mapXY(1, 1), {1 + 3 + 5, 2 + 4 + 6});
  const auto inv = svg.invert();
  ASSERT_TRUE(inv);
  ExpectPointPath((*inv * svg).mapXY(7, -3), {7, -3}, 1e-12);
  EXPECT_FALSE(Matrix::Scale(0, 1).invert());
  EXPECT_FALSE(Matrix::Translate(NAN, 0).invert());
  const Rect r = Matrix::RotateDeg(45).mapRect(Rect::MakeLTRB(-1, -1, 1, 1));
  EXPECT_NEAR(r.right, std::numbers::sqrt2, 1e-12);
  EXPECT_EQ(Matrix::RectToRect(Rect::MakeXYWH(0, 0, 10, 10), Rect::MakeXYWH(5, 5, 20, 40)).mapXY(10, 10),
            Point(25, 45));
}

TEST(Rect, SetOperations) {
  Rect a = Rect::MakeLTRB(0, 0, 10, 10);
  EXPECT_TRUE(a.intersect(Rect::MakeLTRB(5, 5, 20, 20)));
  EXPECT_EQ(a, Rect::MakeLTRB(5, 5, 10, 10));
  EXPECT_FALSE(a.intersect(Rect::MakeLTRB(10, 0, 20, 20)));  // touching is not overlapping
  a.join(Rect::MakeLTRB(-1, 0, 0, 1));
  EXPECT_EQ(a, Rect::MakeLTRB(-1, 0, 10, 10));
  a.join(Rect::MakeEmpty());
  EXPECT_EQ(a, Rect::MakeLTRB(-1, 0, 10, 10));
  EXPECT_TRUE(Rect::MakeLTRB(0, 0, NAN, 1).isEmpty());
  EXPECT_TRUE(a.contains(Point{-1, 0}));
  EXPECT_FALSE(a.contains(Point{10, 5}));
}

TEST(Path, BuildersRecordVerbsAndInjectMoves) {
  Path p;
  p.lineTo(10, 0);  // no move yet: starts at the origin
  p.quadTo(20, 0, 20, 10).close();
  p.lineTo(5, 5);   // after close: continues from the contour's start
  p.moveTo(1, 1).moveTo(2, 2);  // consecutive moves collapse
  p.cubicTo(3, 3, 4, 4, 5, 5);
  const std::vector<PathVerb> want = {PathVerb::move, PathVerb::line, PathVerb::quad, PathVerb::close,
                                      PathVerb::move, PathVerb::line, PathVerb::move, PathVerb::cubic};
  EXPECT_EQ(std::vector<PathVerb>(p.verbs().begin(), p.verbs().end()), want);
  EXPECT_EQ(p.countContours(), 3);
  EXPECT_EQ(p.points()[0], Point(0, 0));
  EXPECT_EQ(p.points()[4], Point(0, 0));
  EXPECT_EQ(p.points()[6], Point(2, 2));

  Path::Iter it(p);
  Point pts[4];
  ASSERT_EQ(it.next(pts), PathVerb::move);
  ASSERT_EQ(it.next(pts), PathVerb::line);
  EXPECT_EQ(pts[0], Point(0, 0));
  EXPECT_EQ(pts[1], Point(10, 0));
  ASSERT_EQ(it.next(pts), PathVerb::quad);
  EXPECT_EQ(pts[0], Point(10, 0));
  ASSERT_EQ(it.next(pts), PathVerb::close);
  EXPECT_EQ(pts[0], Point(20, 10));
  EXPECT_EQ(pts[1], Point(0, 0));
  EXPECT_EQ(p.dump(), "M0,0L10,0Q20,0 20,10ZM0,0L5,5M2,2C3,3 4,4 5,5");
}

TEST(Path, ClosedShapesHaveTheRightAreaAndDirection) {
  struct Case {
    const char* name;
    Path path;
    double area;
    Rect bounds;
  };
  Path cw, ccw, oval, rrect, circle, arc;
  cw.addRect(Rect::MakeLTRB(0, 0, 10, 20));
  ccw.addRect(Rect::MakeLTRB(0, 0, 10, 20), PathDirection::ccw);
  oval.addOval(Rect::MakeLTRB(0, 0, 20, 10));
  rrect.addRoundRect(Rect::MakeLTRB(0, 0, 100, 50), 10, 10);
  circle.addCircle(5, 5, 5, PathDirection::ccw);
  // Sweep flag 1 runs towards increasing angles: from the left end over the
  // top (negative y) to the right end, then back along the chord.
  arc.moveTo(0, 0).arcTo(10, 10, 0, false, true, 20, 0);
  const Case cases[] = {
      {"rect cw", cw, 200, Rect::MakeLTRB(0, 0, 10, 20)},
      {"rect ccw", ccw, -200, Rect::MakeLTRB(0, 0, 10, 20)},
      {"oval", oval, kPathPi * 50, Rect::MakeLTRB(0, 0, 20, 10)},
      {"round rect", rrect, 5000 - (4 - kPathPi) * 100, Rect::MakeLTRB(0, 0, 100, 50)},
      {"circle ccw", circle, -kPathPi * 25, Rect::MakeLTRB(0, 0, 10, 10)},
      {"svg arc", arc, kPathPi * 50, Rect::MakeLTRB(0, -10, 20, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(SignedPathArea(c.path, 1e-4), c.area, 1e-3 * std::fabs(c.area));
    const Rect b = c.path.computeTightBounds();
    EXPECT_NEAR(b.left, c.bounds.left, 1e-9);
    EXPECT_NEAR(b.top, c.bounds.top, 1e-9);
    EXPECT_NEAR(b.right, c.bounds.right, 1e-9);
    EXPECT_NEAR(b.bottom, c.bounds.bottom, 1e-9);
  }
  // Control-point bounds are looser than tight bounds for curves.
  EXPECT_TRUE(oval.getBounds().contains(oval.computeTightBounds()));
  // The SVG arc ends exactly at the requested point.
  EXPECT_EQ(*arc.getLastPt(), Point(20, 0));
}

TEST(Path, SvgArcEdgeCases) {
  // Radii too small are scaled up: a half circle through both ends.
  Path small;
  small.moveTo(0, 0).arcTo(1, 1, 0, false, true, 20, 0);
  EXPECT_NEAR(small.computeTightBounds().top, -10, 1e-9);
  // Zero radius: a straight line. Same end point: nothing.
  Path zero;
  zero.moveTo(0, 0).arcTo(0, 5, 0, false, true, 20, 0);
  EXPECT_EQ(zero.dump(), "M0,0L20,0");
  Path same;
  same.moveTo(3, 3).arcTo(5, 5, 0, true, true, 3, 3);
  EXPECT_EQ(same.dump(), "M3,3");
  // Large arc flag picks the long way round.
  Path large;
  large.moveTo(0, 0).arcTo(10, 10, 0, true, false, 10, 10);
  EXPECT_NEAR(std::fabs(SignedPathArea(large, 1e-4)), 100 * kPathPi * 0.75 + 50, 0.05);
}

TEST(Path, TransformReverseAndConicConversion) {
  Path p = testing::StarPath(0, 0, 10, PathFillType::evenOdd);
  p.addCircle(30, 0, 5);
  const double area = SignedPathArea(p, 1e-4);
  Path moved = p.makeTransform(Matrix::Translate(100, 0) * Matrix::Scale(2, 2));
  EXPECT_NEAR(SignedPathArea(moved, 1e-4), area * 4, 1e-2);
  EXPECT_EQ(moved.getFillType(), PathFillType::evenOdd);
  const Path rev = p.reversed();
  EXPECT_NEAR(SignedPathArea(rev, 1e-4), -area, 1e-6);
  EXPECT_EQ(rev.countContours(), 2);
  EXPECT_EQ(rev.reversed().dump(), p.dump());
  const Path quads = p.withConicsAsQuads(1e-3);
  EXPECT_EQ(quads.conicWeights().size(), 0u);
  EXPECT_NEAR(SignedPathArea(quads, 1e-4), area, 1e-2);
}

TEST(Path, ConicToFixedNumberOfQuads) {
  // A quarter circle as a conic, split into 8 quads: every quad's midpoint
  // stays close to the circle, ends are shared and exact.
  const double w = std::numbers::sqrt2 / 2;
  std::vector<Point> pts;
  ASSERT_EQ(Path::ConvertConicToQuads({10, 0}, {10, 10}, {0, 10}, w, &pts, 3), 8);
  ASSERT_EQ(pts.size(), 17u);
  EXPECT_EQ(pts.front(), Point(10, 0));
  EXPECT_EQ(pts.back(), Point(0, 10));
  for (size_t i = 0; i + 2 < pts.size(); i += 2) {
    const Point q[3] = {pts[i], pts[i + 1], pts[i + 2]};
    EXPECT_NEAR(EvalQuad(q, 0.5).length(), 10, 2e-4);  // 1.2e-4 for 11.25 degree pieces
    EXPECT_NEAR(pts[i + 2].length(), 10, 1e-9);
  }
  ASSERT_EQ(Path::ConvertConicToQuads({0, 0}, {1, 1}, {2, 0}, NAN, &pts, 0), 1);  // weight 1: the quad itself
  EXPECT_EQ(pts[1], Point(1, 1));
}

TEST(GeomConvert, RoundTripKeepsGeometry) {
  Path p;
  p.moveTo(0, 0).lineTo(10, 0).quadTo(20, 0, 20, 10).cubicTo(20, 20, 10, 30, 0, 20).close();
  p.moveTo(50, 50).lineTo(60, 60);  // open contour
  p.moveTo(70, 70);                 // empty contour: dropped
  const Geom::PathVector pv = ToGeom(p);
  ASSERT_EQ(pv.size(), 2u);
  EXPECT_TRUE(pv[0].closed());
  EXPECT_FALSE(pv[1].closed());
  const Path back = FromGeom(pv);
  EXPECT_EQ(back.dump(), "M0,0L10,0Q20,0 20,10C20,20 10,30 0,20ZM50,50L60,60");
  GeomConvertOptions closeAll;
  closeAll.closeAll = true;
  EXPECT_TRUE(ToGeom(p, closeAll)[1].closed());

  // Conics become cubics: a circle is four cubics within 3e-4 of the radius.
  const Path circle = testing::CirclePath(0, 0, 100);
  const Path viaGeom = FromGeom(ToGeom(circle));
  EXPECT_EQ(CountCurveVerbs(viaGeom), 4);
  EXPECT_NEAR(PathArea(viaGeom, 1e-3), PathArea(circle, 1e-3), 1e-3 * PathArea(circle));
  const std::vector<Polyline> flat = FlattenPath(viaGeom, 1e-3);
  ASSERT_EQ(flat.size(), 1u);
  for (const Point& q : flat[0].points) EXPECT_NEAR(q.length(), 100, 0.03);
}

}  // namespace
}  // namespace gfx
