// Attribute setters of the master model: results, what they write, undo
// labels, and undo back to the exact text; the replay rows reach them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "scene/core/node.h"
#include "scene/core/transaction.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;

// r1: opacity in the inline style; g1: a group of two paths; c1: blended by
// its style; g2: a knocked-out group with a legacy flag; r2: a compositing
// operator.
constexpr const char* kAttributesFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs id=\"defs\"/>"
    "<g id=\"L\"><title>L</title>\n"
    "<rect id=\"r1\" data-norv-nid=\"1\" width=\"10\" height=\"10\" style=\"opacity: 0.5; fill: red\"/>\n"
    "<g id=\"g1\" data-norv-nid=\"2\"><path id=\"p1\" data-norv-nid=\"3\" d=\"M0 0L1 1\"/>"
    "<g id=\"g3\"><path id=\"p2\" data-norv-nid=\"4\" d=\"M1 1L2 2\"/></g></g>\n"
    "<circle id=\"c1\" data-norv-nid=\"5\" r=\"3\" style=\"mix-blend-mode: multiply\"/>\n"
    "<g id=\"g2\" data-norv-nid=\"6\" data-norv-knockout=\"1\"/>\n"
    "<g id=\"g4\" data-norv-nid=\"8\" data-knockout=\"true\"/>\n"
    "<rect id=\"r2\" data-norv-nid=\"7\" data-norv-blend=\"xor\" width=\"1\" height=\"1\"/>\n"
    "</g></svg>";

// The attribute of the element with that id; none when absent.
OptText attr_of(NorvSkiaModel& m, std::string_view id, std::string_view name) {
  return test::master_attr(m, id, name);
}

// A null value and an empty one mean different things. Setting stroke-dasharray to "" must leave
// the attribute present with no text, while null demands that it is not there at all.
struct AttributesExpect {
  const char* id;
  const char* name;
  const char* value;  // null: the attribute is absent
};

// The result tells whether the request holds afterwards, not whether anything was written.
// Centring a stroke that is centred by default, or knocking out a group that is knocked out
// already, answers true with a null label. An empty after list leaves only the result and the undo
// step to be checked.
struct AttributesCase {
  const char* what;
  std::function<bool(NorvSkiaModel&)> op;
  bool result;
  const char* label;  // the undo step added; null: none
  std::vector<AttributesExpect> after;
};

// Blend modes are kept in the style as mix-blend-mode, compositing operators in data-norv-blend,
// and setting a mode clears the operator: r2 loses "xor" when it gets multiply. Normal is stored
// as nothing at all, so c1, whose style held only the mode, loses the whole style attribute.
// Asking for the mode that is already set answers false.
TEST(AttributeSetters, ResultsWritesLabelsAndUndo) {
  // This stands for an argument that was not given, whether a name, a value or a mode. All of
  // these are refused, unlike an empty stroke value, which is written.
  const OptText none;
  // The names match the ids in the fixture, and the numbers are the data-norv-nid keys. Stroke
  // settings given for g1 go down to p1 and to p2 inside the nested g3, and neither group gets the
  // attribute. Knockout does the opposite: it is set on g1 itself and does not reach g3, and a
  // rect such as r1 is refused.
  const Keys r1{"1"}, g1{"2"}, c1{"5"}, g2{"6"}, r2{"7"};
  // There are two ways to set opacity. masterChangeAttribute writes the plain attribute and leaves
  // the style as it is, so 0.25 stands beside the style's 0.5. masterSetOpacity takes a
  // percentage, so 40 becomes 0.4, and it removes opacity from the style, leaving "fill: red;".
  // Both see the 0.5 that the style gives, and setting the same value again changes nothing and
  // answers false.
  const AttributesCase cases[] = {
      // Numbers in the shortest form that reads back.
      {"stroke width 0.1", [&](NorvSkiaModel& m) { return m.masterChangeAttribute(r1, "stroke-width", 0.1); }, true,
       "Stroke Weight", {{"r1", "stroke-width", "0.1"}}},
      {"huge number in exponent form",
       [&](NorvSkiaModel& m) { return m.masterChangeAttribute(r1, "stroke-width", 1e21); }, true, "Stroke Weight",
       {{"r1", "stroke-width", "1e+21"}}},
      {"negative zero", [&](NorvSkiaModel& m) { return m.masterChangeAttribute(r1, "x", -0.0); }, true, "Move",
       {{"r1", "x", "0"}}},
      {"ten", [&](NorvSkiaModel& m) { return m.masterChangeAttribute(r1, "rx", 10); }, true, "Radius",
       {{"r1", "rx", "1e+01"}}},
      {"label from the model's table",
       [&](NorvSkiaModel& m) { return m.masterChangeAttribute(r1, "stroke-dasharray", 2); }, true, "Dash Pattern",
       {{"r1", "stroke-dasharray", "2"}}},
      {"plain attribute, style untouched",
       [&](NorvSkiaModel& m) { return m.masterChangeAttribute(r1, "opacity", 0.25); }, true, "Opacity",
       {{"r1", "opacity", "0.25"}, {"r1", "style", "opacity: 0.5; fill: red"}}},
      {"opacity the style already gives",
       [&](NorvSkiaModel& m) { return m.masterChangeAttribute(r1, "opacity", 0.5); }, false, nullptr, {}},
      {"absent name", [&](NorvSkiaModel& m) { return m.masterChangeAttribute(r1, none, 1); }, false, nullptr, {}},
      {"empty name", [&](NorvSkiaModel& m) { return m.masterChangeAttribute(r1, "", 1); }, false, nullptr, {}},
      {"name smuggling markup",
       [&](NorvSkiaModel& m) { return m.masterChangeAttribute(r1, "x=\"1\" onload", 1); }, false, nullptr,
       {{"r1", "x", nullptr}}},
      {"keys naming nothing",
       [&](NorvSkiaModel& m) { return m.masterChangeAttribute({"99", ""}, "x", 1); }, false, nullptr, {}},

      // Opacity as a percentage.
      {"opacity equal to the style's", [&](NorvSkiaModel& m) { return m.masterSetOpacity(r1, 50); }, false, nullptr,
       {{"r1", "opacity", nullptr}}},
      {"opacity replaces the style's", [&](NorvSkiaModel& m) { return m.masterSetOpacity(r1, 40); }, true, "Opacity",
       {{"r1", "opacity", "0.4"}, {"r1", "style", "fill: red;"}}},
      {"opacity not clamped", [&](NorvSkiaModel& m) { return m.masterSetOpacity(c1, 150); }, true, "Opacity",
       {{"c1", "opacity", "1.5"}}},
      {"opacity of nothing", [&](NorvSkiaModel& m) { return m.masterSetOpacity({}, 40); }, false, nullptr, {}},

      // Stroke attributes reach inside groups.
      {"stroke attribute through a group",
       [&](NorvSkiaModel& m) { return m.masterSetStrokeAttr(g1, "stroke-linecap", "round"); }, true, "Line Cap",
       {{"p1", "stroke-linecap", "round"}, {"p2", "stroke-linecap", "round"}, {"g1", "stroke-linecap", nullptr},
        {"g3", "stroke-linecap", nullptr}}},
      {"stroke attribute empty value",
       [&](NorvSkiaModel& m) { return m.masterSetStrokeAttr(r1, "stroke-dasharray", ""); }, true, "Dash Pattern",
       {{"r1", "stroke-dasharray", ""}}},
      {"stroke attribute absent value",
       [&](NorvSkiaModel& m) { return m.masterSetStrokeAttr(r1, "stroke", none); }, false, nullptr, {}},
      {"stroke attribute absent name",
       [&](NorvSkiaModel& m) { return m.masterSetStrokeAttr(r1, none, "red"); }, false, nullptr, {}},

      // Stroke alignment.
      {"align inside through a group",
       [&](NorvSkiaModel& m) { return m.masterSetStrokeAlign(g1, std::string(" Inside ")); }, true, "Stroke Align",
       {{"p1", "data-norv-stroke-align", "inside"}, {"p2", "data-norv-stroke-align", "inside"},
        {"g1", "data-norv-stroke-align", nullptr}}},
      {"align center is the default: applied, no step",
       [&](NorvSkiaModel& m) { return m.masterSetStrokeAlign(r1, std::string("center")); }, true, nullptr, {}},
      {"align unknown mode",
       [&](NorvSkiaModel& m) { return m.masterSetStrokeAlign(r1, std::string("diagonal")); }, false, nullptr, {}},
      {"align absent mode", [&](NorvSkiaModel& m) { return m.masterSetStrokeAlign(r1, none); }, false, nullptr, {}},

      // Blend modes and compositing operators.
      {"blend mode replaces an operator",
       [&](NorvSkiaModel& m) { return m.masterSetBlendMode(r2, std::string("Multiply")); }, true, "Blend Mode",
       {{"r2", "style", "mix-blend-mode: multiply;"}, {"r2", "data-norv-blend", nullptr}}},
      {"operator", [&](NorvSkiaModel& m) { return m.masterSetBlendMode(r1, std::string("xor")); }, true,
       "Blend Mode", {{"r1", "data-norv-blend", "xor"}, {"r1", "style", "opacity: 0.5; fill: red;"}}},
      {"normal removes the mode",
       [&](NorvSkiaModel& m) { return m.masterSetBlendMode(c1, std::string("normal")); }, true, "Blend Mode",
       {{"c1", "style", nullptr}, {"c1", "data-norv-blend", nullptr}}},
      {"same mode again", [&](NorvSkiaModel& m) { return m.masterSetBlendMode(c1, std::string(" MULTIPLY")); },
       false, nullptr, {}},
      {"unknown mode", [&](NorvSkiaModel& m) { return m.masterSetBlendMode(c1, std::string("sideways")); }, false,
       nullptr, {}},

      // Knockout groups.
      {"knockout of a path", [&](NorvSkiaModel& m) { return m.masterSetKnockout(r1, true); }, false, nullptr, {}},
      {"knockout already on", [&](NorvSkiaModel& m) { return m.masterSetKnockout(g2, true); }, true, nullptr, {}},
      {"knockout on", [&](NorvSkiaModel& m) { return m.masterSetKnockout(g1, true); }, true, "Knockout Group",
       {{"g1", "data-norv-knockout", "1"}, {"g3", "data-norv-knockout", nullptr}}},
      {"knockout off drops the legacy flag",
       [&](NorvSkiaModel& m) { return m.masterSetKnockout({"6", "8"}, false); }, true, "Knockout Group",
       {{"g2", "data-norv-knockout", nullptr}, {"g4", "data-knockout", nullptr}}},
  };
  // Mode names are trimmed and lowered before they are used: " Inside " is stored as "inside", and
  // " MULTIPLY" counts as the mode that c1 already has.
  for (const AttributesCase& c : cases) {
    SCOPED_TRACE(c.what);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kAttributesFixture)));
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(c.op(m), c.result);
    for (const AttributesExpect& e : c.after) {
      const OptText v = attr_of(m, e.id, e.name);
      // Absence is tested by itself, because comparing with an empty text would confuse a missing
      // attribute with one that is present but empty.
      if (e.value == nullptr)
        EXPECT_FALSE(v.has_value()) << e.id << " " << e.name << "=" << v.value_or("");
      else
        EXPECT_EQ(v, OptText(e.value)) << e.id << " " << e.name;
    }
    // The undo check comes last because the attributes above have to be read while the edit is
    // still in the document.
    test::expect_undo_step(m, before, c.label);
  }
}

// Nothing has been loaded, so there is no document to look the keys up in. The names, values and
// modes are ones the setters otherwise take, which leaves the missing scene as the cause of each
// false.
TEST(AttributeSetters, NoMasterSceneAnswersFalse) {
  NorvSkiaModel m;
  EXPECT_FALSE(m.masterChangeAttribute({"1"}, "x", 1));
  EXPECT_FALSE(m.masterSetOpacity({"1"}, 10));
  EXPECT_FALSE(m.masterSetStrokeAttr({"1"}, "stroke", "red"));
  EXPECT_FALSE(m.masterSetStrokeAlign({"1"}, "inside"));
  EXPECT_FALSE(m.masterSetBlendMode({"1"}, "multiply"));
  EXPECT_FALSE(m.masterSetKnockout({"1"}, true));
}

// An open preview is rolled back before the edit, so the edit's step holds
// only the edit and undo returns to the text before the preview.
TEST(AttributeSetters, OpenPreviewIsRolledBackFirst) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kAttributesFixture)));
  const std::string before = *m.serializeMaster();
  svgscene::Transaction* tx = detail::ModelFrame::beginPreview(m, "preview");
  ASSERT_NE(tx, nullptr);
  // The change stays uncommitted, so it is visible in the document but belongs to the open
  // preview. It touches the same circle that the edit below targets, which is where a leftover
  // would be easiest to miss.
  tx->setAttr(norv_element_by_id(detail::ModelFrame::master(m)->root(), "c1")->nid, "fill", "lime");
  ASSERT_TRUE(m.masterSetOpacity({"5"}, 30));
  // The edit has closed the preview, and tx is not used again after it. The missing fill shows
  // that the preview was rolled back and not committed, as the circle has no fill in the fixture.
  EXPECT_FALSE(detail::ModelFrame::previewOpen(m));
  EXPECT_FALSE(attr_of(m, "c1", "fill").has_value());
  // A single undo must return to the text taken before the preview was opened. If the lime fill
  // had been folded into the opacity step or kept in the document, the comparison or the check
  // above would fail.
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(*m.serializeMaster(), before);
}

// Every row runs through the replay runner on the fixture; undo of an edit
// gives back the text exactly.
TEST(AttributeReplayRows, EveryRowRunsAndUndoes) {
  // The rows also cover how arguments are read. The number 1 serves as true for knockout, while
  // the text "2" is not accepted where a number is needed and answers null. That differs from
  // false, the answer when the arguments are well formed but the target cannot take the setting,
  // as with knockout on the rect.
  const std::vector<test::ReplayRow> rows = {
      {R"({"op":"masterChangeAttribute:name:number:","args":[["1"],"stroke-width",2.5]})", "true", true},
      {R"({"op":"masterSetOpacity:percent:","args":[["1","5"],20]})", "true", true},
      {R"({"op":"masterSetStrokeAttr:attr:value:","args":[["2"],"stroke","#00f"]})", "true", true},
      {R"({"op":"masterSetStrokeAlign:mode:","args":[["3"],"outside"]})", "true", true},
      {R"({"op":"masterSetBlendMode:mode:","args":[["5"],"screen"]})", "true", true},
      {R"({"op":"masterSetKnockout:on:","args":[["2"],1]})", "true", true},
      {R"({"op":"masterSetKnockout:on:","args":[["1"],true]})", "false", false},
      {R"({"op":"masterChangeAttribute:name:number:","args":[["1"],"x","2"]})", "null", false},
  };
  test::expect_replay_rows(kAttributesFixture, rows);
}

}  // namespace
}  // namespace vectormodel
