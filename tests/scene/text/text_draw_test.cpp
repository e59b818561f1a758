// Drawing text chunks onto a gfx surface: draw records, anchor, chunk scale,
// decorations, the canvas state, shaping reuse and reference images of
// Latin, Arabic, Hebrew, mixed-direction and decorated text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/surface.h"
#include "scene/text/positioned_text.h"
#include "scene/text/text_engine.h"
#include "tests/scene/text/fixture_fonts.h"
#include "tests/support/image_compare.h"
#include "tests/support/test_fonts.h"
#include "util/concat.h"

namespace svgscene {
namespace {

// Opaque, and different from both black and the red stroke used below, so an exact colour
// comparison tells which paint reached a pixel.
constexpr gfx::Color kTextDrawInk = gfx::ColorSetARGB(255, 20, 40, 160);

TextSpan text_draw_span_of(const std::string& text, const char* family, double size) {
  TextSpan s;
  s.text = text;
  s.font.familyList = family;
  s.font.size = size;
  s.hasFill = true;
  s.fill = gfx::Paint(kTextDrawInk);
  s.fill.setAntiAlias(true);
  return s;
}

// x and y give the anchor point on the baseline. The anchor value places the text against x: 0
// starts it there, 1 centres it and 2 ends it there.
TextChunk text_draw_chunk_of(double x, double y, int anchor, std::vector<TextSpan> spans) {
  TextChunk c;
  c.x = x;
  c.y = y;
  c.anchor = anchor;
  c.spans = std::move(spans);
  return c;
}

// Columns of a row that hold any ink.
std::pair<int, int> ink_columns(gfx::Surface& s, int row) {
  // Stays -1 for a row without ink, so an empty row gives {-1, -1} instead of a plausible column.
  int first = -1, last = -1;
  for (int x = 0; x < s.width(); ++x) {
    if (gfx::ColorGetA(s.getColor(x, row)) > 128) {
      if (first < 0) first = x;
      // Overwritten at each inked column, so the result is the outermost pair and says nothing of
      // gaps between them. A test that cares about a gap has to sample a pixel inside it.
      last = x;
    }
  }
  return {first, last};
}

// gtest runs SetUp before each test, so a test gets new engines. engine draws with the test fonts
// such as DejaVu Sans; fixtures draws with the fixture fonts, whose simple outlines and round
// metrics let expected pixels be worked out by hand.
class TextDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<TextEngine>(tavelle::test::test_font_manager());
    fixtures = std::make_unique<TextEngine>(tavelle::test::fixture_font_manager());
  }
  std::unique_ptr<TextEngine> engine;
  std::unique_ptr<TextEngine> fixtures;
};

TEST_F(TextDrawTest, CountsOneRecordPerDrawnSpan) {
  auto surface = gfx::Surface::MakeRaster(200, 60);
  gfx::Canvas* canvas = surface->getCanvas();
  // Compared after the draws below: a save left behind would carry a chunk's transform or clip
  // into whatever is drawn next.
  const int saves = canvas->getSaveCount();
  std::vector<TextChunk> chunks = {
      text_draw_chunk_of(0, 40, 0, {}),                                                        // no spans
      text_draw_chunk_of(0, 40, 0, {text_draw_span_of("  ", "DejaVu Sans", 20), text_draw_span_of("\n", "DejaVu Sans", 20)}),  // white space only
  };
  EXPECT_EQ(engine->draw_chunks(canvas, chunks), 0);
  EXPECT_EQ(canvas->getSaveCount(), saves);

  chunks.push_back(text_draw_chunk_of(5, 40, 0, {text_draw_span_of("Two", "DejaVu Sans", 20), text_draw_span_of(" spans", "DejaVu Serif", 20)}));
  TextSpan spaced = text_draw_span_of("ls", "DejaVu Sans", 20);
  spaced.letterSpacing = 1;
  spaced.font.hScale = 1.5;
  chunks.push_back(text_draw_chunk_of(150, 40, 0, {spaced}));
  // The two blank chunks are still in the list and add 0; the chunk with two spans adds 2 and the
  // spaced one 1.
  EXPECT_EQ(engine->draw_chunks(canvas, chunks), 3);
  EXPECT_EQ(canvas->getSaveCount(), saves);

  EXPECT_EQ(engine->draw_chunks(nullptr, chunks), 0);
  TextEngine no_fonts(nullptr);
  EXPECT_EQ(no_fonts.draw_chunks(canvas, chunks), 0);
}

TEST_F(TextDrawTest, AnchorMovesTheChunkByItsAdvance) {
  // One A of the fixture font at size 100: advance 70, ink from 10 to 60.
  struct Case {
    int anchor;
    int left;
  };
  // The left ink edge is 150 minus the anchored share of the advance plus 10: 150 + 10 = 160, 150
  // - 35 + 10 = 125, 150 - 70 + 10 = 90. The unknown anchor 7 gives the same 160 as anchor 0.
  const Case cases[] = {{0, 160}, {1, 125}, {2, 90}, {7, 160}};
  for (const auto& c : cases) {
    auto surface = gfx::Surface::MakeRaster(300, 100);
    fixtures->draw_chunks(surface->getCanvas(), {text_draw_chunk_of(150, 90, c.anchor, {text_draw_span_of("A", tavelle::test::kColrFamily, 100)})});
    const auto [first, last] = ink_columns(*surface, 50);
    EXPECT_EQ(first, c.left) << c.anchor;
    // Ink from 10 to 60 is 50 columns wide, so the last one is 49 after the first.
    EXPECT_EQ(last, c.left + 49) << c.anchor;
  }
}

TEST_F(TextDrawTest, FirstSpanScaleStretchesTheWholeChunkAboutItsAnchor) {
  TextSpan a = text_draw_span_of("A", tavelle::test::kColrFamily, 100);
  a.font.hScale = 2;
  TextSpan b = text_draw_span_of("A", tavelle::test::kColrFamily, 100);
  b.font.hScale = 0.25;  // ignored
  auto surface = gfx::Surface::MakeRaster(400, 100);
  // With the anchor at 20 the first inked column is 20 + 20 = 40 and the last 20 + 260 - 1 = 279.
  // Using the second span's 0.25 for its own glyph would move the right edge.
  fixtures->draw_chunks(surface->getCanvas(), {text_draw_chunk_of(20, 90, 0, {a, b})});
  // Glyphs at 10..60 and 80..130 from the anchor, doubled: 20..120 and 160..260.
  EXPECT_EQ(ink_columns(*surface, 50), (std::pair<int, int>{40, 279}));
  // Column 150 is 130 from the anchor, in the gap between the glyphs at 120 to 160. ink_columns
  // would miss a filled gap, so it is sampled here.
  EXPECT_EQ(gfx::ColorGetA(surface->getColor(150, 50)), 0u);
}

TEST_F(TextDrawTest, DecorationsWithoutPaintsAreBlack) {
  TextSpan s = text_draw_span_of("A", tavelle::test::kColrFamily, 100);
  s.hasFill = false;
  // A bit set: 1 is underline, 2 overline and 4 strike-out, so one span can carry the three
  // together.
  s.decoration = 1 | 2 | 4;
  auto surface = gfx::Surface::MakeRaster(200, 140);
  EXPECT_EQ(fixtures->draw_chunks(surface->getCanvas(), {text_draw_chunk_of(10, 100, 0, {s})}), 1);
  // No glyph ink; underline 10 below the baseline, 1 high (the font's
  // thickness is 0), strike-out 30 above at 5 high, overline at the ascent.
  EXPECT_EQ(gfx::ColorGetA(surface->getColor(45, 80)), 0u);
  EXPECT_EQ(surface->getColor(40, 110), gfx::kColorBlack);
  EXPECT_EQ(gfx::ColorGetA(surface->getColor(40, 112)), 0u);
  EXPECT_EQ(surface->getColor(40, 67), gfx::kColorBlack);
  EXPECT_EQ(surface->getColor(40, 20), gfx::kColorBlack);
  // The line spans the advance, 10 to 80, and not just the ink of the A, which would cover 20 to
  // 70.
  EXPECT_EQ(ink_columns(*surface, 110), (std::pair<int, int>{10, 79}));
}

TEST_F(TextDrawTest, DecorationsFollowBaselineShiftAndFillColour) {
  TextSpan s = text_draw_span_of("AA", tavelle::test::kColrFamily, 20);  // ascent -16, descent 4
  s.decoration = 1;
  s.baselineShiftMode = 1;  // raised by 10
  auto surface = gfx::Surface::MakeRaster(100, 60);
  fixtures->draw_chunks(surface->getCanvas(), {text_draw_chunk_of(0, 40, 0, {s})});
  // Underline 2 below the raised baseline (30), 1 high.
  EXPECT_EQ(surface->getColor(20, 32), kTextDrawInk);
  EXPECT_EQ(gfx::ColorGetA(surface->getColor(20, 42)), 0u);
  // The glyph bottom sits on the raised baseline.
  EXPECT_EQ(surface->getColor(5, 29), kTextDrawInk);
  // Row 31 is between the raised baseline at 30 and the underline at 32, so ink here would mean
  // the glyph was raised less than the line.
  EXPECT_EQ(gfx::ColorGetA(surface->getColor(5, 31)), 0u);
}

TEST_F(TextDrawTest, StrokeDrawsOverFill) {
  TextSpan s = text_draw_span_of("A", tavelle::test::kColrFamily, 100);
  s.hasStroke = true;
  s.stroke = gfx::Paint(gfx::ColorSetARGB(255, 200, 0, 0));
  s.stroke.setStyle(gfx::Paint::Style::kStroke);
  s.stroke.setStrokeWidth(6);
  auto surface = gfx::Surface::MakeRaster(120, 100);
  // The 6 wide stroke is centred on the outline, so at the left edge, x 10, it covers 7 to 13. The
  // sampled column 10 lies inside the filled area as well, so it turns red only if the stroke is
  // painted after the fill.
  fixtures->draw_chunks(surface->getCanvas(), {text_draw_chunk_of(0, 90, 0, {s})});
  EXPECT_EQ(surface->getColor(10, 50), gfx::ColorSetARGB(255, 200, 0, 0));  // on the edge
  EXPECT_EQ(surface->getColor(35, 50), kTextDrawInk);                                // inside
}

TEST_F(TextDrawTest, RedrawReusesShaping) {
  std::vector<TextChunk> chunks = {text_draw_chunk_of(5, 40, 0, {text_draw_span_of("Shaped once", "DejaVu Sans", 20)})};
  TextSpan deco = text_draw_span_of("and decorated", "DejaVu Serif", 20);
  deco.decoration = 1;
  deco.smallCaps = true;
  chunks.push_back(text_draw_chunk_of(5, 80, 0, {deco}));
  auto first = gfx::Surface::MakeRaster(200, 100);
  engine->draw_chunks(first->getCanvas(), chunks);
  // The counters add up over draws, so the figures are taken between the two draws. Equal misses
  // afterwards mean the second draw shaped nothing anew; more hits mean it did ask the cache.
  const ShapeCacheStats before = engine->shape_cache_stats();
  EXPECT_GT(before.misses, 0u);
  auto second = gfx::Surface::MakeRaster(200, 100);
  engine->draw_chunks(second->getCanvas(), chunks);
  const ShapeCacheStats after = engine->shape_cache_stats();
  EXPECT_EQ(after.misses, before.misses);
  EXPECT_GT(after.hits, before.hits);
  EXPECT_TRUE(tavelle::test::images_match(*first->makeImageSnapshot(), *second->makeImageSnapshot(), 0, "redraw"));
}

TEST_F(TextDrawTest, CachedShapingMeasuresTheSame) {
  TextFont f;
  f.familyList = "DejaVu Sans";
  f.size = 17;
  const std::string text = "Mixed \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D text";
  const MeasuredText a = engine->measure(text, f);
  const MeasuredText b = engine->measure(text, f);
  ASSERT_EQ(a.graphemes.size(), b.graphemes.size());
  for (std::size_t i = 0; i < a.graphemes.size(); ++i) {
    EXPECT_EQ(a.graphemes[i].x0, b.graphemes[i].x0);
    EXPECT_EQ(a.graphemes[i].x1, b.graphemes[i].x1);
  }
  EXPECT_EQ(a.advance, b.advance);
  EXPECT_GE(engine->shape_cache_stats().hits, 1u);
  // Another size is another entry.
  const auto entries = engine->shape_cache_stats().entries;
  f.size = 18;
  engine->measure(text, f);
  EXPECT_EQ(engine->shape_cache_stats().entries, entries + 1);
}

TEST_F(TextDrawTest, ShapingCacheKeepsTheMostRecentTexts) {
  TextFont f;
  f.familyList = "DejaVu Sans";
  f.size = 12;
  // More texts than the cache holds: w0 to w4 must have made room by the end of the loop, and the
  // entry count stays at the limit.
  const std::size_t n = ShapeCache::kMaxEntries + 5;
  for (std::size_t i = 0; i < n; ++i) engine->measure(kb::concat("w", std::to_string(i)), f);
  EXPECT_EQ(engine->shape_cache_stats().entries, ShapeCache::kMaxEntries);
  const auto misses = engine->shape_cache_stats().misses;
  // Checked before w0, because measuring w0 is itself a miss and would raise the counter that this
  // check compares.
  engine->measure("w" + std::to_string(n - 1), f);  // recent: kept
  EXPECT_EQ(engine->shape_cache_stats().misses, misses);
  engine->measure("w0", f);  // oldest: evicted
  EXPECT_EQ(engine->shape_cache_stats().misses, misses + 1);
}

// ---------------------------------------------------------------------------
// Reference images
// ---------------------------------------------------------------------------

struct GoldenCase {
  const char* name;
  int width;
  std::vector<TextChunk> chunks;
};

std::vector<GoldenCase> golden_cases() {
  std::vector<GoldenCase> out;
  out.push_back({"latin", 360, {text_draw_chunk_of(10, 40, 0, {text_draw_span_of("Tavelle sets type: fi, AV, \xC3\xA9t\xC3\xA9", "DejaVu Serif", 22)})}});
  out.push_back({"arabic", 300,
                 {text_draw_chunk_of(290, 40, 2, {text_draw_span_of("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85", "DejaVu Sans", 26)})}});
  out.push_back({"hebrew", 300,
                 {text_draw_chunk_of(290, 40, 2, {text_draw_span_of("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", "DejaVu Sans", 26)})}});
  out.push_back({"mixed", 400,
                 {text_draw_chunk_of(200, 40, 1,
                           {text_draw_span_of("abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123 ", "DejaVu Sans", 22),
                            text_draw_span_of("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 xyz", "DejaVu Serif", 22)})}});
  {
    TextSpan under = text_draw_span_of("under", "Liberation Sans", 22);
    under.decoration = 1;
    TextSpan over = text_draw_span_of(" over", "Liberation Serif", 22);
    over.decoration = 2;
    over.fill = gfx::Paint(gfx::ColorSetARGB(255, 180, 30, 30));
    TextSpan strike = text_draw_span_of(" strike", "DejaVu Sans", 22);
    strike.decoration = 4;
    strike.letterSpacing = 2;
    TextSpan caps = text_draw_span_of(" Small Caps", "DejaVu Serif", 22);
    caps.smallCaps = true;
    caps.decoration = 1;
    TextSpan sup = text_draw_span_of("2", "DejaVu Sans", 22);
    sup.baselineShiftMode = 1;
    sup.decoration = 1;
    TextSpan stroked = text_draw_span_of("Outline", "DejaVu Sans", 30);
    stroked.hasFill = false;
    stroked.hasStroke = true;
    stroked.stroke = gfx::Paint(gfx::ColorSetARGB(255, 0, 120, 0));
    stroked.stroke.setStyle(gfx::Paint::Style::kStroke);
    stroked.stroke.setStrokeWidth(1);
    stroked.stroke.setAntiAlias(true);
    stroked.decoration = 4;
    stroked.wordSpacing = 8;
    TextSpan upper = text_draw_span_of(" words apart", "DejaVu Sans", 18);
    upper.textTransform = 1;
    upper.wordSpacing = 8;
    // The second chunk has its baseline at 85, which would fall outside the 60 high surface of the
    // other cases; ReferenceImages therefore uses 100 for this name.
    out.push_back({"decorations", 420,
                   {text_draw_chunk_of(10, 40, 0, {under, over, strike, caps, sup}), text_draw_chunk_of(10, 85, 0, {stroked, upper})}});
  }
  return out;
}

TEST_F(TextDrawTest, ReferenceImages) {
  for (const GoldenCase& c : golden_cases()) {
    // c.name is a char pointer; the std::string makes this compare the characters instead of the
    // addresses.
    auto surface = gfx::Surface::MakeRaster(c.width, c.name == std::string("decorations") ? 100 : 60);
    surface->getCanvas()->clear(gfx::kColorWhite);
    EXPECT_GT(engine->draw_chunks(surface->getCanvas(), c.chunks), 0) << c.name;
    EXPECT_TRUE(tavelle::test::matches_golden(*surface->makeImageSnapshot(),
                                              std::string("scene/text/") + c.name + ".png"))
        << c.name;
  }
}

// Stem darkening pushes the edges of a mirrored glyph out like those of the
// glyph as the font draws it: the darkened fill of a run keeps one
// orientation, so neither glyph comes out thinner.
TEST(PositionedTextDarkening, MirroredGlyphDarkensLikeTheOthers) {
  gfx::TypefacePtr face = tavelle::test::test_font_manager()->matchFamilyStyle("DejaVu Sans", gfx::FontStyle());
  ASSERT_NE(face, nullptr);
  // The text and its layout are built by hand, skipping layout_positioned_text, so that the third
  // glyph can be given a mirroring matrix.
  PositionedText t;
  t.text = "l";
  PositionedRun& run = t.runs.emplace_back();
  run.end = 1;
  run.span.hasFill = true;
  run.span.fill = gfx::Paint(gfx::kColorBlack);
  run.span.fill.setAntiAlias(true);
  PositionedLayout layout;
  const gfx::Font font(face, 40);
  const std::uint16_t glyph = face->unicharToGlyph('l');
  ASSERT_NE(glyph, 0);
  // The first two glyphs are exactly 20 apart, so they share the subpixel offset 0.3 and should
  // give equal coverage; the pair serves as a control for the measurement.
  layout.glyphs.push_back({0, font, glyph, gfx::Matrix::Translate(10.3, 50)});
  layout.glyphs.push_back({0, font, glyph, gfx::Matrix::Translate(30.3, 50)});
  // The flip applies first, about the glyph origin, and the move after it. In the other order the
  // glyph would land at negative x, off the surface.
  layout.glyphs.push_back({0, font, glyph, gfx::Matrix::Concat(gfx::Matrix::Translate(80.3, 50), gfx::Matrix::Scale(-1, 1))});

  auto surface = gfx::Surface::MakeRaster(100, 60);
  EXPECT_EQ(draw_positioned_text(*surface->getCanvas(), t, layout), 3);
  // Sums alpha over columns x0 up to but not including x1. Total coverage is compared because the
  // mirrored glyph meets the pixel grid at other offsets, so single pixels would differ.
  auto ink = [&](int x0, int x1) {
    double sum = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = x0; x < x1; ++x) sum += gfx::ColorGetA(surface->getColor(x, y));
    return sum;
  };
  const double plain = ink(0, 25), mirrored = ink(55, 100);
  EXPECT_NEAR(ink(25, 50) / plain, 1.0, 0.01);
  ASSERT_GT(plain, 0);
  // A mirrored glyph thinned by the darkening instead of thickened would show here as a ratio
  // clearly below 1.
  EXPECT_NEAR(mirrored / plain, 1.0, 0.01);
}

// Each baseline against the font's own numbers: the BASE table of the
// baseline fixture where it names the baseline, the FreeType metrics
// otherwise (and for every baseline of fonts without the table).
TEST(TextBaselines, OffsetsComeFromTheBaseTableElseTheMetrics) {
  TextEngine engine(tavelle::test::fixture_font_manager());
  ASSERT_NE(engine.font_manager(), nullptr);
  using B = TextBaseline;
  const B all[] = {B::alphabetic,       B::middle,          B::central,    B::hanging, B::mathematical,
                   B::text_before_edge, B::text_after_edge, B::ideographic};
  for (const char* family : {"DejaVu Sans", tavelle::test::kBareFamily, tavelle::test::kBaselineFamily}) {
    TextFont request;
    request.familyList = family;
    request.size = 50;
    const gfx::Font font = engine.make_font(request);
    ASSERT_NE(font.getTypeface(), nullptr);
    // Guards against a fallback font: with the family missing, the checks would otherwise compare
    // another font with its own metrics and could pass.
    ASSERT_EQ(font.getTypeface()->familyName(), family);
    const gfx::FontMetrics m = font.getMetrics();
    const bool table = std::string(family) == tavelle::test::kBaselineFamily;
    // At size 50 a unit is 0.05, so hanging 700 is 35, mathematical 300 is 15, ideographic -120 is
    // -6 and central is (-120 + 880) / 2 = 380, or 19.
    const double em = 50.0 / 1000;  // the table's units (1000 per em) to user units
    for (B b : all) {
      double want = 0;
      // Offsets are positive above the alphabetic baseline, while m.ascent is negative, hence the
      // minus signs. The middle and the two text edges take the metrics even for the font with the
      // table.
      switch (b) {
        case B::alphabetic: want = 0; break;
        case B::middle: want = m.xHeight / 2; break;
        case B::central: want = table ? (-120 + 880) / 2.0 * em : -(m.ascent + m.descent) / 2; break;
        case B::hanging: want = table ? 700 * em : -m.ascent * 0.8; break;
        case B::mathematical: want = table ? 300 * em : -m.ascent * 0.5; break;
        case B::text_before_edge: want = -m.ascent; break;
        case B::text_after_edge: want = -m.descent; break;
        case B::ideographic: want = table ? -120 * em : -m.descent; break;
      }
      EXPECT_NEAR(text_baseline_offset(b, font), want, 1e-3) << family << " baseline " << int(b);
    }
  }
  // The layout puts a hanging run's glyphs that far below the text position.
  PositionedText t;
  t.text = "x";
  t.chars.resize(1);
  t.chars[0].x = 10;
  t.chars[0].y = 20;
  PositionedRun& run = t.runs.emplace_back();
  run.end = 1;
  run.span.font.familyList = tavelle::test::kBaselineFamily;
  run.span.font.size = 50;
  run.baseline = B::hanging;
  const PositionedLayout layout = layout_positioned_text(engine, t);
  ASSERT_EQ(layout.glyphs.size(), 1u);
  // y grows downwards. The hanging line sits 35 above the alphabetic one, so placing it at y 20
  // puts the glyph origin at 55.
  EXPECT_NEAR(layout.glyphs[0].matrix.ty, 20 + 35, 1e-3);
}

}  // namespace
}  // namespace svgscene
