/*
 * Checks the splitting of path data at the middle of each segment, from text to text. Relative,
 * shorthand and smooth commands come out absolute and written in full. An empty result means that
 * there was nothing to split or that the data was unusable.
 */
#include "scene/path/subdivide.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/path/edit_path.h"

namespace svgscene {
namespace {

// A closing side is split only if Z still has a distance to cover, so the triangle that returns by
// a line gets no extra point. An S straight after M uses the current point as its first control.
// Radii too small for the chord are scaled first: 0.5 becomes 1 for a chord of 2.
TEST(SubdividePathTest, Table) {
  struct Case {
    const char* name;
    const char* d;
    const char* expected;
  } cases[] = {
      {"line", "M 0 0 L 10 0", "M0,0L5,0L10,0"},
      {"triangle returning by line", "M0 0 L10 0 L10 10 L0 0 Z", "M0,0L5,0L10,0L10,5L10,10L5,5L0,0z"},
      {"triangle closed by Z", "M0 0 L10 0 L10 10 Z", "M0,0L5,0L10,0L10,5L10,10L5,5z"},
      {"quadratic", "M0 0 Q10 10 20 0", "M0,0Q5,5 10,5Q15,5 20,0"},
      {"cubic", "M0 0 C0 10 10 10 10 0", "M0,0C0,5 2.5,7.5 5,7.5C7.5,7.5 10,5 10,0"},
      {"smooth cubic resolved", "M0 0 S10 10 20 0", "M0,0C0,0 2.5,2.5 6.25,3.75C10,5 15,5 20,0"},
      {"smooth quadratic resolved", "M0 0 Q10 10 20 0 T40 0", "M0,0Q5,5 10,5Q15,5 20,0Q25,-5 30,-5Q35,-5 40,0"},
      {"half circle", "M0 0 A1 1 0 0 1 2 0", "M0,0A1,1 0 0 1 1,-1A1,1 0 0 1 2,0"},
      {"radii scaled up", "M0 0 A0.5 0.5 0 1 1 2 0", "M0,0A1,1 0 0 1 1,-1A1,1 0 0 1 2,0"},
      {"arc ending on its start copied", "M0 0 A5 5 0 0 1 0 0 L2 0", "M0,0A5,5 0 0 1 0,0L1,0L2,0"},
      {"zero radius becomes lines", "M0 0 A0 5 0 0 1 10 0", "M0,0L5,0L10,0"},
      {"relative and shorthand input", "m0 0 h10 v10", "M0,0L5,0L10,0L10,5L10,10"},
      {"only M and Z", "M0 0 Z", ""},
      {"lone M", "M5 5", ""},
      {"lone arc without split", "M0 0 A5 5 0 0 1 0 0", ""},
      {"empty", "", ""},
      {"no M first", "L1 1 L2 2", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(subdivide_path_d(c.d), c.expected) << c.name;
}

int subdivide_drawing_segments(const std::string& d) {
  int n = 0;
  for (const EditSeg& s : parse_path_segs(d)) n += (s.cmd != 'M' && s.cmd != 'Z');
  return n;
}

// The data has no Z on purpose: a split closing side adds drawn segments, and the count would more
// than double. Here 5 become 10, then 20.
TEST(SubdividePathTest, TwiceQuadruples) {
  const char* d = "M0 0 L10 0 C10 5 5 10 0 10 Q-5 5 0 0 M20 20 L30 20 A5 5 0 0 1 30 30";
  const std::string once = subdivide_path_d(d);
  const std::string twice = subdivide_path_d(once);
  EXPECT_EQ(subdivide_drawing_segments(once), 2 * subdivide_drawing_segments(d));
  EXPECT_EQ(subdivide_drawing_segments(twice), 4 * subdivide_drawing_segments(d));
}

}  // namespace
}  // namespace svgscene
