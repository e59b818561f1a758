/*
 * Checks how text is split into font, direction and script runs and turned into positioned glyphs,
 * and where grapheme boundaries fall. ShaperTest supplies the font manager and shaper; its shape
 * method builds the run iterators over a string and sends the result to a Collector. The shaper
 * asks the Collector for buffers, fills them and commits them, run by run, and the Collector
 * gathers the glyphs in visual order. Tests then compare clusters, which are byte offsets into the
 * UTF-8 text, along with positions, font families and the final pen.
 */
#include "gfx/shaper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_fonts.h"

namespace {

// Collects every glyph with its run's font family and bidi level.
class Collector : public gfx::Shaper::RunHandler {
 public:
  struct Glyph {
    std::uint16_t id;
    double x;
    std::uint32_t cluster;
    std::string family;
    int level;
  };
  std::vector<Glyph> glyphs;
  int lines = 0;
  int run_infos = 0;
  gfx::Point pen;

  void beginLine() override { ++lines; }
  void runInfo(const RunInfo&) override { ++run_infos; }
  void commitRunInfo() override {}
  // Returns pointers into the member vectors, which the shaper fills before commitRunBuffer reads
  // them. The vectors must keep their size in between, and the next run overwrites them. Passing
  // the pen as origin makes the positions line-wide instead of starting from 0 in each run.
  Buffer runBuffer(const RunInfo& info) override {
    ids_.assign(info.glyphCount, 0);
    pos_.assign(info.glyphCount, {});
    clusters_.assign(info.glyphCount, 0);
    return {ids_.data(), pos_.data(), nullptr, clusters_.data(), pen};
  }
  void commitRunBuffer(const RunInfo& info) override {
    std::string fam = info.fFont.getTypeface() ? info.fFont.getTypeface()->familyName() : "";
    for (std::size_t i = 0; i < info.glyphCount; ++i) {
      glyphs.push_back({ids_[i], pos_[i].x, clusters_[i], fam, info.fBidiLevel});
    }
    // Moving the pen after the glyphs are copied puts the next run where this one ends; after the
    // last run pen.x is the width of the text.
    pen += info.fAdvance;
  }
  void commitLine() override {}

  std::vector<std::uint32_t> clusters() const {
    std::vector<std::uint32_t> out;
    for (const auto& g : glyphs) out.push_back(g.cluster);
    return out;
  }

 private:
  std::vector<std::uint16_t> ids_;
  std::vector<gfx::Point> pos_;
  std::vector<std::uint32_t> clusters_;
};

class ShaperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mgr = tavelle::test::test_font_manager();
    // A fatal failure here makes gtest skip the test body, so tests can use the manager without
    // checking it.
    ASSERT_NE(mgr, nullptr);
    shaper = gfx::Shaper::MakeShaperDrivenWrapper(mgr);
  }
  gfx::Font font(const char* family, float size = 20) {
    return gfx::Font(mgr->matchFamilyStyle(family, {}), size);
  }
  Collector shape(const std::string& text, const gfx::Font& f, std::vector<gfx::Shaper::Feature> features = {}) {
    Collector c;
    auto fi = gfx::Shaper::MakeFontMgrRunIterator(text.data(), text.size(), f, mgr);
    auto bi = gfx::Shaper::MakeBiDiRunIterator(text.data(), text.size(), 0);
    auto si = gfx::Shaper::MakeScriptRunIterator(text.data(), text.size());
    auto li = gfx::Shaper::MakeStdLanguageRunIterator(text.data(), text.size());
    EXPECT_TRUE(fi && bi && si && li);
    // The width 1e30 is too large for any wrapping, so the text stays on one line. The bidi
    // iterator above starts from level 0, a left-to-right paragraph.
    shaper->shape(text.data(), text.size(), *fi, *bi, *si, *li, features.data(), features.size(), 1e30f, &c);
    return c;
  }
  gfx::FontManagerPtr mgr;
  std::unique_ptr<gfx::Shaper> shaper;
};

TEST_F(ShaperTest, LatinRunIsOneLineInTextOrder) {
  Collector c = shape("abc", font("DejaVu Sans"));
  EXPECT_EQ(c.lines, 1);
  EXPECT_EQ(c.run_infos, 1);
  ASSERT_EQ(c.glyphs.size(), 3u);
  EXPECT_EQ(c.clusters(), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(c.glyphs[0].x, 0);
  EXPECT_LT(c.glyphs[0].x, c.glyphs[1].x);
  EXPECT_LT(c.glyphs[1].x, c.glyphs[2].x);
  // The pen includes the last glyph's advance, so it lies beyond that glyph's origin.
  EXPECT_GT(c.pen.x, c.glyphs[2].x);
  // Advances scale with the size.
  Collector big = shape("abc", font("DejaVu Sans", 40));
  EXPECT_NEAR(big.pen.x, 2 * c.pen.x, 1e-6);
}

TEST_F(ShaperTest, RightToLeftRunsComeInVisualOrder) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"Hebrew", "\u05E9\u05DC\u05D5\u05DD"},  // shalom: four 2-byte letters
      {"Arabic", "\u0633\u0644\u0627\u0645"},  // salam
  };
  for (const auto& k : cases) {
    Collector c = shape(k.text, font("DejaVu Sans"));
    ASSERT_FALSE(c.glyphs.empty()) << k.name;
    // Left to right on the page, the clusters run backwards through the text.
    for (std::size_t i = 1; i < c.glyphs.size(); ++i) {
      EXPECT_GE(c.glyphs[i].x, c.glyphs[i - 1].x) << k.name;
      // Equal neighbours are allowed, and glyphs are not counted, because Arabic lam and alef may
      // join into one glyph.
      EXPECT_LE(c.glyphs[i].cluster, c.glyphs[i - 1].cluster) << k.name;
    }
    // Odd bidi levels run right to left.
    EXPECT_EQ(c.glyphs.front().level % 2, 1) << k.name;
    EXPECT_EQ(c.glyphs.back().cluster, 0u) << k.name;
    // Both words end in a two-byte letter, so the leftmost glyph starts at size - 2: for the
    // 8-byte Hebrew word the clusters run 6, 4, 2, 0.
    EXPECT_EQ(c.glyphs.front().cluster, k.text.size() - 2) << k.name;
  }
}

TEST_F(ShaperTest, MixedDirectionsReorderRuns) {
  // "ab " then two Hebrew letters then " cd": the Hebrew run is reversed in place.
  const std::string text = "ab \u05D0\u05D1 cd";
  Collector c = shape(text, font("DejaVu Sans"));
  // The Hebrew letters start at bytes 3 and 5 and appear as 5, 3; the Latin text around them keeps
  // its order, resuming at byte 7.
  EXPECT_EQ(c.clusters(), (std::vector<std::uint32_t>{0, 1, 2, 5, 3, 7, 8, 9}));
  for (std::size_t i = 1; i < c.glyphs.size(); ++i) EXPECT_GE(c.glyphs[i].x, c.glyphs[i - 1].x);
}

TEST_F(ShaperTest, MissingCharactersComeFromAFallbackFont) {
  const std::string text = "ab\u0627\u0644cd";
  Collector c = shape(text, font("Liberation Sans"));
  // Four Latin letters plus at least one Arabic glyph, as lam and alef may form a ligature.
  ASSERT_GE(c.glyphs.size(), 5u);
  for (const auto& g : c.glyphs) {
    EXPECT_NE(g.id, 0) << "cluster " << g.cluster;  // no missing-glyph boxes
    // The two Arabic letters take bytes 2 to 5, and "cd" resumes at 6.
    const bool arabic = g.cluster >= 2 && g.cluster < 6;
    if (arabic) {
      EXPECT_NE(g.family, "Liberation Sans");
    } else {
      EXPECT_EQ(g.family, "Liberation Sans");
    }
  }
}

TEST_F(ShaperTest, KerningCanBeSwitchedOff) {
  const gfx::Font f = font("Liberation Sans", 100);
  Collector kerned = shape("AVAV", f);
  // The feature sets kern to 0 for bytes 0 to 4, the whole text. Kerning pulls A and V together,
  // so the kerned line must be the shorter one.
  Collector plain = shape("AVAV", f, {{gfx::FourByteTag('k', 'e', 'r', 'n'), 0, 0, 4}});
  EXPECT_LT(kerned.pen.x, plain.pen.x);
}

TEST_F(ShaperTest, EmptyTypefaceTakesFallbackFontsPerCharacter) {
  // The empty typeface has no glyphs; without a manager there is no iterator.
  gfx::Font empty(nullptr, 12);
  Collector c;
  const std::string text = "ab";
  auto fi = gfx::Shaper::MakeFontMgrRunIterator(text.data(), text.size(), empty, mgr);
  EXPECT_EQ(gfx::Shaper::MakeFontMgrRunIterator(text.data(), text.size(), empty, nullptr), nullptr);
  // The trivial iterators report a single run over the whole text, leaving the font iterator as
  // the one source of run breaks.
  auto bi = gfx::Shaper::MakeTrivialBiDiRunIterator(0, text.size());
  auto si = gfx::Shaper::MakeTrivialScriptRunIterator(0, text.size());
  auto li = gfx::Shaper::MakeTrivialLanguageRunIterator("", text.size());
  shaper->shape(text.data(), text.size(), *fi, *bi, *si, *li, nullptr, 0, 1e30f, &c);
  // Fallback gives the letters a real font.
  ASSERT_EQ(c.glyphs.size(), 2u);
  EXPECT_NE(c.glyphs[0].id, 0);
}

TEST_F(ShaperTest, GraphemeStartsFollowClusters) {
  struct Case {
    std::string text;
    std::vector<std::size_t> starts;
  };
  // Starts are byte offsets, leaving out 0 and the end of the text, so "abc" gives 1 and 2. The
  // accent takes two bytes after "e", which puts "x" at 3, and the flag is two four-byte
  // characters, which puts "!" at 8. The last literal is split because "b" would otherwise be read
  // as another hex digit.
  const Case cases[] = {
      {"abc", {1, 2}},
      {"e\u0301x", {3}},                    // combining acute stays with its base
      {"\U0001F1E9\U0001F1EA!", {8}},       // a flag is one grapheme
      {"a\r\nb", {1, 3}},                   // CR LF is one
      {"", {}},
      {std::string("a\xff\xfe" "b"), {1, 2, 3}},  // stray bytes are graphemes of their own
  };
  for (const auto& c : cases) {
    auto got = gfx::grapheme_starts_utf8(c.text);
    // Empty and malformed text must still produce a value, if only an empty list.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.starts) << c.text;
  }
}

}  // namespace
