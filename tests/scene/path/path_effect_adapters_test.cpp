/*
 * Checks the path effects (trim, round corners, hatch, roughen, stamp along a path) and the
 * contour measuring by properties of their results, such as length, bounding box and segment
 * counts. Parameters out of range are expected to give an empty path rather than the unchanged
 * input.
 */
#include "scene/path/path_effect_adapters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/core/path_geometry.h"

namespace svgscene {
namespace {

PathData path_effect_adapters_pd(std::string_view d) { return parse_path_data(d); }

TEST(PathEffectAdapters, TrimRanges) {
  const PathData line = path_effect_adapters_pd("M0 0 L100 0");
  // Trimming to the whole range gives an empty path, just as a reversed or NaN range does.
  EXPECT_TRUE(trim_path(line, false, 0, 1).segs.empty());
  EXPECT_TRUE(trim_path(line, false, 0.6, 0.4).segs.empty());
  EXPECT_TRUE(trim_path(line, true, 0.6, 0.4).segs.empty());
  EXPECT_TRUE(trim_path(line, false, NAN, 0.5).segs.empty());
  const PathData mid = trim_path(line, false, 0.25, 0.75);
  EXPECT_NEAR(path_length(mid), 50, 1e-6);
  // The inverted trim keeps 0 to 25 and 75 to 100. Its length is 50 again, so only the bounding
  // box tells it from the middle piece.
  const PathData ends = trim_path(line, true, 0.25, 0.75);
  EXPECT_NEAR(path_length(ends), 50, 1e-6);
  const Rect box = path_bbox(ends);
  EXPECT_NEAR(box.xmin, 0, 1e-9);
  EXPECT_NEAR(box.xmax, 100, 1e-9);
}

TEST(PathEffectAdapters, CornersHatchRoughen) {
  const PathData square = path_effect_adapters_pd("M0 0 L100 0 L100 100 L0 100 Z");
  const PathData rounded = round_corners_path(square, 10);
  int curves = 0;
  for (const PathSeg& s : rounded.segs) curves += s.type == SegType::quad || s.type == SegType::cubic;
  EXPECT_GE(curves, 4);
  EXPECT_TRUE(round_corners_path(square, 0).segs.empty());

  const PathData hatch = hatch_path(square, false, 0, 10);
  int lines = 0;
  for (const PathSeg& s : hatch.segs) lines += s.type == SegType::line;
  // A spacing of 10 over a height of 100 gives about ten lines; the margin of one leaves open
  // whether lines on the border count.
  EXPECT_GE(lines, 9);
  EXPECT_LE(lines, 11);
  EXPECT_TRUE(hatch_path(square, false, 0, 0).segs.empty());
  EXPECT_TRUE(hatch_path(square, false, INFINITY, 10).segs.empty());

  const PathData a = roughen_path(square, 7, 5, 2);
  EXPECT_FALSE(a.segs.empty());
  // Equal arguments must give an equal path, so the roughening has to be repeatable.
  EXPECT_EQ(a, roughen_path(square, 7, 5, 2));
  EXPECT_TRUE(roughen_path(square, 7, 1.0 / 8192, 2).segs.empty());
  EXPECT_TRUE(roughen_path(square, 7, 5, 0).segs.empty());
}

TEST(PathEffectAdapters, StampsAndMeasures) {
  const PathData spine = path_effect_adapters_pd("M0 0 L100 0");
  const PathData stamp = path_effect_adapters_pd("M-1 -1 L1 -1 L1 1 L-1 1 Z");
  const PathData stamped = pattern_along_path(spine, stamp, 0, false, 10, 0);
  std::size_t moves = 0;
  for (const PathSeg& s : stamped.segs) moves += s.type == SegType::move;
  EXPECT_GE(moves, 10u);
  EXPECT_TRUE(pattern_along_path(spine, stamp, 1, false, 0, 0).segs.empty());
  EXPECT_TRUE(pattern_along_path(spine, PathData{}, 1, false, 10, 0).segs.empty());

  // Starting at -1 shows that the total is really written. The zero-length contour gets no span,
  // so the second contour starts at 0.
  double total = -1;
  const auto spans = measure_contours(path_effect_adapters_pd("M5 5 L5 5 M0 0 L10 0"), total);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].start, 0);
  EXPECT_NEAR(total, 10, 1e-9);
  EXPECT_TRUE(measure_contours(PathData{}, total).empty());
  // An empty path must reset the total; otherwise the 10 from the call before would remain.
  EXPECT_EQ(total, 0);
  EXPECT_EQ(path_length(PathData{}), 0);
}

}  // namespace
}  // namespace svgscene
