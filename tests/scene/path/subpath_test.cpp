/*
 * Checks opening, closing and reorienting one subpath inside path data. An anchor is named by the
 * index of its segment in the whole path, with M and Z counted. The edits return the new data and
 * write the index to select next; a refused edit returns an empty text and -1. closed_subpath_info
 * describes the subpath around an index, and reorient_target_anchor turns a selection into an
 * index that reorient_subpath accepts.
 */
#include "scene/path/subpath_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace svgscene {
namespace {

// ---------------------------------------------------------------------------
// Open and close

struct ToggleCase {
  // Shared by the toggle and the reorient tables; selection is the index the call is expected to
  // report.
  const char* name;
  const char* d;
  int anchor;
  const char* expected;
  int selection;
};

TEST(ToggleSubpathClosedTest, Table) {
  // Closing writes a line back to the start and selects it: index 3 after M and two lines. Opening
  // at the M just removes the Z. Opening at another anchor drops the M and turns the first drawn
  // segment into a move to its end point, so anchors 2 and 3 of the square give the same text.
  const ToggleCase cases[] = {
      {"close from start", "M0 0 L10 0 L10 10", 0, "M0,0L10,0L10,10L0,0z", 3},
      {"close from middle", "M0 0 L10 0 L10 10", 1, "M0,0L10,0L10,10L0,0z", 3},
      {"close from end", "M0 0 L10 0 L10 10", 2, "M0,0L10,0L10,10L0,0z", 3},
      {"close adds L even on start point", "M0 0 L10 0 L0 0", 1, "M0,0L10,0L0,0L0,0z", 3},
      {"close first of two", "M0 0 L10 0 M20 20 L30 30", 1, "M0,0L10,0L0,0zM20,20L30,30", 2},
      {"close second of two", "M0 0 L10 0 M20 20 L30 30", 3, "M0,0L10,0M20,20L30,30L20,20z", 4},
      {"open at M keeps start", "M0 0 L10 0 L10 10 Z", 0, "M0,0L10,0L10,10", 0},
      {"open at corner", "M0 0 L10 0 L10 10 L0 10 Z", 2, "M10,0L10,10L0,10", 0},
      {"open at last before Z", "M0 0 L10 0 L10 10 L0 10 Z", 3, "M10,0L10,10L0,10", 0},
      {"open curve start becomes M", "M0 0 C1 1 2 2 5 0 L5 5 Z", 2, "M5,0L5,5", 0},
      {"open second subpath", "M0 0 L1 0 M5 5 L6 5 L6 6 Z", 4, "M0,0L1,0M6,5L6,6", 0},
      {"no M before open subpath", "L5 5 L6 6", 0, "", -1},
      {"index past end", "M0 0 L10 0", 2, "", -1},
      {"negative index", "M0 0 L10 0", -1, "", -1},
      {"empty", "", 0, "", -1},
      {"malformed", "Mx", 0, "", -1},
  };
  for (const ToggleCase& c : cases) {
    // 42 is no expected answer, so a call that left the output untouched on failure would be
    // noticed.
    int sel = 42;
    EXPECT_EQ(toggle_subpath_closed(c.d, c.anchor, &sel), c.expected) << c.name;
    EXPECT_EQ(sel, c.selection) << c.name;
  }
}

TEST(ToggleSubpathClosedTest, CloseThenOpenAtStartRestoresAnchors) {
  const std::string closed = toggle_subpath_closed("M0 0 L10 0 L10 10", 1);
  // The added line back to the start stays after reopening at the M.
  EXPECT_EQ(toggle_subpath_closed(closed, 0), "M0,0L10,0L10,10L0,0");
  // The selection output is optional, so null is accepted.
  EXPECT_EQ(toggle_subpath_closed("M0 0 L10 0", 0, nullptr), "M0,0L10,0L0,0z");
}

// ---------------------------------------------------------------------------
// Closed subpath information

TEST(ClosedSubpathInfoTest, Fields) {
  // Indices: M9 is 0, the tested subpath runs from its M at 2 to its Z at 6, and end is one past
  // the Z. The curve ends on the start point, so that point counts once: 1 + 3 - 1 = 3 anchors.
  const EditSegList segs = parse_path_segs("M9 9 L1 1 M0 0 L10 0 L10 10 C5 15 0 5 0 0 Z M3 3");
  ClosedSubpath info;
  ASSERT_TRUE(closed_subpath_info(segs, 3, info));
  EXPECT_EQ(info.start, 2);
  EXPECT_EQ(info.z, 6);
  EXPECT_EQ(info.end, 7);
  EXPECT_EQ(info.drawing_count, 3);
  EXPECT_TRUE(info.coincident);
  EXPECT_EQ(info.anchor_count, 3);

  // Two lines that stop short of the start leave all three points as separate anchors.
  ASSERT_TRUE(closed_subpath_info(parse_path_segs("M0 0 L10 0 L10 10 Z"), 0, info));
  EXPECT_FALSE(info.coincident);
  EXPECT_EQ(info.anchor_count, 3);

  // One drawing segment is never tested for coincidence.
  ASSERT_TRUE(closed_subpath_info(parse_path_segs("M0 0 L0 0 Z"), 1, info));
  EXPECT_FALSE(info.coincident);
  EXPECT_EQ(info.anchor_count, 2);

  EXPECT_FALSE(closed_subpath_info(segs, 0, info));   // open subpath
  EXPECT_FALSE(closed_subpath_info(segs, 6, info));   // at the Z
  EXPECT_FALSE(closed_subpath_info(segs, 7, info));   // lone M, no Z
  EXPECT_FALSE(closed_subpath_info(segs, 8, info));   // past the end
  EXPECT_FALSE(closed_subpath_info(segs, -1, info));
  EXPECT_FALSE(closed_subpath_info(parse_path_segs("M0 0 Z"), 0, info));  // no drawing segment
  EXPECT_FALSE(closed_subpath_info(parse_path_segs("L1 1 L2 2 Z"), 1, info));  // no M
}

// ---------------------------------------------------------------------------
// Reorient

TEST(ReorientTargetTest, Table) {
  // The answer is the lowest usable index, not the first one listed. The start anchor, the Z and a
  // segment that returns onto the start are passed over, so {0, 3} gives 3 on the square.
  const char* square = "M0 0 L10 0 L10 10 L0 10 Z";
  const char* two = "M0 0 L10 0 L10 10 L0 10 Z M20 20 L30 20 L30 30 Z";
  const char* coincident = "M0 0 L10 0 L10 10 C5 15 0 5 0 0 Z";
  struct Case {
    const char* d;
    std::vector<int> selected;
    int expected;
  } cases[] = {
      {square, {2}, 2},
      {square, {3, 2}, 2},
      {square, {0, 3}, 3},
      {square, {0}, -1},          // only the start anchor
      {square, {}, -1},
      {"", {1}, -1},
      {two, {1, 6}, -1},          // spans two subpaths
      {two, {6, 7}, 6},
      {"M0 0 L10 0 L10 10", {1}, -1},  // open subpath
      {coincident, {3}, -1},      // the segment returning onto the start
      {coincident, {3, 2}, 2},
      {square, {4}, -1},          // the Z itself
  };
  for (const Case& c : cases) EXPECT_EQ(reorient_target_anchor(c.d, c.selected), c.expected) << c.d;
}

// The points keep their order and the new start moves to the front. At index 2 the square's
// implied closing side is written out as L0,0, while the line into the new start becomes the z. A
// curve into the new start has to be written out, since z can stand for a straight side only. The
// reported index is that of the new M in the whole path, hence 2 when another subpath of two
// segments comes first.
TEST(ReorientSubpathTest, Table) {
  const ToggleCase cases[] = {
      {"square at third anchor", "M0 0 L10 0 L10 10 L0 10 Z", 2, "M10,10L0,10L0,0L10,0z", 0},
      {"square at second anchor", "M0 0 L10 0 L10 10 L0 10 Z", 1, "M10,0L10,10L0,10L0,0z", 0},
      {"closing curve kept as a segment", "M0 0 L10 0 L10 10 C5 15 0 5 0 0 Z", 2,
       "M10,10C5,15 0,5 0,0L10,0z", 0},
      {"curve into new start written out", "M0 0 C0 -5 10 -5 10 0 L10 10 L0 0 Z", 1,
       "M10,0L10,10L0,0C0,-5 10,-5 10,0z", 0},
      {"other subpaths kept", "M0 0 L5 0 M0 0 L10 0 L10 10 L0 10 Z M50 50 L60 60", 4,
       "M0,0L5,0M10,10L0,10L0,0L10,0zM50,50L60,60", 2},
      {"start anchor", "M0 0 L10 0 L10 10 L0 10 Z", 0, "", -1},
      {"segment before Z of coincident", "M0 0 L10 0 L10 10 L0 0 Z", 3, "", -1},
      {"open subpath", "M0 0 L10 0 L10 10", 1, "", -1},
      {"at the Z", "M0 0 L10 0 L10 10 Z", 3, "", -1},
      {"out of range", "M0 0 L10 0 L10 10 Z", 9, "", -1},
      {"empty", "", 1, "", -1},
  };
  for (const ToggleCase& c : cases) {
    int sel = 42;
    EXPECT_EQ(reorient_subpath(c.d, c.anchor, &sel), c.expected) << c.name;
    EXPECT_EQ(sel, c.selection) << c.name;
  }
}

// Target 3 is the point (5, 15); the five points follow in their old order, wrapping round at (0,
// 0).
TEST(ReorientSubpathTest, TargetThenReorientVisitsSameAnchors) {
  const char* d = "M0 0 L10 0 L10 10 L5 15 L0 10 Z";
  const int target = reorient_target_anchor(d, {4, 3});
  ASSERT_EQ(target, 3);
  EXPECT_EQ(reorient_subpath(d, target), "M5,15L0,10L0,0L10,0L10,10z");
}

}  // namespace
}  // namespace svgscene
