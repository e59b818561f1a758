// Metrics, carets and index systems of edited text; the session's keys,
// word selection, sample text and clipboard; styles while editing.
#include "canvas/view_tool_states.h"
#include "canvas/text/text_fonts.h"
#include "canvas/text/text_units.h"
#include "tests/canvas/text/text_rig.h"

namespace canvas::test {
namespace {

using TextMetricsKeys = TextRig;

// The plain tests call the metric and unit helpers on literal values, while the fixture tests load
// a small SVG text into the rig, open a session on it with edit("t") and read the outcome back
// from the view's edit state, the editor or the recorded host calls. Loading has to come first,
// because edit() looks the element up in the current scene. Positions appear in three index
// systems that must not be mixed: bytes in graphemeBytes, graphemes for the caret and selection,
// and UTF-16 units for caretJSIndex and selectedRange.
TEST(TextLineMetrics, AnchorPlacesTheFirstCaret) {
  struct Case {
    int anchor;
    double firstCaret;
  };
  for (const Case& c : {Case{0, 50}, Case{1, 0}, Case{2, -50}}) {
    const svgscene::TextMetrics m = te_line_metrics({40, 60}, 50, c.anchor, 10, -8, 2);
    // Two advances give three carets, one before each grapheme and one after the last.
    ASSERT_EQ(m.caretX.size(), 3u);
    EXPECT_DOUBLE_EQ(m.caretX[0], c.firstCaret) << c.anchor;
    EXPECT_DOUBLE_EQ(m.caretX[2] - m.caretX[0], 100);
    // The baseline 10 plus the ascent -8 gives the top, 2; the distance from -8 to the descent 2
    // gives the height, 10.
    EXPECT_DOUBLE_EQ(m.top, 2);
    EXPECT_DOUBLE_EQ(m.height, 10);
  }
}

TEST(TextLineMetrics, ClickOnTheMidpointGoesLeft) {
  const std::vector<double> carets{0, 10, 30};
  struct Case {
    double x;
    std::uint64_t caret;
  };
  // The cells 0 to 10 and 10 to 30 have their midpoints at 5 and 20. A hit exactly on a midpoint
  // keeps the left caret, 5.01 is already past it, and a position outside the line is clamped to
  // the first or last caret.
  for (const Case& c : {Case{-5, 0}, Case{5, 0}, Case{5.01, 1}, Case{20, 1}, Case{20.5, 2}, Case{99, 2}})
    EXPECT_EQ(te_hit_on_carets(carets, c.x), c.caret) << c.x;
}

TEST(TextUnits, Utf16AndCodePointBoundaries) {
  const std::string s = "\xC3\xA9\xF0\x9F\x98\x80";  // é and an emoji outside the basic plane
  // The first character takes two bytes and the second four, so the boundaries are 0, 2 and 6; in
  // UTF-16 they take one unit and a surrogate pair, three in all.
  EXPECT_EQ(utf8_code_point_bounds(s), (std::vector<std::size_t>{0, 2, 6}));
  EXPECT_EQ(utf16_length(s), 3);
  EXPECT_EQ(utf8_bytes_of_utf16_prefix(s, 1), 2u);
  EXPECT_EQ(utf8_bytes_of_utf16_prefix(s, 2), 6u) << "half a surrogate pair ends after the character";
  EXPECT_EQ(utf16_length("\xFF\xFE"), 2) << "bytes that do not decode count as bytes";
  // CR LF collapses into one newline, a tab becomes a space, a lone CR becomes a newline and the
  // control byte 0x01 disappears.
  EXPECT_EQ(filter_pasted_text("a\r\nb\tc\rd\x01"), "a\nb c\nd");
  // The flag decides whether newlines survive; the tab is dropped with either value.
  EXPECT_EQ(drop_control_bytes("a\tb\nc\x7f", true), "ab\nc");
  EXPECT_EQ(drop_control_bytes("a\tb\nc", false), "abc");
}

TEST_F(TextMetricsKeys, TwoTspanLinesCountTheNewlineAsAGrapheme) {
  load(R"(<text id="t" x="10" y="40" font-size="20"><tspan x="10" y="40">a</tspan>)"
       R"(<tspan x="10" y="64">b</tspan></text>)");
  edit("t");
  ASSERT_TRUE(v().textEditOn());
  EXPECT_EQ(content(), "a\nb");
  EXPECT_TRUE(v().textEditState().multi);
  // Three graphemes, a, the newline and b, have four boundaries. The caret after b is therefore 3,
  // not 2.
  EXPECT_EQ(v().textEditState().graphemeBytes, (std::vector<std::size_t>{0, 1, 2, 3}));
  ASSERT_EQ(v().textEditState().ml.lines.size(), 2u);
  EXPECT_EQ(v().textEditState().mlBaseline, (std::vector<double>{40, 64}));
  // A click on the second line lands there.
  EXPECT_EQ(v().teHitToCaretAtLocal({100, 60}), 3u);
  // The point lies left of the text at x 10 and in the height of the first line, so it clamps to
  // that line's first caret.
  EXPECT_EQ(v().teHitToCaretAtLocal({0, 35}), 0u);
}

TEST_F(TextMetricsKeys, LinesWithoutTheirOwnTspansAreSetTheLineHeightApart) {
  struct Case {
    const char* attrs;
    double lead;
  };
  // The automatic distance is 1.2 times the font size: 36 for size 30, and 19.2 for the size 16
  // used when no font-size is given. A numeric leading attribute replaces it, and "auto" gives the
  // same result as leaving it out.
  for (const Case& c : {Case{"", 19.2}, Case{R"(font-size="30")", 36},
                        Case{R"(font-size="30" data-norv-leading="50")", 50},
                        Case{R"(font-size="30" data-norv-leading="auto")", 36}}) {
    SCOPED_TRACE(c.attrs);
    load(std::string(R"(<text id="t" x="10" y="40" )") + c.attrs + ">a&#10;b&#10;c</text>");
    edit("t");
    ASSERT_TRUE(v().textEditOn());
    ASSERT_EQ(content(), "a\nb\nc");
    EXPECT_TRUE(v().textEditState().multi);
    const std::vector<double>& base = v().textEditState().mlBaseline;
    ASSERT_EQ(base.size(), 3u);
    // With a lead of 50 the baselines come to 40, 90 and 140; the tolerance absorbs floating-point
    // rounding.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(base[i], 40 + static_cast<double>(i) * c.lead, 1e-9) << i;
    ASSERT_EQ(v().textEditState().ml.lines.size(), 3u);
    EXPECT_DOUBLE_EQ(v().textEditState().ml.lines[1].caretX[0], 10) << "every line starts at the element's x";
    // The session is closed before the next pass loads another document under it.
    v().exitTextEdit();
  }
}

TEST_F(TextMetricsKeys, CaretJSIndexCountsUtf16Units) {
  load(R"(<text id="t" x="10" y="40" font-size="20">&#xE9;&#x1F600;</text>)");
  edit("t");
  ASSERT_TRUE(v().textEditOn());
  // Command with the right arrow goes to the end of the line, which is two graphemes but three
  // UTF-16 units from the start.
  key(keys::kKeyRight, kModCommand);
  EXPECT_EQ(ed().caret_.focus, ed().graphemeCount());
  EXPECT_EQ(v().caretJSIndex(), 3);
  ed().selectAll();
  EXPECT_EQ(v().selectedRange().location, 0);
  EXPECT_EQ(v().selectedRange().length, 3);
}

TEST_F(TextMetricsKeys, EmptyTextHasOneCaretAtItsX) {
  load(R"(<text id="t" x="33" y="40" font-size="20"></text>)");
  edit("t");
  ASSERT_TRUE(v().textEditOn());
  // With no graphemes the caret list still has one entry, so caretX[0] can be read for an empty
  // text.
  ASSERT_EQ(v().textEditState().metrics.caretX.size(), 1u);
  EXPECT_DOUBLE_EQ(v().textEditState().metrics.caretX[0], 33);
  EXPECT_GT(v().textEditState().metrics.height, 0) << "a space gives the line its height";
}

TEST_F(TextMetricsKeys, TypeShortcutsReachTheHost) {
  load(R"(<text id="t" data-norv-nid="n1" x="10" y="40" font-size="20">abc</text>)");
  edit("t");
  struct Case {
    std::string chars;
    ModifierFlags mods;
    int code;
    std::string call;
  };
  const ModifierFlags C = kModCommand, O = kModOption, S = kModShift;
  // With Option alone the arrows step leading by 2 and tracking by 20; with Command as well the
  // steps are 10 and 100. Down and Right raise the value, Up and Left lower it.
  const std::vector<Case> cases = {
      {">", C | O | S, keys::kKeyOther, "metric n1 size 5"},
      {",", C, keys::kKeyOther, "metric n1 size -3"},
      {"<", C | S, keys::kKeyOther, "metric n1 size -1"},
      {"", O, keys::kKeyDown, "metric n1 leading 2"},
      {"", O | C, keys::kKeyUp, "metric n1 leading -10"},
      {"", O, keys::kKeyLeft, "metric n1 tracking -20"},
      {"", O | C, keys::kKeyRight, "metric n1 tracking 100"},
      {"F", C | S, keys::kKeyOther, "align n1 ja"},
      {"J", C | S, keys::kKeyOther, "align n1 jl"},
      {"q", C | O, keys::kKeyOther, "reset n1"},
      {"b", C, keys::kKeyOther, "style n1 bold"},
      {"i", C, keys::kKeyOther, "style n1 italic"},
  };
  for (const Case& c : cases) {
    // Clearing the log for each case lets the comparison below also prove that a key makes exactly
    // one host call.
    calls.clear();
    EXPECT_TRUE(handled(c.chars, c.mods, c.code)) << c.call;
    EXPECT_EQ(calls, std::vector<std::string>{c.call});
  }
  EXPECT_FALSE(handled("z", C)) << "undo goes through the menus";
  EXPECT_FALSE(handled("a", kModControl));
  // The keys went straight to the session's handler, and neither the accepted nor the refused ones
  // may have typed a letter.
  EXPECT_EQ(content(), "abc");
}

TEST_F(TextMetricsKeys, PasteTurnsLineEndsAndTabsAndCopyTakesTheSelection) {
  load(R"(<text id="t" x="10" y="40" font-size="20">abc</text>)");
  edit("t");
  s.win.clip["text/plain"] = "x\r\ny\tz";
  // The caret goes to the end first, so the pasted text is appended to abc.
  key(keys::kKeyRight, kModCommand);
  EXPECT_TRUE(handled("v", kModCommand));
  EXPECT_EQ(content(), "abcx\ny z");
  s.win.clip = {{"image/svg+xml-elements", "<rect/>"}, {"text/plain", "no"}};
  // Plain text is on the clipboard too, yet the text paste must decline and leave the content
  // alone as soon as the SVG type is present.
  s.win.clip[std::string(kMimeSvgElements)] = "<rect/>";
  EXPECT_FALSE(v().teClipboardPaste()) << "program objects on the clipboard are the object paste's";
  // Graphemes 1 to 3 of the pasted-to text are "bc"; the cut has to put them on the clipboard as
  // well as remove them.
  ed().setSelection(1, 3);
  EXPECT_TRUE(handled("x", kModCommand));
  EXPECT_EQ(s.win.clip["text/plain"], "bc");
  EXPECT_EQ(content(), "ax\ny z");
}

TEST_F(TextMetricsKeys, SampleTextIsCutTo512BytesOnACharacterBoundary) {
  // The single-byte letter in front makes each two-byte character end at an odd offset, so the
  // 512-byte limit falls inside one. The sample stops before it, at 1 + 255 * 2 = 511 bytes.
  std::string body = "a";
  for (int i = 0; i < 1000; ++i) body += "&#xE9;";
  load(R"(<text id="t" x="10" y="40" font-size="20">)" + body + "</text>");
  edit("t");
  ASSERT_EQ(content().size(), 2001u);
  const std::optional<std::string> sample = v().textEditSampleText();
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->size(), 511u);
}

TEST_F(TextMetricsKeys, DoubleClickSelectsWordsSpaceRunsAndLonePunctuation) {
  load(R"(<text id="t" x="0" y="40" font-size="20">ab   cd, ef</text>)");
  edit("t");
  const auto& carets = v().textEditState().metrics.caretX;
  ASSERT_EQ(carets.size(), 12u);
  // The middle of a grapheme's cell, in world units just above the baseline.
  auto mid = [&](std::size_t g) { return svgscene::Point{(carets[g] + carets[g + 1]) / 2, 35}; };
  struct Case {
    std::size_t grapheme;
    std::uint64_t from, to;
  };
  // The graphemes are a b at 0 and 1, three spaces at 2 to 4, c d at 5 and 6, the comma at 7, a
  // space at 8 and e f at 9 and 10. A click on 3 thus takes the spaces 2 to 5, and one on 6 takes
  // "cd" without its comma.
  for (const Case& c : {Case{3, 2, 5}, Case{0, 0, 2}, Case{6, 5, 7}, Case{10, 9, 11}}) {
    v().selectWordAtGrapheme(v().teHitToCaretAtLocal(mid(c.grapheme)), mid(c.grapheme));
    // Anchor and focus may stand in either order, so the ends are compared by value.
    EXPECT_EQ(std::min(ed().caret_.anchor, ed().caret_.focus), c.from) << c.grapheme;
    EXPECT_EQ(std::max(ed().caret_.anchor, ed().caret_.focus), c.to) << c.grapheme;
  }
}

TEST_F(TextMetricsKeys, StylePreviewsReplaceEachOtherAndLeaveNoStep) {
  load(R"(<text id="t" x="10" y="40" font-size="20">abc</text>)");
  edit("t");
  ed().setSelection(0, 3);
  const std::size_t before = s.depth();
  ASSERT_TRUE(v().textEditPreviewCharStyle({{"fw", "700"}}));
  // The second preview names only the slant; the weight of the first must be gone rather than
  // merged into it.
  ASSERT_TRUE(v().textEditPreviewCharStyle({{"fi", "italic"}}));
  // A style missing from the report reads as an empty string, so the checks need no separate test
  // for presence.
  auto report = [&](const char* key) {
    const auto r = v().textEditCharStyleReport();
    return r.count(key) ? r.at(key) : std::string();
  };
  EXPECT_NE(report("fw"), "700") << "only the last preview shows";
  EXPECT_EQ(report("fi"), "italic");
  v().textEditClearCharStylePreview();
  EXPECT_EQ(s.depth(), before);
  EXPECT_NE(report("fi"), "italic");
  // A collapsed caret leaves nothing for a character style to cover, so the apply below is
  // refused.
  ed().setCaret(1);
  EXPECT_TRUE(v().textEditCharStyleReport().empty() || !v().textEditHasCharRange());
  EXPECT_FALSE(v().textEditApplyCharStyle({{"fw", "700"}})) << "no character range";
  EXPECT_TRUE(v().textEditParaStyleReport().empty()) << "point text has no paragraph styles";
  EXPECT_FALSE(v().textEditApplyParaStyle({{"align", "c"}}));
}

TEST_F(TextMetricsKeys, UpperCaseOnUpperCaseTextIsAcceptedWithoutAStep) {
  load(R"(<text id="t" x="10" y="40" font-size="20">ABC</text>)");
  edit("t");
  const std::size_t before = s.depth();
  // The result says that the command was accepted, not that the text changed; an unchanged text
  // must not open an undo step.
  EXPECT_TRUE(v().textEditChangeCase("upper"));
  EXPECT_EQ(s.depth(), before);
  EXPECT_TRUE(v().textEditChangeCase("lower"));
  EXPECT_EQ(content(), "abc") << "an empty selection changes the whole text";
  EXPECT_EQ(s.depth(), before + 1);
}

}  // namespace
}  // namespace canvas::test
