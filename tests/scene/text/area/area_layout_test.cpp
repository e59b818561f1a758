// The area line breaker with a synthetic measurer: every code point is half
// the font size wide, so a 20 px font sets 10 px per character, lines are
// 24 px apart (automatic line height) and the ascent is 16.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/text/area/area_layout.h"
#include "tests/scene/text/area/area_test_util.h"

namespace svgscene {
namespace {

using area_test::attrs_of;
using area_test::half_em_measure;
using area_test::line_texts;

TEST(AreaLayout, BreaksLinesTable) {
  struct Case {
    const char* name;
    std::string text;
    double width;
    bool hyphenate;
    std::vector<std::string> lines;
    std::vector<std::uint64_t> starts;
  };
  const Case cases[] = {
      {"empty text", "", 100, false, {""}, {0}},
      {"trailing line feed", "a\n", 100, false, {"a", ""}, {0, 2}},
      {"hard breaks", "ab\ncd\n\nef", 100, false, {"ab", "cd", "", "ef"}, {0, 3, 6, 7}},
      {"words wrap", "aaa bbb ccc", 70, false, {"aaa bbb", "ccc"}, {0, 8}},
      {"blanks between lines belong to neither", "aaa   bbb", 40, false, {"aaa", "bbb"}, {0, 6}},
      {"leading blanks stay on the first line", "  aa bb", 50, false, {"  aa", "bb"}, {0, 5}},
      {"long word cut by code points", "abcdefgh", 30, false, {"abc", "def", "gh"}, {0, 3, 6}},
      {"long word after a word", "ab abcdefgh", 30, false, {"ab", "abc", "def", "gh"}, {0, 3, 6, 9}},
      {"one code point wider than the frame", "\xC3\xA9\xC3\xA9", 5, false, {"\xC3\xA9", "\xC3\xA9"}, {0, 2}},
      {"multi-byte code points are never split", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 20, false,
       {"\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC"}, {0, 6}},
      {"hyphenated at the rightmost fitting break", "ab abcdefg", 60, true, {"ab ab-", "cdefg"}, {0, 5}},
      {"hyphenation off moves the word", "ab abcdef", 60, false, {"ab", "abcdef"}, {0, 3}},
      {"four letters are never hyphenated", "ab abcd", 50, true, {"ab", "abcd"}, {0, 3}},
      {"no break beside a digit", "ab ab1de", 60, true, {"ab", "ab1de"}, {0, 3}},
      {"two code points kept after the break", "abc abcde", 80, true, {"abc abc-", "de"}, {0, 7}},
      {"trailing blanks kept on a last start-aligned line", "ab  ", 100, false, {"ab  "}, {0}},
      {"carriage return before the line feed kept", "ab\r\ncd", 100, false, {"ab\r", "cd"}, {0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaAttrs a = attrs_of(20);
    a.hyphenate = c.hyphenate;
    const AreaReflow r = layout_area_text(c.text, AreaFrame{0, 0, c.width, 1000}, a, half_em_measure(), nullptr);
    EXPECT_EQ(line_texts(r), c.lines);
    std::vector<std::uint64_t> starts;
    for (const AreaLine& l : r.lines) starts.push_back(l.start);
    EXPECT_EQ(starts, c.starts);
    EXPECT_FALSE(r.overflow);
    EXPECT_FALSE(r.placeholder);
    EXPECT_EQ(r.consumed, c.text.size());
  }
}

TEST(AreaLayout, EmptyTextSitsOnTheFirstBaseline) {
  AreaAttrs a = attrs_of(20);
  a.baseline = 3;
  a.inset_top = 5;
  a.inset_left = 7;
  const AreaReflow r = layout_area_text("", AreaFrame{10, 20, 100, 100}, a, half_em_measure(), nullptr);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_DOUBLE_EQ(r.lines[0].x, 17);
  EXPECT_DOUBLE_EQ(r.lines[0].y, 20 + 5 + 16 - 3);
  EXPECT_EQ(r.lines[0].end, 0u);
  EXPECT_EQ(r.consumed, 0u);
}

TEST(AreaLayout, PositionsFollowAlignmentIndentsAndSpacing) {
  AreaAttrs a = attrs_of(20);
  a.indent_left = 5;
  a.indent_right = 15;
  a.indent_first = 10;
  a.space_before = 7;
  a.space_after = 3;
  a.para_styles.resize(3);
  a.para_styles[1].alignment = "c";
  a.para_styles[2].alignment = "r";
  const AreaReflow r = layout_area_text("aa bb\ncc \ndd ", AreaFrame{0, 0, 100, 1000}, a, half_em_measure(), nullptr);
  ASSERT_EQ(r.lines.size(), 3u);
  // First line: left edge with both indents, no space before the first line.
  EXPECT_DOUBLE_EQ(r.lines[0].x, 15);
  EXPECT_DOUBLE_EQ(r.lines[0].y, 16);
  EXPECT_EQ(r.lines[0].anchor, "");
  // Centred and right-aligned lines end at their last visible character.
  EXPECT_EQ(r.lines[1].anchor, "middle");
  EXPECT_DOUBLE_EQ(r.lines[1].x, (15 + 85) / 2.0);
  EXPECT_EQ(r.lines[1].text, "cc");
  EXPECT_DOUBLE_EQ(r.lines[1].y, 16 + 24 + 3 + 7);
  EXPECT_EQ(r.lines[2].anchor, "end");
  EXPECT_DOUBLE_EQ(r.lines[2].x, 85);
  EXPECT_EQ(r.lines[2].text, "dd");
}

TEST(AreaLayout, JustifiedParagraphsAreSetFromTheLeftExceptTheirLastLine) {
  struct Case {
    const char* align;
    std::string last_anchor;
  };
  for (const Case& c : {Case{"jc", "middle"}, Case{"jr", "end"}, Case{"jl", ""}, Case{"ja", ""}}) {
    SCOPED_TRACE(c.align);
    AreaAttrs a = attrs_of(20);
    a.align = c.align;
    const AreaReflow r = layout_area_text("aaa bbb ccc", AreaFrame{0, 0, 70, 1000}, a, half_em_measure(), nullptr);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].anchor, "");
    EXPECT_DOUBLE_EQ(r.lines[0].justifyWidth, 0);
    EXPECT_EQ(r.lines[1].anchor, c.last_anchor);
  }
}

TEST(AreaLayout, VerticalAlignmentTable) {
  struct Case {
    const char* valign;
    double first;
    double second;
  };
  // Two short lines in a 100 high frame: last line box ends at 40 - 16 + 24 = 48, Z = 52.
  const Case cases[] = {{"top", 16, 40}, {"center", 42, 66}, {"bottom", 68, 92}, {"justify", 16, 92}, {"middle", 16, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.valign);
    AreaAttrs a = attrs_of(20);
    a.valign = c.valign;
    const AreaReflow r = layout_area_text("ab\ncd", AreaFrame{0, 0, 100, 100}, a, half_em_measure(), nullptr);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_DOUBLE_EQ(r.lines[0].y, c.first);
    EXPECT_DOUBLE_EQ(r.lines[1].y, c.second);
  }
  AreaAttrs a = attrs_of(20);
  a.valign = "justify";
  const AreaReflow one = layout_area_text("ab", AreaFrame{0, 0, 100, 100}, a, half_em_measure(), nullptr);
  EXPECT_DOUBLE_EQ(one.lines.at(0).y, 16);  // one line: nothing moves
}

TEST(AreaLayout, OverflowTable) {
  struct Case {
    const char* name;
    double height;
    std::size_t lines;
    std::uint64_t consumed;
    bool placeholder;
  };
  const Case cases[] = {
      {"all fits", 100, 3, 11, false},
      {"second line does not fit", 30, 1, 4, false},
      {"a baseline just below the bottom still fits", 39.995, 2, 8, false},
      {"first baseline does not fit", 15.98, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AreaReflow r =
        layout_area_text("aaa bbb ccc", AreaFrame{0, 0, 30, c.height}, attrs_of(20), half_em_measure(), nullptr);
    EXPECT_EQ(r.lines.size(), c.lines);
    EXPECT_EQ(r.consumed, c.consumed);
    EXPECT_EQ(r.overflow, c.consumed != 11);
    EXPECT_EQ(r.placeholder, c.placeholder);
  }
  const AreaReflow p = layout_area_text("aaa", AreaFrame{0, 0, 30, 10}, attrs_of(20), half_em_measure(), nullptr);
  ASSERT_EQ(p.lines.size(), 1u);
  EXPECT_EQ(p.lines[0].text, "");
  EXPECT_DOUBLE_EQ(p.lines[0].y, 16);
  EXPECT_DOUBLE_EQ(p.lines[0].lineHeight, 24);
}

TEST(AreaLayout, ObstaclesTable) {
  struct Case {
    const char* name;
    std::vector<AreaObstacle> obstacles;
    std::vector<double> xs;
    std::vector<double> ys;
  };
  const Case cases[] = {
      // Left half blocked for the first two bands (0..24, 24..48).
      {"beside a box", {{0, 0, 100, 30}}, {100, 100, 0}, {16, 40, 64}},
      // The widest free segment wins; the first of equal ones.
      {"widest segment", {{60, 0, 20, 200}}, {80, 80, 80}, {16, 40, 64}},
      {"equal segments: the first", {{90, 0, 20, 200}}, {0, 0, 0}, {16, 40, 64}},
      // A full-width band pushes the line down by whole line heights.
      {"full width pushes down", {{0, 0, 200, 50}}, {0, 0, 0}, {88, 112, 136}},
      // A segment narrower than the font size does not count.
      {"narrow gap skipped", {{0, 0, 185, 30}}, {0, 0, 0}, {64, 88, 112}},
      {"empty obstacle ignored", {{0, 0, 0, 500}, {0, 0, 200, 0}}, {0, 0, 0}, {16, 40, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaAttrs a = attrs_of(20);
    for (const AreaObstacle& o : c.obstacles) a.wrap_shapes.push_back(area_wrap_shape_of(o));
    // Three paragraphs of one short word each.
    const AreaReflow r = layout_area_text("aa\nbb\ncc", AreaFrame{0, 0, 200, 1000}, a, half_em_measure(), nullptr);
    ASSERT_EQ(r.lines.size(), c.xs.size());
    for (std::size_t i = 0; i < c.xs.size(); ++i) {
      EXPECT_DOUBLE_EQ(r.lines[i].x, c.xs[i]) << i;
      EXPECT_DOUBLE_EQ(r.lines[i].y, c.ys[i]) << i;
    }
    EXPECT_FALSE(r.overflow);
  }
}

TEST(AreaLayout, ObstacleNarrowsTheLineAndWrapsWords) {
  AreaAttrs a = attrs_of(20);
  a.wrap_shapes.push_back(area_wrap_shape_of({0, 0, 60, 40}));
  a.hyphenate = true;
  const AreaReflow r =
      layout_area_text("aaaa bbbb cccccc dd", AreaFrame{0, 0, 160, 1000}, a, half_em_measure(), nullptr);
  // Bands 0..24 and 24..48 leave 60..160 (100 wide); then the full width.
  EXPECT_EQ(line_texts(r), (std::vector<std::string>{"aaaa bbbb", "cccccc dd"}));
  EXPECT_DOUBLE_EQ(r.lines[0].x, 60);
  EXPECT_DOUBLE_EQ(r.lines[1].x, 60);
  const AreaReflow narrow = layout_area_text("abcdefghij", AreaFrame{0, 0, 100, 1000}, a, half_em_measure(), nullptr);
  // 40 px beside the box: the word is cut by code points, never hyphenated.
  EXPECT_EQ(line_texts(narrow), (std::vector<std::string>{"abcd", "efgh", "ij"}));
}

TEST(AreaLayout, ObstacleSearchEndsAtTheBottom) {
  AreaAttrs a = attrs_of(20);
  a.wrap_shapes.push_back(area_wrap_shape_of({0, 30, 200, 500}));
  const AreaReflow r = layout_area_text("aa\nbb\ncc", AreaFrame{0, 0, 200, 100}, a, half_em_measure(), nullptr);
  EXPECT_EQ(line_texts(r), (std::vector<std::string>{"aa"}));
  EXPECT_TRUE(r.overflow);
  EXPECT_EQ(r.consumed, 3u);
}

// A line height of 0 or less never moves the candidate baseline: the search
// for room ends as an overflow at that line instead of running forever.
TEST(AreaLayout, ObstacleSearchWithoutLineHeightEndsAsOverflow) {
  for (const double lh : {0.0, -12.0}) {
    SCOPED_TRACE(lh);
    AreaAttrs a = attrs_of(20);
    a.leading = lh;
    a.leading_auto = false;
    a.wrap_shapes.push_back(area_wrap_shape_of({0, -50, 200, 100}));
    const AreaReflow r = layout_area_text("aa bb", AreaFrame{0, 0, 200, 100}, a, half_em_measure(), nullptr);
    EXPECT_TRUE(r.overflow);
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_TRUE(r.placeholder);
  }
  // A negative font size makes the automatic line height negative too.
  AreaAttrs a = attrs_of(-20);
  a.wrap_shapes.push_back(area_wrap_shape_of({0, -100, 200, 300}));
  const AreaReflow r = layout_area_text("aa", AreaFrame{0, 0, 200, 100}, a, half_em_measure(), nullptr);
  EXPECT_TRUE(r.overflow);
}

// A tiny line height in a tall frame still finds room (or the bottom)
// without stepping through every band.
TEST(AreaLayout, ObstacleSearchWithTinyLineHeightEnds) {
  AreaAttrs a = attrs_of(20);
  a.leading = 0.001;
  a.leading_auto = false;
  a.wrap_shapes.push_back(area_wrap_shape_of({0, 0, 200, 5000}));
  const AreaReflow below = layout_area_text("aa", AreaFrame{0, 0, 200, 1e7}, a, half_em_measure(), nullptr);
  ASSERT_EQ(below.lines.size(), 1u);
  EXPECT_FALSE(below.overflow);
  // The first band whose top has passed the obstacle's bottom.
  EXPECT_NEAR(below.lines[0].y, 5016, 0.01);
  EXPECT_GE(below.lines[0].y - 16, 5000);

  // A frame narrower than the font size never has room: overflow at the bottom.
  const AreaReflow narrow = layout_area_text("aa", AreaFrame{0, 0, 10, 1e7}, a, half_em_measure(), nullptr);
  EXPECT_TRUE(narrow.overflow);
  EXPECT_TRUE(narrow.placeholder);
}

TEST(AreaLayout, ThreadOfThreeFrames) {
  const std::vector<AreaFrame> frames = {{0, 0, 30, 30}, {100, 0, 30, 30}, {200, 0, 30, 30}};
  const std::vector<AreaAttrs> attrs(3, attrs_of(20));
  const AreaThreadLayout t = layout_area_thread("aaa bbb ccc", frames, attrs, half_em_measure(), nullptr);
  ASSERT_EQ(t.frames.size(), 3u);
  EXPECT_EQ(t.frames[0].text, "aaa bbb ccc");
  EXPECT_EQ(t.frames[1].text, "bbb ccc");
  EXPECT_EQ(t.frames[2].text, "ccc");
  for (const AreaFrameLayout& f : t.frames) {
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0].start, 0u);  // relative to the frame's own text
  }
  EXPECT_DOUBLE_EQ(t.frames[2].lines[0].x, 200);
  EXPECT_FALSE(t.overflow);

  // Text for two frames: the third gets the empty rest, one empty line and
  // no overflow.
  const AreaThreadLayout two = layout_area_thread("aaa bbb", frames, attrs, half_em_measure(), nullptr);
  EXPECT_EQ(two.frames[2].text, "");
  ASSERT_EQ(two.frames[2].lines.size(), 1u);
  EXPECT_EQ(two.frames[2].lines[0].text, "");
  EXPECT_FALSE(two.frames[2].overflow);
  EXPECT_FALSE(two.overflow);

  // Text for four: the last frame overflows and so does the thread.
  const AreaThreadLayout four = layout_area_thread("aaa bbb ccc ddd", frames, attrs, half_em_measure(), nullptr);
  EXPECT_TRUE(four.frames[2].overflow);
  EXPECT_TRUE(four.overflow);

  EXPECT_TRUE(layout_area_thread("x", {}, attrs, half_em_measure(), nullptr).frames.empty());
  EXPECT_EQ(layout_area_thread("x", frames, {attrs_of(20)}, half_em_measure(), nullptr).frames.size(), 1u);
}

TEST(AreaLayout, HooksMeasureTheFirstFrameOnly) {
  int calls = 0;
  AreaStyleHooks hooks;
  hooks.rangeWidth = [&](std::uint64_t a, std::uint64_t b, const AreaFont&) {
    ++calls;
    return 10.0 * static_cast<double>(b - a);
  };
  hooks.rangeFontSize = [](std::uint64_t, std::uint64_t, const AreaFont&) { return 40.0; };
  const std::vector<AreaFrame> frames = {{0, 0, 30, 40}, {100, 0, 30, 40}};
  const std::vector<AreaAttrs> attrs(2, attrs_of(20));
  const AreaThreadLayout t = layout_area_thread("aaa bbb", frames, attrs, half_em_measure(), &hooks);
  EXPECT_GT(calls, 0);
  // The hooks' font size sets the first frame's ascent and line height.
  EXPECT_DOUBLE_EQ(t.frames.at(0).lines.at(0).y, 32);
  EXPECT_DOUBLE_EQ(t.frames[0].lines[0].lineHeight, 48);
  EXPECT_DOUBLE_EQ(t.frames.at(1).lines.at(0).y, 16);
  // Half-set hooks are ignored.
  hooks.rangeFontSize = nullptr;
  calls = 0;
  layout_area_text("aaa", frames[0], attrs[0], half_em_measure(), &hooks);
  EXPECT_EQ(calls, 0);
}

TEST(AreaLayout, ParagraphStyleOverridesFrameValues) {
  AreaAttrs a = attrs_of(20);
  a.leading = 30;
  a.para_styles.resize(3);
  a.para_styles[0].auto_leading = true;
  a.para_styles[1].leading = 50;
  a.para_styles[1].hyphenate = true;
  a.para_styles[2].first_indent = 4;
  const AreaParagraphStyle p0 = area_paragraph_style(a, 0);
  EXPECT_TRUE(p0.leading_auto);
  EXPECT_DOUBLE_EQ(p0.leading, 30);
  const AreaParagraphStyle p1 = area_paragraph_style(a, 1);
  EXPECT_FALSE(p1.leading_auto);
  EXPECT_DOUBLE_EQ(p1.leading, 50);
  EXPECT_TRUE(p1.hyphenate);
  EXPECT_DOUBLE_EQ(area_paragraph_style(a, 2).indent_first, 4);
  EXPECT_DOUBLE_EQ(area_paragraph_style(a, 7).leading, 30);
}

TEST(AreaLayout, ReplacementEngineRunsOnlyWhenAskedAndCanDecline) {
  int calls = 0;
  bool accept = true;
  set_area_layout_engine([&](const std::string&, const AreaFrame&, const AreaAttrs&, const AreaMeasureFn&,
                             const AreaStyleHooks*, AreaReflow* out) {
    ++calls;
    out->lines.push_back(AreaLine{});
    out->lines.back().text = "engine";
    return accept;
  });
  AreaAttrs a = attrs_of(20);
  EXPECT_EQ(line_texts(layout_area_text("ab", AreaFrame{0, 0, 100, 100}, a, half_em_measure(), nullptr)),
            (std::vector<std::string>{"ab"}));
  EXPECT_EQ(calls, 0);
  a.para_engine_skia = true;
  EXPECT_EQ(line_texts(layout_area_text("ab", AreaFrame{0, 0, 100, 100}, a, half_em_measure(), nullptr)),
            (std::vector<std::string>{"engine"}));
  accept = false;  // whatever a declining engine left is dropped
  EXPECT_EQ(line_texts(layout_area_text("ab", AreaFrame{0, 0, 100, 100}, a, half_em_measure(), nullptr)),
            (std::vector<std::string>{"ab"}));
  EXPECT_EQ(calls, 2);
  set_area_layout_engine(nullptr);
  EXPECT_FALSE(area_layout_engine_installed());
}

}  // namespace
}  // namespace svgscene

namespace svgscene {
namespace {

// Random texts (invalid UTF-8 included), frames, indents and obstacles: the
// layout always ends, every line moves forward through the text, no line
// starts inside a multi-byte character, and text left over always means
// overflow.
TEST(AreaLayout, RandomLayoutsKeepTheirInvariants) {
  std::uint32_t seed = 12345;
  auto next = [&](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  const char* const pieces[] = {"a", "bb", " ", "  ", "\n", "\t", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                "\xC3", "\x80", "word", "-", "1", "\r"};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::uint32_t count = next(30);
    for (std::uint32_t i = 0; i < count; ++i) text += pieces[next(std::size(pieces))];
    AreaAttrs a = area_test::attrs_of(4 + next(30));
    a.hyphenate = next(2) == 0;
    a.indent_left = next(3) == 0 ? double(next(40)) - 10 : 0;
    a.indent_first = next(3) == 0 ? double(next(40)) - 10 : 0;
    a.valign = next(2) == 0 ? "justify" : "top";
    a.align = next(2) == 0 ? "c" : "jl";
    if (next(2) == 0) {
      for (std::uint32_t k = 0, n = 1 + next(3); k < n; ++k) {
        a.wrap_shapes.push_back(area_wrap_shape_of(
            {double(next(120)), double(next(120)), double(next(100)), double(next(100))}));
      }
    }
    const AreaFrame frame{0, 0, double(1 + next(150)), double(1 + next(200))};
    SCOPED_TRACE(round);
    const AreaReflow r = layout_area_text(text, frame, a, area_test::half_em_measure(), nullptr);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_LE(r.consumed, text.size());
    if (r.consumed < text.size()) {
      EXPECT_TRUE(r.overflow);
    }
    // Overflowing with everything held: only the empty paragraph after a
    // final line feed did not fit.
    if (r.overflow && r.consumed == text.size() && !text.empty()) {
      EXPECT_EQ(text.back(), '\n');
    }
    std::uint64_t previous_end = 0;
    for (const AreaLine& l : r.lines) {
      if (r.placeholder) break;
      EXPECT_GE(l.start, previous_end);
      EXPECT_GE(l.end, l.start);
      EXPECT_LE(l.end, text.size());
      if (l.start < text.size()) {
        const auto c = static_cast<unsigned char>(text[l.start]);
        const bool continuation = (c & 0xC0) == 0x80;
        const bool after_lead = l.start > 0 && (static_cast<unsigned char>(text[l.start - 1]) & 0xC0) == 0xC0;
        EXPECT_FALSE(continuation && after_lead) << "line starts inside a character at " << l.start;
      }
      previous_end = l.end;
    }
  }
}

}  // namespace
}  // namespace svgscene
