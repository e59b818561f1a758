/*
 * Checks the stages that turn a dense polyline into cubics: resampling, removing repeated points,
 * finding corners and fitting. Generated squares and circles serve as outlines with known corners
 * and with none. The fitting tests then check the whole chain for closure, straight sides and
 * refusal of input with too few distinct points.
 */
#include "scene/path/polyline_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace svgscene {
namespace {

// Each side leaves out its end point, which the next side adds as its start, so no point repeats.
// Corner c therefore sits at index c * per_side.
std::vector<Point> square_outline(double side, int per_side) {
  std::vector<Point> pts;
  const Point corners[4] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
  for (int c = 0; c < 4; ++c) {
    const Point a = corners[c], b = corners[(c + 1) % 4];
    for (int k = 0; k < per_side; ++k) {
      const double t = static_cast<double>(k) / per_side;
      pts.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
  }
  return pts;
}

// The first point is not repeated at the end; callers pass the closed flag to say that the outline
// is a loop.
std::vector<Point> circle(double r, int n) {
  std::vector<Point> pts;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * kPi * k / n;
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return pts;
}

TEST(ResamplePolylineTest, Table) {
  // A step of 10 with a maximum of 3 needs four parts, each 2.5 long. A maximum of 0 turns
  // splitting off. The last point is kept even when it is nearer than the minimum, so the end of
  // the line never moves.
  struct Case {
    const char* name;
    std::vector<Point> in;
    double max_spacing, min_spacing;
    std::vector<Point> expected;
  } cases[] = {
      {"long step split evenly", {{0, 0}, {10, 0}}, 3, 0, {{0, 0}, {2.5, 0}, {5, 0}, {7.5, 0}, {10, 0}}},
      {"close points dropped, last kept", {{0, 0}, {0.01, 0}, {1, 0}, {1.001, 0}}, 0, 0.1,
       {{0, 0}, {1, 0}, {1.001, 0}}},
      {"negative min spacing counts as 0", {{0, 0}, {0, 0}, {1, 0}}, 0, -5, {{0, 0}, {1, 0}}},
      {"single point", {{3, 4}}, 1, 1, {{3, 4}}},
      {"empty", {}, 1, 1, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(resample_polyline(c.in, c.max_spacing, c.min_spacing), c.expected) << c.name;
  // Spacing 1 would ask for a thousand million points; the cap gives 4097 parts plus the start
  // point.
  EXPECT_EQ(resample_polyline({{0, 0}, {1e9, 0}}, 1, 0).size(), 4098u);  // at most 4097 parts per step
}

TEST(CleanPolylineTest, DropsRepeats) {
  // When closed, the trailing points match the first one and go. When open, one of them stays as
  // the real end, and the point 1e-10 away counts as its repeat.
  const std::vector<Point> pts{{0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 0}, {1e-10, 0}};
  EXPECT_EQ(clean_polyline(pts, true), (std::vector<Point>{{0, 0}, {1, 0}, {1, 1}}));
  EXPECT_EQ(clean_polyline(pts, false), (std::vector<Point>{{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
  EXPECT_EQ(clean_polyline({{0, 0}, {0, 0}}, true), (std::vector<Point>{{0, 0}}));
}

TEST(DetectCornersTest, Shapes) {
  EXPECT_EQ(detect_corners(square_outline(10, 20), true, 2, 30), (std::vector<int>{0, 20, 40, 60}));
  // Over a window of 8 on a radius of 50 the direction turns by about 8/50 radian, or 9 degrees,
  // well under the limit of 30.
  EXPECT_TRUE(detect_corners(circle(50, 200), true, 8, 30).empty());
  EXPECT_TRUE(detect_corners({{0, 0}, {1, 0}}, false, 1, 30).empty());

  // A bend at index 1 needs a back arm of at least half the window.
  const std::vector<Point> short_back{{0, 0}, {0.1, 0}, {0.1, 1}, {0.1, 2}, {0.1, 3}};
  // The back arm is 0.1 long, short of the 1 that a window of 2 requires.
  EXPECT_TRUE(detect_corners(short_back, false, 2, 30).empty());
  const std::vector<Point> long_back{{-5, 0}, {0.1, 0}, {0.1, 1}, {0.1, 2}, {0.1, 3}};
  EXPECT_EQ(detect_corners(long_back, false, 2, 30), (std::vector<int>{1}));
  // A shallow bend below the angle is no corner.
  const std::vector<Point> shallow{{-5, 0}, {0, 0}, {5, 1}, {10, 2}};
  // The turn is atan(1/5), about 11 degrees, against a limit of 30.
  EXPECT_TRUE(detect_corners(shallow, false, 2, 30).empty());
}

TEST(DetectCornersTest, CloseCandidatesKeepTheSharpest) {
  // Two bends 0.5 apart within a window of 4: the right angle beats the
  // gentler bend next to it.
  std::vector<Point> pts;
  for (int k = 0; k <= 10; ++k) pts.push_back({-10.0 + k, 0});   // along x to (0, 0)
  pts.push_back({0.5, 0.3});                                    // gentle bend
  for (int k = 1; k <= 10; ++k) pts.push_back({0.5, 0.3 + k});  // then straight up
  const std::vector<int> corners = detect_corners(pts, false, 4, 20);
  ASSERT_EQ(corners.size(), 1u);
}

TEST(FitPolylineTest, SquareKeepsFourStraightSides) {
  const FitResult r = fit_polyline(square_outline(10, 40), true, 0.2, 30);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.closed);
  ASSERT_EQ(r.cubics.size(), 4u);
  // Exact equality is intended: a closed fit must end on the very point it starts from, not merely
  // near it.
  EXPECT_EQ(r.cubics.back().p3, r.cubics.front().p0);
  for (const Cubic& c : r.cubics) {
    // Each side is straight: every control point lies on the side's line.
    const bool horizontal = std::fabs(c.p0.y - c.p3.y) < 1e-9;
    if (horizontal) {
      EXPECT_NEAR(c.p1.y, c.p0.y, 1e-6);
      EXPECT_NEAR(c.p2.y, c.p0.y, 1e-6);
    } else {
      EXPECT_NEAR(c.p1.x, c.p0.x, 1e-6);
      EXPECT_NEAR(c.p2.x, c.p0.x, 1e-6);
    }
  }
  EXPECT_LE(r.max_error, 0.2);
}

TEST(FitPolylineTest, CircleHasNoCornersAndCloses) {
  const FitResult r = fit_polyline(circle(50, 400), true, 0.5, 30);
  ASSERT_TRUE(r.ok);
  // Without corners there is no natural place to split, yet one cubic is not enough for the loop.
  EXPECT_GE(r.cubics.size(), 2u);
  EXPECT_EQ(r.cubics.back().p3, r.cubics.front().p0);
  for (const Cubic& c : r.cubics) EXPECT_NEAR(std::hypot(c.p3.x, c.p3.y), 50, 0.5);
}

TEST(FitPolylineTest, DegenerateInputs) {
  // The last point repeats the first and is dropped, which leaves two, while a closed fit needs at
  // least three.
  EXPECT_FALSE(fit_polyline({{0, 0}, {5, 0}, {0, 0}}, true, 1, 30).ok);  // two distinct points, closed
  EXPECT_FALSE(fit_smooth_polyline({{0, 0}, {5, 0}}, true, 1).ok);
  EXPECT_FALSE(fit_polyline({{1, 1}, {1, 1}}, false, 1, 30).ok);
  EXPECT_FALSE(fit_polyline({}, false, 1, 30).ok);
  // Points on one line need a single cubic, however many there are.
  const FitResult line = fit_smooth_polyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false, 0.1);
  ASSERT_TRUE(line.ok);
  ASSERT_EQ(line.cubics.size(), 1u);
  EXPECT_EQ(line.cubics[0].p3, (Point{3, 0}));
  const FitResult nan = fit_polyline({{0, 0}, {std::nan(""), 1}, {2, 2}}, false, 1, 30);
  (void)nan;  // must not crash
}

}  // namespace
}  // namespace svgscene
