/*
 * Checks measuring along paths by arc length, on shapes whose answers can be worked out by hand.
 * An iterator over a path yields one measure for each contour that has length, then a null result.
 * The measure turns a distance into a position, a unit tangent or a matrix, and cuts out the piece
 * between two distances. Polygon lengths are compared as exact doubles, while curve lengths get a
 * tolerance of 1e-3.
 */
#include "gfx/contour_measure.h"

#include <gtest/gtest.h>

#include <numbers>

#include "gfx/path_flatten.h"
#include "tests/gfx/geometry_shapes.h"

namespace gfx {
namespace {

constexpr double kContourMeasurePi = std::numbers::pi;

void ExpectPointContourMeasure(Point got, Point want, double tol = 1e-9) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

TEST(ContourMeasure, PolygonLengthsPositionsAndTangents) {
  Path square;
  square.moveTo(0, 0).lineTo(10, 0).lineTo(10, 10).lineTo(0, 10).close();
  ContourMeasureIter it(square);
  auto m = it.next();
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->isClosed());
  EXPECT_DOUBLE_EQ(m->length(), 40);  // the close adds the side back to the start
  struct Case {
    double d;
    Point pos;
    Point tan;
  };
  // Distance 15 uses up the 10 of the first side and goes 5 down the second, giving (10,5).
  // Distance 35 is 5 up the closing side from (0,10). 99 clamps to 40, which is the start point
  // again but keeps the direction of the last side.
  const Case cases[] = {
      {0, {0, 0}, {1, 0}},    {5, {5, 0}, {1, 0}},   {15, {10, 5}, {0, 1}},
      {35, {0, 5}, {0, -1}},  {-3, {0, 0}, {1, 0}},  {99, {0, 0}, {0, -1}},  // clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    Point pos, tan;
    ASSERT_TRUE(m->getPosTan(c.d, &pos, &tan));
    ExpectPointContourMeasure(pos, c.pos);
    ExpectPointContourMeasure(tan, c.tan);
  }
  // NaN has no nearest end to clamp to, so it is refused, unlike -3 and 99.
  EXPECT_FALSE(m->getPosTan(std::nan(""), nullptr, nullptr));
  Matrix mat;
  ASSERT_TRUE(m->getMatrix(15, &mat));
  ExpectPointContourMeasure(mat.mapXY(1, 0), {10, 6});  // x axis follows the tangent (down)
  EXPECT_FALSE(it.next());
}

TEST(ContourMeasure, ContoursOpenClosedAndEmpty) {
  Path p;
  p.moveTo(3, 3).lineTo(3, 3);                 // zero length: skipped
  p.moveTo(0, 0).lineTo(10, 0);                // open, 10
  p.moveTo(50, 50);                            // lone move: skipped
  // The two sides give 3 + 4 = 7; closing adds the slanted side from (3,24) back to (0,20), which
  // is 5.
  p.moveTo(0, 20).lineTo(3, 20).lineTo(3, 24);  // open, 7; forced closed, 12
  {
    ContourMeasureIter it(p);
    auto a = it.next();
    ASSERT_TRUE(a);
    EXPECT_DOUBLE_EQ(a->length(), 10);
    EXPECT_FALSE(a->isClosed());
    auto b = it.next();
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->length(), 7);
    EXPECT_FALSE(it.next());
  }
  {
    ContourMeasureIter it(p, /*forceClosed=*/true);
    auto a = it.next();
    auto b = it.next();
    ASSERT_TRUE(a && b);
    EXPECT_DOUBLE_EQ(a->length(), 20);  // there and back
    EXPECT_DOUBLE_EQ(b->length(), 12);
    EXPECT_TRUE(b->isClosed());
  }
  EXPECT_DOUBLE_EQ(PathLength(p), 17);
  EXPECT_DOUBLE_EQ(PathLength(Path()), 0);
}

TEST(ContourMeasure, CurvesAreMeasuredAlongTheirArc) {
  const Path circle = testing::CirclePath(0, 0, 10);  // starts at (10,0), runs towards +y
  EXPECT_NEAR(PathLength(circle, 64), 2 * kContourMeasurePi * 10, 1e-3);
  ContourMeasureIter it(circle, false, 64);
  auto m = it.next();
  ASSERT_TRUE(m);
  Point pos, tan;
  // A quarter of the way round from (10,0) towards +y is (0,10), where the direction of travel is
  // -x.
  ASSERT_TRUE(m->getPosTan(m->length() / 4, &pos, &tan));
  ExpectPointContourMeasure(pos, {0, 10}, 1e-3);
  ExpectPointContourMeasure(tan, {-1, 0}, 1e-3);
  ASSERT_TRUE(m->getPosTan(m->length() / 8, &pos, nullptr));
  ExpectPointContourMeasure(pos, {10 * std::cos(kContourMeasurePi / 4), 10 * std::sin(kContourMeasurePi / 4)}, 1e-3);

  Path cubic;
  cubic.moveTo(0, 0).cubicTo(0, 0, 10, 10, 10, 0);  // derivative vanishes at the start
  ContourMeasureIter ci(cubic);
  auto cm = ci.next();
  ASSERT_TRUE(cm);
  // The first control point equals the start, so the direction has to come from the next one,
  // (10,10): both components are positive, and the result must still have unit length.
  ASSERT_TRUE(cm->getPosTan(0, nullptr, &tan));
  EXPECT_NEAR(tan.length(), 1, 1e-9);
  EXPECT_GT(tan.x, 0);
  EXPECT_GT(tan.y, 0);
}

TEST(ContourMeasure, SegmentsKeepCurvesAndLengths) {
  Path square;
  square.addRect(Rect::MakeLTRB(0, 0, 10, 10));
  // The iterator is a temporary that dies at the end of this statement, so the measure has to stay
  // usable without it.
  auto m = ContourMeasureIter(square).next();
  ASSERT_TRUE(m);
  Path piece;
  // From 5 to 25 the piece takes the last 5 of the top, all 10 of the right side and 5 of the
  // bottom, so it ends at (5,10).
  ASSERT_TRUE(m->getSegment(5, 25, &piece, true));
  ExpectPointContourMeasure(piece.points().front(), {5, 0});
  ExpectPointContourMeasure(*piece.getLastPt(), {5, 10});
  EXPECT_DOUBLE_EQ(PathLength(piece), 20);
  EXPECT_FALSE(m->getSegment(30, 20, &piece, true));
  EXPECT_FALSE(m->getSegment(std::nan(""), 20, &piece, true));
  // Zero-length pieces leave a zero-length line (for caps).
  Path dot;
  ASSERT_TRUE(m->getSegment(7, 7, &dot, true));
  EXPECT_EQ(dot.countVerbs(), 2);

  const Path circle = testing::CirclePath(0, 0, 10);
  auto c = ContourMeasureIter(circle, false, 64).next();
  ASSERT_TRUE(c);
  Path arc;
  const double quarter = c->length() / 4;
  // The range runs from 45 to 225 degrees: half of the first quarter, the whole second and half of
  // the third. Each quarter is its own conic, hence three pieces and a length of two quarters.
  ASSERT_TRUE(c->getSegment(quarter / 2, quarter * 2.5, &arc, true));
  EXPECT_EQ(arc.countPoints(), 1 + 2 * 3) << arc.dump();  // three conic pieces
  EXPECT_GE(CountCurveVerbs(arc), 3);
  EXPECT_NEAR(PathLength(arc, 64), quarter * 2, 1e-3);
  ExpectPointContourMeasure(arc.points().front(), {10 * std::cos(kContourMeasurePi / 4), 10 * std::sin(kContourMeasurePi / 4)}, 1e-3);

  Path cubic;
  cubic.moveTo(0, 0).cubicTo(10, 20, 30, 20, 40, 0);
  auto cm = ContourMeasureIter(cubic, false, 64).next();
  ASSERT_TRUE(cm);
  Path first, second;
  ASSERT_TRUE(cm->getSegment(0, cm->length() * 0.3, &first, true));
  ASSERT_TRUE(cm->getSegment(cm->length() * 0.3, cm->length(), &second, true));
  EXPECT_EQ(CountCurveVerbs(first), 1);
  EXPECT_NEAR(PathLength(first, 64) + PathLength(second, 64), cm->length(), 1e-3);
  ExpectPointContourMeasure(*first.getLastPt(), second.points().front(), 1e-9);
}

}  // namespace
}  // namespace gfx
