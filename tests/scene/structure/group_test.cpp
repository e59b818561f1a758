/*
 * Checks grouping, ungrouping and the matrix text both of them write. Grouping moves the selected
 * elements into a new group at the top of a given layer, and ungrouping moves children up into the
 * group's place. Both must keep what is drawn where it was, so transforms are combined whenever an
 * element changes parents. The selection follows the result, and a refusal reports an error text
 * and leaves nothing to undo.
 */
#include "scene/structure/group.h"

#include <gtest/gtest.h>

#include "scene/core/writer.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::child_ids;
using test::nid_of;
using test::node_of;
using test::text_of;
using GroupIds = std::vector<std::string>;

TEST(FormatMatrix, UsesShortestG) {
  EXPECT_EQ(format_matrix({1, 0, 0, 1, 10, 20}), "matrix(1,0,0,1,10,20)");
  EXPECT_EQ(format_matrix({2, 0, 0, 2, 12.5, -3}), "matrix(2,0,0,2,12.5,-3)");
  // 0.1+0.2 needs all 17 digits to read back as the same double, so it is not rounded to 0.3. The
  // small value 1e-5 is written out in decimals, without an exponent.
  EXPECT_EQ(format_matrix({0.1 + 0.2, 0, 0, 1, 1e-5, 100}), "matrix(0.30000000000000004,0,0,1,0.00001,100)");
}

TEST(Group, CollectsInDocumentOrderAtTopOfLayer) {
  Scene s(parse_document(
      R"~(<svg><g id="L1"><title>1</title><rect id="bottom"/><rect id="mid"/></g><g id="L2"><title>2</title><circle id="top"/><g id="inner"><path id="deep"/></g></g></svg>)~"));
  const GroupResult r =
      group_selection(s, {nid_of(s, "deep"), nid_of(s, "top"), nid_of(s, "bottom")}, nid_of(s, "L1"), "svg_9");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(child_ids(s, "L1"), (GroupIds{"[title]", "mid", "svg_9"}));
  EXPECT_EQ(child_ids(s, "svg_9"), (GroupIds{"bottom", "top", "deep"}));
  EXPECT_EQ(s.selection_, std::vector<std::uint64_t>{r.group_nid});
  EXPECT_EQ(s.undoLabel(), "Group Elements");
}

TEST(Group, Refusals) {
  Scene s(parse_document(R"~(<svg><g id="L"><title>1</title> <rect id="a"/></g></svg>)~"));
  // Child 1 is the whitespace between the title and the rect, a text node with an id of its own.
  const std::uint64_t text_nid = node_of(s, "L").children[1].nid;
  EXPECT_EQ(group_selection(s, {}, nid_of(s, "L"), "g").error, "empty selection");
  // Ids that name a text node or no node at all are dropped first, so nothing is left to group and
  // the error is the one for an empty selection.
  EXPECT_EQ(group_selection(s, {text_nid, 999}, nid_of(s, "L"), "g").error, "empty selection");
  EXPECT_EQ(group_selection(s, {nid_of(s, "a")}, 999, "g").error, "no layer");
  // The receiving layer cannot go into a group inside itself.
  EXPECT_EQ(group_selection(s, {nid_of(s, "L")}, nid_of(s, "L"), "g").error, "empty selection");
  EXPECT_FALSE(s.canUndo());
}

TEST(Ungroup, BakesTransformAndSpreadsOpacity) {
  Scene s(parse_document(
      R"~(<svg><g id="L"><title>1</title><rect id="before"/><g id="grp" transform="translate(10,20)" opacity="0.5" fill="red"><title>t</title> <path id="c" transform="scale(2)"/><!--x--><circle id="d" opacity="0.5"/><rect id="e" opacity="0.333"/></g><rect id="after"/></g></svg>)~"));
  // "after" is not a group. It stays where it is and stays selected next to the freed children.
  const CommandResult r = ungroup_selection(s, {nid_of(s, "grp"), nid_of(s, "after")});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(child_ids(s, "L"), (GroupIds{"[title]", "before", "c", "d", "e", "after"}));
  // The group's transform goes in front of the child's: translate(10,20) times scale(2) is
  // matrix(2,0,0,2,10,20). A child without a transform, like d, gets the group's matrix alone.
  EXPECT_EQ(serialize_node(node_of(s, "c")), R"~(<path id="c" transform="matrix(2,0,0,2,10,20)" opacity="0.5"/>)~");
  EXPECT_EQ(get_attr(node_of(s, "d"), "transform"), "matrix(1,0,0,1,10,20)");
  // Opacities multiply: 0.5*0.5=0.25 for d, and 0.333*0.5=0.1665 for e, which is written with two
  // decimals as 0.17. Element c had none and takes the group's 0.5.
  EXPECT_EQ(get_attr(node_of(s, "d"), "opacity"), "0.25");
  EXPECT_EQ(get_attr(node_of(s, "e"), "opacity"), "0.17");
  EXPECT_EQ(r.nids, (std::vector<std::uint64_t>{nid_of(s, "c"), nid_of(s, "d"), nid_of(s, "e"), nid_of(s, "after")}));
  EXPECT_EQ(s.selection_, r.nids);
  EXPECT_EQ(s.undoLabel(), "Ungroup Elements");
}

TEST(Ungroup, IdentityGroupLeavesChildrenUntouched) {
  Scene s(parse_document(
      R"~(<svg><g id="grp" transform="translate(0 0)" opacity="1"><rect id="a" transform="rotate( 45 )"/><a id="lnk" href="#x"><g id="inner"><rect id="b"/></g></a></g><g id="empty"> <!--c--><title>t</title></g></svg>)~"));
  // lnk lies inside grp and both are selected, so both dissolve, and an a element counts as a
  // group here. The unselected inner group just moves up. The group "empty" vanishes along with
  // its title, comment and whitespace.
  ASSERT_TRUE(ungroup_selection(s, {nid_of(s, "grp"), nid_of(s, "lnk"), nid_of(s, "empty")}).ok);
  // Nothing needs combining when the group's transform is the identity and its opacity 1, so even
  // the odd spacing in rotate( 45 ) survives.
  EXPECT_EQ(text_of(s), R"~(<svg><rect id="a" transform="rotate( 45 )"/><g id="inner"><rect id="b"/></g></svg>)~");
}

TEST(Ungroup, Refusals) {
  Scene s(parse_document(R"~(<g id="top"><rect id="a"/></g>)~"));
  EXPECT_EQ(ungroup_selection(s, {}).error, "empty selection");
  EXPECT_EQ(ungroup_selection(s, {nid_of(s, "a")}).error, "no group in selection");
  // The document's own root element has nowhere to put its children.
  EXPECT_EQ(ungroup_selection(s, {nid_of(s, "top")}).error, "no group in selection");
  EXPECT_FALSE(s.canUndo());
}

}  // namespace
}  // namespace svgscene

namespace svgscene {
namespace {

TEST(Group, ElementsFromTransformedParentsKeepTheirPlace) {
  Scene s(parse_document(
      R"~(<svg><g id="L1" transform="scale(2)"><title>1</title><rect id="a" transform="rotate( 9 )"/></g>)~"
      R"~(<g id="L2"><title>2</title><g id="inner" transform="translate(10,20)"><path id="p"/></g><circle id="c" transform="skewX( 3 )"/></g></svg>)~"));
  const std::string before = test::text_of(s);
  // Taken before the move, as the position to compare with. For a it combines scale(2) and a 9
  // degree turn, so its a is 2*cos(9)=1.975 and its b is 2*sin(9)=0.313.
  const Mat3 world_a = accumulated_transform(s.root(), test::nid_of(s, "a"));
  const GroupResult r = group_selection(s, {test::nid_of(s, "a"), test::nid_of(s, "p"), test::nid_of(s, "c")},
                                        test::nid_of(s, "L2"), "grp");
  ASSERT_TRUE(r.ok) << r.error;
  const Mat3 world_a_after = accumulated_transform(s.root(), test::nid_of(s, "a"));
  // Compared with a tolerance, because the combined matrix went through floating-point arithmetic
  // on its way into the new parent.
  EXPECT_NEAR(world_a_after.a, world_a.a, 1e-12);
  EXPECT_NEAR(world_a_after.b, world_a.b, 1e-12);
  // p had no transform of its own and receives that of the inner group it left.
  EXPECT_EQ(get_attr(test::node_of(s, "p"), "transform"), "matrix(1,0,0,1,10,20)");
  // Same ancestors: the transform text is left as written.
  EXPECT_EQ(get_attr(test::node_of(s, "c"), "transform"), "skewX( 3 )");
  s.undo();
  EXPECT_EQ(test::text_of(s), before);
}

}  // namespace
}  // namespace svgscene
