// The typographic operations on the text the user works on: the characters
// selected in the edited text first, then the selection, then the edited
// text object; the size step's bounds; the metric steps of the canvas's
// text keys; the font preview; the palettes' character setter.
#include <nlohmann/json.hpp>

#include "engine/error_report.h"
#include "engine_fixture.h"
#include "scene/core/scene.h"

namespace engine::testing {
namespace {

// Sends typographic changes through the engine's js_ calls and checks which receiver takes them
// and what trace they leave. boot loads a document, select chooses objects, and editing installs
// callbacks that imitate a live text edit. Results are read back from the master's attributes, its
// undo steps and labels, or from `styles`, which holds what the editor was handed. Ending a font
// preview only queues its commit, so those tests must run the queue before they look at the final
// state.
constexpr const char* kDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><g class="layer"><title>L</title>)"
    R"(<text id="t" x="10" y="20" font-family="Serif" font-size="12">one</text>)"
    R"(<rect id="r" x="0" y="60" width="10" height="10"/>)"
    R"(<g id="g"><text id="inner" x="10" y="50">two</text></g>)"
    R"(</g></svg>)";

class TextOps : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    boot(kDoc);
  }
  std::string attr(const char* id, const char* name) {
    // The node is looked up afresh on each call, so the answer holds after a new boot. Two
    // different markers keep a vanished node from passing as one that merely lacks the attribute.
    const svgscene::Node* n = model().masterSceneOpaquePtr()->findById(id);
    if (!n) return "<missing>";
    return svgscene::find_attr(*n, name) ? svgscene::get_attr(*n, name).str() : "<none>";
  }
  std::vector<std::string> commitLabels() {
    std::vector<std::string> out;
    // Keeps the part of a commit line before " step="; without that marker find returns npos and
    // substr keeps the whole message. Earlier lines count as well, so clear the log before the
    // call under test.
    for (const auto& l : recentDebugLines())
      if (l.tag == "commit") out.push_back(l.message.substr(0, l.message.find(" step=")));
    return out;
  }
  // A text edit on `id` as the canvas answers it: characters selected or a
  // caret only; the character styles it was handed are recorded.
  void editing(const char* id, bool range, StringMap report = {}) {
    // Resolved once, against the document loaded now, so boot has to come before this call.
    const std::string nid = key(id);
    engine->textEditTargetNid = [nid] { return std::optional<std::string>(nid); };
    // The answer steers the engine: true means the characters took the style, false sends the
    // change on to the text object. The map is recorded either way, so an entry in `styles` does
    // not prove that the editor accepted it.
    engine->textEditCharStyle = [this, range](const StringMap& s) {
      styles.push_back(s);
      return range;
    };
    engine->textEditCharReport = [report] { return report; };
  }
  std::vector<StringMap> styles;
};

TEST_F(TextOps, FontSizeStepKeepsWithinBoundsAndHundredths) {
  struct Case {
    const char* size;  // nullptr: no font-size
    double delta;
    const char* expected;
    bool step;
  };
  // 287 + 5 = 292 is held at 288 and 7 - 2 = 5 is raised to 6. Sizes already outside, 300 and 5,
  // stay as they are when pushed further out, and no step is made. Without a font-size the count
  // starts at 16, giving 17, and 12.333 is cut to 12.33.
  const Case cases[] = {{"287", 5, "288", true}, {"300", 1, "300", false}, {"7", -2, "6", true},
                        {"5", -1, "5", false},   {nullptr, 1, "17", true}, {"12", 0.333, "12.33", true}};
  for (const Case& c : cases) {
    std::string doc = R"(<svg xmlns="http://www.w3.org/2000/svg"><text id="t" x="1" y="9")";
    if (c.size) doc += std::string(" font-size=\"") + c.size + "\"";
    doc += ">a</text></svg>";
    boot(doc.c_str());
    select({"t"});
    const std::int64_t before = steps();
    // Empty until the callback runs, which tells a missing answer from a negative one. No queue is
    // run here, so the answer has to arrive before the call returns.
    std::optional<NorvTextEditResult> got;
    engine->js_nudge_font_size_a(c.delta, [&](NorvTextEditResult r) { got = r; });
    ASSERT_TRUE(got) << c.expected;
    // Handled is expected even where the size stays put: it says that a text took the request, not
    // that anything changed.
    EXPECT_TRUE(got->handled) << c.expected;
    EXPECT_EQ(steps(), before + (c.step ? 1 : 0)) << c.expected;
    if (c.step) {
      EXPECT_EQ(attr("t", "font-size"), c.expected);
      EXPECT_EQ(label(), "Font Size");
    }
  }
  // Nothing selected and no live edit: not handled.
  select({});
  NorvTextEditResult r;
  // Starts as true so that the check below passes only if the callback really answered false.
  r.handled = true;
  engine->js_nudge_font_size_a(1, [&](NorvTextEditResult x) { r = x; });
  EXPECT_FALSE(r.handled);
}

TEST_F(TextOps, TextAndShapeSelectedTakeOnlyTheAttributesMeantForThem) {
  struct Case {
    const char* attribute;
    std::function<void(NorvSkiaEngine&)> set;
    bool onShape;
  };
  // Family, size and variation are written on the rectangle too; the other six attributes reach
  // the text alone.
  const Case cases[] = {
      {"font-family", [](NorvSkiaEngine& e) { e.js_set_font_family_a("Georgia"); }, true},
      {"font-size", [](NorvSkiaEngine& e) { e.js_set_font_size_a(30); }, true},
      {"font-variation-settings", [](NorvSkiaEngine& e) { e.js_set_font_variation_a("'wght' 700"); }, true},
      {"font-weight", [](NorvSkiaEngine& e) { e.js_set_font_bold_italic_a(true, false); }, false},
      {"font-style", [](NorvSkiaEngine& e) { e.js_set_font_bold_italic_a(false, true); }, false},
      {"letter-spacing", [](NorvSkiaEngine& e) { e.js_set_text_tracking_a(2); }, false},
      {"text-anchor", [](NorvSkiaEngine& e) { e.js_set_text_anchor_a("middle"); }, false},
      {"word-spacing", [](NorvSkiaEngine& e) { e.js_set_text_word_spacing_a(0.5); }, false},
      {"data-norv-leading", [](NorvSkiaEngine& e) { e.js_set_text_leading_a(18); }, false},
  };
  for (const Case& c : cases) {
    // A new document for each case, so that an attribute written by an earlier case cannot satisfy
    // a later one.
    boot(kDoc);
    select({"t", "r"});
    c.set(*engine);
    EXPECT_NE(attr("t", c.attribute), "<none>") << c.attribute;
    EXPECT_EQ(attr("r", c.attribute) != "<none>", c.onShape) << c.attribute;
  }
  // Relies on leading being the last case, whose document is still loaded; moving that row breaks
  // this check.
  EXPECT_EQ(attr("t", "data-norv-leading"), "18");
  boot(kDoc);
  select({"t"});
  engine->js_set_text_tracking_a(2);
  EXPECT_EQ(attr("t", "letter-spacing"), "2px");
}

TEST_F(TextOps, BoldItalicIsTwoStepsAndUnknownValuesDoNothing) {
  select({"t"});
  const std::int64_t before = steps();
  // Leaves only the labels of the next call in the log.
  clearDebugLines();
  engine->js_set_font_bold_italic_a(true, true);
  // Weight and style are committed separately, weight first, so a single undo takes back just the
  // style.
  EXPECT_EQ(steps(), before + 2);
  EXPECT_EQ(commitLabels(), (std::vector<std::string>{"Font Weight", "Font Style"}));

  const std::string bytes = svg();
  const std::int64_t now = steps();
  engine->js_set_text_anchor_a("left");
  engine->js_set_text_case_a("capitalize");
  // Comparing the whole serialized document catches a change to any attribute, not just to the two
  // named ones.
  EXPECT_EQ(svg(), bytes);
  EXPECT_EQ(steps(), now);

  engine->js_set_font_variation_a("'wght' 600");
  ASSERT_EQ(attr("t", "font-variation-settings"), "'wght' 600");
  bool took = false;
  // The empty string removes the attribute instead of storing an empty value, and still counts as
  // taken.
  engine->js_set_font_variation_a("", [&](bool t) { took = t; });
  EXPECT_TRUE(took);
  EXPECT_EQ(attr("t", "font-variation-settings"), "<none>");
}

TEST_F(TextOps, AGroupHoldingTextFallsToTheEditedText) {
  select({"g"});
  // The selected group is not itself a text and the editor declines with false, so the change
  // lands on `inner` and the group stays without a font-size.
  editing("inner", false);
  engine->js_set_text_tracking_a(3);
  EXPECT_EQ(attr("inner", "letter-spacing"), "3px");
  engine->js_set_font_size_a(20);
  EXPECT_EQ(model().masterTextAttrs(keys({"inner"})).value("size", 0.0), 20);
  EXPECT_EQ(attr("g", "font-size"), "<none>");
  EXPECT_EQ(label(), "Font Size");
  // Characters selected in the edit take the change themselves.
  editing("inner", true);
  const std::string bytes = svg();
  engine->js_set_font_size_a(40);
  EXPECT_EQ(svg(), bytes);
  ASSERT_FALSE(styles.empty());
  // Only the last map is compared, since `styles` is not cleared after the calls above.
  EXPECT_EQ(styles.back(), (StringMap{{"fs", "40"}}));
}

TEST_F(TextOps, MetricStepsOfTheSelectionAndOfANamedText) {
  select({"t"});
  engine->js_text_metric_nudge_a("tracking", true, 50);
  EXPECT_EQ(model().masterTextAttrs(keys({"t"})).value("tracking", 0.0), 50);
  // With true the amount replaces the value, with false it is added: 50 is set, 25 replaces it,
  // and -10 leaves 15. If the second call had added, the result would be 65.
  engine->js_text_metric_nudge_a("tracking", true, 25);
  engine->js_text_metric_nudge_a("tracking", false, -10);
  EXPECT_EQ(model().masterTextAttrs(keys({"t"})).value("tracking", 0.0), 15);

  // The text has no leading of its own, so the value in effect comes from its size: 12 x 1.2 =
  // 14.4.
  ASSERT_DOUBLE_EQ(model().masterTextAttrs(keys({"t"})).value("leadingComputed", 0.0), 14.4);
  const std::string bytes = svg();
  NorvTextEditResult r;
  // 14.4 - 100 would be negative, so the step is answered as handled and the document stays the
  // same.
  engine->js_text_metric_nudge_a("leading", false, -100, [&](NorvTextEditResult x) { r = x; });
  EXPECT_TRUE(r.handled);
  EXPECT_EQ(svg(), bytes);
  engine->js_text_metric_nudge_a("kerning", false, 1, [&](NorvTextEditResult x) { r = x; });
  EXPECT_TRUE(r.handled);
  EXPECT_EQ(svg(), bytes);

  // A named text without a font-size starts from the model's 24.
  int repaints = 0;
  engine->onTransformPreviewRepaint = [&] { ++repaints; };
  // The text is named by its nid and changes although `t` is what is selected.
  engine->js_text_edit_metric_a(key("inner"), "size", 1);
  EXPECT_EQ(attr("inner", "font-size"), "25");
  EXPECT_EQ(repaints, 1);
  engine->js_text_edit_style_a(key("inner"), "bold");
  EXPECT_EQ(attr("inner", "font-weight"), "bold");
  // The same call toggles: the second time it writes "normal" rather than removing the attribute.
  engine->js_text_edit_style_a(key("inner"), "bold");
  EXPECT_EQ(attr("inner", "font-weight"), "normal");
}

TEST_F(TextOps, PreviewLeavesNoTraceUntilOneFamilyIsChosen) {
  select({"t"});
  const std::string bytes = svg();
  const std::int64_t before = steps();
  const auto selection = model().masterSelectionNids();
  engine->js_font_preview_apply_now("Georgia");
  EXPECT_EQ(attr("t", "font-family"), "Georgia");
  // Replaces a running preview without ending it. The cancel below must therefore bring back the
  // family from before the first preview, Serif, and not Georgia.
  engine->js_font_preview_apply_now("Futura");
  engine->js_font_preview_end_now(std::nullopt);
  // Run even after a cancel, so that a commit queued by mistake would show in the checks below.
  queue->runPending();
  EXPECT_EQ(svg(), bytes);
  EXPECT_EQ(steps(), before);
  EXPECT_EQ(model().masterSelectionNids(), selection);

  engine->js_font_preview_apply_now("Georgia");
  engine->js_font_preview_end_now("Georgia");
  EXPECT_EQ(steps(), before) << "the commit is a task";
  queue->runPending();
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(label(), "Font");
  EXPECT_EQ(attr("t", "font-family"), "Georgia");
  // Undo has to return to Serif. If the step had started from the previewed state, it would give
  // Georgia again.
  model().undo();
  EXPECT_EQ(attr("t", "font-family"), "Serif");

  select({});
  clearDebugLines();
  // With nothing selected the preview touches no text and leaves a FONTPREV line in the log.
  engine->js_font_preview_apply_now("Futura");
  bool logged = false;
  for (const auto& l : recentDebugLines()) logged = logged || l.tag == "FONTPREV";
  EXPECT_TRUE(logged);
  EXPECT_EQ(attr("t", "font-family"), "Serif");

  // The variation preview the same way; an empty commit removes it.
  select({"t"});
  engine->js_set_font_variation_a("'wght' 300");
  engine->js_font_variation_preview_now("'wght' 900");
  EXPECT_EQ(attr("t", "font-variation-settings"), "'wght' 900");
  // An empty string is a choice, unlike the nullopt that cancels a preview.
  engine->js_font_variation_preview_end_now(std::string());
  queue->runPending();
  EXPECT_EQ(attr("t", "font-variation-settings"), "<none>");
}

TEST_F(TextOps, CharacterOptionsGoToTheEditorFirst) {
  select({});
  editing("inner", true, {{"bs", ""}});
  const std::string bytes = svg();
  engine->js_text_set_char_a(Payload{{"family", "Futura"}});
  EXPECT_EQ(styles, (std::vector<StringMap>{{{"ff", "Futura"}}}));
  EXPECT_EQ(svg(), bytes);

  styles.clear();
  // The report gives an empty `bs`, so a baseline of 0 changes nothing and no map is sent.
  engine->js_text_set_char_a(Payload{{"baseline", 0}});
  EXPECT_TRUE(styles.empty()) << "no shift to remove";
  EXPECT_EQ(svg(), bytes);

  editing("inner", true, {{"bs", "super"}});
  engine->js_text_set_char_a(Payload{{"sub", false}});
  // Switching sub off is sent as a shift of 0. One map is expected because `styles` was cleared
  // and the call before sent none.
  EXPECT_EQ(styles, (std::vector<StringMap>{{{"bs", "0"}}}));

  // Paragraph options the editor takes are not also written on the text.
  std::vector<StringMap> para;
  engine->textEditParaStyle = [&](const StringMap& s) {
    para.push_back(s);
    return true;
  };
  engine->js_text_set_para_a(Payload{{"align", "c"}});
  EXPECT_EQ(para, (std::vector<StringMap>{{{"align", "c"}}}));
  EXPECT_EQ(svg(), bytes);

  // The report of the edited text with nothing selected: its node's
  // attributes, the character keys from the editor.
  editing("inner", true, {{"ff", "Mono"}});
  Payload attrs;
  engine->js_text_get_attrs_a([&](Payload p) { attrs = std::move(p); });
  EXPECT_EQ(attrs.value("isText", 0), 1);
  // `inner` has no font-family in the document, so Mono comes from the editor's report.
  EXPECT_EQ(attrs.value("family", std::string()), "Mono");
}

TEST_F(TextOps, UnhandledEditsAreReportedOnlyWithDiagnosticsOn) {
  // An engine without document or callbacks, so that nothing can take the edits.
  auto bare = std::make_shared<NorvSkiaEngine>();
  clearRecordedErrorReports();
  bare->js_text_set_char_a(Payload{{"baseline", 2}});
  bare->js_font_preview_apply_now("Futura");
  EXPECT_TRUE(recordedErrorReports().empty());
  ASSERT_TRUE(kb::Defaults::standard()->setBool("NorvSendDiagnosticLogs", true).ok());
  bare->js_text_set_char_a(Payload{{"baseline", 2}});
  // The same engine reports as soon as the setting is on, and the two earlier calls are not
  // reported afterwards.
  EXPECT_EQ(recordedErrorReports().size(), 1u);
}

}  // namespace
}  // namespace engine::testing
