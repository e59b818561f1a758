/*
 * Feeds path text and a point to nearest_path_point and checks the hit's segment, t and position.
 * The expected values show that the answer is picked from samples 1/36 apart in t, not from an
 * exact projection. Segments count from 0 with every command included, so the first line after an
 * M is segment 1.
 */
#include "scene/path/nearest_point.h"

#include <gtest/gtest.h>

namespace svgscene {
namespace {

TEST(NearestPathPointTest, Table) {
  struct Case {
    const char* name;
    const char* d;
    double px, py;
    // For the point (36, 0) on the corner the expected t is 35/36, not 1: segment ends are not
    // sampled, and (35, 0) ties with (36, 1) at distance 1.
    int segment;
    double t;
    double x, y;
  } cases[] = {
      {"middle of a line", "M0 0 L36 0", 18, 1, 1, 0.5, 18, 0},
      {"on an anchor: earlier of equal samples", "M0 0 L36 0 L36 36", 36, 0, 1, 35.0 / 36, 35, 0},
      {"on an anchor: nearer sample after", "M0 0 L36 0 L36 36", 36.5, 0.6, 2, 1.0 / 36, 36, 1},
      {"closing line gives the Z", "M0 0 L36 0 L36 36 Z", 17, 19, 3, 0.5, 18, 18},
      {"quadratic", "M0 0 Q18 36 36 0", 18, 20, 1, 0.5, 18, 18},
      {"cubic", "M0 0 C0 24 36 24 36 0", 18, 25, 1, 0.5, 18, 18},
      {"second subpath", "M0 0 L36 0 M0 10 L36 10", 9, 11, 3, 0.25, 9, 10},
      {"zero-radius arc skipped", "M0 0 A0 5 0 0 1 36 0 L36 36", 18, 0, 2, 1.0 / 36, 36, 1},
  };
  for (const auto& c : cases) {
    const PathHit h = nearest_path_point(c.d, c.px, c.py);
    EXPECT_TRUE(h.found) << c.name;
    EXPECT_EQ(h.segment, c.segment) << c.name;
    EXPECT_DOUBLE_EQ(h.t, c.t) << c.name;
    EXPECT_NEAR(h.x, c.x, 1e-9) << c.name;
    EXPECT_NEAR(h.y, c.y, 1e-9) << c.name;
  }
}

TEST(NearestPathPointTest, ArcSamples) {
  // Half circle about (18, 0): the middle sample lies at (18, -18).
  const PathHit h = nearest_path_point("M0 0 A18 18 0 0 1 36 0", 18, -30);
  ASSERT_TRUE(h.found);
  EXPECT_EQ(h.segment, 1);
  EXPECT_DOUBLE_EQ(h.t, 0.5);
  EXPECT_NEAR(h.x, 18, 1e-9);
  EXPECT_NEAR(h.y, -18, 1e-9);
}

TEST(NearestPathPointTest, NotFound) {
  // Text without a starting M, a lone M and an arc with zero radii leave nothing to sample.
  for (const char* d : {"", "L1 1 L2 2", "M5 5", "M0 0 A0 0 0 0 1 10 0", "garbage"}) {
    const PathHit h = nearest_path_point(d, 1, 1);
    EXPECT_FALSE(h.found) << d;
    EXPECT_EQ(h.segment, 0);
    EXPECT_EQ(h.t, 0);
  }
}

}  // namespace
}  // namespace svgscene
