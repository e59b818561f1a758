// Paragraph alignment and paragraph options of the master model: the code
// and the anchor written, point text kept in place, area text anchored at
// the start with its per-paragraph alignment dropped, the option attributes
// and their number texts, the results and undo labels, exact undo.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scene/text/para_styles.h"
#include "tests/vectormodel/model_test_util.h"
#include "tests/vectormodel/text_ops_fixture.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using replay::Json;

// Sets just the two fields these tests need and leaves the rest of the ParaStyle as constructed.
// The strings built from it below are initialised at start-up in the order they are written, so
// kParaBefore has to stay above the fixture that embeds it.
svgscene::ParaStyle para(std::optional<std::string> align, std::optional<double> indent_left) {
  svgscene::ParaStyle p;
  p.alignment = std::move(align);
  p.indent_left = indent_left;
  return p;
}

// Paragraph overrides of t2: the first paragraph centred and indented, the
// second only centred.
const std::string kParaBefore = svgscene::write_para_styles({para("c", 4.0), para("r", std::nullopt)});
// The expected list once alignment is dropped: the first paragraph keeps its indent of 4, while
// the second held nothing but an alignment, so no entry is left for it.
const std::string kParaAfter = svgscene::write_para_styles({para(std::nullopt, 4.0)});

// t1 point text 120 wide at x = 1 (12 bytes at 10 per byte); t2 area text anchored
// at the end with paragraph overrides; r1 a rectangle; t3 a centred point
// text 30 wide at x = 50.
const std::string kParagraphOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title>\n"
    "<text id=\"t1\" data-norv-nid=\"1\" x=\"1\" y=\"20\">Hello world!</text>\n"
    "<text id=\"t2\" data-norv-nid=\"2\" x=\"5\" y=\"40\" font-size=\"10\" data-norv-area=\"200,100\""
    " text-anchor=\"end\" data-norv-para=\"" +
    kParaBefore +
    "\" data-norv-text=\"Area text here\">Area text here</text>\n"
    "<rect id=\"r1\" data-norv-nid=\"3\" width=\"10\" height=\"10\"/>\n"
    "<text id=\"t3\" data-norv-nid=\"4\" x=\"50\" y=\"60\" text-anchor=\"middle\">Mid</text>\n"
    "</g></svg>";

// One attribute to compare, found by the element's id rather than by the key that the operations
// take.
struct ParagraphOpsExpect {
  const char* id;
  const char* name;
  std::optional<std::string> value;  // none: absent
};

struct ParagraphOpsCase {
  const char* what;
  // Runs on a model loaded for this case alone, so positions never build up from one case to the
  // next.
  std::function<bool(NorvSkiaModel&)> op;
  bool result;
  // A case can return true and still have no label: the text was found, but no option led to a
  // change.
  const char* label;  // null: no undo step
  std::vector<ParagraphOpsExpect> after;
};

// The tests must be declared with TEST_F so that the set-up of the shared text fixture runs for
// each of them.
class ParagraphOps : public test::TextOpsTest {};

TEST_F(ParagraphOps, WritesLabelsAndUndo) {
  // Used both as the missing code passed by one case, which captures it by reference, and as the
  // expected value of an absent attribute. It has to outlive the loop that calls the lambdas.
  const OptText none;
  // The x values follow from keeping point text where it is drawn. t1 starts at 1 and is 120 wide,
  // so its middle is 1 + 120 / 2 = 61. t3 is centred on 50 and 30 wide, so its end is 50 + 30 / 2
  // = 65. Area text keeps x = 5 although its anchor goes from end to start.
  const ParagraphOpsCase cases[] = {
      {"jc on point text: centred anchor, text kept in place",
       [](NorvSkiaModel& m) { return m.masterSetTextParaAlign({"1"}, std::string("jc")); }, true, "Alignment",
       {{"t1", "data-norv-align", "jc"}, {"t1", "text-anchor", "middle"}, {"t1", "x", "61"}}},
      {"r from middle moves by half the width",
       [](NorvSkiaModel& m) { return m.masterSetTextParaAlign({"4"}, std::string("r")); }, true, "Alignment",
       {{"t3", "text-anchor", "end"}, {"t3", "x", "65"}}},
      {"l on area text: start anchor, no move, paragraph alignment dropped",
       [](NorvSkiaModel& m) { return m.masterSetTextParaAlign({"2"}, std::string("l")); }, true, "Alignment",
       {{"t2", "data-norv-align", "l"}, {"t2", "text-anchor", "start"}, {"t2", "x", "5"},
        {"t2", "data-norv-para", kParaAfter}}},
      {"l on point text writes the start anchor",
       [](NorvSkiaModel& m) { return m.masterSetTextParaAlign({"1", "3"}, std::string("l")); }, true, "Alignment",
       {{"t1", "text-anchor", "start"}, {"t1", "x", "1"}, {"r1", "data-norv-align", none}}},
      {"an empty code", [](NorvSkiaModel& m) { return m.masterSetTextParaAlign({"1"}, std::string()); }, false,
       nullptr, {}},
      {"an absent code", [&](NorvSkiaModel& m) { return m.masterSetTextParaAlign({"1"}, none); }, false, nullptr, {}},
      {"a rectangle alone", [](NorvSkiaModel& m) { return m.masterSetTextParaAlign({"3"}, std::string("c")); },
       false, nullptr, {}},

      {"hyphenate and a left indent",
       [](NorvSkiaModel& m) {
         // The boolean true is stored as "1" and the whole number 12 without a decimal point.
         return m.masterSetTextPara({"1"}, Json::parse(R"({"hyphenate":true,"indentLeft":12})"));
       },
       true, "Text paragraph", {{"t1", "data-norv-hyphenate", "1"}, {"t1", "data-norv-indent-left", "12"}}},
      {"every number option and hyphenation given as a number",
       [](NorvSkiaModel& m) {
         // A hyphenate of 0 is written as "0" instead of removing the attribute. There is no align
         // key here, so the anchor must stay at "end".
         return m.masterSetTextPara({"2"}, Json::parse(R"({"indentRight":1.5,"indentFirst":-3,"spaceBefore":6,
                                                          "spaceAfter":0.25,"hyphenate":0})"));
       },
       true, "Text paragraph",
       {{"t2", "data-norv-indent-right", "1.5"}, {"t2", "data-norv-indent-first", "-3"},
        {"t2", "data-norv-space-before", "6"}, {"t2", "data-norv-space-after", "0.25"},
        {"t2", "data-norv-hyphenate", "0"}, {"t2", "text-anchor", "end"}}},
      {"the same options on a rectangle alone",
       [](NorvSkiaModel& m) {
         // False means that no key led to a text. The next case returns true because a text was
         // found, even though nothing in its options could be used.
         return m.masterSetTextPara({"3"}, Json::parse(R"({"hyphenate":true,"indentLeft":12})"));
       },
       false, nullptr, {}},
      {"only keys it does not read: found, nothing recorded",
       [](NorvSkiaModel& m) { return m.masterSetTextPara({"1"}, Json::parse(R"({"foo":1,"indentLeft":"12"})")); },
       true, nullptr, {}},
      {"an infinite indent is written as 0",
       [](NorvSkiaModel& m) {
         // Built by hand because JSON text has no way to write infinity, so Json::parse could not
         // supply this value.
         Dict opts = Dict::object();
         opts["indentFirst"] = std::numeric_limits<double>::infinity();
         return m.masterSetTextPara({"1"}, opts);
       },
       true, "Text paragraph", {{"t1", "data-norv-indent-first", "0"}}},
      {"an empty code inside the options maps to start",
       [](NorvSkiaModel& m) { return m.masterSetTextPara({"1"}, Json::parse(R"({"align":""})")); }, true,
       "Text paragraph", {{"t1", "data-norv-align", ""}, {"t1", "text-anchor", "start"}}},
      {"an align that is not text leaves alignment alone",
       [](NorvSkiaModel& m) { return m.masterSetTextPara({"4"}, Json::parse(R"({"align":5,"spaceAfter":2})")); },
       true, "Text paragraph",
       {{"t3", "data-norv-align", none}, {"t3", "text-anchor", "middle"}, {"t3", "data-norv-space-after", "2"}}},
      {"align through the options keeps point text in place",
       [](NorvSkiaModel& m) { return m.masterSetTextPara({"1"}, Json::parse(R"({"align":"c"})")); }, true,
       "Text paragraph", {{"t1", "text-anchor", "middle"}, {"t1", "x", "61"}}},
      {"an empty dictionary", [](NorvSkiaModel& m) { return m.masterSetTextPara({"1"}, Dict::object()); }, false,
       nullptr, {}},
  };
  for (const ParagraphOpsCase& c : cases) {
    SCOPED_TRACE(c.what);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(kParagraphOpsFixture));
    // Taken from the loaded model and not from the fixture string, so the comparison does not
    // depend on loading and saving giving back identical text.
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(c.op(m), c.result);
    // Read before the undo check below, which works on the same model and would otherwise disturb
    // the values.
    for (const ParagraphOpsExpect& e : c.after) EXPECT_EQ(test::master_attr(m, e.id, e.name), e.value) << e.id << " " << e.name;
    test::expect_undo_step(m, before, c.label);
  }
}

// Area text is laid out again from the new code in the same step.
TEST_F(ParagraphOps, AreaTextIsLaidOutAgain) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(kParagraphOpsFixture));
  const std::string before = *m.serializeMaster();
  ASSERT_TRUE(m.masterSetTextParaAlign({"2"}, std::string("c")));
  const std::string after = *m.serializeMaster();
  // The fixture markup holds no tspan, so one found anywhere in the saved text points to lines
  // that were laid out.
  EXPECT_NE(after.find("<tspan"), std::string::npos) << after;
  // Alignment and new layout have to come back with one undo, under the label of the alignment.
  test::expect_undo_step(m, before, "Alignment");
}

// Nothing is loaded, so both calls must answer false instead of reaching for a scene.
TEST_F(ParagraphOps, NoMasterScene) {
  NorvSkiaModel m;
  EXPECT_FALSE(m.masterSetTextParaAlign({"1"}, std::string("c")));
  EXPECT_FALSE(m.masterSetTextPara({"1"}, Json::parse(R"({"indentLeft":1})")));
}

TEST_F(ParagraphOps, ReplayRows) {
  // Each row gives the call, its result as JSON text and whether an undo step is expected. A code
  // of the wrong type, the number 3, answers null, while a call that runs but finds no text
  // answers false.
  test::expect_replay_rows(kParagraphOpsFixture.c_str(),
                           {
                               {R"({"op":"masterSetTextParaAlign:code:","args":[["1"],"c"]})", "true", true},
                               {R"({"op":"masterSetTextParaAlign:code:","args":[["3"],"c"]})", "false", false},
                               {R"({"op":"masterSetTextPara:opts:","args":[["1"],{"indentLeft":3}]})", "true", true},
                               {R"({"op":"masterSetTextPara:opts:","args":[["1"],{"foo":3}]})", "true", false},
                               {R"({"op":"masterSetTextParaAlign:code:","args":[["1"],3]})", "null", false},
                           });
}

}  // namespace
}  // namespace vectormodel
