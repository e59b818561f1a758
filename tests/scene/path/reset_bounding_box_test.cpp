/*
 * Checks that a shape's rotation is baked into its coordinates, leaving a path without a transform
 * attribute. Each test parses a small document, runs the operation on chosen node ids and inspects
 * the resulting nodes, stroke widths, selection and undo state. Shapes that do not qualify are
 * counted as skipped and must leave the document as it was.
 */
#include "scene/path/reset_bounding_box.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rewrite_test_util.h"
#include "scene/core/path_data.h"

namespace svgscene {
namespace {

using rewrite_test::Doc;
using rewrite_test::svg;

// The counter is held by a shared pointer, so copies of the returned function go on with one
// sequence and do not repeat ids.
IdGenerator reset_bounding_box_counter_ids() {
  auto n = std::make_shared<int>(0);
  return [n] { return "rb" + std::to_string(++*n); };
}

TEST(ResetBoundingBox, RotatedRectBecomesBakedPath) {
  Doc doc(svg("<rect id='r' width='10' height='10' transform='rotate(90)' fill='red'/><rect width='1' height='1' "
              "transform='rotate(45)'/>"));
  // The second rect has no id, so it is reached by its position in the tree.
  const std::string before = doc.text();
  const ShapeEditResult res = reset_bounding_box(doc.scene(), {doc.nid("r"), doc.root().children[0].children[1].nid},
                                                 reset_bounding_box_counter_ids());
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(res.changed, 2);
  ASSERT_EQ(res.nids.size(), 2u);
  EXPECT_EQ(doc.scene().selection_, res.nids);
  const Node* n = find_node(doc.root(), res.nids[0]);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->name, "path");
  EXPECT_EQ(get_attr(*n, "id"), "r");
  EXPECT_EQ(find_attr(*n, "transform"), nullptr);
  EXPECT_EQ(find_attr(*n, "width"), nullptr);
  const PathData pd = parse_path_data(get_attr(*n, "d"));
  // rotate(90) maps (x, y) to (-y, x), so the corner (10, 0) lands on (0, 10) and (10, 10) on
  // (-10, 10).
  const Point want[] = {{0, 0}, {0, 10}, {-10, 10}, {-10, 0}};
  ASSERT_GE(pd.segs.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(pd.segs[i].p1.x, want[i].x, 1e-9) << i;
    EXPECT_NEAR(pd.segs[i].p1.y, want[i].y, 1e-9) << i;
  }
  // This is the first generated id, which shows that none was used up for the rect that already
  // had one.
  EXPECT_EQ(get_attr(*find_node(doc.root(), res.nids[1]), "id"), "rb1");
  doc.scene().undo();
  EXPECT_EQ(doc.text(), before);
}

TEST(ResetBoundingBox, PathInPlaceWithScaledStrokeAndExactNumbers) {
  // The stroke factor is the square root of the determinant. For p that is sqrt(4) = 2, so width 3
  // becomes 6. The matrix of q scales by 2 as well, but has no stroke to adjust.
  Doc doc(svg("<path id='p' d='M1000000.5 0 L0 0' transform='rotate(30) scale(2)' stroke='red' stroke-width='3'/>"
              "<path id='q' d='M0 0 L1 0' transform='matrix(0 2 -2 0 0 0)' stroke='none' stroke-width='3'/>"
              "<line id='z' x2='5' transform='matrix(0 1 -1 0 0 0)' stroke='red' stroke-width='0'/>"));
  const auto p = doc.nid("p");
  const ShapeEditResult res = reset_bounding_box(doc.scene(), {p, doc.nid("q"), doc.nid("z")}, reset_bounding_box_counter_ids());
  ASSERT_TRUE(res.ok);
  // A shape that is already a path is edited in place, so its node id stays valid for the caller.
  EXPECT_EQ(res.nids[0], p);
  EXPECT_EQ(doc.attr("p", "stroke-width"), "6");
  EXPECT_EQ(doc.attr("p", "transform"), std::nullopt);
  // Baked coordinates keep their precision (no six-digit rounding).
  const PathData pd = parse_path_data(*doc.attr("p", "d"));
  EXPECT_NEAR(pd.segs[0].p1.x, 1000000.5 * 2 * std::cos(kPi / 6), 1e-6);
  EXPECT_EQ(doc.attr("q", "stroke-width"), "3");  // stroke none: width left alone
  EXPECT_EQ(doc.attr("z", "stroke-width"), "0");  // rotation only: det 1, nothing written
}

TEST(ResetBoundingBox, WidthZeroOnScaledStrokeCountsAsOne) {
  // The determinant is 9, so the factor is 3, and a width taken as 1 becomes 3.
  Doc doc(svg("<line id='z' x2='5' transform='matrix(0 3 -3 0 0 0)' stroke='red' stroke-width='0'/>"));
  const ShapeEditResult res = reset_bounding_box(doc.scene(), {doc.nid("z")}, reset_bounding_box_counter_ids());
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(get_attr(*find_node(doc.root(), res.nids[0]), "stroke-width"), "3");
}

TEST(ResetBoundingBox, IneligibleShapesAreListedButRolledBack) {
  // One shape is moved and scaled but not rotated, one is rotated but clipped, and the third id
  // matches no node. All three are skipped.
  Doc doc(svg("<defs><clipPath id='cp'><rect width='1' height='1'/></clipPath></defs>"
              "<rect id='t' width='5' height='5' transform='translate(3 4) scale(2)'/>"
              "<rect id='c' width='5' height='5' transform='rotate(30)' clip-path='url(#cp)'/>"));
  const std::string before = doc.text();
  const ShapeEditResult res = reset_bounding_box(doc.scene(), {doc.nid("t"), doc.nid("c"), 424242}, reset_bounding_box_counter_ids());
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.skipped, 3);
  EXPECT_TRUE(res.nids.empty());
  // With nothing changed there must be no empty undo step left behind.
  EXPECT_FALSE(doc.scene().canUndo());
  EXPECT_EQ(doc.text(), before);
}

}  // namespace
}  // namespace svgscene
