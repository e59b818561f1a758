// Stacking order and distribution through the master model: an area text
// and its frame travel together, "top" keeps the given order, "bottom"
// stays behind a layer's title and defs, codes are exact texts, and each
// edit is one labelled step that undo reverses to the exact text.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

// Layer L: a title and a defs, then the frame fr with its area text tx
// (linked both ways), then A, B and C. Layer H is hidden.
constexpr const char* kArrangeOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\">\n"
    "<g id=\"L\" data-norv-nid=\"1\"><title>L</title><defs id=\"ld\" data-norv-nid=\"9\"/>\n"
    "<rect id=\"fr\" data-norv-nid=\"5\" x=\"40\" y=\"0\" width=\"10\" height=\"10\" data-norv-area-text=\"#tx\"/>\n"
    "<text id=\"tx\" data-norv-nid=\"6\" data-norv-area-shape=\"#fr\" x=\"40\" y=\"5\">Hi</text>\n"
    "<rect id=\"A\" data-norv-nid=\"2\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>\n"
    "<rect id=\"B\" data-norv-nid=\"3\" x=\"20\" y=\"0\" width=\"10\" height=\"10\"/>\n"
    "<rect id=\"C\" data-norv-nid=\"4\" x=\"90\" y=\"0\" width=\"10\" height=\"10\"/>\n"
    "</g>\n"
    "<g id=\"H\" data-norv-nid=\"7\" display=\"none\"><title>H</title>"
    "<rect id=\"hid\" data-norv-nid=\"8\" x=\"0\" y=\"50\" width=\"5\" height=\"5\"/></g>\n"
    "</svg>";

// The ids of the element children of layer L, in order ("title" for the
// title, which has none).
std::vector<std::string> layer_order(NorvSkiaModel& m) {
  // The layer is used without a null check, so this helper suits only documents that contain an
  // element with the id "L", as the fixture does.
  const svgscene::Node* layer = norv_element_by_id(detail::ModelFrame::master(m)->root(), "L");
  std::vector<std::string> out;
  for (const svgscene::Node& c : layer->children) {
    // The fixture has line breaks between its elements. Skipping everything that is not an element
    // keeps those text nodes out of the list.
    if (!c.is_element()) continue;
    const auto& id = svgscene::get_attr(c, "id");
    out.push_back(id.empty() ? std::string(svgscene::local_name(c.name)) : id.str());
  }
  return out;
}

using Order = std::vector<std::string>;

// The operation's answer, the undo label and the resulting order are separate expectations, so a
// call that moves something but answers false, or answers true and adds no step, fails. In rows
// that refuse, order is the initial one.
struct ArrangeOpsCase {
  const char* what;
  std::function<bool(NorvSkiaModel&)> op;
  bool result;
  const char* label;  // the step added; null: none
  Order order;        // layer L afterwards
};

// A frame and its text move as a unit when either of them is given, but they do not act as one
// when something else passes them. Text key 6 moved up takes fr along past A. A moved down one
// step passes only tx and ends between the two, as fr, A, tx.
TEST(ArrangeOps, StackingResultsOrderLabelsAndUndo) {
  const Order initial = {"title", "ld", "fr", "tx", "A", "B", "C"};
  // The order of the keys matters. For "top" with A and C, C ends uppermost; for "bottom" with C
  // and B, C ends lowest, just above the defs. A step count past the end is harmless: with 1000000
  // steps A passes B and C, then stops, and the answer is true because it moved. C, already
  // topmost, answers false.
  const std::vector<ArrangeOpsCase> cases = {
      {"top given only the frame brings its text along, text topmost",
       [](NorvSkiaModel& m) { return m.masterZOrder({"5"}, "top"); }, true, "Move to top",
       {"title", "ld", "A", "B", "C", "fr", "tx"}},
      {"top given A, C keeps A below C",
       [](NorvSkiaModel& m) { return m.masterZOrder({"2", "4"}, "top"); }, true, "Move to top",
       {"title", "ld", "fr", "tx", "B", "A", "C"}},
      {"bottom stays behind the title and defs; the first given ends bottommost",
       [](NorvSkiaModel& m) { return m.masterZOrder({"4", "3"}, "bottom"); }, true, "Send to Back",
       {"title", "ld", "C", "B", "fr", "tx", "A"}},
      {"up passes the nearest drawn sibling", [](NorvSkiaModel& m) { return m.masterZOrder({"2"}, "up"); }, true,
       "Move Up", {"title", "ld", "fr", "tx", "B", "A", "C"}},
      {"up moves the text and frame together", [](NorvSkiaModel& m) { return m.masterZOrder({"6"}, "up"); }, true,
       "Move Up", {"title", "ld", "A", "fr", "tx", "B", "C"}},
      {"down passes the nearest drawn sibling", [](NorvSkiaModel& m) { return m.masterZOrder({"3"}, "down"); },
       true, "Move Down", {"title", "ld", "fr", "tx", "B", "A", "C"}},
      {"down with nothing drawn below moves nothing",
       [](NorvSkiaModel& m) { return m.masterZOrder({"6"}, "down"); }, false, nullptr, initial},
      {"codes are exact: Top", [](NorvSkiaModel& m) { return m.masterZOrder({"2"}, "Top"); }, false, nullptr,
       initial},
      {"codes are exact: front", [](NorvSkiaModel& m) { return m.masterZOrder({"2"}, "front"); }, false, nullptr,
       initial},
      {"absent code", [](NorvSkiaModel& m) { return m.masterZOrder({"2"}, std::nullopt); }, false, nullptr, initial},
      {"no key resolves", [](NorvSkiaModel& m) { return m.masterZOrder({"77", ""}, "top"); }, false, nullptr,
       initial},
      {"reorder two steps up carries the pair past A and B",
       [](NorvSkiaModel& m) { return m.masterReorder({"6"}, true, 2); }, true, "Reorder",
       {"title", "ld", "A", "B", "fr", "tx", "C"}},
      {"reorder stops once nothing moves", [](NorvSkiaModel& m) { return m.masterReorder({"2"}, true, 1000000); },
       true, "Reorder", {"title", "ld", "fr", "tx", "B", "C", "A"}},
      {"reorder of 0 steps", [](NorvSkiaModel& m) { return m.masterReorder({"2"}, true, 0); }, false, nullptr,
       initial},
      {"reorder of a negative count", [](NorvSkiaModel& m) { return m.masterReorder({"2"}, true, -3); }, false,
       nullptr, initial},
      {"reorder of the topmost object up", [](NorvSkiaModel& m) { return m.masterReorder({"4"}, true, 5); }, false,
       nullptr, initial},
      {"reorder by element id", [](NorvSkiaModel& m) { return m.masterReorderElementId("A", false, 1); }, true,
       "Reorder", {"title", "ld", "fr", "A", "tx", "B", "C"}},
      {"reorder by the id of an object in a hidden layer",
       [](NorvSkiaModel& m) { return m.masterReorderElementId("hid", true, 1); }, false, nullptr, initial},
      {"reorder by an empty id", [](NorvSkiaModel& m) { return m.masterReorderElementId("", true, 1); }, false,
       nullptr, initial},
      {"reorder by id with 0 steps", [](NorvSkiaModel& m) { return m.masterReorderElementId("A", true, 0); }, false,
       nullptr, initial},
  };
  for (const ArrangeOpsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh model for each row keeps the starting order the same, so the expected orders can all
    // be worked out from the fixture alone.
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kArrangeOpsFixture)));
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(c.op(m), c.result);
    // The order is read while the edit is still in place; the undo check has to come after it.
    EXPECT_EQ(layer_order(m), c.order);
    test::expect_undo_step(m, before, c.label);
  }
}

// The outer left edges are 0 and 90, and four units leave three gaps, so the step is 90 / 3 = 30
// and the edges become 0, 30, 60 and 90. Only the text, key 6, is given for the pair, yet the
// frame moves from 40 to 60 with it. A and C, the outer units, stay where they were.
TEST(ArrangeOps, DistributeMovesUnitsKeepingTheOuterOnes) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kArrangeOpsFixture)));
  const std::string before = *m.serializeMaster();
  // Left edges 0 (A), 20 (B), 40 (frame and text), 90 (C): the inner units
  // go to 30 and 60, the text moving with its frame.
  EXPECT_TRUE(m.masterDistribute({"2", "3", "6", "4"}, "hl"));
  EXPECT_EQ(test::master_attr(m, "A", "x"), "0");
  EXPECT_EQ(test::master_attr(m, "B", "x"), "30");
  EXPECT_EQ(test::master_attr(m, "fr", "x"), "60");
  EXPECT_EQ(test::master_attr(m, "tx", "x"), "60");
  EXPECT_EQ(test::master_attr(m, "C", "x"), "90");
  test::expect_undo_step(m, before, "position");
}

// Two units have nothing between them to move, so at least three are needed, and they are counted
// after a frame and its text have been joined. The last two calls give three separate rects, A, B
// and C, so it is the code alone that makes them fail.
TEST(ArrangeOps, DistributeRefusesTooFewUnitsAndUnknownCodes) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kArrangeOpsFixture)));
  const std::string before = *m.serializeMaster();
  EXPECT_FALSE(m.masterDistribute({"2", "3"}, "hl"));
  // A frame and its text are one unit: two units in all.
  EXPECT_FALSE(m.masterDistribute({"2", "5", "6"}, "hl"));
  EXPECT_FALSE(m.masterDistribute({"2", "3", "4"}, "xx"));
  EXPECT_FALSE(m.masterDistribute({"2", "3", "4"}, std::nullopt));
  // One check at the end covers all four refusals, since a step or a change left by any of them
  // would still show here.
  test::expect_undo_step(m, before, nullptr);
}

TEST(ArrangeOps, ReplayRowsReachEveryOperation) {
  // Each row holds the call, its result as JSON text and whether it edits the document. An unknown
  // code such as "front" answers false, while a code of the wrong type, the number 7, answers
  // null. The "hg" rows repeat the rule about units: four keys that make four units pass, and two
  // do not.
  test::expect_replay_rows(kArrangeOpsFixture, {
                                         {R"({"op":"masterZOrder:op:","args":[["2"],"top"]})", "true", true},
                                         {R"({"op":"masterZOrder:op:","args":[["2"],"front"]})", "false", false},
                                         {R"({"op":"masterZOrder:op:","args":[["2"],7]})", "null", false},
                                         {R"({"op":"masterReorder:up:steps:","args":[["2"],true,2]})", "true", true},
                                         {R"({"op":"masterReorder:up:steps:","args":[["2"],true,0]})", "false", false},
                                         {R"({"op":"masterReorderElementId:up:steps:","args":["A",false,1]})", "true",
                                          true},
                                         {R"({"op":"masterDistribute:type:","args":[["2","3","6","4"],"hg"]})", "true",
                                          true},
                                         {R"({"op":"masterDistribute:type:","args":[["2","3"],"hg"]})", "false", false},
                                     });
}

}  // namespace
}  // namespace vectormodel
