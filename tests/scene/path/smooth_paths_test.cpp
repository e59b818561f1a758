/*
 * Tests refitting path data with cubics. The results are judged by their command letters, their
 * end points and their distance from the original shape, because the exact control points are up
 * to the fit. Subpaths without length vanish, and if none remains the result is an empty string.
 */
#include "scene/path/smooth_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scene/path/edit_path.h"

namespace svgscene {
namespace {

int count_of(const std::string& s, char c) {
  int n = 0;
  for (char x : s) n += x == c;
  return n;
}

// Single points, zero-length lines and drawing without an M leave no two distinct points to fit.
TEST(SmoothPathDataTest, NothingToFit) {
  for (const char* d : {"", "   ", "L1 1 L2 2", "M5 5", "M0 0 L0 0 L0 0", "M0 0 Z", "M1 1 M2 2"})
    EXPECT_EQ(smooth_path_data(d), "") << d;
}

TEST(SmoothPathDataTest, PolygonKeepsItsCorners) {
  const std::string out = smooth_path_data("M0 0 L100 0 L100 100 L0 100 Z");
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), 'Z');
  EXPECT_EQ(count_of(out, 'M'), 1);
  // The side drawn by Z counts too, so a square gives four cubics, not three.
  EXPECT_EQ(count_of(out, 'C'), 4) << out;
  // Every cubic ends on a corner of the square.
  const EditSegList segs = parse_path_segs(out);
  for (const EditSeg& s : segs) {
    if (s.cmd != 'C') continue;
    const double x = s.coords[4], y = s.coords[5];
    EXPECT_TRUE((x == 0 || x == 100) && (y == 0 || y == 100)) << out;
  }
}

TEST(SmoothPathDataTest, ClosedOnItsStartGetsNoDuplicatePoint) {
  const std::string out = smooth_path_data("M0 0 L100 0 L100 100 L0 100 L0 0 Z");
  EXPECT_EQ(count_of(out, 'C'), 4) << out;
  // The explicit line back to the start must not leave a repeated point, which would add a fifth
  // cubic of no length.
  EXPECT_EQ(out, smooth_path_data("M0 0 L100 0 L100 100 L0 100 Z"));
  EXPECT_EQ(out.back(), 'Z');
}

TEST(SmoothPathDataTest, ArcsAndCurvesComeBackAsCubics) {
  const std::string out = smooth_path_data("M0 0 A50 50 0 0 1 100 0");
  ASSERT_FALSE(out.empty());
  const EditSegList segs = parse_path_segs(out);
  ASSERT_GE(segs.size(), 2u);
  EXPECT_EQ(segs.front().cmd, 'M');
  EXPECT_EQ(segs.front().coords, (std::vector<double>{0, 0}));
  EXPECT_EQ(segs.back().coords[4], 100);
  EXPECT_EQ(segs.back().coords[5], 0);
  for (std::size_t i = 1; i < segs.size(); ++i) {
    ASSERT_EQ(segs[i].cmd, 'C');
    // The arc is a half circle of radius 50 about (50, 0), so joints between cubics must lie
    // within 1 of it. Both ends of the path are checked exactly above.
    EXPECT_NEAR(std::hypot(segs[i].coords[4] - 50, segs[i].coords[5]), 50, 1.0);
  }
  // Points carry at most three decimals.
  EXPECT_EQ(out.find_first_of("e"), std::string::npos);
}

TEST(SmoothPathDataTest, SubpathsWithoutLengthAreLeftOut) {
  const std::string out = smooth_path_data("M7 7 M0 0 L100 0 M3 3 L3 3");
  EXPECT_EQ(count_of(out, 'M'), 1) << out;
  // rfind with position 0 matches only at the front, so this is a starts-with test.
  EXPECT_EQ(out.rfind("M0,0C", 0), 0u) << out;
}

// Only returning matters here, so the results are discarded. Differences of values near 1e308
// overflow to infinity, which the fit has to survive.
TEST(SmoothPathDataTest, HostileNumbersDoNotCrash) {
  for (const char* d : {"M0 0 L1e308 0 L1e308 1e308 Z", "M0 0 Lnan 5 L10 10", "M0 0 A5 5 0 0 1 inf 0 L1 1",
                        "M-1e308 -1e308 C1e308 1e308 -1e308 1e308 1e308 -1e308"})
    (void)smooth_path_data(d);
}

}  // namespace
}  // namespace svgscene
