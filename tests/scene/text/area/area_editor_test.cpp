// Area text through the text editor: measuring with character styles, the
// caret, overflow, line nodes, the frame operations, the type options and
// the fitting commands. The measurer sets every code point half an em wide.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scene/core/writer.h"
#include "scene/text/area/area_fitting.h"
#include "scene/text/area/area_frames.h"
#include "scene/text/area/area_lines.h"
#include "scene/text/area/area_measure.h"
#include "tests/scene/text/area/area_test_util.h"
#include "tests/scene/text/editing_fixture.h"

namespace svgscene {
namespace {

using area_test::half_em_measure;
using testing::EditFixture;
using testing::find_element;

// Dereferences the lookup at once, so pass only ids that the fixture document holds.
const Node& area_editor_by_id(const EditFixture& f, const char* id) { return *find_element(f.scene.root(), id, true); }

// ---------------------------------------------------------------------------
// Fonts and spacing

TEST(AreaMeasure, CharStyleChangesTheMeasuringFont) {
  AreaFont base;
  base.size = 12;
  base.family = "Serif";
  // Superscript and subscript shrink the measuring size by the factor 0.583, so 12 becomes 6.996.
  EXPECT_DOUBLE_EQ(apply_char_style(base, {{"bs", "super"}}).size, 12 * 0.583);
  // Style values are case sensitive: an unknown one leaves the size alone.
  EXPECT_DOUBLE_EQ(apply_char_style(base, {{"bs", "Super"}}).size, 12);
  // The character's own size replaces the base first and the factor applies after it: 20 times
  // 0.583, not 12 times 0.583.
  EXPECT_DOUBLE_EQ(apply_char_style(base, {{"fs", "20"}, {"bs", "sub"}}).size, 20 * 0.583);
  // A size of 0 is ignored, whereas the empty family on the next line does replace the base
  // family.
  EXPECT_DOUBLE_EQ(apply_char_style(base, {{"fs", "0"}}).size, 12);
  EXPECT_EQ(apply_char_style(base, {{"ff", ""}}).family, "");
  // Underline and fill change the painting only, so the measuring font keeps its family.
  EXPECT_EQ(apply_char_style(base, {{"td", "underline"}, {"fill", "red"}}).family, "Serif");
  // ts counts thousandths of an em, so 100 gives 0.1em.
  const AreaFont f = apply_char_style(base, {{"ts", "100"}, {"fw", "bold"}, {"fi", "italic"}, {"vf", "'wght' 300"}});
  EXPECT_EQ(f.letter_spacing, "0.1em");
  EXPECT_EQ(f.weight, "bold");
  EXPECT_EQ(f.style, "italic");
  EXPECT_EQ(f.variation_settings, "'wght' 300");
}

TEST(AreaMeasure, SpacingInPixelsTable) {
  struct Case {
    const char* text;
    double px;
  };
  // With a 20 px font, 0.1em is 2 px, and 3pt is 4 px at 4/3 px a point. A blank before px is
  // accepted, but em after a blank is not read as a unit, so that row gives 2 and not 40. Text
  // without a number and a number too large for a double both give 0; negative spacing is kept.
  const Case cases[] = {{"0.1em", 2}, {"3pt", 4}, {"2 px", 2}, {" 5px\t", 5}, {"2 em", 2},  {"normal", 0},
                        {"", 0},      {"px", 0},  {"-1em", -20}, {"7", 7},    {"1e400", 0}};
  for (const Case& c : cases) {
    AreaFont f;
    f.size = 20;
    f.letter_spacing = c.text;
    // Both spacings get the same text, because the two functions have to read it by the same
    // rules.
    f.word_spacing = c.text;
    EXPECT_DOUBLE_EQ(area_letter_spacing_px(f), c.px) << c.text;
    EXPECT_DOUBLE_EQ(area_word_spacing_px(f), c.px) << c.text;
  }
}

// ---------------------------------------------------------------------------
// Measuring an edited text

struct Recorder {
  std::vector<std::pair<std::string, std::string>> calls;  // text, weight
  // The callable keeps a pointer to this recorder, so the recorder has to outlive the measuring
  // done through it.
  TextEditor::AreaMeasure fn() {
    return [this](const std::string& s, const AreaFont& f) {
      calls.emplace_back(s, f.weight);
      // Half an em for each code point: five characters at size 20 are 50 wide.
      return static_cast<double>(area_test::code_points(s)) * f.size / 2;
    };
  }
};

// Five one-byte characters without character styles, so byte offsets and character indexes agree
// in the tests that use it.
constexpr const char* kArea =
    R"(<svg><text id="t" x="10" y="20" font-size="20" data-norv-area="100,100" data-norv-text="Hello"/></svg>)";

TEST(AreaMeasure, RunsOfEqualStyleAreMeasuredInOneCall) {
  EditFixture f(kArea);
  TextEditor ed(f.scene, f.text_id);
  Recorder rec;
  ed.areaMeasure_ = rec.fn();
  EXPECT_FALSE(areaStyleHooks(ed).usable());  // no character styles
  // 40 for five characters means 8 for each, half of the default font size of 16.
  EXPECT_DOUBLE_EQ(areaRangeWidth(ed, 0, 5, AreaFont{}), 40);
  ASSERT_EQ(rec.calls.size(), 1u);

  ed.charStyles_.assign(5, {});
  // Equal neighbours have to end up in one call, so characters 2 and 3 share a style that differs
  // from the rest.
  ed.charStyles_[2] = ed.charStyles_[3] = {{"fw", "bold"}};
  EXPECT_TRUE(areaStyleHooks(ed).usable());
  rec.calls.clear();
  AreaFont font;
  font.size = 20;
  // Three runs add up: 20 for He, 20 for ll and 10 for o.
  EXPECT_DOUBLE_EQ(areaRangeWidth(ed, 0, 5, font), 50);
  EXPECT_EQ(rec.calls, (std::vector<std::pair<std::string, std::string>>{{"He", ""}, {"ll", "bold"}, {"o", ""}}));
  // Past the end is cut; an empty range measures nothing.
  rec.calls.clear();
  // 99 is cut to the text length of 5, which leaves two characters of 10 each.
  EXPECT_DOUBLE_EQ(areaRangeWidth(ed, 3, 99, font), 20);
  EXPECT_DOUBLE_EQ(areaRangeWidth(ed, 4, 4, font), 0);
  EXPECT_DOUBLE_EQ(areaRangeWidth(ed, 9, 12, font), 0);
  // Character styles alone are not enough: without a measurer the width is 0 and the hooks are
  // unusable.
  ed.areaMeasure_ = nullptr;
  EXPECT_DOUBLE_EQ(areaRangeWidth(ed, 0, 5, font), 0);
  EXPECT_FALSE(areaStyleHooks(ed).usable());
}

TEST(AreaMeasure, RangesCutInsideMultiByteCharacters) {
  EditFixture f(R"(<svg><text font-size="20" data-norv-area="100,100" data-norv-text="a&#233;&#8364;b"/></svg>)");
  TextEditor ed(f.scene, f.text_id);
  // The range functions take byte offsets: a is at 0, é at 1..2, the euro sign at 3..5 and b at 6.
  ASSERT_EQ(ed.content_, "a\xC3\xA9\xE2\x82\xAC" "b");
  Recorder rec;
  ed.areaMeasure_ = rec.fn();
  // Styles are counted by character, so seven bytes need only four entries, and entry 3 belongs to
  // b.
  ed.charStyles_.assign(4, {});
  ed.charStyles_[3] = {{"fw", "bold"}};
  // From the middle of é: its continuation byte stands alone.
  areaRangeWidth(ed, 2, 7, AreaFont{});
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0].first, "\xA9\xE2\x82\xAC");
  EXPECT_EQ(rec.calls[1].first, "b");
  // Ending inside the euro sign cuts it.
  rec.calls.clear();
  // Five bytes hold a, é and two of the three bytes of the euro sign.
  areaRangeWidth(ed, 0, 5, AreaFont{});
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].first, "a\xC3\xA9\xE2\x82");
}

TEST(AreaMeasure, LargestFontSizeHasTheBaseSizeAsFloor) {
  EditFixture f(kArea);
  TextEditor ed(f.scene, f.text_id);
  ed.areaMeasure_ = half_em_measure();
  AreaFont font;
  font.size = 20;
  EXPECT_DOUBLE_EQ(areaRangeFontSize(ed, 0, 5, font), 20);
  ed.charStyles_.assign(5, {{"bs", "super"}});
  // Superscript would give 11.66, but the result never drops below the base size of 20.
  EXPECT_DOUBLE_EQ(areaRangeFontSize(ed, 0, 5, font), 20);
  ed.charStyles_[4] = {{"fs", "36"}};
  // The end of the range is exclusive, so the 36 px character at index 4 counts only in the next
  // call.
  EXPECT_DOUBLE_EQ(areaRangeFontSize(ed, 0, 4, font), 20);
  EXPECT_DOUBLE_EQ(areaRangeFontSize(ed, 0, 5, font), 36);
}

// ---------------------------------------------------------------------------
// Caret and overflow

TEST(AreaCaret, SitsOnTheLineOfTheFocus) {
  EditFixture f(
      R"(<svg><text x="10" y="20" font-size="20" data-norv-align="c" data-norv-area="100,100" data-norv-text="ab cd"/></svg>)");
  TextEditor ed(f.scene, f.text_id);
  EXPECT_FALSE(areaCaret(ed));  // no measurer
  EXPECT_FALSE(areaOverflows(ed));
  ed.areaMeasure_ = half_em_measure();
  // One centred line, 50 wide, about x = 60.
  ed.caret_.focus = 5;
  auto c = areaCaret(ed);
  ASSERT_TRUE(c);
  EXPECT_DOUBLE_EQ(c->x, 60 + 25);
  // y is the top of the frame, not a baseline, so the caret of the first line starts at 20 itself.
  EXPECT_DOUBLE_EQ(c->top, 20);
  EXPECT_DOUBLE_EQ(c->height, 20);
  ed.caret_.focus = 1;
  // The centred line starts at 60 - 25 = 35, and one character of 10 lies before the caret.
  EXPECT_DOUBLE_EQ(areaCaret(ed)->x, 60 - 25 + 10);
  ed.caret_.focus = 99;  // past the last boundary: the end of the text
  EXPECT_DOUBLE_EQ(areaCaret(ed)->x, 85);
}

TEST(AreaCaret, EmptyTextAndLaterLinesAndBiggerCharacters) {
  EditFixture f(R"(<svg><text x="10" y="20" font-size="20" data-norv-area="40,100" data-norv-text=""/></svg>)");
  TextEditor ed(f.scene, f.text_id);
  ed.areaMeasure_ = half_em_measure();
  // Empty text still has a caret, at the frame's top left corner.
  auto c = areaCaret(ed);
  ASSERT_TRUE(c);
  EXPECT_DOUBLE_EQ(c->x, 10);
  EXPECT_DOUBLE_EQ(c->top, 20);

  ed.content_ = "aa bb";
  // The caret focus and the character styles count graphemes, so the offsets have to be rebuilt
  // after the content is set by hand.
  ed.rebuildGraphemeOffsets();
  ed.charStyles_.assign(5, {});
  ed.charStyles_[4] = {{"fs", "40"}};
  ed.caret_.focus = 4;  // between the b's, second line
  c = areaCaret(ed);
  ASSERT_TRUE(c);
  // The 40 wide frame has no room for both words, so bb starts a new line and only one b of 10
  // lies before the caret.
  EXPECT_DOUBLE_EQ(c->x, 10 + 10);
  // The second line: baseline 36 (ascent of the first line) + 48 (the
  // line height of its 40 px character); the caret is as tall as that one.
  EXPECT_DOUBLE_EQ(c->height, 40);
  // The second baseline is at 20 + 16 + 48 = 84, and the ascent is 0.8 of the size, 32 for 40 px,
  // which puts the top at 52.
  EXPECT_DOUBLE_EQ(c->top, 20 + 16 + 48 - 32);
}

TEST(AreaCaret, OverflowFollowsTheFrame) {
  EditFixture f(R"(<svg><text font-size="20" data-norv-area="30,30" data-norv-text="aaa bbb"/></svg>)");
  TextEditor ed(f.scene, f.text_id);
  ed.areaMeasure_ = half_em_measure();
  // The 30 wide frame holds three characters a line, so bbb wraps; its baseline at 40 lies below
  // the 30 high frame.
  EXPECT_TRUE(areaOverflows(ed));
  ed.content_ = "aaa";
  // The answer follows the content as it is now, with no layout kept from the call before.
  EXPECT_FALSE(areaOverflows(ed));
}

// ---------------------------------------------------------------------------
// Line nodes

TEST(AreaLines, LineTspanTable) {
  struct Case {
    const char* name;
    AreaLine line;
    // Already escaped text, which line_tspan passes through without escaping it again.
    const char* text;
    const char* markup;
  };
  AreaLine plain;
  // Positions and lengths are written with two decimals: 12.3456 becomes 12.35 and 99.999 becomes
  // 100.
  plain.x = 12.3456;
  plain.y = 40;
  AreaLine justified = plain;
  // Anchor and justify width are written only when set, which is why the plain line has neither.
  justified.anchor = "middle";
  justified.justifyWidth = 99.999;
  const Case cases[] = {
      {"plain", plain, "ab", R"(<tspan x="12.35" y="40" xml:space="preserve">ab</tspan>)"},
      {"empty", plain, "", R"(<tspan x="12.35" y="40" xml:space="preserve"></tspan>)"},
      {"anchored and stretched", justified, "a&lt;b",
       R"(<tspan x="12.35" y="40" xml:space="preserve" text-anchor="middle" textLength="100" lengthAdjust="spacing">a&lt;b</tspan>)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serialize_node(line_tspan(c.line, c.text)), c.markup) << c.name;
  }
  // Empty text adds no child at all, not an empty text node.
  EXPECT_TRUE(line_tspan(plain, "").children.empty());
}

TEST(AreaLines, StyledLineSplitsIntoRuns) {
  EditFixture f(R"(<svg><text font-size="18" data-norv-area="300,100" data-norv-text="ab bold &lt;c"/></svg>)");
  TextEditor ed(f.scene, f.text_id);
  ed.charStyles_.assign(ed.graphemeCount(), {});
  // Characters 3 to 6 are the word bold; the blanks on both sides stay in the unstyled runs.
  for (std::size_t i = 3; i < 7; ++i) ed.charStyles_[i] = {{"fw", "bold"}, {"td", "underline"}};
  AreaLine line;
  line.x = 1;
  line.y = 2;
  line.start = 0;
  // Taken from the content, which holds plain characters, so styledLineNode has to escape them
  // itself, unlike line_tspan with its ready text.
  line.text = ed.content_;
  EXPECT_EQ(serialize_node(styledLineNode(ed, line)),
            R"(<tspan x="1" y="2" xml:space="preserve">ab <tspan style="font-weight:bold;text-decoration:underline;" xml:space="preserve">bold</tspan> &lt;c</tspan>)");
  // Unstyled characters give one plain text child.
  ed.charStyles_.assign(ed.graphemeCount(), {});
  EXPECT_EQ(styledLineNode(ed, line).children.size(), 1u);
}

// ---------------------------------------------------------------------------
// Frames: obstacles, resize, thread reflow

TEST(AreaFrames, FrameAndInsetsTable) {
  struct Case {
    const char* area;
    double w, h;
  };
  // A missing, unreadable, zero or negative side becomes 1, so a frame always has an area.
  for (const Case& c : {Case{"200", 200, 1}, Case{"0,-5", 1, 1}, Case{"120.5,80", 120.5, 80}, Case{"x,y", 1, 1}}) {
    EditFixture f(std::string(R"(<svg><text x="3" y="4" data-norv-area=")") + c.area + R"("/></svg>)");
    TextEditor ed(f.scene, f.text_id);
    const AreaFrame r = area_frame_rect(ed, f.text_id);
    EXPECT_DOUBLE_EQ(r.x, 3) << c.area;
    EXPECT_DOUBLE_EQ(r.width, c.w) << c.area;
    EXPECT_DOUBLE_EQ(r.height, c.h) << c.area;
  }
  struct Inset {
    const char* text;
    double width;
    AreaInsets want;
  };
  // Four values are top, right, bottom and left; with fewer, the first goes for all sides, so the
  // 20 in the first row is unused. Negative or unreadable values count as 0. When left and right
  // together leave less than 1 of the width they shrink in proportion: 10 + 30 in a width of 21 is
  // halved to 5 + 15.
  const Inset insets[] = {{"10,20", 100, {10, 10, 10, 10}},
                          {"10,20,30,40", 100, {10, 20, 30, 40}},
                          {"-5", 100, {0, 0, 0, 0}},
                          {"0,10,0,30", 21, {0, 5, 0, 15}},
                          {"a,5,b,5", 100, {0, 5, 0, 5}},
                          {"", 100, {0, 0, 0, 0}}};
  for (const Inset& c : insets) {
    const AreaInsets got = area_inset(c.text, c.width, 100);
    EXPECT_DOUBLE_EQ(got.top, c.want.top) << c.text;
    EXPECT_DOUBLE_EQ(got.right, c.want.right) << c.text;
    EXPECT_DOUBLE_EQ(got.bottom, c.want.bottom) << c.text;
    EXPECT_DOUBLE_EQ(got.left, c.want.left) << c.text;
  }
}

TEST(AreaFrames, NormalizeIdRef) {
  EXPECT_EQ(normalize_id_ref(" \t#a\r\n"), "a");
  // Only one leading hash is removed, so a doubled one keeps the second.
  EXPECT_EQ(normalize_id_ref("##a"), "#a");
  EXPECT_EQ(normalize_id_ref(""), "");
}

TEST(AreaFrames, WrapTargetsTable) {
  struct Case {
    const char* name;
    const char* targets;
    const char* extra;
    std::vector<AreaObstacle> obstacles;
  };
  // Targets may be separated by commas, blanks or line breaks, with or without a hash. The rect c
  // is drawn at 40 through its group's translate, so ancestor transforms count. An offset of 2
  // moves each edge outward, which turns 0..10 into -2..12.
  const Case cases[] = {
      {"separators", "a, #b\r\nc", "",
       {{0, 0, 10, 10}, {20, 0, 10, 10}, {40, 0, 10, 10}}},
      {"twice counts twice", "a a", "", {{0, 0, 10, 10}, {0, 0, 10, 10}}},
      {"the frame shape and the text itself never count", "shape t a", "", {{0, 0, 10, 10}}},
      {"text and defs-only groups have no geometry", "other g nope", "", {}},
      {"offset grows the box", "a", R"( data-norv-wrap-offset="2")", {{-2, -2, 14, 14}}},
      {"negative offset ignored", "a", R"( data-norv-wrap-offset="-2")", {{0, 0, 10, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text has no position or transform, so boxes in frame space equal those in the root's
    // space and the table can list plain numbers.
    const std::string svg = std::string(R"(<svg><text id="t" data-norv-area="100,100" data-norv-area-shape="#shape")") +
                            R"( data-norv-wrap-targets=")" + c.targets + "\"" + c.extra + R"(/>)" +
                            R"(<rect id="a" width="10" height="10"/><rect id="b" x="20" width="10" height="10"/>)"
                            R"~(<g transform="translate(40)"><rect id="c" width="10" height="10"/></g>)~"
                            R"(<rect id="shape" width="100" height="100"/><text id="other">x</text>)"
                            R"(<g id="g"><defs><rect width="5" height="5"/></defs></g></svg>)";
    EditFixture f(svg);
    TextEditor ed(f.scene, f.text_id);
    const std::vector<AreaObstacle> got = wrapObstacles(ed, f.text_id);
    // Must stop the test on a mismatch, because the loop below indexes both lists.
    ASSERT_EQ(got.size(), c.obstacles.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].x, c.obstacles[i].x) << i;
      EXPECT_DOUBLE_EQ(got[i].y, c.obstacles[i].y) << i;
      EXPECT_DOUBLE_EQ(got[i].width, c.obstacles[i].width) << i;
      EXPECT_DOUBLE_EQ(got[i].height, c.obstacles[i].height) << i;
    }
  }
}

TEST(AreaFrames, ObstaclesAreBoxedInWorldSpaceThenMappedIntoTheFrame) {
  EditFixture f(R"~(<svg><text id="t" transform="rotate(45)" data-norv-area="100,100" data-norv-wrap-targets="a"/>)~"
                R"(<rect id="a" width="10" height="10"/></svg>)");
  TextEditor ed(f.scene, f.text_id);
  const auto got = wrapObstacles(ed, f.text_id);
  ASSERT_EQ(got.size(), 1u);
  // The world box (0,0)-(10,10) rotated back by 45°: a diamond boxed again.
  const double h = 10 / std::sqrt(2.0);
  // Turned back by 45°, the corner (10,10) goes to (2h, 0) and the corners (10,0) and (0,10) go to
  // (h, -h) and (h, h), so the new box is 2h on each side and centred on y 0.
  EXPECT_NEAR(got[0].x, 0, 1e-9);
  EXPECT_NEAR(got[0].y, -h, 1e-9);
  EXPECT_NEAR(got[0].width, 2 * h, 1e-9);
  EXPECT_NEAR(got[0].height, 2 * h, 1e-9);

  EditFixture flat(R"~(<svg><text id="t" transform="scale(0 1)" data-norv-area="100,100" data-norv-wrap-targets="a"/>)~"
                   R"(<rect id="a" width="10" height="10"/></svg>)");
  TextEditor ed2(flat.scene, flat.text_id);
  // A scale of 0 has no inverse, so the box cannot be mapped into the frame and no obstacle is
  // returned.
  EXPECT_TRUE(wrapObstacles(ed2, flat.text_id).empty());
}

TEST(AreaFrames, ObstaclesReachTheLayoutOfTheEditedText) {
  EditFixture f(R"(<svg><text id="t" font-size="20" data-norv-area="200,100" data-norv-wrap-targets="a" data-norv-text="aa"/>)"
                R"(<rect id="a" width="100" height="30"/></svg>)");
  TextEditor ed(f.scene, f.text_id);
  ed.areaMeasure_ = half_em_measure();
  ed.caret_.focus = 0;
  ASSERT_TRUE(areaCaret(ed));
  // The rect covers the left half of the frame at the height of the first line, so the line starts
  // at 100 instead of 0.
  EXPECT_DOUBLE_EQ(areaCaret(ed)->x, 100);
}

TEST(AreaFrames, ResizeMovesTheShapeAndLaysOutAgain) {
  // Registers the layouter for the whole process, not for this editor. The reset to nullptr at the
  // end keeps it from reaching later tests.
  install_area_text_layout();
  EditFixture f(R"(<svg><text id="t" font-size="20" data-norv-area="100,50" data-norv-area-shape="#s" data-norv-text="aaa bbb"/>)"
                R"(<rect id="s" x="0.5" y="0.5" width="99" height="49"/></svg>)");
  const std::string original = f.bytes();
  {
    // The editor lives only in this block: its session has to be finished before the undo below
    // finds a step named Text.
    TextEditor ed(f.scene, f.text_id);
    resizeArea(ed, 10, 5, 0.4, 80);  // no measurer: nothing
    EXPECT_FALSE(ed.session_);
    ed.areaMeasure_ = half_em_measure();
    // The first two numbers shift the frame by 10 and 5, the others are the new width and height;
    // the width 0.4 is raised to 1.
    resizeArea(ed, 10, 5, 0.4, 80);
    const Node& t = f.text();
    EXPECT_EQ(get_attr(t, "data-norv-area"), "1,80");
    EXPECT_EQ(get_attr(t, "x"), "10");
    const Node& s = area_editor_by_id(f, "s");
    EXPECT_EQ(get_attr(s, "x"), "10.5");
    EXPECT_EQ(get_attr(s, "y"), "5.5");
    // The shape changes by the same amounts as the frame, not to the same size: 49 + (80 - 50)
    // gives 79 high, and 99 less about 99 wide ends at the minimum of 1.
    EXPECT_EQ(get_attr(s, "width"), "1");
    EXPECT_EQ(get_attr(s, "height"), "79");
    // The 1 wide frame holds one character per line, three lines high.
    ASSERT_EQ(t.children.size(), 3u);
    // The baselines are 5 + 16 = 21, then 45 and 69; a fourth at 93 would lie below the frame's
    // end at 85.
    EXPECT_EQ(serialize_node(t.children[2]), R"(<tspan x="10" y="69" xml:space="preserve">a</tspan>)");
  }
  EXPECT_EQ(f.scene.undoLabel(), "Text");
  f.scene.undo();
  EXPECT_EQ(f.bytes(), original);
  set_area_thread_layouter(nullptr);
}

TEST(AreaFrames, ResizeInPreviewUsesTheCallersTransaction) {
  install_area_text_layout();
  EditFixture f(R"(<svg><text id="t" font-size="20" data-norv-area="100,50" data-norv-text="aaa"/></svg>)");
  const std::string original = f.bytes();
  TextEditor ed(f.scene, f.text_id);
  ed.areaMeasure_ = half_em_measure();
  {
    Transaction preview(f.scene, "Resize", true);
    EXPECT_TRUE(resizeAreaInPreview(ed, preview, 0, 0, 60, 60));
    // The preview writes through the given transaction and opens no session, so rolling that back
    // is enough to restore the text.
    EXPECT_FALSE(ed.session_);
    EXPECT_EQ(get_attr(f.text(), "data-norv-area"), "60,60");
    preview.rollback();
  }
  EXPECT_EQ(f.bytes(), original);
  // Once the editor has an open session, a resize through someone else's transaction is refused.
  ed.ensureSession();
  Transaction other(f.scene, "Resize", true);
  EXPECT_FALSE(resizeAreaInPreview(ed, other, 0, 0, 60, 60));
  other.rollback();
  set_area_thread_layouter(nullptr);
}

TEST(AreaFrames, ReflowThreadWritesTailsAndStylesTheHeadOnly) {
  // Runs in UTF-16 units: the emoji counts 2, so "b" is at 3 and bold.
  const std::string runs = base64_encode(R"([{"s":3,"e":4,"st":{"fw":"bold"}}])");
  // The links run from a to b to c and back to a, so the walk has to end at a frame it has already
  // visited. The old tspan in a and the unreadable styles on b are leftovers that the reflow must
  // replace or remove.
  EditFixture f(std::string(R"(<svg><text id="a" font-size="20" data-norv-area="30,30" data-norv-thread-next="#b")") +
                R"( data-norv-charstyles=")" + runs + R"(" data-norv-text="a&#128512;b ccc &lt;dd"><tspan>old</tspan></text>)" +
                R"(<text id="b" x="100" font-size="20" data-norv-area="30,30" data-norv-thread-next="c" data-norv-charstyles="x"/>)"
                R"(<text id="c" x="200" font-size="20" data-norv-area="40,30" data-norv-thread-next="a"/></svg>)");
  const std::string original = f.bytes();
  TextEditor ed(f.scene, f.text_id);
  ed.areaMeasure_ = half_em_measure();
  {
    Transaction tx(f.scene, "Thread");
    reflowThread(ed, f.text_id, tx);
    tx.commit();
  }
  const Node& a = area_editor_by_id(f, "a");
  const Node& b = area_editor_by_id(f, "b");
  const Node& c = area_editor_by_id(f, "c");
  // The head keeps the whole text, and each later frame stores what is left from its own start.
  // Each frame has room for a single line of three or four characters, so one word goes into each.
  EXPECT_EQ(get_attr(a, "data-norv-text"), "a\xF0\x9F\x98\x80" "b ccc &lt;dd");
  EXPECT_EQ(get_attr(b, "data-norv-text"), "ccc &lt;dd");
  EXPECT_EQ(get_attr(c, "data-norv-text"), "&lt;dd");
  EXPECT_FALSE(get_attr(a, "data-norv-charstyles").empty());
  // The styles are indexed from the start of the whole text, so they stay on the head and are
  // removed from later frames.
  EXPECT_EQ(find_attr(b, "data-norv-charstyles"), nullptr);
  ASSERT_EQ(a.children.size(), 1u);
  EXPECT_EQ(serialize_node(a.children[0]),
            "<tspan x=\"0\" y=\"16\" xml:space=\"preserve\">a\xF0\x9F\x98\x80<tspan style=\"font-weight:bold;\" "
            "xml:space=\"preserve\">b</tspan></tspan>");
  EXPECT_EQ(serialize_node(b.children.at(0)), R"(<tspan x="100" y="16" xml:space="preserve">ccc</tspan>)");
  EXPECT_EQ(serialize_node(c.children.at(0)), R"(<tspan x="200" y="16" xml:space="preserve">&lt;dd</tspan>)");
  // All three frames were written in one transaction, so one undo restores them together.
  f.scene.undo();
  EXPECT_EQ(f.bytes(), original);
}

TEST(AreaFrames, ReflowThreadDeclaresTheSwatchPrefixOfStyledRuns) {
  // The run covers a and b only, so c has to follow as plain text outside the styled tspan.
  const std::string runs = base64_encode(R"([{"s":0,"e":2,"st":{"fill":"#f00","fsw":"sw1"}}])");
  EditFixture f(std::string(R"(<svg><text id="a" font-size="20" data-norv-area="100,30" data-norv-charstyles=")") + runs +
                R"(" data-norv-text="abc"/></svg>)");
  TextEditor ed(f.scene, f.text_id);
  ed.areaMeasure_ = half_em_measure();
  Transaction tx(f.scene, "Thread");
  reflowThread(ed, f.text_id, tx);
  tx.commit();
  const std::string bytes = f.bytes();
  // The swatch attribute uses the prefix se, which the input does not declare; without a
  // declaration the output would not be namespace-valid XML.
  EXPECT_NE(bytes.find("xmlns:se="), std::string::npos) << bytes;
  EXPECT_NE(bytes.find(R"(<tspan fill="#f00" se:fill-swatch="sw1" xml:space="preserve">ab</tspan>c)"), std::string::npos)
      << bytes;
}

// ---------------------------------------------------------------------------
// Type options

TEST(AreaOptions, ReadsDefaultsAndStoredValues) {
  EditFixture plain(R"(<svg><text data-norv-area="120,80" data-norv-inset="4"/></svg>)");
  TextEditor ed(plain.scene, plain.text_id);
  AreaTypeOptions o = areaTypeOptions(ed);
  EXPECT_DOUBLE_EQ(o.width, 120);
  // A single inset value applies to all four sides; the two options without an attribute report
  // their defaults, top and legacy.
  EXPECT_DOUBLE_EQ(o.insetLeft, 4);
  EXPECT_EQ(o.vAlign, "top");
  EXPECT_EQ(o.firstBaseline, "legacy");

  EditFixture fixed(R"(<svg><text data-norv-area="120,80" data-norv-valign="bottom" data-norv-firstbaseline="fixed:12.5"/></svg>)");
  TextEditor ed2(fixed.scene, fixed.text_id);
  o = areaTypeOptions(ed2);
  EXPECT_EQ(o.vAlign, "bottom");
  // The stored text joins mode and minimum with a colon, and reading splits them into two fields.
  EXPECT_EQ(o.firstBaseline, "fixed");
  EXPECT_DOUBLE_EQ(o.firstBaselineMin, 12.5);
}

TEST(AreaOptions, SetTable) {
  struct Case {
    const char* name;
    const char* attrs;  // extra attributes of the frame
    AreaTypeOptionChanges changes;
    bool changed;
    const char* attr;
    const char* value;  // nullptr: removed
  };
  // Builds the changes inside a table row. Fields the row does not set stay unset, which leaves
  // that option as it is instead of resetting it.
  auto ch = [](auto fill) {
    AreaTypeOptionChanges c;
    fill(c);
    return c;
  };
  // A default value removes its attribute instead of storing it. Four equal inset sides are
  // written as one number, otherwise all four are listed. Numbers are rounded to two decimals, a
  // negative first baseline minimum becomes 0, and a frame side below 1 becomes 1.
  const Case cases[] = {
      {"top and left inset", "", ch([](auto& c) { c.insetTop = 5; c.insetLeft = 5; }), true, "data-norv-inset", "5,0,0,5"},
      {"four equal sides", "", ch([](auto& c) { c.insetTop = c.insetRight = c.insetBottom = c.insetLeft = 3.333; }), true,
       "data-norv-inset", "3.33"},
      {"one inset 0 removes", R"( data-norv-inset="4")", ch([](auto& c) { c.inset = 0; }), true, "data-norv-inset", nullptr},
      {"same inset: nothing", R"( data-norv-inset="4")", ch([](auto& c) { c.inset = 4; }), false, "data-norv-inset", "4"},
      {"top removes the alignment", R"( data-norv-valign="center")", ch([](auto& c) { c.vAlign = "top"; }), true,
       "data-norv-valign", nullptr},
      {"same alignment: nothing", R"( data-norv-valign="center")", ch([](auto& c) { c.vAlign = "center"; }), false,
       "data-norv-valign", "center"},
      {"fixed without a minimum", "", ch([](auto& c) { c.firstBaseline = "fixed"; }), true, "data-norv-firstbaseline",
       "fixed:0"},
      {"fixed with 7.5", "", ch([](auto& c) { c.firstBaseline = "fixed"; c.firstBaselineMin = 7.5; }), true,
       "data-norv-firstbaseline", "fixed:7.5"},
      {"fixed with -2", "", ch([](auto& c) { c.firstBaseline = "fixed"; c.firstBaselineMin = -2; }), true,
       "data-norv-firstbaseline", "fixed:0"},
      {"legacy removes", R"( data-norv-firstbaseline="cap")", ch([](auto& c) { c.firstBaseline = "legacy"; }), true,
       "data-norv-firstbaseline", nullptr},
      {"height only keeps the width", R"( x="1.125" y="2.4449")", ch([](auto& c) { c.height = 0.5; }), true,
       "data-norv-area", "120,1"},
      {"width only", "", ch([](auto& c) { c.width = 60.123; }), true, "data-norv-area", "60.12,80"},
  };
  install_area_text_layout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditFixture f(std::string(R"(<svg><text data-norv-area="120,80" data-norv-text="ab")") + c.attrs + "/></svg>");
    TextEditor ed(f.scene, f.text_id);
    // Without a measurer the text could not be laid out again, so the call is refused before it
    // writes anything.
    EXPECT_FALSE(setAreaTypeOptions(ed, c.changes));  // no measurer
    ed.areaMeasure_ = half_em_measure();
    EXPECT_EQ(setAreaTypeOptions(ed, c.changes), c.changed);
    // A session opens only for a real change, so setting the present value leaves no empty undo
    // step.
    EXPECT_EQ(ed.session_.has_value(), c.changed);
    const Attr* a = find_attr(f.text(), c.attr);
    if (c.value) {
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->value, c.value);
    } else {
      EXPECT_EQ(a, nullptr);
    }
    // Changing the size writes the position again as well, rounded to two decimals, although no
    // move was asked for.
    if (std::string(c.name) == "height only keeps the width") {
      EXPECT_EQ(get_attr(f.text(), "x"), "1.13");
      EXPECT_EQ(get_attr(f.text(), "y"), "2.44");
    }
  }
  set_area_thread_layouter(nullptr);
}

// ---------------------------------------------------------------------------
// Fitting

TEST(AreaFitting, ThreadedFramesAndRowsAreNotFitted) {
  struct Case {
    const char* name;
    const char* svg;
    bool fits;
  };
  // A frame is in a thread when its link leads to an existing frame or when another text links to
  // it, so a link to a missing id does not count. More than one row or a row span also rules
  // fitting out, as does text without an area.
  const Case cases[] = {
      {"alone", R"(<svg><text id="t" data-norv-area="9,9"/></svg>)", true},
      {"head", R"(<svg><text id="t" data-norv-area="9,9" data-norv-thread-next="u"/><text id="u" data-norv-area="9,9"/></svg>)", false},
      {"dangling link", R"(<svg><text id="t" data-norv-area="9,9" data-norv-thread-next="u"/></svg>)", true},
      {"later frame", R"(<svg><text id="t" data-norv-area="9,9"/><text id="u" data-norv-thread-next="#t"/></svg>)", false},
      {"rows", R"(<svg><text id="t" data-norv-area="9,9" data-norv-rows="2"/></svg>)", false},
      {"one row", R"(<svg><text id="t" data-norv-area="9,9" data-norv-rows="1"/></svg>)", true},
      {"row span", R"(<svg><text id="t" data-norv-area="9,9" data-norv-rowspan="0.5"/></svg>)", false},
      {"point text", R"(<svg><text id="t">a</text></svg>)", false},
  };
  for (const Case& c : cases) {
    EditFixture f(c.svg);
    TextEditor ed(f.scene, f.text_id);
    EXPECT_EQ(area_can_fit(ed), c.fits) << c.name;
  }
}

TEST(AreaFitting, FitToContentSetsTheHeight) {
  install_area_text_layout();
  EditFixture f(R"(<svg><text font-size="20" data-norv-area="30,30" data-norv-inset="0,0,5,0" data-norv-text="aaa bbb ccc"/></svg>)");
  TextEditor ed(f.scene, f.text_id);
  EXPECT_DOUBLE_EQ(areaContentHeight(ed), -1);  // no measurer
  ed.areaMeasure_ = half_em_measure();
  // Three lines, baselines 16, 40, 64; the last box ends at 64 - 16 + 24 = 72, plus the bottom inset.
  EXPECT_DOUBLE_EQ(areaContentHeight(ed), 77);
  EXPECT_TRUE(fitAreaToContent(ed));
  EXPECT_EQ(get_attr(f.text(), "data-norv-area"), "30,77");
  // The height already equals the content height, so the second call changes nothing and says so.
  EXPECT_FALSE(fitAreaToContent(ed));  // already fits
  EXPECT_FALSE(areaOverflows(ed));
  set_area_thread_layouter(nullptr);
}

TEST(AreaFitting, HeadlineSizeTable) {
  struct Case {
    const char* name;
    const char* attrs;
    const char* text;
    // The size at which the line fills the inner width, kept between 1 and 1296; -1 means the text
    // cannot be set as one headline.
    double size;
  };
  // In the third row an inset of 10 on both sides and an indent of 20 leave 160, and four
  // characters of half an em make 80. The 26 letters in a width of 1 would need a size of 1/13,
  // which is raised to 1.
  const Case cases[] = {
      // 4 code points at s/2 each fill 200: s = 100.
      {"fills the width", R"( data-norv-area="200,50")", "abcd", 100},
      {"trailing blanks not measured", R"( data-norv-area="200,50")", "abcd \t ", 100},
      {"insets and indents narrow it", R"( data-norv-area="200,50" data-norv-inset="10" data-norv-indent-first="20")",
       "abcd", 80},
      {"never below 1", R"( data-norv-area="1,50")", "abcdefghijklmnopqrstuvwxyz", 1},
      {"never above 1296", R"( data-norv-area="100000,50")", "a", 1296},
      {"line feed refused", R"( data-norv-area="200,50")", "ab&#10;cd", -1},
      {"blank text refused", R"( data-norv-area="200,50")", " \t", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditFixture f(std::string("<svg><text font-size=\"20\"") + c.attrs + " data-norv-text=\"" + c.text + "\"/></svg>");
    TextEditor ed(f.scene, f.text_id);
    ed.areaMeasure_ = half_em_measure();
    EXPECT_DOUBLE_EQ(headlineFontSize(ed), c.size);
  }
}

TEST(AreaFitting, FitHeadlineIsOneUndoStep) {
  install_area_text_layout();
  EditFixture f(R"(<svg><text font-size="20" data-norv-area="200,200" data-norv-text="abcd"/></svg>)");
  const std::string original = f.bytes();
  {
    TextEditor ed(f.scene, f.text_id);
    ed.areaMeasure_ = half_em_measure();
    EXPECT_TRUE(canFitHeadline(ed));
    ed.charStyles_.assign(4, {});
    // A size on one character would not follow the font size of the text, so the headline cannot
    // be fitted until the styles are cleared.
    ed.charStyles_[1] = {{"fs", "30"}};
    EXPECT_FALSE(canFitHeadline(ed));  // a per-character size
    ed.charStyles_.clear();
    EXPECT_TRUE(fitHeadline(ed));
    EXPECT_EQ(get_attr(f.text(), "font-size"), "100");
    ASSERT_EQ(f.text().children.size(), 1u);
    // The baseline is 0.8 of the new size of 100, so the lines were laid out again after the size
    // changed.
    EXPECT_EQ(serialize_node(f.text().children[0]), R"(<tspan x="0" y="80" xml:space="preserve">abcd</tspan>)");
    // Closes the first fit's session, so that the check below can tell whether the second call
    // opened one.
    ed.commitSession();
    EXPECT_FALSE(fitHeadline(ed));  // already that size
    EXPECT_FALSE(ed.session_);
  }
  // The step carries the command's own name rather than the general Text label, and undoing it
  // restores the size and the lines together.
  EXPECT_EQ(f.scene.undoLabel(), "Fit Headline");
  f.scene.undo();
  EXPECT_EQ(f.bytes(), original);
  set_area_thread_layouter(nullptr);
}

}  // namespace
}  // namespace svgscene
