/*
 * Tests turning selected corners of a path into smooth joins, along with the helpers for it.
 * smooth_anchors returns new path data, or an empty string if nothing changed, and writes out the
 * selection as indices into the resulting path. The helper tests feed segment_to_cubic with start
 * points from segment_endpoints and resolve chains of T through quad_control_point.
 */
#include "scene/path/smooth_anchors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace svgscene {
namespace {

struct SmoothCase {
  const char* name;
  const char* d;
  std::vector<int> selected;
  const char* expected;
  std::vector<int> selection;
};

TEST(SmoothAnchorsTest, Table) {
  // In a closed subpath the M and the last point on it are one join, so anchor 0 is reported as 3,
  // the segment ending there. With a visible Z the line back is inserted first, which is why both
  // inputs give the same output.
  const char* closed_on_start = "M0 0 L10 0 L10 10 L0 0 Z";
  const char* smoothed_start = "M0,0C0,-3.33333 6.66667,0 10,0L10,10C6.66667,6.66667 0,4.71405 0,0z";
  // The handles run parallel to the line between the neighbouring anchors, each a third as long as
  // the distance to its own neighbour. Right angle: neighbours (0,0) and (10,10) give the
  // diagonal, and 10 / 3 = 3.33333 along it is 2.35702 per axis, so the handles are
  // (7.64298,-2.35702) and (12.35702,2.35702). Repeated and out-of-range indices drop out of the
  // selection.
  const SmoothCase cases[] = {
      {"collinear lines still rewritten", "M0 0 L10 0 L20 0", {1},
       "M0,0C3.33333,0 6.66667,0 10,0C13.33333,0 16.66667,0 20,0", {1}},
      {"right angle", "M0 0 L10 0 L10 10", {1}, "M0,0C3.33333,0 7.64298,-2.35702 10,0C12.35702,2.35702 10,6.66667 10,10",
       {1}},
      {"M of open subpath", "M0 0 L10 0 L20 0", {0}, "", {0}},
      {"last anchor of open subpath", "M0 0 L10 0 L20 0", {2}, "", {2}},
      {"M of closed subpath ending on it", closed_on_start, {0}, smoothed_start, {3}},
      {"visible Z gets a closing line first", "M0 0 L10 0 L10 10 Z", {0}, smoothed_start, {3}},
      {"anchor before visible Z", "M0 0 L10 0 L10 10 Z", {2},
       "M0,0L10,0C10,3.33333 13.33333,10 10,10C5.28595,10 3.33333,3.33333 0,0z", {2}},
      {"quadratic and smooth quadratic", "M0 0 Q5 10 10 0 T20 0", {1},
       "M0,0C3.33333,6.66667 6.66667,0 10,0C13.33333,0 16.66667,-6.66667 20,0", {1}},
      {"line into arc untouched", "M0 0 L10 0 A5 5 0 0 1 20 0", {1}, "", {1}},
      {"coincident neighbours", "M0 0 L10 0 L0 0", {1}, "", {1}},
      {"duplicates and junk indices", "M0 0 L10 0 L20 0", {1, 1, -3, 99, 3},
       "M0,0C3.33333,0 6.66667,0 10,0C13.33333,0 16.66667,0 20,0", {1}},
      {"already smooth", "M0,0C3.33333,0 6.66667,0 10,0C13.33333,0 16.66667,0 20,0", {1}, "", {1}},
      {"at a Z", "M0 0 L10 0 L10 10 Z", {3}, "", {}},
      {"empty selection", "M0 0 L10 0 L20 0", {}, "", {}},
      {"empty path", "", {0}, "", {}},
  };
  for (const SmoothCase& c : cases) {
    // The stale 77 must be gone in every row, even when the path stays as it is.
    std::vector<int> sel{77};
    EXPECT_EQ(smooth_anchors(c.d, c.selected, &sel), c.expected) << c.name;
    EXPECT_EQ(sel, c.selection) << c.name;
  }
}

TEST(SmoothAnchorsTest, InsertedClosingLineShiftsLaterIndices) {
  std::vector<int> sel;
  // The closing line goes in at index 3 and pushes the Z and all that follows up by one, so 5
  // becomes 6 while 2 stays.
  const std::string out = smooth_anchors("M0 0 L10 0 L10 10 Z M20 20 L30 20 L40 30", {2, 5}, &sel);
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(sel, (std::vector<int>{2, 6}));
  // Shape of the second subpath: its middle anchor became a smooth join.
  EXPECT_NE(out.find("M20,20C"), std::string::npos) << out;
}

// Only the indexed segment changes. For T after Q3,6 6,0 the control (3,6) mirrored in (6,0) is
// (9,-6), and going two thirds of the way to it from each end gives (8,-4) and (10,-4). With no
// curve to mirror, the start point serves as control.
TEST(SmoothAnchorsTest, SegmentToCubic) {
  struct Case {
    const char* d;
    int index;
    const char* expected;
  } cases[] = {
      {"M0 0 L9 0", 1, "M0,0C3,0 6,0 9,0"},
      {"M0 0 Q3 6 6 0", 1, "M0,0C2,4 4,4 6,0"},
      {"M0 0 C0 5 5 5 5 0 S10 -5 10 0", 2, "M0,0C0,5 5,5 5,0C5,-5 10,-5 10,0"},
      {"M0 0 S1 1 2 0 S3 -1 4 0", 2, "M0,0S1,1 2,0C3,-1 3,-1 4,0"},
      {"M0 0 S1 1 2 0", 1, "M0,0C0,0 1,1 2,0"},
      {"M0 0 Q3 6 6 0 T12 0", 2, "M0,0Q3,6 6,0C8,-4 10,-4 12,0"},
      {"M0 0 T6 0", 1, "M0,0C0,0 2,0 6,0"},
      {"M0 0 A1 1 0 0 1 2 0", 1, "M0,0A1,1 0 0 1 2,0"},
      {"M0 0 L9 0", 5, "M0,0L9,0"},
  };
  for (const auto& c : cases) {
    EditSegList segs = parse_path_segs(c.d);
    const SegmentEndpoints ends = segment_endpoints(segs);
    // An index past the end has no entry in the endpoint tables, so zeros are passed instead; the
    // call must then leave the path alone.
    if (c.index >= 0 && c.index < static_cast<int>(segs.size()))
      segment_to_cubic(segs, c.index, ends.start_x[c.index], ends.start_y[c.index]);
    else
      segment_to_cubic(segs, c.index, 0, 0);
    EXPECT_EQ(write_path_segs(segs), c.expected) << c.d;
  }
}

TEST(SmoothAnchorsTest, EndpointTablesAndQuadControl) {
  const EditSegList segs = parse_path_segs("M1 1 L5 1 Z M2 2 Q4 4 6 2 T10 2 T14 2");
  const SegmentEndpoints e = segment_endpoints(segs);
  EXPECT_EQ(e.end_x[2], 1);  // Z ends at its M point
  EXPECT_EQ(e.end_y[2], 1);
  EXPECT_EQ(e.subpath_start[2], 0);
  EXPECT_EQ(e.subpath_start[5], 3);
  EXPECT_EQ(e.start_x[4], 2);
  Point k;
  ASSERT_TRUE(quad_control_point(segs, 4, e, k));
  EXPECT_EQ(k, (Point{4, 4}));
  // (4,4) mirrored in the joint (6,2) gives (8,0), and that mirrored in (10,2) gives the (12,4)
  // below.
  ASSERT_TRUE(quad_control_point(segs, 5, e, k));
  EXPECT_EQ(k, (Point{8, 0}));
  ASSERT_TRUE(quad_control_point(segs, 6, e, k));
  EXPECT_EQ(k, (Point{12, 4}));
  // Index 1 is a line and 7 is past the end, so neither has a control point.
  EXPECT_FALSE(quad_control_point(segs, 1, e, k));
  EXPECT_FALSE(quad_control_point(segs, 7, e, k));
  EXPECT_EQ(segment_endpoints(parse_path_segs("L3 4")).subpath_start[0], -1);
}

TEST(SmoothAnchorsTest, LongSmoothQuadraticChainDoesNotRecurse) {
  // Each T depends on the one before it, so a recursive lookup would go about 200000 calls deep.
  // With an M and a Q in front, index 200000 is the last anchor but one; the very last of an open
  // path would be left alone.
  std::string d = "M0 0 Q1 1 2 0";
  for (int i = 0; i < 200000; ++i) d += " T2 0";
  std::vector<int> sel;
  EXPECT_NO_FATAL_FAILURE((void)smooth_anchors(d, {200000}, &sel));
  EXPECT_EQ(sel, (std::vector<int>{200000}));
}

}  // namespace
}  // namespace svgscene
