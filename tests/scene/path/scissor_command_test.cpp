/*
 * Cuts paths inside a scene and checks the document, selection and undo history afterwards.
 * cut_path_at takes a node id, a segment index and an id generator, and returns the node ids to
 * select, with second naming the added element or 0. Comparing serialized text before and after
 * shows that undo and refusals leave no trace.
 */
#include "scene/path/scissor_command.h"

#include <gtest/gtest.h>

#include "rewrite_test_util.h"

namespace svgscene {
namespace {

using rewrite_test::Doc;
using rewrite_test::svg;

// The counter sits behind a shared_ptr, so copies of the returned function continue one sequence.
// Calling this again starts over at cut1.
IdGenerator scissor_command_counter_ids() {
  auto n = std::make_shared<int>(0);
  return [n] { return "cut" + std::to_string(++*n); };
}

TEST(ScissorCommand, OpenPathFallsIntoTwo) {
  Doc doc(svg("<path id='p' d='M0 0 L10 0 L10 10' stroke='red' transform='translate(1 1)'/><rect id='after'/>"));
  const std::string before = doc.text();
  const auto p = doc.nid("p");
  const CutPathResult res = cut_path_at(doc.scene(), p, 2, scissor_command_counter_ids(), 0.5, 1);
  ASSERT_TRUE(res.ok);
  ASSERT_EQ(res.nids.size(), 2u);
  EXPECT_EQ(res.nids[0], p);
  EXPECT_EQ(res.nids[1], res.second);
  const Node& svgel = doc.root().children[0];
  ASSERT_EQ(svgel.children.size(), 3u);
  // The new piece goes directly behind the original and ahead of the rect, which keeps the
  // painting order.
  EXPECT_EQ(svgel.children[1].nid, res.second);
  EXPECT_EQ(get_attr(svgel.children[1], "id"), "cut1");
  EXPECT_EQ(get_attr(svgel.children[1], "stroke"), "red");
  EXPECT_EQ(get_attr(svgel.children[1], "transform"), "translate(1 1)");
  EXPECT_EQ(doc.scene().selection_, res.nids);
  EXPECT_EQ(doc.scene().undoLabel(), "Cut path");
  doc.scene().undo();
  EXPECT_EQ(doc.text(), before);
}

TEST(ScissorCommand, ClosedSubpaths) {
  Doc doc(svg("<path id='one' d='M0 0 L10 0 L10 10 Z'/><path id='two' d='M0 0 L1 0 L1 1 Z M5 5 L6 5 L6 6 Z'/>"));
  // A lone closed subpath is only opened, so there is still one element and second stays 0.
  const CutPathResult single = cut_path_at(doc.scene(), doc.nid("one"), 1, scissor_command_counter_ids(), 0.5, 1);
  ASSERT_TRUE(single.ok);
  EXPECT_EQ(single.nids.size(), 1u);
  EXPECT_EQ(single.second, 0u);
  // Counting the first M as 0, segment 5 lies in the second subpath, which moves to an element of
  // its own.
  const CutPathResult sep = cut_path_at(doc.scene(), doc.nid("two"), 5, scissor_command_counter_ids(), 0.5, 1);
  ASSERT_TRUE(sep.ok);
  ASSERT_EQ(sep.nids.size(), 2u);
  EXPECT_EQ(sep.nids[0], sep.second);  // the reopened subpath is selected first
  EXPECT_EQ(sep.nids[1], doc.nid("two"));
}

TEST(ScissorCommand, RectRebuiltAndRefusals) {
  Doc doc(svg("<rect id='r' x='1' width='10' height='10' fill='red'/>"));
  const std::string before = doc.text();
  // Index 0 is the starting M, which has no length to cut. The refusal must not leave the rect
  // converted to a path, or the text below would differ.
  EXPECT_FALSE(cut_path_at(doc.scene(), doc.nid("r"), 0, scissor_command_counter_ids(), 0.5, 1).ok);
  EXPECT_FALSE(cut_path_at(doc.scene(), 99999, 1, scissor_command_counter_ids(), 0.5, 1).ok);
  EXPECT_FALSE(doc.scene().canUndo());
  EXPECT_EQ(doc.text(), before);
  const CutPathResult res = cut_path_at(doc.scene(), doc.nid("r"), 1, scissor_command_counter_ids(), 0.5, 1);
  ASSERT_TRUE(res.ok);
  // The rect becomes a path under the same id; x and width go because the path data now holds
  // them.
  const Node* n = find_node(doc.root(), res.nids[0]);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->name, "path");
  EXPECT_EQ(get_attr(*n, "id"), "r");
  EXPECT_EQ(get_attr(*n, "fill"), "red");
  EXPECT_EQ(find_attr(*n, "x"), nullptr);
  EXPECT_EQ(find_attr(*n, "width"), nullptr);
  doc.scene().undo();
  EXPECT_EQ(doc.text(), before);
}

}  // namespace
}  // namespace svgscene
