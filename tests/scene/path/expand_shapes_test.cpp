/*
 * Checks how shapes are expanded into paths, with or without turning their strokes into filled
 * outlines. Target ids go in, possibly of groups, and the ids of the resulting nodes come back and
 * are looked up in the changed tree. A filled shape with an outlined stroke becomes a group of two
 * paths, an unfilled one a single path. The change is one undo step, and a call without a usable
 * target leaves none.
 */
#include "scene/path/expand_shapes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "area_test_util.h"
#include "rewrite_test_util.h"

namespace svgscene {
namespace {

using rewrite_test::Doc;
using rewrite_test::svg;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The counter sits behind a shared pointer, so copies of the returned function go on counting
// together instead of repeating ids. A new call of this function starts again at ex1.
IdGenerator expand_shapes_counter_ids() {
  auto n = std::make_shared<int>(0);
  return [n] { return "ex" + std::to_string(++*n); };
}

// Keeps the attributes in their stored order, so the comparisons below also fail when an attribute
// is written in a different place.
Pairs attrs_of(const Node& n) {
  Pairs out;
  for (const Attr& a : n.attrs) out.emplace_back(a.name, a.value);
  return out;
}

TEST(ExpandShapes, WithoutOutlineShapesBecomePaths) {
  Doc doc(svg("<rect id='r' width='10' height='10' rx='0' fill='blue' stroke='red' transform='rotate(5)'/>"
              "<line id='l' x2='5' stroke='red'/>"));
  const std::string before = doc.text();
  // The line is passed first but has nothing to convert without outlining, so the first returned
  // id is the rect's.
  const ShapeListResult res = expand_shapes(doc.scene(), {doc.nid("l"), doc.nid("r")}, expand_shapes_counter_ids(), false);
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(res.changed, 1);
  const Node* n = find_node(doc.root(), res.nids[0]);
  // The rect's own geometry attributes, rx included, are replaced by d at the end. The missing x
  // and y count as 0, and the transform is kept rather than applied to the points.
  EXPECT_EQ(attrs_of(*n), (Pairs{{"id", "r"},
                                 {"fill", "blue"},
                                 {"stroke", "red"},
                                 {"transform", "rotate(5)"},
                                 {"d", "M0,0L10,0L10,10L0,10Z"}}));
  EXPECT_EQ(doc.root().children[0].children[1].name, "line");  // unchanged, not counted
  EXPECT_EQ(doc.scene().undoLabel(), "Expand");
  doc.scene().undo();
  EXPECT_EQ(doc.text(), before);
}

TEST(ExpandShapes, OutlinedStrokeMakesGroup) {
  Doc doc(svg("<rect id='r' width='10' height='10' fill='blue' stroke='#f00' stroke-width='2' opacity='0.5' "
              "style='fill:red; Stroke:blue;stroke-width:3' clip-rule='evenodd' stroke-linejoin='round'/>"));
  const std::string before = doc.text();
  const ShapeListResult res = expand_shapes(doc.scene(), {doc.nid("r")}, expand_shapes_counter_ids(), true);
  ASSERT_TRUE(res.ok);
  const Node* g = find_node(doc.root(), res.nids[0]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->name, "g");
  // The opacity moves up to the group and leaves the filled path, so it applies once to fill and
  // stroke together. The group's fill is the red from the style, which wins over the blue
  // attribute.
  EXPECT_EQ(attrs_of(*g), (Pairs{{"opacity", "0.5"}, {"fill", "red"}}));
  ASSERT_EQ(g->children.size(), 2u);
  // The filled path keeps the original id. Its stroke attribute becomes none, the other stroke
  // attributes go, and both stroke declarations leave the style, the capitalised Stroke too.
  EXPECT_EQ(attrs_of(g->children[0]), (Pairs{{"id", "r"},
                                             {"fill", "blue"},
                                             {"stroke", "none"},
                                             {"style", "fill:red"},
                                             {"clip-rule", "evenodd"},
                                             {"d", "M0,0L10,0L10,10L0,10Z"},
                                             {"fill-rule", "evenodd"}}));
  const Pairs outline = attrs_of(g->children[1]);
  ASSERT_EQ(outline.size(), 5u);
  // The id r is already used by the filled path, so the outline takes the first generated one.
  EXPECT_EQ(outline[1], (std::pair<std::string, std::string>{"id", "ex1"}));
  EXPECT_EQ(outline[2].second, "evenodd");
  EXPECT_EQ(outline[3], (std::pair<std::string, std::string>{"fill", "blue"}));  // declared in style, as written
  // Width 3 from the style: outer 13², inner 7².
  EXPECT_NEAR(area_test::sampled_area(outline[0].second, true), 169 - 49, 0.5);
  doc.scene().undo();
  EXPECT_EQ(doc.text(), before);
}

TEST(ExpandShapes, UnfilledCircleOutlineFromFlattening) {
  Doc doc(svg("<g id='g'><circle id='c' r='10' fill='none' stroke='#f00' stroke-width='2' opacity='0.4'/>"
              "<text>a</text></g>"));
  // The id is the group's: the circle inside is found and converted, and the text is passed over.
  const ShapeListResult res = expand_shapes(doc.scene(), {doc.nid("g")}, expand_shapes_counter_ids(), true);
  ASSERT_TRUE(res.ok);
  const Node* n = find_node(doc.root(), res.nids[0]);
  ASSERT_NE(n, nullptr);
  // With no fill to keep, the outline takes the circle's place, along with its id and opacity, and
  // is filled with the old stroke colour.
  EXPECT_EQ(get_attr(*n, "id"), "c");
  EXPECT_EQ(get_attr(*n, "opacity"), "0.4");
  EXPECT_EQ(get_attr(*n, "fill"), "#f00");
  // Both rings are polygons inscribed at tolerance 0.25, a little inside the circles.
  const double ring = area_test::sampled_area(get_attr(*n, "d"), true);
  EXPECT_GT(ring, 0.95 * kPi * (121 - 81));
  EXPECT_LT(ring, kPi * (121 - 81));
  EXPECT_EQ(doc.root().children[0].children[0].children.size(), 2u);  // the group stays with its text
}

TEST(ExpandShapes, GradientStrokeAndLines) {
  Doc doc(svg("<rect id='r' width='10' height='10' stroke='url(#g)' stroke-width='2'/>"
              "<line id='l' x2='10' stroke='red' stroke-width='2'/>"));
  const ShapeListResult res = expand_shapes(doc.scene(), {doc.nid("r"), doc.nid("l")}, expand_shapes_counter_ids(), true);
  ASSERT_EQ(res.nids.size(), 2u);
  const Node* r = find_node(doc.root(), res.nids[0]);
  // A stroke that refers to a gradient is not outlined: the rect still becomes a path, but its
  // stroke stays a stroke.
  EXPECT_EQ(get_attr(*r, "stroke"), "url(#g)");
  EXPECT_EQ(r->name, "path");
  const Node* l = find_node(doc.root(), res.nids[1]);
  // Half the width of 2 lies on either side of y = 0, so the line becomes a rectangle from y = -1
  // to y = 1 with its ends flush at x = 0 and 10.
  EXPECT_EQ(get_attr(*l, "d"), "M0,-1L10,-1L10,1L0,1Z");
  EXPECT_EQ(get_attr(*l, "id"), "l");
}

TEST(ExpandShapes, NoTargetsLeavesNoStep) {
  Doc doc(svg("<text id='t'>a</text>"));
  EXPECT_FALSE(expand_shapes(doc.scene(), {doc.nid("t")}, expand_shapes_counter_ids(), true).ok);
  EXPECT_FALSE(doc.scene().canUndo());
}

}  // namespace
}  // namespace svgscene
