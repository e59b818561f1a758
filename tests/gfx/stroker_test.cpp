#include "gfx/stroker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <vector>

#include "gfx/path_flatten.h"
#include "gfx/path_ops.h"
#include "tests/gfx/geometry_shapes.h"
#include "util/cancel_token.h"

namespace gfx {
namespace {

using testing::CirclePath;
using testing::RectPath;

constexpr double kStrokerPi = std::numbers::pi;

Path PolylinePath(std::initializer_list<Point> pts, bool closed = false) {
  Path p;
  p.addPoly(std::span<const Point>(pts.begin(), pts.size()), closed);
  return p;
}

StrokeStyle Style(double width, StrokeCap cap, StrokeJoin join = StrokeJoin::miter, double miter = 4) {
  StrokeStyle s;
  s.width = width;
  s.cap = cap;
  s.join = join;
  s.miterLimit = miter;
  return s;
}

// The outline must be clean: its signed area equals its covered area.
void ExpectClean(const Path& p) {
  EXPECT_NEAR(SignedPathArea(p), PathArea(p), 1e-6 * (1 + PathArea(p))) << p.dump();
}

TEST(Stroker, PathsAboveTheSegmentBudgetAreRefused) {
  Path zigzag;
  zigzag.moveTo(0, 0);
  for (int i = 1; i <= kMaxPathOpSegments; ++i) zigzag.lineTo(i * 0.01, (i % 2) * 5.0);
  ASSERT_GT(zigzag.countVerbs(), kMaxPathOpSegments);
  StrokeStyle style;
  style.width = 2;
  Path out = RectPath(0, 0, 1, 1);
  EXPECT_FALSE(StrokeToFill(zigzag, style, &out));
  EXPECT_TRUE(StrokeOutline(zigzag, style).isEmpty());
  EXPECT_TRUE(OffsetPath(zigzag, 3, StrokeJoin::miter).isEmpty());
}

TEST(Stroker, CancelledStrokesStopBetweenRunsLeavingTheOutputAlone) {
  Path zigzag;  // eight runs of segments
  zigzag.moveTo(0, 0);
  for (int i = 1; i <= 1000; ++i) zigzag.lineTo(i * 0.5, (i % 2) * 5.0);
  StrokeStyle style;
  style.width = 2;
  const Path before = RectPath(0, 0, 1, 1);
  Path out = before;
  {
    kb::CancelToken token;
    token.cancel_after_polls(3);  // the refusal check, then after the first and second run
    kb::CancelScope scope(token);
    EXPECT_FALSE(StrokeToFill(zigzag, style, &out));
    EXPECT_TRUE(token.cancelled());
    EXPECT_TRUE(OffsetPath(zigzag, 3, StrokeJoin::round).isEmpty());
  }
  EXPECT_EQ(out, before);
  EXPECT_TRUE(StrokeToFill(zigzag, style, &out)) << "outside the scope";
  EXPECT_GT(PathArea(out), 0);
}

TEST(Stroker, OffsetOfARectangleByJoin) {
  const Path rect = RectPath(0, 0, 100, 100);
  struct Case {
    StrokeJoin join;
    double distance;
    double area;
  };
  const Case cases[] = {
      {StrokeJoin::miter, 10, 14400},
      {StrokeJoin::bevel, 10, 14200},
      {StrokeJoin::round, 10, 14000 + 100 * kStrokerPi},  // 14314.16
      {StrokeJoin::miter, -10, 6400},
      {StrokeJoin::bevel, -10, 6400},
      {StrokeJoin::round, -10, 6400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "join " << int(c.join) << " distance " << c.distance);
    const Path out = OffsetPath(rect, c.distance, c.join);
    EXPECT_NEAR(PathArea(out), c.area, 0.05);
    ExpectClean(out);
    const Rect b = out.computeTightBounds();
    const double e = c.distance > 0 ? 10 : -10;
    // Round arcs are polygons within the flattening tolerance (0.01 here).
    EXPECT_NEAR(b.left, -e, 0.015);
    EXPECT_NEAR(b.right, 100 + e, 0.015);
    EXPECT_TRUE(PathContains(out, {50, 50}));
    // Corner behaviour: the miter keeps the corner, the others cut it.
    if (c.distance > 0) {
      EXPECT_EQ(PathContains(out, {-9.5, -9.5}), c.join == StrokeJoin::miter);
    }
  }
  for (StrokeJoin join : {StrokeJoin::miter, StrokeJoin::bevel, StrokeJoin::round}) {
    EXPECT_TRUE(OffsetPath(rect, -60, join).isEmpty()) << "inset past the middle leaves nothing";
    EXPECT_TRUE(OffsetPath(rect, 0, join).isEmpty());
    EXPECT_TRUE(OffsetPath(rect, std::nan(""), join).isEmpty());
  }
}

TEST(Stroker, OffsetOfOpenPathsAndCurves) {
  // An open path gives the band around it, whatever the sign.
  const Path line = PolylinePath({{0, 0}, {100, 0}});
  for (double d : {5.0, -5.0}) {
    const Path band = OffsetPath(line, d, StrokeJoin::miter);
    EXPECT_NEAR(PathArea(band), 1000, 1e-3);
    EXPECT_NEAR(band.computeTightBounds().top, -5, 1e-6);
  }
  // A circle grows by the distance (flattened joins make it a fine polygon).
  const Path grown = OffsetPath(CirclePath(0, 0, 10), 3, StrokeJoin::round);
  EXPECT_NEAR(PathArea(grown), kStrokerPi * 169, 0.5);
  const Path shrunk = OffsetPath(CirclePath(0, 0, 10), -3, StrokeJoin::miter);
  EXPECT_NEAR(PathArea(shrunk), kStrokerPi * 49, 0.5);
}

TEST(Stroker, SingleSegmentCaps) {
  const Path seg = PolylinePath({{0, 0}, {10, 0}});
  struct Case {
    StrokeCap cap;
    double area;
    Rect bounds;
  };
  const Case cases[] = {
      {StrokeCap::butt, 20, Rect::MakeLTRB(0, -1, 10, 1)},
      {StrokeCap::square, 24, Rect::MakeLTRB(-1, -1, 11, 1)},
      {StrokeCap::round, 20 + kStrokerPi, Rect::MakeLTRB(-1, -1, 11, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.cap));
    Path out;
    ASSERT_TRUE(StrokeToFill(seg, Style(2, c.cap), &out));
    EXPECT_NEAR(PathArea(out), c.area, 1e-3);
    const Rect b = out.computeTightBounds();
    // Round caps are polygons within the outline precision.
    EXPECT_NEAR(b.left, c.bounds.left, 0.01);
    EXPECT_NEAR(b.top, c.bounds.top, 0.01);
    EXPECT_NEAR(b.right, c.bounds.right, 0.01);
    EXPECT_NEAR(b.bottom, c.bounds.bottom, 0.01);
    ExpectClean(out);
  }
  // The butt outline is exactly the rectangle around the segment.
  Path butt;
  ASSERT_TRUE(StrokeToFill(seg, Style(2, StrokeCap::butt), &butt));
  EXPECT_EQ(butt.countContours(), 1);
  EXPECT_EQ(butt.countPoints(), 4) << butt.dump();
  // Collinear interior points change nothing.
  Path three;
  ASSERT_TRUE(StrokeToFill(PolylinePath({{0, 0}, {5, 0}, {10, 0}}), Style(2, StrokeCap::butt), &three));
  EXPECT_NEAR(PathArea(three), 20, 1e-6);
}

TEST(Stroker, JoinsAndTurns) {
  // Closed square: a ring 1 unit either side of the outline.
  const Path square = PolylinePath({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  Path ring;
  ASSERT_TRUE(StrokeToFill(square, Style(2, StrokeCap::butt), &ring));
  EXPECT_NEAR(PathArea(ring), 144 - 64, 1e-6);
  EXPECT_FALSE(PathContains(ring, {5, 5}));
  EXPECT_TRUE(PathContains(ring, {-0.9, -0.9}));
  ExpectClean(ring);

  // A path that turns back on itself: the miter gives up (flat end), the
  // round join adds a half disc.
  const Path back = PolylinePath({{0, 0}, {10, 0}, {0, 0}});
  Path out;
  ASSERT_TRUE(StrokeToFill(back, Style(2, StrokeCap::butt, StrokeJoin::miter), &out));
  EXPECT_NEAR(PathArea(out), 20, 1e-3);
  ASSERT_TRUE(StrokeToFill(back, Style(2, StrokeCap::butt, StrokeJoin::round), &out));
  EXPECT_NEAR(PathArea(out), 20 + kStrokerPi / 2, 1e-3);

  // A sharp V (about 20 degrees): the miter is over the limit 4 and becomes a
  // bevel; with limit 10 it stays a miter and reaches the tip.
  const Path v = PolylinePath({{0, 0}, {100, 0}, {0, 35}});
  // Miter tip lies beyond (100, 0) along the bisector, on the outer side.
  const Point beyond{100 + 3, -0.2};
  ASSERT_TRUE(StrokeToFill(v, Style(2, StrokeCap::butt, StrokeJoin::miter, 4), &out));
  EXPECT_FALSE(PathContains(out, beyond));
  ASSERT_TRUE(StrokeToFill(v, Style(2, StrokeCap::butt, StrokeJoin::miter, 10), &out));
  EXPECT_TRUE(PathContains(out, beyond));
  ExpectClean(out);

  // A self-crossing stroke covers the crossing once.
  const Path cross = PolylinePath({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
  ASSERT_TRUE(StrokeToFill(cross, Style(1, StrokeCap::butt), &out));
  ExpectClean(out);
}

double DistanceToPolyline(const std::vector<Point>& pts, bool closed, Point p) {
  double best = INFINITY;
  const size_t n = pts.size();
  for (size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) {
    const Point a = pts[i], b = pts[(i + 1) % n];
    const Point ab = b - a;
    const double len2 = Point::DotProduct(ab, ab);
    const double t = len2 > 0 ? std::clamp(Point::DotProduct(p - a, ab) / len2, 0.0, 1.0) : 0;
    best = std::min(best, Point::Distance(p, a + ab * t));
  }
  return best;
}

// With round joins and caps a stroke covers exactly the points within half
// the width of the polyline: check sharp zigzags, reversals and crossings
// against that, away from the boundary.
std::vector<Point> Zigzag(int n) {
  std::vector<Point> pts;
  for (int i = 0; i < n; ++i) pts.push_back({i * 0.25, 6 * std::sin(i * 0.07) + ((i & 1) ? 0.8 : -0.8)});
  return pts;
}

TEST(Stroker, RoundStrokeIsTheSetOfPointsWithinHalfTheWidth) {
  struct Case {
    const char* name;
    std::vector<Point> pts;
    bool closed;
    double width;
  };
  // The long zigzags cross the boundaries between independently united runs.
  const Case cases[] = {
      {"long zigzag", Zigzag(400), false, 2},
      {"long closed zigzag", Zigzag(300), true, 1},
      {"zigzag with sharp turns", {{0, 0}, {30, 4}, {0, 8}, {30, 12}, {2, 14}, {30, 30}}, false, 5},
      {"short segments", {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 0}, {20, 0}, {20, 0.5}, {0, 0.5}}, false, 3},
      {"self crossing", {{0, 0}, {20, 20}, {20, 0}, {0, 20}}, false, 4},
      {"closed bow tie", {{0, 0}, {20, 20}, {20, 0}, {0, 20}}, true, 3},
      {"reversal", {{0, 0}, {20, 0}, {5, 0}}, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Path path;
    path.addPoly(c.pts, c.closed);
    Path out;
    ASSERT_TRUE(StrokeToFill(path, Style(c.width, StrokeCap::round, StrokeJoin::round), &out));
    ExpectClean(out);
    const double r = c.width / 2;
    const Rect area = path.getBounds().makeOutset(r + 1, r + 1);
    const std::vector<Polyline> flat = FlattenPath(out);
    int bad = 0;
    for (double y = area.top + 0.0371; y < area.bottom; y += 0.37) {
      for (double x = area.left + 0.0219; x < area.right; x += 0.37) {
        const double d = DistanceToPolyline(c.pts, c.closed, {x, y});
        if (std::fabs(d - r) < 0.02) continue;
        const bool inside = PolylinesWinding(flat, {x, y}) != 0;
        if (inside != (d < r) && bad++ < 3) ADD_FAILURE() << "at " << x << "," << y << " distance " << d;
      }
    }
  }
}

TEST(Stroker, DegenerateInput) {
  Path dot;
  dot.moveTo(5, 5).lineTo(5, 5);
  Path out;
  ASSERT_TRUE(StrokeToFill(dot, Style(4, StrokeCap::round), &out));
  EXPECT_NEAR(PathArea(out), 4 * kStrokerPi, 1e-3);
  ASSERT_TRUE(StrokeToFill(dot, Style(4, StrokeCap::square), &out));
  EXPECT_NEAR(PathArea(out), 16, 1e-6);
  ASSERT_TRUE(StrokeToFill(dot, Style(4, StrokeCap::butt), &out));
  EXPECT_TRUE(out.isEmpty());
  Path loneMove;
  loneMove.moveTo(1, 1);
  ASSERT_TRUE(StrokeToFill(loneMove, Style(4, StrokeCap::round), &out));
  EXPECT_TRUE(out.isEmpty());

  const Path seg = PolylinePath({{0, 0}, {10, 0}});
  const Path before = out;
  for (double w : {0.0, -1.0, std::nan(""), double(INFINITY)}) {
    EXPECT_FALSE(StrokeToFill(seg, Style(w, StrokeCap::butt), &out)) << w;
    EXPECT_TRUE(StrokeOutline(seg, Style(w, StrokeCap::butt)).isEmpty());
  }
  EXPECT_EQ(out, before);
}

TEST(Stroker, NamesMapExactly) {
  EXPECT_EQ(StrokeCapFromName("round"), StrokeCap::round);
  EXPECT_EQ(StrokeCapFromName("square"), StrokeCap::square);
  EXPECT_EQ(StrokeCapFromName("Round"), StrokeCap::butt);
  EXPECT_EQ(StrokeJoinFromName("bevel"), StrokeJoin::bevel);
  EXPECT_EQ(StrokeJoinFromName("round"), StrokeJoin::round);
  EXPECT_EQ(StrokeJoinFromName("arcs"), StrokeJoin::miter);
}

}  // namespace
}  // namespace gfx
