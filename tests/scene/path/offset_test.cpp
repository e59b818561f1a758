/*
 * Covers path offsetting at two levels: offset_path_data, which turns path data into grown or
 * shrunk path data, and offset_path, which adds such paths to a document as one undoable step.
 * Geometry is checked by its sampled area, so the tests do not depend on how the outline is split
 * into segments. The command tests also compare the document text before and after, to show that
 * undo and refusals leave it unchanged.
 */
#include "scene/path/offset_path.h"

#include <gtest/gtest.h>

#include <cmath>

#include "area_test_util.h"
#include "rewrite_test_util.h"
#include "scene/core/path_geometry.h"

namespace svgscene {
namespace {

using area_test::sampled_area;
using rewrite_test::Doc;
using rewrite_test::svg;

constexpr double kOffsetPi = 3.14159265358979323846;
const char* const kOffsetSquare = "M0 0 L100 0 L100 100 L0 100 Z";

IdGenerator offset_counter_ids() {
  // The counter sits behind a shared pointer so that copies of the generator go on with the same
  // sequence: off1, off2 and so on.
  auto n = std::make_shared<int>(0);
  return [n] { return "off" + std::to_string(++*n); };
}

TEST(OffsetPathData, AreasByJoinAndSign) {
  struct Case {
    const char* join;
    double distance;
    double area;
  };
  // Growing the 100 square by 10 gives 120 * 120 = 14400 with sharp corners. A bevel cuts a
  // triangle of 10 * 10 / 2 = 50 from each of the four corners, leaving 14200. A round join swaps
  // each 10 by 10 corner for a quarter circle. Shrinking gives 80 * 80 = 6400 whatever the join,
  // since the corners only move inwards.
  const Case cases[] = {
      {"miter", 10, 14400},
      {"bevel", 10, 14200},
      {"round", 10, 14400 - (4 - kOffsetPi) * 100},
      {"unknown-acts-as-miter", 10, 14400},
      {"miter", -10, 6400},
      {"round", -10, 6400},
  };
  for (const Case& c : cases) {
    const PathData r = offset_path_data(parse_path_data(kOffsetSquare), c.join, false, c.distance, 4);
    EXPECT_NEAR(sampled_area(r), c.area, 3) << c.join << " " << c.distance;
  }
  // The result is empty when nothing is left or nothing can be computed: shrinking by 60 passes
  // the centre, which is 50 from each side, and the other calls have a zero distance, an infinite
  // distance or no path.
  EXPECT_TRUE(offset_path_data(parse_path_data(kOffsetSquare), "miter", false, -60, 4).segs.empty());
  EXPECT_TRUE(offset_path_data(parse_path_data(kOffsetSquare), "miter", false, 0, 4).segs.empty());
  EXPECT_TRUE(offset_path_data(parse_path_data(kOffsetSquare), "miter", false, INFINITY, 4).segs.empty());
  EXPECT_TRUE(offset_path_data(parse_path_data(""), "miter", false, 5, 4).segs.empty());
  // Open paths give the band with flat ends whatever the sign.
  for (double d : {5.0, -5.0}) {
    const PathData band = offset_path_data(parse_path_data("M0 0 L100 0"), "miter", false, d, 4);
    // The band is 100 long and reaches 5 to either side, so its area is 100 * 10. The xmin of 0
    // below shows that the ends are not extended.
    EXPECT_NEAR(sampled_area(band), 1000, 1) << d;
    const Rect box = path_bbox(band);
    EXPECT_NEAR(box.xmin, 0, 1e-6);
    EXPECT_NEAR(box.ymax, 5, 1e-6);
  }
}

TEST(OffsetPathData, EvenOddHoleGrowsInwards) {
  // A ring: the hole shrinks when the ring grows (even-odd reading).
  const PathData ring = parse_path_data("M0 0 L100 0 L100 100 L0 100 Z M25 25 L75 25 L75 75 L25 75 Z");
  const PathData r = offset_path_data(ring, "miter", true, 5, 4);
  // The outer square grows from 100 to 110 while the hole shrinks from 50 to 40.
  EXPECT_NEAR(sampled_area(r), 110 * 110 - 40 * 40, 3);
}

TEST(OffsetPathCommand, NewPathAboveEachShape) {
  Doc doc(svg("<rect id='r' width='100' height='100' fill='red' stroke-linejoin='round' style='x:y' class='c'/>"
              "<g id='g'><text id='t'>a</text><circle id='c' r='10' transform='scale(2)' fill-rule=' EvenOdd '/></g>"));
  const std::string before = doc.text();
  // The group comes first in the request, yet the results follow document order, with the rect
  // before the circle. The group stands for the shapes inside it, and its text adds nothing to the
  // count.
  const OffsetPathResult res = offset_path(doc.scene(), {doc.nid("g"), doc.nid("r")}, "bevel", offset_counter_ids(), 3);
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(res.changed, 2);
  ASSERT_EQ(res.nids.size(), 2u);
  EXPECT_EQ(doc.scene().selection_, res.nids);
  const Node& svgel = doc.root().children[0];
  ASSERT_EQ(svgel.children.size(), 3u);
  const Node& rect_off = svgel.children[1];
  EXPECT_EQ(rect_off.nid, res.nids[0]);
  std::vector<std::string> names;
  for (const Attr& a : rect_off.attrs) names.push_back(a.name);
  // Geometry, style and class are not carried over. The join passed to the command replaces the
  // source's round stroke-linejoin.
  EXPECT_EQ(names, (std::vector<std::string>{"d", "id", "fill-rule", "fill", "stroke-linejoin"}));
  EXPECT_EQ(get_attr(rect_off, "id"), "off1");
  EXPECT_EQ(get_attr(rect_off, "stroke-linejoin"), "bevel");
  // The square grows to 106, and the bevel takes 3 * 3 / 2 = 4.5 off each corner.
  EXPECT_NEAR(sampled_area(get_attr(rect_off, "d"), true), 106 * 106 - 4 * 4.5, 3);
  // Inside the group, right after the circle, in the group's coordinates.
  const Node& group = svgel.children[2];
  ASSERT_EQ(group.children.size(), 3u);
  const Node& circle_off = group.children[2];
  EXPECT_EQ(circle_off.nid, res.nids[1]);
  EXPECT_EQ(get_attr(circle_off, "transform"), "");
  // The scale is applied before the offset, so the radius is 10 * 2 + 3 = 23 and not 26, and the
  // new path needs no transform of its own.
  EXPECT_NEAR(sampled_area(get_attr(circle_off, "d"), true), kOffsetPi * 23 * 23, 8);

  EXPECT_EQ(doc.scene().undoLabel(), "Offset Path");
  doc.scene().undo();
  EXPECT_EQ(doc.text(), before);
}

TEST(OffsetPathCommand, RefusalsLeaveNoStep) {
  Doc doc(svg("<rect id='r' width='100' height='100'/><text id='t'>a</text><rect id='z' width='0' height='5'/>"));
  const std::string before = doc.text();
  EXPECT_FALSE(offset_path(doc.scene(), {doc.nid("r")}, "miter", offset_counter_ids(), 0).ok);
  EXPECT_FALSE(offset_path(doc.scene(), {doc.nid("t")}, "miter", offset_counter_ids(), 5).ok);
  // The rect vanishes at -60 and the other has no width, so both count as skipped and the whole
  // command fails.
  const OffsetPathResult vanished = offset_path(doc.scene(), {doc.nid("r"), doc.nid("z")}, "miter", offset_counter_ids(), -60);
  EXPECT_FALSE(vanished.ok);
  EXPECT_EQ(vanished.skipped, 2);
  EXPECT_FALSE(doc.scene().canUndo());
  EXPECT_EQ(doc.text(), before);
}

TEST(OffsetPathCommand, NonNamedJoinKeepsCopiedLinejoin) {
  Doc doc(svg("<line id='l' x2='100' stroke='blue' stroke-linejoin='round' stroke-width='2'/>"));
  const OffsetPathResult res = offset_path(doc.scene(), {doc.nid("l")}, "weird", offset_counter_ids(), 5);
  ASSERT_TRUE(res.ok);
  const Node* n = find_node(doc.root(), res.nids[0]);
  ASSERT_NE(n, nullptr);
  std::vector<std::string> names;
  for (const Attr& a : n->attrs) names.push_back(a.name);
  // A join name that is not known leaves the copied stroke-linejoin as it was. A fill-rule is
  // written even though the source has none.
  EXPECT_EQ(names, (std::vector<std::string>{"d", "id", "fill-rule", "stroke", "stroke-width", "stroke-linejoin"}));
  EXPECT_EQ(get_attr(*n, "stroke-linejoin"), "round");
  EXPECT_NEAR(sampled_area(get_attr(*n, "d"), true), 1000, 2);
}

}  // namespace
}  // namespace svgscene
