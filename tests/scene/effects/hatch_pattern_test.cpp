/*
 * Tests two commands that add a path above each selected shape: hatch lines that fill its area,
 * and stamps repeated along its outline. Both take their colour from the source shape and must
 * undo to the exact source text. The results are read back from the d attribute, and the helpers
 * reduce them to row heights or stamp centres that can be compared with short lists. Bad input
 * fails in different ways, which the counts and messages tell apart: a refused parameter, a
 * skipped target, or a result that would be too dense.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "scene/effects/hatch_fill.h"
#include "scene/effects/pattern_along_path.h"
#include "tests/scene/effects/effects_test_util.h"

namespace svgscene {
namespace {

using test::d_of;
using test::id_gen;
using test::ids_of;
using test::nid_of;
using test::node_of;
using test::text_of;

struct Line {
  Point a, b;
};

// The hatch path's lines (move + line pairs).
std::vector<Line> hatch_lines(const PathData& pd) {
  std::vector<Line> out;
  // Writing the bound as i + 1 < size keeps empty path data out of the loop; size - 1 would wrap
  // around to a huge unsigned number.
  for (std::size_t i = 0; i + 1 < pd.segs.size(); ++i)
    if (pd.segs[i].type == SegType::move && pd.segs[i + 1].type == SegType::line)
      out.push_back({pd.segs[i].p1, pd.segs[i + 1].p1});
  return out;
}

// Gives each hatched height once, in rising order, and checks on the way that the lines are level.
// A row split by a hole therefore still counts as one row; count `hatch_lines` to see the pieces.
std::vector<double> rows_of(const PathData& pd) {
  std::vector<double> ys;
  for (const Line& l : hatch_lines(pd)) {
    EXPECT_NEAR(l.a.y, l.b.y, 1e-6);
    ys.push_back(l.a.y);
  }
  std::sort(ys.begin(), ys.end());
  // `std::unique` drops only neighbours that match, so it depends on the sort before it.
  ys.erase(std::unique(ys.begin(), ys.end(), [](double p, double q) { return std::fabs(p - q) < 1e-6; }), ys.end());
  return ys;
}

// With spacing 10 the rows lie half a step off the origin: 5, then 15, up to 95.
const std::vector<double> kTenRows = {5, 15, 25, 35, 45, 55, 65, 75, 85, 95};

TEST(HatchFill, HorizontalLinesAcrossARectAndUndo) {
  Scene s(parse_document(R"svg(<svg><rect id="r" width="100" height="100" fill="#123456"/></svg>)svg"));
  const std::string before = text_of(s);
  const EffectResult r = hatch_selection(s, ids_of(s, {"r"}), 0, 10, 2.5, id_gen(s));
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.nids.size(), 1u);
  const PathData d = d_of(s, r.nids[0]);
  EXPECT_EQ(rows_of(d), kTenRows);
  for (const Line& l : hatch_lines(d)) {
    // A line may run in either direction, hence min and max. The ends get a much wider tolerance
    // than the rows.
    EXPECT_NEAR(std::min(l.a.x, l.b.x), 0, 0.25);
    EXPECT_NEAR(std::max(l.a.x, l.b.x), 100, 0.25);
  }
  const Node* added = find_node(s.root(), r.nids[0]);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(get_attr(*added, "fill"), "none");
  // The rect's fill becomes the stroke, because the hatch consists of open lines and has no area
  // of its own to fill.
  EXPECT_EQ(get_attr(*added, "stroke"), "#123456");
  EXPECT_EQ(get_attr(*added, "stroke-width"), "2.5");
  EXPECT_EQ(get_attr(*added, "stroke-linecap"), "butt");
  EXPECT_EQ(s.undoLabel(), "Hatch Fill");
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(HatchFill, RowsAnchoredAtParentOriginAndFillRules) {
  // Moved by a transform: the same global rows, no transform on the result.
  Scene s(parse_document(
      R"svg(<svg><rect id="t" width="100" height="100" transform="translate(0 3)" fill="none" stroke="green"/>)svg"
      R"svg(<path id="eo" fill-rule=" EvenOdd " d="M0 0 H100 V100 H0 Z M40 40 H60 V60 H40 Z"/>)svg"
      R"svg(<path id="nz" d="M0 0 H100 V100 H0 Z M40 40 H60 V60 H40 Z" style="fill:red"/></svg>)svg"));
  const EffectResult r = hatch_selection(s, ids_of(s, {"t", "eo", "nz"}), 0, 10, 1, id_gen(s));
  ASSERT_TRUE(r.ok);
  // Stops before the indexing below if a target was dropped.
  ASSERT_EQ(r.nids.size(), 3u);
  const Node& moved = *find_node(s.root(), r.nids[0]);
  EXPECT_FALSE(find_attr(moved, "transform"));
  EXPECT_EQ(get_attr(moved, "stroke"), "green");  // no fill: the stroke colour
  const std::vector<double> shifted = {5, 15, 25, 35, 45, 55, 65, 75, 85, 95};
  // The shape covers y = 3 to 103 in its parent. Rows counted from its own top edge would sit at
  // 8, 18 and so on; these stay at 5, 15 and so on, so hatches of neighbouring shapes line up.
  EXPECT_EQ(rows_of(d_of(s, r.nids[0])), shifted);
  EXPECT_EQ(hatch_lines(d_of(s, r.nids[0])).size(), 10u);
  // Even-odd: rows through the hole are split around it.
  auto lines_on = [&](std::uint64_t nid, double y) {
    int n = 0;
    for (const Line& l : hatch_lines(d_of(s, nid))) n += std::fabs(l.a.y - y) < 1e-6;
    return n;
  };
  // The hole spans 40 to 60 both ways. Row 45 crosses it and leaves two pieces, while row 25
  // passes above it in one. The blanks and capitals in " EvenOdd " must not hide the rule.
  EXPECT_EQ(lines_on(r.nids[1], 45), 2);
  EXPECT_EQ(lines_on(r.nids[1], 25), 1);
  // Nonzero with both rings drawn the same way: the hole is hatched too.
  EXPECT_EQ(lines_on(r.nids[2], 45), 1);
  // Fill only in the style attribute is not seen: "#000000".
  EXPECT_EQ(get_attr(*find_node(s.root(), r.nids[2]), "stroke"), "#000000");
}

TEST(HatchFill, RefusalsAndSkips) {
  Scene s(parse_document(
      R"svg(<svg><line id="l" x1="0" y1="0" x2="100" y2="0"/><rect id="big" width="100000" height="100000"/></svg>)svg"));
  const std::string before = text_of(s);
  // Zero spacing is refused, and so is a zero line width in the next call.
  EXPECT_FALSE(hatch_selection(s, ids_of(s, {"big"}), 0, 0, 1, id_gen(s)).ok);
  EXPECT_FALSE(hatch_selection(s, ids_of(s, {"big"}), 0, 10, 0, id_gen(s)).ok);
  // An open line covers no area: skipped, rolled back.
  EffectResult r = hatch_selection(s, ids_of(s, {"l"}), 0, 10, 1, id_gen(s));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.skipped, 1);
  r = hatch_selection(s, ids_of(s, {"big"}), NAN, 10, 1, id_gen(s));
  EXPECT_FALSE(r.ok);
  // An angle that is not a number is found per target and counts as a skip, unlike the bad spacing
  // and width above.
  EXPECT_EQ(r.skipped, 1);
  // A lattice beyond the cap fails with a message before anything changes.
  r = hatch_selection(s, ids_of(s, {"big"}), 0, 0.5, 1, id_gen(s));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, kHatchTooDenseMessage);
  // A sum of zero means that the command did not even count the shape as skipped. At spacing 0.5
  // it would need some 200000 rows.
  EXPECT_EQ(r.changed + r.skipped, 0);
  // At a coarser spacing the same shape is fine.
  r = hatch_selection(s, ids_of(s, {"big"}), 30, 1000, 1, id_gen(s));
  // Turned by 30 degrees, the square measures about 136600 across the rows, so spacing 1000 needs
  // only some 137 of them.
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.error.empty());
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(HatchFill, PaintHelpers) {
  Scene s(parse_document(
      R"svg(<svg><rect id="a" fill=" None " stroke="TRANSPARENT"/><rect id="b" fill="none" stroke=" Blue "/></svg>)svg"));
  // Neither paint is visible, whatever its case or blanks, so black is used.
  EXPECT_EQ(paint_or_fallback(node_of(s, "a"), "fill", "stroke"), "#000000");
  // The trimming serves the test for visibility; the value is returned with its blanks.
  EXPECT_EQ(paint_or_fallback(node_of(s, "b"), "fill", "stroke"), " Blue ");
  EXPECT_FALSE(is_visible_paint("  "));
  EXPECT_TRUE(is_visible_paint("url(#g)"));
  EXPECT_FALSE(is_evenodd_fill(node_of(s, "a")));
}

// Distances along a horizontal line from x = 0 at which stamps sit (their centres).
std::vector<double> stamp_centres(const PathData& pd) {
  // The added 2 is the radius of a dot of size 4, so this helper fits only upright dots of that
  // size on a level line, as in the test below.
  std::vector<double> out;
  for (std::size_t i = 0; i < pd.segs.size(); ++i)
    if (pd.segs[i].type == SegType::move) out.push_back(pd.segs[i].p1.x + 2);  // dot starts at (-d, 0)
  return out;
}

TEST(PatternAlongPath, PhasesPlaceCopies) {
  struct Case {
    double phase;
    std::vector<double> at;
  };
  // Copies sit at 10k - phase, as far as they fall on the 35 long line. Phase 3 gives -3, which is
  // off the line, then 7, 17 and 27. Phase -3 gives 3 to 33. Whole steps change nothing: 13 acts
  // like 3, and 10 like 0.
  const Case cases[] = {
      {0, {0, 10, 20, 30}}, {3, {7, 17, 27}}, {-3, {3, 13, 23, 33}}, {13, {7, 17, 27}}, {10, {0, 10, 20, 30}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    Scene s(parse_document(R"svg(<svg><line id="l" x1="0" y1="0" x2="35" y2="0" stroke="#ff0000"/></svg>)svg"));
    const std::string before = text_of(s);
    const EffectResult r =
        pattern_along_selection(s, ids_of(s, {"l"}), PatternStamp::dot, 4, 10, c.phase, StampStyle::upright, id_gen(s));
    ASSERT_TRUE(r.ok);
    const PathData d = d_of(s, r.nids[0]);
    const std::vector<double> at = stamp_centres(d);
    // The loop indexes both lists, so a wrong count must end the test first.
    ASSERT_EQ(at.size(), c.at.size());
    for (std::size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(at[i], c.at[i], 1e-4);
    const Rect box = path_bbox(d);
    EXPECT_NEAR(box.ymax - box.ymin, 4, 1e-3);  // circles of radius 2
    const Node& added = *find_node(s.root(), r.nids[0]);
    EXPECT_EQ(get_attr(added, "fill"), "#ff0000");
    EXPECT_EQ(get_attr(added, "stroke"), "none");
    EXPECT_EQ(get_attr(added, "fill-rule"), "nonzero");
    EXPECT_EQ(s.undoLabel(), "Pattern Along Path");
    s.undo();
    EXPECT_EQ(text_of(s), before);
  }
}

TEST(PatternAlongPath, StampsStylesAndRefusals) {
  // A value outside the enum falls back to the dot.
  EXPECT_EQ(pattern_stamp_path(static_cast<PatternStamp>(7), 4), pattern_stamp_path(PatternStamp::dot, 4));
  const Rect tri = path_bbox(pattern_stamp_path(PatternStamp::triangle, 6));
  EXPECT_EQ(tri, (Rect{-3, -3, 3, 3}));
  const Rect dash = path_bbox(pattern_stamp_path(PatternStamp::dash, 0.3));
  // The size 12 dash below is 4 thick, a third of its size. By that ratio size 0.3 would reach
  // only 0.05 from its middle; 0.1 shows that thin dashes keep a minimum thickness.
  EXPECT_NEAR(dash.ymax, 0.1, 1e-12);

  Scene s(parse_document(
      R"svg(<svg><path id="v" d="M0 0 V100" fill="blue"/><rect id="huge" width="1000000" height="1000000"/></svg>)svg"));
  const std::string before = text_of(s);
  // Follow turns each copy with the tangent: along a vertical line the
  // dashes lie across it, centred on x = 0.
  EffectResult r = pattern_along_selection(s, ids_of(s, {"v"}), PatternStamp::dash, 12, 20, 0, StampStyle::follow,
                                           id_gen(s));
  ASSERT_TRUE(r.ok);
  const Rect box = path_bbox(d_of(s, r.nids[0]));
  // An upright copy would measure 12 here, the length of the dash.
  EXPECT_NEAR(box.xmax - box.xmin, 4, 1e-6);  // the dash's thickness now lies across x
  EXPECT_EQ(get_attr(*find_node(s.root(), r.nids[0]), "fill"), "blue");  // no stroke: the fill
  s.undo();
  EXPECT_FALSE(
      pattern_along_selection(s, ids_of(s, {"v"}), PatternStamp::dot, 0, 10, 0, StampStyle::upright, id_gen(s)).ok);
  EXPECT_FALSE(
      pattern_along_selection(s, ids_of(s, {"v"}), PatternStamp::dot, 1, 0, 0, StampStyle::upright, id_gen(s)).ok);
  r = pattern_along_selection(s, ids_of(s, {"v"}), PatternStamp::dot, 1, 10, INFINITY, StampStyle::upright,
                              id_gen(s));
  EXPECT_FALSE(r.ok);
  // A phase that is not finite skips the target, while zero size or spacing above is refused.
  EXPECT_EQ(r.skipped, 1);
  // Too many copies: refused with a message, nothing changed.
  r = pattern_along_selection(s, ids_of(s, {"huge"}), PatternStamp::dot, 1, 10, 0, StampStyle::upright, id_gen(s));
  EXPECT_FALSE(r.ok);
  // The outline is 4000000 long, which at spacing 10 would need 400000 copies.
  EXPECT_EQ(r.error, kPatternTooDenseMessage);
  EXPECT_EQ(text_of(s), before);
}

}  // namespace
}  // namespace svgscene
