/*
 * Runs trimming, corner rounding, roughening, hatching and stamping on simple lines, squares and
 * circles, and checks the results against lengths, areas, end points and contour counts worked out
 * by hand. Output paths are reused from call to call, so a check has to stay right after the call
 * it belongs to. Bad arguments are expected to return false, and the trim test also requires the
 * earlier output to survive such a refusal.
 */
#include "gfx/path_effects.h"

#include <gtest/gtest.h>

#include "gfx/contour_measure.h"
#include "gfx/path_flatten.h"
#include "tests/gfx/geometry_shapes.h"

namespace gfx {
namespace {

void ExpectPointPathEffects(Point got, Point want, double tol = 1e-9) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

Path Line(Point a, Point b) {
  Path p;
  p.moveTo(a).lineTo(b);
  return p;
}

TEST(PathEffects, TrimKeepsFractionsOfTheWholeLength) {
  const Path square = testing::RectPath(0, 0, 10, 10);  // perimeter 40 from (0,0) clockwise
  Path out;
  ASSERT_TRUE(TrimPath(square, 0.25, 0.5, false, &out));
  // Fractions 0.25 to 0.5 of 40 are distances 10 to 20, which is the right side of the square.
  EXPECT_DOUBLE_EQ(PathLength(out), 10);
  ExpectPointPathEffects(out.points().front(), {10, 0});
  ExpectPointPathEffects(*out.getLastPt(), {10, 10});
  ASSERT_TRUE(TrimPath(square, 0.25, 0.75, true, &out));
  // The inverted trim keeps 0 to 10 and 30 to 40. The two pieces meet at (0, 0) but stay separate
  // contours.
  EXPECT_DOUBLE_EQ(PathLength(out), 20);
  EXPECT_EQ(out.countContours(), 2);

  Path two = Line({0, 0}, {10, 0});
  two.addPath(Line({0, 5}, {10, 5}));
  ASSERT_TRUE(TrimPath(two, 0.25, 0.75, false, &out));  // [5, 15] spans both contours
  EXPECT_EQ(out.countContours(), 2);
  EXPECT_DOUBLE_EQ(PathLength(out), 10);
  ExpectPointPathEffects(out.points().front(), {5, 0});
  ExpectPointPathEffects(*out.getLastPt(), {5, 5});

  // A start beyond the stop is refused in both modes, as are NaN and an empty path; this copy
  // proves that out still holds the last good result.
  const Path before = out;
  EXPECT_FALSE(TrimPath(square, 0.6, 0.4, false, &out));
  EXPECT_FALSE(TrimPath(square, 0.6, 0.4, true, &out));
  EXPECT_FALSE(TrimPath(square, NAN, 0.4, false, &out));
  EXPECT_FALSE(TrimPath(Path(), 0, 1, false, &out));
  EXPECT_EQ(out, before);
}

TEST(PathEffects, CornersBecomeQuadraticArcs) {
  Path out;
  ASSERT_TRUE(CornerPath(testing::RectPath(0, 0, 100, 100), 10, &out));
  EXPECT_EQ(CountCurveVerbs(out), 4);
  // Each corner loses a third of its 10x10 control triangle.
  EXPECT_NEAR(SignedPathArea(out, 1e-4), 10000 - 4 * 50.0 / 3, 0.01);
  ASSERT_TRUE(CornerPath(testing::RectPath(0, 0, 10, 10), 10, &out));  // steps limited to half a side
  // With steps cut to 5 the control triangle is 12.5, so each corner loses about 4.17 and about
  // 83.33 remains.
  EXPECT_NEAR(SignedPathArea(out, 1e-4), 100 - 4 * 12.5 / 3, 0.01);

  Path open;
  open.moveTo(0, 0).lineTo(10, 0).lineTo(10, 10).cubicTo(10, 20, 0, 20, 0, 10);
  ASSERT_TRUE(CornerPath(open, 2, &out));
  // The ends of an open contour are not corners and stay put. The joint at (10, 10) between line
  // and cubic is not rounded either, or a third curve would be counted.
  ExpectPointPathEffects(out.points().front(), {0, 0});
  ExpectPointPathEffects(*out.getLastPt(), {0, 10});
  EXPECT_EQ(CountCurveVerbs(out), 2);  // one corner between lines, the cubic kept
  EXPECT_FALSE(CornerPath(open, 0, &out));
  EXPECT_FALSE(CornerPath(open, NAN, &out));
}

TEST(PathEffects, DiscreteIsDeterministicPerSeed) {
  const Path line = Line({0, 0}, {100, 0});
  Path a, b, c;
  ASSERT_TRUE(DiscretePath(line, 10, 3, 7, &a));
  ASSERT_TRUE(DiscretePath(line, 10, 3, 7, &b));
  ASSERT_TRUE(DiscretePath(line, 10, 3, 8, &c));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // A length of 100 in steps of 10 gives ten pieces and eleven points. Points move only across the
  // line, so x stays on the grid and y varies by at most 3.
  ASSERT_EQ(a.countPoints(), 11);
  for (int i = 0; i < a.countPoints(); ++i) {
    EXPECT_NEAR(a.getPoint(i).x, 10 * i, 1e-9);
    EXPECT_LE(std::fabs(a.getPoint(i).y), 3);
  }
  Path shortLine;
  ASSERT_TRUE(DiscretePath(Line({0, 0}, {15, 0}), 10, 3, 7, &shortLine));
  EXPECT_EQ(shortLine.dump(), "M0,0L15,0");  // too short to roughen
  // A step this small would cut the line into 819200 pieces, and the call refuses it.
  EXPECT_FALSE(DiscretePath(line, 1.0 / 8192, 3, 7, &a));
  EXPECT_FALSE(DiscretePath(line, 10, NAN, 7, &a));
}

TEST(PathEffects, LineLatticeHatchesTheArea) {
  const Path square = testing::RectPath(0, 0, 100, 100);
  Path out;
  ASSERT_TRUE(Line2DPath(square, Matrix::Scale(0.25, 10), &out));
  // Rows lie 10 apart at y 5, 15, ..., 95, each 100 long, which gives the total of 1000.
  EXPECT_EQ(out.countContours(), 10);
  EXPECT_NEAR(PathLength(out), 1000, 1e-6);
  ExpectPointPathEffects(out.points().front(), {0, 5});
  // Rotated by 90 degrees: vertical lines.
  ASSERT_TRUE(Line2DPath(square, Matrix::RotateDeg(90) * Matrix::Scale(0.25, 10), &out));
  EXPECT_EQ(out.countContours(), 10);
  EXPECT_NEAR(out.getPoint(0).x, out.getPoint(1).x, 1e-9);
  // Even-odd hole: rows through it are split in two.
  ASSERT_TRUE(Line2DPath(testing::SquareWithHole(PathFillType::evenOdd), Matrix::Scale(0.25, 10), &out));
  // The rows at 35, 45, 55 and 65 cross the hole, and just one of those on its edges, 25 and 75,
  // counts as inside. That makes five splits, each losing 50.
  EXPECT_EQ(out.countContours(), 10 + 5);
  EXPECT_NEAR(PathLength(out), 1000 - 5 * 50, 1e-6);
  // A zero scale leaves the matrix without an inverse.
  EXPECT_FALSE(Line2DPath(square, Matrix::Scale(0, 10), &out));
}

TEST(PathEffects, StampsAlongAPath) {
  Path stamp;
  stamp.addRect(Rect::MakeLTRB(-1, -1, 1, 1));
  Path out;
  ASSERT_TRUE(Path1DPath(Line({0, 0}, {100, 0}), stamp, 10, 0, Path1DStyle::translate, &out));
  EXPECT_EQ(out.countContours(), 10);  // at 0, 10, ..., 90
  // Ten 2x2 squares cover 40; no stamp is placed at the far end, 100.
  EXPECT_NEAR(SignedPathArea(out), 40, 1e-9);
  ExpectPointPathEffects(out.points().front(), {-1, -1});
  // A positive phase shifts the pattern back: first stamp at advance - phase.
  ASSERT_TRUE(Path1DPath(Line({0, 0}, {100, 0}), stamp, 10, 3, Path1DStyle::translate, &out));
  // The first stamp sits at 10 - 3 = 7, and its left edge is 1 before that.
  ExpectPointPathEffects(out.points().front(), {6, -1});

  Path arrow;  // points along +x
  arrow.moveTo(0, 0).lineTo(4, 0);
  ASSERT_TRUE(Path1DPath(Line({0, 0}, {0, 50}), arrow, 10, 0, Path1DStyle::rotate, &out));
  ExpectPointPathEffects(out.getPoint(1), {0, 4});  // turned to follow the path downwards

  // Bent along a circle, a straight stamp follows the arc.
  Path bar;
  bar.moveTo(0, 0).lineTo(5, 0);
  ASSERT_TRUE(Path1DPath(testing::CirclePath(0, 0, 10), bar, 20, 0, Path1DStyle::morph, &out));
  EXPECT_GT(CountCurveVerbs(out), 0);
  // Control points of a curve may lie off the arc, so the radius is checked on flattened points,
  // which lie on the curve itself.
  for (const Polyline& pl : FlattenPath(out, 1e-3)) {
    for (const Point& p : pl.points) EXPECT_NEAR(p.length(), 10, 0.1);
  }
  // An advance of zero would never move along the path, and an empty stamp has nothing to place.
  EXPECT_FALSE(Path1DPath(Line({0, 0}, {100, 0}), stamp, 0, 0, Path1DStyle::translate, &out));
  EXPECT_FALSE(Path1DPath(Line({0, 0}, {100, 0}), Path(), 10, 0, Path1DStyle::translate, &out));
}

}  // namespace
}  // namespace gfx
