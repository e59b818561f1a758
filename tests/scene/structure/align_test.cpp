/*
 * Checks alignment and distribution on small inline SVG documents. The cases parse markup into a
 * scene, turn element ids into node ids, run a command and then read bounds back through `vb`, so
 * they compare drawn positions rather than attribute text alone. Commands answer true when
 * something moved and false when nothing was recorded, which the tests confirm through the
 * history. Bounds are world-space and include the stroke, and that decides which edge a command
 * lines up.
 */
#include "scene/structure/align.h"

#include <gtest/gtest.h>

#include "scene/core/writer.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::node_of;
using test::text_of;

using test::nids;

// Bounds as painted, in world space: ancestor transforms and stroke reach are included, so values
// can differ from the element's own x and width.
Rect vb(const Scene& s, const char* id) { return visual_bounds_of(s, nid_of(s, id)); }

// The ids are passed out of spatial order and c comes first in the document, so the result depends
// on sorting by position. The span is 0 to 50 and the widths add up to 28, which leaves 22 for two
// gaps of 11: b goes to 10 + 11 = 21. The outer boxes stay put.
TEST(Distribute, EqualGapsPlaceTheMiddleBoxAndUndoRestoresBytes) {
  Scene s(parse_document(
      R"~(<svg><g id="L"><title>1</title><rect id="c" x="40" y="0" width="10" height="5"/>)~"
      R"~(<rect id="a" x="0" y="0" width="10" height="5"/><rect id="b" x="12" y="3" width="8" height="5"/></g></svg>)~"));
  const std::string before = text_of(s);
  ASSERT_TRUE(distribute_nodes(s, nids(s, {"c", "a", "b"}), *distribute_type_from_word("hg")));
  EXPECT_EQ(vb(s, "b"), (Rect{21, 3, 29, 8}));
  EXPECT_EQ(get_attr(node_of(s, "b"), "x"), "21");
  EXPECT_EQ(vb(s, "a"), (Rect{0, 0, 10, 5}));
  EXPECT_EQ(vb(s, "c"), (Rect{40, 0, 50, 5}));
  EXPECT_EQ(s.undoLabel(), "position");
  s.undo();
  EXPECT_EQ(text_of(s), before);
  // Already evenly spaced: nothing to record, no step.
  ASSERT_TRUE(distribute_nodes(s, nids(s, {"c", "a", "b"}), distribute_h_gap));
  const std::size_t steps = s.history().size();
  // The same call that just succeeded now has nothing to move, so it must answer false and leave
  // the history length unchanged.
  EXPECT_FALSE(distribute_nodes(s, nids(s, {"c", "a", "b"}), distribute_h_gap));
  EXPECT_EQ(s.history().size(), steps);
}

TEST(Distribute, KeysEvenlySpacedAlongEachAxis) {
  struct Case {
    const char* word;
    Rect middle;  // bounds of "b" afterwards
  };
  // a: 0..10 x 0..10, b: 12..16 x 30..34, c: 90..110 x 100..120 (b sorts
  // between a and c on every key).
  const Case cases[] = {
      {"hl", {45, 30, 49, 34}}, {"hc", {50.5, 30, 54.5, 34}}, {"hr", {56, 30, 60, 34}},
      {"vt", {12, 50, 16, 54}}, {"vm", {12, 55.5, 16, 59.5}}, {"vb", {12, 61, 16, 65}},
      {"vg", {12, 53, 16, 57}},
  };
  // The edge and centre keys put b's key halfway between those of a and c: for "hc" the centres 5
  // and 100 give 52.5, so b spans 50.5 to 54.5. The gap key "vg" shares out free space instead:
  // 120 - (10 + 4 + 20) = 86, two gaps of 43, so b starts at 10 + 43 = 53.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.word);
    Scene s(parse_document(
        R"~(<svg><rect id="a" width="10" height="10"/><circle id="b" cx="14" cy="32" r="2"/>)~"
        R"~(<rect id="c" x="90" y="100" width="20" height="20"/></svg>)~"));
    ASSERT_TRUE(distribute_nodes(s, nids(s, {"a", "b", "c"}), *distribute_type_from_word(k.word)));
    const Rect b = vb(s, "b");
    EXPECT_NEAR(b.xmin, k.middle.xmin, 1e-9);
    EXPECT_NEAR(b.ymin, k.middle.ymin, 1e-9);
    EXPECT_NEAR(b.xmax, k.middle.xmax, 1e-9);
    EXPECT_NEAR(b.ymax, k.middle.ymax, 1e-9);
  }
}

// The 500-wide rectangle inside defs must not count, or g would start at 0 instead of 90. With "r"
// and "selected" the common edge is g's right side at 110, so a lands at 100 and the two 20-wide
// objects at 90.
TEST(Align, ReferencesAndStrokeOutset) {
  constexpr const char* doc =
      R"~(<svg viewBox="0,0,200,100"><rect id="a" x="20" y="10" width="10" height="10"/>)~"
      R"~(<rect id="s" x="50" y="0" width="10" height="10" stroke="red" stroke-width="10"/>)~"
      R"~(<g id="g"><defs><rect width="500" height="500"/></defs><circle cx="100" cy="50" r="10"/></g></svg>)~";
  struct Case {
    const char* letter;
    const char* reference;
    double a_xmin, s_xmin, g_xmin;  // left edges afterwards (horizontal codes)
  };
  // Visual left edges before: a 20, s 45 (stroke reaches 5 beyond), g 90.
  const Case cases[] = {
      {"l", "selected", 20, 20, 20},
      {"r", "selected", 100, 90, 90},
      {"l", "page", 0, 0, 0},
      {"c", "page", 95, 90, 90},
      // a (10 wide) and g (20 wide) against s (20 wide): a is smallest.
      {"l", "smallest", 20, 20, 20},
      // s and g are both 20 wide: the earlier one (s) is the reference.
      {"r", "largest", 55, 45, 45},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.letter) + " " + k.reference);
    Scene s(parse_document(doc));
    const std::string before = text_of(s);
    const Rect page = page_rect(s);
    // The page edges are passed in by the caller; they matter for the "page" cases, while the
    // other references come from the selected objects.
    align_nodes(s, nids(s, {"a", "s", "g"}), *align_code_from_letter(k.letter), reference_kind_from_word(k.reference),
                page.xmin, page.ymin, page.xmax, page.ymax);
    EXPECT_NEAR(vb(s, "a").xmin, k.a_xmin, 1e-9);
    EXPECT_NEAR(vb(s, "s").xmin, k.s_xmin, 1e-9);
    EXPECT_NEAR(vb(s, "g").xmin, k.g_xmin, 1e-9);
    EXPECT_EQ(vb(s, "a").ymin, 10);  // the other axis stays
    if (s.canUndo()) {
      s.undo();
      EXPECT_EQ(text_of(s), before);
    }
  }
}

TEST(Align, VerticalCodesAndTransformedContent) {
  // The rotated rectangle is measured in world space and moved by the world
  // offset; the `use` cannot be measured and is left out.
  Scene s(parse_document(
      R"~(<svg><g transform="translate(0,100)"><rect id="r" x="0" y="0" width="10" height="20" transform="rotate(90)"/></g>)~"
      R"~(<rect id="t" x="50" y="0" width="10" height="10"/><use id="u" href="#t" y="500"/></svg>)~"));
  // rotate(90) maps (x, y) to (-y, x), so the 10 by 20 rectangle covers -20 to 0 by 0 to 10, and
  // the parent then shifts it down by 100.
  EXPECT_EQ(vb(s, "r"), (Rect{-20, 100, 0, 110}));
  // The lowest bottom is r's at 110, so t moves down to it. Had the `use` at y 500 been measured,
  // r would have moved as well.
  ASSERT_TRUE(align_nodes(s, nids(s, {"r", "t", "u"}), align_bottom, align_to_selection, 0, 0, 0, 0));
  EXPECT_NEAR(vb(s, "r").ymax, 110, 1e-9);
  EXPECT_NEAR(vb(s, "t").ymax, 110, 1e-9);
  EXPECT_EQ(get_attr(node_of(s, "u"), "y"), "500");
}

// Unmeasurable objects, an unknown node id and an empty selection are refused without an error,
// and none of these calls may leave an undo step.
TEST(Align, NothingToMeasureOrMove) {
  Scene s(parse_document(R"~(<svg><rect id="a" width="5" height="5"/><rect id="t" width="5" height="5"/><use id="u" href="#a"/><defs id="d"/></svg>)~"));
  EXPECT_FALSE(align_nodes(s, {}, align_left, align_to_selection, 0, 0, 0, 0));
  EXPECT_FALSE(align_nodes(s, nids(s, {"u", "d"}), align_left, align_to_selection, 0, 0, 0, 0));
  EXPECT_FALSE(align_nodes(s, {999}, align_left, align_to_selection, 0, 0, 0, 0));
  // Already aligned.
  EXPECT_FALSE(align_nodes(s, nids(s, {"a", "t"}), align_left, align_to_selection, 0, 0, 0, 0));
  // Two objects cannot be distributed.
  EXPECT_FALSE(distribute_nodes(s, nids(s, {"a", "t", "u"}), 0));
  EXPECT_FALSE(s.canUndo());
  EXPECT_FALSE(align_code_from_letter("x").has_value());
  EXPECT_FALSE(distribute_type_from_word("h").has_value());
}

TEST(Align, PageRectangle) {
  struct Case {
    const char* svg;
    Rect page;
  };
  const Case cases[] = {
      {R"~(<svg viewBox="0,0,200,100" width="5" height="6"/>)~", {0, 0, 200, 100}},
      {R"~(<svg viewBox="10 20 30 40"/>)~", {10, 20, 40, 60}},
      {R"~(<svg viewBox="0 0 0 100" width="300" height="150"/>)~", {0, 0, 300, 150}},
      {R"~(<svg viewBox="0 0 1" width="7"/>)~", {0, 0, 7, 0}},
      {R"~(<g/>)~", {0, 0, 0, 0}},
  };
  // A viewBox with four numbers and a real size wins over width and height, and its far corner is
  // origin plus size: 10 + 30 = 40 and 20 + 40 = 60. A zero width or a missing number falls back
  // to width and height, where an absent height counts as 0.
  for (const Case& k : cases) {
    Scene s(parse_document(k.svg));
    EXPECT_EQ(page_rect(s), k.page) << k.svg;
  }
}

TEST(Align, AreaTextMovesWithItsFrameAndCountsOnce) {
  Scene s(parse_document(
      R"~(<svg><rect id="a" x="0" width="10" height="10"/>)~"
      R"~(<rect id="f" x="30" width="10" height="10" data-norv-area-text="#t"/><text id="t" x="31" y="5" data-norv-area-shape="#f">x</text>)~"
      R"~(<rect id="c" x="100" width="10" height="10"/></svg>)~"));
  // The text and its frame refer to each other, so four ids form three groups. The pair takes the
  // place of whichever member comes first in the selection and keeps the selection's order.
  const auto groups = area_text_groups(s, nids(s, {"a", "t", "f", "c"}));
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[1], nids(s, {"t", "f"}));
  // The frame has to go from 30 to 50 to sit midway between 0 and 100. The text gets the same
  // offset of 20, from 31 to 51, so it keeps its place in the frame.
  ASSERT_TRUE(distribute_groups(s, groups, 0));
  EXPECT_EQ(get_attr(node_of(s, "f"), "x"), "50");
  EXPECT_EQ(get_attr(node_of(s, "t"), "x"), "51");
}

// Under scale(2) the 10-unit box is 20 wide. An inside stroke adds nothing, while an outside one
// adds its full width, 2 * 2 = 4, on each side. The keyword is matched despite its leading space
// and capital letter. Shape bounds leave the stroke out, and an unknown id gives an empty
// rectangle.
TEST(Bounds, StrokeAlignmentAndShapeBounds) {
  Scene s(parse_document(
      R"~(<svg><g transform="scale(2)"><rect id="in" width="10" height="10" stroke="#000" stroke-width="2" data-norv-stroke-align=" Inside"/>)~"
      R"~(<rect id="out" width="10" height="10" stroke="#000" stroke-width="2" data-norv-stroke-align="outside"/>)~"
      R"~(<rect id="none" width="10" height="10" stroke="none" stroke-width="2"/></g></svg>)~"));
  EXPECT_EQ(vb(s, "in"), (Rect{0, 0, 20, 20}));
  EXPECT_EQ(vb(s, "out"), (Rect{-4, -4, 24, 24}));
  EXPECT_EQ(vb(s, "none"), (Rect{0, 0, 20, 20}));
  EXPECT_EQ(world_shape_bounds(s, nid_of(s, "out")), (Rect{0, 0, 20, 20}));
  EXPECT_TRUE(world_shape_bounds(s, 999).empty());
  EXPECT_TRUE(visual_bounds_of(s, 999).empty());
}

}  // namespace
}  // namespace svgscene
