/*
 * Runs convert_to_path on small SVG documents and checks the resulting text, node ids, selection
 * and undo history. Each test builds its own Doc and looks up nids before the call, because a
 * converted element is replaced by a node with a new nid. The text checks are exact: kept
 * attributes stay in single quotes, while the written d and generated id use double quotes.
 */
#include "scene/path/convert_to_path.h"

#include <gtest/gtest.h>

#include "rewrite_test_util.h"

namespace svgscene {
namespace {

using rewrite_test::Doc;
using rewrite_test::svg;

// The counter sits behind a shared_ptr, so copies of the lambda continue one sequence, starting at
// "gen1".
IdGenerator convert_to_path_counter_ids() {
  auto n = std::make_shared<int>(0);
  return [n] { return "gen" + std::to_string(++*n); };
}

TEST(ConvertToPath, ShapesBecomePathsKeepingAttributes) {
  Doc doc(svg("<rect id='r' x='10' y='20' width='100' height='50' rx='5' fill='red' stroke='blue' "
              "transform='rotate(3)'/><line id='l' x2='5'/><circle cx='1' cy='1' r='1' class='k'/>"));
  const std::string before = doc.text();
  // The circle has no id to look up, so it is reached by its position.
  const auto circle = doc.root().children[0].children[2].nid;
  // The nids go in reverse document order, so the order of res.nids cannot come from the argument.
  const ConvertToPathResult res =
      convert_to_path(doc.scene(), {circle, doc.nid("l"), doc.nid("r")}, convert_to_path_counter_ids());
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(res.changed, 2);
  EXPECT_EQ(res.skipped, 1);
  ASSERT_EQ(res.nids.size(), 2u);
  EXPECT_EQ(doc.scene().selection_, res.nids);
  const Node& svgel = doc.root().children[0];
  ASSERT_EQ(svgel.children.size(), 3u);
  // Document order: the rect's path first, in the rect's place.
  EXPECT_EQ(svgel.children[0].nid, res.nids[0]);
  EXPECT_EQ(svgel.children[2].nid, res.nids[1]);
  EXPECT_EQ(svgel.children[1].name, "line");
  // With only rx given, ry is 5 too: the top edge runs from 10+5=15 to 110-5=105.
  EXPECT_NE(doc.text().find("<path id='r' fill='red' stroke='blue' transform='rotate(3)' "
                            "d=\"M15,20L105,20A5,5 0 0 1 110,25L110,65A5,5 0 0 1 105,70L15,70A5,5 0 0 1 "
                            "10,65L10,25A5,5 0 0 1 15,20Z\"/>"),
            std::string::npos)
      << doc.text();
  // The rect kept its own id, so the circle gets the first generated one.
  EXPECT_NE(doc.text().find("<path class='k' d=\"M0,1C0,0.448 0.448,0 1,0C1.552,0 2,0.448 2,1C2,1.552 1.552,2 1,2"
                            "C0.448,2 0,1.552 0,1Z\" id=\"gen1\"/>"),
            std::string::npos)
      << doc.text();
  EXPECT_EQ(doc.scene().undoLabel(), "Convert to Path");
  // One undo must revert both conversions.
  doc.scene().undo();
  EXPECT_EQ(doc.text(), before);
  doc.scene().redo();
  EXPECT_EQ(doc.root().children[0].children[0].nid, res.nids[0]);
}

TEST(ConvertToPath, PathWithChildrenAndPrefixedTag) {
  Doc doc(svg("<path id='p' d='M0 0L5 5' data-norv-nid='4'><title>x</title></path>"
              "<svg:polygon xmlns:svg='http://www.w3.org/2000/svg' id='q' points='0,0 1,0 1,1'/>"));
  const auto old_p = doc.nid("p");
  // Both elements have ids, so no generator is needed.
  const ConvertToPathResult res = convert_to_path(doc.scene(), {doc.nid("q"), old_p}, nullptr);
  ASSERT_TRUE(res.ok);
  EXPECT_NE(res.nids[0], old_p);
  // The title child and data-norv-nid are gone from the new element.
  EXPECT_NE(doc.text().find("<path id='p' d=\"M0 0L5 5\"/>"), std::string::npos) << doc.text();
  EXPECT_NE(doc.text().find("<path xmlns:svg='http://www.w3.org/2000/svg' id='q' d=\"M0,0L1,0L1,1Z\"/>"),
            std::string::npos)
      << doc.text();
}

TEST(ConvertToPath, NothingConvertibleLeavesNoStep) {
  Doc doc(svg("<line id='l' x2='5'/><g id='g'/><path id='p'/>"));
  const std::string before = doc.text();
  // Skipped are a line, a group, a path without d and an unmatched nid.
  const ConvertToPathResult res = convert_to_path(doc.scene(), {doc.nid("l"), doc.nid("g"), doc.nid("p"), 4242}, nullptr);
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.skipped, 4);
  EXPECT_TRUE(res.nids.empty());
  EXPECT_FALSE(doc.scene().canUndo());
  EXPECT_EQ(doc.text(), before);
  EXPECT_FALSE(convert_to_path(doc.scene(), {}, nullptr).ok);
  EXPECT_FALSE(doc.scene().canUndo());
}

}  // namespace
}  // namespace svgscene
