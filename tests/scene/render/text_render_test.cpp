// Text elements drawn through the scene renderer: reference images (and a
// look beside rsvg-convert), statistics, text on a path and its fallbacks,
// gradient boxes, opacity layers, writing modes and non-scaling strokes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gfx/codec.h"
#include "render_test_util.h"
#include "tests/support/image_compare.h"
#include "tests/support/test_fonts.h"
#include "tests/support/test_support.h"

namespace svgscene {
namespace {

namespace fs = std::filesystem;
using tavelle::test::data_path;

class TextRender : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(tavelle::test::test_font_manager(), nullptr); }
  static std::string doc(const std::string& body) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='200' "
           "height='100'>" +
           body + "</svg>";
  }
  static int unresolved(const RenderStats& s, const char* key) {
    auto it = s.unresolved.find(key);
    return it == s.unresolved.end() ? 0 : it->second;
  }
  // Pixels of the image (premultiplied ARGB) whose alpha is above 0 in a box.
  static int inked(const gfx::Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if ((img.getColor(x, y) >> 24) != 0) ++n;
    return n;
  }
};

// ---------------------------------------------------------------------------
// Reference images

class TextReference : public TextRender, public ::testing::WithParamInterface<const char*> {};

TEST_P(TextReference, MatchesGolden) {
  const std::string name = GetParam();
  const std::string svg = tavelle::test::read_bytes(data_path("scene/text/" + name + ".svg"));
  const test::Rendered r = test::render_text(svg, 480, true);
  ASSERT_NE(r.image, nullptr);
  EXPECT_GE(r.stats.text_runs, 1);
  EXPECT_EQ(unresolved(r.stats, "text"), 0);
  EXPECT_TRUE(tavelle::test::matches_golden(*r.image, "scene/text/" + name + ".png", 2));
}

INSTANTIATE_TEST_SUITE_P(Text, TextReference, ::testing::Values("text_element", "text_on_path"));

// The straight-text document drawn by rsvg-convert over the same private
// fonts: glyph rasterisation differs in detail (hinting, anti-aliasing), so
// only gross disagreement fails: text in the wrong place, font or colour.
// (librsvg draws no textPath at all, so text on a path has no counterpart.)
TEST_F(TextRender, CloseToRsvg) {
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is not installed";
  const std::string name = "text_element";
  const fs::path in = data_path("scene/text/" + name + ".svg");
  tavelle::test::TempDir dir;
  const fs::path theirs = dir / "rsvg.png";
  const std::string cmd = "FONTCONFIG_FILE='" + data_path("fonts/fonts.conf").string() +
                          "' rsvg-convert -w 480 -b white -o '" + theirs.string() + "' '" + in.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto decoded = gfx::DecodeImage(tavelle::test::read_bytes(theirs));
  ASSERT_TRUE(decoded && *decoded);
  const gfx::Image& rsvg = **decoded;
  const test::Rendered ours = test::render_text(tavelle::test::read_bytes(in), 480, true);
  ASSERT_EQ(rsvg.width(), ours.image->width());
  ASSERT_EQ(rsvg.height(), ours.image->height());
  const tavelle::test::ImageDiff d = tavelle::test::compare_images(rsvg, *ours.image, 96);
  const int limit = rsvg.width() * rsvg.height() / 100;
  EXPECT_LE(d.differing_pixels, limit) << "max delta " << d.max_delta;
  if (d.differing_pixels > limit) {
    EXPECT_TRUE(tavelle::test::images_match(rsvg, *ours.image, 96, "rsvg_text_" + name));
  }
}

// ---------------------------------------------------------------------------
// Behaviour

TEST_F(TextRender, StraightTextCountsOneRunAndNothingUnresolved) {
  const test::Rendered r = test::render_text(doc("<text x='10' y='50' font-size='30'>Hi<tspan>!</tspan></text>"), 200);
  EXPECT_EQ(r.stats.text_runs, 1);
  EXPECT_EQ(r.stats.unresolved_total, 0);
  EXPECT_GT(inked(*r.image, 10, 20, 60, 52), 50);
  EXPECT_EQ(inked(*r.image, 100, 0, 200, 100), 0);
}

TEST_F(TextRender, UnsupportedWritingModeIsCountedAndDrawnHorizontally) {
  const test::Rendered vertical =
      test::render_text(doc("<text x='10' y='50' font-size='30' writing-mode='tb-rl'>Hi</text>"), 200);
  const test::Rendered plain = test::render_text(doc("<text x='10' y='50' font-size='30' writing-mode=' LR-TB '>Hi</text>"), 200);
  EXPECT_EQ(unresolved(vertical.stats, "text-advanced"), 1);
  EXPECT_EQ(unresolved(plain.stats, "text-advanced"), 0);
  EXPECT_EQ(vertical.stats.text_runs, 1);
  EXPECT_TRUE(tavelle::test::images_match(*plain.image, *vertical.image, 0, "writing_mode"));
}

TEST_F(TextRender, TextPathDrawsAlongThePathOnly) {
  const std::string path = "<path id='p' d='M10 80 L190 80' fill='none'/>";
  const test::Rendered r = test::render_text(
      doc(path + "<text x='10' y='30' font-size='20'>before<textPath href='#p' startOffset='50%'>On</textPath>"
                 "after</text>"),
      200);
  EXPECT_EQ(r.stats.text_runs, 1);
  EXPECT_EQ(inked(*r.image, 0, 0, 200, 50), 0);     // nothing at the text's x, y
  EXPECT_GT(inked(*r.image, 100, 60, 140, 81), 30);  // on the path from its middle
  EXPECT_EQ(inked(*r.image, 0, 55, 95, 100), 0);
}

TEST_F(TextRender, UnusableTextPathFallsBackToStraightText) {
  const char* cases[] = {
      "<text x='10' y='30' font-size='20'><textPath href='#missing'>On</textPath></text>",
      "<text x='10' y='30' font-size='20'><textPath>On</textPath></text>",
      "<path id='z' d='M5 5'/><text x='10' y='30' font-size='20'><textPath href='#z'>On</textPath></text>",
  };
  for (const char* body : cases) {
    const test::Rendered r = test::render_text(doc(body), 200);
    EXPECT_EQ(r.stats.text_runs, 0) << body;  // the textPath content itself is skipped and counted
    EXPECT_EQ(unresolved(r.stats, "text-advanced"), 1) << body;
  }
  const test::Rendered r = test::render_text(
      doc("<text x='10' y='30' font-size='20'>Out<textPath href='#missing'>On</textPath></text>"), 200);
  EXPECT_EQ(r.stats.text_runs, 1);
  EXPECT_GT(inked(*r.image, 10, 10, 60, 32), 30);
}

TEST_F(TextRender, GradientSpansAllTspansTogether) {
  // Four full blocks, two per tspan, under one left-to-right gradient: the
  // third block (first of the second tspan) is already mostly blue.
  const std::string body =
      "<defs><linearGradient id='g'><stop offset='0' stop-color='#ff0000'/><stop offset='1' stop-color='#0000ff'/>"
      "</linearGradient></defs>"
      "<text x='10' y='70' font-family='DejaVu Sans' font-size='40' fill='url(#g)'>\u2588\u2588"
      "<tspan fill='url(#g)'>\u2588\u2588</tspan></text>";
  const test::Rendered r = test::render_text(doc(body), 200);
  EXPECT_EQ(r.stats.gradients, 2);
  // The inked extent of the blocks along one row, in four equal parts.
  int left = -1, right = -1;
  for (int x = 0; x < 200; ++x)
    if ((r.image->getColor(x, 55) >> 24) == 0xFF) {
      if (left < 0) left = x;
      right = x;
    }
  ASSERT_GT(right - left, 60);
  auto at = [&](int i) { return r.image->getColor(left + (right - left) * (2 * i + 1) / 8, 55); };
  const gfx::Color first = at(0), third = at(2), last = at(3);
  EXPECT_GT(gfx::ColorGetR(first), gfx::ColorGetB(first));
  EXPECT_GT(gfx::ColorGetB(third), gfx::ColorGetR(third));
  EXPECT_GT(gfx::ColorGetB(last), gfx::ColorGetB(third));
}

TEST_F(TextRender, OpacityLayerExceptInOutlineMode) {
  const std::string body = doc("<text x='10' y='50' opacity='0.5'>A</text>");
  EXPECT_EQ(test::render_text(body, 200).stats.layers, 1);
  const test::Rendered outline = test::render_text(body, 200, false, [](SceneRenderer& r) { r.outline_ = true; });
  EXPECT_EQ(outline.stats.layers, 0);
  EXPECT_EQ(outline.stats.text_runs, 1);
}

TEST_F(TextRender, HiddenTextDrawsNothingAndCountsNoStroke) {
  const std::string stroke = " stroke='red' stroke-width='2' vector-effect='non-scaling-stroke'";
  const test::Rendered hidden =
      test::render_text(doc("<text x='10' y='50' visibility='hidden'" + stroke + ">A</text>"), 200);
  EXPECT_EQ(hidden.stats.text_runs, 0);
  EXPECT_EQ(hidden.stats.nonscaling_strokes, 0);
  EXPECT_EQ(inked(*hidden.image, 0, 0, 200, 100), 0);
  const test::Rendered shown = test::render_text(doc("<text x='10' y='50'" + stroke + ">A</text>"), 200);
  EXPECT_EQ(shown.stats.nonscaling_strokes, 1);
  EXPECT_EQ(shown.stats.text_runs, 1);
}

TEST_F(TextRender, NonScalingStrokeKeepsItsWidthUnderScaling) {
  // Stroke only, drawn at 4x: a non-scaling stroke of 1 stays about one
  // device pixel wide, a plain one grows to four.
  auto ink = [&](const char* extra) {
    const test::Rendered r = test::render_text(
        doc(std::string("<g transform='scale(4)'><text x='2' y='20' font-size='16' fill='none' stroke='black' "
                        "stroke-width='1'") +
            extra + ">I</text></g>"),
        200);
    return inked(*r.image, 0, 0, 200, 100);
  };
  EXPECT_GT(ink(""), ink(" vector-effect='non-scaling-stroke'") * 2);
}

}  // namespace
}  // namespace svgscene
