// Document swatches of the master model: the library and tombstones round
// trip through their stored Base64 form, links and recolouring write what
// they should under one labelled step, and undo returns the exact text; the
// replay rows reach every operation.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/paint/paint_defs.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using replay::Json;

// The library {"id":"S1","name":"Red","hex":"#FF0000"} in Base64 and the
// tombstones as plain JSON. r1 links its fill to S1, r2 its fill and stroke;
// r3 is unlinked; r4 is linked but does not print.
constexpr const char* kLibrary = R"([{"id":"S1","name":"Red","hex":"#FF0000"}])";
// Must stay equal to the se:swatches value in the fixture below: the case that sets the same
// library again expects this exact text to be left in the attribute. A change to kLibrary means
// changing both.
constexpr const char* kLibraryBase64 = "W3siaWQiOiJTMSIsIm5hbWUiOiJSZWQiLCJoZXgiOiIjRkYwMDAwIn1d";
// The counts in the tests come from here. S1 has four linked paints (fill of r1, fill and stroke
// of r2, fill of r4), so an update returns 4, while usage leaves r4 out and returns 3. The blue of
// r3 is in no library entry, which gives automatic creation exactly one colour to add. The
// data-norv-nid values are the keys the operations take, so "3" means r3.
constexpr const char* kSwatchOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\""
    " se:swatches=\"W3siaWQiOiJTMSIsIm5hbWUiOiJSZWQiLCJoZXgiOiIjRkYwMDAwIn1d\""
    " se:swatch-tombs=\"[&quot;#ABCDEF&quot;]\"><defs id=\"defs\"/>"
    "<g id=\"L\"><title>L</title>\n"
    "<rect id=\"r1\" data-norv-nid=\"1\" width=\"10\" height=\"10\" fill=\"#FF0000\" se:fill-swatch=\"S1\"/>\n"
    "<rect id=\"r2\" data-norv-nid=\"2\" width=\"10\" height=\"10\" fill=\"#FF0000\" stroke=\"#FF0000\""
    " se:fill-swatch=\"S1\" se:stroke-swatch=\"S1\"/>\n"
    "<rect id=\"r3\" data-norv-nid=\"3\" width=\"10\" height=\"10\" fill=\"#0000FF\"/>\n"
    "<rect id=\"r4\" data-norv-nid=\"4\" width=\"10\" height=\"10\" fill=\"#FF0000\" se:fill-swatch=\"S1\""
    " data-norv-nonprint=\"1\"/>\n"
    "</g></svg>";

constexpr const char* kRoot = "";  // stands for the root element in expectations

// Reads one attribute of the master scene, which must be loaded because the scene pointer is used
// unchecked. Names are given without their prefix: "swatches" finds se:swatches. A missing element
// and a missing attribute both give nullopt, so ids in expectations have to exist in the fixture
// for a null value to mean anything.
OptText swatch_ops_attr_of(NorvSkiaModel& m, std::string_view id, std::string_view name) {
  const svgscene::Node& doc = detail::ModelFrame::master(m)->root();
  const svgscene::Node* n = id.empty() ? svgscene::document_element(doc) : norv_element_by_id(doc, id);
  if (n == nullptr) return std::nullopt;
  const svgscene::Attr* a = svgscene::find_attr(*n, name);
  if (a == nullptr) return std::nullopt;
  return a->value;
}

// One attribute expected after an operation. A null value asks for absence, which differs from an
// attribute that is present but empty.
struct SwatchOpsExpect {
  const char* id;  // kRoot: the root element
  const char* name;
  const char* value;  // null: the attribute is absent
};

// One row of the table test. Results are held as Json so that operations returning a bool, a count
// or a text fit the same field. An empty after list checks no attributes and leaves the row to its
// result and undo label.
struct SwatchOpsCase {
  const char* what;
  std::function<Json(NorvSkiaModel&)> op;
  Json result;
  const char* label;  // the undo step added; null: none
  std::vector<SwatchOpsExpect> after;
};

void check_after(NorvSkiaModel& m, const std::vector<SwatchOpsExpect>& after) {
  for (const SwatchOpsExpect& e : after) {
    const OptText v = swatch_ops_attr_of(m, e.id, e.name);
    // The null test has to come first, since building a std::string from a null pointer is
    // undefined.
    if (e.value == nullptr)
      EXPECT_FALSE(v.has_value()) << e.id << " " << e.name << "=" << v.value_or("");
    else
      EXPECT_EQ(v, OptText(e.value)) << e.id << " " << e.name;
  }
}

// Each row runs on a newly loaded model, so rows don't depend on each other or on their order.
TEST(SwatchOps, ResultsWritesLabelsAndUndo) {
  // Typed as an optional string, so passing it stands for an argument that is absent rather than
  // empty.
  const OptText none;
  // The non-ASCII name and the nested extra object would show up any rewriting: a library that was
  // parsed and written out again could lose the unknown field or change its spelling.
  const std::string one = R"([{"id":"S9","name":"Grün – ü","hex":"#00FF00","extra":{"k":[1,2]}}])";
  // The lambdas capture the two locals above by reference. That holds because they are called in
  // the loop below, while both are still alive.
  const SwatchOpsCase cases[] = {
      // Library and tombstones.
      {"library stored as Base64, read back byte for byte",
       [&](NorvSkiaModel& m) {
         // The write is checked here and the text read back becomes the row's result, so one row
         // covers both directions.
         EXPECT_TRUE(m.masterSwatchSetLibrary(one));
         return Json(m.masterSwatchGetLibrary());
       },
       Json(one), "Set Swatches", {}},
      {"plain JSON text read as it stands",
       [&](NorvSkiaModel& m) { return Json(m.masterSwatchGetTombs()); }, Json(R"(["#ABCDEF"])"), nullptr, {}},
      {"same library again changes nothing",
       [&](NorvSkiaModel& m) { return Json(m.masterSwatchSetLibrary(std::string(kLibrary))); }, Json(false), nullptr,
       {{kRoot, "swatches", kLibraryBase64}}},
      {"text that is not JSON stored unchanged",
       [&](NorvSkiaModel& m) {
         // Setting does not require valid JSON. The text is still encoded and comes back as it was
         // given, unlike bytes that are not UTF-8, which the next row expects to be replaced by
         // the empty list.
         EXPECT_TRUE(m.masterSwatchSetLibrary(std::string("{not json")));
         return Json(m.masterSwatchGetLibrary());
       },
       Json("{not json"), "Set Swatches", {{kRoot, "swatches", "e25vdCBqc29u"}}},
      {"bytes that are not UTF-8 stored as the empty list",
       [&](NorvSkiaModel& m) { return Json(m.masterSwatchSetLibrary(std::string("[\"\xff\"]"))); }, Json(true),
       "Set Swatches", {{kRoot, "swatches", "W10="}}},
      {"absent library text", [&](NorvSkiaModel& m) { return Json(m.masterSwatchSetLibrary(none, true)); },
       Json(false), nullptr, {}},
      {"tombstones", [&](NorvSkiaModel& m) { return Json(m.masterSwatchSetTombs(std::string(R"(["#ABCDEF"])"))); },
       Json(true), "Set Swatch Tombs", {{kRoot, "swatch-tombs", "WyIjQUJDREVGIl0="}}},
      {"absent tombstones", [&](NorvSkiaModel& m) { return Json(m.masterSwatchSetTombs(none)); }, Json(false),
       nullptr, {}},

      // Links.
      {"apply to the fill",
       [&](NorvSkiaModel& m) { return Json(m.masterSwatchApply({"3"}, "fill", "S1", "#FF0000")); }, Json(true),
       "Fill Color", {{"r3", "fill", "#FF0000"}, {"r3", "fill-swatch", "S1"}}},
      {"apply to the stroke",
       [&](NorvSkiaModel& m) { return Json(m.masterSwatchApply({"3"}, "stroke", "S1", "#FF0000")); }, Json(true),
       "Stroke Color", {{"r3", "stroke", "#FF0000"}, {"r3", "stroke-swatch", "S1"}, {"r3", "fill", "#0000FF"}}},
      {"a target other than exactly \"stroke\" is the fill",
       [&](NorvSkiaModel& m) { return Json(m.masterSwatchApply({"3"}, "Stroke", "S1", "#FF0000")); }, Json(true),
       "Fill Color", {{"r3", "fill-swatch", "S1"}, {"r3", "stroke-swatch", nullptr}}},
      {"apply without a swatch id",
       [&](NorvSkiaModel& m) { return Json(m.masterSwatchApply({"3"}, "fill", none, "#FF0000")); }, Json(false),
       nullptr, {}},
      {"apply to keys naming nothing",
       [&](NorvSkiaModel& m) { return Json(m.masterSwatchApply({"99"}, "fill", "S1", "#FF0000")); }, Json(false),
       nullptr, {}},

      // Recolouring, deleting links, usage, automatic creation.
      {"update every linked paint, non-printing ones too",
       [&](NorvSkiaModel& m) { return Json(m.masterSwatchUpdate("S1", "#00FF00", true)); }, Json(4),
       "Update Swatch",
       {{"r1", "fill", "#00FF00"}, {"r2", "fill", "#00FF00"}, {"r2", "stroke", "#00FF00"}, {"r4", "fill", "#00FF00"},
        {"r3", "fill", "#0000FF"}}},
      {"update of an unused swatch",
       [&](NorvSkiaModel& m) { return Json(m.masterSwatchUpdate("S7", "#00FF00", true)); }, Json(0), nullptr, {}},
      {"update with an empty id", [&](NorvSkiaModel& m) { return Json(m.masterSwatchUpdate("", "#00FF00", true)); },
       Json(0), nullptr, {{"r3", "fill", "#0000FF"}}},
      {"delete links, colours stay", [&](NorvSkiaModel& m) { return Json(m.masterSwatchDeleteRefs("S1")); },
       Json(true), "Delete Swatch",
       {{"r1", "fill-swatch", nullptr}, {"r2", "stroke-swatch", nullptr}, {"r4", "fill-swatch", nullptr},
        {"r1", "fill", "#FF0000"}}},
      {"delete links of an unused swatch", [&](NorvSkiaModel& m) { return Json(m.masterSwatchDeleteRefs("S7")); },
       Json(false), nullptr, {}},
      {"usage counts fill and stroke, leaves non-printing out",
       [&](NorvSkiaModel& m) { return Json(m.masterSwatchUsage()); }, Json::parse(R"({"S1":3})"), nullptr, {}},
      {"autocreate adds the unlisted blue and links it",
       [&](NorvSkiaModel& m) {
         // The new entry's id is generated, so the row can't list it in its after field. The
         // library is read back instead and the id taken from there.
         const std::int64_t added = m.masterSwatchAutocreate();
         const Json library = Json::parse(m.masterSwatchGetLibrary());
         // S1 plus the one blue. The red paints add nothing because #FF0000 is already listed.
         EXPECT_EQ(library.size(), 2u);
         // New colours go to the end of the library, after the existing entries.
         EXPECT_EQ(library.back().value("hex", ""), "#0000FF");
         // The link on r3 has to carry the same id as the new entry, otherwise the colour would be
         // listed but later updates would miss the paint.
         EXPECT_EQ(swatch_ops_attr_of(m, "r3", "fill-swatch"), OptText(library.back().value("id", "")));
         return Json(added);
       },
       Json(1), "Add Unused Colors", {}},
  };
  for (const SwatchOpsCase& c : cases) {
    SCOPED_TRACE(c.what);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kSwatchOpsFixture)));
    // Taken before the operation, as this is the text that undo must restore exactly.
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(c.op(m), c.result);
    // Runs while the operation's result is still in place, before the undo check moves through the
    // history.
    check_after(m, c.after);
    // A null label asserts that no step was added, so a row whose result is false also proves that
    // the history stayed untouched.
    test::expect_undo_step(m, before, c.label);
  }
}

// A library set outside the history stays in place and undo never reaches it.
TEST(SwatchOps, LibraryOutsideTheHistory) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kSwatchOpsFixture)));
  // Gives the history one ordinary step, so there is something to undo once the library has been
  // changed outside it.
  ASSERT_TRUE(m.masterSwatchSetTombs(std::string("[]")));
  const std::string text = R"([{"id":"S2","name":"Blue","hex":"#0000FF"}])";
  // The false keeps this change out of the history, yet the call still returns true because the
  // library did change.
  EXPECT_TRUE(m.masterSwatchSetLibrary(text, false));
  EXPECT_EQ(m.masterSwatchGetLibrary(), text);
  // The tombstone step is still on top, so the library change neither added a step nor relabelled
  // this one.
  EXPECT_EQ(m.undoLabel(), "Set Swatch Tombs");
  // Takes back the tombstones. An undo that restored a whole earlier document would also bring
  // back the old library, which the last check rules out.
  ASSERT_TRUE(m.undo());
  EXPECT_FALSE(m.canUndo());
  EXPECT_EQ(m.masterSwatchGetLibrary(), text);
}

// The live update shows the colour on every linked paint inside the open
// preview, adds no step, and clearing the preview brings the old colours back.
TEST(SwatchOps, LiveUpdateIsAPreview) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kSwatchOpsFixture)));
  const std::string before = *m.serializeMaster();
  // The live form returns the same count as the undoable one: four paints, with r4 included
  // although it does not print.
  EXPECT_EQ(m.masterSwatchUpdate("S1", "#00FF00", false), 4);
  EXPECT_TRUE(detail::ModelFrame::previewOpen(m));
  check_after(m, {{"r1", "fill", "#00FF00"}, {"r2", "fill", "#00FF00"}, {"r2", "stroke", "#00FF00"},
                  {"r3", "fill", "#0000FF"}});
  EXPECT_FALSE(m.canUndo());
  // A second live step replaces the first rather than piling on it.
  EXPECT_EQ(m.masterSwatchUpdate("S1", "#0000AA", false), 4);
  check_after(m, {{"r1", "fill", "#0000AA"}});
  // Drops the preview without committing it, which has to bring back the colours from before the
  // first live step and not those of the second.
  detail::ModelFrame::endPreview(m);
  check_after(m, {{"r1", "fill", "#FF0000"}, {"r2", "stroke", "#FF0000"}});
  // Compares the whole text, so leftovers that the attribute checks don't name would show as well.
  EXPECT_EQ(*m.serializeMaster(), before);
  // An empty id would otherwise match every unlinked paint.
  EXPECT_EQ(m.masterSwatchUpdate("", "#00FF00", false), 0);
  // A live update that matches nothing must not open a preview, or the caller would be left with
  // one to close.
  EXPECT_FALSE(detail::ModelFrame::previewOpen(m));
}

// With no document loaded the reads give the text of an empty list, which still parses as JSON,
// and the writes report no change through false or 0.
TEST(SwatchOps, NoMasterScene) {
  NorvSkiaModel m;
  EXPECT_EQ(m.masterSwatchGetLibrary(), "[]");
  EXPECT_EQ(m.masterSwatchGetTombs(), "[]");
  EXPECT_FALSE(m.masterSwatchSetLibrary(std::string("[]")));
  EXPECT_FALSE(m.masterSwatchSetTombs(std::string("[]")));
  EXPECT_FALSE(m.masterSwatchApply({"1"}, "fill", "S1", "#FF0000"));
  EXPECT_EQ(m.masterSwatchUpdate("S1", "#FF0000", true), 0);
  EXPECT_EQ(m.masterSwatchUpdate("S1", "#FF0000", false), 0);
  EXPECT_FALSE(m.masterSwatchDeleteRefs("S1"));
  EXPECT_EQ(m.masterSwatchUsage(), Dict::object());
  EXPECT_EQ(m.masterSwatchAutocreate(), 0);
}

// Here a master exists but its root has neither swatch attribute. The reads give the same results
// as with no master at all, so callers need not tell the two apart.
TEST(SwatchOps, EmptyDocumentReadsEmptyLists) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")));
  EXPECT_EQ(m.masterSwatchGetLibrary(), "[]");
  EXPECT_EQ(m.masterSwatchGetTombs(), "[]");
  EXPECT_EQ(m.masterSwatchUsage(), Dict::object());
}

// Each row holds the call, its expected result as JSON text, and whether it changes the document.
// The getters return JSON inside a string, hence the doubled quoting. The update row passes 1 for
// its flag, so a number is accepted there. The last row gives a number where the swatch id should
// be text: the result is null rather than false, and no step is added.
TEST(SwatchReplayRows, EveryRowRunsAndUndoes) {
  const std::vector<test::ReplayRow> rows = {
      {R"({"op":"masterSwatchGetLibrary","args":[]})", R"("[{\"id\":\"S1\",\"name\":\"Red\",\"hex\":\"#FF0000\"}]")",
       false},
      {R"({"op":"masterSwatchGetTombs","args":[]})", R"("[\"#ABCDEF\"]")", false},
      {R"({"op":"masterSwatchSetLibrary:","args":["[]"]})", "true", true},
      {R"({"op":"masterSwatchSetLibrary:undoable:","args":["[]",true]})", "true", true},
      {R"({"op":"masterSwatchSetTombs:","args":["[]"]})", "true", true},
      {R"({"op":"masterSwatchApply:target:id:hex:","args":[["3"],"stroke","S1","#FF0000"]})", "true", true},
      {R"({"op":"masterSwatchUpdate:hex:undoable:","args":["S1","#00FF00",1]})", "4", true},
      {R"({"op":"masterSwatchDeleteRefs:","args":["S1"]})", "true", true},
      {R"({"op":"masterSwatchUsage","args":[]})", R"({"S1":3})", false},
      {R"({"op":"masterSwatchAutocreate","args":[]})", "1", true},
      {R"({"op":"masterSwatchApply:target:id:hex:","args":[["3"],"fill",7,"#FF0000"]})", "null", false},
  };
  test::expect_replay_rows(kSwatchOpsFixture, rows);
}

}  // namespace
}  // namespace vectormodel
