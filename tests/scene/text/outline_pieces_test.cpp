// Text outline pieces: glyph outlines, decoration rectangles, colour-glyph
// layers, anchor and chunk scale.
#include "scene/text/outline_pieces.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/core/gfx_bridge.h"
#include "scene/text/span_layout.h"
#include "scene/text/text_engine.h"
#include "tests/scene/text/fixture_fonts.h"
#include "tests/support/test_fonts.h"

namespace svgscene {
namespace {

using tavelle::test::kBareFamily;
using tavelle::test::kColrFamily;

// Fixture-font glyph metrics scale with the size, so the default of 100 gives round numbers: an A
// advances 70, with ink from 10 to 60 across and 70 high.
TextSpan span_of(const std::string& text, const char* family = kColrFamily, double size = 100) {
  TextSpan s;
  s.text = text;
  s.font.familyList = family;
  s.font.size = size;
  s.hasFill = true;
  return s;
}

// The anchor is 0 for start, 1 for middle and 2 for end; x is the point the anchor refers to and y
// the baseline, with y growing downwards.
TextChunk chunk_of(double x, double y, int anchor, std::vector<TextSpan> spans) {
  TextChunk c;
  c.x = x;
  c.y = y;
  c.anchor = anchor;
  c.spans = std::move(spans);
  return c;
}

gfx::Rect bounds(const GlyphPiece& p) { return to_sk_path(p.outline, 0).getBounds(); }

// Compares edges within 1e-4 because outlines pass through scaled floating-point coordinates;
// `what` names the rectangle when a test checks several.
void expect_rect(const gfx::Rect& r, double l, double t, double rr, double b, const char* what = "") {
  EXPECT_NEAR(r.left, l, 1e-4) << what;
  EXPECT_NEAR(r.top, t, 1e-4) << what;
  EXPECT_NEAR(r.right, rr, 1e-4) << what;
  EXPECT_NEAR(r.bottom, b, 1e-4) << what;
}

// Each test gets a new engine, but they share one font manager, which fixture_font_manager()
// builds once per process.
class OutlinePiecesTest : public ::testing::Test {
 protected:
  void SetUp() override { engine = std::make_unique<TextEngine>(tavelle::test::fixture_font_manager()); }
  std::unique_ptr<TextEngine> engine;
};

// An engine without a font manager, an empty chunk list, a chunk without spans and a chunk of
// collapsible blanks each give an empty list rather than an error.
TEST_F(OutlinePiecesTest, NothingWithoutFontsOrChunks) {
  TextEngine no_fonts(nullptr);
  EXPECT_TRUE(chunk_outline_pieces(no_fonts, {chunk_of(0, 0, 0, {span_of("A")})}).empty());
  EXPECT_TRUE(chunk_outline_pieces(*engine, {}).empty());
  EXPECT_TRUE(chunk_outline_pieces(*engine, {chunk_of(0, 0, 0, {}), chunk_of(0, 0, 0, {span_of("   ")})}).empty());
}

TEST_F(OutlinePiecesTest, GlyphsArePlacedOnTheBaselineWithIndices) {
  // The second chunk's first span is white space only: it is skipped but
  // keeps its index.
  const auto pieces = chunk_outline_pieces(
      *engine, {chunk_of(10, 100, 0, {span_of("A A")}), chunk_of(0, 300, 0, {span_of(" "), span_of("C")})});
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].chunk_index, 0);
  EXPECT_EQ(pieces[0].span_index, 0);
  // The pen starts at the chunk's x of 10 and the ink 10 further on, so the box runs from 20 to
  // 70. The second A's pen is at 10 + 70 + 50 = 130, hence 140 to 190.
  expect_rect(bounds(pieces[0]), 20, 30, 70, 100);
  // The blank gives no piece but advances by 50.
  expect_rect(bounds(pieces[1]), 140, 30, 190, 100);
  EXPECT_EQ(pieces[2].chunk_index, 1);
  EXPECT_EQ(pieces[2].span_index, 1);
  // C has a plain outline and a COLR record: the outline wins, in the text's fill.
  EXPECT_EQ(pieces[2].fill, "");
  EXPECT_EQ(pieces[2].outline.segs.front().type, SegType::move);
  EXPECT_EQ(pieces[2].outline.segs.back().type, SegType::close);
}

// A glyph with only colour layers gives one piece per layer, in paint order: three for B, then one
// for D. An empty fill means the layer takes the text's own fill, which is also the fallback for a
// palette index that cannot be resolved.
TEST_F(OutlinePiecesTest, ColourGlyphsSplitIntoLayers) {
  const auto pieces = chunk_outline_pieces(*engine, {chunk_of(0, 100, 0, {span_of("BD")})});
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0].fill, "#ff0000");
  EXPECT_EQ(pieces[0].opacity, "");
  expect_rect(bounds(pieces[0]), 0, 30, 70, 100);
  EXPECT_EQ(pieces[1].fill, "#0000ff");
  EXPECT_EQ(pieces[1].opacity, "0.502");
  EXPECT_EQ(pieces[2].fill, "");  // palette entry 0xFFFF
  EXPECT_EQ(pieces[2].opacity, "");
  EXPECT_EQ(pieces[3].fill, "");  // D: an entry beyond the palette
  expect_rect(bounds(pieces[3]), 80, 40, 130, 90);
}

// Alpha is written as a fraction of 255 with at most three decimals and no trailing zeros: 128 /
// 255 = 0.50196 becomes 0.502, and 51 / 255 becomes 0.2. Full opacity is the empty string, so
// fully transparent must be written as "0" to stay distinct.
TEST(LayerColourTexts, HexAndOpacity) {
  EXPECT_EQ(layer_fill_text(gfx::ColorSetARGB(255, 0xAB, 0x0C, 0xF0)), "#ab0cf0");
  EXPECT_EQ(layer_opacity_text(gfx::ColorSetARGB(255, 1, 2, 3)), "");
  EXPECT_EQ(layer_opacity_text(gfx::ColorSetARGB(128, 1, 2, 3)), "0.502");
  EXPECT_EQ(layer_opacity_text(gfx::ColorSetARGB(0, 1, 2, 3)), "0");
  EXPECT_EQ(layer_opacity_text(gfx::ColorSetARGB(51, 1, 2, 3)), "0.2");
}

TEST_F(OutlinePiecesTest, DecorationsFollowTheGlyphsInOrder) {
  TextSpan s = span_of("A", kColrFamily, 100);
  // Decoration is a bit set: 1 underline, 2 overline, 4 line-through. The line-through position is
  // the bottom edge of its bar: 30 above the baseline at 100 gives 70, and a thickness of 5 puts
  // the top at 65.
  s.decoration = 1 | 4;
  auto pieces = chunk_outline_pieces(*engine, {chunk_of(0, 100, 0, {s})});
  ASSERT_EQ(pieces.size(), 3u);
  expect_rect(bounds(pieces[1]), 0, 110, 70, 111, "underline: thickness 0 counts 1");
  expect_rect(bounds(pieces[2]), 0, 65, 70, 70, "line-through");

  // The pieces do not follow bit order: the overline has the middle bit but comes after the
  // line-through.
  s.decoration = 1 | 2 | 4;
  pieces = chunk_outline_pieces(*engine, {chunk_of(0, 100, 0, {s})});
  ASSERT_EQ(pieces.size(), 4u);
  expect_rect(bounds(pieces[3]), 0, 20, 70, 21, "overline at the ascent, last");

  // A font without underline metrics: 0.1 x size below, size / 16 thick.
  TextSpan bare = span_of("A", kBareFamily, 32);
  bare.decoration = 1;
  pieces = chunk_outline_pieces(*engine, {chunk_of(0, 100, 0, {bare})});
  ASSERT_EQ(pieces.size(), 2u);
  expect_rect(bounds(pieces[1]), 0, 103.2, 22.4, 105.2, "fallback underline");

  // A decorated span of blanks still gets its line.
  TextSpan blanks = span_of("x  y", kColrFamily, 10);
  blanks.text = " ";
  // Without this the single blank would collapse away and the span would be skipped, line
  // included. Kept, it advances 5 at size 10, which is the width of the underline.
  blanks.preserveSpace = true;
  blanks.decoration = 1;
  pieces = chunk_outline_pieces(*engine, {chunk_of(0, 100, 0, {blanks})});
  ASSERT_EQ(pieces.size(), 1u);
  expect_rect(bounds(pieces[0]), 0, 101, 5, 102);
}

// The anchor moves the pen start back by a share of the chunk's total advance, not of its ink: 200
// - 100 for end and 200 - 50 for middle.
TEST_F(OutlinePiecesTest, AnchorEndMovesTheLineStart) {
  // Total advance 100: "AA" at size 100 is 140, so use size 500/7.
  TextSpan s = span_of("AA", kColrFamily, 500.0 / 7.0);
  auto pieces = chunk_outline_pieces(*engine, {chunk_of(200, 100, 2, {s})});
  ASSERT_EQ(pieces.size(), 2u);
  // The first glyph's pen is at 100; its ink starts 100 units in.
  EXPECT_NEAR(bounds(pieces[0]).left, 100 + 100.0 / 14.0, 1e-3);
  pieces = chunk_outline_pieces(*engine, {chunk_of(200, 100, 1, {s})});
  EXPECT_NEAR(bounds(pieces[0]).left, 150 + 100.0 / 14.0, 1e-3);
}

TEST_F(OutlinePiecesTest, SpacingAndShiftMatchTheSpanLayout) {
  TextSpan a = span_of("A A", kColrFamily, 10);
  a.wordSpacing = 5;
  a.letterSpacing = 1;
  TextSpan b = span_of("A", kColrFamily, 10);
  // Mode 3 takes the shift as a plain length, and positive values raise the text: the ink box 43
  // to 50 becomes 39 to 46.
  b.baselineShiftMode = 3;
  b.baselineShift = 4;
  const auto pieces = chunk_outline_pieces(*engine, {chunk_of(0, 50, 0, {a, b})});
  ASSERT_EQ(pieces.size(), 3u);
  expect_rect(bounds(pieces[0]), 1, 43, 6, 50);
  // A (7) + 1, space (5) + 1 + 5: the second A's pen is at 19.
  expect_rect(bounds(pieces[1]), 20, 43, 25, 50);
  // The first span ends at 19 + 7 + 1 = 27; the raised A follows.
  expect_rect(bounds(pieces[2]), 28, 39, 33, 46);
}

// The first span's scales apply to the finished chunk about its anchor point, decorations
// included. With the anchor at (100, 100), ink from 110 to 160 halves to 105 to 130, the top goes
// from 30 to 100 - 2 x 70 = -40, and the underline 10 below lands 20 below, 2 thick.
TEST_F(OutlinePiecesTest, FirstSpanScaleNarrowsAboutTheAnchor) {
  TextSpan s = span_of("A", kColrFamily, 100);
  s.font.hScale = 0.5;
  s.font.vScale = 2;
  s.decoration = 1;
  auto pieces = chunk_outline_pieces(*engine, {chunk_of(100, 100, 0, {s})});
  ASSERT_EQ(pieces.size(), 2u);
  expect_rect(bounds(pieces[0]), 105, -40, 130, 100);
  expect_rect(bounds(pieces[1]), 100, 120, 135, 122);

  // A scale of zero or less counts as 1, so the glyph keeps its unscaled box instead of vanishing
  // or being mirrored.
  for (double ignored : {0.0, -1.0}) {
    s.font.hScale = ignored;
    s.font.vScale = 1;
    pieces = chunk_outline_pieces(*engine, {chunk_of(100, 100, 0, {s})});
    ASSERT_EQ(pieces.size(), 2u);
    expect_rect(bounds(pieces[0]), 110, 30, 160, 100);
  }
}

TEST_F(OutlinePiecesTest, RealFontsGiveClosedCurvedOutlines) {
  auto engine2 = std::make_unique<TextEngine>(tavelle::test::test_font_manager());
  const auto pieces = chunk_outline_pieces(*engine2, {chunk_of(0, 40, 0, {span_of("og", "DejaVu Sans", 30)})});
  ASSERT_EQ(pieces.size(), 2u);
  int quads = 0, closes = 0;
  for (const auto& seg : pieces[0].outline.segs) {
    quads += seg.type == SegType::quad;
    closes += seg.type == SegType::close;
  }
  EXPECT_GT(quads, 4);
  // The letter o has an outer and an inner contour, and each must end in its own close.
  EXPECT_EQ(closes, 2);
  EXPECT_GT(bounds(pieces[1]).bottom, 40);  // the descender of g
}

}  // namespace
}  // namespace svgscene
