// Edits of the text being edited on the canvas: size and tracking nudges
// through the text editor, whole-object setters and fallbacks on the edited
// text object, and the attribute maps between palettes and editor.
#include <cmath>
#include <limits>

#include "tests/engine/engine_fixture.h"

namespace engine {
namespace {

// Follows text options to the editor of an open text edit and back to the palettes. The fixture
// replaces that editor with two callbacks, one answering `report` and one storing each map it is
// handed in `styles`, so a test sets a report, calls the engine and reads what was sent. The
// whole-object setters take another path: they ask textEditTargetNid for the node and change the
// master, where undo steps and the serialized SVG show the result. The last tests call the map
// conversions directly and need no document.
constexpr const char* kEditedTextDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200"><g class="layer"><title>Layer 1</title>)"
    R"(<text id="t" x="10" y="50" font-size="12">Hello</text></g></svg>)";

class EngineTextAttrs : public testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // `report` is read at each call, so a test can change it between calls without installing the
    // callback again.
    engine->textEditCharReport = [this] { return report; };
    engine->textEditCharStyle = [this](const StringMap& s) {
      styles.push_back(s);
      return true;
    };
  }
  StringMap report;
  std::vector<StringMap> styles;
};

TEST_F(EngineTextAttrs, FontSizeNudgesKeepTwoDecimalsAndTheBounds) {
  struct Case {
    const char* fs;
    double delta;
    bool answer;
    const char* applied;  // nullptr: the editor is not called
  };
  // The bounds are 6 and 288: 287 + 2 is sent as 288 and 6.5 - 1 as 6. A size already past a bound
  // (300, 4) is not pulled back, yet the nudge still answers true. 12 + 0.333 is rounded to 12.33,
  // and a reported 0 counts as 16, giving 17. A mixed size, a size with a unit and a zero delta
  // answer false.
  const Case cases[] = {
      {"287", 2, true, "288"},       {"300", 2, true, nullptr},    {"6.5", -1, true, "6"},
      {"4", -1, true, nullptr},      {"12", 0.333, true, "12.33"}, {"0", 1, true, "17"},
      {" mixed", 1, false, nullptr}, {"12px", 1, false, nullptr},  {"12", 0, false, nullptr},
  };
  for (const Case& c : cases) {
    report = {{"fs", c.fs}};
    styles.clear();
    EXPECT_EQ(engine->textEditNudgeFontSize(c.delta), c.answer) << c.fs << " " << c.delta;
    if (c.applied) {
      ASSERT_EQ(styles.size(), 1u) << c.fs;
      EXPECT_EQ(styles[0], (StringMap{{"fs", c.applied}})) << c.fs;
    } else {
      EXPECT_TRUE(styles.empty()) << c.fs;
    }
  }
  report = {};
  EXPECT_FALSE(engine->textEditNudgeFontSize(1));  // nothing being edited
}

TEST_F(EngineTextAttrs, TrackingIsSetOnlyWhenItChanges) {
  // A tracking equal to the reported one answers true without a call to the editor, and a report
  // without `ts` counts as 0.
  report = {{"ts", "0"}};
  EXPECT_TRUE(engine->textEditSetTracking(0));
  report = {{"fs", "12"}};  // no tracking reported
  EXPECT_TRUE(engine->textEditSetTracking(0));
  report = {{"ts", "25"}};
  EXPECT_TRUE(engine->textEditSetTracking(25));
  EXPECT_TRUE(styles.empty());

  EXPECT_TRUE(engine->textEditSetTracking(0));
  // The recording callback never updates `report`, which still says 25, so the nudge gives 25 - 5
  // = 20 and not -5.
  EXPECT_TRUE(engine->textEditNudgeTracking(-5));
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(styles[0], (StringMap{{"ts", "0"}}));
  EXPECT_EQ(styles[1], (StringMap{{"ts", "20"}}));

  EXPECT_FALSE(engine->textEditNudgeTracking(0));
  EXPECT_FALSE(engine->textEditSetTracking(std::numeric_limits<double>::quiet_NaN()));
  report = {};
  EXPECT_FALSE(engine->textEditSetTracking(10));
  // The report is present and the value differs, so the missing style callback alone makes this
  // call fail.
  engine->textEditCharStyle = nullptr;
  report = {{"ts", "1"}};
  EXPECT_FALSE(engine->textEditSetTracking(10));
}

TEST_F(EngineTextAttrs, WholeObjectSettersNeedAnEditedText) {
  boot(kEditedTextDoc);
  int repaints = 0;
  engine->onTransformPreviewRepaint = [&] { ++repaints; };
  EXPECT_FALSE(engine->textEditTargetSetFontSize(20));
  // An empty nid counts as no target, just like the unset callback before it, and neither case
  // leaves an undo step.
  engine->textEditTargetNid = [] { return std::optional<std::string>(""); };
  EXPECT_FALSE(engine->textEditTargetSetBold(true));
  EXPECT_FALSE(engine->applyParaAlignToEditedText("c"));
  EXPECT_EQ(steps(), 0);

  const std::string text = key("t");
  engine->textEditTargetNid = [&] { return std::optional<std::string>(text); };
  EXPECT_TRUE(engine->textEditTargetSetFontSize(20));
  EXPECT_TRUE(engine->textEditTargetSetLetterSpacing(1.5));
  // Each setter is its own undo step with one repaint and one commit line.
  EXPECT_EQ(steps(), 2);
  EXPECT_EQ(repaints, 2);
  EXPECT_EQ(commitLines(), 2u);
  const std::string out = svg();
  EXPECT_EQ(model().masterFirstTextFontSize({text}), 20);
  EXPECT_NE(out.find("letter-spacing=\"1.5px\""), std::string::npos) << out;
  EXPECT_TRUE(engine->applyFontFamilyToEditedText("DejaVu Sans"));
  EXPECT_NE(svg().find("DejaVu Sans"), std::string::npos);
  EXPECT_EQ(steps(), 3);
}

TEST_F(EngineTextAttrs, ParagraphOptionsInEditorKeys) {
  EXPECT_EQ(paragraphOptionsToEditorAttributes(Dict{{"indentLeft", 12}, {"spaceAfter", 2.5}, {"hyphenate", true}}),
            (StringMap{{"il", "12"}, {"sa", "2.5"}, {"hy", "1"}}));
  // A numeric string passes, while infinity and "wide" are dropped rather than sent as 0. The
  // string "1" for hyphenate is dropped too, though the number 0 below becomes "0".
  EXPECT_EQ(paragraphOptionsToEditorAttributes(Dict{{"indentFirst", "3"},
                                                    {"indentRight", std::numeric_limits<double>::infinity()},
                                                    {"spaceBefore", "wide"},
                                                    {"hyphenate", "1"},
                                                    {"align", "c"}}),
            (StringMap{{"align", "c"}, {"ifi", "3"}}));
  EXPECT_EQ(paragraphOptionsToEditorAttributes(Dict{{"hyphenate", 0}, {"align", ""}}), (StringMap{{"hy", "0"}}));
}

TEST_F(EngineTextAttrs, CharacterReportToPanel) {
  Dict panel = Dict::object();
  // Both decorations are found in one `td` value. A mixed family sets its flag and leaves the
  // `family` key out, and with neither `tt` nor `fv` reported caps becomes "none".
  characterReportToPanel({{"td", "underline line-through"}, {"fw", "700"}, {"fs", "14"}, {"ff", " mixed"}}, panel);
  EXPECT_EQ(panel["underline"], 1);
  EXPECT_EQ(panel["strike"], 1);
  EXPECT_EQ(panel["bold"], 0);
  EXPECT_EQ(panel["size"], 14.0);
  EXPECT_EQ(panel["familyMixed"], 1);
  EXPECT_EQ(panel["sizeMixed"], 0);
  EXPECT_FALSE(panel.contains("family"));
  EXPECT_EQ(panel["caps"], "none");

  // A mixed flag already set stays set.
  characterReportToPanel({{"ff", "Inter"}}, panel);
  // The second call fills the same Dict, so a fresh reading has to start from an empty one.
  EXPECT_EQ(panel["family"], "Inter");
  EXPECT_EQ(panel["familyMixed"], 1);

  Dict caps = Dict::object();
  // A mixed `tt` outranks the small caps in `fv`. The word "super" sets superscript and no
  // baseline, whereas the numeric "-2" below becomes the baseline -2.0.
  characterReportToPanel({{"tt", " mixed"}, {"fv", "small-caps"}, {"bs", "super"}}, caps);
  EXPECT_EQ(caps["capsMixed"], 1);
  EXPECT_FALSE(caps.contains("caps"));
  EXPECT_EQ(caps["superscript"], 1);
  EXPECT_FALSE(caps.contains("baseline"));
  Dict small = Dict::object();
  characterReportToPanel({{"fv", "small-caps"}, {"bs", "-2"}, {"td", " mixed"}}, small);
  EXPECT_EQ(small["caps"], "small");
  EXPECT_EQ(small["baseline"], -2.0);
  EXPECT_EQ(small["underlineMixed"], 1);
}

TEST_F(EngineTextAttrs, ParagraphReportToPanel) {
  Dict panel = Dict::object();
  // Mixed alignment is written as an empty string beside its flag, while a mixed spacing leaves
  // its key out.
  paragraphReportToPanel({{"align", " mixed"}, {"hy", "true"}, {"il", "4"}, {"sa", " mixed"}}, panel);
  EXPECT_EQ(panel["align"], "");
  EXPECT_EQ(panel["alignMixed"], 1);
  EXPECT_EQ(panel["hyphenate"], 0);
  EXPECT_EQ(panel["indentLeft"], 4.0);
  EXPECT_FALSE(panel.contains("spaceAfter"));
}

}  // namespace
}  // namespace engine
