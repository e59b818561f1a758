/*
 * Checks the eraser from pointer points to the erased path. The points and a radius become an
 * outline, which is subtracted from a shape under the given fill rule; the status tells whether
 * nothing (0), a part (1) or the whole shape (2) went. Areas are sampled, so they are compared
 * with a tolerance.
 */
#include "scene/path/eraser_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "area_test_util.h"

namespace svgscene {
namespace {

using area_test::sampled_area;

std::size_t subpaths(const PathData& pd) {
  std::size_t n = 0;
  for (const PathSeg& s : pd.segs) n += s.type == SegType::move;
  return n;
}

TEST(EraserGeometry, WidthAndShape) {
  // A width of zero or less falls back to one that depends on the second argument: 20 for 1.5 and
  // 30 for 3. A positive width is used as it is, even below 20.
  EXPECT_EQ(eraser_width(0, 1.5), 20);
  EXPECT_EQ(eraser_width(-3, 1.5), 20);
  EXPECT_EQ(eraser_width(0, 3), 30);
  EXPECT_EQ(eraser_width(8, 1.5), 8);
  EXPECT_TRUE(eraser_shape({}, 5).segs.empty());
  EXPECT_TRUE(eraser_shape({{0, 0}}, 0).segs.empty());
  // Points 1e-10 apart count as one, so both inputs give a disc around (3, 4): its left edge is at
  // 3 - 5 = -2 and its largest y is 4 + 5 = 9.
  for (const std::vector<Point>& pts : {std::vector<Point>{{3, 4}}, std::vector<Point>{{3, 4}, {3, 4 + 1e-10}}}) {
    const PathData disc = eraser_shape(pts, 5);
    EXPECT_NEAR(sampled_area(disc), kPi * 25, 0.2);
    const Rect box = path_bbox(disc);
    EXPECT_NEAR(box.xmin, -2, 1e-9);
    EXPECT_NEAR(box.ymax, 9, 1e-9);
  }
  // A straight drag 100 long with radius 5: a stadium.
  std::vector<Point> drag;
  for (int i = 0; i <= 100; ++i) drag.push_back({double(i), 0});
  EXPECT_NEAR(sampled_area(eraser_shape(drag, 5)), 1000 + kPi * 25, 3);
}

TEST(EraserGeometry, EraseFromShapes) {
  const PathData rect = parse_path_data("M0 0 L100 0 L100 50 L0 50 Z");
  std::vector<Point> across;
  for (int y = -20; y <= 70; ++y) across.push_back({50, double(y)});
  const PathData eraser = eraser_shape(across, 5);
  // The band covers x from 45 to 55 and overshoots the rect at both ends, so it takes 10 * 50 =
  // 500 and leaves two pieces.
  const EraseResult split = erase_from_path(rect, eraser, false, 5);
  EXPECT_EQ(split.status, 1);
  EXPECT_EQ(subpaths(split.path), 2u);
  EXPECT_NEAR(sampled_area(split.path), 5000 - 500, 5);

  // Misses the shape although the boxes overlap.
  const PathData tri = parse_path_data("M0 0 L100 0 L0 100 Z");
  // The slanted side is x + y = 100, about 56.6 away from (90, 90), far beyond the radius of 5.
  const EraseResult miss = erase_from_path(tri, eraser_shape({{90, 90}}, 5), false, 5);
  EXPECT_EQ(miss.status, 0);
  EXPECT_EQ(erase_from_path(PathData{}, eraser, false, 5).status, 0);

  // Everything rubbed out.
  const PathData small = parse_path_data("M48 10 L52 10 L52 14 L48 14 Z");
  EXPECT_EQ(erase_from_path(small, eraser, false, 5).status, 2);

  // A ring under even-odd: rubbing across the hole removes nothing there.
  const PathData ring = parse_path_data("M0 0 L100 0 L100 100 L0 100 Z M20 20 L80 20 L80 80 L20 80 Z");
  const EraseResult in_hole = erase_from_path(ring, eraser_shape({{50, 50}}, 5), true, 5);
  EXPECT_EQ(in_hole.status, 0);
}

TEST(EraserGeometry, CrumbsDropped) {
  const PathData two = parse_path_data("M0 0 L10 0 L10 10 L0 10 Z M20 20 L20.01 20 L20.01 20.01 Z");
  // The second subpath spans just 0.01 units each way, so it falls below the limit of 0.025; a
  // limit of 0 keeps both.
  EXPECT_EQ(subpaths(drop_small_subpaths(two, 0.025)), 1u);
  EXPECT_EQ(subpaths(drop_small_subpaths(two, 0)), 2u);
  const PathData one = parse_path_data("M20 20 L20.01 20 L20.01 20.01 Z");
  EXPECT_EQ(drop_small_subpaths(one, 100), one);  // a single subpath stays
}

}  // namespace
}  // namespace svgscene
