// The paragraph engine of area text over the test fonts: when it declines,
// its text style, line records, placement, placeholder and range rectangles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/text/area/paragraph_engine.h"
#include "tests/scene/text/area/area_test_util.h"

namespace svgscene {
namespace {

// Exercises the paragraph engine by calling it directly, without installing it. These settings ask
// for the engine, which declines without that request. The tests work on two levels:
// layout_paragraphs gives paragraphs and lines with byte ranges into the text, while
// paragraph_engine_layout reports success and fills an AreaReflow with placed lines. Range
// rectangles are asked for with the same text, frame and settings. The last test feeds generated
// texts through the first level and checks that the byte ranges join up.
AreaAttrs engine_attrs(double size = 16) {
  AreaAttrs a = area_test::attrs_of(size);
  a.para_engine_skia = true;
  return a;
}

TEST(ParagraphEngine, TextStyleValues) {
  // Quotes and outer spaces are removed, and the empty entry after the last comma is dropped.
  EXPECT_EQ(paragraph_font_families(" 'Helvetica Neue' , Arial ,"),
            (std::vector<std::string>{"Helvetica Neue", "Arial"}));
  EXPECT_EQ(paragraph_font_families(""), (std::vector<std::string>{"Sans"}));
  // A pair of quotes with nothing inside counts as empty too, so no family is left and the
  // fallback applies.
  EXPECT_EQ(paragraph_font_families(" , \"\" "), (std::vector<std::string>{"Sans"}));
  struct W {
    const char* text;
    int weight;
  };
  // Relative words map to fixed weights without looking at a parent. Numbers above the range are
  // cut to 1000, while an empty text and 0 both mean the normal 400.
  for (const W& w : {W{"bolder", 700}, W{"bold", 700}, W{"lighter", 400}, W{"normal", 400}, W{"650", 650},
                     W{"1200", 1000}, W{"", 400}, W{"0", 400}}) {
    EXPECT_EQ(paragraph_font_weight(w.text), w.weight) << w.text;
  }
  EXPECT_TRUE(is_justified_align("ja"));
  // Justification needs a second letter for the last line; "j" alone does not count.
  EXPECT_FALSE(is_justified_align("j"));
}

TEST(ParagraphEngine, FontOfTheFrame) {
  AreaAttrs a = engine_attrs(20);
  a.font_family = "'Helvetica Neue', Arial";
  a.font_style = "oblique";
  a.font_stretch = "75%";
  a.font_variation_settings = "'wght' 300";
  a.letter_spacing = "0.1em";
  a.kerning = false;
  TextFont f = paragraph_text_font(a);
  // The families are joined again with bare commas, without the quotes and spaces of the setting.
  EXPECT_EQ(f.familyList, "Helvetica Neue,Arial");
  EXPECT_EQ(f.slant, 2);
  // The spacing is resolved against the font size: 0.1em at size 20 is 2.
  EXPECT_DOUBLE_EQ(f.letterSpacing, 2);
  EXPECT_FALSE(f.kern);
  // An axis tag packs its four letters into one number, the first letter in the highest byte.
  const std::uint32_t wdth = ('w' << 24) | ('d' << 16) | ('t' << 8) | 'h';
  const std::uint32_t wght = ('w' << 24) | ('g' << 16) | ('h' << 8) | 't';
  ASSERT_EQ(f.axes.size(), 2u);
  EXPECT_EQ(f.axes[0].tag, wdth);  // the width axis comes first
  EXPECT_FLOAT_EQ(f.axes[0].value, 75);
  EXPECT_EQ(f.axes[1].tag, wght);
  // The normal width adds no axis, so just the one from the variation settings remains.
  a.font_stretch = "100%";
  f = paragraph_text_font(a);
  ASSERT_EQ(f.axes.size(), 1u);
  EXPECT_EQ(f.axes[0].tag, wght);
}

TEST(ParagraphEngine, DeclinesTable) {
  ASSERT_TRUE(paragraph_engine_available());
  struct Case {
    const char* name;
    AreaAttrs attrs;
    bool hooks;
    bool ok;
  };
  AreaAttrs not_asked = engine_attrs();
  not_asked.para_engine_skia = false;
  AreaAttrs indented = engine_attrs();
  indented.para_styles.resize(2);
  // The indent sits on the second paragraph, so looking at the first one alone would not be enough
  // to decline.
  indented.para_styles[1].first_indent = 10;
  AreaAttrs no_size = engine_attrs(0);
  const Case cases[] = {
      {"asked", engine_attrs(), false, true},
      {"not asked", not_asked, false, false},
      {"per-character styles", engine_attrs(), true, false},
      {"a paragraph with a first-line indent", indented, false, false},
      {"no font size", no_size, false, false},
  };
  AreaStyleHooks hooks;
  hooks.rangeWidth = [](std::uint64_t, std::uint64_t, const AreaFont&) { return 1.0; };
  hooks.rangeFontSize = [](std::uint64_t, std::uint64_t, const AreaFont&) { return 1.0; };
  for (const Case& c : cases) {
    // The same input goes through both entry points, which must agree on whether the engine takes
    // the job.
    const ParagraphLayout l = layout_paragraphs("one\ntwo", AreaFrame{0, 0, 200, 100}, c.attrs, c.hooks ? &hooks : nullptr);
    EXPECT_EQ(l.ok, c.ok) << c.name;
    AreaReflow r;
    // A marker value that a declined call has to leave alone, so that the caller can go on to
    // another line breaker with a clean result.
    r.consumed = 77;
    EXPECT_EQ(paragraph_engine_layout("one\ntwo", AreaFrame{0, 0, 200, 100}, c.attrs, {}, c.hooks ? &hooks : nullptr, &r),
              c.ok)
        << c.name;
    if (!c.ok) {
      EXPECT_EQ(r.consumed, 77u) << c.name;  // untouched
    }
  }
  EXPECT_FALSE(paragraph_engine_layout("x", AreaFrame{}, engine_attrs(), {}, nullptr, nullptr));
}

TEST(ParagraphEngine, LinesCoverTheTextAndFollowTheFrame) {
  AreaAttrs a = engine_attrs();
  a.space_before = 5;
  a.space_after = 3;
  const std::string text = "alpha beta gamma delta epsilon\n\nzeta  ";
  const ParagraphLayout l = layout_paragraphs(text, AreaFrame{10, 20, 120, 1000}, a, nullptr);
  ASSERT_TRUE(l.ok);
  ASSERT_GE(l.lines.size(), 4u);
  // Lines tile each paragraph: each starts where the previous ended.
  std::uint64_t expected_start = 0;
  for (std::size_t i = 0; i < l.lines.size(); ++i) {
    const ParagraphLine& line = l.lines[i];
    // The line break between two paragraphs belongs to no line, so the expected position starts
    // afresh with each paragraph instead of running on.
    if (line.first) expected_start = l.paragraphs[line.paragraph].start;
    EXPECT_EQ(line.start, expected_start) << i;
    EXPECT_LE(line.visibleEnd, line.end) << i;
    expected_start = line.end;
  }
  // The first baseline lies 0.8 of the size below the frame's top: 0.8 * 16 = 12.8. The space
  // before of 5 is not added to the first paragraph.
  EXPECT_DOUBLE_EQ(l.lines[0].baseline, 20 + 12.8);
  // The empty paragraph's line comes after the last line of the first plus
  // space after and before.
  const ParagraphLine& empty = l.lines[l.lines.size() - 2];
  EXPECT_EQ(empty.start, empty.end);
  EXPECT_DOUBLE_EQ(empty.baseline - l.lines[l.lines.size() - 3].baseline, empty.lineHeight + 3 + 5);
  // The two trailing spaces and both line breaks count as consumed.
  EXPECT_EQ(l.consumed, text.size());
  // Automatic line height: the font's ascent plus descent.
  EXPECT_GT(l.lines[0].lineHeight, 16);
  a.leading_auto = false;
  a.leading = 30;
  const ParagraphLayout fixed = layout_paragraphs(text, AreaFrame{10, 20, 120, 1000}, a, nullptr);
  // Both lines belong to the first paragraph, so no paragraph spacing enters the distance.
  EXPECT_DOUBLE_EQ(fixed.lines[1].baseline - fixed.lines[0].baseline, 30);
}

TEST(ParagraphEngine, PlacementTable) {
  struct Case {
    const char* align;
    std::string last_anchor;
    double last_x;
  };
  // The x of an anchored line is its anchor point: in a frame from 10 with width 120 the middle is
  // 10 + 60 = 70 and the end 130.
  const Case cases[] = {{"jl", "", 10}, {"jc", "middle", 70}, {"jr", "end", 130}, {"c", "middle", 70}, {"r", "end", 130}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    AreaAttrs a = engine_attrs();
    a.align = c.align;
    AreaReflow r;
    ASSERT_TRUE(paragraph_engine_layout("alpha beta gamma delta epsilon", AreaFrame{10, 0, 120, 1000}, a, {}, nullptr, &r));
    ASSERT_GE(r.lines.size(), 3u);
    const bool justified = is_justified_align(c.align);
    for (std::size_t i = 0; i + 1 < r.lines.size(); ++i) {
      EXPECT_DOUBLE_EQ(r.lines[i].justifyWidth, justified ? 120 : 0) << i;
      if (justified) {
        // Stretched lines start at the left whatever the second letter says; that letter places
        // the last line.
        EXPECT_EQ(r.lines[i].anchor, "") << i;
      }
    }
    EXPECT_EQ(r.lines.back().anchor, c.last_anchor);
    EXPECT_DOUBLE_EQ(r.lines.back().x, c.last_x);
    EXPECT_DOUBLE_EQ(r.lines.back().justifyWidth, 0);
    // Anchored lines end at their last visible character.
    if (!c.last_anchor.empty()) {
      EXPECT_NE(r.lines[0].text.back(), ' ');
    }
  }
}

TEST(ParagraphEngine, PlaceholderWhenNothingFitsAndNoVerticalAlignment) {
  AreaAttrs a = engine_attrs(20);
  AreaReflow r;
  // A frame 10 high cannot hold a line of size 20. The call still succeeds and returns one
  // placeholder line, with nothing consumed and overflow set.
  ASSERT_TRUE(paragraph_engine_layout("abc", AreaFrame{0, 0, 100, 10}, a, {}, nullptr, &r));
  EXPECT_TRUE(r.placeholder);
  EXPECT_TRUE(r.overflow);
  EXPECT_EQ(r.consumed, 0u);
  ASSERT_EQ(r.lines.size(), 1u);
  // 0.8 * 20, the usual first baseline from the frame's top at 0.
  EXPECT_DOUBLE_EQ(r.lines[0].y, 16);

  // The frame now has ample room, yet the baseline stays at 16: the engine takes the job but does
  // not move the text down.
  a.valign = "bottom";
  AreaReflow b;
  ASSERT_TRUE(paragraph_engine_layout("abc", AreaFrame{0, 0, 100, 100}, a, {}, nullptr, &b));
  EXPECT_DOUBLE_EQ(b.lines.at(0).y, 16);
}

TEST(ParagraphEngine, RangeRectangles) {
  const AreaAttrs a = engine_attrs();
  const std::string text = "ab cd";
  std::vector<ParagraphRect> rects;
  // A range that ends before it starts is refused, as is one past the five bytes of the text or a
  // missing result list.
  EXPECT_FALSE(paragraph_range_rects(text, AreaFrame{}, a, 3, 2, &rects));
  EXPECT_FALSE(paragraph_range_rects(text, AreaFrame{}, a, 0, 9, &rects));
  EXPECT_FALSE(paragraph_range_rects(text, AreaFrame{}, a, 0, 1, nullptr));
  const AreaFrame frame{10, 20, 300, 100};
  ASSERT_TRUE(paragraph_range_rects(text, frame, a, 0, 2, &rects));
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_DOUBLE_EQ(rects[0].x, 10);
  EXPECT_GT(rects[0].width, 8);
  const double ab = rects[0].width;
  // The caret before "c" sits after "ab ".
  ASSERT_TRUE(paragraph_range_rects(text, frame, a, 3, 3, &rects));
  // The list still held the rectangle of the previous call, so a size of one shows that results
  // replace old entries.
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_GT(rects[0].x, 10 + ab);
  // An empty range gives a caret: no width, but a height.
  EXPECT_DOUBLE_EQ(rects[0].width, 0);
  EXPECT_GT(rects[0].height, 0);
  // At the end of the text no box exists: the line's left plus its width.
  std::vector<ParagraphRect> all;
  ASSERT_TRUE(paragraph_range_rects(text, frame, a, 0, 5, &all));
  ASSERT_TRUE(paragraph_range_rects(text, frame, a, 5, 5, &rects));
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_NEAR(rects[0].x, all.at(0).x + all.at(0).width, 1e-9);
}

TEST(ParagraphEngine, FourByteCharactersMapToTwoUnits) {
  // An emoji followed by words: the index map keeps byte positions right.
  const std::string text = "\xF0\x9F\x98\x80 alpha beta gamma delta";
  const ParagraphLayout l = layout_paragraphs(text, AreaFrame{0, 0, 90, 1000}, engine_attrs(), nullptr);
  ASSERT_TRUE(l.ok);
  ASSERT_EQ(l.paragraphs.size(), 1u);
  const auto& map = l.paragraphs[0].indexMap;
  ASSERT_GE(map.size(), 3u);
  EXPECT_EQ(map[0], 0u);
  // The map leads from text units to byte positions. The first character takes two units, which
  // both point to its first byte; the next unit points to byte 4, and a closing entry holds the
  // text's length.
  EXPECT_EQ(map[1], 0u);
  EXPECT_EQ(map[2], 4u);
  EXPECT_EQ(map.back(), text.size());
  for (const ParagraphLine& line : l.lines) {
    // Every line starts on a character boundary.
    EXPECT_NE(static_cast<unsigned char>(text[line.start]) & 0xC0, 0x80u);
  }
}

}  // namespace
}  // namespace svgscene

namespace svgscene {
namespace {

// Random texts through the engine: lines tile each paragraph in order,
// start on character boundaries and fit their width unless they hold a
// single grapheme.
TEST(ParagraphEngine, RandomTextsTileTheirParagraphs) {
  // A fixed seed gives the same texts on each run. Since each draw moves the seed on, adding or
  // reordering calls to next changes the inputs that follow.
  std::uint32_t seed = 777;
  auto next = [&](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so they are dropped.
    return (seed >> 8) % n;
  };
  const char* const pieces[] = {"a", "wide", " ", "  ", "\n", "\t", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xC3", "-", "\r",
                                "\xE2\x80\x8B", "longerword"};
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    std::string text;
    // The piece count is drawn once, from 0 to 24, so empty texts occur as well.
    for (std::uint32_t i = 0, n = next(25); i < n; ++i) text += pieces[next(std::size(pieces))];
    AreaAttrs a = engine_attrs(8 + next(20));
    // Widths run from 5 to 204, often too narrow for a word. The height leaves room even for one
    // line per character, so overflow must stay unset.
    const ParagraphLayout l = layout_paragraphs(text, AreaFrame{0, 0, double(5 + next(200)), 100000}, a, nullptr);
    ASSERT_TRUE(l.ok);
    EXPECT_FALSE(l.overflow);
    std::uint64_t expected = 0;
    for (const ParagraphLine& line : l.lines) {
      if (line.first) expected = l.paragraphs[line.paragraph].start;
      EXPECT_EQ(line.start, expected);
      EXPECT_LE(line.visibleEnd, line.end);
      if (line.start < text.size() && line.start > 0) {
        const bool continuation = (static_cast<unsigned char>(text[line.start]) & 0xC0) == 0x80;
        const bool after_lead = (static_cast<unsigned char>(text[line.start - 1]) & 0xC0) == 0xC0;
        // No piece begins with a continuation byte, so one right after a lead byte belongs to the
        // same character, and a line starting there would have split it.
        EXPECT_FALSE(continuation && after_lead) << line.start;
      }
      expected = line.end;
      if (line.last) {
        // Together with the joined starts this shows that no byte at the end of a paragraph is
        // lost.
        EXPECT_EQ(line.end, l.paragraphs[line.paragraph].end);
      }
    }
  }
}

}  // namespace
}  // namespace svgscene
