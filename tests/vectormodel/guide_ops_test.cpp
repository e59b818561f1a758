// Ruler guides through the master model: creation into the guides layer
// (made on demand above all layers), moving by element id with rounding,
// turning objects into guides and clearing; each one labelled step that
// undo reverses exactly, refusals leaving no step.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scene/core/node.h"
#include "scene/structure/layers.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;

// No width on the root: guides reach 640 + 100000 across.
constexpr const char* kGuideOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" height=\"300\"><g id=\"L\"><title>L</title>"
    "<line id=\"hl\" data-norv-nid=\"1\" x1=\"0\" y1=\"40\" x2=\"100\" y2=\"40.005\"/>"
    "<rect id=\"r\" data-norv-nid=\"2\" x=\"10\" y=\"20\" width=\"30\" height=\"40\" transform=\"translate(5,5)\"/>"
    "<line id=\"sl\" data-norv-nid=\"3\" x1=\"0\" y1=\"0\" x2=\"10\" y2=\"10\"/>"
    "</g></svg>";

// Finds the guides layer only when it is the last element under the root; text nodes after it are
// skipped. A layer lower down gives null, so a result here also proves that the layer lies on top.
const svgscene::Node* guides_layer(NorvSkiaModel& m) {
  const svgscene::Node* svg = svgscene::scene_svg_root(*detail::ModelFrame::master(m));
  const svgscene::Node* last = nullptr;
  for (const svgscene::Node& c : svg->children)
    if (c.is_element()) last = &c;
  return last != nullptr && svgscene::get_attr(*last, "id") == "norv_guides_layer" ? last : nullptr;
}

// Counts the elements in the layer that carry a guide code, so the layer's title is left out. The
// count is also 0 when the layer does not exist or is not on top.
std::size_t guide_count(NorvSkiaModel& m) {
  const svgscene::Node* layer = guides_layer(m);
  std::size_t n = 0;
  if (layer != nullptr)
    for (const svgscene::Node& c : layer->children) n += c.is_element() && !svgscene::get_attr(c, "data-norv-guide").empty();
  return n;
}

TEST(GuideOps, CreateIntoTheGuidesLayer) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kGuideOpsFixture)));
  const std::string before = *m.serializeMaster();
  // The direction must be exactly "h" or "v"; a capital letter or an empty text is refused before
  // anything is recorded.
  for (const char* bad : {"x", "V", ""}) EXPECT_FALSE(m.masterCreateGuide(std::string(bad), 5));
  EXPECT_FALSE(m.masterCreateGuide(std::nullopt, 5));
  EXPECT_FALSE(m.canUndo());

  ASSERT_TRUE(m.masterCreateGuide(std::string("h"), 50.25));
  const svgscene::Node* layer = guides_layer(m);
  ASSERT_NE(layer, nullptr);  // the last child of the root
  ASSERT_EQ(guide_count(m), 1u);
  const svgscene::Node* guide = &layer->children.back();
  EXPECT_EQ(svgscene::get_attr(*guide, "x1"), "-100000");
  // The far end is the assumed width of 640 plus 100000, and the near end above is a fixed
  // -100000.
  EXPECT_EQ(svgscene::get_attr(*guide, "x2"), "100640");
  EXPECT_EQ(svgscene::get_attr(*guide, "y1"), "50.25");  // stored unrounded
  EXPECT_EQ(m.undoLabel(), "Create Guide");

  ASSERT_TRUE(m.masterCreateGuide(std::string("v"), 7));
  EXPECT_EQ(guide_count(m), 2u);
  // The layer is looked up again because the pointer from before was taken ahead of an edit that
  // added a child.
  layer = guides_layer(m);
  EXPECT_EQ(svgscene::get_attr(layer->children.back(), "data-norv-guide"), "v");
  // A vertical guide runs along the height, which the fixture does give: 300 + 100000 = 100300.
  EXPECT_EQ(svgscene::get_attr(layer->children.back(), "y2"), "100300");

  // Two creations take two undos. The guides layer itself was made in the first step, so the
  // second undo must remove it too for the text to match.
  ASSERT_TRUE(m.undo());
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(*m.serializeMaster(), before);
}

TEST(GuideOps, MoveByElementId) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kGuideOpsFixture)));
  ASSERT_TRUE(m.masterCreateGuide(std::string("v"), 3));
  // The id is generated on creation, so it is read back instead of being written into the test.
  const std::string id = svgscene::get_attr(guides_layer(m)->children.back(), "id");
  ASSERT_FALSE(id.empty());
  // Dropping the creation step leaves the move as the only step that the check at the end can
  // find.
  m.resetUndo();
  const std::string before = *m.serializeMaster();

  EXPECT_FALSE(m.masterMoveGuideId(std::string("nothing"), 10));
  EXPECT_FALSE(m.masterMoveGuideId(std::nullopt, 10));
  EXPECT_FALSE(m.masterMoveGuideId(std::string("r"), 10));  // not a guide
  EXPECT_FALSE(m.canUndo());

  // The value 10.4 rounds to 10, and both ends move together so that the guide stays vertical.
  ASSERT_TRUE(m.masterMoveGuideId(id, 10.4));
  EXPECT_EQ(test::master_attr(m, id, "x1"), OptText("10"));
  EXPECT_EQ(test::master_attr(m, id, "x2"), OptText("10"));
  // The value 9.6 also rounds to 10, so nothing changes: the call gives false and adds no step
  // after the real move.
  EXPECT_FALSE(m.masterMoveGuideId(id, 9.6));  // rounds to where it is
  test::expect_undo_step(m, before, "Move Guide");
}

// A horizontal line and a rect become guides (the rect along its own
// attributes), the slanted line stays; one step takes all of it back.
TEST(GuideOps, MakeFromSelectionAndClear) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kGuideOpsFixture)));
  const std::string before = *m.serializeMaster();
  EXPECT_EQ(m.masterMakeGuidesFromSelection({"9"}), 0);
  EXPECT_FALSE(m.masterClearGuides());  // nothing to clear
  EXPECT_FALSE(m.canUndo());

  // Three objects are selected but two are converted. The first line rises by only 0.005 and still
  // counts as horizontal, while the diagonal one is passed over without failing the call.
  EXPECT_EQ(m.masterMakeGuidesFromSelection({"1", "2", "3"}), 2);
  // The line gives one guide and the rect four, one for each edge.
  EXPECT_EQ(guide_count(m), 5u);
  // The converted objects are gone from the document; only the skipped line below can still be
  // found by its id.
  EXPECT_EQ(m.masterNodeIdsForNids({"1", "2"}).size(), 0u);
  EXPECT_EQ(m.masterNodeIdsForNids({"3"}).size(), 1u);
  EXPECT_TRUE(m.masterSelectionNids().empty());
  const svgscene::Node* layer = guides_layer(m);
  std::vector<std::string> positions;
  for (const svgscene::Node& c : layer->children) {
    const auto& code = svgscene::get_attr(c, "data-norv-guide");
    // Direction and coordinate are joined into one short text, x1 for vertical guides and y1 for
    // the others, so one comparison covers kind, place and order.
    if (!code.empty()) positions.push_back(code + svgscene::get_attr(c, code == "v" ? "x1" : "y1"));
  }
  // The edges of the rect are x 10 and 10+30=40, then y 20 and 20+40=60. Its translate(5,5) is not
  // applied, or these would read 15, 45, 25 and 65.
  EXPECT_EQ(positions, (std::vector<std::string>{"h40", "v10", "v40", "h20", "h60"}));
  test::expect_undo_step(m, before, "Make Guides");

  // Redone above: the guides are back; clear them.
  m.resetUndo();
  const std::string with_guide = *m.serializeMaster();
  EXPECT_TRUE(m.masterClearGuides());
  // A missing layer would also count as 0, so the next line is needed to show that only the guides
  // went.
  EXPECT_EQ(guide_count(m), 0u);
  EXPECT_NE(guides_layer(m), nullptr);  // the layer stays
  EXPECT_EQ(m.masterNodeIdsForNids({"3"}).size(), 1u);
  test::expect_undo_step(m, with_guide, "Clear Guides");
}

TEST(GuideOps, ReplayRows) {
  // The last row expects false although earlier rows create guides, so a row does not see the
  // edits of the rows before it. A coordinate sent as text gives null, and a plain line that is
  // not a guide gives false.
  test::expect_replay_rows(kGuideOpsFixture, {
                                         {R"({"op":"masterCreateGuide:coord:","args":["h",12]})", "true", true},
                                         {R"({"op":"masterCreateGuide:coord:","args":["h","12"]})", "null", false},
                                         {R"({"op":"masterMoveGuideId:coord:","args":["hl",3]})", "false", false},
                                         {R"({"op":"masterMakeGuidesFromSelection:","args":[["2"]]})", "1", true},
                                         {R"({"op":"masterClearGuides","args":[]})", "false", false},
                                     });
}

}  // namespace
}  // namespace vectormodel
