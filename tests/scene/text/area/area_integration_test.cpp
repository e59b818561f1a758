// Area text end to end: the text editor rewrites an edited area text through
// the installed area layout (line nodes, wrap obstacles, character styles,
// the paragraph engine for frames that ask for it).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scene/core/writer.h"
#include "scene/text/area/area_lines.h"
#include "scene/text/area/paragraph_engine.h"
#include "scene/text/text_engine.h"
#include "tests/scene/text/area/area_test_util.h"
#include "tests/scene/text/editing_fixture.h"
#include "tests/support/test_fonts.h"

namespace svgscene {
namespace {

using testing::EditFixture;

// Installs both area layouts before each test and clears them afterwards. The hooks are set
// through free functions and so outlive the fixture; left in place, they would carry over into
// later tests.
class AreaIntegration : public ::testing::Test {
 protected:
  void SetUp() override { message = install_area_text_engines(); }
  void TearDown() override {
    set_area_thread_layouter(nullptr);
    uninstall_paragraph_engine();
  }
  // Serializes the direct children only, one per output line, so a nested styled tspan stays
  // inside the entry of its text line.
  std::string children_markup(const EditFixture& f) const {
    std::string out;
    for (const Node& c : f.text().children) out += serialize_node(c) + "\n";
    return out;
  }
  std::string message;
};

TEST_F(AreaIntegration, StartUpInstallsBothLayouts) {
  EXPECT_EQ(message,
            "[NORV-1314] Area-text Paragraph engine (skparagraph) available; used only by boxes carrying "
            "data-norv-para-engine=\"skia\".");
  EXPECT_TRUE(area_layout_engine_installed());
  EXPECT_TRUE(static_cast<bool>(area_thread_layouter()));
}

TEST_F(AreaIntegration, TypingRewritesTheLines) {
  // At half an em per character, "aaa b<b" is 70 px wide in a 60 px frame, so it breaks at the
  // blank. The baselines are 7 + 16 = 23 and, one 24 px line further, 47.
  EditFixture f(R"(<svg><text id="t" x="5" y="7" font-size="20" data-norv-area="60,100" data-norv-text="aaa"><tspan>aaa</tspan></text></svg>)");
  const std::string original = f.bytes();
  {
    TextEditor ed(f.scene, f.text_id);
    ed.areaMeasure_ = area_test::half_em_measure();
    testing::type_text(ed, 3, " b<b");
    EXPECT_EQ(get_attr(f.text(), "data-norv-text"), "aaa b&lt;b");
    EXPECT_EQ(children_markup(f),
              "<tspan x=\"5\" y=\"23\" xml:space=\"preserve\">aaa</tspan>\n"
              "<tspan x=\"5\" y=\"47\" xml:space=\"preserve\">b&lt;b</tspan>\n");
  }
  // One undo has to take back the whole typed run, line nodes included, down to the exact original
  // bytes.
  f.scene.undo();
  EXPECT_EQ(f.bytes(), original);
}

TEST_F(AreaIntegration, WrapTargetsAndCharacterStylesReachTheLines) {
  // The rect covers x 0 to 100 in the first line's band (0 to 24), so the line starts at x = 100,
  // where the 50 px text fits.
  EditFixture f(R"(<svg><text id="t" font-size="20" data-norv-area="200,100" data-norv-wrap-targets="r" data-norv-text="ab cd"/>)"
                R"(<rect id="r" width="100" height="10"/></svg>)");
  TextEditor ed(f.scene, f.text_id);
  ed.areaMeasure_ = area_test::half_em_measure();
  // The range is end-exclusive: 3 to 5 covers "cd" and leaves "ab " unstyled.
  ASSERT_TRUE(ed.applyCharStyle(3, 5, {{"fw", "bold"}}));
  EXPECT_EQ(children_markup(f),
            "<tspan x=\"100\" y=\"16\" xml:space=\"preserve\">ab <tspan style=\"font-weight:bold;\" "
            "xml:space=\"preserve\">cd</tspan></tspan>\n");
}

TEST_F(AreaIntegration, ParagraphEngineOnlyForSkiaFrames) {
  auto engine = std::make_unique<TextEngine>(tavelle::test::test_font_manager());
  // Holds the engine by reference, so the engine is declared outside the loop and outlives each
  // editor.
  auto measure = [&](const std::string& s, const AreaFont& font) {
    TextFont t;
    t.familyList = font.family;
    t.size = font.size;
    return engine->measure(s, t).advance;
  };
  struct Case {
    const char* value;
    bool stretched;
  };
  // The value is matched case-sensitively: "Skia" gets the built-in lines, just like an empty
  // value.
  for (const Case& c : {Case{"skia", true}, Case{"Skia", false}, Case{"", false}}) {
    SCOPED_TRACE(c.value);
    EditFixture f(std::string(R"(<svg><text font-family="DejaVu Sans" font-size="16" data-norv-area="150,200" )") +
                  R"(data-norv-align="jl" data-norv-para-engine=")" + c.value +
                  R"(" data-norv-text="a justified paragraph of several words"/></svg>)");
    TextEditor ed(f.scene, f.text_id);
    ed.areaMeasure_ = measure;
    ed.ensureSession();
    // Writes the lines without any edit having been made.
    ed.writeBack();
    // With a single line, the first child would also be the last, and the two textLength checks
    // would contradict each other for "skia".
    ASSERT_GE(f.text().children.size(), 2u);
    EXPECT_EQ(find_attr(f.text().children[0], "textLength") != nullptr, c.stretched);
    // Under "jl" the paragraph's last line keeps its natural width, even with the engine.
    EXPECT_EQ(find_attr(f.text().children.back(), "textLength"), nullptr);
    // The frame keeps asking for the engine: the stored value is untouched.
    EXPECT_EQ(get_attr(f.text(), "data-norv-para-engine"), c.value);
  }
}

}  // namespace
}  // namespace svgscene
