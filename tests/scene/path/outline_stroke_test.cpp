/*
 * Checks outline_stroke, which replaces a stroked shape with a path that covers the area of its
 * stroke. A shape whose fill does not count becomes one path and keeps its id; a filled rect
 * becomes a group holding the fill and the outline. Attributes are compared as ordered lists, so a
 * change in writing order fails too. Where a test keeps the text from before, undo or a refusal
 * must bring back exactly that text.
 */
#include "scene/path/outline_stroke.h"

#include <gtest/gtest.h>

#include "rewrite_test_util.h"

namespace svgscene {
namespace {

using rewrite_test::Doc;
using rewrite_test::svg;

IdGenerator outline_stroke_counter_ids() {
  // Shared ownership keeps one count across copies of the generator, so the numbers in os1, os2
  // and os3 show the order in which ids were asked for.
  auto n = std::make_shared<int>(0);
  return [n] { return "os" + std::to_string(++*n); };
}

std::vector<std::pair<std::string, std::string>> outline_stroke_attrs_of(const Node& n) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Attr& a : n.attrs) out.emplace_back(a.name, a.value);
  return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(OutlineStroke, LineBecomesOutlineWithItsId) {
  Doc doc(svg("<line id='l' x2='10' stroke='#f00' stroke-width='2' stroke-opacity='0.5'/>"));
  const std::string before = doc.text();
  const ShapeEditResult res = outline_stroke(doc.scene(), {doc.nid("l")}, outline_stroke_counter_ids());
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(res.changed, 1);
  ASSERT_EQ(res.nids.size(), 1u);
  EXPECT_EQ(doc.scene().selection_, res.nids);
  const Node* n = find_node(doc.root(), res.nids[0]);
  ASSERT_NE(n, nullptr);
  // A width of 2 puts the outline 1 above and 1 below the line. The stroke colour moves to fill
  // and the stroke opacity to fill-opacity, while stroke is set to none so that the outline is not
  // stroked again. The hex colour comes out in rgb form.
  EXPECT_EQ(outline_stroke_attrs_of(*n), (Pairs{{"d", "M0,-1L10,-1L10,1L0,1Z"},
                                 {"id", "l"},
                                 {"fill-rule", "evenodd"},
                                 {"fill", "rgb(255, 0, 0)"},
                                 {"stroke", "none"},
                                 {"fill-opacity", "0.5"}}));
  EXPECT_EQ(doc.scene().undoLabel(), "Outline Stroke");
  doc.scene().undo();
  EXPECT_EQ(doc.text(), before);
}

TEST(OutlineStroke, UnfilledRectKeepsIdAndOpacity) {
  Doc doc(svg("<rect id='r' width='10' height='10' fill='none' stroke='red' stroke-width='2' opacity='0.3'/>"));
  const ShapeEditResult res = outline_stroke(doc.scene(), {doc.nid("r")}, outline_stroke_counter_ids());
  ASSERT_TRUE(res.ok);
  const Node* n = find_node(doc.root(), res.nids[0]);
  // Half the width lies on each side of the edge, so the outer loop runs from -1 to 11 and the
  // inner one from 1 to 9. The even-odd rule leaves the middle unpainted. A colour name such as
  // red is kept as written.
  EXPECT_EQ(outline_stroke_attrs_of(*n), (Pairs{{"d", "M-1,-1L11,-1L11,11L-1,11ZM1,1L9,1L9,9L1,9Z"},
                                 {"id", "r"},
                                 {"fill-rule", "evenodd"},
                                 {"fill", "red"},
                                 {"stroke", "none"},
                                 {"opacity", "0.3"}}));
}

TEST(OutlineStroke, FilledRotatedRectBecomesGroup) {
  Doc doc(svg("<rect id='r' width='10' height='10' fill='blue' stroke='red' stroke-width='2' opacity='0.3' "
              "fill-rule='evenodd' transform='rotate(90)'/>"));
  const std::string before = doc.text();
  const ShapeEditResult res = outline_stroke(doc.scene(), {doc.nid("r")}, outline_stroke_counter_ids());
  ASSERT_TRUE(res.ok);
  const Node* g = find_node(doc.root(), res.nids[0]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->name, "g");
  // Opacity moves to the group, which blends fill and outline as one picture; set on each part,
  // the fill would show through the inner half of the stroke. The id os3 shows that the group gets
  // its id after both parts.
  EXPECT_EQ(outline_stroke_attrs_of(*g), (Pairs{{"id", "os3"}, {"opacity", "0.3"}}));
  ASSERT_EQ(g->children.size(), 2u);
  // The fill part keeps its own coordinates and the transform, unlike the outline, whose points
  // are already rotated: (-1, -1) becomes (1, -1).
  EXPECT_EQ(outline_stroke_attrs_of(g->children[0]), (Pairs{{"d", "M0,0L10,0L10,10L0,10Z"},
                                             {"id", "os1"},
                                             {"stroke", "none"},
                                             {"fill", "blue"},
                                             {"fill-rule", "evenodd"},
                                             {"transform", "rotate(90)"}}));
  // The outline is in the parent's coordinates: rotated by 90 degrees.
  EXPECT_EQ(outline_stroke_attrs_of(g->children[1]), (Pairs{{"d", "M1,-1L1,11L-11,11L-11,-1ZM-1,1L-1,9L-9,9L-9,1Z"},
                                             {"id", "os2"},
                                             {"fill-rule", "evenodd"},
                                             {"fill", "red"},
                                             {"stroke", "none"}}));
  doc.scene().undo();
  EXPECT_EQ(doc.text(), before);
}

TEST(OutlineStroke, CapsAndUrlFill) {
  Doc doc(svg("<polyline id='p' points='0,0 10,0' stroke='red' stroke-width='2' style='stroke-linecap:round' "
              "fill='url(#g)'/>"));
  const ShapeEditResult res = outline_stroke(doc.scene(), {doc.nid("p")}, outline_stroke_counter_ids());
  ASSERT_TRUE(res.ok);
  const Node* n = find_node(doc.root(), res.nids[0]);
  // The round cap is read from the style attribute and gives a half circle of radius 1 at each
  // end. Two points enclose no area, and a single path with the old id comes out despite the fill.
  EXPECT_EQ(get_attr(*n, "d"), "M0,-1L10,-1A1,1 0 0,1 10,1L0,1A1,1 0 0,1 0,-1Z");
  EXPECT_EQ(get_attr(*n, "id"), "p");
}

TEST(OutlineStroke, SkippedShapesLeaveNoStep) {
  Doc doc(svg("<circle id='c' r='5' stroke='red'/><rect id='rr' width='5' height='5' rx='1' stroke='red'/>"
              "<path id='q' d='M0 0 C1 1 2 2 3 3' stroke='red'/><line id='n' x2='5' stroke='none'/>"
              "<line id='u' x2='5' stroke='url(#g)'/><line id='z' x2='5' stroke='red' stroke-width='0'/>"));
  const std::string before = doc.text();
  // The skipped kinds are a circle, a rect with rounded corners, a path with a curve, a stroke of
  // none, a stroke that refers to a paint server and a stroke of zero width. The bare number 777
  // counts as skipped as well, which makes seven.
  const ShapeEditResult res = outline_stroke(
      doc.scene(), {doc.nid("c"), doc.nid("rr"), doc.nid("q"), doc.nid("n"), doc.nid("u"), doc.nid("z"), 777},
      outline_stroke_counter_ids());
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.skipped, 7);
  EXPECT_TRUE(res.nids.empty());
  // A call that changes nothing must not leave an empty undo step behind.
  EXPECT_FALSE(doc.scene().canUndo());
  EXPECT_EQ(doc.text(), before);
}

TEST(OutlineStroke, TwoShapesInDocumentOrder) {
  Doc doc(svg("<line id='a' x2='5' stroke='red'/><line id='b' y2='5' stroke='red'/>"));
  // The ids are passed in reverse to show that the results and the selection follow document
  // order, not the order of the request.
  const ShapeEditResult res = outline_stroke(doc.scene(), {doc.nid("b"), doc.nid("a")}, outline_stroke_counter_ids());
  ASSERT_EQ(res.nids.size(), 2u);
  EXPECT_EQ(doc.root().children[0].children[0].nid, res.nids[0]);
  EXPECT_EQ(doc.root().children[0].children[1].nid, res.nids[1]);
  EXPECT_EQ(doc.scene().selection_, res.nids);
}

}  // namespace
}  // namespace svgscene
