#include "scene/path/corner_fillet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace svgscene {
namespace {

TEST(FilletTest, SelectedCorners) {
  struct Case {
    const char* d;
    std::vector<std::int32_t> selected;
    double radius;
    const char* expected;
    std::vector<std::int32_t> selection;
  };
  const Case cases[] = {
      // Every corner of a square with a radius beyond half a side: the
      // fillets meet at the side midpoints and the M moves to the first
      // fillet point after the start corner.
      {"M0,0L10,0L10,10L0,10Z", {0, 1, 2, 3}, 100,
       "M5,0L5,0Q10,0 10,5L10,5Q10,10 5,10L5,10Q0,10 0,5L0,5Q0,0 5,0z", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"M0,0L10,0L10,10L0,10Z", {2}, 1, "M0,0L10,0L10,9Q10,10 9,10L0,10z", {2, 3}},
      // The last L returns to the M point: the M anchor and that last anchor
      // are one corner, rounded once.
      {"M0,0L10,0L10,10L0,0Z", {0}, 2, "M2,0L10,0L10,10L1.41421,1.41421Q0,0 2,0z", {0, 3, 4}},
      {"M0,0L10,0L10,10L0,0Z", {3}, 2, "M2,0L10,0L10,10L1.41421,1.41421Q0,0 2,0z", {3, 4}},
      {"M0,0L10,0L10,10L0,0Z", {0, 3}, 2, "M2,0L10,0L10,10L1.41421,1.41421Q0,0 2,0z", {0, 3, 4}},
      // Between a C and an L: the C ends at P1 with its second control point
      // shifted as much, the L keeps its end, a Q joins them.
      {"M0,0C0,10 10,10 10,0L20,0", {1}, 2, "M0,0C0,10 10,12 10,2Q10,0 12,0L20,0", {1, 2}},
      // A handle on its anchor: the neighbouring anchor gives the direction.
      {"M0,0C0,10 10,0 10,0L20,0", {1}, 2, "M0,0C0,10 8,0 8,0Q10,0 12,0L20,0", {1, 2}},
      // Ends of an open subpath, corners next to A/S/T, curves ending at Z.
      {"M0,0L10,0L20,10", {0, 2}, 2, "", {}},
      {"M0,0L10,0A5,5 0 0 1 20,0", {1}, 2, "", {}},
      {"M0,0L10,0S15,5 20,0", {1}, 2, "", {}},
      {"M0,0L10,0C10,5 5,5 0,0Z", {2}, 2, "", {}},
      {"M0,0L10,0L10,10L0,10Z", {4, -1, 9}, 2, "", {}},
      {"M0,0L10,0L10,10L0,10Z", {1}, 0, "", {}},
      {"M0,0L10,0L10,10L0,10Z", {1}, -2, "", {}},
      {"M0,0L10,0L10,0L20,0", {1}, 2, "", {}},  // coincident neighbour
      {"", {0}, 2, "", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::int32_t> sel = {77};  // emptied on entry
    EXPECT_EQ(fillet_path_corners(c.d, c.selected, &sel, c.radius), c.expected) << c.d;
    EXPECT_EQ(sel, c.selection) << c.d;
  }
  EXPECT_EQ(fillet_path_corners("M0,0L10,0L10,10", {1}, nullptr, 1), "M0,0L9,0Q10,0 10,1L10,10");
}

TEST(FilletTest, PolylineCorners) {
  struct Case {
    const char* d;
    double radius;
    const char* expected;
  };
  const Case cases[] = {
      {"M0,0L10,0L10,10L0,10Z", 2,
       "M0.000,2.000Q0.000,0.000 2.000,0.000L8.000,0.000Q10.000,0.000 10.000,2.000L10.000,8.000Q10.000,10.000 "
       "8.000,10.000L2.000,10.000Q0.000,10.000 0.000,8.000Z"},
      // The repeated start point before Z is dropped: three vertices.
      {"M0,0L10,0L0,10L0,0Z", 2,
       "M0.000,2.000Q0.000,0.000 2.000,0.000L8.000,0.000Q10.000,0.000 8.586,1.414L1.414,8.586Q0.000,10.000 0.000,8.000Z"},
      // Radius beyond half the shorter side.
      {"M0,0L4,0L4,4L0,4Z", 10,
       "M0.000,2.000Q0.000,0.000 2.000,0.000L2.000,0.000Q4.000,0.000 4.000,2.000L4.000,2.000Q4.000,4.000 "
       "2.000,4.000L2.000,4.000Q0.000,4.000 0.000,2.000Z"},
      // Open polylines keep their exact numbers.
      {"M0,0L1.5,0M0,0L10,0L10,10Z", 2,
       "M0,0L1.5,0M1.414,1.414Q0.000,0.000 2.000,0.000L8.000,0.000Q10.000,0.000 10.000,2.000L10.000,8.000Q10.000,10.000 "
       "8.586,8.586Z"},
      // A zero-length side counts as length 1; the fillet point is the vertex.
      {"M0,0L10,0L10,0L10,10Z", 2,
       "M1.414,1.414Q0.000,0.000 2.000,0.000L9.500,0.000Q10.000,0.000 10.000,0.000L10.000,0.000Q10.000,0.000 "
       "10.000,0.500L10.000,8.000Q10.000,10.000 8.586,8.586Z"},
      {"M0,0L10,0L10,10", 2, ""},               // only open polylines
      {"M0,0L10,0Z", 2, ""},                    // too few points to round
      {"M0,0L10,0Q5,5 10,10Z", 2, ""},          // a curve
      {"M0,0L10,0A1,1 0 0 1 0,10Z", 2, ""},     // an arc
      {"M0,0L10,0L10,10Z", 0, ""},
      {"", 2, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(round_polyline_corners(c.d, c.radius), c.expected) << c.d;
}

}  // namespace
}  // namespace svgscene
