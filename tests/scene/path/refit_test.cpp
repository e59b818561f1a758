/*
 * Checks the simplifying of path text, which splits each subpath at its corners and replaces a run
 * of segments with fewer ones that stay within a tolerance. Most cases compare text for text; the
 * half circle checks the number of curves and the end points instead. The last two tests call the
 * tangent and run helpers directly for their degenerate cases.
 */
#include "scene/path/refit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace svgscene {
namespace {

TEST(RefitPathTest, Table) {
  // The point 0.05 off the line is within the tolerance of 0.1 and disappears. The quadratic's
  // controls lie two thirds of the way to (3,3): (2,2) from the start and (4,2) from the end. In
  // the last case M5,0 is in the middle of a side, so the loop starts at (10,0) instead and Z
  // draws that whole side.
  struct Case {
    const char* name;
    const char* d;
    double tolerance;
    const char* expected;
  } cases[] = {
      {"nearly collinear lines", "M0,0 L10,0 L20,0.05 L30,0", 0.1, "M0,0 L30,0"},
      {"tolerance not positive", "M0,0 L10,0 L20,0.05 L30,0", 0, "M0,0 L10,0 L20,0.05 L30,0"},
      {"square unchanged", "M0,0 L10,0 L10,10 L0,10 Z", 0.1, "M0,0 L10,0 L10,10 L0,10 Z"},
      {"square closed by its last line", "M0,0 L10,0 L10,10 L0,10 L0,0 Z", 0.1, "M0,0 L10,0 L10,10 L0,10 Z"},
      {"zero-length line removed", "M0,0 L10,0 L10,0 L10,10", 0.1, "M0,0 L10,0 L10,10"},
      {"only zero-length segments kept", "M5,5 L5,5 L5.0001,5", 0.1, "M5,5 L5,5 L5,5"},
      {"corner breaks the run", "M0,0 L10,0 L10,10 L10,20", 0.1, "M0,0 L10,0 L10,20"},
      {"quadratic stored as cubic", "M0,0 Q3,3 6,0", 0.1, "M0,0 C2,2 4,2 6,0"},
      {"rounded to thousandths", "M0.0004,1.2346 L10.1234,0", 0.1, "M0,1.235 L10.123,0"},
      {"implicit lines after M", "M0 0 10 0 10 10", 0.1, "M0,0 L10,0 L10,10"},
      {"subpaths joined by a blank", "M0,0 L1,0 M5,5 L6,5 Z", 0.1, "M0,0 L1,0 M5,5 L6,5 Z"},
      {"closed loop starts at its first corner", "M5,0 L10,0 L10,10 L0,10 L0,0 Z", 0.1,
       "M10,0 L10,10 L0,10 L0,0 Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(refit_path_d(c.d, c.tolerance), c.expected) << c.name;
}

// The reader accepts a narrow form only. Relative commands, arcs, H and a command letter without a
// blank before it all make it hand back the input exactly.
TEST(RefitPathTest, UnreadableInputReturnedUnchanged) {
  for (const char* d : {"", "M0 0 A5 5 0 0 1 10 0", "m0 0 l10 0", "M0,0L10,0", "M0 0 L10", "10 20", "M0 0 Z 5 5",
                        "L1 1", "M0 0 H10", "M0 0 L1 nan", "M0 0 L1 -inf", "Z", "M0 0 L1 1 x"})
    EXPECT_EQ(refit_path_d(d, 0.1), d) << d;
}

// A half circle drawn as many short cubics comes back as fewer cubics that
// stay on the circle.
TEST(RefitPathTest, SmoothRunOfCurvesRefitted) {
  const int pieces = 12;
  const double r = 100;
  std::string d = "M100,0";
  for (int k = 0; k < pieces; ++k) {
    const double a0 = kPi * k / pieces, a1 = kPi * (k + 1) / pieces;
    // This is the usual handle length for a circular arc, 4/3 tan(angle / 4) times the radius. For
    // 15 degrees and radius 100 it is about 8.74.
    const double h = 4.0 / 3.0 * std::tan((a1 - a0) / 4) * r;
    const double x0 = r * std::cos(a0), y0 = r * std::sin(a0), x1 = r * std::cos(a1), y1 = r * std::sin(a1);
    d += " C" + std::to_string(x0 - h * std::sin(a0)) + "," + std::to_string(y0 + h * std::cos(a0)) + " " +
         std::to_string(x1 + h * std::sin(a1)) + "," + std::to_string(y1 - h * std::cos(a1)) + " " +
         std::to_string(x1) + "," + std::to_string(y1);
  }
  const std::string out = refit_path_d(d, 0.1);
  int curves = 0;
  for (std::size_t i = out.find(" C"); i != std::string::npos; i = out.find(" C", i + 1)) ++curves;
  EXPECT_GE(curves, 1);
  EXPECT_LT(curves, pieces) << out;
  EXPECT_EQ(out.rfind("M100,0 C", 0), 0u) << out;
  // The end of a run is an original point and must not move; the text compared is seven characters
  // long.
  EXPECT_EQ(out.substr(out.size() - 7), " -100,0") << out;
}

TEST(RefitPathTest, Tangents) {
  // A segment holds a line flag, two control points and its end. The start is not stored, so the
  // tangent helpers take it as an argument.
  const RefitSegment curve{false, {0, 0}, {10, 0}, {10, 0}};
  // Second control on the end: fall back to the first control point.
  const RefitTangent e = end_tangent(curve, {0, 0});
  EXPECT_DOUBLE_EQ(e.unit.x, 1);
  EXPECT_DOUBLE_EQ(e.length, 10);
  // First control on the start: fall back to the second control point.
  const RefitTangent s = start_tangent(curve, {0, 0});
  EXPECT_DOUBLE_EQ(s.unit.x, 1);
  // A segment without length has no direction, so the result is a zero vector and not the NaN that
  // dividing by its length would give.
  const RefitTangent zero = start_tangent(RefitSegment{true, {}, {}, {0, 0}}, {0, 0});
  EXPECT_EQ(zero.unit, (Point{0, 0}));
  EXPECT_EQ(zero.length, 0);
}

TEST(RefitPathTest, RunCopiesWhatItCannotImprove) {
  std::vector<RefitSegment> out;
  refit_run({0, 0}, {}, {0, 0}, out, 0.1);
  EXPECT_TRUE(out.empty());
  // The middle point lies 5 off the chord, far beyond the tolerance of 0.1, so both lines are
  // copied as they are.
  const std::vector<RefitSegment> zig{{true, {}, {}, {10, 5}}, {true, {}, {}, {20, 0}}};
  refit_run({0, 0}, zig, {20, 0}, out, 0.1);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].end, (Point{20, 0}));
}

}  // namespace
}  // namespace svgscene
