/*
 * Covers the samplers that turn a distance along a brush spine into a point. resample_spine picks
 * the sampler from the path text: straight segments give a polyline, curves give a contour
 * sampler, and a path without length gives null. The two treat separate subpaths differently,
 * since the polyline joins them with a counted segment while the contour sampler leaves the gap
 * out. Distances beyond either end are clamped.
 */
#include "scene/effects/arc_sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace svgscene {
namespace {

void arc_sampler_expect_point(const Point& p, double x, double y, double tol = 1e-9) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
}

TEST(PolylineSamplerTest, EmptyAndSingleVertex) {
  PolylineSampler none({});
  EXPECT_EQ(none.length(), 0);
  // Without a vertex the answer is the origin; with one vertex it is that vertex, whatever the
  // distance.
  for (double d : {-1.0, 0.0, 3.0}) arc_sampler_expect_point(none.pointAt(d), 0, 0);

  PolylineSampler one({{5, 5}});
  EXPECT_EQ(one.length(), 0);
  for (double d : {-1.0, 0.0, 3.0}) arc_sampler_expect_point(one.pointAt(d), 5, 5);
}

TEST(PolylineSamplerTest, RepeatedVertexIsNeverInterpolatedOn) {
  // The repeated vertex makes a segment of length 0 between two of length 5. Interpolating on it
  // would divide by zero and give NaN, which fails the comparison. Distance 7.5 lies halfway along
  // the last segment, at (4.5, 6).
  PolylineSampler s({{0, 0}, {3, 4}, {3, 4}, {6, 8}});
  EXPECT_EQ(s.cumulative(), (std::vector<double>{0, 5, 5, 10}));
  EXPECT_EQ(s.length(), 10);
  struct Case {
    double d, x, y;
  };
  for (const Case& c : {Case{5, 3, 4}, Case{7.5, 4.5, 6}, Case{-1, 0, 0}, Case{11, 6, 8}, Case{2.5, 1.5, 2},
                        Case{0, 0, 0}, Case{10, 6, 8}}) {
    SCOPED_TRACE(c.d);
    arc_sampler_expect_point(s.pointAt(c.d), c.x, c.y);
  }
}

TEST(ResampleSpineTest, NoSamplerForUnusableSpines) {
  // Null covers paths with no drawing command, lines and curves whose points coincide, and text
  // that is no path, so callers must test the result before using it.
  for (const char* d : {"", "M 5 5", "M 1 1 L 1 1", "M 0 0 Q 0 0 0 0", "M0 0 C 0 0 0 0 0 0", "garbage"}) {
    SCOPED_TRACE(d);
    EXPECT_EQ(resample_spine(d), nullptr);
  }
}

TEST(ResampleSpineTest, SeparateLineSubpathsAreJoined) {
  auto s = resample_spine("M 0 0 L 10 0 M 20 0 L 30 0");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(dynamic_cast<PolylineSampler*>(s.get()), nullptr);
  // The jump from 10 to 20 counts as a segment: 10 + 10 + 10.
  EXPECT_DOUBLE_EQ(s->length(), 30);
  arc_sampler_expect_point(s->pointAt(15), 15, 0);  // on the connecting segment
}

TEST(ResampleSpineTest, ClosedLineSubpathGetsItsClosingEdge) {
  auto s = resample_spine("M 0 0 L 10 0 L 10 10 Z");
  ASSERT_NE(s, nullptr);
  auto* poly = dynamic_cast<PolylineSampler*>(s.get());
  ASSERT_NE(poly, nullptr);
  // Closing appends the start point as a further vertex, which adds the diagonal of length
  // sqrt(200).
  EXPECT_EQ(poly->points(), (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 0}}));
  EXPECT_DOUBLE_EQ(s->length(), 20 + std::sqrt(200.0));
}

TEST(ResampleSpineTest, RelativeAndShorthandLinesStayPolylines) {
  auto s = resample_spine("m 0 0 h 10 v 10");
  ASSERT_NE(dynamic_cast<PolylineSampler*>(s.get()), nullptr);
  EXPECT_DOUBLE_EQ(s->length(), 20);
  // Distance 15 uses up the horizontal 10 and goes 5 down the vertical.
  arc_sampler_expect_point(s->pointAt(15), 10, 5);
}

TEST(ContourSamplerTest, TwoCurvedSubpathsAreTwoContoursWithoutTheGap) {
  auto s = resample_spine("M 0 0 Q 50 0 100 0 M 200 0 C 200 30 200 70 200 100");
  ASSERT_NE(s, nullptr);
  auto* cs = dynamic_cast<ContourSampler*>(s.get());
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->contourCount(), 2u);
  // Both curves lie on straight lines of length 100, and the jump of 100 between them is not
  // counted.
  EXPECT_NEAR(cs->length(), 200, 1e-6);
  // Exactly the first contour's length: the start of the second subpath.
  ContourSampler first("M 0 0 Q 50 0 100 0");
  // A distance on the border belongs to the next contour, giving (200, 0) and not the first
  // contour's end at (100, 0).
  arc_sampler_expect_point(cs->pointAt(first.length()), 200, 0, 1e-6);
  arc_sampler_expect_point(cs->pointAt(50), 50, 0, 1e-6);
  arc_sampler_expect_point(cs->pointAt(150), 200, 50, 1e-3);
  // Clamped at both ends.
  arc_sampler_expect_point(cs->pointAt(-5), 0, 0, 1e-9);
  arc_sampler_expect_point(cs->pointAt(1e9), 200, 100, 1e-6);
  double tx = 7, ty = 7;
  // The tangent comes back as a unit vector through the two references, replacing the 7s; the
  // second curve runs straight along y, hence (0, 1).
  ASSERT_TRUE(cs->tangentAt(150, tx, ty));
  EXPECT_NEAR(tx, 0, 1e-6);
  EXPECT_NEAR(ty, 1, 1e-6);
}

TEST(ContourSamplerTest, ArcLengthMatchesTheCircle) {
  auto s = resample_spine("M 100 0 A 100 100 0 0 1 -100 0");
  ASSERT_NE(dynamic_cast<ContourSampler*>(s.get()), nullptr);
  // Half a circle of radius 100, so the length is 100 pi, about 314.16, and half of it lies at (0,
  // 100).
  EXPECT_NEAR(s->length(), M_PI * 100, 0.05);
  const Point mid = s->pointAt(s->length() / 2);
  EXPECT_NEAR(mid.x, 0, 0.05);
  EXPECT_NEAR(mid.y, 100, 0.05);
}

TEST(ContourSamplerTest, EmptyContourSamplerAnswersOrigin) {
  ContourSampler s("");
  EXPECT_EQ(s.length(), 0);
  arc_sampler_expect_point(s.pointAt(3), 0, 0);
  double tx = 7, ty = 8;
  // On failure the output arguments keep the caller's values.
  EXPECT_FALSE(s.tangentAt(3, tx, ty));
  EXPECT_EQ(tx, 7);
  EXPECT_EQ(ty, 8);
}

TEST(ContourSamplerTest, ClosedCurvedContourCountsItsClosingEdge) {
  // Quadratic up and back down, then the closing line back along the x axis.
  ContourSampler open("M 0 0 Q 50 0 100 0 L 100 100");
  ContourSampler closed("M 0 0 Q 50 0 100 0 L 100 100 Z");
  // The curve's control point lies on the line between its ends, so it measures 100, and the
  // vertical line adds another 100. Closing adds the diagonal of a 100 by 100 square, about
  // 141.42.
  EXPECT_NEAR(open.length(), 200, 1e-6);
  EXPECT_NEAR(closed.length(), 200 + std::sqrt(20000.0), 1e-6);
}

}  // namespace
}  // namespace svgscene
