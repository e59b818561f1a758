/*
 * Checks subdividing a selection inside a scene. Paths are edited in place, while other shapes are
 * replaced by paths, which take an id from the generator if they had none. The result lists the
 * nids and the number changed, and the whole operation is one undo step.
 */
#include "scene/path/subdivide_paths.h"

#include <gtest/gtest.h>

#include "rewrite_test_util.h"
#include "scene/core/path_data.h"

namespace svgscene {
namespace {

using rewrite_test::Doc;
using rewrite_test::svg;

IdGenerator subdivide_paths_counter_ids() {
  // The count is shared through the pointer, so copies of the generator go on from the same
  // number.
  auto n = std::make_shared<int>(0);
  return [n] { return "sd" + std::to_string(++*n); };
}

std::size_t drawing_segments(const std::string& d) {
  std::size_t n = 0;
  for (const PathSeg& s : parse_path_data(d).segs) n += s.type != SegType::move && s.type != SegType::close;
  return n;
}

TEST(SubdividePaths, PathsInPlaceShapesRebuilt) {
  Doc doc(svg("<path id='p' d='M0 0 L10 0'/><rect width='10' height='10' fill='red' stroke='blue'><title>t</title>"
              "</rect><circle id='c' r='5'/><text id='t'>a</text>"));
  const std::string before = doc.text();
  const auto p = doc.nid("p");
  const auto rect = doc.root().children[0].children[1].nid;
  // The nids are passed in reverse; the result comes back in document order. The text cannot be
  // split, so it is listed but not counted: four nids, three changed.
  const ShapeListResult res = subdivide_paths(doc.scene(), {doc.nid("t"), doc.nid("c"), rect, p}, subdivide_paths_counter_ids());
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(res.changed, 3);
  ASSERT_EQ(res.nids.size(), 4u);
  EXPECT_EQ(res.nids[0], p);
  EXPECT_EQ(res.nids[3], doc.nid("t"));
  EXPECT_EQ(drawing_segments(*doc.attr("p", "d")), 2u);
  const PathData line = parse_path_data(*doc.attr("p", "d"));
  EXPECT_EQ(line.segs[1].p1, (Point{5, 0}));
  const Node* r = find_node(doc.root(), res.nids[1]);
  ASSERT_NE(r, nullptr);
  std::vector<std::string> names;
  for (const Attr& a : r->attrs) names.push_back(a.name);
  // Geometry attributes and the title child are dropped, paint attributes carried over, and id and
  // d appended.
  EXPECT_EQ(names, (std::vector<std::string>{"fill", "stroke", "id", "d"}));
  EXPECT_EQ(get_attr(*r, "id"), "sd1");
  EXPECT_TRUE(r->children.empty());
  // Eight points: the corners and the mid-sides, the closing side split too.
  EXPECT_EQ(drawing_segments(get_attr(*r, "d")), 7u);
  EXPECT_EQ(parse_path_data(get_attr(*r, "d")).segs.back().type, SegType::close);
  EXPECT_EQ(drawing_segments(*doc.attr("c", "d")), 8u);
  EXPECT_EQ(doc.scene().undoLabel(), "Subdivide");
  doc.scene().undo();
  EXPECT_EQ(doc.text(), before);
}

TEST(SubdividePaths, TwiceQuadruplesAndTextOnlyRollsBack) {
  Doc doc(svg("<path id='p' d='M0 0 L10 0 L10 10'/><text id='t'>a</text>"));
  // No id generator is needed, since a path keeps its own id. Two lines become four, then eight.
  EXPECT_TRUE(subdivide_paths(doc.scene(), {doc.nid("p")}, nullptr).ok);
  EXPECT_TRUE(subdivide_paths(doc.scene(), {doc.nid("p")}, nullptr).ok);
  EXPECT_EQ(drawing_segments(*doc.attr("p", "d")), 8u);
  const auto steps = doc.scene().undoCursor();
  // With nothing to split the call fails and the undo position stays where it was.
  const ShapeListResult res = subdivide_paths(doc.scene(), {doc.nid("t")}, nullptr);
  EXPECT_FALSE(res.ok);
  EXPECT_TRUE(res.nids.empty());
  EXPECT_EQ(doc.scene().undoCursor(), steps);
}

}  // namespace
}  // namespace svgscene
