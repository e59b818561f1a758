// The text pencil: reading direction of the committed stroke, the slice of
// text that fits and auto-advance, the fill token and speed colours.
#include "canvas/view_tool_states.h"
#include "tests/canvas/text/text_rig.h"

namespace canvas::test {
namespace {

// Activates the text pencil on an empty 800 by 600 drawing and records what each finished stroke
// hands to the host. The tests set the pencil's text and options, drag across the canvas and
// inspect the recorded path data and text; the colour test reads the preview colour and the speed
// profile directly. The pencil's cursor into its text carries over from one stroke to the next, so
// the order of drags matters within a test.
class TextPencil : public TextRig {
 protected:
  void SetUp() override {
    load("", "0 0 800 600");
    v().setActiveTool("textpencil");
    v().callbacks.onNativeTextPencilStroke = [this](const std::string& d, const std::string& text,
                                                   const std::vector<std::string>& runs, const std::vector<double>&,
                                                   const std::vector<std::string>&, const std::string&, double,
                                                   double, const std::string& fill) {
      // Only the path data, the text, the runs and the fill are kept; the other arguments are left
      // unnamed because no test reads them.
      strokes.push_back({d, text, runs, fill});
    };
  }
  struct Stroke {
    std::string d, text;
    std::vector<std::string> runs;
    std::string fill;
  };
  std::vector<Stroke> strokes;
};

TEST_F(TextPencil, LeftwardStrokeIsCommittedLeftToRightVerticalOneAsDrawn) {
  v().setTextPencilText("reading direction");
  s.drag({400, 100}, {100, 110}, 0, 8);
  ASSERT_EQ(strokes.size(), 1u);
  // A result of 0 from rfind with position 0 means that the string starts with the prefix. The
  // drag ran from x 400 to x 100, so a path starting at 100 has been reversed.
  EXPECT_EQ(strokes[0].d.rfind("M100", 0), 0u) << strokes[0].d;
  // Puts the text back to its beginning, so that the second stroke has letters to set.
  v().resetTextPencilCursor();
  s.drag({200, 500}, {205, 200}, 0, 8);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[1].d.rfind("M200", 0), 0u) << "an upward stroke is not reversed: " << strokes[1].d;
}

TEST_F(TextPencil, AutoAdvanceContinuesAfterTheFirstSliceAndPerWordEndsOnAWord) {
  v().setTextPencilText("alpha beta gamma");
  v().textPencil().perWord = true;
  v().textPencil().fontSize = 20;
  // Long enough for "alpha" and part of "beta" (about 10 units a letter).
  s.drag({100, 300}, {185, 300}, 0, 6);
  ASSERT_EQ(strokes.size(), 1u);
  // A stroke of 85 units has room for about eight letters, "alpha be", and whole-word mode cuts
  // that back to the last complete word.
  EXPECT_EQ(strokes[0].text, "alpha");
  s.drag({100, 350}, {500, 350}, 0, 6);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[1].text.rfind("beta", 0), 0u) << "leading space skipped: " << strokes[1].text;
}

TEST_F(TextPencil, NothingIsCommittedWithoutText) {
  s.drag({100, 300}, {300, 300});
  EXPECT_TRUE(strokes.empty());
  EXPECT_EQ(v().textPencilCursor(), 0u);
}

TEST_F(TextPencil, FillTokenAndSpeedColours) {
  struct Case {
    std::optional<std::string> fill;
    std::uint32_t colour;
  };
  // Three digits are doubled, so #abc becomes AABBCC, and white space around the token is ignored.
  // A missing #, a digit outside hex or no fill at all gives opaque black.
  for (const Case& c : {Case{"#abc", 0xFFAABBCC}, Case{"abc", 0xFF000000}, Case{" #102030\n", 0xFF102030},
                        Case{std::nullopt, 0xFF000000}, Case{"#12345g", 0xFF000000}}) {
    v().textPencil().fillHex = c.fill;
    EXPECT_EQ(v().textPencilPreviewColor(), c.colour) << c.fill.value_or("<none>");
  }
  v().textPencil().colorBySpeed = true;
  v().textPencil().slowColorHex = "";
  v().textPencil().fastColorHex = "";
  v().textPencil().fillHex = "#00ff00";
  v().textPencil().speedMinScale = 2;
  v().textPencil().speedMaxScale = 1;
  // The samples lie 10 units and 0.1 seconds apart, which is 100 units per second at zoom 1.
  detail::ViewAccess::strokes(v()).points = {{0, 0}, {10, 0}, {20, 0}};
  detail::ViewAccess::strokes(v()).times = {0, 0.1, 0.2};
  svgscene::TextPencilOptions o = v().textPencilSpeedProfileForZoom(1);
  EXPECT_EQ(o.fillSlow, "#00ff00") << "an empty slow colour falls back to the fill";
  EXPECT_EQ(o.fillFast, "#FF3B30");
  EXPECT_DOUBLE_EQ(o.scaleMax, 2) << "the maximum is raised to the minimum";
  EXPECT_DOUBLE_EQ(o.sampleSpeeds[1], 100);
  // With neither a slow colour nor a fill to fall back on, the slow end becomes black.
  v().textPencil().fillHex.reset();
  o = v().textPencilSpeedProfileForZoom(1);
  EXPECT_EQ(o.fillSlow, "#000000");
}

}  // namespace
}  // namespace canvas::test
