#include "scene/path/polyline_stroke.h"

#include <gtest/gtest.h>

namespace svgscene {
namespace {

using Pts = std::vector<Point>;

TEST(PolylineStroke, ExactTexts) {
  struct Case {
    Pts points;
    bool closed;
    const char* cap;
    double r;
    const char* d;
  };
  const Case cases[] = {
      {{{0, 0}, {10, 0}}, false, "butt", 1, "M0,-1L10,-1L10,1L0,1Z"},
      {{{0, 0}, {10, 0}}, false, "round", 1, "M0,-1L10,-1A1,1 0 0,1 10,1L0,1A1,1 0 0,1 0,-1Z"},
      {{{0, 0}, {10, 0}}, false, "square", 1, "M0,-1L10,-1L11,-1L11,1L10,1L0,1L-1,1L-1,-1Z"},
      {{{0, 0}, {10, 0}}, false, "Round", 1, "M0,-1L10,-1L10,1L0,1Z"},
      {{{0, 0}, {5, 0}, {10, 0}}, false, "butt", 1, "M0,-1L5,-1L10,-1L10,1L5,1L0,1Z"},
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, "butt", 1, "M-1,-1L11,-1L11,11L-1,11ZM1,1L9,1L9,9L1,9Z"},
      {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true, "butt", 1, "M-1,-1L-1,11L11,11L11,-1ZM1,1L1,9L9,9L9,1Z"},
      {{{0, 0}, {10, 0}}, false, "round", 0.25,
       "M0,-0.25L10,-0.25A0.25,0.25 0 0,1 10,0.25L0,0.25A0.25,0.25 0 0,1 0,-0.25Z"},
      // Turning back on itself: the middle point moves along the incoming normal only.
      {{{0, 0}, {10, 0}, {0, 0}}, false, "butt", 1, "M0,-1L10,-1L0,1L0,-1L10,1L0,1Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(polyline_stroke_d(c.points, c.closed, c.cap, c.r), c.d) << c.d;
}

TEST(PolylineStroke, ClosedRingsDropPointsWithinTolerance) {
  // A point 0.6 off the chord goes, one 0.7 off stays.
  EXPECT_EQ(polyline_d({{0, 0}, {5, 0.6}, {10, 0}, {10, 10}, {0, 10}}, true), "M0,0L10,0L10,10L0,10Z");
  EXPECT_EQ(polyline_d({{0, 0}, {5, 0.7}, {10, 0}, {10, 10}, {0, 10}}, true), "M0,0L5,0.7L10,0L10,10L0,10Z");
  EXPECT_EQ(polyline_d({{0, 0}}, false), "");
  EXPECT_EQ(polyline_d({{-0.0, 2.00049}, {1, 1}}, false), "M0,2L1,1");
}

TEST(PolylineStroke, OffsetEdges) {
  const Pts one = {{3, 4}};
  EXPECT_EQ(offset_polyline(one, false, 2), one);
  const Pts two = {{0, 0}, {10, 0}};
  EXPECT_EQ(offset_polyline(two, false, 0), two);
  // A point with no segment of length on either side stays; one with a
  // single usable side takes that side's normal.
  EXPECT_EQ(offset_polyline({{0, 0}, {0, 0}, {10, 0}}, false, 1), (Pts{{0, 0}, {0, -1}, {10, -1}}));
}

}  // namespace
}  // namespace svgscene
