// Nudge, delete and duplicate of the master model: geometry rewritten where
// it can be and a translate in front of the transform where it cannot (the
// nudge converting the offset into the parent's space, the duplicate not),
// area texts travelling with their frames, copies left in place under fresh
// ids while the originals move, one labelled step undone to the exact text,
// and a replay row for every operation.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "tests/vectormodel/model_test_util.h"
#include "util/concat.h"
#include "vectormodel/edit_ops.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using svgscene::Node;

// cl is clipped (the move command leaves it to a transform) inside a group
// scaled by 2; fo is an element of a kind without movable geometry; fz sits
// in a group scaled by 0; fr/tx are an area-text frame and its text; grp
// holds a `use` of its other child.
constexpr const char* kEditOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
    "<defs id=\"defs\" data-norv-nid=\"13\"><clipPath id=\"c1\" data-norv-nid=\"14\"><rect id=\"c1r\" data-norv-nid=\"15\"" 
    " width=\"5\" height=\"5\"/></clipPath></defs>\n"
    "<g id=\"L1\" data-norv-nid=\"1\"><title>Layer</title>\n"
    "<rect id=\"r\" data-norv-nid=\"2\" x=\"10\" y=\"10\" width=\"10\" height=\"10\"/>\n"
    "<g id=\"sc\" data-norv-nid=\"3\" transform=\"scale(2)\"><rect id=\"cl\" data-norv-nid=\"4\" width=\"5\""
    " height=\"5\" clip-path=\"url(#c1)\" data-norv-mask=\"c1\" transform=\"rotate(5)\"/></g>\n"
    "<foreignObject id=\"fo\" data-norv-nid=\"5\" width=\"5\" height=\"5\"/>\n"
    "<g id=\"z\" data-norv-nid=\"6\" transform=\"scale(0)\"><foreignObject id=\"fz\" data-norv-nid=\"7\"/></g>\n"
    "<rect id=\"fr\" data-norv-nid=\"8\" x=\"100\" y=\"100\" width=\"50\" height=\"40\" data-norv-area-text=\"#tx\"/>\n"
    "<text id=\"tx\" data-norv-nid=\"9\" x=\"100\" y=\"100\" data-norv-area=\"50,40\""
    " data-norv-area-shape=\"#fr\">Hi</text>\n"
    "<g id=\"grp\" data-norv-nid=\"10\"><rect id=\"inner\" data-norv-nid=\"11\" width=\"1\" height=\"1\"/>"
    "<use id=\"us\" data-norv-nid=\"12\" xlink:href=\"#inner\"/></g>\n"
    "</g>\n</svg>";

// Needs a loaded document, since the scene is dereferenced without a check.
const Node& edit_ops_root_of(NorvSkiaModel& m) { return detail::ModelFrame::master(m)->root(); }
const Node* edit_ops_by_id(NorvSkiaModel& m, const std::string& id) { return norv_element_by_id(edit_ops_root_of(m), id); }

// The element children of the element with `id`, in order.
std::vector<const Node*> children_of(NorvSkiaModel& m, const char* id) {
  // Leaves out text nodes and the layer's title, so the last entry is the topmost drawn element,
  // where the tests look for copies. An unknown id gives an empty list. The pointers lead into the
  // model's own tree, so the tests collect them after the edit they examine.
  std::vector<const Node*> out;
  if (const Node* n = edit_ops_by_id(m, id))
    for (const Node& c : n->children)
      if (c.is_element() && svgscene::local_name(c.name) != "title") out.push_back(&c);
  return out;
}

// A missing node gives a marker text instead of being dereferenced, so a comparison with an
// expected value fails with a readable message.
std::string attr(const Node* n, const char* name) { return n == nullptr ? "<none>" : svgscene::get_attr(*n, name); }

// Like the other fixtures, a loaded model and its starting text, but with the missing keys filled
// in beforehand.
struct EditOps : ::testing::Test {
  NorvSkiaModel m;
  std::string before;
  void SetUp() override {
    ASSERT_TRUE(m.loadMasterSVG(std::string(kEditOpsFixture)));
    m.masterSeedUnmarkedNids();  // the duplicate seeds keys outside the history
    // Taken after the seeding. Otherwise the keys added there would remain after an undo and show
    // up as a difference.
    before = *m.serializeMaster();
  }
};

// An offset of zero, an offset that is not finite, and keys that name nothing are all refused. One
// check at the end covers all these calls: none may have left a step or changed the text.
TEST_F(EditOps, NudgeRefusesNothingToDo) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(m.masterNudgeSelection({"2"}, 0, 0));
  EXPECT_FALSE(m.masterNudgeSelection({"2"}, inf, 0));
  EXPECT_FALSE(m.masterNudgeSelection({"2"}, 1, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(m.masterNudgeSelection({"99"}, 1, 0));
  EXPECT_FALSE(m.masterDeleteSelection({"99"}));
  EXPECT_TRUE(m.masterDuplicateSelection({"99"}).empty());
  EXPECT_TRUE(m.masterDuplicateSelection({"2"}, inf, 0).empty());
  test::expect_undo_step(m, before, nullptr);

  // A model without a document refuses the same three operations.
  NorvSkiaModel none;
  EXPECT_FALSE(none.masterNudgeSelection({"2"}, 1, 0));
  EXPECT_FALSE(none.masterDeleteSelection({"2"}));
  EXPECT_TRUE(none.masterDuplicateSelection({"2"}).empty());
}

// A plain rectangle can take the offset in its own attributes: x goes from 10 to 15 and no
// transform is added.
TEST_F(EditOps, NudgeRewritesGeometryAndSelectsTheObjects) {
  ASSERT_TRUE(m.masterNudgeSelection({"2"}, 5, 0));
  EXPECT_EQ(test::master_attr(m, "r", "x"), OptText("15"));
  EXPECT_EQ(test::master_attr(m, "r", "transform"), std::nullopt);
  test::expect_undo_step(m, before, "position");
  // Read after the undo check, so it shows the selection left by the redo and not the one left by
  // the nudge itself.
  EXPECT_EQ(m.masterSelectionNids(), Keys{"2"}) << "redo selects the rect";
}

// When the geometry cannot take the offset, a translate is put in front of the existing transform
// and so acts in the parent's space. Under a parent scaled by 2 an offset of 5 becomes 2.5, which
// appears as 5 again. A scale of 0 cannot be inverted, so the offset is used unchanged. Ten is
// written as 1e+01 by the number format.
TEST_F(EditOps, NudgeFallbackConvertsTheOffsetIntoTheParentsSpace) {
  struct Case {
    const char* key;
    double dx;
    const char* id;
    const char* transform;
  } cases[] = {
      {"4", 5, "cl", "translate(2.5,0) rotate(5)"},  // parent scaled by 2
      {"7", 5, "fz", "translate(5,0)"},              // singular parent: as given
      {"5", 10, "fo", "translate(1e+01,0)"},         // no transform anywhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A separate model for each case, loaded and seeded just as in SetUp, so the shared starting
    // text is valid for it as well.
    NorvSkiaModel mm;
    ASSERT_TRUE(mm.loadMasterSVG(std::string(kEditOpsFixture)));
    mm.masterSeedUnmarkedNids();
    ASSERT_TRUE(mm.masterNudgeSelection({c.key}, c.dx, 0));
    EXPECT_EQ(test::master_attr(mm, c.id, "transform"), OptText(c.transform));
    test::expect_undo_step(mm, before, "position");
  }
}

// Naming either the text or its frame moves both. First the text is named, and its y goes from 100
// to 107 while the frame leaves its place; then the frame is named, and the text's x follows from
// 100 to 103.
TEST_F(EditOps, AreaTextAndFrameMoveTogether) {
  ASSERT_TRUE(m.masterNudgeSelection({"9"}, 0, 7));
  EXPECT_EQ(test::master_attr(m, "tx", "y"), OptText("107"));
  EXPECT_NE(test::master_attr(m, "fr", "y"), OptText("100"));
  EXPECT_EQ(m.masterSelectionNids(), Keys{"9"}) << "the selection holds only the text";
  test::expect_undo_step(m, before, "position");

  ASSERT_TRUE(m.masterNudgeSelection({"8"}, 3, 0));
  EXPECT_EQ(test::master_attr(m, "tx", "x"), OptText("103"));
}

// Entries already in the list keep their order and their duplicates. Text, rectangle, text gains
// the frame once at the end, although the text occurs twice, and a list that already holds both
// partners is left as it is.
TEST(EditOpsPartners, AppendingKeepsTheListAndAddsMissingPartners) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kEditOpsFixture)));
  const svgscene::Scene& scene = *detail::ModelFrame::master(m);
  const std::uint64_t text = norv_nid_for_key(scene.root(), "9");
  const std::uint64_t frame = norv_nid_for_key(scene.root(), "8");
  const std::uint64_t rect = norv_nid_for_key(scene.root(), "2");
  NodeIds list{text, rect, text};
  norv_append_area_partners(scene, list);
  EXPECT_EQ(list, (NodeIds{text, rect, text, frame}));
  NodeIds both{frame, text};
  norv_append_area_partners(scene, both);
  EXPECT_EQ(both, (NodeIds{frame, text}));
}

// Deleting the text removes its frame as well, and the selection must not keep naming removed
// elements.
TEST_F(EditOps, DeleteTakesPartnersAndClearsTheSelection) {
  ASSERT_TRUE(m.masterDeleteSelection({"9"}));
  EXPECT_EQ(edit_ops_by_id(m, "tx"), nullptr);
  EXPECT_EQ(edit_ops_by_id(m, "fr"), nullptr);
  EXPECT_TRUE(m.masterSelectionNids().empty());
  // Left undone, so the deletion after this works on the complete document.
  test::expect_undo_step(m, before, "Delete Elements", false);

  // Key 11 lies inside group 10. By the time its turn comes it has already gone with the group,
  // which must not turn the result into a failure.
  ASSERT_TRUE(m.masterDeleteSelection({"10", "11"})) << "the child goes with its group first";
  EXPECT_EQ(edit_ops_by_id(m, "grp"), nullptr);
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(*m.serializeMaster(), before);
}

// The original moves and keeps its key, so the selection and the returned keys stay valid, while
// the copy takes over the old place. Without an offset the shift is 20 on both axes: 10 becomes
// 30.
TEST_F(EditOps, DuplicateMovesTheOriginalsAndLeavesCopiesInPlace) {
  const Keys moved = m.masterDuplicateSelection({"2"});
  EXPECT_EQ(moved, Keys{"2"});
  EXPECT_EQ(test::master_attr(m, "r", "x"), OptText("30"));
  EXPECT_EQ(test::master_attr(m, "r", "y"), OptText("30"));
  const std::vector<const Node*> layer = children_of(m, "L1");
  // The copy is appended to the parent and is therefore the last element of the layer.
  const Node* copy = layer.back();
  EXPECT_EQ(attr(copy, "x"), "10") << "the copy holds the old place";
  EXPECT_EQ(attr(copy, "id").rfind("svg_", 0), 0u);
  EXPECT_FALSE(attr(copy, "data-norv-nid").empty());
  // The copy needs a key of its own; sharing 2 would make the key ambiguous.
  EXPECT_NE(attr(copy, "data-norv-nid"), "2");
  EXPECT_EQ(m.masterSelectionNids(), Keys{"2"});
  test::expect_undo_step(m, before, "Clone Elements", false);

  // A key given twice is returned twice, so the result matches the request entry by entry.
  EXPECT_EQ(m.masterDuplicateSelection({"2", "2"}, 1, 0), (Keys{"2", "2"})) << "one key per resolved key";
}

// Here the offset of 20 goes into the translate unchanged, although the parent scales by 2; the
// nudge would have halved it. The original keeps its clip, and the copy gets a clip of its own, so
// editing one does not affect the other.
TEST_F(EditOps, DuplicateFallbackIsNotConvertedAndClipsAreCopied) {
  ASSERT_EQ(m.masterDuplicateSelection({"4"}), Keys{"4"});
  EXPECT_EQ(test::master_attr(m, "cl", "transform"), OptText("translate(2e+01,2e+01) rotate(5)"));
  EXPECT_EQ(test::master_attr(m, "cl", "clip-path"), OptText("url(#c1)"));
  const Node* copy = children_of(m, "sc").back();
  const std::string clip = attr(copy, "data-norv-mask");
  EXPECT_NE(clip, "c1");
  // The copy names its clip in two attributes, and both must point to the same new id.
  EXPECT_EQ(attr(copy, "clip-path"), "url(#" + clip + ")");
  const std::vector<const Node*> defs = children_of(m, "defs");
  ASSERT_EQ(defs.size(), 2u);
  EXPECT_EQ(attr(defs.back(), "id"), clip) << "the clipPath copy is appended to defs";
  test::expect_undo_step(m, before, "Clone Elements");
}

// Only the text is named, yet its frame is duplicated too. The new pair must refer to each other
// and not to the originals, or the copied text would be tied to the frame that moved away.
TEST_F(EditOps, DuplicateAreaTextLinksTheCopies) {
  ASSERT_EQ(m.masterDuplicateSelection({"9"}, 0, 50), Keys{"9"});
  EXPECT_EQ(test::master_attr(m, "tx", "y"), OptText("150"));
  EXPECT_NE(test::master_attr(m, "fr", "y"), OptText("100"));
  const std::vector<const Node*> layer = children_of(m, "L1");
  // The copies follow the originals' document order, frame before text, which puts the frame's
  // copy second from the end.
  const Node* frame_copy = layer[layer.size() - 2];
  const Node* text_copy = layer.back();
  EXPECT_EQ(attr(text_copy, "data-norv-area-shape"), kb::concat("#", attr(frame_copy, "id")));
  EXPECT_EQ(attr(frame_copy, "data-norv-area-text"), kb::concat("#", attr(text_copy, "id")));
  EXPECT_EQ(attr(text_copy, "y"), "100");
  test::expect_undo_step(m, before, "Clone Elements");
}

// References inside a copied group are not redirected: the copied rectangle gets a new id, while
// the copied use still names the original one.
TEST_F(EditOps, DuplicatedUseKeepsNamingTheOriginal) {
  ASSERT_EQ(m.masterDuplicateSelection({"10"}), Keys{"10"});
  const Node* copy = children_of(m, "L1").back();
  ASSERT_EQ(copy->children.size(), 2u);
  EXPECT_EQ(svgscene::href(copy->children[1]), "#inner");
  EXPECT_NE(attr(&copy->children[0], "id"), "inner");
  test::expect_undo_step(m, before, "Clone Elements");
}

// The row with the keys 2 and 9 returns just those two, so a frame that moves along is not
// reported. A zero offset answers false without a step, whereas an offset given as text answers
// null.
TEST(EditOpsReplay, EveryOperationHasARow) {
  const std::vector<test::ReplayRow> rows = {
      {R"({"op":"masterNudgeSelection:dx:dy:","args":[["2"],1,2]})", "true", true},
      {R"({"op":"masterNudgeSelection:dx:dy:","args":[["2"],0,0]})", "false", false},
      {R"({"op":"masterDeleteSelection:","args":[["2"]]})", "true", true},
      {R"({"op":"masterDuplicateSelection:","args":[["2"]]})", R"(["2"])", true},
      {R"({"op":"masterDuplicateSelection:offsetX:offsetY:","args":[["2","9"],5,5]})", R"(["2","9"])", true},
      {R"({"op":"masterNudgeSelection:dx:dy:","args":[["2"],"left",2]})", "null", false},
  };
  test::expect_replay_rows(kEditOpsFixture, rows);
}

}  // namespace
}  // namespace vectormodel
