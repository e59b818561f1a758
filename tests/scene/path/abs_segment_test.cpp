/*
 * Checks the conversion of parsed path segments into absolute records, the text of those records
 * with numbers cut to a grid, and the change of an arc from end-point form to centre form. Path
 * text goes through parse_path_segs and then to_absolute_segments, which resolves the S and T
 * shorthands. The arc tests fill a record by hand and pass the start point separately, as
 * arc_to_center requires.
 */
#include "scene/path/abs_segment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "scene/path/arc_center.h"

namespace svgscene {
namespace {

// An ASSERT_ macro cannot be used in a function that returns a value, so a failed conversion is
// reported and the vector is returned anyway.
std::vector<AbsSegment> records(const char* d) {
  std::vector<AbsSegment> out;
  EXPECT_TRUE(to_absolute_segments(parse_path_segs(d), out)) << d;
  return out;
}

TEST(AbsSegmentTest, ShorthandCurvesResolve) {
  auto r = records("M0 0 S10 10 20 0");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].cmd, 'C');
  EXPECT_EQ(r[1].x1, 0);  // no preceding curve: the current point
  EXPECT_EQ(r[1].y1, 0);
  EXPECT_EQ(r[1].x2, 10);
  EXPECT_EQ(r[1].x, 20);

  r = records("M0 0 C0 10 10 10 10 0 S20 -10 20 0 S30 10 30 0");
  EXPECT_EQ(r[2].cmd, 'C');
  // The control point (10,10) mirrored about the end (10,0) gives (10,-10).
  EXPECT_EQ(r[2].x1, 10);
  EXPECT_EQ(r[2].y1, -10);
  EXPECT_EQ(r[3].x1, 20);  // reflects the converted S before it
  EXPECT_EQ(r[3].y1, 10);

  r = records("M0 0 Q5 5 10 0 T20 0 T30 0");
  EXPECT_EQ(r[2].cmd, 'Q');
  // The control (5,5) mirrored about (10,0) gives (15,-5). The second T mirrors that derived point
  // about (20,0) and gets (25,5), so resolved controls must be carried along.
  EXPECT_EQ(r[2].x1, 15);
  EXPECT_EQ(r[2].y1, -5);
  EXPECT_EQ(r[3].x1, 25);
  EXPECT_EQ(r[3].y1, 5);

  r = records("M0 0 T10 0 L5 5 S1 1 2 2");  // T after M, S after a line: current point
  EXPECT_EQ(r[1].x1, 0);
  EXPECT_EQ(r[3].x1, 5);
  EXPECT_EQ(r[3].y1, 5);

  r = records("M1 1 Q5 5 10 0 Z T3 3");  // a close clears the reflection
  EXPECT_EQ(r[2].cmd, 'Z');
  // The close record carries the start of the subpath, (1,1), which becomes the current point for
  // the T after it.
  EXPECT_EQ(r[2].x, 1);
  EXPECT_EQ(r[2].y, 1);
  EXPECT_EQ(r[3].x1, 1);
  EXPECT_EQ(r[3].y1, 1);
}

TEST(AbsSegmentTest, ArcFields) {
  // A flag other than 0 or 1 ends the data there.
  EXPECT_EQ(records("M0 0 A5 6 30 2 0 10 0").size(), 1u);
  const auto r = records("M0 0 A5 6 30 1 0 10 0");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].cmd, 'A');
  EXPECT_EQ(r[1].rx, 5);
  EXPECT_EQ(r[1].ry, 6);
  EXPECT_EQ(r[1].rotation, 30);
  EXPECT_EQ(r[1].large_arc, 1);
  EXPECT_EQ(r[1].sweep, 0);
  EXPECT_EQ(r[1].x, 10);
}

TEST(AbsSegmentTest, FailuresLeaveTheOutputUntouched) {
  // The last two lists are built by hand: H and a lower-case l are refused, so the input must
  // already be expanded to absolute commands. Their valid M comes first, which would expose a
  // conversion that writes output as it goes.
  const std::vector<EditSegList> bad = {
      parse_path_segs("L5 5 M0 0"),
      parse_path_segs("Z M0 0"),
      {{'M', {0, 0}}, {'H', {5}}},
      {{'M', {0, 0}}, {'l', {5, 5}}},
  };
  for (const EditSegList& segs : bad) {
    std::vector<AbsSegment> out(3);
    // This marker and the count of three show whether a refused call touched the caller's vector.
    out[0].x = 42;
    EXPECT_FALSE(to_absolute_segments(segs, out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].x, 42);
  }
  std::vector<AbsSegment> out(2);
  // An empty list is a success, not a failure, and it clears what the vector held.
  EXPECT_TRUE(to_absolute_segments({}, out));
  EXPECT_TRUE(out.empty());
}

TEST(AbsSegmentTest, GridNumberText) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x, s;
    const char* text;
  };
  // The number is multiplied by the scale, cut toward zero and divided again: 2.3 at 4 gives 9.2,
  // then 9, then 2.25, and -2.3 gives -2.25. Infinity, NaN and a scale of zero give "0", and a
  // small negative must not come out as "-0".
  const Case cases[] = {
      {2.3, 4, "2.25"},  {-2.3, 4, "-2.25"}, {0.1, 4, "0"},     {12.9, 1, "12"},   {-12.9, 1, "-12"},
      {3e-7, 1, "0"},    {1e16, 1, "1e+16"}, {2.5e17, 2, "2.5e+17"},  // numeric truncation, not digits of the text
      {inf, 1, "0"},     {std::nan(""), 4, "0"}, {5, 0, "0"},   {0.123456, 1000, "0.123"},
      {-0.0001, 1, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(grid_number_text(c.x, c.s), c.text) << c.x << " @" << c.s;
}

TEST(AbsSegmentTest, RecordTexts) {
  const auto r = records("M0.3 1.7 L2.2 3.9 Q1 2 3 4 C1 2 3 4 5 6 A5 5 30 1 1 10.6 0 Z");
  std::string all;
  for (const AbsSegment& rec : r) all += segment_record_text(rec, 1);
  // Commands follow one another without a separator, and 3.9 is cut to 3, not rounded to 4.
  EXPECT_EQ(all, "M0,1L2,3Q1,2 3,4C1,2 3,4 5,6A5,5 30 1,1 10,0Z");
  AbsSegment other;
  other.cmd = 'S';
  EXPECT_EQ(segment_record_text(other, 1), "");
  AbsSegment arc = r[4];
  arc.large_arc = 0;
  // At scale 2 the end 10.6 becomes 21.2, then 21, then 10.5.
  EXPECT_EQ(segment_record_text(arc, 2), "A5,5 30 0,1 10.5,0");
}

// ---------------------------------------------------------------------------

TEST(ArcCenterTest, HalfCircle) {
  AbsSegment arc;
  arc.cmd = 'A';
  arc.rx = arc.ry = 1;
  arc.sweep = 1;
  arc.x = 2;
  arc.y = 0;
  // The chord from (0,0) to (2,0) is a full diameter of the unit circle, so the centre is (1,0)
  // and the start lies at angle pi.
  ArcCenter c = arc_to_center(arc, 0, 0);
  ASSERT_TRUE(c.valid);
  EXPECT_NEAR(c.cx, 1, 1e-12);
  EXPECT_NEAR(c.cy, 0, 1e-12);
  EXPECT_NEAR(c.theta1, kPi, 1e-12);
  EXPECT_NEAR(c.dtheta, kPi, 1e-12);
  EXPECT_EQ(c.sweep, 1);

  arc.sweep = 0;
  c = arc_to_center(arc, 0, 0);
  EXPECT_NEAR(c.dtheta, -kPi, 1e-12);

  arc.sweep = 1;
  arc.rx = arc.ry = 0.5;  // too small: scaled up by sqrt(4)
  c = arc_to_center(arc, 0, 0);
  ASSERT_TRUE(c.valid);
  EXPECT_NEAR(c.rx, 1, 1e-12);
  EXPECT_NEAR(c.ry, 1, 1e-12);

  arc.rx = -1;  // negative radii count by their size
  arc.ry = -1;
  c = arc_to_center(arc, 0, 0);
  EXPECT_NEAR(c.rx, 1, 1e-12);
  EXPECT_NEAR(c.cx, 1, 1e-12);
}

TEST(ArcCenterTest, Invalid) {
  AbsSegment arc;
  arc.cmd = 'A';
  arc.rx = 0;
  arc.ry = 1;
  arc.x = 2;
  EXPECT_FALSE(arc_to_center(arc, 0, 0).valid);
  arc.rx = 1;
  // An end point this close to the start counts as the same point, which leaves no arc to centre.
  arc.x = 5e-10;
  EXPECT_FALSE(arc_to_center(arc, 0, 0).valid);
}

// The centre form reproduces both end points for arbitrary arcs.
TEST(ArcCenterTest, EndPointsRoundTrip) {
  // The fixed seed repeats the same arcs on each run, so a failure can be reproduced.
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> coord(-50, 50), radius(1, 80), angle(-180, 180);
  for (int i = 0; i < 500; ++i) {
    AbsSegment arc;
    arc.cmd = 'A';
    arc.rx = radius(rng);
    arc.ry = radius(rng);
    arc.rotation = angle(rng);
    // The two low bits of i walk through all four combinations of the flags.
    arc.large_arc = i & 1;
    arc.sweep = (i >> 1) & 1;
    arc.x = coord(rng);
    arc.y = coord(rng);
    const double x1 = coord(rng), y1 = coord(rng);
    const ArcCenter c = arc_to_center(arc, x1, y1);
    ASSERT_TRUE(c.valid);
    // Evaluates the ellipse at parameter t: scale by the radii, rotate by phi, then shift to the
    // centre.
    auto at = [&](double t) {
      const double ex = c.rx * std::cos(t), ey = c.ry * std::sin(t);
      return Point{c.cx + std::cos(c.phi) * ex - std::sin(c.phi) * ey, c.cy + std::sin(c.phi) * ex + std::cos(c.phi) * ey};
    };
    const Point s = at(c.theta1), e = at(c.theta1 + c.dtheta);
    // Scaled-up radii put the angles where the arccosine is least precise.
    EXPECT_NEAR(s.x, x1, 1e-4);
    EXPECT_NEAR(s.y, y1, 1e-4);
    EXPECT_NEAR(e.x, arc.x, 1e-4);
    EXPECT_NEAR(e.y, arc.y, 1e-4);
    // The sign of the swept angle carries the direction, so it must agree with the flag.
    EXPECT_EQ(c.dtheta > 0, arc.sweep == 1);
    EXPECT_LE(std::fabs(c.dtheta), 2 * kPi + 1e-12);
  }
}

}  // namespace
}  // namespace svgscene
