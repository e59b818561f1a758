/*
 * Checks how TextEngine turns font requests into typefaces and strings into boxes and pen
 * positions, using the test font manager. Each fixture test gets a new engine, so cache counters
 * start at zero and the expected totals cover just the calls made in that test. A TextFont goes
 * in; resolve_typeface is watched through cache_stats, while measure and line_glyph_x are mostly
 * compared with each other or with raw font metrics instead of stored widths. Expected family
 * names, weights and axis ranges depend on the installed test fonts, so swapping a font can change
 * results here.
 */
#include "scene/text/text_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_fonts.h"

namespace svgscene {
namespace {

constexpr std::uint32_t kWght = gfx::FourByteTag('w', 'g', 'h', 't');

class TextEngineTest : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp makes gtest skip the test body, so no test runs with an engine
  // built from a null manager.
  void SetUp() override {
    auto mgr = tavelle::test::test_font_manager();
    ASSERT_NE(mgr, nullptr);
    engine = std::make_unique<TextEngine>(mgr);
  }
  // Sets just family and size; weight, slant, spacing, scale and axes keep the TextFont defaults,
  // which the expected values below rely on.
  static TextFont font(const char* family, double size = 20) {
    TextFont f;
    f.familyList = family;
    f.size = size;
    return f;
  }
  std::unique_ptr<TextEngine> engine;
};

// ---------------------------------------------------------------------------
// Typeface cache
// ---------------------------------------------------------------------------

TEST(TypefaceCacheKey, ShowsNormalisedValues) {
  // The first four fields are raw request values; tail is the expected key text after the family
  // list, in the order weight, width, slant, stretch.
  struct Case {
    int weight, width, slant;
    double stretch;
    const char* tail;
  };
  // Weights of 0 or below become 400 and 1200 is cut to 1000. Widths are held to 1..9, so 0 gives
  // 1 and 12 gives 9. Slants 7 and -1 both become 0, while stretch is written as given, even 0.
  const Case cases[] = {
      {0, 0, 7, 100, "400,1,0,100"},     {1200, 12, 1, 80, "1000,9,1,80"},
      {350, 5, 2, 112.5, "350,5,2,112.5"}, {-3, 9, -1, 0, "400,9,0,0"},
  };
  for (const auto& c : cases) {
    TextFont f;
    f.familyList = "Liberation Sans, serif";
    f.cssWeight = c.weight;
    f.width = c.width;
    f.slant = c.slant;
    f.stretchPct = c.stretch;
    EXPECT_EQ(typeface_cache_key(f), std::string("Liberation Sans, serif\x1F") + c.tail);
  }
  TextFont f;
  f.axes = {{kWght, 700}, {gfx::FourByteTag('o', 'p', 's', 'z'), 14.5f}, {0, 1}};
  // The literal is split after \x1F because a hex escape swallows every hex digit that follows, so
  // an unsplit 400 would become part of the escape. Axes are appended in the order given, and tag
  // 0 prints as an empty name, leaving "=1".
  EXPECT_EQ(typeface_cache_key(f), "Sans\x1F" "400,5,0,100\x1Fwght=700\x1Fopsz=14.5\x1F=1");
}

TEST_F(TextEngineTest, RepeatedRequestsHitTheCache) {
  auto a = engine->resolve_typeface(font("DejaVu Sans"));
  auto b = engine->resolve_typeface(font("DejaVu Sans", 50));  // size is not part of the key
  EXPECT_EQ(a, b);
  auto s = engine->cache_stats();
  EXPECT_EQ(s.misses, 1u);
  EXPECT_EQ(s.hits, 1u);
  EXPECT_EQ(s.entries, 1u);
  // Case matters in the key even where it does not in matching.
  engine->resolve_typeface(font("dejavu sans"));
  // The family list enters the key letter for letter, so the lower-case spelling is a second miss
  // even if it leads to the same face.
  EXPECT_EQ(engine->cache_stats().misses, 2u);
}

TEST_F(TextEngineTest, MissingFamilyFallsBackAndIsCached) {
  auto face = engine->resolve_typeface(font("No Such Family"));
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->familyName(), "Liberation Serif");  // the "Times" default
  // The fallback face is stored under the name that was asked for, so the repeat is answered from
  // the cache: one miss, then one hit.
  EXPECT_EQ(engine->resolve_typeface(font("No Such Family")), face);
  EXPECT_EQ(engine->cache_stats().hits, 1u);
  EXPECT_EQ(engine->cache_stats().misses, 1u);
}

TEST_F(TextEngineTest, GenericFamiliesAndWeights) {
  struct Case {
    const char* list;
    int weight;
    int slant;
    const char* family;
    int face_weight;
  };
  // The last column is the weight of the face found, not the one requested. In the third row the
  // unknown first name is passed over and the generic name after it decides.
  const Case cases[] = {
      {"serif", 400, 0, "DejaVu Serif", 400},
      {"monospace", 700, 0, "DejaVu Sans Mono", 700},
      {"NoSuch, sans-serif", 0, 0, "DejaVu Sans", 400},  // weight 0 -> 400
      {"Helvetica", 1200, 0, "Liberation Sans", 700},    // 1200 -> 1000, closest face bold
      {"Times", 400, 1, "Liberation Serif", 400},
  };
  for (const auto& c : cases) {
    TextFont f = font(c.list);
    f.cssWeight = c.weight;
    f.slant = c.slant;
    auto face = engine->resolve_typeface(f);
    ASSERT_NE(face, nullptr) << c.list;
    EXPECT_EQ(face->familyName(), c.family) << c.list;
    EXPECT_EQ(face->fontStyle().weight, c.face_weight) << c.list;
    if (c.slant == 1) {
      EXPECT_EQ(face->fontStyle().slant, gfx::FontStyle::Slant::kItalic);
    }
  }
}

TEST_F(TextEngineTest, LeastRecentlyUsedEntryIsEvictedAfter128) {
  auto request = [](int i) {
    TextFont f;
    f.familyList = "DejaVu Sans";
    f.stretchPct = 50 + i;  // a distinct key each, no variation clone
    return f;
  };
  // Fills the cache exactly to its limit with 128 misses, leaving request(0) as the least recently
  // used entry.
  for (int i = 0; i < 128; ++i) engine->resolve_typeface(request(i));
  EXPECT_EQ(engine->cache_stats().entries, 128u);
  engine->resolve_typeface(request(1));  // used again: now the most recent
  engine->resolve_typeface(request(128));  // the 129th key evicts request(0)
  auto s = engine->cache_stats();
  EXPECT_EQ(s.entries, 128u);
  // 128 misses from the loop plus one for request(128); the repeat of request(1) was a hit and
  // adds nothing.
  EXPECT_EQ(s.misses, 129u);
  engine->resolve_typeface(request(1));
  EXPECT_EQ(engine->cache_stats().misses, 129u);  // still there
  engine->resolve_typeface(request(0));
  EXPECT_EQ(engine->cache_stats().misses, 130u);  // evicted
}

TEST_F(TextEngineTest, VariationAxesChangeAdvances) {
  TextFont thin = font("Inter", 40), black = font("Inter", 40);
  thin.axes = {{kWght, 100}};
  black.axes = {{kWght, 900}};
  const double a_thin = engine->measure("Hamburgefonstiv", thin).advance;
  const double a_black = engine->measure("Hamburgefonstiv", black).advance;
  // The 5 percent margin demands a real change of glyph widths; if the axis values were dropped,
  // both advances would be equal and this would fail.
  EXPECT_GT(a_black, a_thin * 1.05);

  auto axes = engine->variation_axes("Inter", 400, 0);
  ASSERT_FALSE(axes.empty());
  EXPECT_EQ(axes[0].tag, kWght);
  EXPECT_EQ(axes[0].minimum, 100);
  EXPECT_EQ(axes[0].maximum, 900);
  // An empty family name and a family without variation axes both give an empty list, not an
  // error.
  EXPECT_TRUE(engine->variation_axes("", 400, 0).empty());
  EXPECT_TRUE(engine->variation_axes("DejaVu Sans", 400, 0).empty());
}

TEST_F(TextEngineTest, StretchWithoutWidthAxisAddsNoCoordinate) {
  // Inter has no "wdth" axis: a stretch of 80 leaves the position alone.
  TextFont normal = font("Inter"), narrow = font("Inter");
  // Stretch is part of the cache key, so this request is looked up separately from the normal one.
  // Comparing design positions therefore holds whether or not the two requests end up with the
  // same face object.
  narrow.stretchPct = 80;
  auto a = engine->resolve_typeface(normal);
  auto b = engine->resolve_typeface(narrow);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->variationDesignPosition(), b->variationDesignPosition());
  EXPECT_EQ(engine->measure("abc", normal).advance, engine->measure("abc", narrow).advance);
}

TEST(TextEngineWithoutFonts, GivesEmptyResults) {
  // A null manager is accepted: faces are null, measurements are empty with zero metrics, and the
  // lookup is not even counted as a miss.
  TextEngine engine(nullptr);
  EXPECT_EQ(engine.resolve_typeface(TextFont{}), nullptr);
  auto m = engine.measure("abc", TextFont{});
  EXPECT_TRUE(m.graphemes.empty());
  EXPECT_EQ(m.advance, 0);
  EXPECT_EQ(m.ascent, 0);
  EXPECT_EQ(engine.cache_stats().misses, 0u);
  EXPECT_TRUE(engine.line_glyph_x(TextChunk{}).empty());
}

TEST_F(TextEngineTest, MakeFontUsesSizeAndEdging) {
  TextFont f = font("DejaVu Sans", -3);
  engine->set_edging(gfx::Font::Edging::kAlias);
  gfx::Font ft = engine->make_font(f);
  // The negative size of -3 is raised to 0 instead of reaching the font.
  EXPECT_EQ(ft.getSize(), 0);
  EXPECT_EQ(ft.getEdging(), gfx::Font::Edging::kAlias);
  EXPECT_EQ(ft.getHinting(), gfx::Font::Hinting::kNone);
  EXPECT_TRUE(ft.isSubpixel());
  EXPECT_FALSE(ft.isBaselineSnap());
}

// ---------------------------------------------------------------------------
// Measuring
// ---------------------------------------------------------------------------

TEST_F(TextEngineTest, MeasureGivesOneBoxPerGrapheme) {
  auto m = engine->measure("abc", font("DejaVu Sans"));
  // Boundaries are byte offsets and number one more than the graphemes: the start of the text plus
  // the end of each box.
  EXPECT_EQ(measured_boundaries(m), (std::vector<std::uint64_t>{0, 1, 2, 3}));
  auto adv = measured_advances(m);
  ASSERT_EQ(adv.size(), 3u);
  EXPECT_NEAR(adv[0] + adv[1] + adv[2], m.advance, 1e-9);
  EXPECT_EQ(m.graphemes[0].x0, 0);
  EXPECT_EQ(m.graphemes[2].x1, m.advance);
  // Ascent is negative because y grows downwards from the baseline; descent is positive for the
  // same reason.
  EXPECT_LT(m.ascent, 0);
  EXPECT_GT(m.descent, 0);

  auto e = engine->measure("e\u0301", font("DejaVu Sans"));  // combining acute
  ASSERT_EQ(e.graphemes.size(), 1u);
  EXPECT_EQ(e.graphemes[0].start, 0u);
  // The letter takes one byte and the accent two, so the single grapheme ends at byte 3.
  EXPECT_EQ(e.graphemes[0].end, 3u);
  EXPECT_GT(e.graphemes[0].x1, 0);
}

TEST_F(TextEngineTest, EmptyTextKeepsFontMetrics) {
  TextFont f = font("DejaVu Sans");
  auto m = engine->measure("", f);
  EXPECT_TRUE(m.graphemes.empty());
  EXPECT_EQ(m.advance, 0);
  auto metrics = engine->make_font(f).getMetrics();
  EXPECT_EQ(m.ascent, metrics.ascent);
  EXPECT_EQ(m.descent, metrics.descent);
  // Even empty text has one boundary, offset 0.
  EXPECT_EQ(measured_boundaries(m), (std::vector<std::uint64_t>{0}));
}

TEST_F(TextEngineTest, SpacingAndScaling) {
  const TextFont base = font("DejaVu Sans");
  const auto plain = engine->measure("abc", base);

  TextFont ls = base;
  ls.letterSpacing = 2;
  auto m = engine->measure("abc", ls);
  // Letter spacing is added after each grapheme and belongs to its box. With spacing 2, the box at
  // i = 2 starts 4 later and ends 6 later, and the advance grows by 3 x 2 = 6, so the last letter
  // gets its spacing too.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(m.graphemes[i].x0, plain.graphemes[i].x0 + 2.0 * i, 1e-9);
    EXPECT_NEAR(m.graphemes[i].x1, plain.graphemes[i].x1 + 2.0 * (i + 1), 1e-9);
  }
  EXPECT_NEAR(m.advance, plain.advance + 6, 1e-9);

  TextFont ws = base;
  ws.wordSpacing = 5;
  const auto pw = engine->measure("a b", base);
  auto w = engine->measure("a b", ws);
  // Word spacing widens the space's own box on its right side: "a" and the start of the space stay
  // put, and "b" moves by 5.
  EXPECT_EQ(w.graphemes[0].x1, pw.graphemes[0].x1);
  EXPECT_EQ(w.graphemes[1].x0, pw.graphemes[1].x0);
  EXPECT_NEAR(w.graphemes[1].x1, pw.graphemes[1].x1 + 5, 1e-9);
  EXPECT_NEAR(w.graphemes[2].x0, pw.graphemes[2].x0 + 5, 1e-9);
  EXPECT_NEAR(w.advance, pw.advance + 5, 1e-9);
  // A no-break space is two bytes: no word spacing.
  EXPECT_EQ(engine->measure("a\u00A0b", ws).advance, engine->measure("a\u00A0b", base).advance);

  TextFont scaled = base;
  scaled.hScale = 2;
  scaled.vScale = 0.5;
  auto s = engine->measure("abc", scaled);
  // The horizontal scale multiplies positions and advance, the vertical scale just ascent and
  // descent.
  EXPECT_NEAR(s.advance, 2 * plain.advance, 1e-9);
  EXPECT_NEAR(s.graphemes[1].x0, 2 * plain.graphemes[1].x0, 1e-9);
  EXPECT_NEAR(s.ascent, 0.5 * plain.ascent, 1e-9);
  EXPECT_NEAR(s.descent, 0.5 * plain.descent, 1e-9);
}

TEST_F(TextEngineTest, LigatureBoxesSplitTheGlyph) {
  // Find a test font that joins "fi" into one glyph.
  for (const char* fam : {"DejaVu Sans", "DejaVu Serif", "Liberation Sans", "Liberation Serif", "Inter"}) {
    TextChunk chunk;
    chunk.spans.push_back({});
    chunk.spans[0].text = "fi";
    chunk.spans[0].font = font(fam);
    // line_glyph_x returns one position per glyph, so a single entry for two letters means the
    // font joined them.
    if (engine->line_glyph_x(chunk).size() != 1) continue;
    auto m = engine->measure("fi", font(fam));
    ASSERT_EQ(m.graphemes.size(), 2u);
    // Both graphemes share one glyph, so its advance is divided evenly between their boxes.
    EXPECT_NEAR(m.graphemes[0].x1, m.advance / 2, 1e-9) << fam;
    EXPECT_NEAR(m.graphemes[1].x0, m.advance / 2, 1e-9) << fam;
    return;
  }
  GTEST_SKIP() << "no test font forms an fi ligature";
}

TEST_F(TextEngineTest, FallbackFontMetricsWinAtTheEnd) {
  // Liberation Sans lacks Arabic; the last run comes from DejaVu Sans.
  auto mixed = engine->measure("ab\u0627", font("Liberation Sans"));
  auto dejavu = engine->make_font(font("DejaVu Sans")).getMetrics();
  auto liberation = engine->make_font(font("Liberation Sans")).getMetrics();
  // If both fonts had the same ascent, the comparisons below could not tell which one supplied the
  // metrics.
  ASSERT_NE(dejavu.ascent, liberation.ascent);
  // The cast is needed because the measured value is a double while the font metrics are floats.
  EXPECT_FLOAT_EQ(float(mixed.ascent), dejavu.ascent);
  EXPECT_FLOAT_EQ(float(mixed.descent), dejavu.descent);
  auto latin = engine->measure("ab", font("Liberation Sans"));
  EXPECT_FLOAT_EQ(float(latin.ascent), liberation.ascent);
}

TEST_F(TextEngineTest, RightToLeftTextMeasuresEveryGrapheme) {
  const std::string hebrew = "\u05D0\u05D1\u05D2";
  auto m = engine->measure(hebrew, font("DejaVu Sans"));
  // Each Hebrew letter takes two bytes in UTF-8, and boundaries stay in text order although the
  // glyphs run the other way.
  EXPECT_EQ(measured_boundaries(m), (std::vector<std::uint64_t>{0, 2, 4, 6}));
  EXPECT_GT(m.advance, 0);
  // Glyphs run right to left: the last letter is drawn first.
  TextChunk chunk;
  chunk.spans.push_back({});
  chunk.spans[0].text = hebrew;
  chunk.spans[0].font = font("DejaVu Sans");
  auto xs = engine->line_glyph_x(chunk);
  ASSERT_EQ(xs.size(), 3u);
  EXPECT_EQ(xs[0], 0);
}

TEST_F(TextEngineTest, MalformedUtf8IsStillMeasured) {
  // 0xFF can never occur in UTF-8 and 0xC3 opens a two-byte sequence that is cut short here. The
  // last box must still end at byte 3, so that the boxes reach the end of the input.
  const std::string text("a\xff\xc3", 3);
  auto m = engine->measure(text, font("DejaVu Sans"));
  ASSERT_FALSE(m.graphemes.empty());
  EXPECT_EQ(m.graphemes.back().end, 3u);
  EXPECT_EQ(m.graphemes.back().x1, m.advance);
}

// ---------------------------------------------------------------------------
// Chunks
// ---------------------------------------------------------------------------

TEST(SpanDisplayText, CollapsesWhiteSpaceAcrossSpans) {
  struct Case {
    bool preserve;
    std::vector<std::string> spans;
    std::vector<std::string> out;
  };
  // Without preserve, newlines are removed, tabs become spaces and runs shrink to one space, while
  // a carriage return stays. With preserve, each newline or tab becomes one space and nothing is
  // dropped.
  const Case cases[] = {
      {false, {"  Hello", "  world"}, {"Hello", " world"}},
      {true, {"  Hello", "  world"}, {"  Hello", "  world"}},
      {false, {"a\nb", "\t c "}, {"ab", " c "}},
      {true, {"a\nb\tc"}, {"a b c"}},
      {false, {"x\r\ny"}, {"x\ry"}},
  };
  for (const auto& c : cases) {
    // Shared by the spans of one case and updated by each call. Starting as true drops leading
    // spaces; after "Hello" it is false, so the next span keeps one of its two spaces.
    bool collapse = true;
    std::vector<std::string> out;
    for (const auto& s : c.spans) {
      TextSpan span;
      span.text = s;
      out.push_back(span_display_text(span, c.preserve, collapse));
    }
    EXPECT_EQ(out, c.out);
  }
}

TEST_F(TextEngineTest, LineGlyphXContinuesThePenAcrossSpans) {
  TextChunk chunk;
  chunk.spans.resize(2);
  chunk.spans[0].text = "ab";
  chunk.spans[0].font = font("DejaVu Sans");
  chunk.spans[1].text = "  cd";  // collapses to " cd"
  chunk.spans[1].font = font("DejaVu Serif", 30);
  auto xs = engine->line_glyph_x(chunk);
  // Two glyphs for "ab" and three for " cd".
  ASSERT_EQ(xs.size(), 5u);
  for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_GT(xs[i], xs[i - 1]);
  // The second span's first glyph starts where the first span's advance ends, despite the change
  // of font and size.
  EXPECT_NEAR(xs[2], engine->measure("ab", font("DejaVu Sans")).advance, 1e-9);

  chunk.spans[0].font.hScale = 2;
  chunk.spans[1].font.hScale = 5;  // only the first span's scale counts
  auto scaled = engine->line_glyph_x(chunk);
  ASSERT_EQ(scaled.size(), xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(scaled[i], 2 * xs[i], 1e-9);
}

}  // namespace
}  // namespace svgscene
