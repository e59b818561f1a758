// Layer operations of the master model: results, the current layer, undo
// labels, and undo back to the exact text.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "scene/core/reader.h"
#include "scene/structure/layers.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel {
namespace {

using Op = std::function<bool(NorvSkiaModel&)>;
using Check = std::function<void(NorvSkiaModel&)>;
using OptText = std::optional<std::string>;

// Layers A, B, C bottom to top, with defs before them.
constexpr const char* kThree =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\">"
    "<defs id=\"defs\"/>"
    "<g id=\"A\"><title>A</title><rect id=\"r1\" width=\"1\" height=\"1\"/></g>\n"
    "<g id=\"B\"><title>B</title><circle id=\"c1\" r=\"1\"/><g id=\"g1\"><path id=\"p1\" d=\"M0 0L1 1\"/></g></g>\n"
    "<g id=\"C\"><title>C</title></g></svg>";

// Joins the layer names from bottom to top, so one text shows both which layers exist and how they
// are stacked.
std::string layer_names(NorvSkiaModel& m) {
  std::string out;
  for (const svgscene::LayerInfo& l : svgscene::list_layers(*detail::ModelFrame::master(m))) {
    if (!out.empty()) out += ",";
    out += l.name;
  }
  return out;
}

// Looks a layer up by name. The name must exist, since the result is dereferenced unchecked. Call
// it after the edit under test, because the reference points into the scene as it is at that
// moment.
const svgscene::Node& layer_node(NorvSkiaModel& m, std::string_view name) {
  svgscene::Scene& s = *detail::ModelFrame::master(m);
  return *svgscene::find_node(s.root(), norv_layer_nid_by_name(s, name));
}

// One row describes a single operation on the A, B, C document with B current, and the state
// expected right after it, before undo.
struct LayersCase {
  const char* what;
  Op op;
  // A true result does not imply an undo step: unlocking an unlocked layer succeeds and records
  // nothing.
  bool result;
  const char* layers;   // names bottom to top afterwards
  const char* current;  // the current layer afterwards (it starts as "B")
  const char* label;    // the undo step added; null: none
  // An extra look at the document for rows where names and the current layer do not show the
  // effect. It runs while the edit is still applied.
  Check check = nullptr;
};

TEST(LayerOperations, ResultsCurrentLayerLabelsAndUndo) {
  const OptText none;
  // Move distances are cut to the ends of the stack: A moved by 5 stops on top, giving B,C,A. The
  // lowest and highest 64-bit steps must do the same, where adding them to an index first could
  // overflow. Deleting B makes C current, the layer that takes its place, while merging B down
  // makes A current. The merged A has four children: its own title and rect, then the circle and
  // group of B, whose title is dropped.
  const LayersCase cases[] = {
      {"create named", [](NorvSkiaModel& m) { return m.masterLayerCreate(std::string("New")); }, true, "A,B,C,New",
       "New", "Create Layer"},
      {"create unnamed", [&](NorvSkiaModel& m) { return m.masterLayerCreate(none); }, true, "A,B,C,Layer 1",
       "Layer 1", "Create Layer"},
      {"delete", [](NorvSkiaModel& m) { return m.masterLayerDelete(std::string("B")); }, true, "A,C", "C",
       "Delete Layer"},
      {"delete unknown", [](NorvSkiaModel& m) { return m.masterLayerDelete(std::string("Z")); }, false, "A,B,C",
       "B", nullptr},
      {"delete absent", [&](NorvSkiaModel& m) { return m.masterLayerDelete(none); }, false, "A,B,C", "B", nullptr},
      {"rename current", [](NorvSkiaModel& m) { return m.masterLayerRename(std::string("B"), std::string("D")); },
       true, "A,D,C", "D", "Rename Layer"},
      {"rename other", [](NorvSkiaModel& m) { return m.masterLayerRename(std::string("A"), std::string("A & 2")); },
       true, "A & 2,B,C", "B", "Rename Layer",
       [](NorvSkiaModel& m) {
         // The ampersand is escaped in the saved text, while the layer list shows the plain name.
         EXPECT_NE(m.serializeMaster()->find("<title>A &amp; 2</title>"), std::string::npos);
       }},
      {"rename onto taken name", [](NorvSkiaModel& m) { return m.masterLayerRename(std::string("A"), std::string("B")); },
       false, "A,B,C", "B", nullptr},
      {"rename absent new name", [&](NorvSkiaModel& m) { return m.masterLayerRename(std::string("A"), none); }, false,
       "A,B,C", "B", nullptr},
      {"hide", [](NorvSkiaModel& m) { return m.masterLayerSetVisible(std::string("B"), false); }, true, "A,B,C", "B",
       "Layer Visibility",
       [](NorvSkiaModel& m) { EXPECT_EQ(svgscene::get_attr(layer_node(m, "B"), "display"), "none"); }},
      {"lock", [](NorvSkiaModel& m) { return m.masterLayerSetLocked(std::string("C"), true); }, true, "A,B,C", "B",
       "Layer Lock",
       [](NorvSkiaModel& m) { EXPECT_EQ(svgscene::get_attr(layer_node(m, "C"), "data-norv-locked"), "true"); }},
      {"unlock unlocked", [](NorvSkiaModel& m) { return m.masterLayerSetLocked(std::string("A"), false); }, true,
       "A,B,C", "B", nullptr},
      {"lock unknown", [](NorvSkiaModel& m) { return m.masterLayerSetLocked(std::string("Z"), true); }, false,
       "A,B,C", "B", nullptr},
      {"move up past the top", [](NorvSkiaModel& m) { return m.masterLayerMove(std::string("A"), 5); }, true,
       "B,C,A", "B", "Move Layer",
       [](NorvSkiaModel& m) { EXPECT_NE(m.serializeMaster()->find("<svg xmlns"), std::string::npos); }},
      {"move top up", [](NorvSkiaModel& m) { return m.masterLayerMove(std::string("C"), 1); }, false, "A,B,C", "B",
       nullptr},
      {"move down", [](NorvSkiaModel& m) { return m.masterLayerMove(std::string("C"), -2); }, true, "C,A,B", "B",
       "Move Layer"},
      {"move by the lowest step", [](NorvSkiaModel& m) { return m.masterLayerMove(std::string("B"), INT64_MIN); },
       true, "B,A,C", "B", "Move Layer"},
      {"move by the highest step", [](NorvSkiaModel& m) { return m.masterLayerMove(std::string("B"), INT64_MAX); },
       true, "A,C,B", "B", "Move Layer"},
      {"move by zero", [](NorvSkiaModel& m) { return m.masterLayerMove(std::string("B"), 0); }, false, "A,B,C", "B",
       nullptr},
      {"colour", [](NorvSkiaModel& m) { return m.masterLayerSetColor(std::string("B"), std::string("#123456")); },
       true, "A,B,C", "B", "Layer Color"},
      {"colour absent", [&](NorvSkiaModel& m) { return m.masterLayerSetColor(std::string("B"), none); }, false,
       "A,B,C", "B", nullptr},
      {"options with rename",
       [](NorvSkiaModel& m) {
         // The arguments after the new name and colour are visible, then locked, so this row hides
         // and locks the layer while renaming it.
         return m.masterLayerSetOptions(std::string("B"), std::string("E"), std::string("#fff"), false, true);
       },
       true, "A,E,C", "E", "Layer Options",
       [](NorvSkiaModel& m) {
         // The layer is found under its new name, and the attributes below must be on that same
         // layer, all within one undo step.
         const svgscene::Node& e = layer_node(m, "E");
         EXPECT_EQ(svgscene::get_attr(e, "data-norv-color"), "#fff");
         EXPECT_EQ(svgscene::get_attr(e, "display"), "none");
         EXPECT_EQ(svgscene::get_attr(e, "data-norv-locked"), "true");
       }},
      // The title keeps its name when another layer has the new one, and the
      // current layer still follows the new name.
      {"options onto taken name",
       [&](NorvSkiaModel& m) { return m.masterLayerSetOptions(std::string("B"), std::string("C"), none, true, false); },
       true, "A,B,C", "C", "Layer Options"},
      {"clone",
       [](NorvSkiaModel& m) { return m.masterLayerClone(std::string("B"), std::string("B copy")); }, true,
       "A,B,B copy,C", "B copy", "Duplicate Layer",
       [](NorvSkiaModel& m) {
         // Fresh ids in post-order: children before their group.
         const svgscene::Node& copy = layer_node(m, "B copy");
         // The copy holds a title, a circle and a group, in the order of B, so the indexes below
         // skip the title at 0.
         ASSERT_EQ(copy.children.size(), 3u);
         // The circle c1 becomes svg_1, the path p1 inside the group svg_2, and the group g1
         // svg_3. Numbering a group before its children would swap the last two.
         EXPECT_EQ(svgscene::get_attr(copy.children[1], "id"), "svg_1");
         EXPECT_EQ(svgscene::get_attr(copy.children[2].children[0], "id"), "svg_2");
         EXPECT_EQ(svgscene::get_attr(copy.children[2], "id"), "svg_3");
       }},
      {"clone absent name", [&](NorvSkiaModel& m) { return m.masterLayerClone(std::string("B"), none); }, false,
       "A,B,C", "B", nullptr},
      {"merge down", [](NorvSkiaModel& m) { return m.masterLayerMergeDown(std::string("B")); }, true, "A,C", "A",
       "Merge Layer",
       [](NorvSkiaModel& m) { EXPECT_EQ(layer_node(m, "A").children.size(), 4u); }},
      {"merge down the bottom", [](NorvSkiaModel& m) { return m.masterLayerMergeDown(std::string("A")); }, false,
       "A,B,C", "B", nullptr},
      {"merge all", [](NorvSkiaModel& m) { return m.masterLayerMergeAll(); }, true, "A", "A", "Merge all Layers"},
      {"reverse", [](NorvSkiaModel& m) { return m.masterLayersReverse(); }, true, "C,B,A", "B",
       "Reverse Layer Order"},
      {"set current", [](NorvSkiaModel& m) { return m.masterSetCurrentLayer(std::string("C")); }, true, "A,B,C", "C",
       nullptr},
      {"set current unknown", [](NorvSkiaModel& m) { return m.masterSetCurrentLayer(std::string("Z")); }, false,
       "A,B,C", "B", nullptr},
  };
  for (const LayersCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets its own model, so an edit, its history and the current layer cannot leak into
    // the next row.
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kThree)));
    // After loading, the topmost layer C would be the current one. Starting from the middle lets
    // rows tell "stays as it was" from "falls back to the top".
    ASSERT_TRUE(m.masterSetCurrentLayer(std::string("B")));
    // The text is taken after choosing the layer. That choice is not an undo step, so the only
    // step found later is the one from the row.
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(c.op(m), c.result);
    EXPECT_EQ(layer_names(m), c.layers);
    EXPECT_EQ(m.currentLayer(), c.current);
    // The check has to come before the undo test, which takes the edit back.
    if (c.check) c.check(m);
    if (c.label != nullptr) {
      // Only rows that record a step claim anything about the dirty flag; the others leave it
      // unchecked.
      EXPECT_TRUE(m.isDirty());
    }
    // A null label asks for no step at all, so refused operations are also checked for leaving the
    // text as it was.
    test::expect_undo_step(m, before, c.label);
  }
}

TEST(LayerOperations, CreateUnnamedTakesTheFirstFreeNumber) {
  NorvSkiaModel m;
  // The title in the guides layer ends in a space, so it is a different name from "Layer 2".
  // Numbers 1 and 3 are taken, which leaves 2 as the first free one.
  ASSERT_TRUE(m.loadMasterSVG(std::string(
      "<svg><g><title>Layer 1</title></g><g><title>Layer 3</title></g><g id=\"norv_guides_layer\">"
      "<title>Layer 2 </title></g></svg>")));
  // An empty name is treated like an absent one and gets a generated name.
  EXPECT_TRUE(m.masterLayerCreate(std::string()));
  EXPECT_EQ(m.currentLayer(), "Layer 2");
  // The new layer goes to the very end of the list, here even above the guides layer.
  EXPECT_EQ(layer_names(m), "Layer 1,Layer 3,Layer 2 ,Layer 2");
}

TEST(LayerOperations, LastLayerStays) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string("<svg><g><title>Only</title><rect/></g></svg>")));
  // Deleting the only layer would leave no place for new objects, so it is refused. Merging is
  // refused as well, since there is no second layer to merge.
  EXPECT_FALSE(m.masterLayerDelete(std::string("Only")));
  EXPECT_FALSE(m.masterLayerMergeAll());
  EXPECT_FALSE(m.canUndo());
}

// The guides layer on top must never become the layer new objects go into.
TEST(LayerOperations, DeleteNeverMakesTheGuidesLayerCurrent) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(
      "<svg><g><title>A</title></g><g><title>B</title></g><g id=\"norv_guides_layer\"><title>Guides</title></g>"
      "</svg>")));
  // The layer above the deleted one would normally become current, as C does when B is deleted
  // from A,B,C. Here that is the guides layer, so the choice has to go down to A.
  ASSERT_TRUE(m.masterLayerDelete(std::string("B")));
  // The stored field is checked beside the resolved name, because resolving could cover up a wrong
  // stored value.
  EXPECT_EQ(m.currentLayer(), "A");
  EXPECT_EQ(m.masterCurrentLayerName(), "A");
}

TEST(LayerOperations, CurrentLayerNameResolvesStaleNames) {
  NorvSkiaModel m;
  // Without a document there is no name at all, in contrast to the stored field, which is then an
  // empty text.
  EXPECT_EQ(m.masterCurrentLayerName(), std::nullopt);
  ASSERT_TRUE(m.loadMasterSVG(std::string(
      "<svg><g><title>A</title></g><g display=\"none\" data-norv-locked=\"true\"><title>B</title></g>"
      "<g id=\"norv_guides_layer\"><title>Guides</title></g></svg>")));
  ASSERT_TRUE(m.masterSetCurrentLayer(std::string("A")));
  EXPECT_EQ(m.masterCurrentLayerName(), "A");
  // Renaming the current layer carries the stored name along; otherwise it would go stale and the
  // lookup would fall back to B.
  ASSERT_TRUE(m.masterLayerRename(std::string("A"), std::string("A2")));
  EXPECT_EQ(m.masterCurrentLayerName(), "A2");
  // A stale name: the topmost layer other than the guides layer, hidden and
  // locked or not, and the field itself stays as it was.
  detail::StateSeam::of(m).doc.currentLayer = "gone";
  EXPECT_EQ(m.masterCurrentLayerName(), "B");
  // Resolving a stale name only computes an answer. Code that reads the field directly still sees
  // the old value.
  EXPECT_EQ(m.currentLayer(), "gone");

  ASSERT_TRUE(m.loadMasterSVG(std::string("<svg><g id=\"norv_guides_layer\"><title>G</title></g></svg>")));
  // Only the guides layer: no layer qualifies.
  EXPECT_EQ(m.masterCurrentLayerName(), std::nullopt);
  // A document whose root is not an svg element still loads, but it has no layers to name.
  ASSERT_TRUE(m.loadMasterSVG(std::string("<html/>")));
  EXPECT_EQ(m.masterCurrentLayerName(), std::nullopt);
}

TEST(LayersJson, TopFirstWithoutGuidesAndDefaultColours) {
  NorvSkiaModel m;
  // Both lists give no value before a document is loaded, which differs from an empty list.
  EXPECT_EQ(m.masterLayersJSONWithCurrentLayer(std::string("A")), std::nullopt);
  EXPECT_EQ(m.layersJSONWithCurrentLayer(std::string("A")), std::nullopt);
  // The guides layer sits between D and E, so leaving it out must work in the middle of the stack
  // too. B is marked with data-locked, without the norv part of the name, and must still be listed
  // as locked.
  const std::string doc =
      "<svg><g><title>A</title></g><g display=\"none\" data-locked=\"true\"><title>B &amp; C</title></g>"
      "<g data-norv-color=\"#abcdef\"><title>D</title></g><g id=\"norv_guides_layer\"><title>G</title></g>"
      "<g><title>E</title></g></svg>";
  ASSERT_TRUE(m.loadMasterSVG(doc));
  const auto json = m.masterLayersJSONWithCurrentLayer(std::string("A"));
  ASSERT_TRUE(json);
  // The text is compared exactly, so key order matters as well. Default colours go by place from
  // the bottom, with A first. D has a colour of its own but still uses up its place, so E does not
  // get the default that D would have had.
  EXPECT_EQ(*json,
            "[{\"name\":\"E\",\"visible\":true,\"locked\":false,\"current\":false,\"color\":\"#B83BE0\"},"
            "{\"name\":\"D\",\"visible\":true,\"locked\":false,\"current\":false,\"color\":\"#abcdef\"},"
            "{\"name\":\"B & C\",\"visible\":false,\"locked\":true,\"current\":false,\"color\":\"#E03B3B\"},"
            "{\"name\":\"A\",\"visible\":true,\"locked\":false,\"current\":true,\"color\":\"#4F80FF\"}]");
  // An empty current name marks nothing.
  EXPECT_EQ(m.masterLayersJSONWithCurrentLayer(std::nullopt)->find("\"current\":true"), std::string::npos);

  // An empty colour brings the default back.
  ASSERT_TRUE(m.masterLayerSetColor(std::string("D"), std::string()));
  // Without its own colour D falls back to the default for its place, #3BA84F, which the first
  // list did not show.
  EXPECT_NE(m.masterLayersJSONWithCurrentLayer(std::nullopt)->find("\"name\":\"D\",\"visible\":true,"
                                                                  "\"locked\":false,\"current\":false,"
                                                                  "\"color\":\"#3BA84F\""),
            std::string::npos);

  // The ingested document is listed on its own, without layer identification.
  ASSERT_TRUE(m.ingestSVG(std::string("<svg><rect/><g><title>X</title></g></svg>")));
  // This reads the ingested document and not the master loaded before it. The rect outside the
  // group is no layer and is not listed, and X, as the lowest layer, gets the first default
  // colour.
  EXPECT_EQ(*m.layersJSONWithCurrentLayer(std::string("X")),
            "[{\"name\":\"X\",\"visible\":true,\"locked\":false,\"current\":true,\"color\":\"#4F80FF\"}]");

  // Names that are not UTF-8 are listed as empty names; a colour that is not
  // UTF-8 cannot be encoded and gives no list.
  ASSERT_TRUE(m.loadMasterSVG(std::string("<svg><g><title>\xff</title></g></svg>")));
  EXPECT_EQ(*m.masterLayersJSONWithCurrentLayer(std::nullopt),
            "[{\"name\":\"\",\"visible\":true,\"locked\":false,\"current\":false,\"color\":\"#4F80FF\"}]");
  // A hex escape in a C++ literal takes in every hex digit that follows it, so \xff must stay in
  // front of a character such as a quote or an angle bracket.
  ASSERT_TRUE(m.loadMasterSVG(std::string("<svg><g data-norv-color=\"\xff\"><title>A</title></g></svg>")));
  // One colour that cannot be encoded costs the whole list, not just the entry of that layer.
  EXPECT_EQ(m.masterLayersJSONWithCurrentLayer(std::nullopt), std::nullopt);
}

TEST(LayerOperations, NothingWithoutMaster) {
  // No document is loaded, so each operation has to refuse before it touches a scene.
  NorvSkiaModel m;
  const std::optional<std::string> a = std::string("A");
  EXPECT_FALSE(m.masterLayerCreate(a));
  EXPECT_FALSE(m.masterLayerDelete(a));
  EXPECT_FALSE(m.masterLayerRename(a, std::string("B")));
  EXPECT_FALSE(m.masterLayerSetVisible(a, true));
  EXPECT_FALSE(m.masterLayerSetLocked(a, true));
  EXPECT_FALSE(m.masterLayerMove(a, 1));
  EXPECT_FALSE(m.masterSetCurrentLayer(a));
  EXPECT_FALSE(m.masterLayerSetColor(a, std::string("#000")));
  EXPECT_FALSE(m.masterLayerSetOptions(a, a, a, true, false));
  EXPECT_FALSE(m.masterLayerClone(a, std::string("B")));
  EXPECT_FALSE(m.masterLayerMergeDown(a));
  EXPECT_FALSE(m.masterLayerMergeAll());
  EXPECT_FALSE(m.masterLayersReverse());
  // The refused creation and selection must not leave a name behind in the field.
  EXPECT_EQ(m.currentLayer(), "");
}

// An open preview is rolled back before a layer edit, so the edit's undo
// step holds only the edit and undo returns to the saved text.
TEST(LayerOperations, OpenPreviewIsRolledBackFirst) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kThree)));
  const std::string before = *m.serializeMaster();
  // The preview is opened directly on the frame, which leaves an uncommitted change in the
  // document without going through a paint operation.
  svgscene::Transaction* preview = detail::ModelFrame::beginPreview(m, "paint-preview");
  ASSERT_NE(preview, nullptr);
  // The edit goes through the open preview, so rolling that back is enough to remove the red fill.
  preview->setAttr(norv_element_by_id(detail::ModelFrame::master(m)->root(), "r1")->nid, "fill", "red");
  ASSERT_TRUE(m.masterLayerCreate(std::string("N")));
  EXPECT_FALSE(detail::ModelFrame::previewOpen(m));
  // The fill is gone even though the layer was created. Had it stayed, the undo step would hold a
  // colour change that nobody confirmed.
  EXPECT_EQ(m.serializeMaster()->find("red"), std::string::npos);
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(*m.serializeMaster(), before);
  // One undo empties the history, so the preview did not leave a step of its own.
  EXPECT_FALSE(m.canUndo());
}

TEST(TargetLayer, PreferredThenCurrentThenTopmost) {
  // Two layers are named A, at places 0 and 2, with the hidden and locked B between them and the
  // guides layer on top at 3.
  svgscene::Scene scene(svgscene::parse_document(
      "<svg><g><title>A</title></g><g display=\"none\" data-norv-locked=\"true\"><title>B</title></g>"
      "<g><title>A</title></g><g id=\"norv_guides_layer\"><title>G</title></g></svg>"));
  const std::vector<svgscene::LayerInfo> layers = svgscene::list_layers(scene);
  // The expected values below are indexes into this list, so its length is settled first.
  ASSERT_EQ(layers.size(), 4u);
  // This local type hides the table type of the same name from above, inside this test only.
  struct LayersCase {
    const char* preferred;
    const char* current;
    // The place of the expected layer from the bottom, used as an index into the layers listed
    // above.
    std::size_t layer;
  } cases[] = {
      {"B", "A", 1},  // hidden and locked layers are valid targets
      {"", "B", 1},   {"x", "B", 1}, {"A", "", 0},  // the first of two layers named alike
      {"", "", 2},    {"x", "y", 2}, {"G", "", 3},  // the guides layer only when named
  };
  // The preferred name is tried first, then the current one, then the topmost layer that is not
  // the guides layer. With "x" and "B" the first finds nothing and the second gives place 1; with
  // "x" and "y" both fail and the result is place 2.
  for (const LayersCase& c : cases)
    EXPECT_EQ(norv_target_layer(scene, c.preferred, c.current), layers[c.layer].nid) << c.preferred << "|" << c.current;

  svgscene::Scene only_guides(
      svgscene::parse_document("<svg><g id=\"norv_guides_layer\"><title>G</title></g><rect/></svg>"));
  // The value 0 means no target. A lone guides layer is not used as a fallback, and the rect
  // beside it is no layer.
  EXPECT_EQ(norv_target_layer(only_guides, "", "x"), 0u);
  svgscene::Scene no_svg(svgscene::parse_document("<g><title>A</title></g>"));
  // The name does match a group here, but without an svg root there are no layers to search.
  EXPECT_EQ(norv_target_layer(no_svg, "A", "A"), 0u);
}

// The replay rows hand their JSON arguments to the operations in order.
TEST(LayerReplayRows, ArgumentsReachTheOperations) {
  // This table holds just the layer rows and serves the count and uniqueness checks at the end;
  // the calls themselves look their rows up with find_op.
  replay::OpTable table;
  replay::add_layer_ops(table);
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kThree)));
  // Through the tool's table, so a row missing there fails here too.
  auto call = [&](std::string_view selector, const char* args) {
    const replay::Op* op = replay::find_op(selector);
    if (op == nullptr) {
      // A fatal assertion may only be used in a function that returns nothing, so this lambda
      // records the failure and returns null instead of calling through a null pointer.
      ADD_FAILURE() << "no row " << selector;
      return replay::Json();
    }
    return op->call(m, replay::Json::parse(args));
  };
  // The calls below run on one model and build on each other, so their order matters: a layer must
  // have been created or renamed before a later row can name it.
  EXPECT_EQ(call("masterCurrentLayerName", "[]"), "C");
  // A JSON null arrives as an absent name, so the layer is called "Layer 1", the name that the
  // next row renames.
  EXPECT_EQ(call("masterLayerCreate:", "[null]"), true);
  EXPECT_EQ(call("masterLayerRename:to:", R"(["Layer 1", "Top"])"), true);
  // Top goes down three places from the top of A,B,C,Top, giving Top,A,B,C.
  EXPECT_EQ(call("masterLayerMove:delta:", R"(["Top", -3])"), true);
  // The null keeps the name A, which the next two rows rely on. The lock flag is given as the
  // number 1 and is accepted as a boolean.
  EXPECT_EQ(call("masterLayerSetOptions:newName:hex:visible:locked:", R"(["A", null, "#fff", false, 1])"), true);
  EXPECT_EQ(call("masterLayerSetVisible:visible:", R"(["A", true])"), true);
  EXPECT_EQ(call("masterLayerSetLocked:locked:", R"(["A", false])"), true);
  EXPECT_EQ(call("masterLayerSetColor:hex:", R"(["B", "#000"])"), true);
  EXPECT_EQ(call("masterLayerClone:as:", R"(["B", "B2"])"), true);
  // The copy B2 lies directly above B and is merged back into it, so the stack is again Top,A,B,C.
  EXPECT_EQ(call("masterLayerMergeDown:", R"(["B2"])"), true);
  EXPECT_EQ(call("masterSetCurrentLayer:", R"(["C"])"), true);
  // The order becomes C,B,A,Top, which puts C at the bottom for the merge below.
  EXPECT_EQ(call("masterLayersReverse", "[]"), true);
  EXPECT_EQ(call("masterLayerDelete:", R"(["Top"])"), true);
  // After Top is deleted the stack is C,B,A. Merging keeps the bottom layer, so C is the only one
  // left for the list that follows.
  EXPECT_EQ(call("masterLayerMergeAll", "[]"), true);
  EXPECT_EQ(call("masterLayersJSONWithCurrentLayer:", R"(["C"])"),
            R"([{"name":"C","visible":true,"locked":false,"current":true,"color":"#4F80FF"}])");
  // Only the master was loaded here, so the list of the ingested document has no value and arrives
  // as null.
  EXPECT_EQ(call("layersJSONWithCurrentLayer:", "[null]"), replay::Json());
  // A distance given as text, and a missing argument in the next call, must throw instead of being
  // read as 0 or false.
  EXPECT_THROW(call("masterLayerMove:delta:", R"(["C", "up"])"), replay::ArgError);
  EXPECT_THROW(call("masterLayerSetVisible:visible:", R"(["C"])"), replay::ArgError);

  // Every row names a selector of its own.
  std::set<std::string_view> selectors;
  // The insertion reports false when the selector is already in the set, so a duplicated row fails
  // with its name. The set holds views, so the table must outlive it.
  for (const replay::Op& op : table) EXPECT_TRUE(selectors.insert(op.selector).second) << op.selector;
  // The calls above use each of the 16 rows once. A new row makes this count fail until it is
  // updated, which is the moment to add a call for the row as well.
  EXPECT_EQ(selectors.size(), 16u);
}

}  // namespace
}  // namespace vectormodel
