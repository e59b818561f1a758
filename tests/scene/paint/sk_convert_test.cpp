/*
 * Checks the conversion of parsed path data and matrices into the drawing library's types. Paths
 * are checked by verbs, points, bounds and fill type, matrices by mapping a point. The second
 * argument of to_sk_path selects the fill rule: 1 gives even-odd and 0 winding.
 */
#include "scene/paint/sk_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/core/path_data.h"

namespace svgscene {
namespace {

TEST(SkConvert, EmptyPathKeepsFillType) {
  const gfx::Path p = to_sk_path(PathData{}, 1);
  EXPECT_TRUE(p.isEmpty());
  EXPECT_EQ(p.getFillType(), gfx::PathFillType::evenOdd);
  EXPECT_EQ(to_sk_path(PathData{}, 0).getFillType(), gfx::PathFillType::winding);
}

TEST(SkConvert, SegmentsReplayInOrder) {
  const gfx::Path p = to_sk_path(parse_path_data("M1 2 L3 4 Q5 6 7 8 C9 10 11 12 13 14 Z"), 1);
  EXPECT_EQ(p.getFillType(), gfx::PathFillType::evenOdd);
  const gfx::PathVerb want[] = {gfx::PathVerb::move, gfx::PathVerb::line, gfx::PathVerb::quad, gfx::PathVerb::cubic,
                                gfx::PathVerb::close};
  ASSERT_EQ(p.verbs().size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(p.verbs()[i], want[i]) << i;
  // One point each for move and line, two for the quad and three for the cubic make 7; the close
  // adds none.
  ASSERT_EQ(p.countPoints(), 7);
  EXPECT_EQ(p.getPoint(2), gfx::Point(5, 6));
  EXPECT_EQ(p.getPoint(6), gfx::Point(13, 14));
  // A move, a line and a close: one closed two-point contour.
  const gfx::Path two = to_sk_path(parse_path_data("M0 0 L10 0 Z"), 0);
  EXPECT_EQ(two.countPoints(), 2);
  EXPECT_EQ(two.countContours(), 1);
  EXPECT_EQ(two.verbs().back(), gfx::PathVerb::close);
}

TEST(SkConvert, ArcSweepDirection) {
  // From (0, 0) to (10, 0) with radius 5: clockwise on a y-down canvas bulges
  // to negative y.
  for (const auto& [d, up] : {std::pair{"M0 0 A5 5 0 0 1 10 0", true}, {"M0 0 A5 5 0 0 0 10 0", false}}) {
    // The chord of 10 is twice the radius, so the arc is a half circle reaching exactly 5 to one
    // side, chosen by the sweep flag.
    const gfx::Rect b = to_sk_path(parse_path_data(d), 0).getBounds();
    if (up) {
      EXPECT_NEAR(b.top, -5, 1e-6) << d;
      EXPECT_NEAR(b.bottom, 0, 1e-6) << d;
    } else {
      EXPECT_NEAR(b.top, 0, 1e-6) << d;
      EXPECT_NEAR(b.bottom, 5, 1e-6) << d;
    }
  }
}

TEST(SkConvert, NonFiniteSegmentEndsThePath) {
  PathData pd = parse_path_data("M0 0 L1 1 L2 2");
  // Conversion stops before the broken segment, which leaves the points (0, 0) and (1, 1) and a
  // finite path.
  pd.segs[2].p1.x = std::numeric_limits<double>::infinity();
  const gfx::Path p = to_sk_path(pd, 0);
  EXPECT_EQ(p.countPoints(), 2);
  EXPECT_TRUE(p.isFinite());
}

TEST(SkConvert, Matrix) {
  EXPECT_TRUE(to_sk_matrix(Mat3{}).isIdentity());
  const gfx::Matrix m = to_sk_matrix(Mat3{2, 0, 0, 3, 10, 20});
  // Scale comes before translation: 2 * 1 + 10 = 12 and 3 * 1 + 20 = 23.
  EXPECT_EQ(m.mapXY(1, 1), gfx::Point(12, 23));
  // b and c land in the skew slots: (a c e) over (b d f).
  const gfx::Matrix k = to_sk_matrix(Mat3{1, 2, 3, 4, 5, 6});
  EXPECT_EQ(k.kx, 3);
  EXPECT_EQ(k.ky, 2);
  // x is a + e = 1 + 5 and y is b + f = 2 + 6; with the skew slots swapped y would be 9.
  EXPECT_EQ(k.mapXY(1, 0), gfx::Point(6, 8));
}

}  // namespace
}  // namespace svgscene
