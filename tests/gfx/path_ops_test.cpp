#include "gfx/path_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "gfx/path_flatten.h"
#include "tests/gfx/geometry_shapes.h"
#include "util/cancel_token.h"
#include "util/klogger.h"

namespace gfx {
namespace {

using testing::CirclePath;
using testing::RectPath;
using testing::SquareWithHole;
using testing::StarPath;

constexpr PathOp kAllOps[] = {PathOp::kDifference, PathOp::kIntersect, PathOp::kUnion, PathOp::kXOR,
                              PathOp::kReverseDifference};

const char* OpName(PathOp op) {
  switch (op) {
    case PathOp::kDifference: return "difference";
    case PathOp::kIntersect: return "intersect";
    case PathOp::kUnion: return "union";
    case PathOp::kXOR: return "xor";
    case PathOp::kReverseDifference: return "reverseDifference";
  }
  return "?";
}

bool Apply(PathOp op, bool a, bool b) {
  switch (op) {
    case PathOp::kDifference: return a && !b;
    case PathOp::kIntersect: return a && b;
    case PathOp::kUnion: return a || b;
    case PathOp::kXOR: return a != b;
    case PathOp::kReverseDifference: return b && !a;
  }
  return false;
}

// A path flattened once for many containment queries.
struct Sampled {
  explicit Sampled(const Path& p)
      : lines(FlattenPath(p)), evenOdd(ConvertToNonInverse(p.getFillType()) == PathFillType::evenOdd),
        inverse(p.isInverseFillType()) {}
  bool contains(Point pt) const {
    const int w = PolylinesWinding(lines, pt);
    return (evenOdd ? (w & 1) != 0 : w != 0) != inverse;
  }
  // True when containment does not change within d of pt (pt is not on or
  // next to a boundary, where flattening tolerances decide).
  bool stable(Point pt, double d = 0.05) const {
    const bool c = contains(pt);
    for (Point o : {Point{d, 0}, Point{-d, 0}, Point{0, d}, Point{0, -d}})
      if (contains(pt + o) != c) return false;
    return true;
  }
  std::vector<Polyline> lines;
  bool evenOdd;
  bool inverse;
};

// Checks the result of every op on (a, b): covered area, agreement of both
// fill readings (the result is clean and oriented), and point samples.
void CheckAllOps(const std::string& name, const Path& a, const Path& b, const double expected[5],
                 double areaTol) {
  Rect area = a.computeTightBounds();
  area.join(b.computeTightBounds());
  area.outset(5, 5);
  const double step = std::max(area.width(), area.height()) / 37;
  const Sampled sa(a), sb(b);
  for (int k = 0; k < 5; ++k) {
    const PathOp op = kAllOps[k];
    SCOPED_TRACE(name + " " + OpName(op));
    Path r;
    ASSERT_TRUE(Op(a, b, op, &r));
    EXPECT_NEAR(PathArea(r), expected[k], areaTol);
    Path eo = r;
    eo.setFillType(PathFillType::evenOdd);
    EXPECT_NEAR(PathArea(eo), PathArea(r), areaTol) << "fill readings differ: " << r.dump();
    EXPECT_NEAR(SignedPathArea(r), expected[k], areaTol) << "orientation not normalised: " << r.dump();
    int mismatches = 0;
    const Sampled sr(r);
    for (double y = area.top + 0.3719; y < area.bottom; y += step) {
      for (double x = area.left + 0.2917; x < area.right; x += step) {
        const Point p{x, y};
        if (!sa.stable(p) || !sb.stable(p)) continue;
        if (sr.contains(p) != Apply(op, sa.contains(p), sb.contains(p))) {
          ADD_FAILURE() << "sample " << x << "," << y << " wrong; result " << r.dump();
          if (++mismatches > 3) return;
        }
      }
    }
  }
}

struct OpCase {
  const char* name;
  Path a;
  Path b;
  double areas[5];  // difference, intersect, union, xor, reverseDifference
};

TEST(PathOps, AreasOfRectangleConfigurations) {
  const std::vector<OpCase> cases = {
      {"overlapping", RectPath(0, 0, 100, 100), RectPath(50, 50, 150, 150),
       {7500, 2500, 17500, 15000, 7500}},
      {"identical", RectPath(0, 0, 100, 100), RectPath(0, 0, 100, 100), {0, 10000, 10000, 0, 0}},
      {"identical opposite winding", RectPath(0, 0, 100, 100),
       RectPath(0, 0, 100, 100, PathDirection::ccw), {0, 10000, 10000, 0, 0}},
      {"touching along an edge", RectPath(0, 0, 100, 100), RectPath(100, 0, 200, 100),
       {10000, 0, 20000, 20000, 10000}},
      {"touching at a corner", RectPath(0, 0, 100, 100), RectPath(100, 100, 200, 200),
       {10000, 0, 20000, 20000, 10000}},
      {"coincident edges, partial overlap", RectPath(0, 0, 100, 100), RectPath(50, 0, 150, 100),
       {5000, 5000, 15000, 10000, 5000}},
      {"one inside the other sharing an edge", RectPath(0, 0, 100, 100), RectPath(0, 25, 50, 75),
       {7500, 2500, 10000, 7500, 0}},
      {"disjoint", RectPath(0, 0, 10, 10), RectPath(50, 50, 60, 60), {100, 0, 200, 200, 100}},
      {"empty second operand", RectPath(0, 0, 10, 10), Path(), {100, 0, 100, 100, 0}},
  };
  for (const OpCase& c : cases) CheckAllOps(c.name, c.a, c.b, c.areas, 1e-3);
}

TEST(PathOps, HolesAndSelfIntersectionsUnderBothFillRules) {
  const Path bar = RectPath(40, -10, 60, 110);  // 2400, crosses ring and hole
  {
    // Even-odd: ring of 7500; bar covers 1000 of the ring, 1000 of the hole.
    const double areas[5] = {6500, 1000, 8900, 7900, 1400};
    CheckAllOps("ring evenOdd", SquareWithHole(PathFillType::evenOdd), bar, areas, 1e-3);
  }
  {
    // Nonzero: same-direction contours fill the whole square.
    const double areas[5] = {8000, 2000, 10400, 8400, 400};
    CheckAllOps("ring nonzero", SquareWithHole(PathFillType::winding), bar, areas, 1e-3);
  }
  const Path disk = CirclePath(100, 100, 30);
  for (PathFillType fill : {PathFillType::winding, PathFillType::evenOdd}) {
    const Path star = StarPath(100, 100, 80, fill);
    // The star's centre: filled under nonzero only.
    EXPECT_EQ(PathContains(star, {100, 100}), fill == PathFillType::winding);
    const double as = PathArea(star);
    const double ad = PathArea(disk);
    Path inter;
    ASSERT_TRUE(Op(star, disk, PathOp::kIntersect, &inter));
    const double ai = PathArea(inter);
    // Reference areas from the polygon engine's own reading of the operands.
    Path ref = star;
    ref.addPath(disk);
    ref.setFillType(PathFillType::winding);
    const double areas[5] = {as - ai, ai, as + ad - ai, as + ad - 2 * ai, ad - ai};
    CheckAllOps(fill == PathFillType::winding ? "star nonzero" : "star evenOdd", star, disk, areas,
                0.5);
    EXPECT_EQ(PathContains(inter, {100, 100}), fill == PathFillType::winding);
  }
}

// Random self-intersecting polygons and curved blobs under both fill rules:
// every op must succeed and agree with point samples of its operands.
TEST(PathOps, RandomShapesAgreeWithPointSamples) {
  std::mt19937 rng(20261217);
  auto coord = [&] { return std::uniform_int_distribution<int>(0, 400)(rng) / 4.0; };
  auto shape = [&](int kind) {
    Path p(std::uniform_int_distribution<int>(0, 1)(rng) ? PathFillType::evenOdd : PathFillType::winding);
    const int contours = 1 + std::uniform_int_distribution<int>(0, 1)(rng);
    for (int c = 0; c < contours; ++c) {
      p.moveTo(coord(), coord());
      for (int i = 0; i < 5; ++i) {
        if (kind == 0) p.lineTo(coord(), coord());
        else p.cubicTo(coord(), coord(), coord(), coord(), coord(), coord());
      }
      p.close();
    }
    return p;
  };
  for (int round = 0; round < 12; ++round) {
    const Path a = shape(round % 2);
    const Path b = shape((round / 2) % 2);
    SCOPED_TRACE(::testing::Message() << "round " << round << "\na " << a.dump() << "\nb " << b.dump());
    const Sampled sa(a), sb(b);
    for (PathOp op : kAllOps) {
      Path r;
      ASSERT_TRUE(Op(a, b, op, &r)) << OpName(op);
      const Sampled sr(r);
      int bad = 0;
      for (double y = 0.173; y < 100 && bad < 3; y += 2.9) {
        for (double x = 0.291; x < 100 && bad < 3; x += 2.9) {
          const Point p{x, y};
          if (!sa.stable(p, 0.1) || !sb.stable(p, 0.1)) continue;
          if (sr.contains(p) != Apply(op, sa.contains(p), sb.contains(p))) {
            ++bad;
            ADD_FAILURE() << OpName(op) << " wrong at " << x << "," << y << "\nresult " << r.dump();
          }
        }
      }
    }
  }
}

TEST(PathOps, CirclesKeepTheirCurves) {
  const Path a = CirclePath(0, 0, 50);
  const Path b = CirclePath(60, 0, 50);
  Path u;
  PathOpReport report;
  ASSERT_TRUE(Op(a, b, PathOp::kUnion, &u, &report));
  EXPECT_EQ(report.engine, PathOpEngine::geom);
  // Each circle is four cubic quarters; the union keeps the outer arcs:
  // at least three pieces per circle, and no flattening into lines.
  EXPECT_GE(CountCurveVerbs(u), 6);
  EXPECT_LE(u.countVerbs(), 14) << u.dump();
  // Lens-shaped overlap: two circular segments with half-chord angle acos(0.6).
  const double theta = std::acos(0.6);
  const double lens = 2 * (50 * 50 * theta - 30 * 40);
  const double circle = std::numbers::pi * 2500;
  // Conic quarters become single cubics (radius off by up to 2.7e-4 r).
  EXPECT_NEAR(PathArea(u, 0.001), 2 * circle - lens, 5e-4 * 2 * circle);
  Path i;
  ASSERT_TRUE(Op(a, b, PathOp::kIntersect, &i));
  EXPECT_NEAR(PathArea(i, 0.001), lens, 5e-4 * 2 * circle);
  EXPECT_GE(CountCurveVerbs(i), 2);
}

TEST(PathOps, ClipperFallbackGivesTheSameAreaAndRefitsCurves) {
  const Path a = CirclePath(0, 0, 50);
  const Path b = CirclePath(60, 0, 50);
  SetPathOpsEngineSkipForTesting(PathOpEngine::geom);
  Path u;
  PathOpReport report;
  const bool ok = Op(a, b, PathOp::kUnion, &u, &report);
  Path s;
  const bool simplified = Simplify(StarPath(0, 0, 50, PathFillType::winding), &s);
  SetPathOpsEngineSkipForTesting(PathOpEngine::none);
  ASSERT_TRUE(ok);
  EXPECT_EQ(report.engine, PathOpEngine::clipper);
  const double theta = std::acos(0.6);
  const double lens = 2 * (50 * 50 * theta - 30 * 40);
  EXPECT_NEAR(PathArea(u, 0.001), 2 * std::numbers::pi * 2500 - lens, 8.0);
  EXPECT_GT(CountCurveVerbs(u), 0) << "curves were not fitted back";
  EXPECT_LT(u.countVerbs(), 60) << "refit left a dense polygon";
  ASSERT_TRUE(simplified);
  EXPECT_TRUE(PathContains(s, {0, 0}));
  EXPECT_NEAR(PathArea(s), PathArea(StarPath(0, 0, 50, PathFillType::winding)), 0.5);
}

TEST(PathOps, InverseFillTypes) {
  const Path a = RectPath(0, 0, 100, 100);
  Path b = RectPath(50, 0, 150, 100);
  b.setFillType(PathFillType::inverseWinding);
  // a minus (not b) = a and b.
  Path r;
  ASSERT_TRUE(Op(a, b, PathOp::kDifference, &r));
  EXPECT_FALSE(r.isInverseFillType());
  EXPECT_NEAR(PathArea(r), 5000, 1e-6);
  // a or (not b) = not (b minus a).
  ASSERT_TRUE(Op(a, b, PathOp::kUnion, &r));
  EXPECT_TRUE(r.isInverseFillType());
  EXPECT_TRUE(PathContains(r, {25, 50}));
  EXPECT_FALSE(PathContains(r, {125, 50}));
  EXPECT_TRUE(PathContains(r, {500, 500}));
}

TEST(PathOps, BadInputIsRefusedWithoutThrowing) {
  Path nan;
  nan.moveTo(0, 0).lineTo(std::nan(""), 10).lineTo(10, 10).close();
  Path r = RectPath(0, 0, 1, 1);
  const Path before = r;
  EXPECT_FALSE(Op(nan, RectPath(0, 0, 5, 5), PathOp::kUnion, &r));
  EXPECT_EQ(r, before);
  EXPECT_FALSE(Simplify(nan, &r));
  // Degenerate contours (a lone move, a zero-area sliver) cover nothing.
  Path degenerate;
  degenerate.moveTo(5, 5).close();
  degenerate.moveTo(0, 0).lineTo(10, 0).lineTo(20, 0).close();
  ASSERT_TRUE(Op(degenerate, RectPath(0, 0, 5, 5), PathOp::kUnion, &r));
  EXPECT_NEAR(PathArea(r), 25, 1e-9);
  ASSERT_TRUE(Simplify(Path(), &r));
  EXPECT_TRUE(r.isEmpty());
}

// A star polygon whose edges all cross each other: the worst case for the
// booleans, with `segments` edges.
Path crossing_star(int segments) {
  Path p;
  for (int i = 0; i < segments; ++i) {
    const double a = 2 * 3.141592653589793 * (static_cast<double>(i) * (segments / 2 - 1)) / segments;
    const double x = 100 + 90 * std::cos(a), y = 100 + 90 * std::sin(a);
    if (i == 0)
      p.moveTo(x, y);
    else
      p.lineTo(x, y);
  }
  p.close();
  return p;
}

// Whether the shared log holds an entry containing both parts.
bool LoggedWith(const std::string& a, const std::string& b) {
  const auto log = ALog().retrieve_log_entries();
  if (!log.ok()) return false;
  for (const KLogEntry& e : *log)
    if (e.composedMessage.find(a) != std::string::npos && e.composedMessage.find(b) != std::string::npos) return true;
  return false;
}

// A boolean and an overlap removal of `p` are both refused, leaving their
// output alone.
void ExpectRefused(const Path& p) {
  Path r = RectPath(0, 0, 1, 1);
  const Path before = r;
  EXPECT_FALSE(Op(p, RectPath(0, 0, 5, 5), PathOp::kUnion, &r));
  EXPECT_FALSE(Simplify(p, &r));
  EXPECT_EQ(r, before);
}

TEST(PathOps, WorkAboveTheSegmentBudgetIsRefusedAndLogged) {
  EXPECT_EQ(PathOpBudgetRefusal(kMaxPathOpSegments), "");
  EXPECT_EQ(PathOpBudgetRefusal(kMaxPathOpSegments + 1),
            std::to_string(kMaxPathOpSegments + 1) + " path segments are above the budget of " +
                std::to_string(kMaxPathOpSegments) + " per path operation");
  const Path big = crossing_star(kMaxPathOpSegments + 1);
  ASSERT_GT(big.countVerbs(), kMaxPathOpSegments);
  ExpectRefused(big);
  Path r;
  // Both operands count.
  const Path half = crossing_star(kMaxPathOpSegments / 2 + 1);
  EXPECT_FALSE(Op(half, half, PathOp::kIntersect, &r));
  EXPECT_TRUE(LoggedWith("path boolean failed: ", "path segments are above the budget"))
      << "the refusal is logged with the segment count";
}

// A regular star polygon {n/k} with gcd(n, k) = 1 has n(k - 1) crossings;
// crossing_star(n) steps by k = n/2 - 1.
long long StarCrossings(long long n) { return n * (n / 2 - 2); }

TEST(PathOps, CrossingEstimateIsExactForSmallPathsAndCloseForLargeOnes) {
  EXPECT_EQ(EstimatePathCrossings(crossing_star(7)), StarCrossings(7));
  EXPECT_EQ(EstimatePathCrossings(crossing_star(101)), StarCrossings(101));
  EXPECT_EQ(EstimatePathCrossings(RectPath(0, 0, 10, 10), RectPath(5, 5, 15, 15)), 2) << "operands count together";
  EXPECT_EQ(EstimatePathCrossings(Path()), 0);
  const long long big = EstimatePathCrossings(crossing_star(20003));
  EXPECT_NEAR(static_cast<double>(big), static_cast<double>(StarCrossings(20003)), 0.05 * StarCrossings(20003));
  EXPECT_EQ(EstimatePathCrossings(crossing_star(20003)), big) << "the sample is seeded";
  // Many segments that never cross: a fine polygonal circle and a zigzag.
  Path zigzag;
  zigzag.moveTo(0, 0);
  for (int i = 1; i <= 90000; ++i) zigzag.lineTo(i * 0.01, (i % 2) * 5.0);
  EXPECT_EQ(EstimatePathCrossings(zigzag), 0);
}

TEST(PathOps, PathsWhoseSegmentsAllCrossAreRefusedWithinTheSegmentBudget) {
  EXPECT_EQ(PathOpCrossingRefusal(kMaxPathOpCrossings), "");
  EXPECT_EQ(PathOpCrossingRefusal(kMaxPathOpCrossings + 1),
            "about " + std::to_string(kMaxPathOpCrossings + 1) + " segment crossings are above the budget of " +
                std::to_string(kMaxPathOpCrossings) + " per path operation");
  // 20 003 segments are well within the segment budget, but nearly every
  // one crosses every other (about 2e8 crossings).
  const Path scribble = crossing_star(20003);
  ASSERT_LT(scribble.countVerbs(), kMaxPathOpSegments);
  ExpectRefused(scribble);
  EXPECT_TRUE(LoggedWith("path boolean failed: about ", "segment crossings are above the budget"));
  EXPECT_NE(PathOpRefusal(scribble).find("segment crossings"), std::string::npos);
  // Below the budget the same kind of path is combined as before.
  const Path small = crossing_star(51);
  EXPECT_EQ(PathOpRefusal(small), "");
  Path r;
  EXPECT_TRUE(Simplify(small, &r));
  EXPECT_GT(PathArea(r), 0);
}

TEST(PathOps, CurvesWithManyCrossingsSkipTheCurveStage) {
  // The star's edges as straight cubics: the curve engine would take
  // seconds over its 4848 crossings; the polygon stage gives the same area.
  const Path lines = crossing_star(101);
  Path curves;
  const auto pts = lines.points();
  curves.moveTo(pts[0]);
  for (std::size_t i = 1; i <= pts.size(); ++i) {
    const Point from = pts[i - 1], to = pts[i % pts.size()];
    curves.cubicTo(from + (to - from) * (1.0 / 3), from + (to - from) * (2.0 / 3), to);
  }
  curves.close();
  Path from_lines, from_curves;
  PathOpReport report;
  ASSERT_TRUE(Simplify(lines, &from_lines));
  ASSERT_TRUE(Simplify(curves, &from_curves, &report));
  EXPECT_EQ(report.engine, PathOpEngine::clipper);
  EXPECT_NEAR(PathArea(from_curves), PathArea(from_lines), 1e-3 * PathArea(from_lines));
  ASSERT_TRUE(Op(curves, CirclePath(100, 100, 30), PathOp::kDifference, &from_curves, &report));
  EXPECT_EQ(report.engine, PathOpEngine::clipper);
  // Few crossings keep the curves.
  ASSERT_TRUE(Op(CirclePath(0, 0, 10), CirclePath(5, 0, 10), PathOp::kUnion, &from_curves, &report));
  EXPECT_EQ(report.engine, PathOpEngine::geom);
}

TEST(PathOps, CancelledOperationsFailLeavingTheirOutputAlone) {
  const Path a = CirclePath(50, 50, 40);
  const Path b = RectPath(30, 30, 100, 100);
  Path r = RectPath(0, 0, 1, 1);
  const Path before = r;
  {
    kb::CancelToken token;
    kb::CancelScope scope(token);
    EXPECT_TRUE(Op(a, b, PathOp::kUnion, &r)) << "a token nobody cancels changes nothing";
    r = before;
    token.cancel();
    EXPECT_EQ(PathOpRefusal(a, b), "cancelled");
    EXPECT_FALSE(Op(a, b, PathOp::kUnion, &r));
    EXPECT_FALSE(Simplify(a, &r));
    EXPECT_EQ(r, before);
  }
  EXPECT_TRUE(LoggedWith("path boolean failed: ", "cancelled"));
  // Cancelled between the stages: the refusal check polls first, the
  // polygon stage polls before it starts.
  SetPathOpsEngineSkipForTesting(PathOpEngine::geom);
  for (int polls = 1; polls <= 2; ++polls) {
    kb::CancelToken token;
    token.cancel_after_polls(polls);
    kb::CancelScope scope(token);
    EXPECT_FALSE(Op(a, b, PathOp::kXOR, &r)) << polls;
    EXPECT_EQ(r, before) << polls;
  }
  SetPathOpsEngineSkipForTesting(PathOpEngine::none);
  EXPECT_TRUE(Op(a, b, PathOp::kXOR, &r)) << "outside the scope";
}

TEST(PathOps, SimplifyRemovesOverlapsUnderTheFillRule) {
  Path p;  // two overlapping squares in one path, same winding
  p.addRect(Rect::MakeLTRB(0, 0, 100, 100));
  p.addRect(Rect::MakeLTRB(50, 50, 150, 150));
  Path s;
  ASSERT_TRUE(Simplify(p, &s));
  EXPECT_NEAR(PathArea(s), 17500, 1e-6);
  EXPECT_NEAR(SignedPathArea(s), 17500, 1e-6);
  p.setFillType(PathFillType::evenOdd);
  ASSERT_TRUE(Simplify(p, &s));
  EXPECT_NEAR(PathArea(s), 15000, 1e-6);
  EXPECT_NEAR(SignedPathArea(s), 15000, 1e-6);
  EXPECT_FALSE(PathContains(s, {75, 75}));
}

}  // namespace
}  // namespace gfx
