// Flat colours, gradient stop colours, the fill/stroke switch and the
// eyedropper of the master model: what they write, their undo steps and the
// preview they hold; the replay rows reach every operation.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scene/text/char_styles.h"
#include "tests/vectormodel/model_test_util.h"
#include "util/base64.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;

// Each shape stands for one case: "bare" has no paint at all, "emptyfill" has a fill that is
// present but empty, and "gr1" and "gr2" name the same gradient, the second with quotes and a
// trailing blank. The line and polyline are shapes that take no fill, and the rect inside the link
// checks that a group's leaves are reached through it. RUNS is a placeholder that must be filled
// in before loading.
constexpr const char* kPaintOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\">"
    "<defs id=\"defs\">"
    "<linearGradient id=\"g1\"><stop id=\"s0\" offset=\"0\" stop-color=\"#000000\"/>"
    "<stop id=\"s1\" offset=\"0.5\" stop-color=\"#111111\"/><stop id=\"s2\" offset=\"1\" stop-color=\"#222222\"/>"
    "</linearGradient></defs>\n"
    "<g id=\"L\"><title>L</title>\n"
    "<rect id=\"red\" data-norv-nid=\"1\" width=\"10\" height=\"10\" fill=\"#ff0000\" se:fill-swatch=\"sw1\"/>\n"
    "<rect id=\"bare\" data-norv-nid=\"2\" width=\"10\" height=\"10\"/>\n"
    "<rect id=\"emptyfill\" data-norv-nid=\"3\" width=\"10\" height=\"10\" fill=\"\" stroke=\"#0000ff\""
    " fill-opacity=\"0.5\"/>\n"
    "<rect id=\"gr1\" data-norv-nid=\"4\" width=\"10\" height=\"10\" fill=\"url(#g1)\"/>\n"
    "<rect id=\"gr2\" data-norv-nid=\"5\" width=\"10\" height=\"10\" fill=\"url('#g1' )\"/>\n"
    "<line id=\"ln\" data-norv-nid=\"6\" x1=\"0\" y1=\"0\" x2=\"5\" y2=\"5\" stroke=\"url(#g1)\"/>\n"
    "<polyline id=\"pl\" data-norv-nid=\"7\" points=\"0 0 5 5\"/>\n"
    "<g id=\"grp\" data-norv-nid=\"8\"><circle id=\"c1\" data-norv-nid=\"9\" r=\"3\"/>"
    "<a id=\"lnk\"><rect id=\"r2\" data-norv-nid=\"10\" width=\"1\" height=\"1\"/></a></g>\n"
    "<rect id=\"src\" data-norv-nid=\"11\" width=\"1\" height=\"1\" stroke=\"#00ff00\" stroke-width=\"4\""
    " stroke-linecap=\"round\" opacity=\"0.3\" fill=\"#123456\"/>\n"
    "<text id=\"t1\" data-norv-nid=\"12\" data-norv-charstyles=\"RUNS\">ab</text>\n"
    "</g></svg>";

// Replaces the four characters of RUNS with the base64 form of one character style run. The run
// has a fill, a swatch entry and an underline, so a test can tell removing the fill overrides from
// removing the whole run. The placeholder must stay the first occurrence of that word in the
// fixture.
std::string fixture() {
  std::string svg = kPaintOpsFixture;
  const std::string runs =
      kb::base64_encode(R"([{"s":0,"e":1,"st":{"fill":"#ff0000","fsw":"sw1","td":"underline"}}])");
  svg.replace(svg.find("RUNS"), 4, runs);
  return svg;
}

// Holds a fresh model and its text right after loading. The cases build a new one where they need
// an empty history, because the undo helper expects no step to remain after a single undo.
struct PaintOpsLoaded {
  NorvSkiaModel m;
  std::string before;
  PaintOpsLoaded() {
    EXPECT_TRUE(m.loadMasterSVG(fixture()));
    before = *m.serializeMaster();
  }
  OptText attr(const char* id, const char* name) { return test::master_attr(m, id, name); }
};

TEST(PaintOps, SetColorTargetsFillUnlessExactlyStroke) {
  struct Case {
    const char* target;
    const char* attr;
    const char* label;
  };
  // Only the exact lower-case "stroke" selects the stroke. "Stroke" and the empty text are not
  // refused but fall through to fill, and the undo label follows the attribute really written.
  for (const Case& c : {Case{"Stroke", "fill", "fill"}, Case{"", "fill", "fill"}, Case{"stroke", "stroke", "stroke"}}) {
    SCOPED_TRACE(c.target);
    PaintOpsLoaded l;
    ASSERT_TRUE(l.m.masterSetColor({"2"}, std::string(c.target), std::string("#00ff00")));
    EXPECT_EQ(l.attr("bare", c.attr), "#00ff00");
    // The label comes from the shared table, so rewording it there does not break this test. The
    // temporary string lives until the helper returns, which keeps its pointer valid.
    test::expect_undo_step(l.m, l.before, norvUndoLabelForAttr(c.label).c_str());
  }
  PaintOpsLoaded l;
  // A missing value, a missing target and an unknown key are each refused. They share one model,
  // so the check at the end shows that none of them left a step or changed the text.
  EXPECT_FALSE(l.m.masterSetColor({"2"}, std::string("fill"), std::nullopt));
  EXPECT_FALSE(l.m.masterSetColor({"2"}, std::nullopt, std::string("#00ff00")));
  EXPECT_FALSE(l.m.masterSetColor({"99"}, std::string("fill"), std::string("#00ff00")));
  test::expect_undo_step(l.m, l.before, nullptr);
}

// Returns an empty list when the text has no run attribute, so callers check the size before they
// index into it.
std::vector<svgscene::CharStyleRun> runs_of(PaintOpsLoaded& l) {
  const OptText v = l.attr("t1", "data-norv-charstyles");
  if (!v) return {};
  return svgscene::parse_char_style_runs(*v);
}

TEST(PaintOps, FillOnTextDropsRunFillOverridesInTheSameStep) {
  PaintOpsLoaded l;
  ASSERT_TRUE(l.m.masterSetColor({"12"}, std::string("fill"), std::string("#00ff00")));
  EXPECT_EQ(l.attr("t1", "fill"), "#00ff00");
  std::vector<svgscene::CharStyleRun> runs = runs_of(l);
  ASSERT_EQ(runs.size(), 1u);
  // An override left on the run would keep its characters red and hide the new fill. The swatch
  // entry goes with it, while the underline keeps the run itself alive.
  EXPECT_EQ(runs[0].style.count("fill"), 0u);
  EXPECT_EQ(runs[0].style.count("fsw"), 0u);
  EXPECT_EQ(runs[0].style["td"], "underline");
  // One undo has to bring back both the fill and the run overrides; two separate steps would fail
  // here.
  test::expect_undo_step(l.m, l.before, norvUndoLabelForAttr("fill").c_str());

  PaintOpsLoaded s;
  ASSERT_TRUE(s.m.masterSetColor({"12"}, std::string("stroke"), std::string("#00ff00")));
  runs = runs_of(s);
  ASSERT_EQ(runs.size(), 1u);
  // A stroke edit has no reason to touch fill overrides, so the run keeps its red.
  EXPECT_EQ(runs[0].style["fill"], "#ff0000");
}

TEST(PaintOps, GradientStopColorIsOneUndoStep) {
  PaintOpsLoaded l;
  // The colour is given without a hash and stored with one. The written attribute sits on the
  // stop, yet the undo label is that of the target, fill.
  ASSERT_TRUE(l.m.masterSetGradientStopColor({"4"}, std::string("fill"), 1, std::string("abcdef")));
  EXPECT_EQ(l.attr("s1", "stop-color"), "#abcdef");
  test::expect_undo_step(l.m, l.before, norvUndoLabelForAttr("fill").c_str());
  // "bare" has no gradient to follow, so the call fails and writes nothing.
  EXPECT_FALSE(l.m.masterSetGradientStopColor({"2"}, std::string("fill"), 1, std::string("#abcdef")));
}

TEST(PaintOps, GradientStopPreviewChangesEachGradientOnceAndClampsTheIndex) {
  struct Case {
    std::int64_t index;
    const char* stop;
  };
  // The gradient has three stops, 0 to 2: index 7 is clamped to 2 and lands on "s2", -2 is clamped
  // to 0 and lands on "s0", and 1 is used as it is.
  for (const Case& c : {Case{7, "s2"}, Case{-2, "s0"}, Case{1, "s1"}}) {
    SCOPED_TRACE(c.index);
    PaintOpsLoaded l;
    // Both keys lead to the same gradient, so this also checks that the quoted reference with its
    // blank is understood.
    ASSERT_TRUE(l.m.masterSetGradientStopColorPreview({"4", "5"}, std::string("fill"), c.index, std::string("ff00ff")));
    EXPECT_EQ(l.attr(c.stop, "stop-color"), "#ff00ff");
    EXPECT_TRUE(detail::ModelFrame::previewOpen(l.m));
    EXPECT_FALSE(l.m.canUndo());
    // A preview writes into the document without a history step, so clearing it is what restores
    // the text here; undo has nothing to take back.
    l.m.masterClearColorPreview();
    EXPECT_EQ(*l.m.serializeMaster(), l.before);
  }
}

TEST(PaintOps, GradientStopPreviewOnALoneLineFillEndsTheOpenPreview) {
  PaintOpsLoaded l;
  ASSERT_TRUE(l.m.masterSetGradientStopColorPreview({"4"}, std::string("fill"), 0, std::string("#ff00ff")));
  // The refused call is not a no-op: it first drops the preview opened for "4", so the stop is
  // back to its loaded colour and the text matches again.
  EXPECT_FALSE(l.m.masterSetGradientStopColorPreview({"6"}, std::string("fill"), 0, std::string("#ff00ff")));
  EXPECT_FALSE(detail::ModelFrame::previewOpen(l.m));
  EXPECT_EQ(*l.m.serializeMaster(), l.before);
  // The line's stroke does follow the gradient.
  EXPECT_TRUE(l.m.masterSetGradientStopColorPreview({"6"}, std::string("stroke"), 0, std::string("#ff00ff")));
  EXPECT_EQ(l.attr("s0", "stop-color"), "#ff00ff");
}

TEST(PaintOps, SwitchPaint) {
  PaintOpsLoaded l;
  // On "red" the missing stroke becomes fill "none", while its fill moves to the stroke. On
  // "emptyfill" the stroke is present, so the values trade places as they are and the empty text
  // ends up on the stroke instead of turning into "none".
  ASSERT_TRUE(l.m.masterSwitchPaint({"1", "3"}));
  EXPECT_EQ(l.attr("red", "fill"), "none");
  EXPECT_EQ(l.attr("red", "stroke"), "#ff0000");
  EXPECT_EQ(l.attr("red", "fill-swatch"), std::nullopt);
  EXPECT_EQ(l.attr("emptyfill", "fill"), "#0000ff");
  EXPECT_EQ(l.attr("emptyfill", "stroke"), "");
  // The opacity travels with its paint: the 0.5 that belonged to the fill now belongs to the
  // stroke, and no copy stays behind.
  EXPECT_EQ(l.attr("emptyfill", "fill-opacity"), std::nullopt);
  EXPECT_EQ(l.attr("emptyfill", "stroke-opacity"), "0.5");
  test::expect_undo_step(l.m, l.before, "Switch fill and stroke");

  PaintOpsLoaded n;
  // With neither fill nor stroke on the object there is nothing to swap, so no step is made.
  EXPECT_FALSE(n.m.masterSwitchPaint({"2"}));
  test::expect_undo_step(n.m, n.before, nullptr);
}

TEST(PaintOps, EyedropperCopiesWhatTheOptionsEnable) {
  {
    PaintOpsLoaded l;  // a source without paint gives black fill and no stroke; a polyline takes no fill
    // The source's missing paints are copied as what they look like when drawn, black fill and no
    // stroke, not as missing attributes.
    ASSERT_TRUE(l.m.masterEyedropperApply(std::string("2"), {"1", "7"}));
    EXPECT_EQ(l.attr("red", "fill"), "#000000");
    EXPECT_EQ(l.attr("red", "stroke"), "none");
    EXPECT_EQ(l.attr("pl", "fill"), std::nullopt);
    EXPECT_EQ(l.attr("pl", "stroke"), "none");
    test::expect_undo_step(l.m, l.before, "Eyedropper");
  }
  {
    PaintOpsLoaded l;  // stroke and stroke weight only
    // The flags are, in order, fill, stroke, stroke weight and opacity. The source has all four,
    // so what is absent on the target below was held back by a flag.
    l.m.masterSetEyedropperOptionsFill(false, true, true, false);
    ASSERT_TRUE(l.m.masterEyedropperApply(std::string("11"), {"2"}));
    EXPECT_EQ(l.attr("bare", "fill"), std::nullopt);
    EXPECT_EQ(l.attr("bare", "stroke"), "#00ff00");
    EXPECT_EQ(l.attr("bare", "stroke-width"), "4");
    // The line cap comes along although it has no flag of its own.
    EXPECT_EQ(l.attr("bare", "stroke-linecap"), "round");
    EXPECT_EQ(l.attr("bare", "opacity"), std::nullopt);
  }
  {
    PaintOpsLoaded l;  // stroke weight alone, and nothing from a source without one
    l.m.masterSetEyedropperOptionsFill(false, false, true, false);
    ASSERT_TRUE(l.m.masterEyedropperApply(std::string("11"), {"2"}));
    EXPECT_EQ(l.attr("bare", "stroke-width"), "4");
    EXPECT_EQ(l.attr("bare", "stroke"), std::nullopt);
    PaintOpsLoaded n;
    n.m.masterSetEyedropperOptionsFill(false, false, true, false);
    // The source has no stroke width and the weight is the only thing enabled, so nothing is left
    // to copy and the call reports false.
    EXPECT_FALSE(n.m.masterEyedropperApply(std::string("1"), {"2"}));
    test::expect_undo_step(n.m, n.before, nullptr);
  }
  {
    PaintOpsLoaded l;  // a group: paint on its leaves (through the link), opacity on the group
    // Opacity is set once on the group; setting it on the leaves as well would multiply it, 0.3 by
    // 0.3, and make them fainter than the source.
    ASSERT_TRUE(l.m.masterEyedropperApply(std::string("11"), {"8"}));
    EXPECT_EQ(l.attr("grp", "opacity"), "0.3");
    EXPECT_EQ(l.attr("grp", "fill"), std::nullopt);
    EXPECT_EQ(l.attr("c1", "fill"), "#123456");
    EXPECT_EQ(l.attr("r2", "stroke"), "#00ff00");
    EXPECT_EQ(l.attr("c1", "opacity"), std::nullopt);
  }
  PaintOpsLoaded l;
  // An unknown source, a missing source and an unknown target all fail.
  EXPECT_FALSE(l.m.masterEyedropperApply(std::string("99"), {"2"}));
  EXPECT_FALSE(l.m.masterEyedropperApply(std::nullopt, {"2"}));
  EXPECT_FALSE(l.m.masterEyedropperApply(std::string("11"), {"99"}));
}

TEST(PaintOps, BackgroundEyedropper) {
  PaintOpsLoaded l;
  // Without a background colour white is used. The line takes no fill, but its gradient stroke is
  // still replaced by "none".
  ASSERT_TRUE(l.m.masterEyedropperApplyBackgroundFill(std::nullopt, {"2", "6"}));
  EXPECT_EQ(l.attr("bare", "fill"), "#ffffff");
  EXPECT_EQ(l.attr("bare", "stroke"), "none");
  EXPECT_EQ(l.attr("ln", "fill"), std::nullopt);
  EXPECT_EQ(l.attr("ln", "stroke"), "none");
  test::expect_undo_step(l.m, l.before, "Eyedropper");

  PaintOpsLoaded f;  // fill only, the text used as given
  // With stroke disabled the target's stroke is left alone, even though stroke weight and opacity
  // are enabled.
  f.m.masterSetEyedropperOptionsFill(true, false, true, true);
  ASSERT_TRUE(f.m.masterEyedropperApplyBackgroundFill(std::string("abc"), {"2"}));
  // Unlike a gradient stop colour, this text does not gain a hash.
  EXPECT_EQ(f.attr("bare", "fill"), "abc");
  EXPECT_EQ(f.attr("bare", "stroke"), std::nullopt);
}

TEST(PaintOps, ReplayRows) {
  const std::string svg = fixture();
  // "Stroke" is valid text and edits the fill, whereas a number as target is refused as a bad
  // argument. The null source in the last row is accepted, because the background colour is
  // optional.
  test::expect_replay_rows(svg.c_str(), {
      {R"({"op":"masterSetColor:target:value:","args":[["2"],"Stroke","#00ff00"]})", "true", true},
      {R"({"op":"masterSetColor:target:value:","args":[["2"],1,"#00ff00"]})", "null", false},
      {R"({"op":"masterSetGradientStopColor:target:stopIndex:value:","args":[["4"],"fill",2,"#00ff00"]})", "true",
       true},
      {R"({"op":"masterSetGradientStopColorPreview:target:stopIndex:value:","args":[["6"],"fill",0,"#0f0"]})",
       "false", false},
      {R"({"op":"masterSwitchPaint:","args":[["1"]]})", "true", true},
      {R"({"op":"masterEyedropperApply:toNids:","args":["11",["2"]]})", "true", true},
      {R"({"op":"masterEyedropperApplyBackgroundFill:toNids:","args":[null,["2"]]})", "true", true},
  });
}

}  // namespace
}  // namespace vectormodel
