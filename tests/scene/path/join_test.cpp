/*
 * Checks joining two end anchors of a path into one subpath. The path text is parsed into
 * segments, the two subpaths are turned into nodes and reversed where needed so that the chosen
 * ends meet, and the result is written as text again. The table tests the whole operation, the
 * second test the steps between. An empty result means the join was refused.
 */
#include "scene/path/join_anchors.h"

#include <gtest/gtest.h>

#include <string>

namespace svgscene {
namespace {

TEST(JoinEndAnchorsTest, Table) {
  // Anchors are numbered through the whole path, not per subpath: 0 and 1 are the ends of the
  // first line, 2 and 3 those of the second.
  const char* lines = "M0 0 L10 0 M20 0 L30 0";
  // The order of a and b matters: the subpath of a comes first in the result. Ends about 0.36
  // apart are merged and the second point is dropped, while a gap of 0.5 gets a connecting line.
  struct Case {
    const char* name;
    const char* d;
    int a;
    int b;
    const char* expected;
  } cases[] = {
      {"end to start", lines, 1, 2, "M0,0L10,0L20,0L30,0"},
      {"start to start reverses first", lines, 0, 2, "M10,0L0,0L20,0L30,0"},
      {"end to end reverses second", lines, 1, 3, "M0,0L10,0L30,0L20,0"},
      {"second to first", lines, 3, 0, "M20,0L30,0L0,0L10,0"},
      {"close ends need no line", "M0 0 L10 0 M10.2 0.3 L30 0", 1, 2, "M0,0L10,0L30,0"},
      {"half a unit apart gets a line", "M0 0 L10 0 M10.5 0 L30 0", 1, 2, "M0,0L10,0L10.5,0L30,0"},
      {"both ends of one subpath close it", "M0 0 L10 0 L10 10", 0, 2, "M0,0L10,0L10,10z"},
      {"cubic reversed swaps controls", "M0 0 C0 10 10 10 10 0 M20 0 L30 0", 0, 2,
       "M10,0C10,10 0,10 0,0L20,0L30,0"},
      {"quadratic reversed keeps control", "M0 0 Q5 5 10 0 M20 0 L30 0", 0, 2, "M10,0Q5,5 0,0L20,0L30,0"},
      {"joined subpath goes last", "M0 0 L10 0 M20 0 L30 0 M50 50 L60 60", 1, 2,
       "M50,50L60,60M0,0L10,0L20,0L30,0"},
      {"arcs elsewhere become lines", "M0 0 A5 5 0 0 1 10 0 Z M20 0 L30 0 M40 0 L50 0", 4, 5,
       "M0,0L10,0zM20,0L30,0L40,0L50,0"},
      {"shorthand curves become lines", "M0 0 S5 5 10 0 T20 0 M30 0 L40 0", 2, 3, "M0,0L10,0L20,0L30,0L40,0"},
      {"middle anchor", "M0 0 L10 0 L20 0 M30 0 L40 0", 1, 3, ""},
      {"closed subpath", "M0 0 L10 0 L10 10 Z M20 0 L30 0", 2, 4, ""},
      {"lone M", "M0 0 M20 0 L30 0", 0, 1, ""},
      {"out of range", lines, 1, 9, ""},
      {"negative", lines, -1, 2, ""},
      {"empty", "", 0, 1, ""},
      {"no M", "L1 1 L2 2", 0, 1, ""},
  };
  for (const auto& c : cases) {
    // Starts at a value the function must overwrite: the selection ends as -1 after a join and
    // after a refusal alike.
    int sel = 42;
    EXPECT_EQ(join_end_anchors(c.d, c.a, c.b, &sel), c.expected) << c.name;
    EXPECT_EQ(sel, -1) << c.name;
  }
}

TEST(JoinEndAnchorsTest, NodesAndOrientation) {
  const EditSegList segs = parse_path_segs("M0 0 L5 0 C6 1 7 1 8 0 Q9 1 10 0 A1 1 0 0 1 12 0");
  // Both segment indices are included, so 0 to 4 gives five nodes. The arc at the end becomes a
  // straight line to its end point.
  const std::vector<PathNode> nodes = subpath_nodes(segs, 0, 4);
  ASSERT_EQ(nodes.size(), 5u);
  EXPECT_EQ(nodes[0].kind, PathNode::Kind::move);
  EXPECT_EQ(nodes[1].kind, PathNode::Kind::line);
  EXPECT_EQ(nodes[2].kind, PathNode::Kind::cubic);
  EXPECT_EQ(nodes[2].control2, (Point{7, 1}));
  EXPECT_EQ(nodes[3].kind, PathNode::Kind::quadratic);
  EXPECT_EQ(nodes[4].kind, PathNode::Kind::line);
  EXPECT_EQ(nodes[4].point, (Point{12, 0}));

  const SubpathEntry entry{0, 4, false};
  EditSegList out;
  // Starting from anchor 4 reverses the run, so the cubic's control points swap: 6,1 7,1 is
  // written as 7,1 6,1. With both flags true the output has a leading M and a closing z.
  append_nodes(out, oriented_subpath_nodes(segs, entry, 4), true, true);
  EXPECT_EQ(write_path_segs(out), "M12,0L10,0Q9,1 8,0C7,1 6,1 5,0L0,0z");
  // append_nodes adds to the list, so the first run has to be removed before the next.
  out.clear();
  // From anchor 0 the order stays as it is. With both flags false there is neither an M nor a z,
  // which lets the nodes continue a subpath already begun.
  append_nodes(out, oriented_subpath_nodes(segs, entry, 0), false, false);
  EXPECT_EQ(write_path_segs(out), "L5,0C6,1 7,1 8,0Q9,1 10,0L12,0");
}

}  // namespace
}  // namespace svgscene
