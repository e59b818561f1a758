// The area line breaker with the real shaper on the test fonts: every line
// fits its width when measured as a whole, and the drawn layouts (frames in
// grey, wrap obstacles in pink, each laid-out line drawn at its place) match
// reference images kept beside these tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/surface.h"
#include "scene/text/area/area_layout.h"
#include "scene/text/area/paragraph_engine.h"
#include "scene/text/text_engine.h"
#include "tests/scene/text/area/area_test_util.h"
#include "tests/support/image_compare.h"
#include "tests/support/test_fonts.h"

namespace svgscene {
namespace {

// Lays out short texts with the real text engine and checks the lines both as numbers and as
// pictures. Each test passes a measuring function to the layout, puts the returned lines with
// their frame and settings into a Frame, and hands that to the width check and to the drawing.
// Measuring and drawing share one engine, so the widths used for breaking belong to the glyphs
// that are drawn. The last test also installs the paragraph engine and takes it out again after
// its final layout.
constexpr gfx::Color kInk = gfx::ColorSetARGB(255, 20, 40, 160);

class AreaReference : public ::testing::Test {
 protected:
  void SetUp() override { engine = std::make_unique<TextEngine>(tavelle::test::test_font_manager()); }

  // Copies just the family and the size. A test that sets weight, style or spacing would see no
  // effect here, neither in the measured widths nor in the picture.
  TextFont font_of(const AreaFont& f) const {
    TextFont t;
    t.familyList = f.family;
    t.size = f.size;
    return t;
  }

  // The returned function holds a pointer to the fixture, so it must not be kept beyond the test
  // that made it.
  AreaMeasureFn measure() {
    return [this](const std::string& s, const AreaFont& f) { return engine->measure(s, font_of(f)).advance; };
  }

  struct Frame {
    AreaFrame rect;
    AreaAttrs attrs;
    std::vector<AreaLine> lines;
  };

  // Obstacles and outlines are painted frame by frame, while the text of all frames is gathered
  // and drawn in one call at the end, so it lies on top of them.
  gfx::ImagePtr draw(const std::vector<Frame>& frames, int width, int height) {
    auto surface = gfx::Surface::MakeRaster(width, height);
    gfx::Canvas* canvas = surface->getCanvas();
    canvas->clear(gfx::kColorWhite);
    std::vector<TextChunk> chunks;
    for (const Frame& f : frames) {
      gfx::Paint pink(gfx::ColorSetARGB(255, 250, 210, 210));
      for (const AreaObstacle& o : area_obstacles_of(f.attrs)) {
        canvas->drawRect(gfx::Rect::MakeXYWH(o.x, o.y, o.width, o.height), pink);
      }
      gfx::Paint grey(gfx::ColorSetARGB(255, 150, 150, 150));
      grey.setStyle(gfx::Paint::Style::kStroke);
      grey.setStrokeWidth(1);
      // The half-unit shift puts the one-unit stroke on whole pixels: for x 10 and width 220 the
      // sides are centred at 10.5 and 229.5 and cover pixels 10 and 229, inside the frame.
      canvas->drawRect(gfx::Rect::MakeXYWH(f.rect.x + 0.5, f.rect.y + 0.5, f.rect.width - 1, f.rect.height - 1), grey);
      for (const AreaLine& l : f.lines) {
        TextChunk c;
        c.x = l.x;
        c.y = l.y;
        // An empty anchor falls through to 0, the start of the line.
        c.anchor = l.anchor == "middle" ? 1 : l.anchor == "end" ? 2 : 0;
        TextSpan s;
        s.text = l.text;
        s.font = font_of(area_font_of(f.attrs));
        s.preserveSpace = true;
        s.hasFill = true;
        s.fill = gfx::Paint(kInk);
        s.fill.setAntiAlias(true);
        c.spans.push_back(s);
        chunks.push_back(c);
      }
    }
    engine->draw_chunks(canvas, chunks);
    return surface->makeImageSnapshot();
  }

  // Every line with more than one code point fits its frame's content width.
  void expect_lines_fit(const Frame& f) {
    // Obstacles are not subtracted, so this limit is the full content width.
    const double cw = f.rect.width - f.attrs.inset_left - f.attrs.inset_right;
    for (const AreaLine& l : f.lines) {
      std::string visible = l.text;
      while (!visible.empty() && visible.back() == ' ') visible.pop_back();
      // A single character has to be placed even when it is wider than the frame, so it is exempt.
      if (area_test::code_points(visible) <= 1) continue;
      EXPECT_LE(engine->measure(visible, font_of(area_font_of(f.attrs))).advance, cw + 1e-9) << l.text;
    }
  }

  std::unique_ptr<TextEngine> engine;
};

// The automatic leading follows from the size: 16 gives 19.2 and 15 gives 18.
AreaAttrs sans(double size) {
  AreaAttrs a = area_test::attrs_of(size);
  a.font_family = "DejaVu Sans";
  return a;
}

std::string golden(const char* name) { return std::string("../scene/text/area/reference/") + name + ".png"; }

const char* const kText =
    "Area text flows inside its frame, breaks between words and keeps every line within the width.";

TEST_F(AreaReference, SingleFrames) {
  struct Case {
    // Also the file name of the reference image, so a renamed case needs its image renamed too.
    const char* name;
    std::string text;
    AreaFrame rect;
    AreaAttrs attrs;
    bool overflow;
  };
  std::vector<Case> cases;
  cases.push_back({"hard_breaks", "First line\nSecond\n\nAfter an empty one", {10, 10, 220, 130}, sans(16), false});
  {
    AreaAttrs a = sans(16);
    a.hyphenate = true;
    cases.push_back({"hyphenation", "Hyphenation breaks extraordinarily lengthy compositions", {10, 10, 150, 130}, a, false});
  }
  {
    AreaAttrs a = sans(14);
    // Obstacles use the same coordinates as the frame: this one covers its upper left corner, and
    // the next ends at x 250, the frame's right edge.
    a.wrap_shapes.push_back(area_wrap_shape_of({10, 10, 90, 60}));
    a.wrap_shapes.push_back(area_wrap_shape_of({150, 90, 100, 50}));
    cases.push_back({"obstacles", kText, {10, 10, 240, 160}, a, false});
  }
  {
    AreaAttrs a = sans(16);
    a.valign = "bottom";
    a.align = "c";
    // The text's lower limit becomes 10 + 130 - 10 = 130 instead of the frame's bottom at 140.
    a.inset_bottom = 10;
    cases.push_back({"valign_bottom", "Two centred\nlines", {10, 10, 220, 130}, a, false});
  }
  {
    AreaAttrs a = sans(16);
    a.align = "r";
    cases.push_back({"overflow", kText, {10, 10, 200, 70}, a, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AreaReflow r = layout_area_text(c.text, c.rect, c.attrs, measure(), nullptr);
    EXPECT_EQ(r.overflow, c.overflow);
    const Frame f{c.rect, c.attrs, r.lines};
    // The full width says nothing about the narrower room beside an obstacle, so that case relies
    // on its image.
    if (c.attrs.wrap_shapes.empty()) expect_lines_fit(f);
    EXPECT_TRUE(tavelle::test::matches_golden(*draw({f}, 260, 180), golden(c.name)));
  }
}

TEST_F(AreaReference, ThreadOfThreeFrames) {
  const std::vector<AreaFrame> rects = {{10, 10, 150, 42}, {170, 10, 150, 42}, {330, 10, 150, 42}};
  const std::vector<AreaAttrs> attrs(3, sans(15));
  const AreaThreadLayout t = layout_area_thread(kText, rects, attrs, measure(), nullptr);
  ASSERT_EQ(t.frames.size(), 3u);
  EXPECT_FALSE(t.overflow);
  std::vector<Frame> frames;
  std::string joined;
  for (std::size_t i = 0; i < 3; ++i) {
    frames.push_back({rects[i], attrs[i], t.frames[i].lines});
    expect_lines_fit(frames.back());
    // Each frame's text is the rest of the thread's text.
    EXPECT_EQ(kText + std::string(kText).size() - t.frames[i].text.size(), t.frames[i].text);
    for (const AreaLine& l : t.frames[i].lines) {
      if (l.text.empty()) continue;
      // Line texts come without the space at which they were broken. Putting one back between
      // lines restores the text, which works because it has single spaces and no hyphenation.
      joined += joined.empty() ? l.text : " " + l.text;
    }
  }
  EXPECT_EQ(joined, kText);
  // Proves that the text really reaches the third frame, which an unset overflow flag alone would
  // not show.
  EXPECT_FALSE(t.frames[2].lines.at(0).text.empty());
  EXPECT_TRUE(tavelle::test::matches_golden(*draw(frames, 490, 80), golden("thread")));
}

TEST_F(AreaReference, ParagraphEngineLaysOutWhereAskedAndDeclinesFirstLineIndents) {
  ASSERT_TRUE(paragraph_engine_available());
  install_paragraph_engine();
  AreaAttrs a = sans(16);
  a.para_engine_skia = true;
  a.align = "jl";
  const AreaFrame rect{10, 10, 220, 160};
  const AreaReflow r = layout_area_text(kText, rect, a, measure(), nullptr);
  ASSERT_GE(r.lines.size(), 3u);
  // Justified lines are stretched to the width; the last line is not.
  for (std::size_t i = 0; i + 1 < r.lines.size(); ++i) EXPECT_DOUBLE_EQ(r.lines[i].justifyWidth, 220) << i;
  EXPECT_DOUBLE_EQ(r.lines.back().justifyWidth, 0);
  Frame f{rect, a, r.lines};
  expect_lines_fit(f);

  // A first-line indent makes the engine decline: the own line breaker
  // takes over and stretches nothing.
  a.indent_first = 10;
  const AreaReflow own = layout_area_text(kText, rect, a, measure(), nullptr);
  for (const AreaLine& l : own.lines) EXPECT_DOUBLE_EQ(l.justifyWidth, 0);
  // The frame's left edge at 10 plus the indent of 10.
  EXPECT_DOUBLE_EQ(own.lines.at(0).x, 20);
  uninstall_paragraph_engine();
}

}  // namespace
}  // namespace svgscene
