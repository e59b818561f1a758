// The frame of operations that run one scene command: guards, the preview
// rolled back first, the id generator, the keys of result nodes, and a
// command that fails or throws half-way.
#include <gtest/gtest.h>

#include <stdexcept>

#include "scene/core/transaction.h"
#include "scene/path/element_builders.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using detail::ModelFrame;
using svgscene::Node;

// The largest key is 3, so new nodes are keyed from 4 on, and no id here has the generated form,
// so the first one drawn is svg_1. The blue fill is what the preview and rollback tests look for.
constexpr const char* kModelFrameDoc =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"l\" data-norv-nid=\"1\"><title>L</title>"
    "<rect id=\"a\" data-norv-nid=\"2\" fill=\"blue\"/><rect id=\"b\" data-norv-nid=\"3\"/></g></svg>";

// Gives each test a freshly loaded copy of the small drawing and a place to record what a command
// received. The tests name nodes by their key, and the helpers turn a key into a node id on the
// present tree at every call, so they also work after edits and undo.
struct FrameFixture : ::testing::Test {
  NorvSkiaModel m;
  int calls = 0;
  NodeIds seen;
  void SetUp() override { ASSERT_TRUE(m.loadMasterSVG(kModelFrameDoc)); }
  svgscene::Scene& scene() { return *m.masterSceneOpaquePtr(); }
  std::uint64_t nid(std::string_view key) { return norv_node_id_for_key(scene().root(), key); }
  // The key has to belong to a node in the scene, since the lookup result is used without a check.
  // An attribute that is not there reads as empty text.
  std::string attr(std::string_view key, std::string_view name) {
    return svgscene::get_attr(*scene().findNode(nid(key)), name);
  }
  // A command that records what it was given and answers `answer`.
  auto recorder(CommandNids answer) {
    // The answer is copied into the command because the parameter ends with this call. The fixture
    // is held by pointer, so the command must not outlive the test.
    return [this, answer](svgscene::Scene&, const NodeIds& nids, const svgscene::IdGenerator&) {
      ++calls;
      seen = nids;
      return answer;
    };
  }
};

TEST_F(FrameFixture, GuardsRunNoCommand) {
  // The number is the least count of nodes that must be found. No keys, keys that match nothing,
  // and two keys of which only one matches all fall short, so the command is not run.
  EXPECT_EQ(norv_command_frame(m, {}, 1, recorder(NodeIds{})), Keys{});
  EXPECT_EQ(norv_command_frame(m, {"", "99"}, 1, recorder(NodeIds{})), Keys{});
  EXPECT_EQ(norv_command_frame(m, {"2", "99"}, 2, recorder(NodeIds{})), Keys{});
  EXPECT_EQ(norv_command_frame(m, {"2"}, 0, recorder(NodeIds{})), Keys{});  // at least one node
  // Only the call with a minimum of 0 got through, since its key was found. All four calls gave an
  // empty list, so the counter is what tells a refusal from a command with nothing to report.
  EXPECT_EQ(calls, 1);
  NorvSkiaModel empty;
  EXPECT_EQ(norv_command_frame(empty, {"2"}, 1, recorder(NodeIds{})), Keys{});
  EXPECT_EQ(calls, 1);
}

TEST_F(FrameFixture, KeysBecomeNodeIdsInOrderWithRepeats) {
  // The unknown key is dropped and three nodes are left, enough for the minimum of 2. The repeat
  // of the first key is kept: a command that cannot take the same node twice has to remove repeats
  // itself.
  norv_command_frame(m, {"3", "2", "3", "nope"}, 2, recorder(NodeIds{}));
  EXPECT_EQ(seen, (NodeIds{nid("3"), nid("2"), nid("3")}));
}

TEST_F(FrameFixture, FailedCommandGivesTheEmptyList) {
  // An absent answer means the command failed. The caller sees the same empty list as for a
  // refused call, but here the command did run once.
  EXPECT_EQ(norv_command_frame(m, {"2"}, 1, recorder(std::nullopt)), Keys{});
  EXPECT_EQ(calls, 1);
}

TEST_F(FrameFixture, ResultNodesComeBackAsKeysNewNodesKeyedAboveTheLargest) {
  const Keys keys = norv_command_frame(m, {"2"}, 1, [&](svgscene::Scene& s, const NodeIds& nids,
                                                         const svgscene::IdGenerator& next_id) -> CommandNids {
    svgscene::Transaction tx(s, "Duplicate");
    // Taken by value, because inserting into the tree may move the node that the lookup points to.
    Node copy = *s.findNode(nids[0]);
    // The copy must not bring the original's identity along. The node id is zeroed, and clearing
    // the attributes also removes the key 2, which would otherwise appear on two nodes.
    copy.nid = 0;
    copy.attrs.clear();
    copy.attrs.push_back(svgscene::make_attr("id", next_id()));
    const std::uint64_t first = tx.insertNode(nid("1"), svgscene::append_index, copy);
    copy.attrs[0] = svgscene::make_attr("id", next_id());
    const std::uint64_t second = tx.insertNode(nid("1"), svgscene::append_index, copy);
    tx.commit();
    // Lists the second copy first and adds an id that no node has. Keys follow the order of this
    // list and not that of insertion: the second copy gets 4, the original keeps 2, the unknown id
    // is left out and the first copy gets 5.
    return NodeIds{second, nids[0], 123456789, first};
  });
  EXPECT_EQ(keys, (Keys{"4", "2", "5"}));
  EXPECT_EQ(m.undoLabel(), "Duplicate");
  // One step in the history, so giving keys to the new nodes must not add a step of its own.
  EXPECT_EQ(m.undoCursor(), 1);
  const std::string text = *m.serializeMaster();
  // Fresh ids from the generator, distinct across calls.
  EXPECT_NE(text.find("<rect id=\"svg_1\" data-norv-nid=\"5\"/><rect id=\"svg_2\" data-norv-nid=\"4\"/>"),
            std::string::npos)
      << text;
}

TEST_F(FrameFixture, OpenPreviewIsRolledBackBeforeTheCommandRuns) {
  svgscene::Transaction* preview = ModelFrame::beginPreview(m, "paint-preview");
  ASSERT_NE(preview, nullptr);
  // Changes the fill inside the open preview and never commits it, so the command must not get to
  // see green.
  preview->setAttr(nid("2"), "fill", "green");
  std::string fill_seen;
  const Keys keys = norv_command_frame(
      m, {"2"}, 1, [&](svgscene::Scene& s, const NodeIds& nids, const svgscene::IdGenerator&) -> CommandNids {
        // Read before the command opens its own transaction, so it shows the state that the frame
        // hands over.
        fill_seen = svgscene::get_attr(*s.findNode(nids[0]), "fill");
        svgscene::Transaction tx(s, "Stroke Color");
        tx.setAttr(nids[0], "stroke", "red");
        tx.commit();
        return nids;
      });
  EXPECT_EQ(keys, Keys{"2"});
  EXPECT_EQ(fill_seen, "blue");
  EXPECT_FALSE(ModelFrame::previewOpen(m));
  // One undo takes back the stroke, and nothing more can be undone after it: the preview left no
  // entry in the history.
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(attr("2", "fill"), "blue");
  EXPECT_EQ(attr("2", "stroke"), "");
  EXPECT_FALSE(m.canUndo());
}

TEST_F(FrameFixture, CommandThrowingHalfWayLeavesNothingOutsideTheHistory) {
  const std::string before = *m.serializeMaster();
  const Keys keys = norv_command_frame(
      m, {"2", "3"}, 2, [&](svgscene::Scene& s, const NodeIds& nids, const svgscene::IdGenerator&) -> CommandNids {
        // Both a changed attribute and a removed node are pending when the exception leaves the
        // command. Unwinding destroys the uncommitted transaction, and the frame turns the
        // exception into an empty list.
        svgscene::Transaction tx(s, "Group Elements");
        tx.setAttr(nids[0], "fill", "red");
        tx.removeNode(nids[1]);
        throw std::runtime_error("conversion failed");
      });
  EXPECT_EQ(keys, Keys{});
  // Equal text means the removed rect is back in its old place and the fill is blue again.
  EXPECT_EQ(m.serializeMaster(), before);
  EXPECT_FALSE(m.canUndo());
  EXPECT_FALSE(m.isDirty());
  EXPECT_FALSE(scene().inTransaction());
}

TEST_F(FrameFixture, FlagQueries) {
  auto two_or_more = [](const svgscene::Scene&, const NodeIds& nids) { return nids.size() >= 2; };
  EXPECT_TRUE(norv_flag_query(m, {"2", "3"}, two_or_more));
  // The unknown key is dropped before the question is asked, so it sees one node and not two.
  EXPECT_FALSE(norv_flag_query(m, {"2", "99"}, two_or_more));
  // With no node found the answer is false, even for a question that would always say yes. A
  // question that throws also counts as false.
  EXPECT_FALSE(norv_flag_query(m, {"99"}, [](const svgscene::Scene&, const NodeIds&) { return true; }));
  EXPECT_FALSE(norv_flag_query(m, {"2"}, [](const svgscene::Scene&, const NodeIds&) -> bool {
    throw std::runtime_error("no");
  }));
  const NorvSkiaModel empty;
  EXPECT_FALSE(norv_flag_query(empty, {"2"}, [](const svgscene::Scene&, const NodeIds&) { return true; }));
}

TEST(IdsDrawnInAdvance, DistinctUnusedAndNonceAware) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(
      "<svg nonce=\"n1\"><g id=\"l\"><title>L</title><rect id=\"svg_n1_2\"/><rect id=\"svg_1\"/></g></svg>"));
  // The svg element has a nonce, so ids take the form svg_n1_ and a number. Number 2 is in use and
  // is skipped, while svg_1 has no nonce part and does not block number 1. The ids are not yet in
  // the drawing when the next is drawn, so they must also differ among themselves.
  EXPECT_EQ(norv_draw_ids(*m.masterSceneOpaquePtr(), 3), (std::vector<std::string>{"svg_n1_1", "svg_n1_3", "svg_n1_4"}));
  EXPECT_EQ(norv_draw_ids(*m.masterSceneOpaquePtr(), 0), std::vector<std::string>{});
}

}  // namespace
}  // namespace vectormodel
