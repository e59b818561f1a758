/*
 * Checks the conversion of path data into contours of cubic segments, the way back, and the
 * mapping of contours through a point function. Lines, quadratics and arcs all become cubics, and
 * segments that still have the shape of a line come back as line commands. Mapping cuts segments
 * into pieces by an estimated length before it moves the points, so that a bending function can be
 * followed closely. Converting back is part of most tests because the command letters show what
 * was recognized.
 */
#include "scene/effects/cubic_contour.h"

#include <gtest/gtest.h>

#include <cmath>

namespace svgscene {
namespace {

PathData cubic_contour_pd(std::string_view d) { return parse_path_data(d); }

std::string types(const PathData& p) {
  std::string out;
  // The letters are indexed by the numeric value of the segment type, so they have to stay in the
  // order of that enumeration.
  for (const PathSeg& s : p.segs) out += "MLQCAZ"[static_cast<int>(s.type)];
  return out;
}

void cubic_contour_expect_point(Point p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
}

TEST(CubicContours, ClosedPolygonRoundTripsWithoutItsClosingEdge) {
  const auto contours = to_cubic_contours(cubic_contour_pd("M0 0 L10 0 L10 10 Z"));
  ASSERT_EQ(contours.size(), 1u);
  EXPECT_TRUE(contours[0].closed);
  ASSERT_EQ(contours[0].segments.size(), 3u);
  // Z contributes a real third segment, from (10,10) back to the start.
  const CubicSegment& closing = contours[0].segments[2];
  cubic_contour_expect_point(closing.p0, 10, 10);
  // A line is raised to a cubic with its controls at the thirds: from (10,10) to (0,0) the first
  // one lies at 20/3.
  cubic_contour_expect_point(closing.p1, 20.0 / 3, 20.0 / 3);
  cubic_contour_expect_point(closing.p3, 0, 0);
  const PathData back = from_cubic_contours(contours);
  // The closing edge is not written as an L, since Z already draws it; otherwise a round trip
  // would add a segment.
  EXPECT_EQ(types(back), "MLLZ");
  cubic_contour_expect_point(back.segs[2].p1, 10, 10);
}

TEST(CubicContours, SegmentKindsAndDegenerates) {
  struct Case {
    const char* d;
    std::size_t contours;
    const char* back;  // command letters after converting back
  };
  // Subpaths without any drawn segment produce no contour. The arc is a half circle of radius 10
  // and takes two cubics. A cubic with controls outside its chord runs back over itself, so
  // turning it into a line would lose part of its course.
  const Case cases[] = {
      {"M0 0 L1e-10 0", 0, ""},                 // too short a line vanishes
      {"M5 5 C5 5 5 5 5 5", 1, "MC"},           // a point-like cubic stays a cubic
      {"M0 0 M10 10 L20 10 L20 20", 1, "MLL"},  // only the second move's subpath
      {"M3 3", 0, ""},
      {"M3 3 Z", 0, ""},
      {"M0 0 L10 0 Z L0 10", 2, "MLZML"},  // a line after Z starts at the subpath start
      {"M0 0 A10 10 0 0 1 20 0", 1, "MCC"},
      {"M0 0 C15 0 -5 0 10 0", 1, "MC"},  // controls on the chord line but beyond its ends
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    const auto contours = to_cubic_contours(cubic_contour_pd(c.d));
    EXPECT_EQ(contours.size(), c.contours);
    EXPECT_EQ(types(from_cubic_contours(contours)), c.back);
  }
}

TEST(CubicContours, QuadraticIsRaisedToCubic) {
  const auto contours = to_cubic_contours(cubic_contour_pd("M0 0 Q5 10 10 0"));
  ASSERT_EQ(contours.size(), 1u);
  ASSERT_EQ(contours[0].segments.size(), 1u);
  const CubicSegment& s = contours[0].segments[0];
  // The controls lie two thirds of the way from the ends to the quadratic control: 2/3 * (5,10) =
  // (10/3, 20/3), and the other one mirrors it at x = 20/3.
  cubic_contour_expect_point(s.p1, 10.0 / 3, 20.0 / 3);
  cubic_contour_expect_point(s.p2, 20.0 / 3, 20.0 / 3);
  cubic_contour_expect_point(s.p3, 10, 0);
  EXPECT_FALSE(contours[0].closed);
}

TEST(CubicContours, MapSplitsByLengthAndCapsPieces) {
  const auto line = to_cubic_contours(cubic_contour_pd("M0 0 L10 0"));
  const auto identity = [](const Point& p) { return p; };
  const auto mapped = map_contours(line, identity, 1);
  ASSERT_EQ(mapped.size(), 1u);
  // The estimated length is 20, and with a piece length of 1 that makes 20 pieces of 0.5 units.
  ASSERT_EQ(mapped[0].segments.size(), 20u);  // chord 10 + control polygon 10
  const PathData back = from_cubic_contours(mapped);
  // The pieces keep their controls on the chord, so they are still recognized as lines.
  EXPECT_EQ(types(back), "M" + std::string(20, 'L'));
  for (std::size_t i = 1; i < back.segs.size(); ++i) {
    EXPECT_NEAR(back.segs[i].p1.x, 0.5 * static_cast<double>(i), 1e-9);
    EXPECT_NEAR(back.segs[i].p1.y, 0, 1e-12);
  }
  // 20 / 0.001 would ask for 20000 pieces; the limit is 64 for a segment.
  EXPECT_EQ(map_contours(line, identity, 0.001)[0].segments.size(), 64u);
  // A piece length of zero or NaN cannot be divided by in a meaningful way, so the segment stays
  // whole.
  EXPECT_EQ(map_contours(line, identity, 0)[0].segments.size(), 1u);
  EXPECT_EQ(map_contours(line, identity, NAN)[0].segments.size(), 1u);

  // Every point passes through the function; the closed flag survives.
  const auto square = to_cubic_contours(cubic_contour_pd("M0 0 L10 0 L10 10 Z"));
  // The piece length of 100 exceeds the estimate of all three edges, so nothing is split and the
  // indexes below match the corners.
  const auto moved = map_contours(square, [](const Point& p) { return Point{p.x + 100, p.y}; }, 100);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_TRUE(moved[0].closed);
  cubic_contour_expect_point(moved[0].segments[0].p0, 100, 0);
  cubic_contour_expect_point(moved[0].segments[2].p3, 100, 0);
}

TEST(CubicContours, SplitPiecesJoinAndFollowTheCurve) {
  const auto curve = to_cubic_contours(cubic_contour_pd("M0 0 C0 40 60 40 60 0"));
  const auto pieces = map_contours(curve, [](const Point& p) { return p; }, 10);
  ASSERT_EQ(pieces.size(), 1u);
  const auto& segs = pieces[0].segments;
  ASSERT_GT(segs.size(), 2u);
  // The joints are compared exactly: neighbouring pieces must share the same point, or converting
  // back could leave gaps.
  for (std::size_t i = 1; i < segs.size(); ++i) EXPECT_EQ(segs[i].p0, segs[i - 1].p3);
  // Equal parameter steps: the middle joint of an even split is the curve's t = 1/2.
  if (segs.size() % 2 == 0) cubic_contour_expect_point(segs[segs.size() / 2].p0, 30, 30);
  cubic_contour_expect_point(segs.back().p3, 60, 0);
}

}  // namespace
}  // namespace svgscene
