/*
 * Tests cutting path data at parameter t of one segment. An open subpath splits into a head in
 * first and a tail in second, while a closed one is turned so that it starts and ends at the cut.
 * The table compares exact text; the arc and random cubic tests parse the halves back and measure
 * them with a tolerance, since their numbers are not round.
 */
#include "scene/path/scissor_cut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "scene/path/edit_path.h"

namespace svgscene {
namespace {

// index counts segments from 0, with M and Z included. scale sets the output grid: coordinates are
// cut off to multiples of 1/scale, so 0.0025 at scale 1000 is written 0.002. separated means the
// reopened subpath went to second and the remaining ones stayed in first.
struct CutCase {
  const char* name;
  const char* d;
  int index;
  double t;
  double scale;
  bool closed;
  bool separated;
  const char* first;
  const char* second;
};

TEST(ScissorCutTest, Table) {
  // Triangle cut at segment 1, t 0.5: the path now starts at (5, 0), and a line back to (0, 0) is
  // added because the last point (10, 10) is not on the start. If the last point lies within 0.001
  // of the start, no such line is added. Cutting at the Z treats it as the line from (10, 10) to
  // (0, 0), with its middle at (5, 5).
  const CutCase cases[] = {
      {"open line, first segment", "M0 0 L10 0 L10 10", 1, 0.5, 1, false, false, "M0,0L5,0", "M5,0L10,0L10,10"},
      {"open line, last segment", "M0 0 L10 0 L10 10", 2, 0.25, 4, false, false, "M0,0L10,0L10,2.5",
       "M10,2.5L10,10"},
      {"open path keeps other subpaths on first", "M0 0 L1 0 M0 0 L10 0 L10 10 M7 7 L8 8", 4, 0.5, 1, false, false,
       "M0,0L1,0M0,0L10,0L10,5M7,7L8,8", "M10,5L10,10"},
      {"closing line of a triangle", "M0 0 L10 0 L10 10 Z", 3, 0.5, 1, true, false, "M5,5L0,0L10,0L10,10L5,5", ""},
      {"closed, last point on the start", "M0 0 L10 0 L10 10 L0 0 Z", 1, 0.5, 1, true, false,
       "M5,0L10,0L10,10L0,0L5,0", ""},
      {"closed, explicit line back added", "M0 0 L10 0 L10 10 Z", 1, 0.5, 1, true, false, "M5,0L10,0L10,10L0,0L5,0",
       ""},
      {"closed, miss by more than 0.001", "M0 0 L10 0 L10 10 L0.0025 0 Z", 1, 0.5, 1000, true, false,
       "M5,0L10,0L10,10L0.002,0L0,0L5,0", ""},
      {"closed, miss within 0.001", "M0 0 L10 0 L10 10 L0.00075 0 Z", 1, 0.5, 10000, true, false,
       "M5,0L10,0L10,10L0.0007,0L5,0", ""},
      {"second of two closed subpaths", "M0 0 L10 0 L10 10 Z M20 0 L30 0 L30 10 Z", 5, 0.5, 1, true, true,
       "M0,0L10,0L10,10Z", "M25,0L30,0L30,10L20,0L25,0"},
      {"first of two closed subpaths", "M0 0 L10 0 L10 10 Z M20 0 L30 0", 2, 0.5, 1, true, true, "M20,0L30,0",
       "M10,5L10,10L0,0L10,0L10,5"},
      {"cubic halves", "M0 0 C0 10 10 10 10 0", 1, 0.5, 2, false, false, "M0,0C0,5 2.5,7.5 5,7.5",
       "M5,7.5C7.5,7.5 10,5 10,0"},
      {"quadratic halves", "M0 0 Q10 10 20 0", 1, 0.5, 1, false, false, "M0,0Q5,5 10,5", "M10,5Q15,5 20,0"},
      {"smooth cubic resolved", "M0 0 S10 10 20 0", 1, 0.5, 4, false, false, "M0,0C0,0 2.5,2.5 6.25,3.75",
       "M6.25,3.75C10,5 15,5 20,0"},
      {"grid scale 1 truncates toward zero", "M0.7 0.2 L10.9 -3.7", 1, 0.5, 1, false, false, "M0,0L5,-1",
       "M5,-1L10,-3"},
  };
  for (const CutCase& c : cases) {
    const CutResult r = cut_path_at(c.d, c.index, c.t, c.scale);
    EXPECT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.closed, c.closed) << c.name;
    EXPECT_EQ(r.separated, c.separated) << c.name;
    EXPECT_EQ(r.first, c.first) << c.name;
    EXPECT_EQ(r.second, c.second) << c.name;
  }
}

TEST(ScissorCutTest, Failures) {
  struct Case {
    const char* d;
    int index;
  } cases[] = {
      {"M0 0 L10 0", 0},                   // the first M
      {"M0 0 L10 0", 2},                   // past the end
      {"M0 0 L10 0", -1},
      {"M0 0 L10 0 M20 0 L30 0", 2},       // at an M
      {"L1 1 L2 2", 1},                    // no M before drawing
      {"", 1},
      {"M0 0 A0 5 0 0 1 10 0", 1},         // arc without a centre form
      {"M0 0 A5 5 0 0 1 0 0 L1 1", 1},     // arc ending on its start
      {"Mnan", 1},
  };
  // A refusal must leave both strings empty as well as clear ok, so that half a cut cannot pass
  // for a result. The rows have no name, hence the path and index in the message.
  for (const auto& c : cases) {
    const CutResult r = cut_path_at(c.d, c.index, 0.5, 1);
    EXPECT_FALSE(r.ok) << c.d << " @" << c.index;
    EXPECT_TRUE(r.first.empty() && r.second.empty()) << c.d;
  }
}

TEST(ScissorCutTest, ArcHalvesMeetOnTheArc) {
  // Half circle of radius 10 about (10, 0): its middle is (10, -10).
  const CutResult r = cut_path_at("M0 0 A10 10 0 0 1 20 0", 1, 0.5, 1e6);
  // Scale 1e6 keeps the cut-off of coordinates well below the 1e-5 tolerance used here.
  ASSERT_TRUE(r.ok);
  const EditSegList first = parse_path_segs(r.first);
  const EditSegList second = parse_path_segs(r.second);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  // Arc coords are rx, ry, rotation, large-arc flag, sweep flag, x, y, so 3 and 4 are the flags
  // and 5 and 6 the end point.
  ASSERT_EQ(first[1].cmd, 'A');
  EXPECT_NEAR(first[1].coords[0], 10, 1e-5);
  EXPECT_EQ(first[1].coords[3], 0);  // a quarter turn is not a large arc
  EXPECT_EQ(first[1].coords[4], 1);
  EXPECT_NEAR(first[1].coords[5], 10, 1e-5);
  EXPECT_NEAR(first[1].coords[6], -10, 1e-5);
  // The second half must start where the first one ended, or the cut would open a gap.
  EXPECT_NEAR(second[0].coords[0], 10, 1e-5);
  EXPECT_NEAR(second[0].coords[1], -10, 1e-5);
  EXPECT_EQ(second[1].coords[5], 20);

  // Cutting three quarters of a full turn early leaves a large first half.
  const CutResult big = cut_path_at("M0 0 A10 10 0 1 1 10 10", 1, 0.9, 1e6);
  ASSERT_TRUE(big.ok);
  const EditSegList bf = parse_path_segs(big.first);
  const EditSegList bs = parse_path_segs(big.second);
  // 243 degrees is over 180, so the flag must be set; the 27 left over must clear it. Copying the
  // original flag to both halves would draw the second one the long way round.
  EXPECT_EQ(bf[1].coords[3], 1);  // 0.9 of 270 degrees turns more than half
  EXPECT_EQ(bs[1].coords[3], 0);
}

}  // namespace
}  // namespace svgscene

namespace svgscene {
namespace {

// Evaluates a cubic by its Bernstein weights. a is the start and c holds the six coords of a C
// segment: two control points, then the end. u = 0 gives a and u = 1 gives (c[4], c[5]).
Point bezier(const std::vector<double>& c, Point a, double u) {
  const double v = 1 - u;
  const double b0 = v * v * v, b1 = 3 * u * v * v, b2 = 3 * u * u * v, b3 = u * u * u;
  return {b0 * a.x + b1 * c[0] + b2 * c[2] + b3 * c[4], b0 * a.y + b1 * c[1] + b2 * c[3] + b3 * c[5]};
}

// The two halves of a cut cubic trace the original curve: the first half at
// u is the original at u·t, the second at t + u·(1 - t).
TEST(ScissorCutTest, CubicHalvesTraceTheOriginal) {
  // The fixed seed repeats the same curves on each run, so a failure can be reproduced.
  std::mt19937 rng(7);
  // Keeping t away from 0 and 1 gives both halves a real share of the curve.
  std::uniform_real_distribution<double> coord(-100, 100), param(0.05, 0.95);
  for (int run = 0; run < 50; ++run) {
    const Point a{coord(rng), coord(rng)};
    const std::vector<double> c{coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng)};
    const double t = param(rng);
    EditSegList segs{EditSeg{'M', {a.x, a.y}}, EditSeg{'C', c}};
    const std::string d = write_path_segs(segs);
    const std::vector<double> rc = parse_path_segs(d)[1].coords;  // as rounded by the writer
    const Point ra = edit_seg_end(parse_path_segs(d)[0]);
    const CutResult r = cut_path_at(d, 1, t, 1e6);
    ASSERT_TRUE(r.ok);
    const EditSegList first = parse_path_segs(r.first), second = parse_path_segs(r.second);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    // 0.125 is exact in binary, so the ninth sample lands on 1.0 and both end points of each half
    // are checked too.
    for (double u = 0; u <= 1.0; u += 0.125) {
      const Point p1 = bezier(first[1].coords, edit_seg_end(first[0]), u);
      const Point o1 = bezier(rc, ra, u * t);
      EXPECT_NEAR(p1.x, o1.x, 1e-4);
      EXPECT_NEAR(p1.y, o1.y, 1e-4);
      const Point p2 = bezier(second[1].coords, edit_seg_end(second[0]), u);
      const Point o2 = bezier(rc, ra, t + u * (1 - t));
      EXPECT_NEAR(p2.x, o2.x, 1e-4);
      EXPECT_NEAR(p2.y, o2.y, 1e-4);
    }
  }
}

}  // namespace
}  // namespace svgscene
