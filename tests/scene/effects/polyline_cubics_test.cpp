/*
 * Checks that fit_polyline_cubics turns a list of points into a chain of cubic segments that
 * starts at the first point, ends at the last and stays close to those between. Repeated points
 * must not affect the result, and input without two distinct points gives an empty chain.
 */
#include "scene/effects/polyline_cubics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace svgscene {
namespace {

void polyline_cubics_expect_point(Point got, Point want) {
  EXPECT_NEAR(got.x, want.x, 1e-9);
  EXPECT_NEAR(got.y, want.y, 1e-9);
}

TEST(PolylineCubics, TwoPointsGiveOneStraightCubic) {
  const std::vector<CubicSegment> segs = fit_polyline_cubics({{0, 0}, {0, 0}, {30, 60}, {30, 60}}, 0.5);
  ASSERT_EQ(segs.size(), 1u);
  polyline_cubics_expect_point(segs[0].p0, {0, 0});
  // The control points sit at one and two thirds of the way from (0,0) to (30,60).
  polyline_cubics_expect_point(segs[0].p1, {10, 20});
  polyline_cubics_expect_point(segs[0].p2, {20, 40});
  polyline_cubics_expect_point(segs[0].p3, {30, 60});
}

TEST(PolylineCubics, DegenerateInputGivesNothing) {
  EXPECT_TRUE(fit_polyline_cubics({}, 1).empty());
  EXPECT_TRUE(fit_polyline_cubics({{3, 4}}, 1).empty());
  EXPECT_TRUE(fit_polyline_cubics({{3, 4}, {3, 4}, {3, 4}}, 1).empty());
}

TEST(PolylineCubics, ChainFollowsTheSamplesAndIgnoresRepeats) {
  std::vector<Point> arc;
  std::vector<Point> repeated;
  for (int k = 0; k <= 40; ++k) {
    const double t = k * 3.14159265358979 / 40;
    arc.push_back({50 * std::cos(t), 50 * std::sin(t)});
    repeated.push_back(arc.back());
    if (k % 3 == 0) repeated.push_back(arc.back());
  }
  const std::vector<CubicSegment> segs = fit_polyline_cubics(arc, 0.25);
  ASSERT_FALSE(segs.empty());
  polyline_cubics_expect_point(segs.front().p0, arc.front());
  polyline_cubics_expect_point(segs.back().p3, arc.back());
  // Each segment has to start where the one before it ends, or the chain would have gaps.
  for (std::size_t i = 1; i < segs.size(); ++i) polyline_cubics_expect_point(segs[i].p0, segs[i - 1].p3);
  // Every sample lies near the chain (checked on the curve's own samples).
  for (const Point& p : arc) {
    double best = INFINITY;
    for (const CubicSegment& c : segs)
      for (int k = 0; k <= 200; ++k) {
        // Evaluates the cubic at 201 evenly spaced parameters. The distance is taken to these
        // points, not to the curve itself, so the bound of 1.0 below is wider than the tolerance
        // of 0.25.
        const double t = k / 200.0, u = 1 - t;
        const double x = u * u * u * c.p0.x + 3 * u * u * t * c.p1.x + 3 * u * t * t * c.p2.x + t * t * t * c.p3.x;
        const double y = u * u * u * c.p0.y + 3 * u * u * t * c.p1.y + 3 * u * t * t * c.p2.y + t * t * t * c.p3.y;
        best = std::min(best, std::hypot(x - p.x, y - p.y));
      }
    EXPECT_LT(best, 1.0);
  }
  // Exact equality, not closeness: the doubled points must leave no trace in the fit.
  EXPECT_EQ(fit_polyline_cubics(repeated, 0.25), segs);
  // A tolerance of 0 or less behaves as 1e-9.
  EXPECT_EQ(fit_polyline_cubics(arc, 0), fit_polyline_cubics(arc, -3));
  EXPECT_EQ(fit_polyline_cubics(arc, 0), fit_polyline_cubics(arc, 1e-9));
}

}  // namespace
}  // namespace svgscene
