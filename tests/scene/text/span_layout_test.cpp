// The per-span steps of straight text: white space, case, small caps,
// spacing, baseline shift, decoration geometry, anchor and chunk scale.
#include "scene/text/span_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/text/text_engine.h"
#include "tests/scene/text/fixture_fonts.h"
#include "tests/support/test_fonts.h"

namespace svgscene {
namespace {

TextSpan span_layout_span_of(const char* text, const char* family = "DejaVu Sans", double size = 20) {
  TextSpan s;
  s.text = text;
  s.font.familyList = family;
  s.font.size = size;
  s.hasFill = true;
  return s;
}

// Joins the runs in order, so an index counts glyphs across the whole span even when small caps
// split it into several runs.
std::vector<double> glyph_xs(const SpanLayout& l) {
  std::vector<double> xs;
  for (const auto& r : l.runs) {
    for (const auto& p : r.positions) xs.push_back(p.x);
  }
  return xs;
}

// Holds two engines: one over the general test fonts for relative checks, and one over the fixture
// fonts, whose round metrics allow exact numbers.
class SpanLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<TextEngine>(tavelle::test::test_font_manager());
    fixtures = std::make_unique<TextEngine>(tavelle::test::fixture_font_manager());
    // Stops here if the fixture fonts could not be loaded, so the cause shows before the layout
    // checks fail.
    ASSERT_NE(fixtures->font_manager(), nullptr);
  }
  // Starts each call with collapsing on, so one layout does not depend on an earlier one. A
  // skipped span is reported as a failure and replaced by an empty layout, which keeps the caller
  // from reading an empty optional.
  SpanLayout layout(TextEngine& e, const TextSpan& s, double start = 0) {
    bool collapse = true;
    auto l = layout_span(e, s, start, collapse);
    EXPECT_TRUE(l.has_value());
    return l ? *l : SpanLayout{};
  }
  std::unique_ptr<TextEngine> engine;
  std::unique_ptr<TextEngine> fixtures;
};

// Mode 1 is upper case, 2 is lower case, and other values leave the text alone. The two-byte UTF-8
// letters must pass through unchanged, even where an upper or lower case form exists.
TEST(TextTransform, ChangesAsciiLettersOnly) {
  EXPECT_EQ(apply_text_transform("abc \xC3\xA9 XyZ", 1), "ABC \xC3\xA9 XYZ");
  EXPECT_EQ(apply_text_transform("ABC \xC3\x89 xYz", 2), "abc \xC3\x89 xyz");
  EXPECT_EQ(apply_text_transform("MiXed", 0), "MiXed");
  EXPECT_EQ(apply_text_transform("MiXed", 7), "MiXed");
}

// Small segments come back already upper-cased. Characters that are not lower-case letters, such
// as the comma and the space, stay with the full-size text, so ", W" is one segment.
TEST(SmallCapsSegments, SplitLowerCaseRuns) {
  const auto segs = small_caps_segments("Hello, World", true);
  ASSERT_EQ(segs.size(), 4u);
  const std::pair<const char*, bool> want[] = {{"H", false}, {"ELLO", true}, {", W", false}, {"ORLD", true}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(segs[i].text, want[i].first);
    EXPECT_EQ(segs[i].small, want[i].second);
  }
  EXPECT_EQ(small_caps_segments("Hello", false).size(), 1u);
  EXPECT_TRUE(small_caps_segments("", true).empty());
}

TEST_F(SpanLayoutTest, EmptyDisplayTextIsSkipped) {
  bool collapse = true;
  TextSpan s = span_layout_span_of("  \n ");
  EXPECT_FALSE(layout_span(*engine, s, 12, collapse).has_value());
  // The flag stays set after a skipped span, so blanks at the start of the next span still
  // collapse.
  EXPECT_TRUE(collapse);
}

// The spacing follows the last cluster too: the glyphs move by 0, 2 and 4, while the end moves by
// 3 x 2 = 6. The start stays at the given x.
TEST_F(SpanLayoutTest, LetterSpacingAfterEveryCluster) {
  TextSpan plain = span_layout_span_of("abc");
  TextSpan spaced = plain;
  spaced.letterSpacing = 2;
  const SpanLayout a = layout(*engine, plain, 10);
  const SpanLayout b = layout(*engine, spaced, 10);
  const auto xa = glyph_xs(a);
  const auto xb = glyph_xs(b);
  ASSERT_EQ(xa.size(), 3u);
  ASSERT_EQ(xb.size(), 3u);
  EXPECT_DOUBLE_EQ(xa[0], 10);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(xb[i] - xa[i], 2.0 * double(i), 1e-9);
  EXPECT_NEAR(b.end_x - a.end_x, 6, 1e-9);
  EXPECT_EQ(b.start_x, 10);
}

// Word spacing is added after the space glyph, so it moves what follows and not the space.
TEST_F(SpanLayoutTest, WordSpacingAfterSpaces) {
  TextSpan plain = span_layout_span_of("a b");
  TextSpan spaced = plain;
  spaced.wordSpacing = 10;
  const auto xa = glyph_xs(layout(*engine, plain));
  const auto xb = glyph_xs(layout(*engine, spaced));
  ASSERT_EQ(xb.size(), 3u);
  EXPECT_NEAR(xb[1] - xa[1], 0, 1e-9);  // the space itself stays
  EXPECT_NEAR(xb[2] - xa[2], 10, 1e-9);

  // A trailing space adds word spacing to the span's end; a no-break space does not.
  TextSpan trailing = span_layout_span_of("a ");
  trailing.preserveSpace = true;
  TextSpan nbsp = span_layout_span_of("a\xC2\xA0");
  // Both plain widths are measured before word spacing is set on the spans, so the differences
  // below contain nothing but the spacing.
  const double base_trailing = layout(*engine, trailing).end_x;
  const double base_nbsp = layout(*engine, nbsp).end_x;
  trailing.wordSpacing = nbsp.wordSpacing = 5;
  EXPECT_NEAR(layout(*engine, trailing).end_x - base_trailing, 5, 1e-9);
  EXPECT_NEAR(layout(*engine, nbsp).end_x - base_nbsp, 0, 1e-9);
}

// Lower-case letters are drawn as capitals at 0.7 of the size, here 20 x 0.7 = 14, in a run of
// their own because the font size differs.
TEST_F(SpanLayoutTest, SmallCapsUseUpperCaseAtSevenTenths) {
  TextSpan s = span_layout_span_of("Hello");
  s.smallCaps = true;
  const SpanLayout l = layout(*engine, s);
  ASSERT_EQ(l.segments.size(), 2u);
  ASSERT_EQ(l.runs.size(), 2u);
  EXPECT_FLOAT_EQ(l.runs[0].font.getSize(), 20);
  EXPECT_FLOAT_EQ(l.runs[1].font.getSize(), 14);
  const gfx::Font& f = l.runs[1].font;
  EXPECT_EQ(l.runs[1].glyphs,
            (std::vector<std::uint16_t>{f.unicharToGlyph('E'), f.unicharToGlyph('L'), f.unicharToGlyph('L'),
                                        f.unicharToGlyph('O')}));
  // Spacing also separates H from the small E, though both start their
  // segment at byte 0.
  TextSpan spaced = s;
  spaced.letterSpacing = 3;
  const auto xa = glyph_xs(l);
  const auto xb = glyph_xs(layout(*engine, spaced));
  EXPECT_NEAR(xb[1] - xa[1], 3, 1e-9);

  // Upper-casing first leaves nothing for small caps to do.
  TextSpan upper = s;
  // The case transform runs before the small-caps split, so no lower-case letter is left to shrink
  // and the text stays in one full-size run.
  upper.textTransform = 1;
  const SpanLayout u = layout(*engine, upper);
  EXPECT_EQ(u.text, "HELLO");
  ASSERT_EQ(u.runs.size(), 1u);
  EXPECT_FLOAT_EQ(u.runs[0].font.getSize(), 20);
}

TEST_F(SpanLayoutTest, BaselineShiftModes) {
  // The fixture font's ascent is -0.8 and descent 0.2 of the size: at size 10
  // -8 and 2, so super and sub move by half of 10.
  struct Case {
    int mode;
    double length;
    double g;
  };
  // Mode 1 raises and mode 2 lowers by half of ascent plus descent, (8 + 2) / 2 = 5, ignoring the
  // length. Mode 3 uses the length itself, and mode 0 or an unknown mode such as 9 shifts nothing
  // even when a length is given.
  const Case cases[] = {{0, 4, 0}, {1, 0, 5}, {2, 0, -5}, {3, 4, 4}, {9, 4, 0}};
  for (const auto& c : cases) {
    TextSpan s = span_layout_span_of("A", tavelle::test::kColrFamily, 10);
    s.baselineShiftMode = c.mode;
    s.baselineShift = c.length;
    const SpanLayout l = layout(*fixtures, s);
    EXPECT_NEAR(l.baseline_shift, c.g, 1e-6) << c.mode;
    ASSERT_EQ(l.runs.size(), 1u);
    // The shift is positive upwards but glyph positions grow downwards, hence the change of sign.
    EXPECT_NEAR(l.runs[0].positions[0].y, -c.g, 1e-6) << c.mode;
  }
}

// Positions are offsets from the baseline, negative above it. A thickness of 0 given by the font
// is kept here; decoration_rects is what raises it to 1. Fallbacks apply only when the font has no
// metrics: at size 16 a thickness of 16 / 16 = 1 and a strike-out at 0.35 of the ascent.
TEST_F(SpanLayoutTest, DecorationMetricsFromTheFontOrFallbacks) {
  const gfx::Font colr = fixtures->make_font(span_layout_span_of("", tavelle::test::kColrFamily, 16).font);
  const DecorationMetrics m = decoration_metrics(colr, 16);
  EXPECT_FLOAT_EQ(m.underline_position, 1.6f);
  EXPECT_FLOAT_EQ(m.underline_thickness, 0);  // the font says 0
  EXPECT_FLOAT_EQ(m.strikeout_position, -4.8f);
  EXPECT_FLOAT_EQ(m.strikeout_thickness, 0.8f);
  EXPECT_FLOAT_EQ(m.ascent, -12.8f);

  const gfx::Font bare = fixtures->make_font(span_layout_span_of("", tavelle::test::kBareFamily, 16).font);
  const DecorationMetrics f = decoration_metrics(bare, 16);
  EXPECT_FLOAT_EQ(f.underline_position, 1.6f);
  EXPECT_FLOAT_EQ(f.underline_thickness, 1);
  EXPECT_FLOAT_EQ(f.strikeout_position, 0.35f * -12.8f);
  EXPECT_FLOAT_EQ(f.strikeout_thickness, 1);
}

// With the baseline at 100, underline and overline extend down from their position, but the
// line-through extends up from it: its bottom is 100 - 5 = 95 and its top 95 - 1.5 = 93.5. Mask 7
// asks for all three lines and 4 for the line-through alone.
TEST(DecorationRects, OrderAndMinimumHeight) {
  DecorationMetrics m;
  m.underline_position = 2;
  m.underline_thickness = 0;
  m.strikeout_position = -5;
  m.strikeout_thickness = 1.5f;
  m.ascent = -12;
  const auto all = decoration_rects(7, 10, 30, 100, m);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], gfx::Rect::MakeLTRB(10, 102, 30, 103));      // underline, 1 high
  EXPECT_EQ(all[1], gfx::Rect::MakeLTRB(10, 93.5, 30, 95));      // line-through
  EXPECT_EQ(all[2], gfx::Rect::MakeLTRB(10, 88, 30, 89));        // overline
  EXPECT_EQ(decoration_rects(4, 10, 30, 100, m).size(), 1u);
  EXPECT_TRUE(decoration_rects(0, 10, 30, 100, m).empty());
}

TEST(ChunkGeometry, AnchorOffsetAndScales) {
  // The offset is added to the chunk's x: nothing for start, half the advance back for middle and
  // the full advance back for end. Values outside 0 to 2 act as start.
  EXPECT_EQ(chunk_anchor_offset(0, 100), 0);
  EXPECT_EQ(chunk_anchor_offset(1, 100), -50);
  EXPECT_EQ(chunk_anchor_offset(2, 100), -100);
  EXPECT_EQ(chunk_anchor_offset(3, 100), 0);
  EXPECT_EQ(chunk_anchor_offset(-1, 100), 0);

  TextChunk chunk;
  chunk.x = 10;
  chunk.y = 20;
  // No matrix is returned when there is nothing to scale, either because the chunk has no spans or
  // because both scales of its first span are 1.
  EXPECT_FALSE(chunk_scale_matrix(chunk).has_value());
  chunk.spans.resize(2);
  chunk.spans[1].font.hScale = 3;  // only the first span counts
  EXPECT_FALSE(chunk_scale_matrix(chunk).has_value());
  // NaN needs its own case because it fails every ordered comparison, so a test for values of zero
  // or less would let it through.
  for (double bad : {0.0, -2.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    chunk.spans[0].font.hScale = bad;
    EXPECT_EQ(chunk_scales(chunk), gfx::Point(1, 1));
  }
  chunk.spans[0].font.hScale = 2;
  chunk.spans[0].font.vScale = 0.5;
  const auto m = chunk_scale_matrix(chunk);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->mapXY(10, 20), gfx::Point(10, 20));  // the anchor stays
  // Distances from the anchor (10, 20) are scaled: x becomes 10 + 10 x 2 = 30 and y becomes 20 +
  // 10 x 0.5 = 25.
  EXPECT_EQ(m->mapXY(20, 30), gfx::Point(30, 25));
}

}  // namespace
}  // namespace svgscene
