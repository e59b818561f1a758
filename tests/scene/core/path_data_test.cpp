/*
 * Checks the path data code from text to segments and back: reading a path string, writing
 * segments as text, reading point lists, and building outlines for basic shapes and parsed
 * elements. Most tests are tables of inputs and expected results, with a trace naming the failing
 * row. Parser rows compare segments field by field through two small builders, while shape tests
 * mainly compare the written text, so they also depend on the writer being right. Everything is
 * expected in absolute coordinates, whatever mix of relative or shorthand commands went in.
 */
#include "scene/core/path_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scene/core/reader.h"

namespace svgscene {
namespace {

// Fills the points in the order a segment type uses them, with the end point last: p1 for move and
// line, p2 for quad after one control, p3 for cubic after two. Points left out stay
// value-initialised, which is also how a close is expected to look.
PathSeg Seg(SegType t, Point p1 = {}, Point p2 = {}, Point p3 = {}) {
  PathSeg s;
  s.type = t;
  s.p1 = p1;
  s.p2 = p2;
  s.p3 = p3;
  return s;
}

// The end point of an arc sits in p1, as for a line. Radii are stored exactly as given, so a row
// can expect negative ones to survive reading.
PathSeg Arc(double rx, double ry, double rot, bool large, bool sweep, Point end) {
  PathSeg s = Seg(SegType::arc, end);
  s.rx = rx;
  s.ry = ry;
  s.rotation = rot;
  s.large_arc = large;
  s.sweep = sweep;
  return s;
}

// ---------------------------------------------------------------------------
// Reading

struct ParseCase {
  const char* d;
  // What must have been read before any error. A failing row still lists the segments completed up
  // to that point, and a command that lacks some of its numbers adds nothing.
  std::vector<PathSeg> segs;
  bool ok;
  // Byte offset where reading stopped, 0 on success. In "M 0 0 L 10" it is 10, the end of the
  // text, because the y value is missing; for an unknown letter it is the offset just after that
  // letter.
  std::size_t error_pos;
};

TEST(ParsePathDataTest, Table) {
  using enum SegType;
  // Shorthand controls are mirrored about the current point: after Q1 2 2 0, T4 0 gets the control
  // (2*2-1, 2*0-2) = (3, -2), and the next T mirrors that one again to (5, 2). Arc flags are
  // single characters needing no separator, so "0110 10" after the rotation reads as flag 0, flag
  // 1, then the end point 10 10.
  const ParseCase cases[] = {
      {"", {}, true, 0},
      {"   ", {}, true, 0},
      {"M 0 0 Z 5 5", {Seg(move, {0, 0}), Seg(close)}, false, 8},
      {"M10-20", {Seg(move, {10, -20})}, true, 0},
      {"M.5.5", {Seg(move, {0.5, 0.5})}, true, 0},
      {"M 1e2 0", {Seg(move, {100, 0})}, true, 0},
      {"M 0 0 10 10 20 20", {Seg(move, {0, 0}), Seg(line, {10, 10}), Seg(line, {20, 20})}, true, 0},
      {"m 10 10 5 5", {Seg(move, {10, 10}), Seg(line, {15, 15})}, true, 0},
      {"M 0 0 L 10", {Seg(move, {0, 0})}, false, 10},
      {"10 10", {}, false, 0},
      {"M 0 0 B 1", {Seg(move, {0, 0})}, false, 7},
      {"M0 0 a10 10 0 0110 10", {Seg(move, {0, 0}), Arc(10, 10, 0, false, true, {10, 10})}, true, 0},
      {"L 10 10", {Seg(line, {10, 10})}, true, 0},  // first command need not be a move
      {"M1 2 H5 V7 h1 v-2", {Seg(move, {1, 2}), Seg(line, {5, 2}), Seg(line, {5, 7}), Seg(line, {6, 7}),
                             Seg(line, {6, 5})}, true, 0},
      {"M0 0 C1 1 2 2 3 3 S5 5 6 6",
       {Seg(move, {0, 0}), Seg(cubic, {1, 1}, {2, 2}, {3, 3}), Seg(cubic, {4, 4}, {5, 5}, {6, 6})}, true, 0},
      {"M0 0 L1 1 S5 5 6 6",  // no previous cubic: first control is the current point
       {Seg(move, {0, 0}), Seg(line, {1, 1}), Seg(cubic, {1, 1}, {5, 5}, {6, 6})}, true, 0},
      {"M0 0 c1 1 2 2 3 3 s2 2 3 3",
       {Seg(move, {0, 0}), Seg(cubic, {1, 1}, {2, 2}, {3, 3}), Seg(cubic, {4, 4}, {5, 5}, {6, 6})}, true, 0},
      {"M0 0 Q1 2 2 0 T4 0 T6 0",
       {Seg(move, {0, 0}), Seg(quad, {1, 2}, {2, 0}), Seg(quad, {3, -2}, {4, 0}), Seg(quad, {5, 2}, {6, 0})},
       true, 0},
      {"M0 0 T2 0", {Seg(move, {0, 0}), Seg(quad, {0, 0}, {2, 0})}, true, 0},
      {"M0 0 q1 2 2 0 t2 0", {Seg(move, {0, 0}), Seg(quad, {1, 2}, {2, 0}), Seg(quad, {3, -2}, {4, 0})}, true, 0},
      {"M5 5 l1 0 z m1 1",  // after a close, relative moves start from the subpath start
       {Seg(move, {5, 5}), Seg(line, {6, 5}), Seg(close), Seg(move, {6, 6})}, true, 0},
      {"M0 0 A-5 -6 30 1,1 10,0", {Seg(move, {0, 0}), Arc(-5, -6, 30, true, true, {10, 0})}, true, 0},
      {"M0 0 a5 5 0 1 0 1 1 2 2 0 0 1 3 3",  // implicit arc repeat, relative end points
       {Seg(move, {0, 0}), Arc(5, 5, 0, true, false, {1, 1}), Arc(2, 2, 0, false, true, {4, 4})}, true, 0},
      {"M0 0 A5 5 0 2 0 1 1", {Seg(move, {0, 0})}, false, 12},  // bad flag byte
      {"M0 0 A5 5 0 1", {Seg(move, {0, 0})}, false, 13},        // flag missing at end
      {"M0 0 A5 5 0 1 0 1", {Seg(move, {0, 0})}, false, 17},
      {"M 1,2,3,4", {Seg(move, {1, 2}), Seg(line, {3, 4})}, true, 0},
      {"M 1,,2", {}, false, 4},
      {"M1 2e", {Seg(move, {1, 2})}, false, 4},  // "2" reads, then "e" cannot start a number
      {"Z", {Seg(close)}, true, 0},
      {"Z 1", {Seg(close)}, false, 2},
      {"M0 0L1 1e", {Seg(move, {0, 0}), Seg(line, {1, 1})}, false, 8},
      {"M 1 1 X", {Seg(move, {1, 1})}, false, 7},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.d);
    const PathData pd = parse_path_data(c.d);
    EXPECT_EQ(pd.ok, c.ok);
    EXPECT_EQ(pd.error_pos, c.error_pos);
    // Expected to be true for failed reads as well as successful ones.
    EXPECT_TRUE(pd.spare_flag);
    // Must stop the test on a mismatch, since the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ(pd.segs.size(), c.segs.size());
    for (std::size_t i = 0; i < c.segs.size(); ++i) EXPECT_EQ(pd.segs[i], c.segs[i]) << "segment " << i;
  }
}

TEST(ParsePathDataTest, HostileInputs) {
  // Numbers out of range, NaN arithmetic and very long inputs must not crash.
  PathData pd = parse_path_data("m 1e400 0 l -1e400 0 L 1e-400 5");
  ASSERT_TRUE(pd.ok);
  ASSERT_EQ(pd.segs.size(), 3u);
  EXPECT_TRUE(std::isinf(pd.segs[0].p1.x));
  EXPECT_TRUE(std::isnan(pd.segs[1].p1.x));
  EXPECT_EQ(pd.segs[2].p1.x, 0);

  std::string d = "M0 0";
  for (int i = 0; i < 200000; ++i) d += " l1 1";
  pd = parse_path_data(d);
  EXPECT_TRUE(pd.ok);
  // One move plus 200000 lines. The end point can be compared exactly because sums of whole
  // numbers this small have no rounding error in a double.
  EXPECT_EQ(pd.segs.size(), 200001u);
  EXPECT_EQ(pd.segs.back().p1, (Point{200000, 200000}));

  pd = parse_path_data(std::string(100000, ','));  // one comma skipped, the next one errs
  EXPECT_FALSE(pd.ok);
  EXPECT_EQ(pd.error_pos, 1u);
}

TEST(ParsePointsTest, PairsUntilFailure) {
  // A trailing number without a partner is dropped, and the pairs already read are kept. The
  // result carries no error status, so a caller cannot tell a short list from a broken one.
  EXPECT_EQ(parse_points("1,2 3,4 5"), (std::vector<Point>{{1, 2}, {3, 4}}));
  EXPECT_EQ(parse_points("1 2 x 3 4"), (std::vector<Point>{{1, 2}}));
  // Numbers may touch when the next character cannot continue the current one: "1e1-2" splits at
  // the minus sign into 10 and -2, and ".5.5" splits at the second dot.
  EXPECT_EQ(parse_points(" 1e1-2 .5.5 "), (std::vector<Point>{{10, -2}, {0.5, 0.5}}));
  EXPECT_TRUE(parse_points("").empty());
  EXPECT_TRUE(parse_points("abc").empty());
}

// ---------------------------------------------------------------------------
// Writing

TEST(PathDataToStringTest, Table) {
  // The writer repeats the letter for every segment and prints six significant digits. Hence
  // 1234567 becomes 1.23457e+06 while 999999 stays plain, and 0.0001 stays plain while 0.00001
  // turns into 1e-05.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"M 0 0 L 10 0", "M 0 0 L 10 0"},
      {"m 1 1 l 2 2", "M 1 1 L 3 3"},
      {"M10 20L30.5 40z", "M 10 20 L 30.5 40 Z"},
      {"M0 0 a5 5 0 0 1 10 20", "M 0 0 A 5 5 0 0 1 10 20"},
      {"M0 0 h1 v1 H0 V0", "M 0 0 L 1 0 L 1 1 L 0 1 L 0 0"},
      {"M0 0 Q1 2 3 4 C5 6 7 8 9 10", "M 0 0 Q 1 2 3 4 C 5 6 7 8 9 10"},
      {"M0 0 S1 1 2 2 T3 3", "M 0 0 C 0 0 1 1 2 2 Q 2 2 3 3"},
      {"M -0 -0", "M 0 0"},  // negative zero prints as 0
      {"M 1234567 0.00001", "M 1.23457e+06 1e-05"},
      {"M 999999 0.0001", "M 999999 0.0001"},
      {"M 0.1234567 -2.50", "M 0.123457 -2.5"},
      {"M 1 1 L 2", "M 1 1"},  // what was read before the error
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(path_data_to_string(parse_path_data(in)), want);
  }
}

TEST(PathDataToStringTest, NegativeZeroFromArithmeticAndUnknownTypes) {
  PathData pd;
  // Both coordinates are negative zero, one written directly and one produced by multiplication.
  pd.segs.push_back(Seg(SegType::move, {-0.0, 0.0 * -1}));
  PathSeg bad = Seg(SegType::line, {1, 1});
  bad.type = static_cast<SegType>(9);
  pd.segs.push_back(bad);  // skipped
  pd.segs.push_back(Seg(SegType::close));
  // The unknown segment must vanish whole, letter and numbers alike, without leaving a second
  // blank between its neighbours.
  EXPECT_EQ(path_data_to_string(pd), "M 0 0 Z");
}

TEST(PathDataToStringTest, NonFiniteNumbersStayReadable) {
  PathData pd;
  const double inf = std::numeric_limits<double>::infinity();
  pd.segs.push_back(Seg(SegType::move, {inf, -inf}));
  pd.segs.push_back(Seg(SegType::line, {std::nan(""), 1}));
  const std::string d = path_data_to_string(pd);
  // Infinities become the largest finite double with their sign, and NaN becomes 0. Rounding to
  // six digits gives a value slightly below that maximum, so it does not overflow when read again.
  EXPECT_EQ(d, "M 1.79769e+308 -1.79769e+308 L 0 1");
  const PathData back = parse_path_data(d);
  EXPECT_TRUE(back.ok);
  // Only the count is compared, as the original values cannot come back.
  EXPECT_EQ(back.segs.size(), 2u);
}

TEST(AppendCommandTest, SeparatesWithBlanks) {
  std::string out;
  append_command(out, 'M', {1, 2});
  append_command(out, 'Z', {});
  const double nums[] = {0.5, -3};
  // Passes a span over an array instead of a braced list; the format must be the same. The blank
  // goes in front of a command only when the string already holds something, so there is none at
  // the start or the end.
  append_command(out, 'L', std::span<const double>(nums));
  EXPECT_EQ(out, "M 1 2 Z L 0.5 -3");
}

TEST(PathDataRoundTripTest, WrittenTextReadsBackToSameSegments) {
  const char* inputs[] = {
      "M 10 20 L 30 40 Q 1 2 3 4 C 5 6 7 8 9 10 A 5 6 7 1 0 11 12 Z",
      "m1 1 c 1 2 3 4 5 6 s 1 1 2 2 q 1 1 2 2 t 3 3 a 1 1 0 0 0 5 5 z M 0.5 0.25",
  };
  for (const char* in : inputs) {
    SCOPED_TRACE(in);
    const PathData a = parse_path_data(in);
    const std::string text = path_data_to_string(a);
    const PathData b = parse_path_data(text);
    // Holds because the inputs, once relative and smooth commands are resolved, need no more than
    // six significant digits. An input with longer numbers would lose precision in the text and
    // fail here.
    EXPECT_EQ(a, b);
    EXPECT_EQ(path_data_to_string(b), text);
  }
}

TEST(SegmentEndTest, PerType) {
  EXPECT_EQ(segment_end(Seg(SegType::move, {1, 2})), (Point{1, 2}));
  EXPECT_EQ(segment_end(Arc(1, 1, 0, 0, 0, {3, 4})), (Point{3, 4}));
  EXPECT_EQ(segment_end(Seg(SegType::quad, {1, 2}, {5, 6})), (Point{5, 6}));
  EXPECT_EQ(segment_end(Seg(SegType::cubic, {1, 2}, {3, 4}, {7, 8})), (Point{7, 8}));
  // A close stores no end of its own, so the result is the origin even when p1 is set. Code that
  // needs the real position has to remember the start of the subpath.
  EXPECT_EQ(segment_end(Seg(SegType::close, {1, 2})), (Point{0, 0}));
}

// ---------------------------------------------------------------------------
// Shape outlines

TEST(RectPathTest, Corners) {
  // A radius of -1 stands for one that was not given; with both missing the corners are square and
  // no arcs are written.
  EXPECT_EQ(path_data_to_string(rect_path(1, 2, 10, 20, -1, -1)), "M 1 2 L 11 2 L 11 22 L 1 22 Z");
  EXPECT_TRUE(rect_path(0, 0, 0, 10, -1, -1).segs.empty());
  EXPECT_TRUE(rect_path(0, 0, 10, -1, -1, -1).segs.empty());
  // rx alone serves for ry.
  EXPECT_EQ(path_data_to_string(rect_path(0, 0, 100, 50, 5, -1)),
            "M 5 0 L 95 0 A 5 5 0 0 1 100 5 L 100 45 A 5 5 0 0 1 95 50 L 5 50 A 5 5 0 0 1 0 45 "
            "L 0 5 A 5 5 0 0 1 5 0 Z");
  // rx limited to half the width; ry = rx taken before limiting, then limited by the height.
  PathData big = rect_path(0, 0, 20, 100, 50, -1);
  // Move, four lines, four arcs and close. With rx 10 on a width of 20 and ry 50 on a height of
  // 100, all four straight edges shrink to zero length, yet their lines are still written, so
  // index 2 remains the first corner arc.
  ASSERT_EQ(big.segs.size(), 10u);
  EXPECT_EQ(big.segs[2].rx, 10);
  EXPECT_EQ(big.segs[2].ry, 50);
  // rx = 0 counts as not given: both radii are 5.
  PathData r0 = rect_path(0, 0, 100, 50, 0, 5);
  ASSERT_EQ(r0.segs.size(), 10u);
  EXPECT_EQ(r0.segs[2].rx, 5);
  EXPECT_EQ(r0.segs[2].ry, 5);
  EXPECT_TRUE(r0.segs[2].sweep);
  EXPECT_FALSE(r0.segs[2].large_arc);
}

TEST(ShapePathTest, EllipseCircleLinePoly) {
  // Starts at the rightmost point, 10 + 5 = 15, and uses two half arcs through 5. A single arc
  // could not do it, because an arc whose start equals its end draws nothing.
  EXPECT_EQ(path_data_to_string(ellipse_path(10, 20, 5, 3)), "M 15 20 A 5 3 0 0 1 5 20 A 5 3 0 0 1 15 20 Z");
  EXPECT_TRUE(circle_path(0, 0, 0).segs.empty());
  EXPECT_TRUE(ellipse_path(0, 0, 5, 0).segs.empty());
  EXPECT_EQ(path_data_to_string(line_path(1, 1, 1, 1)), "M 1 1 L 1 1");  // zero length kept
  EXPECT_TRUE(poly_path({}, true).segs.empty());
  EXPECT_EQ(path_data_to_string(poly_path({{1, 2}}, true)), "M 1 2 Z");
  EXPECT_EQ(path_data_to_string(poly_path({{1, 2}, {3, 4}}, false)), "M 1 2 L 3 4");
}

TEST(ShapePathDataTest, EachElementKind) {
  // Covers missing attributes and odd values too: "10px" reads as 10, ry alone also sets rx,
  // absent line coordinates count as 0, and a circle or ellipse lacking a radius gives an empty
  // path.
  const Document doc = parse_document(
      "<svg>"
      "<path d='m1 1 l2 2'/>"
      "<path/>"
      "<rect x='1' y='2' width='10px' height='20'/>"
      "<rect width='100' height='50' ry='5'/>"
      "<circle cx='5' cy='5' r='2'/>"
      "<circle cx='5' cy='5'/>"
      "<ellipse cx='0' cy='0' rx='4' ry='2'/>"
      "<ellipse rx='4'/>"
      "<line x2='3' y2='4'/>"
      "<polyline points='0,0 1,1 2'/>"
      "<polygon points='0,0 1,1 2,0'/>"
      "<image x='1' y='1' width='2' height='3' rx='1'/>"
      "<g/><svg:rect width='4' height='4'/><text>x</text>"
      "</svg>");
  ASSERT_EQ(doc.root.children.size(), 1u);
  // Refers into doc, which therefore has to outlive it.
  const auto& kids = doc.root.children[0].children;
  // Matched to the children by position, so adding an element above needs an entry at the same
  // place here.
  const char* want[] = {
      "M 1 1 L 3 3",
      "",
      "M 1 2 L 11 2 L 11 22 L 1 22 Z",
      "M 5 0 L 95 0 A 5 5 0 0 1 100 5 L 100 45 A 5 5 0 0 1 95 50 L 5 50 A 5 5 0 0 1 0 45 L 0 5 A 5 5 0 0 1 5 0 Z",
      "M 7 5 A 2 2 0 0 1 3 5 A 2 2 0 0 1 7 5 Z",
      "",
      "M 4 0 A 4 2 0 0 1 -4 0 A 4 2 0 0 1 4 0 Z",
      "",
      "M 0 0 L 3 4",
      "M 0 0 L 1 1",
      "M 0 0 L 1 1 L 2 0 Z",
      "M 1 1 L 3 1 L 3 4 L 1 4 Z",  // image: its box, rx ignored
      "",
      "M 0 0 L 4 0 L 4 4 L 0 4 Z",  // prefixed name has the rect kind
      "",
  };
  ASSERT_EQ(kids.size(), std::size(want));
  for (std::size_t i = 0; i < kids.size(); ++i) {
    SCOPED_TRACE(kids[i].name + " #" + std::to_string(i));
    EXPECT_EQ(path_data_to_string(shape_path_data(kids[i])), want[i]);
  }
  EXPECT_TRUE(shape_path_data(doc.root).segs.empty());                       // document node
  EXPECT_TRUE(shape_path_data(kids[14].children.at(0)).segs.empty());        // text node
  // The temporary document is gone after this statement, but bad holds its own segments. The
  // failed status of the path text must come through together with the move read before the error.
  const PathData bad = shape_path_data(parse_document("<path d='M0 0 L5'/>").root.children.at(0));
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.segs.size(), 1u);
}

}  // namespace
}  // namespace svgscene
