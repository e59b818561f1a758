/*
 * Runs a callback over a list of target ids and checks how the steps it returns become counts, a
 * selection and undo history. The first test mixes skipped, left, edited, replaced and missing
 * targets in one call, so a single result has to tell them apart. The second edits through the
 * transaction but reports no change, and expects the document text and undo cursor to be as
 * before.
 */
#include "scene/core/rewrite_each.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/path/element_builders.h"
#include "tests/scene/core/scene_test_util.h"

namespace svgscene {
namespace {

using test::nid_of;

// Leaves nid unset; the test looks the inserted node up afterwards by its id attribute.
Node rewrite_each_path_named(std::string id) {
  Node n;
  n.kind = NodeKind::element;
  n.name = "path";
  n.tag = element_kind("path");
  n.attrs.push_back(make_attr("id", std::move(id)));
  n.self_closing = true;
  n.tail = "/>";
  return n;
}

// One target of each outcome: the counts, the selection (in target order,
// replacements by their new ids) and one undo step.
TEST(RewriteEachNode, CountsSelectsAndCommitsOnce) {
  Scene s(parse_document("<svg><rect id='a'/><rect id='b'/><rect id='c'/><rect id='d'/><rect id='e'/></svg>"));
  const std::vector<std::uint64_t> targets = {nid_of(s, "a"), nid_of(s, "b"), nid_of(s, "c"), nid_of(s, "d"),
                                              nid_of(s, "e"), 999999};
  const auto steps = s.undoCursor();
  const CommandResult r = rewrite_each_node(s, "Rewrite", targets, [&](std::uint64_t nid, const Node* n, Transaction& tx) {
    if (n == nullptr) return RewriteStep::skip();
    const std::string id(get_attr(*n, "id"));
    if (id == "a") return RewriteStep::skip_selected();
    if (id == "b") return RewriteStep::leave(false);
    if (id == "c") {
      tx.setAttr(nid, "width", "5");
      return RewriteStep::edited();
    }
    if (id == "d") return RewriteStep::replace_at(s.root().children[0].nid, 3, rewrite_each_path_named("d2"));
    return RewriteStep::leave(true);
  });
  EXPECT_TRUE(r.ok);
  // c is edited and d replaced, which makes 2. The left targets b and e count neither as changed
  // nor as skipped.
  EXPECT_EQ(r.changed, 2);
  EXPECT_EQ(r.skipped, 2) << "a and the missing id";
  const std::uint64_t d2 = nid_of(s, "d2");
  // b is absent because it was left with false, e is present because it was left with true. a
  // stays selected although it was skipped.
  EXPECT_EQ(r.nids, (std::vector<std::uint64_t>{targets[0], targets[2], d2, targets[4]}));
  EXPECT_EQ(s.selection_, r.nids);
  EXPECT_EQ(nid_of(s, "d"), 0u) << "the replaced target is removed";
  EXPECT_EQ(s.undoLabel(), "Rewrite");
  EXPECT_EQ(s.undoCursor(), steps + 1);
}

// Nothing changed: whatever the rewrites did is rolled back and no step is made.
TEST(RewriteEachNode, NothingChangedRollsBack) {
  Scene s(parse_document("<svg><rect id='a'/></svg>"));
  const std::string before = serialize_document(s.document());
  const auto steps = s.undoCursor();
  const CommandResult r = rewrite_each_node(s, "Rewrite", {nid_of(s, "a")}, [](std::uint64_t nid, const Node*, Transaction& tx) {
    tx.setAttr(nid, "width", "5");  // a change the rewrite does not claim
    return RewriteStep::skip_selected();
  });
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.nids.empty());
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(serialize_document(s.document()), before);
  EXPECT_EQ(s.undoCursor(), steps);
}

}  // namespace
}  // namespace svgscene
