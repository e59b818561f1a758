// Colour adjustments, blends, markers and non-scaling strokes of the master
// model: results, what they write, undo labels and undo back to the exact
// text; the replay rows reach every operation.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using replay::Json;

// In document order a, b, c; from left to right a, c, b. d has no flat
// paint. p1 (in a group) and l1 take markers; v1 already keeps its stroke
// width.
constexpr const char* kColorOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs id=\"defs\"/>"
    "<g id=\"L\"><title>L</title>\n"
    "<rect id=\"a\" data-norv-nid=\"1\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#202020\"/>\n"
    "<rect id=\"b\" data-norv-nid=\"2\" x=\"40\" y=\"0\" width=\"10\" height=\"10\" fill=\"#404040\"/>\n"
    "<rect id=\"c\" data-norv-nid=\"3\" x=\"20\" y=\"0\" width=\"10\" height=\"10\" fill=\"#FF0000\"/>\n"
    "<rect id=\"d\" data-norv-nid=\"4\" x=\"60\" y=\"0\" width=\"10\" height=\"10\" fill=\"none\"/>\n"
    "<g id=\"g1\" data-norv-nid=\"5\"><path id=\"p1\" data-norv-nid=\"6\" d=\"M0 0L10 10\" stroke=\"#0000FF\"/></g>\n"
    "<line id=\"l1\" data-norv-nid=\"7\" x1=\"0\" y1=\"0\" x2=\"5\" y2=\"5\" stroke=\"#00FF00\"/>\n"
    "<rect id=\"v1\" data-norv-nid=\"8\" width=\"1\" height=\"1\" vector-effect=\"non-scaling-stroke\"/>\n"
    "</g></svg>";

// Gives nullopt for an attribute that is not written, which lets the table tell an absent
// attribute from an empty one.
OptText color_ops_attr_of(NorvSkiaModel& m, std::string_view id, std::string_view name) {
  return test::master_attr(m, id, name);
}

// One attribute to look up after the operation has run. The value is a pointer so that null can
// stand for absence; any other text apart from the star must match exactly.
struct ColorOpsExpect {
  const char* id;
  const char* name;
  const char* value;  // null: absent; "*": present with any value
};

// One row of the table. The operation is a callable that receives the model, because each row runs
// on a model of its own and the calls differ in their arguments.
struct ColorOpsCase {
  const char* what;
  std::function<Json(NorvSkiaModel&)> op;
  // Json holds both the plain yes or no of the edits and the object returned by the caps query, so
  // a single comparison serves both kinds of row.
  Json result;
  std::string label;  // the undo step added; empty: none
  // Checked while the change is still in place, before the undo step is examined. An empty list
  // leaves the row to its result and its undo label.
  std::vector<ColorOpsExpect> after;
};

// Walks a table of calls; each row checks the result, the attributes written and the undo step.
// Rows expecting false have an empty label, which pins the rule that a call changing nothing adds
// no step to the history.
TEST(ColorOps, ResultsWritesLabelsAndUndo) {
  const OptText none;
  // The keys follow document order, but c lies between a and b on the x axis. This is what makes
  // the horizontal and the front to back blend give different results for the same keys.
  const Keys abc{"1", "2", "3"};
  // Taken from the label function rather than spelled out, so the rows for on and off follow its
  // wording for this attribute.
  const std::string nonScaling = norvUndoLabelForAttr("vector-effect");
  // Blends keep the two ends and recolour what lies between. Horizontally the order is a, c, b, so
  // c gets the middle of 0x20 and 0x40, which is 0x30 in each channel. Front to back the order is
  // a, b, c, so c is an end and stays #FF0000. All three share y=0, and in the vertical row c
  // keeps its red too. Fewer than three flat fills refuse: b, a and the unpainted d are not
  // enough. The gray of pure red fits a weight of 0.2126, as 0.2126 times 255 is about 54, or
  // 0x36.
  const ColorOpsCase cases[] = {
      // Adjust, invert, grayscale.
      {"hue turned by 120 degrees",
       [&](NorvSkiaModel& m) { return Json(m.masterAdjustColors({"3"}, 120, 0, 0)); }, Json(true), "Adjust Colors",
       {{"c", "fill", "#00FF00"}}},
      {"adjusting by nothing", [&](NorvSkiaModel& m) { return Json(m.masterAdjustColors(abc, 0, 0.0, 0)); },
       Json(false), "", {}},
      {"adjusting a paint of none", [&](NorvSkiaModel& m) { return Json(m.masterAdjustColors({"4"}, 30, 0, 0)); },
       Json(false), "", {}},
      {"adjusting keys naming nothing",
       [&](NorvSkiaModel& m) { return Json(m.masterAdjustColors({"99"}, 30, 0, 0)); }, Json(false), "", {}},
      {"invert", [&](NorvSkiaModel& m) { return Json(m.masterFilterColors({"3"}, true)); }, Json(true),
       "Invert Colors", {{"c", "fill", "#00FFFF"}}},
      {"grayscale", [&](NorvSkiaModel& m) { return Json(m.masterFilterColors({"3"}, false)); }, Json(true),
       "Convert to Grayscale", {{"c", "fill", "#363636"}}},
      {"grayscale of a gray changes nothing",
       [&](NorvSkiaModel& m) { return Json(m.masterFilterColors({"1"}, false)); }, Json(false), "", {}},

      // Blends.
      {"horizontal blend gives the middle one the halfway colour",
       [&](NorvSkiaModel& m) { return Json(m.masterBlendColors(abc, std::string("horizontal"))); }, Json(true),
       "Blend Horizontally", {{"c", "fill", "#303030"}, {"a", "fill", "#202020"}, {"b", "fill", "#404040"}}},
      {"front to back blends in stacking order",
       [&](NorvSkiaModel& m) { return Json(m.masterBlendColors(abc, std::string("frontback"))); }, Json(true),
       "Blend Front to Back", {{"c", "fill", "#FF0000"}, {"a", "fill", "#202020"}}},
      {"vertical blend", [&](NorvSkiaModel& m) { return Json(m.masterBlendColors(abc, std::string("vertical"))); },
       Json(true), "Blend Vertically", {{"c", "fill", "#FF0000"}}},
      {"axis texts are exact",
       [&](NorvSkiaModel& m) { return Json(m.masterBlendColors(abc, std::string("Horizontal"))); }, Json(false), "",
       {}},
      {"absent axis", [&](NorvSkiaModel& m) { return Json(m.masterBlendColors(abc, none)); }, Json(false), "", {}},
      {"two flat fills of three",
       [&](NorvSkiaModel& m) { return Json(m.masterBlendColors({"1", "2", "4"}, std::string("horizontal"))); },
       Json(false), "", {}},
      {"two objects", [&](NorvSkiaModel& m) { return Json(m.masterBlendColors({"1", "2"}, std::string("vertical"))); },
       Json(false), "", {}},
      {"caps of three flat fills", [&](NorvSkiaModel& m) { return Json(m.masterBlendColorsCaps(abc)); },
       Json::parse(R"({"frontback":true,"horizontal":true,"vertical":true})"), "", {}},
      {"caps with two flat fills",
       [&](NorvSkiaModel& m) { return Json(m.masterBlendColorsCaps({"1", "2", "4"})); },
       Json::parse(R"({"frontback":false,"horizontal":false,"vertical":false})"), "", {}},
      {"caps of two objects", [&](NorvSkiaModel& m) { return Json(m.masterBlendColorsCaps({"1", "2"})); },
       Json::parse(R"({"frontback":false,"horizontal":false,"vertical":false})"), "", {}},

      // Markers.
      {"arrow at the start",
       [&](NorvSkiaModel& m) { return Json(m.masterSetMarker({"6"}, "start", "arrow", -1)); }, Json(true),
       norvUndoLabelForAttr("marker-start"), {{"p1", "marker-start", "*"}, {"p1", "marker-end", nullptr}}},
      {"unknown position is the end",
       [&](NorvSkiaModel& m) { return Json(m.masterSetMarker({"7"}, "END", "circle", 150)); }, Json(true),
       norvUndoLabelForAttr("marker-end"), {{"l1", "marker-end", "*"}, {"l1", "marker-start", nullptr}}},
      {"mid marker", [&](NorvSkiaModel& m) { return Json(m.masterSetMarker({"6"}, "mid", "dot", -1)); }, Json(true),
       norvUndoLabelForAttr("marker-mid"), {{"p1", "marker-mid", "*"}}},
      {"markers only on paths and lines",
       [&](NorvSkiaModel& m) { return Json(m.masterSetMarker({"1"}, "start", "arrow", -1)); }, Json(false), "",
       {{"a", "marker-start", nullptr}}},
      {"absent marker type", [&](NorvSkiaModel& m) { return Json(m.masterSetMarker({"6"}, "start", none, -1)); },
       Json(false), "", {}},
      {"absent marker position",
       [&](NorvSkiaModel& m) { return Json(m.masterSetMarker({"6"}, none, "arrow", -1)); }, Json(false), "", {}},
      {"marker scale", [&](NorvSkiaModel& m) { return Json(m.masterSetMarkerScale({"6"}, 200)); }, Json(true),
       "Marker Scale", {{"p1", "data-norv-marker-scale", "*"}}},

      // Non-scaling strokes.
      {"non-scaling on", [&](NorvSkiaModel& m) { return Json(m.masterSetNonScalingStroke({"1", "8"}, true)); },
       Json(true), nonScaling, {{"a", "vector-effect", "non-scaling-stroke"}}},
      {"already on everywhere", [&](NorvSkiaModel& m) { return Json(m.masterSetNonScalingStroke({"8"}, true)); },
       Json(false), "", {}},
      {"off where it never was", [&](NorvSkiaModel& m) { return Json(m.masterSetNonScalingStroke({"1"}, false)); },
       Json(false), "", {{"a", "vector-effect", nullptr}}},
      {"off", [&](NorvSkiaModel& m) { return Json(m.masterSetNonScalingStroke({"1", "8"}, false)); }, Json(true),
       nonScaling, {{"v1", "vector-effect", "none"}, {"a", "vector-effect", "none"}}},
  };
  for (const ColorOpsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new model for each row keeps colours, markers and undo steps of one row out of the next;
    // the blends count on the fixture's original fills.
    NorvSkiaModel m;
    // A failed load leaves the whole test, not just this row, since the next line dereferences the
    // serialised text.
    ASSERT_TRUE(m.loadMasterSVG(std::string(kColorOpsFixture)));
    // The baseline is what the model itself writes after loading, not the fixture string, so the
    // undo check does not depend on how the fixture is spelled.
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(c.op(m), c.result);
    // These checks have to come before the undo check below, which takes the change back.
    for (const ColorOpsExpect& e : c.after) {
      const OptText v = color_ops_attr_of(m, e.id, e.name);
      // Null has to be handled first, because the branches after it build a std::string from the
      // pointer. The star branch serves values whose exact text the table does not fix, such as
      // marker references.
      if (e.value == nullptr)
        EXPECT_FALSE(v.has_value()) << e.id << " " << e.name << "=" << v.value_or("");
      else if (std::string(e.value) == "*")
        EXPECT_TRUE(v.has_value()) << e.id << " " << e.name;
      else
        EXPECT_EQ(v, OptText(e.value)) << e.id << " " << e.name;
    }
    // Comes last in the row because it works on the history. An empty label stands for a row that
    // must not have added a step.
    test::expect_undo_step(m, before, c.label.c_str());
  }
}

// Removing a marker takes the reference off again; the removal is its own step.
TEST(ColorOps, MarkerRemovedAgain) {
  // Places a marker, removes it by the type "none" and undoes once. Unlike an absent type, which
  // the table above expects to be refused, the text "none" is a real request to remove.
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kColorOpsFixture)));
  ASSERT_TRUE(m.masterSetMarker({"6"}, "start", "circle", -1));
  // Taken after the marker is placed, so the single undo further down must bring back exactly this
  // state. Had both calls shared one step, the undo would return to the bare fixture and the
  // comparison would fail.
  const std::string placed = *m.serializeMaster();
  EXPECT_TRUE(m.masterSetMarker({"6"}, "start", "none", -1));
  // The attribute itself has to be gone; a reference left behind with the value none would fail
  // here.
  EXPECT_FALSE(color_ops_attr_of(m, "p1", "marker-start").has_value());
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(*m.serializeMaster(), placed);
}

// The non-scaling stroke leaves the selection on the objects it changed.
TEST(ColorOps, NonScalingStrokeSelectsItsObjects) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kColorOpsFixture)));
  // Neither a nor c has a vector-effect in the fixture, so both are changed by the call and both
  // belong in the selection.
  ASSERT_TRUE(m.masterSetNonScalingStroke({"1", "3"}, true));
  // The selection is read straight from the scene, which exists because the load above was
  // asserted.
  const svgscene::Scene& scene = *detail::ModelFrame::master(m);
  // The scene's selection holds node ids while the operations take text keys, so the expected keys
  // are resolved against the same scene before comparing.
  EXPECT_EQ(scene.selection_, norv_nids_from_keys(scene, {"1", "3"}));
}

// Without a loaded document the edits answer false. The caps query still returns its full object
// with the three axes set to false, so a caller can read an axis without first testing for a
// document.
TEST(ColorOps, NoMasterScene) {
  NorvSkiaModel m;
  EXPECT_FALSE(m.masterAdjustColors({"1"}, 30, 0, 0));
  EXPECT_FALSE(m.masterFilterColors({"1"}, true));
  EXPECT_FALSE(m.masterBlendColors({"1", "2", "3"}, std::string("horizontal")));
  EXPECT_EQ(m.masterBlendColorsCaps({"1", "2", "3"}),
            Dict::parse(R"({"frontback":false,"horizontal":false,"vertical":false})"));
  EXPECT_FALSE(m.masterSetMarker({"1"}, "start", "arrow", -1));
  EXPECT_FALSE(m.masterSetMarkerScale({"1"}, 100));
  EXPECT_FALSE(m.masterSetNonScalingStroke({"1"}, true));
}

// Calls the same operations by name with JSON arguments. Each row holds the call, the expected
// result as JSON text and a flag that is true for the rows that edit. In the last row the axis is
// a number instead of a text, and the answer is null, which differs from the false given for an
// unknown axis text.
TEST(ColorReplayRows, EveryRowRunsAndUndoes) {
  const std::vector<test::ReplayRow> rows = {
      {R"({"op":"masterAdjustColors:hue:sat:light:","args":[["3"],0,-100,0]})", "true", true},
      {R"({"op":"masterFilterColors:invert:","args":[["3"],1]})", "true", true},
      {R"({"op":"masterBlendColors:axis:","args":[["1","2","3"],"horizontal"]})", "true", true},
      {R"({"op":"masterBlendColorsCaps:","args":[["1","2","3"]]})",
       R"({"frontback":true,"horizontal":true,"vertical":true})", false},
      {R"({"op":"masterSetMarker:pos:type:scale:","args":[["6"],"end","arrow",-1]})", "true", true},
      {R"({"op":"masterSetMarkerScale:percent:","args":[["6"],50]})", "true", true},
      {R"({"op":"masterSetNonScalingStroke:on:","args":[["1"],true]})", "true", true},
      {R"({"op":"masterBlendColors:axis:","args":[["1","2","3"],3]})", "null", false},
  };
  test::expect_replay_rows(kColorOpsFixture, rows);
}

}  // namespace
}  // namespace vectormodel
