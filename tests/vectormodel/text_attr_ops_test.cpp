// Text attribute setters of the master model: which objects are text
// objects, what each branch writes (anchor with the text kept in place,
// character attributes replacing per-character runs, plain attributes), the
// undo label of each step and exact undo; the replay rows reach both setters.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/text/char_styles.h"
#include "util/base64.h"
#include "tests/vectormodel/model_test_util.h"
#include "tests/vectormodel/text_ops_fixture.h"
#include "vectormodel/area_measure.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/text_targets.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using replay::Json;

// t1 plain point text "Hello" (50 wide); t2 point text with a bold, larger
// run; t3 two-line text ("Three" is the widest line, 50); t4 area text; t5
// point text anchored at the end with inline style declarations; r1 a
// rectangle; g1 a group holding a text.
constexpr const char* kTextAttrOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title>\n"
    "<text id=\"t1\" data-norv-nid=\"1\" x=\"3\" y=\"20\" font-size=\"10\">Hello</text>\n"
    "<text id=\"t2\" data-norv-nid=\"2\" x=\"10\" y=\"40\" font-size=\"10\">Ab<tspan font-weight=\"700\""
    " font-size=\"14\">cd</tspan></text>\n"
    "<text id=\"t3\" data-norv-nid=\"3\" x=\"0\" y=\"60\" font-size=\"10\" data-norv-text=\"One&#10;Three\">"
    "<tspan x=\"0\" y=\"60\" xml:space=\"preserve\">One</tspan><tspan x=\"0\" y=\"72\" xml:space=\"preserve\">Three"
    "</tspan></text>\n"
    "<text id=\"t4\" data-norv-nid=\"4\" x=\"5\" y=\"80\" font-size=\"10\" data-norv-area=\"200,100\""
    " text-anchor=\"end\">Area text</text>\n"
    "<text id=\"t5\" data-norv-nid=\"5\" x=\"12\" y=\"100\" text-anchor=\"end\" opacity=\"0.5\""
    " style=\"font-size: 9px; letter-spacing: 2px\">0123456789</text>\n"
    "<rect id=\"r1\" data-norv-nid=\"6\" width=\"10\" height=\"10\" opacity=\"0.5\"/>\n"
    "<g id=\"g1\" data-norv-nid=\"7\"><text id=\"t6\" data-norv-nid=\"8\">In group</text></g>\n"
    "</g></svg>";

// One attribute to look up after the operation ran. A null value demands that the attribute be
// absent, which differs from an empty string: that would demand a present attribute with no text.
struct TextAttrOpsExpect {
  const char* id;
  const char* name;
  const char* value;  // null: absent
};

// One row of the table test. The op runs on a freshly loaded model, and its return value must
// equal result. The two outcomes go together in the table: a row that returns true names its undo
// label, and a row that returns false has a null label.
struct TextAttrOpsCase {
  const char* what;
  std::function<bool(NorvSkiaModel&)> op;
  bool result;
  const char* label;  // null: no undo step
  std::vector<TextAttrOpsExpect> after;
  // The default lets a row leave this out. Just the multi-line row sets it, because the x of the
  // inner tspans cannot be reached through an element id.
  const char* contains = nullptr;  // a text the serialised document must hold
};

// The expected x values in these tests count 10 units per character: Hello is 50, and the ten
// digits of t5 are 100. t5 is counted that way although it has a font size of 9px and a letter
// spacing of 2px, so neither enters the moves.
class TextAttrOps : public test::TextOpsTest {};

// Table test for both setters. An anchor change must keep the drawn text in place, so x moves by
// the share of the width that the new anchor puts to its left: t1 at 3 goes to 3 + 25 = 28 for
// middle and to 3 + 50 = 53 for end. For t5 the way back is 12 - 100 = -88.
TEST_F(TextAttrOps, WritesLabelsAndUndo) {
  // Stands for the absent value that removes an attribute. The lambdas capture it by reference, so
  // it has to be declared before the table and live as long as it.
  const OptText none;
  const TextAttrOpsCase cases[] = {
      // Text targets.
      {"a group holding text is no text object",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"7"}, "font-weight", "700", false); }, false, nullptr,
       {{"g1", "font-weight", nullptr}, {"t6", "font-weight", nullptr}}},
      {"keys naming nothing", [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"99", ""}, "fill", "red", true); },
       false, nullptr, {}},
      {"empty attribute name", [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"1"}, "", "red", true); }, false,
       nullptr, {}},
      {"a name that is not an XML name is refused",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"1"}, "fill=\"red\" x", "red", true); }, false, nullptr,
       {}},

      // Character attributes: the text objects' runs lose their own values.
      {"font-weight on a text and a rectangle (textOnly off)",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"2", "6"}, "font-weight", "700", false); }, true,
       "Font Weight", {{"t2", "font-weight", "700"}, {"r1", "font-weight", "700"}}},
      {"textOnly leaves the rectangle alone",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"2", "6"}, "font-weight", "700", true); }, true,
       "Font Weight", {{"t2", "font-weight", "700"}, {"r1", "font-weight", nullptr}}},
      {"font-size through the text setter drops the inline declaration",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"5"}, "font-size", "20", true); }, true, "Font Size",
       {{"t5", "font-size", "20"}, {"t5", "style", "letter-spacing: 2px;"}}},
      {"an absent value removes the attribute",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"1"}, "font-size", none, true); }, true, "Font Size",
       {{"t1", "font-size", nullptr}}},

      // Anchor: point text keeps its place, area text does not move.
      {"start to middle moves x by half the width",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"1"}, "text-anchor", "middle", true); }, true,
       "Alignment", {{"t1", "text-anchor", "middle"}, {"t1", "x", "28"}}},
      {"start to end moves x by the width",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"1"}, "text-anchor", "end", true); }, true, "Alignment",
       {{"t1", "x", "53"}}},
      {"end to start moves x back by the width",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"5"}, "text-anchor", "start", true); }, true, "Alignment",
       {{"t5", "text-anchor", "start"}, {"t5", "x", "-88"}}},
      {"multi-line text: the widest line decides and the lines follow",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"3"}, "text-anchor", "middle", true); }, true,
       "Alignment", {{"t3", "x", "25"}},
       "<tspan x=\"25\" y=\"60\" xml:space=\"preserve\">One</tspan><tspan x=\"25\" y=\"72\""},
      {"area text gets the anchor without moving",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"4"}, "text-anchor", "middle", true); }, true,
       "Alignment", {{"t4", "text-anchor", "middle"}, {"t4", "x", "5"}}},
      {"removing the anchor does not move",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"5"}, "text-anchor", none, true); }, true, "Alignment",
       {{"t5", "text-anchor", nullptr}, {"t5", "x", "12"}}},
      {"the anchor it already has: nothing moves, nothing recorded",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"5"}, "text-anchor", "end", true); }, false, nullptr,
       {{"t5", "x", "12"}}},

      // Other attributes: one presentation step, no layout.
      {"fill", [&](NorvSkiaModel& m) { return m.masterSetTextAttr({"1", "6"}, "fill", "#f00", true); }, true,
       "Fill Color", {{"t1", "fill", "#f00"}, {"r1", "fill", nullptr}}},

      // Numbers.
      {"font-size 12 written as 12, the run's own size dropped",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttrNum({"2"}, "font-size", 12, true); }, true, "Font Size",
       {{"t2", "font-size", "12"}}},
      {"leading", [&](NorvSkiaModel& m) { return m.masterSetTextAttrNum({"1"}, "data-norv-leading", 12.5, true); },
       true, "Leading", {{"t1", "data-norv-leading", "12.5"}}},
      {"a plain attribute leaves the inline declaration",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttrNum({"5"}, "letter-spacing", 3, true); }, true, "Tracking",
       {{"t5", "letter-spacing", "3"}, {"t5", "style", "font-size: 9px; letter-spacing: 2px"}}},
      {"the opacity every object already has",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttrNum({"5", "6"}, "opacity", 0.5, false); }, false, nullptr,
       {}},
      {"another opacity", [&](NorvSkiaModel& m) { return m.masterSetTextAttrNum({"5", "6"}, "opacity", 0.25, false); },
       true, "Opacity", {{"t5", "opacity", "0.25"}, {"r1", "opacity", "0.25"}}},
      {"a number that is not finite is refused",
       [&](NorvSkiaModel& m) {
         // Infinity has no usable attribute text, so the call must return false and leave the old
         // size of 10 in place instead of writing something unreadable.
         return m.masterSetTextAttrNum({"1"}, "font-size", std::numeric_limits<double>::infinity(), true);
       },
       false, nullptr, {{"t1", "font-size", "10"}}},
      {"numbers need a text object too",
       [&](NorvSkiaModel& m) { return m.masterSetTextAttrNum({"6"}, "font-size", 12, false); }, false, nullptr, {}},
  };
  // Rows are independent of each other because each one loads its own model. A row can be added,
  // moved or removed without changing what the others see.
  for (const TextAttrOpsCase& c : cases) {
    SCOPED_TRACE(c.what);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kTextAttrOpsFixture)));
    // Taken from the serialiser and not from the fixture string, so a difference in formatting
    // between the two cannot pass for a change made by the operation.
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(c.op(m), c.result);
    // The attributes have to be read before the undo check at the end of the loop, since undoing
    // takes the written values away again.
    for (const TextAttrOpsExpect& e : c.after) {
      // Yields an optional, which keeps an absent attribute apart from one that is present but
      // empty.
      const OptText v = test::master_attr(m, e.id, e.name);
      if (e.value == nullptr)
        EXPECT_FALSE(v.has_value()) << e.id << " " << e.name << "=" << v.value_or("");
      else
        EXPECT_EQ(v, OptText(e.value)) << e.id << " " << e.name;
    }
    // Searches the whole serialised document. The t3 row uses it to show that both line tspans
    // follow the element from x 0 to x 25, half of the widest line's 50.
    if (c.contains != nullptr) {
      EXPECT_NE(m.serializeMaster()->find(c.contains), std::string::npos) << *m.serializeMaster();
    }
    // Closes the row. A label asks for one undo step of that name that leads back to the text in
    // before; null asks that no step was recorded.
    test::expect_undo_step(m, before, c.label);
  }
}

// An element-wide value replaces the runs' own values of that property
// only; the other keys of a run stay.
TEST_F(TextAttrOps, ElementWideValuesReplaceRunValues) {
  // A single run over positions 2 to 4 of the text Abcd, with a weight and a size of its own. Two
  // keys are needed to see that one can go while the other stays.
  const std::vector<svgscene::CharStyleRun> runs = {{2, 4, {{"fw", "700"}, {"fs", "14"}}}};
  // The runs are stored as base64 of their JSON. Raw JSON holds double quotes, which would end the
  // attribute early. The rectangle is there to be passed along with the text in the first row.
  const std::string fixture =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title>"
      "<text id=\"a1\" data-norv-nid=\"1\" x=\"0\" y=\"10\" font-size=\"10\" data-norv-area=\"200,100\""
      " data-norv-text=\"Abcd\" data-norv-charstyles=\"" +
      kb::base64_encode(svgscene::char_style_runs_json(runs)) +
      "\">Abcd</text><rect id=\"r1\" data-norv-nid=\"2\" width=\"1\" height=\"1\"/></g></svg>";
  // Hides the struct of the same name at namespace level for the rest of this test. It has no
  // result field because each of its rows must succeed, and left is compared as a whole style, so
  // an extra key fails as well as a missing one.
  struct TextAttrOpsCase {
    const char* what;
    std::function<bool(NorvSkiaModel&)> op;
    const char* label;
    svgscene::CharStyle left;  // the run's style afterwards
  } cases[] = {
      {"weight", [](NorvSkiaModel& m) { return m.masterSetTextAttr({"1", "2"}, "font-weight", "400", false); },
       "Font Weight", {{"fs", "14"}}},
      {"size", [](NorvSkiaModel& m) { return m.masterSetTextAttrNum({"1"}, "font-size", 12, true); }, "Font Size",
       {{"fw", "700"}}},
      {"word spacing has no run key", [](NorvSkiaModel& m) { return m.masterSetTextAttr({"1"}, "word-spacing", "2px", true); },
       "Word Spacing", {{"fw", "700"}, {"fs", "14"}}},
  };
  // Tracing the first row: font-weight maps to the run key fw, so of fw 700 and fs 14 only fs 14
  // is left. The size row leaves fw 700, and word spacing takes nothing away.
  for (const TextAttrOpsCase& c : cases) {
    SCOPED_TRACE(c.what);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(fixture));
    const std::string before = *m.serializeMaster();
    EXPECT_TRUE(c.op(m));
    // An absent attribute is parsed as empty text, which avoids reading an empty optional and
    // leaves the verdict to the count check that follows.
    const std::vector<svgscene::CharStyleRun> now =
        svgscene::parse_char_style_runs(test::master_attr(m, "a1", "data-norv-charstyles").value_or(""));
    // Has to stop the row on failure because the next check indexes the first run. One run is
    // right in each row, as at least one of its keys survives.
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].style, c.left);
    // The first row also targets the rectangle with textOnly off. It may take the plain attribute,
    // but must not be given a run list.
    EXPECT_EQ(test::master_attr(m, "r1", "data-norv-charstyles"), std::nullopt);
    test::expect_undo_step(m, before, c.label);
  }
}

// Collecting targets gives two lists in the order of the keys: what the keys resolve to, and the
// text objects among that. Duplicates are kept in both.
TEST_F(TextAttrOps, TextTargetsKeepKeyOrderAndSkipOthers) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kTextAttrOpsFixture)));
  // The scene pointer is dereferenced straight away, which is allowed here because the load before
  // it was asserted.
  const svgscene::Scene& scene = *detail::ModelFrame::master(m);
  // Seven keys go in. The empty one and 99 name nothing, so resolved holds 6, 3, 7, 1, 3 and texts
  // holds 3, 1, 3. The group 7 resolves but is no text target, although it contains a text.
  const NorvTextTargets t = norv_collect_text_targets(scene, {"6", "3", "", "99", "7", "1", "3"});
  EXPECT_TRUE(t.found);
  EXPECT_EQ(t.resolved.size(), 5u);
  ASSERT_EQ(t.texts.size(), 3u);
  // Compares entries of the two lists to prove the order: the first text is the second resolved
  // object, key 3, and the next one is the fourth, key 1.
  EXPECT_EQ(t.texts[0], t.resolved[1]);
  EXPECT_EQ(t.texts[1], t.resolved[3]);
  // The repeated key 3 gives the same object again. A caller that walks texts will therefore visit
  // it twice.
  EXPECT_EQ(t.texts[2], t.texts[0]);
  // A rectangle and a group both resolve, yet found is false: it tells whether there is a text
  // object, not whether the keys named something.
  EXPECT_FALSE(norv_collect_text_targets(scene, {"6", "7"}).found);
}

// Two separate questions are pinned here: whether an attribute counts as a character attribute,
// and which run keys it replaces.
TEST_F(TextAttrOps, CharacterAttributesAndTheirStyleKeys) {
  for (const char* name : {"font-family", "font-weight", "font-style", "font-size", "letter-spacing", "word-spacing",
                           "font-variation-settings", "font-stretch"})
    EXPECT_TRUE(norv_is_char_style_attr(name)) << name;
  EXPECT_FALSE(norv_is_char_style_attr("fill"));
  EXPECT_FALSE(norv_is_char_style_attr("data-norv-leading"));
  EXPECT_EQ(norv_char_style_keys_for_attr("font-family"), std::vector<std::string>{"ff"});
  EXPECT_EQ(norv_char_style_keys_for_attr("font-variation-settings"), std::vector<std::string>{"vf"});
  EXPECT_EQ(norv_char_style_keys_for_attr("letter-spacing"), std::vector<std::string>{"ts"});
  // Word spacing is a character attribute without a run key, while leading is no character
  // attribute at all. Both give an empty list, so an empty list cannot be used to tell the two
  // kinds apart.
  EXPECT_TRUE(norv_char_style_keys_for_attr("word-spacing").empty());
  EXPECT_TRUE(norv_char_style_keys_for_attr("data-norv-leading").empty());
}

// The measuring font comes from the element's own attributes.
TEST_F(TextAttrOps, PointTextFont) {
  // The units differ by attribute: a size of 12px becomes the number 12, a horizontal scale of 50
  // is a percentage and becomes 0.5, and the letter spacing stays the text 1em.
  svgscene::Document doc = svgscene::parse_document(
      "<text font-family=\"Inter\" font-size=\"12px\" font-weight=\"bold\" data-norv-hscale=\"50\""
      " data-norv-kerning=\"off\" letter-spacing=\"1em\">x</text>");
  const svgscene::AreaFont f = norv_point_text_font(doc.root.children.front());
  EXPECT_EQ(f.family, "Inter");
  EXPECT_EQ(f.size, 12);
  EXPECT_EQ(f.weight, "bold");
  EXPECT_EQ(f.letter_spacing, "1em");
  EXPECT_EQ(f.hscale, 0.5);
  EXPECT_FALSE(f.kerning);
  // With nothing usable set, the defaults apply: sans-serif, size 16 and kerning on. The scale of
  // -5 is not taken as -0.05 but replaced by 1, so a negative scale cannot produce a negative
  // width.
  doc = svgscene::parse_document("<text data-norv-hscale=\"-5\">x</text>");
  const svgscene::AreaFont d = norv_point_text_font(doc.root.children.front());
  EXPECT_EQ(d.family, "sans-serif");
  EXPECT_EQ(d.size, 16);
  EXPECT_EQ(d.hscale, 1);
  EXPECT_TRUE(d.kerning);
}

// The paths scene of a photo document is styled when it holds the keys and
// the master scene does not.
TEST_F(TextAttrOps, PhotoTextScene) {
  // The master scene holds the keys 1 to 8 and the photo scene holds p1. The key therefore decides
  // alone which scene is styled.
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kTextAttrOpsFixture)));
  // Held by a shared pointer that the test keeps after handing it to the model, so the history of
  // that very scene can be inspected afterwards.
  auto photo = std::make_shared<svgscene::Scene>(svgscene::parse_document(
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><text data-norv-nid=\"p1\" x=\"0\">Hi</text></svg>"));
  m.setPhotoTextSceneOpaquePtr(photo);
  const std::string before = *m.serializeMaster();
  EXPECT_TRUE(m.masterSetTextAttr({"p1"}, "font-family", "Inter", true));
  // The call succeeded, but the master document must be unchanged down to its text.
  EXPECT_EQ(*m.serializeMaster(), before);
  // The step goes into the history of the scene that was styled. The model's own canUndo stays
  // false, and undoing has to go through the photo scene.
  EXPECT_FALSE(m.canUndo());
  EXPECT_TRUE(photo->canUndo());
  EXPECT_EQ(photo->undoLabel(), "Font");
}

// The engine's measurer: wider glyphs measure wider, size scales, an empty
// text is 0, and an override stands in until it is taken away.
TEST(AreaMeasure, EngineAndOverride) {
  // This test does not use the text fixture, so it begins with whatever measurer is installed
  // without it.
  svgscene::AreaFont font;
  font.family = "DejaVu Sans";
  font.size = 20;
  // Keeps the measurer fetched before the override is set. Later checks fetch it again, because
  // they are about what a fresh call hands out.
  const NorvAreaMeasure engine = norv_area_measure();
  EXPECT_EQ(engine("", font), 0);
  // In a proportional font the letter i is narrower than W, so two texts of equal length show that
  // glyph widths are measured and not just characters counted.
  const double narrow = engine("iiii", font);
  const double wide = engine("WWWW", font);
  EXPECT_GT(narrow, 0);
  EXPECT_GT(wide, narrow);
  svgscene::AreaFont big = font;
  big.size = 40;
  // Twice the size must give twice the width, within half a unit and not exactly.
  EXPECT_NEAR(engine("WWWW", big), 2 * wide, 0.5);
  // The override ignores both arguments and gives 7 for whatever it is asked, so the next check
  // cannot be met by a real measurement by accident.
  norv_set_area_measure_override([](const std::string&, const svgscene::AreaFont&) { return 7.0; });
  EXPECT_EQ(norv_area_measure()("WWWW", font), 7);
  // The override is set through a free function and so outlives this test's variables. Without
  // this reset, later tests in the same process would measure 7 for each text.
  norv_set_area_measure_override(nullptr);
  // Exact equality is meant here: the same text and font must give the same number as before the
  // override.
  EXPECT_EQ(norv_area_measure()("WWWW", font), wide);
}

// A model without a loaded document has no scene to write to. Both setters must return false and
// not touch the missing scene.
TEST_F(TextAttrOps, NoMasterScene) {
  NorvSkiaModel m;
  EXPECT_FALSE(m.masterSetTextAttr({"1"}, "fill", "red", true));
  EXPECT_FALSE(m.masterSetTextAttrNum({"1"}, "font-size", 12, true));
}

TEST_F(TextAttrOps, ReplayRows) {
  // Each row holds the call as JSON, the expected result as text, and a flag that is true in the
  // rows whose call succeeds. A JSON null as value means absent, as in the font-size row. The
  // number setter given the text "12" yields null and not false, because the argument has the
  // wrong type. Key 6 yields false: the rectangle leaves no text object.
  const std::vector<test::ReplayRow> rows = {
      {R"({"op":"masterSetTextAttr:attr:value:textOnly:","args":[["1"],"text-anchor","middle",true]})", "true", true},
      {R"({"op":"masterSetTextAttr:attr:value:textOnly:","args":[["1"],"font-size",null,true]})", "true", true},
      {R"({"op":"masterSetTextAttr:attr:value:textOnly:","args":[["6"],"fill","red",false]})", "false", false},
      {R"({"op":"masterSetTextAttrNum:attr:number:textOnly:","args":[["2"],"font-size",12,true]})", "true", true},
      {R"({"op":"masterSetTextAttrNum:attr:number:textOnly:","args":[["2"],"font-size","12",true]})", "null", false},
  };
  test::expect_replay_rows(kTextAttrOpsFixture, rows);
}

}  // namespace
}  // namespace vectormodel
