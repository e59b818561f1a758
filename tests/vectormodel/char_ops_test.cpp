// Character options, tracking reset and Change Case of the master model:
// each option's attribute and number text, decoration words, super- and
// subscript on the text and its inline runs, caps, the per-character runs
// that element-wide values replace, the results and undo labels, exact undo.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scene/text/char_styles.h"
#include "tests/vectormodel/model_test_util.h"
#include "tests/vectormodel/text_ops_fixture.h"
#include "util/base64.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using replay::Json;

// t1 plain ("none" decoration); t2 underlined and struck, small caps, at
// half width; t3 struck with a numeric shift, upper case and small caps; t4
// superscript with a decoration in its inline style, an inline run and a
// positioned run; t5 tracking at zero with a tracked run; r1 a rectangle.
// Whole numbers with one significant digit are avoided: the shortest
// round-trip writer gives them in exponent form ("5e+01").
constexpr const char* kCharOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title>\n"
    "<text id=\"t1\" data-norv-nid=\"1\" x=\"0\" y=\"20\" text-decoration=\"none\">Hello world</text>\n"
    "<text id=\"t2\" data-norv-nid=\"2\" text-decoration=\"underline line-through\" font-variant=\"small-caps\""
    " data-norv-hscale=\"50\">Two</text>\n"
    "<text id=\"t3\" data-norv-nid=\"3\" text-decoration=\"line-through\" baseline-shift=\"3\""
    " text-transform=\"uppercase\" font-variant=\"small-caps\">Three</text>\n"
    "<text id=\"t4\" data-norv-nid=\"4\" baseline-shift=\"super\" style=\"text-decoration: underline; fill: red\">A"
    "<tspan id=\"run\" baseline-shift=\"super\">b</tspan><tspan id=\"line\" x=\"5\" y=\"6\" baseline-shift=\"sub\">c"
    "</tspan></text>\n"
    "<text id=\"t5\" data-norv-nid=\"5\" data-norv-tracking=\"0\" letter-spacing=\"0px\">x<tspan"
    " letter-spacing=\"2px\">y</tspan></text>\n"
    "<rect id=\"r1\" data-norv-nid=\"6\" width=\"10\" height=\"10\"/>\n"
    "</g></svg>";

// One attribute to look up after the operation, by the element's id attribute rather than by its
// key.
struct CharOpsExpect {
  const char* id;
  const char* name;
  const char* value;  // null: absent
};

// One operation with what it must return, record and leave behind. The result and the label are
// separate on purpose: a call can return true because it found a text and still record no step
// because nothing changed.
struct CharOpsCase {
  const char* what;
  std::function<bool(NorvSkiaModel&)> op;
  bool result;
  const char* label;  // null: no undo step
  std::vector<CharOpsExpect> after;
  // Text to find in the serialized document, for cases that change the characters and not an
  // attribute; null skips the search.
  const char* contains = nullptr;
};

// Wraps a masterSetTextChar call for the table, to run later on a freshly loaded model. The JSON
// is kept as a bare pointer and parsed at the call, so it must outlive the table; the string
// literals used here do.
std::function<bool(NorvSkiaModel&)> chars(Keys keys, const char* json) {
  // The keys are moved into the closure, which then owns them, so the caller's list may go away.
  return [keys = std::move(keys), json](NorvSkiaModel& m) { return m.masterSetTextChar(keys, Json::parse(json)); };
}

// Adds nothing to the shared fixture and gives these tests a suite name of their own.
class CharOps : public test::TextOpsTest {};

// Runs each row on a new model and checks the return value, the attributes, the text if asked, and
// one exact undo step or none. Refusals return false: no options, no text among the keys, or an
// unknown or missing case mode. An option whose value is ignored still returns true, but without a
// step.
TEST_F(CharOps, WritesLabelsAndUndo) {
  // Tracking is written in thousandths of an em, so 55 gives 0.055em. Scales of 100, within a tiny
  // tolerance, remove their attribute, and zero or negative scales are ignored. Decoration words
  // change one at a time, so underline off keeps line-through, and removing the last word removes
  // the attribute. Switching super and sub off clears those words but not a numeric shift, and
  // positioned spans keep their own shift. All caps and small caps replace each other.
  const CharOpsCase cases[] = {
      // Plain attributes.
      {"tracking 55", chars({"1"}, R"({"tracking":55})"), true, "Text character",
       {{"t1", "data-norv-tracking", "55"}, {"t1", "letter-spacing", "0.055em"}}},
      {"tracking -25", chars({"1"}, R"({"tracking":-25})"), true, "Text character",
       {{"t1", "data-norv-tracking", "-25"}, {"t1", "letter-spacing", "-0.025em"}}},
      {"tracking on text with runs", chars({"5"}, R"({"tracking":12})"), true, "Text character",
       {{"t5", "data-norv-tracking", "12"}, {"t5", "letter-spacing", "0.012em"}}},
      {"family", chars({"1", "6"}, R"({"family":"Inter"})"), true, "Text character",
       {{"t1", "font-family", "Inter"}, {"r1", "font-family", nullptr}}},
      {"leading auto and a number", chars({"1"}, R"({"leading":"auto"})"), true, "Text character",
       {{"t1", "data-norv-leading", "auto"}}},
      {"leading number", chars({"1"}, R"({"leading":14.5})"), true, "Text character",
       {{"t1", "data-norv-leading", "14.5"}}},
      {"leading text other than auto ignored", chars({"1"}, R"({"leading":"tight"})"), true, nullptr, {}},
      {"kerning Off means auto", chars({"1"}, R"({"kerning":"Off"})"), true, "Text character",
       {{"t1", "data-norv-kerning", "auto"}}},
      {"kerning off", chars({"1"}, R"({"kerning":"off"})"), true, "Text character",
       {{"t1", "data-norv-kerning", "off"}}},
      {"kerning as a number ignored", chars({"1"}, R"({"kerning":0})"), true, nullptr, {}},
      {"baseline", chars({"1"}, R"({"baseline":-1.5})"), true, "Text character",
       {{"t1", "data-norv-baseline", "-1.5"}}},
      {"hscale 100 removes", chars({"2"}, R"({"hscale":100})"), true, "Text character",
       {{"t2", "data-norv-hscale", nullptr}}},
      {"hscale a hair off 100 removes", chars({"2"}, R"({"hscale":100.0000000001})"), true, "Text character",
       {{"t2", "data-norv-hscale", nullptr}}},
      {"hscale 0 and -50 ignored", chars({"2"}, R"({"hscale":0,"vscale":-50})"), true, nullptr, {}},
      {"vscale", chars({"2"}, R"({"vscale":85})"), true, "Text character", {{"t2", "data-norv-vscale", "85"}}},

      // Decoration.
      {"underline on none", chars({"1"}, R"({"underline":true})"), true, "Text character",
       {{"t1", "text-decoration", "underline"}}},
      {"underline off keeps line-through", chars({"2"}, R"({"underline":false})"), true, "Text character",
       {{"t2", "text-decoration", "line-through"}}},
      {"strike off on line-through removes", chars({"3"}, R"({"strike":0})"), true, "Text character",
       {{"t3", "text-decoration", nullptr}}},
      {"both on", chars({"1"}, R"({"underline":1,"strike":1})"), true, "Text character",
       {{"t1", "text-decoration", "underline line-through"}}},
      {"the inline style's decoration is read and its declaration goes", chars({"4"}, R"({"strike":true})"), true,
       "Text character", {{"t4", "text-decoration", "underline line-through"}, {"t4", "style", "fill: red;"}}},
      {"the text false is off", chars({"2"}, R"({"underline":"false"})"), true, "Text character",
       {{"t2", "text-decoration", "line-through"}}},
      {"the text no is on", chars({"1"}, R"({"underline":"no"})"), true, "Text character",
       {{"t1", "text-decoration", "underline"}}},

      // Super- and subscript.
      {"super wins over sub", chars({"1"}, R"({"super":true,"sub":true})"), true, "Text character",
       {{"t1", "baseline-shift", "super"}}},
      {"sub", chars({"1"}, R"({"sub":true})"), true, "Text character", {{"t1", "baseline-shift", "sub"}}},
      {"sub on: the inline run follows, the line span does not", chars({"4"}, R"({"sub":true})"), true,
       "Text character",
       {{"t4", "baseline-shift", "sub"}, {"run", "baseline-shift", "sub"}, {"line", "baseline-shift", "sub"}}},
      {"both off clear super from the text and its inline run", chars({"4"}, R"({"super":false,"sub":false})"),
       true, "Text character",
       {{"t4", "baseline-shift", nullptr}, {"run", "baseline-shift", nullptr}, {"line", "baseline-shift", "sub"}}},
      {"both off leave a numeric shift", chars({"3"}, R"({"super":false,"sub":false})"), true, nullptr,
       {{"t3", "baseline-shift", "3"}}},

      // Caps.
      {"all caps drops small caps", chars({"2"}, R"({"caps":"all"})"), true, "Text character",
       {{"t2", "text-transform", "uppercase"}, {"t2", "font-variant", nullptr}}},
      {"small caps drops the transform", chars({"3"}, R"({"caps":"small"})"), true, "Text character",
       {{"t3", "text-transform", nullptr}, {"t3", "font-variant", "small-caps"}}},
      {"none removes both", chars({"3"}, R"({"caps":"none"})"), true, "Text character",
       {{"t3", "text-transform", nullptr}, {"t3", "font-variant", nullptr}}},

      // Refusals.
      {"an empty dictionary", [](NorvSkiaModel& m) { return m.masterSetTextChar({"1"}, Dict::object()); }, false,
       nullptr, {}},
      {"a rectangle alone", chars({"6"}, R"({"tracking":50})"), false, nullptr, {}},

      // Reset tracking.
      {"reset tracking", [](NorvSkiaModel& m) { return m.masterResetTextTracking({"1", "6"}); }, true,
       "Reset tracking", {{"t1", "data-norv-tracking", "0"}, {"t1", "letter-spacing", "0px"}}},
      {"reset tracking already at zero: found, nothing recorded, runs untouched",
       [](NorvSkiaModel& m) { return m.masterResetTextTracking({"5"}); }, true, nullptr, {}},
      {"reset tracking on a rectangle", [](NorvSkiaModel& m) { return m.masterResetTextTracking({"6"}); }, false,
       nullptr, {}},

      // Change Case.
      {"upper case", [](NorvSkiaModel& m) { return m.masterSetTextCase({"1", "6"}, std::string("upper")); }, true,
       "Change Case", {}, ">HELLO WORLD</text>"},
      {"title case", [](NorvSkiaModel& m) { return m.masterSetTextCase({"1"}, std::string("title")); }, true,
       "Change Case", {}, ">Hello World</text>"},
      {"already in that case", [](NorvSkiaModel& m) { return m.masterSetTextCase({"3"}, std::string("sentence")); },
       false, nullptr, {}},
      {"a rectangle", [](NorvSkiaModel& m) { return m.masterSetTextCase({"6"}, std::string("upper")); }, false,
       nullptr, {}},
      {"another mode", [](NorvSkiaModel& m) { return m.masterSetTextCase({"1"}, std::string("Upper")); }, false,
       nullptr, {}},
      {"no mode", [](NorvSkiaModel& m) { return m.masterSetTextCase({"1"}, std::nullopt); }, false, nullptr, {}},
  };
  for (const CharOpsCase& c : cases) {
    SCOPED_TRACE(c.what);
    NorvSkiaModel m;
    // Loading again for each row keeps the rows independent of their order.
    ASSERT_TRUE(m.loadMasterSVG(std::string(kCharOpsFixture)));
    // Taken before the operation, as the text that undo must restore.
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(c.op(m), c.result);
    for (const CharOpsExpect& e : c.after) {
      // An absent attribute and an empty one differ here: a null expectation requires that the
      // attribute is gone.
      const OptText v = test::master_attr(m, e.id, e.name);
      if (e.value == nullptr) {
        EXPECT_FALSE(v.has_value()) << e.id << " " << e.name << "=" << v.value_or("");
      } else {
        EXPECT_EQ(v, OptText(e.value)) << e.id << " " << e.name;
      }
    }
    if (c.contains != nullptr) {
      // The expected text begins with ">" and ends with the closing tag, so it has to be the whole
      // content of the element, not a part of a longer text.
      EXPECT_NE(m.serializeMaster()->find(c.contains), std::string::npos) << *m.serializeMaster();
    }
    // With a null label this checks that nothing was recorded, which covers refused calls as well
    // as calls that found the value already in place.
    test::expect_undo_step(m, before, c.label);
  }
}

// The options replace the runs' own family, tracking, decoration, shift and
// caps; keys of other properties stay in the runs.
TEST_F(CharOps, OptionsReplaceRunValues) {
  // A single run over the first two characters carries a value for each property that the two
  // option sets replace, plus "fw", which neither of them touches.
  const std::vector<svgscene::CharStyleRun> runs = {
      {0, 2, {{"ff", "Inter"}, {"ts", "40"}, {"td", "underline"}, {"bs", "super"}, {"tt", "uppercase"},
              {"fv", "small-caps"}, {"fw", "700"}}}};
  // An area text whose runs are stored as base64 of their JSON in data-norv-charstyles, built with
  // the same writer the scene code offers rather than written out by hand.
  const std::string fixture =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title>"
      "<text id=\"a1\" data-norv-nid=\"1\" x=\"0\" y=\"10\" font-size=\"10\" data-norv-area=\"200,100\""
      " data-norv-text=\"Abcd\" data-norv-charstyles=\"" +
      kb::base64_encode(svgscene::char_style_runs_json(runs)) + "\">Abcd</text></g></svg>";
  // Local to this test and hides the struct of the same name above.
  struct CharOpsCase {
    const char* opts;
    // What the run must still hold afterwards. The first row loses "ff" and "ts" and keeps the
    // rest. The second loses "td", "bs", "tt" and "fv", which shows that switching an option off
    // or to "none" clears the run's value just as setting one does.
    svgscene::CharStyle left;
  } cases[] = {
      {R"({"family":"Inter","tracking":12})",
       {{"td", "underline"}, {"bs", "super"}, {"tt", "uppercase"}, {"fv", "small-caps"}, {"fw", "700"}}},
      {R"({"strike":true,"sub":false,"caps":"none"})", {{"ff", "Inter"}, {"ts", "40"}, {"fw", "700"}}},
  };
  for (const CharOpsCase& c : cases) {
    SCOPED_TRACE(c.opts);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(fixture));
    const std::string before = *m.serializeMaster();
    // The options apply to the whole element, so values in the runs would otherwise override them
    // for part of the text.
    EXPECT_TRUE(m.masterSetTextChar({"1"}, Json::parse(c.opts)));
    // A missing attribute becomes empty text here, so that the size check below reports the
    // failure instead of the optional being read while empty.
    const std::vector<svgscene::CharStyleRun> now =
        svgscene::parse_char_style_runs(test::master_attr(m, "a1", "data-norv-charstyles").value_or(""));
    // The run must survive with its remaining keys; the assertion also guards the access to the
    // first element.
    ASSERT_EQ(now.size(), 1u);
    // Comparing the full style catches a key that was wrongly dropped as well as one that was left
    // behind.
    EXPECT_EQ(now[0].style, c.left);
    // The attributes of the element and its runs change together in one step, so a single undo
    // must bring back both.
    test::expect_undo_step(m, before, "Text character");
  }
}

// Infinity and NaN are not refused or ignored: the call succeeds and writes each of them as zero,
// so no unreadable number gets into the document.
TEST_F(CharOps, NumbersThatAreNotFiniteCountAsZero) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kCharOpsFixture)));
  // Built by hand because JSON text has no way to write infinity or NaN, so the parsing used by
  // the other tests cannot supply them.
  Dict opts = Dict::object();
  opts["tracking"] = std::numeric_limits<double>::infinity();
  opts["baseline"] = std::numeric_limits<double>::quiet_NaN();
  // Leading takes a number or the word "auto"; a number that is not finite becomes 0 and does not
  // fall back to "auto".
  opts["leading"] = -std::numeric_limits<double>::infinity();
  EXPECT_TRUE(m.masterSetTextChar({"1"}, opts));
  EXPECT_EQ(test::master_attr(m, "t1", "data-norv-tracking"), OptText("0"));
  // Zero set through the tracking option keeps the em unit, while the tracking reset writes "0px".
  EXPECT_EQ(test::master_attr(m, "t1", "letter-spacing"), OptText("0em"));
  EXPECT_EQ(test::master_attr(m, "t1", "data-norv-baseline"), OptText("0"));
  EXPECT_EQ(test::master_attr(m, "t1", "data-norv-leading"), OptText("0"));
}

// With no document loaded each of the three calls reports false instead of reaching for a scene
// that is not there.
TEST_F(CharOps, NoMasterScene) {
  NorvSkiaModel m;
  EXPECT_FALSE(m.masterSetTextChar({"1"}, Json::parse(R"({"tracking":1})")));
  EXPECT_FALSE(m.masterResetTextTracking({"1"}));
  EXPECT_FALSE(m.masterSetTextCase({"1"}, std::string("upper")));
}

// Sends the operations through the replay interface, where calls and results are JSON, to check
// that their names and argument types are wired up.
TEST_F(CharOps, ReplayRows) {
  // Each row gives the call, its result and whether it edits. Resetting tracking on the first text
  // counts as an edit because it had no tracking attributes before. A rectangle gives "false",
  // since the call ran and found no text. A number in place of the case mode gives "null", since
  // the argument has the wrong type.
  test::expect_replay_rows(kCharOpsFixture, {
                                         {R"({"op":"masterSetTextChar:opts:","args":[["1"],{"tracking":50}]})", "true",
                                          true},
                                         {R"({"op":"masterResetTextTracking:","args":[["1"]]})", "true", true},
                                         {R"({"op":"masterSetTextCase:mode:","args":[["1"],"lower"]})", "true", true},
                                         {R"({"op":"masterSetTextCase:mode:","args":[["6"],"lower"]})", "false",
                                          false},
                                         {R"({"op":"masterSetTextCase:mode:","args":[["1"],1]})", "null", false},
                                     });
}

}  // namespace
}  // namespace vectormodel
