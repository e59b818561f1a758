#include "scene/path/anchor_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace svgscene {
namespace {

struct IndexCase {
  const char* d;
  std::vector<std::int32_t> indices;
  const char* expected;
};

TEST(AnchorEditTest, InsertAnchorPoints) {
  const IndexCase cases[] = {
      {"M0,0L10,0", {1}, "M0,0L5,0L10,0"},
      {"M0,0C0,10 10,10 10,0", {1}, "M0,0C0,5 2.5,7.5 5,7.5C7.5,7.5 10,5 10,0"},
      {"M0,0L10,0L10,10", {1, 2}, "M0,0L5,0L10,0L10,5L10,10"},
      {"M0,0L10,0L10,10", {2, 1}, "M0,0L5,0L10,0L10,5L10,10"},  // order does not matter
      {"M0,0L8,0", {1, 1}, "M0,0L2,0L4,0L8,0"},                 // the first half split again
      {"M0,0L10,0Z", {1, 2, 7, -1}, "M0,0L5,0L10,0z"},          // Z, out of range skipped
      {"M0,0L10,0", {0}, ""},
      {"M0,0L10,0", {2}, ""},
      {"M0,0L10,0", {}, ""},
      {"M0,0Q5,5 10,0T20,0A5 5 0 0 1 30 0", {1, 2, 3}, ""},  // other commands left alone
      {"M0 0 L10 0 Z L4 0", {3}, "M0,0L10,0zL2,0L4,0"},      // after Z the start is (0, 0)
  };
  for (const auto& c : cases) EXPECT_EQ(insert_anchor_points(c.d, c.indices), c.expected) << c.d;
}

TEST(AnchorEditTest, SetSegmentType) {
  struct Case {
    const char* d;
    std::vector<std::int32_t> indices;
    int mode;
    const char* expected;
  };
  const Case cases[] = {
      // Toggle decides by the first segment handled, the LAST in the list.
      {"M0,0C0,5 5,5 5,0L10,0", {1, 2}, 0, "M0,0C1.66667,0 3.33333,0 5,0C6.66667,0 8.33333,0 10,0"},
      {"M0,0C0,5 5,5 5,0L10,0", {2, 1}, 0, "M0,0L5,0L10,0"},
      {"M0,0L9,0", {1}, 6, "M0,0C3,0 6,0 9,0"},
      {"M0,0C0,5 5,5 5,0", {1}, 4, "M0,0L5,0"},
      {"M0 0 L9 0", {1}, 4, "M0,0L9,0"},  // kept its type, still handled
      {"M0,0L9,0", {1}, 5, ""},
      {"M0,0L9,0", {0, 2, -3}, 6, ""},
      {"M0,0Q1,1 9,0", {1}, 6, ""},
      {"M0,0L9,0", {}, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(set_segment_type(c.d, c.indices, c.mode), c.expected) << c.d << " " << c.mode;
}

TEST(AnchorEditTest, MakeAnchorCorner) {
  struct Case {
    const char* d;
    std::int32_t anchor;
    const char* expected;
  };
  const Case cases[] = {
      {"M0,0C0,10 10,10 10,0C10,-10 20,-10 20,0", 1, "M0,0C0,10 10,0 10,0C10,0 20,-10 20,0"},
      // Last anchor of a closed path ending on its start: the first segment's
      // outgoing handle is retracted too.
      {"M0,0C0,10 10,10 10,0C10,-10 0,-10 0,0Z", 2, "M0,0C0,0 10,10 10,0C10,-10 0,0 0,0z"},
      // The wrap-around does not compare the start point with the anchor.
      {"M0,0C0,10 10,10 10,0C10,-10 5,-10 5,-5Z", 2, "M0,0C5,-5 10,10 10,0C10,-10 5,-5 5,-5z"},
      // Followed by an M: only the incoming handle.
      {"M0,0C0,10 10,10 10,0M20,20C20,30 30,30 30,20", 1, "M0,0C0,10 10,0 10,0M20,20C20,30 30,30 30,20"},
      {"M0,0C0,10 10,10 10,0", 0, "M0,0C0,0 10,10 10,0"},
      {"M0,0L10,0L10,10", 1, ""},     // no handles
      {"M0,0C0,0 10,0 10,0", 1, ""},  // already a corner
      {"M0,0L10,0Z", 2, ""},          // a Z has no anchor
      {"M0,0L10,0", 2, ""},
      {"M0,0L10,0", -1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(make_anchor_corner(c.d, c.anchor), c.expected) << c.d << " @" << c.anchor;
}

TEST(AnchorEditTest, DragAnchorHandles) {
  struct Case {
    const char* d;
    std::int32_t anchor;
    double vx, vy;
    const char* expected;
  };
  const Case cases[] = {
      {"M0,0L10,0L20,0", 1, 2, 1, "M0,0C0,0 8,-1 10,0C12,1 20,0 20,0"},
      {"M0,0L10,0", 0, 1, 2, "M0,0C1,2 10,0 10,0"},  // anchor 0: only outgoing
      {"M0,0L10,0", 1, 1, 0, "M0,0C0,0 9,0 10,0"},   // last anchor: only incoming
      {"M0,0C1,1 2,2 10,0C3,3 4,4 20,0", 1, 0, 5, "M0,0C1,1 10,-5 10,0C10,5 4,4 20,0"},
      // Last anchor before Z on the start point: the first segment too.
      {"M0,0L10,0L0,0Z", 2, 1, 0, "M0,0C1,0 10,0 10,0C10,0 -1,0 0,0z"},
      // ... not when the subpath starts elsewhere.
      {"M0,0L10,0L10,10Z", 2, 1, 0, "M0,0L10,0C10,0 9,10 10,10z"},
      {"M0,0L10,0Q15,5 20,0", 1, 1, 0, "M0,0C0,0 9,0 10,0Q15,5 20,0"},  // a Q is left alone
      {"M0,0Q5,5 10,0", 1, 1, 0, ""},
      {"M0,0L10,0", 1, 0, 0, ""},
      {"M0,0L10,0Z", 2, 1, 1, ""},
      {"M0,0L10,0", 5, 1, 1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(drag_anchor_handles(c.d, c.anchor, c.vx, c.vy), c.expected) << c.d << " @" << c.anchor;
}

TEST(AnchorEditTest, RetractHandle) {
  struct Case {
    const char* d;
    std::int32_t segment;
    int handle;
    const char* expected;
    bool line;
  };
  const Case cases[] = {
      {"M0,0C0,0 10,10 10,0", 1, 2, "M0,0L10,0", true},
      {"M0,0C5,5 10,10 10,0", 1, 2, "M0,0C5,5 10,0 10,0", false},
      {"M0,0C5,5 10,10 10,0", 1, 1, "M0,0C0,0 10,10 10,0", false},
      {"M0,0C5,5 10,0 10,0", 1, 1, "M0,0L10,0", true},
      {"M0,0C0,0 10,0 10,0", 1, 1, "M0,0L10,0", true},  // already retracted: still a result
      {"M0,0C5,5 10,10 10,0", 1, 3, "", false},
      {"M0,0C5,5 10,10 10,0", 0, 1, "", false},
      {"M0,0C5,5 10,10 10,0", 2, 1, "", false},
      {"M0,0L10,0", 1, 1, "", false},
  };
  for (const auto& c : cases) {
    bool line = !c.line;  // must be reset by the call
    EXPECT_EQ(retract_handle(c.d, c.segment, c.handle, line), c.expected) << c.d;
    EXPECT_EQ(line, c.line) << c.d;
  }
}

// Malformed or empty path data gives "no change" from every operation.
TEST(AnchorEditTest, EmptyAndMalformedInputGiveNoChange) {
  for (const char* d : {"", "   ", "L", "M", "garbage", "M1e999"}) {
    EXPECT_EQ(insert_anchor_points(d, {0, 1, 2}), "") << d;
    EXPECT_EQ(set_segment_type(d, {0, 1, 2}, 0), "") << d;
    EXPECT_EQ(make_anchor_corner(d, 0), "") << d;
    EXPECT_EQ(drag_anchor_handles(d, 0, 1, 1), "") << d;
    bool line = true;
    EXPECT_EQ(retract_handle(d, 1, 1, line), "") << d;
    EXPECT_FALSE(line);
  }
  // A malformed tail is lost in a non-empty result.
  EXPECT_EQ(insert_anchor_points("M0 0 L10 0 L5", {1}), "M0,0L5,0L10,0");
}

}  // namespace
}  // namespace svgscene
