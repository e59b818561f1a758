/*
 * Checks five path distortions at two levels. The `_selection` commands run on a small parsed
 * scene, where a call must either rewrite the shape as a path, report its nid and be undone in one
 * step, or fail and leave the history untouched. The `_path` functions run on bare path data, and
 * their points are compared with coordinates worked out by hand, mostly from a 100 by 100 square.
 * Some results are turned into cubic contours first, so that lines and curves can be read through
 * the same p0 to p3 points.
 */
#include "scene/effects/distortions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/effects/cubic_contour.h"
#include "tests/scene/effects/effects_test_util.h"

namespace svgscene {
namespace {

using test::d_of;
using test::ids_of;
using test::letters;
using test::nid_of;
using test::node_of;
using test::text_of;

constexpr const char* kSquare = "M0 0 L100 0 L100 100 L0 100 Z";

PathData distortions_pd(std::string_view d) { return parse_path_data(d); }

// The rect has a box with area. The horizontal line has a box of zero height, which the free
// distort test needs for its skip case.
Scene square_scene() {
  return Scene(parse_document(
      R"(<svg><rect id="r" width="100" height="100" fill="red"/><line id="h" x1="0" y1="5" x2="80" y2="5"/></svg>)"));
}

void distortions_expect_point(Point p, double x, double y, double tol = 1e-9) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
}

TEST(Distortions, CommandsRewriteInPlaceAndUndoRestoresBytes) {
  struct Case {
    // Serves as the failure trace and as the undo label the command must set, so it has to match
    // the command's own text exactly.
    const char* label;
    std::function<EffectResult(Scene&, const std::vector<std::uint64_t>&)> run;
  };
  const Case cases[] = {
      {"Punk & Bloat", [](Scene& s, const auto& n) { return punk_bloat_selection(s, n, 50); }},
      {"Twirl", [](Scene& s, const auto& n) { return twirl_selection(s, n, 90); }},
      {"Zig Zag", [](Scene& s, const auto& n) { return zigzag_selection(s, n, 5, 3, true); }},
      {"Scribble and Tweak",
       [](Scene& s, const auto& n) { return tweak_selection(s, n, 5, 5, true, true, true, 7); }},
      {"Free Distort",
       [](Scene& s, const auto& n) { return free_distort_selection(s, n, 0, 0, 0.5, 0, 0, 0, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new scene for each case keeps one command's path conversion and undo history out of the
    // next.
    Scene s = square_scene();
    const std::string before = text_of(s);
    const EffectResult r = c.run(s, ids_of(s, {"r"}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.changed, 1);
    const Node& p = node_of(s, "r");
    EXPECT_EQ(p.name, "path");
    EXPECT_EQ(get_attr(p, "fill"), "red");
    // The id attribute survives the change from rect to path, so looking up "r" again finds the
    // node whose nid the command must return.
    EXPECT_EQ(r.nids, std::vector<std::uint64_t>{p.nid});
    EXPECT_EQ(s.undoLabel(), c.label);
    s.undo();
    EXPECT_EQ(text_of(s), before);
  }
}

TEST(Distortions, InvalidParametersFailBeforeAnyTransaction) {
  Scene s = square_scene();
  const auto r = ids_of(s, {"r"});
  // An amount as small as 1e-10 is refused like zero. The tweak call with all three flags off is
  // refused too, although its offsets are valid, because it selects nothing to move.
  const EffectResult results[] = {
      punk_bloat_selection(s, r, 1e-10),
      punk_bloat_selection(s, r, NAN),
      twirl_selection(s, r, 0),
      twirl_selection(s, r, NAN),
      zigzag_selection(s, r, 1e-10, 3, false),
      zigzag_selection(s, r, 5, 0, false),
      zigzag_selection(s, r, NAN, 3, false),
      zigzag_selection(s, r, INFINITY, 3, false),
      tweak_selection(s, r, 0, 0, true, true, true, 1),
      tweak_selection(s, r, 5, 5, false, false, false, 1),
      tweak_selection(s, r, NAN, 5, true, false, false, 1),
      tweak_selection(s, r, 5, -INFINITY, true, false, false, 1),
      free_distort_selection(s, r, 0, 0, 0, 0, 0, 0, 0, 0),
      free_distort_selection(s, r, 0, 0, INFINITY, 0, 0, 0, 0, 0),
  };
  for (const EffectResult& res : results) {
    EXPECT_FALSE(res.ok);
    // Zero skipped tells a refused parameter from a target that could not be distorted, which
    // counts as 1 at the end of the free distort test.
    EXPECT_EQ(res.skipped, 0);
  }
  EXPECT_FALSE(s.canUndo());
}

TEST(Distortions, PunkAndBloatMovesSegmentMiddles) {
  const PathData bloated = punk_bloat_path(distortions_pd(kSquare), 50);
  // The closing edge becomes a cubic of its own, so four edges give four C before the Z.
  EXPECT_EQ(letters(bloated), "MCCCCZ");
  const auto contours = to_cubic_contours(bloated);
  ASSERT_EQ(contours.size(), 1u);
  // Each middle moves away from the centre (50, 50) by the given percentage of its distance. The
  // top middle (50, 0) is 50 away, and 50 percent of that lifts it by 25 to y = -25.
  const Point mids[] = {{50, -25}, {125, 50}, {50, 125}, {-25, 50}};
  const Point corners[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  for (std::size_t i = 0; i < 4; ++i) {
    distortions_expect_point(cubic_point(contours[0].segments[i], 0.5), mids[i].x, mids[i].y);
    distortions_expect_point(contours[0].segments[i].p0, corners[i].x, corners[i].y);
  }
  // Clamped to 200; -100 puts the middles on the centre.
  EXPECT_EQ(punk_bloat_path(distortions_pd(kSquare), 300), punk_bloat_path(distortions_pd(kSquare), 200));
  // At path level an infinite amount is clamped like any other large one, here to -200.
  EXPECT_EQ(punk_bloat_path(distortions_pd(kSquare), -INFINITY), punk_bloat_path(distortions_pd(kSquare), -200));
  const auto punked = to_cubic_contours(punk_bloat_path(distortions_pd(kSquare), -100));
  distortions_expect_point(cubic_point(punked[0].segments[0], 0.5), 50, 50);
}

TEST(Distortions, TwirlFadesFromCentreToCorners) {
  // The square with two marker subpaths: one near the centre, one half way
  // to the top-left corner.
  const PathData in = distortions_pd("M0 0 L100 0 L100 100 L0 100 Z M50 40 L50 41 M25 25 L26 26");
  const PathData out = twirl_path(in, 90);
  std::vector<Point> moves;
  for (const PathSeg& s : out.segs)
    if (s.type == SegType::move) moves.push_back(s.p1);
  ASSERT_EQ(moves.size(), 3u);
  distortions_expect_point(moves[0], 0, 0);  // corners lie at the radius: unmoved
  // The turn fades linearly with distance from the centre (50, 50) and reaches zero at sqrt(5000),
  // about 70.7. At distance 10 it is 1 - 10 / 70.7, about 0.859, of 90 degrees, or some 77
  // degrees. The marker starts straight above the centre and y points down, so a clockwise turn
  // gives +sin in x and -cos in y.
  const double turn = (1 - 10 / std::sqrt(5000.0)) * kPi / 2;
  distortions_expect_point(moves[1], 50 + 10 * std::sin(turn), 50 - 10 * std::cos(turn), 1e-9);
  distortions_expect_point(moves[2], 50, 50 - 25 * std::sqrt(2.0), 1e-9);  // 45 degrees clockwise
  int cubics = 0;
  for (const PathSeg& s : out.segs) cubics += s.type == SegType::cubic;
  // The input has six segments, four edges and two marker lines. More than twelve cubics shows
  // that segments are split, which a curve needs to follow a turn that varies along its length.
  EXPECT_GT(cubics, 12);
  EXPECT_EQ(twirl_path(in, 4000), twirl_path(in, 3600));
  EXPECT_EQ(twirl_path(in, -INFINITY), twirl_path(in, -3600));
}

TEST(Distortions, ZigZagAddsAlternatingRidges) {
  const PathData corner = zigzag_path(distortions_pd(kSquare), 5, 1, false);
  EXPECT_EQ(letters(corner), "MLLLLLLLZ");
  // The side changes from ridge to ridge around the whole contour, not per edge: the top middle
  // goes 5 inward to y = 5, the right middle 5 outward to x = 105, the bottom inward, the left
  // outward.
  const Point expected[] = {{0, 0}, {50, 5}, {100, 0}, {105, 50}, {100, 100}, {50, 95}, {0, 100}, {-5, 50}};
  for (std::size_t i = 0; i < 8; ++i) distortions_expect_point(corner.segs[i].p1, expected[i].x, expected[i].y);
  // Ridges above 100 count as 100; the start point is not duplicated.
  const PathData many = zigzag_path(distortions_pd(kSquare), 5, 150, false);
  // Four edges with 100 ridges each plus four corners make 404 anchors. The first is the move,
  // leaving 403 lines, and the close comes last.
  EXPECT_EQ(many.segs.size(), 1u + 403u + 1u);
  EXPECT_EQ(many.segs.back().type, SegType::close);
  // Smooth mode: the same anchors joined by curves, still closed.
  const PathData smooth = zigzag_path(distortions_pd(kSquare), 5, 1, true);
  EXPECT_EQ(letters(smooth), "MCCCCCCCCZ");
  // Open contours keep their ends.
  const PathData open = zigzag_path(distortions_pd("M0 0 L30 0"), 2, 2, true);
  distortions_expect_point(open.segs.front().p1, 0, 0);
  distortions_expect_point(open.segs.back().p3, 30, 0);
  // Two ends and two ridges are four anchors: one move and three curves.
  EXPECT_EQ(open.segs.size(), 4u);
}

TEST(Distortions, TweakIsReproducibleAndMovesWhatIsAsked) {
  const PathData poly = distortions_pd("M0 0 L100 0 L100 100 Z");
  // Zero is a fixed point of xorshift and would yield zeros for ever, so seed 0 has to be swapped
  // for another one; this pins which.
  EXPECT_EQ(tweak_path(poly, 5, 5, true, true, true, 0), tweak_path(poly, 5, 5, true, true, true, 0x9E3779B9u));
  EXPECT_NE(tweak_path(poly, 5, 5, true, true, true, 1), tweak_path(poly, 5, 5, true, true, true, 2));
  // The first draws of seed 1: xorshift(1) = 270369, then its successor.
  const std::uint32_t r1 = xorshift32(1), r2 = xorshift32(r1);
  EXPECT_EQ(r1, 270369u);
  const PathData moved = tweak_path(distortions_pd("M0 0 L10 0"), 3, 2, true, false, false, 1);
  // The first draw sets x and the second y, each mapped from the 32-bit range to -1..1 and scaled
  // by h or v. For r1 = 270369 the factor is about -0.99987, so x ends near -2.9996.
  distortions_expect_point(moved.segs[0].p1, 3 * (2 * (r1 / 4294967295.0) - 1), 2 * (2 * (r2 / 4294967295.0) - 1));
  // Only in-handles: anchors stay, lines become curves, the contour stays closed.
  const PathData curved = tweak_path(poly, 5, 5, false, true, false, 9);
  EXPECT_EQ(letters(curved), "MCCCZ");
  const auto contours = to_cubic_contours(curved);
  distortions_expect_point(contours[0].segments[0].p0, 0, 0);
  distortions_expect_point(contours[0].segments[1].p0, 100, 0);
  distortions_expect_point(contours[0].segments[2].p3, 0, 0);
  // A straight line turned into a cubic has its out-handle a third of the way along, so an
  // untouched one on the 100 long edge sits at 33.3.
  distortions_expect_point(contours[0].segments[0].p1, 100.0 / 3, 0);  // out-handles untouched
  // Offsets stay within plus or minus h and v.
  const auto far = to_cubic_contours(tweak_path(poly, 4, 1, true, false, false, 5));
  const Point anchors[] = {{0, 0}, {100, 0}, {100, 100}};
  ASSERT_EQ(far.size(), 1u);
  // Stops the test here if the contour has another shape, since the loop indexes three segments.
  ASSERT_EQ(far[0].segments.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_LE(std::fabs(far[0].segments[i].p0.x - anchors[i].x), 4);
    EXPECT_LE(std::fabs(far[0].segments[i].p0.y - anchors[i].y), 1);
  }
}

TEST(Distortions, FreeDistortMakesTrapezoidAndSkipsFlatBoxes) {
  // The numbers are x, y pairs, one pair per corner, as fractions of the box size. The first pair
  // is the top-left corner and the second the top-right, so 0.5 moves (100, 0) to (150, 0).
  const double moves[8] = {0, 0, 0.5, 0, 0, 0, 0, 0};
  const PathData out = free_distort_path(distortions_pd(kSquare), moves);
  ASSERT_FALSE(out.segs.empty());
  for (const PathSeg& s : out.segs) EXPECT_TRUE(s.type != SegType::cubic);  // straight edges stay straight
  const Rect box = path_bbox(out);
  EXPECT_NEAR(box.xmax, 150, 1e-9);
  EXPECT_NEAR(box.ymax, 100, 1e-9);
  bool corner = false;
  for (const PathSeg& s : out.segs) corner |= std::fabs(s.p1.x - 150) < 1e-9 && std::fabs(s.p1.y) < 1e-9;
  EXPECT_TRUE(corner);
  // A parallelogram is an affine map: the top corners of a square sheared
  // right by 20 land at (20, 0) and (120, 0), the bottom left stays.
  auto has_point = [](const PathData& p, double x, double y) {
    for (const PathSeg& seg : p.segs)
      if (std::fabs(seg.p1.x - x) < 1e-9 && std::fabs(seg.p1.y - y) < 1e-9) return true;
    return false;
  };
  const double shear[8] = {0.2, 0, 0.2, 0, 0, 0, 0, 0};
  const PathData sheared = free_distort_path(distortions_pd(kSquare), shear);
  // Rules out curves without fixing how many lines an edge is made of.
  EXPECT_EQ(letters(sheared).find_first_not_of("MLZ"), std::string::npos);
  EXPECT_TRUE(has_point(sheared, 20, 0));
  EXPECT_TRUE(has_point(sheared, 120, 0));
  EXPECT_TRUE(has_point(sheared, 0, 100));
  // Narrowing the top edge keeps a trapezoid; pulling it to a single point
  // has no perspective map (a corner would go to infinity): nothing comes
  // out.
  const double narrow[8] = {0.25, 0, -0.25, 0, 0, 0, 0, 0};
  const PathData trapezoid = free_distort_path(distortions_pd(kSquare), narrow);
  EXPECT_EQ(letters(trapezoid).find_first_not_of("MLZ"), std::string::npos);
  EXPECT_TRUE(has_point(trapezoid, 25, 0));
  EXPECT_TRUE(has_point(trapezoid, 75, 0));
  EXPECT_TRUE(has_point(trapezoid, 100, 100));
  // Both top corners meet here: 0 + 50 and 100 - 50 give x = 50.
  const double pinch[8] = {0.5, 0, -0.5, 0, 0, 0, 0, 0};
  EXPECT_TRUE(free_distort_path(distortions_pd(kSquare), pinch).segs.empty());

  Scene s = square_scene();
  // The 0.1 is a valid move, so the call gets past the parameter check and fails on the target
  // instead: the line's box has no height. That is why skipped is 1 here.
  const EffectResult r = free_distort_selection(s, ids_of(s, {"h"}), 0.1, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_FALSE(s.canUndo());
}

}  // namespace
}  // namespace svgscene
