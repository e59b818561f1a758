#include "scene/core/path_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scene/core/reader.h"

namespace svgscene {
namespace {

void ExpectRectNear(const Rect& r, const Rect& want, double eps = 1e-9) {
  EXPECT_NEAR(r.xmin, want.xmin, eps);
  EXPECT_NEAR(r.ymin, want.ymin, eps);
  EXPECT_NEAR(r.xmax, want.xmax, eps);
  EXPECT_NEAR(r.ymax, want.ymax, eps);
}

Rect Bbox(const char* d) { return path_bbox(parse_path_data(d)); }

// ---------------------------------------------------------------------------
// Arcs

TEST(ArcToCubicsTest, DegenerateCases) {
  std::vector<Cubic> out;
  arc_to_cubics({3, 4}, false, true, {3, 4}, out, 5, 5, 0);
  EXPECT_TRUE(out.empty());  // start equals end

  arc_to_cubics({0, 0}, false, true, {9, 3}, out, 0, 5, 0);
  ASSERT_EQ(out.size(), 1u);  // zero radius: a straight cubic
  EXPECT_EQ(out[0], (Cubic{{0, 0}, {3, 1}, {6, 2}, {9, 3}}));

  out.clear();
  arc_to_cubics({0, 0}, false, true, {9, 3}, out, 5, 0, 0);
  EXPECT_EQ(out.size(), 1u);
}

TEST(ArcToCubicsTest, SmallRadiiScaleUpToHalfCircle) {
  std::vector<Cubic> out;
  arc_to_cubics({0, 0}, false, true, {10, 0}, out, 1, 1, 0);
  ASSERT_EQ(out.size(), 2u);  // half a turn: two quarter pieces
  EXPECT_NEAR(out[0].p0.x, 0, 1e-12);  // computed on the ellipse
  EXPECT_NEAR(out[0].p0.y, 0, 1e-12);
  EXPECT_EQ(out[1].p3, (Point{10, 0}));  // the end point is exact
  // The joint is the top of the circle of radius 5 about (5, 0); sweep 1 goes
  // through negative y (the y axis points down).
  EXPECT_NEAR(out[0].p3.x, 5, 1e-9);
  EXPECT_NEAR(out[0].p3.y, -5, 1e-9);
  // Every curve point stays close to the circle.
  for (const Cubic& c : out)
    for (double t = 0; t <= 1; t += 0.125)
      EXPECT_NEAR(point_distance(cubic_point(c, t), {5, 0}), 5, 0.01);

  std::vector<Cubic> neg;  // negative radii behave as their absolute values
  arc_to_cubics({0, 0}, false, true, {10, 0}, neg, -1, -1, 0);
  EXPECT_EQ(neg, out);
}

struct ArcFlagCase {
  bool large;
  bool sweep;
  std::size_t pieces;
  double mid_y_sign;  // side of the chord the arc's middle lies on
};

TEST(ArcToCubicsTest, FlagsPickOneOfFourArcs) {
  // Radius 10, chord 10: the small arc spans 60 degrees, the large one 300.
  const ArcFlagCase cases[] = {
      {false, true, 1, -1},
      {false, false, 1, +1},
      {true, true, 4, -1},  // the long way round, still over the top
      {true, false, 4, +1},
  };
  for (const ArcFlagCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.large) + std::to_string(c.sweep));
    std::vector<Cubic> out;
    arc_to_cubics({0, 0}, c.large, c.sweep, {10, 0}, out, 10, 10, 0);
    ASSERT_EQ(out.size(), c.pieces);
    const Cubic& mid = out[out.size() / 2];
    const Point m = cubic_point(mid, out.size() == 1 ? 0.5 : 0.0);
    EXPECT_GT(m.y * c.mid_y_sign, 0);
    EXPECT_EQ(out.back().p3, (Point{10, 0}));
  }
}

TEST(ArcToCubicsTest, RotatedEllipseAndNonFiniteInput) {
  // An ellipse with rx 10, ry 5 turned by 90 degrees: from (0,0) to (0,20)
  // is a half ellipse whose widest point is 5 to the side.
  std::vector<Cubic> out;
  arc_to_cubics({0, 0}, false, true, {0, 20}, out, 10, 5, 90);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(std::fabs(out[0].p3.x), 5, 1e-9);
  EXPECT_NEAR(out[0].p3.y, 10, 1e-9);
  // rotation modulo 360
  std::vector<Cubic> out2;
  arc_to_cubics({0, 0}, false, true, {0, 20}, out2, 10, 5, 450);
  ASSERT_EQ(out2.size(), 2u);
  EXPECT_NEAR(out2[0].p3.x, out[0].p3.x, 1e-9);

  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  const double radii[][3] = {{inf, 5, 0}, {nan, 5, 0}, {5, 5, inf}, {1e308, 1e308, 0}};
  for (const auto& r : radii) {
    std::vector<Cubic> o;
    arc_to_cubics({0, 0}, true, true, {10, 0}, o, r[0], r[1], r[2]);
    EXPECT_GE(o.size(), 1u);
    EXPECT_LE(o.size(), 4u);
  }
  std::vector<Cubic> o;
  arc_to_cubics({0, 0}, true, true, {inf, 0}, o, 5, 5, 0);
  EXPECT_EQ(o.size(), 1u);
}

// ---------------------------------------------------------------------------
// Cubics and bounds

TEST(CubicExtremaTest, Table) {
  struct Case {
    double a, b, c, d;
    std::vector<double> want;
  };
  const Case cases[] = {
      {0, 10, 10, 0, {0.5}},
      {0, 1, 2, 3, {}},        // linear: no turning point
      {0, 0, 0, 0, {}},
      {0, 10, 0, 0, {1.0 / 3}},  // turning points at 1 and 1/3: 1 is not strictly inside
      {0, 1, -1, 0, {0.5 + std::sqrt(3.0) / 6, 0.5 - std::sqrt(3.0) / 6}},
      {0, 5, 5, 10, {}},       // monotone
  };
  for (const Case& c : cases) {
    const std::vector<double> got = cubic_extrema(c.a, c.b, c.c, c.d);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-12);
  }
  // Quadratic-degenerate case (A = 0, B != 0).
  const std::vector<double> q = cubic_extrema(0, 1, 1, 0);  // A = 0: single candidate
  ASSERT_EQ(q.size(), 1u);
  EXPECT_NEAR(q[0], 0.5, 1e-12);
}

TEST(PathBboxTest, Table) {
  struct Case {
    const char* d;
    Rect want;
  };
  const Case cases[] = {
      {"M 0 0 C 0 10 10 10 10 0", {0, 0, 10, 7.5}},  // the curve's top, not the controls
      {"M 5 5", {5, 5, 5, 5}},
      {"", {1, 1, 0, 0}},
      {"M 0 0 L 10 5 M 20 -3", {0, -3, 20, 5}},       // a trailing move counts
      {"M 0 0 Q 5 10 10 0", {0, 0, 10, 5}},
      {"M 0 0 A 5 5 0 0 1 10 0", {0, -5, 10, 0}},
      {"M 0 0 A 5 5 0 1 0 10 0", {0, 0, 10, 5}},
      {"L 10 10", {0, 0, 10, 10}},                    // from the origin
      {"M 1 1 L 4 1 Z", {1, 1, 4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    ExpectRectNear(Bbox(c.d), c.want);
  }
  EXPECT_TRUE(Bbox("").empty());
}

TEST(PathToCubicsTest, LineQuadAndClose) {
  const std::vector<Cubic> cs = path_to_cubics(parse_path_data("M0 0 L3 0 Q3 3 0 3 Z Z"));
  ASSERT_EQ(cs.size(), 3u);  // the second close has nothing to close
  EXPECT_EQ(cs[0], (Cubic{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(cs[1].p0, (Point{3, 0}));
  EXPECT_NEAR(cs[1].p1.y, 2, 1e-12);
  EXPECT_NEAR(cs[1].p2.x, 2, 1e-12);
  EXPECT_EQ(cs[1].p3, (Point{0, 3}));
  EXPECT_EQ(cs[2].p3, (Point{0, 0}));
  EXPECT_TRUE(path_to_cubics(parse_path_data("M0 0 L0 0 Z")).size() == 1u);
}

// ---------------------------------------------------------------------------
// Flattening

TEST(FlattenPathTest, PolylinesPerSubpath) {
  auto flat = [](const char* d, double tol = 0.25) { return flatten_path(parse_path_data(d), tol); };
  std::vector<Polyline> p = flat("M 0 0 L 10 0 M 5 5");
  ASSERT_EQ(p.size(), 1u);  // the lone move point is dropped
  EXPECT_EQ(p[0], (Polyline{{0, 0}, {10, 0}}));

  p = flat("M0 0 L10 0 L10 10 Z L 5 5");  // a close keeps the polyline going
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0], (Polyline{{0, 0}, {10, 0}, {10, 10}, {0, 0}, {5, 5}}));

  p = flat("M0 0 L10 0 L0 0 Z");  // already at the start: nothing appended
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].size(), 3u);

  p = flat("L 10 10");  // a path without a leading move starts at the origin
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0], (Polyline{{0, 0}, {10, 10}}));

  EXPECT_TRUE(flat("").empty());
  EXPECT_TRUE(flat("M1 1 M2 2").empty());
}

TEST(FlattenPathTest, NonPositiveToleranceMeansQuarter) {
  const PathData pd = parse_path_data("M0 0 C 0 100 100 100 100 0 A 50 30 0 0 1 0 0");
  const auto quarter = flatten_path(pd, 0.25);
  EXPECT_EQ(flatten_path(pd, 0), quarter);
  EXPECT_EQ(flatten_path(pd, -3), quarter);
  EXPECT_EQ(flatten_path(pd, std::nan("")), quarter);
  EXPECT_GT(flatten_path(pd, 0.01)[0].size(), quarter[0].size());
}

TEST(FlattenPathTest, HugeCoordinatesStayBounded) {
  // Far from the origin a quarter unit is below what a double resolves; the
  // point count must stay bounded instead of running to the depth limit.
  struct Case { const char* d; };
  const Case cases[] = {
      {"M0 0 C 1e150 1e150 -1e150 1e150 1e150 0"},
      {"M1e100 1e100 C 0 1e100 1e100 0 -1e100 -1e100 Q 1e120 0 0 1e120"},
      {"M-1e30 0 C 1e30 1e30 -1e30 -1e30 1e30 0"},
  };
  for (const Case& c : cases) {
    const auto polys = flatten_path(parse_path_data(c.d), 0.25);
    std::size_t n = 0;
    for (const Polyline& pl : polys) n += pl.size();
    EXPECT_GT(n, 2u) << c.d;
    EXPECT_LT(n, 200000u) << c.d;
  }
  // Ordinary drawings flatten exactly as before the floor existed.
  const PathData big = parse_path_data("M0 0 C 0 1000 1000 1000 1000 0");
  EXPECT_GT(flatten_path(big, 0.25)[0].size(), 30u);
}

TEST(FlattenPathTest, CircleWithinTolerance) {
  for (double tol : {1.0, 0.25, 0.05}) {
    SCOPED_TRACE(tol);
    const auto polys = flatten_path(circle_path(0, 0, 100), tol);
    ASSERT_EQ(polys.size(), 1u);
    const Polyline& pl = polys[0];
    EXPECT_EQ(pl.front(), (Point{100, 0}));
    EXPECT_EQ(pl.back(), (Point{100, 0}));
    for (std::size_t i = 0; i + 1 < pl.size(); ++i) {
      // vertices on the circle (the cubic approximation is within 0.03 of it),
      // chord midpoints no farther inside than the tolerance allows
      EXPECT_NEAR(vec_length(pl[i]), 100, 0.03);
      const Point mid{(pl[i].x + pl[i + 1].x) / 2, (pl[i].y + pl[i + 1].y) / 2};
      EXPECT_LT(100 - vec_length(mid), tol + 0.03);
    }
  }
}

TEST(SubdivideCubicTest, DepthLimitAndDegenerateCurves) {
  // A curve far too large for the tolerance stops at 24 halvings: starting at
  // depth 20 leaves four more levels, 16 points.
  Polyline out;
  subdivide_cubic({{0, 0}, {1e12, 1e12}, {-1e12, 1e12}, {1, 0}}, out, 20, 0.25);
  EXPECT_EQ(out.size(), 16u);
  EXPECT_EQ(out.back(), (Point{1, 0}));

  // Start equals end: the control distances are measured from the start.
  out.clear();
  subdivide_cubic({{0, 0}, {0, 10}, {10, 10}, {0, 0}}, out, 0, 0.25);
  EXPECT_GT(out.size(), 4u);
  out.clear();
  subdivide_cubic({{0, 0}, {0, 0.1}, {0.1, 0.1}, {0, 0}}, out, 0, 0.25);
  EXPECT_EQ(out, (Polyline{{0, 0}}));

  // Non-finite control points do not run to the depth limit (2^24 points).
  const double inf = std::numeric_limits<double>::infinity();
  out.clear();
  subdivide_cubic({{0, 0}, {inf, 0}, {0, inf}, {10, 0}}, out, 0, 0.25);
  EXPECT_LE(out.size(), 8u);
  out.clear();
  subdivide_cubic({{0, 0}, {1.7e308, 1.7e308}, {-1.7e308, 1.7e308}, {10, 0}}, out, 0, 0.25);
  EXPECT_LE(out.size(), 64u);
  const auto polys = flatten_path(parse_path_data("M0 0 C 1e400 0 0 1e400 5 5 A 1e400 1 0 0 1 9 9"), 0.25);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_LE(polys[0].size(), 16u);
}

// ---------------------------------------------------------------------------
// Hit tests

TEST(PointInPathTest, FillRules) {
  struct Case {
    const char* d;
    Point p;
    bool nonzero;
    bool even_odd;
  };
  const Case cases[] = {
      // square traced twice in the same direction: winding 2
      {"M0 0 L10 0 L10 10 L0 10 Z M0 0 L10 0 L10 10 L0 10 Z", {5, 5}, true, false},
      // inner square traced the other way: a hole under both rules
      {"M0 0 L10 0 L10 10 L0 10 Z M3 3 L3 7 L7 7 L7 3 Z", {5, 5}, false, false},
      {"M0 0 L10 0 L10 10 L0 10 Z M3 3 L3 7 L7 7 L7 3 Z", {1, 5}, true, true},
      // inner square same way: filled under non-zero only
      {"M0 0 L10 0 L10 10 L0 10 Z M3 3 L7 3 L7 7 L3 7 Z", {5, 5}, true, false},
      {"M0 0 L10 0 L10 10", {8, 2}, true, true},   // open subpath is closed for the test
      {"M0 0 L10 0 L10 10", {2, 8}, false, false},
      {"M0 0 L10 0 L10 10 L0 10 Z", {15, 5}, false, false},
      {"M0 0 L10 0 L10 10 L0 10 Z", {-1, 5}, false, false},
      {"", {0, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.d) + " @ " + std::to_string(c.p.x) + "," + std::to_string(c.p.y));
    const PathData pd = parse_path_data(c.d);
    EXPECT_EQ(point_in_path(pd, c.p, false), c.nonzero);
    EXPECT_EQ(point_in_path(pd, c.p, true), c.even_odd);
  }
  const PathData circle = circle_path(50, 50, 40);
  EXPECT_TRUE(point_in_path(circle, {50, 50}, false));
  EXPECT_TRUE(point_in_path(circle, {50, 11}, false));
  EXPECT_FALSE(point_in_path(circle, {50, 9}, false));
  EXPECT_FALSE(point_in_path(circle, {85, 85}, true));
}

TEST(DistanceToPathTest, EdgesWithoutImplicitClose) {
  EXPECT_DOUBLE_EQ(distance_to_path(parse_path_data("M0 0 L10 0"), {5, 3}), 3);
  EXPECT_DOUBLE_EQ(distance_to_path(parse_path_data("M0 0 L10 0"), {13, 4}), 5);  // clamped to the end
  EXPECT_DOUBLE_EQ(distance_to_path(parse_path_data("M0 0 L10 0 L10 10"), {2, 8}), 8);
  EXPECT_DOUBLE_EQ(distance_to_path(parse_path_data("M0 0 L10 0 L10 10 Z"), {2, 8}), std::sqrt(18.0));
  EXPECT_DOUBLE_EQ(distance_to_path(parse_path_data("M3 4 L3 4"), {0, 0}), 5);  // zero-length edge
  EXPECT_EQ(distance_to_path(parse_path_data(""), {0, 0}), std::numeric_limits<double>::infinity());
  EXPECT_EQ(distance_to_path(parse_path_data("M1 1"), {0, 0}), std::numeric_limits<double>::infinity());
  EXPECT_NEAR(distance_to_path(circle_path(0, 0, 10), {0, 0}), 10, 0.1);
}

// ---------------------------------------------------------------------------
// Transforms

TEST(TransformPathTest, TranslationKeepsArcs) {
  PathData pd = parse_path_data("M0 0 A5 6 30 1 0 10 0 Q1 2 3 4 C1 1 2 2 3 3 Z");
  transform_path(pd, {1, 0, 0, 1, 5, -1});
  EXPECT_EQ(path_data_to_string(pd), "M 5 -1 A 5 6 30 1 0 15 -1 Q 6 1 8 3 C 6 0 7 1 8 2 Z");
}

TEST(TransformPathTest, OtherMatricesTurnArcsIntoCubics) {
  PathData pd = parse_path_data("M0 0 A5 5 0 0 1 10 0 L 10 10 Z");
  pd.ok = false;
  pd.error_pos = 17;
  const Rect before = path_bbox(pd);
  transform_path(pd, {2, 0, 0, 2, 0, 0});
  EXPECT_FALSE(pd.ok);           // status fields untouched
  EXPECT_EQ(pd.error_pos, 17u);
  ASSERT_EQ(pd.segs.size(), 5u);  // move, two cubics, line, close
  EXPECT_EQ(pd.segs[1].type, SegType::cubic);
  EXPECT_EQ(pd.segs[2].type, SegType::cubic);
  EXPECT_EQ(pd.segs[2].p3, (Point{20, 0}));
  EXPECT_EQ(pd.segs[4].type, SegType::close);
  ExpectRectNear(path_bbox(pd), {before.xmin * 2, before.ymin * 2, before.xmax * 2, before.ymax * 2}, 1e-6);
}

TEST(TransformPathTest, EmptyArcBecomesLineUnderRotation) {
  PathData pd = parse_path_data("M3 4 A5 5 0 0 1 3 4");
  transform_path(pd, rotation_matrix(90));
  ASSERT_EQ(pd.segs.size(), 2u);
  EXPECT_EQ(pd.segs[1].type, SegType::line);
  EXPECT_NEAR(pd.segs[1].p1.x, -4, 1e-12);
  EXPECT_NEAR(pd.segs[1].p1.y, 3, 1e-12);
}

TEST(TransformPathTest, ArcStartTrackedInSourceCoordinates) {
  // After a close the arc starts at the subpath start; both arcs map the same.
  PathData pd = parse_path_data("M0 0 L 10 0 Z A 5 5 0 0 1 10 0");
  transform_path(pd, {1, 0, 0, -1, 0, 0});  // flip y
  ASSERT_EQ(pd.segs.size(), 5u);
  EXPECT_EQ(pd.segs[3].type, SegType::cubic);
  EXPECT_NEAR(pd.segs[3].p3.x, 5, 1e-9);
  EXPECT_NEAR(pd.segs[3].p3.y, 5, 1e-9);  // top (y -5) flipped to +5
}

// ---------------------------------------------------------------------------
// Text bounds

TEST(TextBBoxProviderTest, HookLifecycle) {
  const Document doc = parse_document("<svg><text>a</text><rect/><svg:text>b</svg:text></svg>");
  const Node& svg = doc.root.children.at(0);
  const Node& text = svg.children.at(0);
  const Node& rect = svg.children.at(1);
  Rect out{7, 7, 8, 8};
  EXPECT_FALSE(text_bbox_by_provider(doc.root, text, out));  // nothing installed yet
  EXPECT_EQ(out, (Rect{7, 7, 8, 8}));

  int calls = 0;
  Rect next{1, 2, 3, 4};
  bool answer = true;
  set_text_bbox_provider([&](const Node& root, const Node&, Rect& box) {
    ++calls;
    EXPECT_EQ(&root, &doc.root);
    EXPECT_TRUE(box.empty());  // starts from the empty box
    box = next;
    return answer;
  });
  EXPECT_TRUE(text_bbox_by_provider(doc.root, text, out));
  EXPECT_EQ(out, (Rect{1, 2, 3, 4}));
  EXPECT_TRUE(text_bbox_by_provider(doc.root, svg.children.at(2), out));  // prefixed name

  out = Rect{7, 7, 8, 8};
  EXPECT_FALSE(text_bbox_by_provider(doc.root, rect, out));              // not text
  EXPECT_FALSE(text_bbox_by_provider(doc.root, text.children.at(0), out));  // not an element
  answer = false;
  EXPECT_FALSE(text_bbox_by_provider(doc.root, text, out));
  answer = true;
  next = Rect{};  // provider claims success but leaves the box empty
  EXPECT_FALSE(text_bbox_by_provider(doc.root, text, out));
  EXPECT_EQ(out, (Rect{7, 7, 8, 8}));
  EXPECT_EQ(calls, 4);

  // A hand-built element whose local name is "text" counts even with another tag.
  Node hand;
  hand.kind = NodeKind::element;
  hand.name = "x:text";
  hand.tag = ElementKind::other;
  hand.nid = 9;
  next = Rect{0, 0, 1, 1};
  EXPECT_TRUE(text_bbox_by_provider(doc.root, hand, out));

  set_text_bbox_provider(nullptr);  // leave the process as the other tests expect
}

}  // namespace
}  // namespace svgscene
