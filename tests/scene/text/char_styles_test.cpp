/*
 * Checks the styles of single characters: the editor's charStyles_, one key-to-value map per
 * grapheme, and their stored form, Base64-encoded JSON runs in data-norv-charstyles whose offsets
 * count UTF-16 units. The tests go from reading a span's attributes, through writing and parsing
 * runs, to loading an area text from its runs or, failing that, from its spans. After that come
 * splicing styles as text is edited, recolouring runs by swatch, and the small JSON reader. Loose
 * feeds content and styles straight into an editor, while the loading tests start from SVG markup.
 */
#include "scene/text/char_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing_fixture.h"
#include "scene/paint/set_color.h"
#include "scene/core/text_codecs.h"

namespace svgscene {
namespace {

using testing::decoded_runs;
using testing::EditFixture;

const CharStyle kCharStylesBold{{"fw", "bold"}};
const CharStyle kRed{{"fill", "#f00"}};

// An editor over an empty point text whose content and styles the test sets.
struct Loose {
  // Must stay declared before ed: members are initialised in order of declaration and ed takes its
  // scene and id from f. Destruction runs the other way, so the editor goes first.
  EditFixture f{"<svg><text/></svg>"};
  TextEditor ed{f.scene, f.text_id};
  void set(std::string content, std::vector<CharStyle> styles) {
    ed.content_ = std::move(content);
    // Has to follow the change of content_, since the offsets are derived from it. The styles are
    // stored as given, without fitting their number to the text, so that tests can pass too many
    // or too few.
    ed.rebuildGraphemeOffsets();
    ed.charStyles_ = std::move(styles);
  }
};

// Builds an area text from plain content and readable JSON. The text goes into the attribute
// unescaped, so it must not hold quotes or ampersands. With empty runs_json the attribute is left
// out altogether.
std::string area_svg(std::string_view text, std::string_view runs_json) {
  std::string svg = "<svg><text data-norv-area=\"100,50\" font-size=\"10\" data-norv-text=\"";
  svg += text;
  svg += "\"";
  if (!runs_json.empty()) {
    svg += " data-norv-charstyles=\"" + base64_encode(runs_json) + "\"";
  }
  svg += "/></svg>";
  return svg;
}

// A key with an empty value counts as absent, so maps that differ only in such keys get the same
// signature.
TEST(CharStyleSignature, CountsOnlyNonEmptyValuesInKeyOrder) {
  EXPECT_EQ(char_style_signature({}), "");
  EXPECT_EQ(char_style_signature({{"fw", ""}, {"fill", ""}}), "");
  EXPECT_EQ(char_style_signature({{"fw", "bold"}, {"fill", "red"}, {"ff", ""}}), "fill=red;fw=bold;");
}

// An inline declaration replaces the attribute before its value is judged: baseline-shift:auto
// hides the attribute's 2 and is then dropped as no number, so the result is empty and not "2".
// Lengths are rounded to two decimals, as in -1.234px to -1.23. The subscript size 17.49 is read
// as 30, which is 17.49 divided by 0.583.
TEST(NodeCharStyle, AttributesAndInlineStyle) {
  struct Case {
    const char* span;
    // The font size that letter spacing is measured against when the span sets none. Tracking is
    // in thousandths of that size: 2 over a base of 20 gives 100. In the row with its own size of
    // 40, 3pt is 4px, and 4 over 40 gives 100 again.
    double base;
    CharStyle expected;
  };
  const Case cases[] = {
      {R"(<tspan fill="#f00" se:fill-swatch="S" font-family="Serif" font-weight="bold" font-style="italic"/>)", 16,
       {{"fill", "#f00"}, {"fsw", "S"}, {"ff", "Serif"}, {"fw", "bold"}, {"fi", "italic"}}},
      {R"(<tspan text-decoration="underline" text-transform="uppercase" font-variant="small-caps" font-variation-settings="'wdth' 80"/>)",
       16, {{"td", "underline"}, {"tt", "uppercase"}, {"fv", "small-caps"}, {"vf", "'wdth' 80"}}},
      // The inline style overrides the attribute of the same property.
      {R"(<tspan font-weight="300" font-size="10" style="font-weight: 800 ;font-size:12.5px"/>)", 16,
       {{"fw", "800"}, {"fs", "12.5"}}},
      // Empty declarations are skipped; one without ":" ends the reading.
      {R"(<tspan style="font-style:;font-weight:bold; oops ;font-family:Mono"/>)", 16, {{"fw", "bold"}}},
      // Fill is never read from the inline style.
      {R"(<tspan style="fill:red"/>)", 16, {}},
      // A baseline shift that is no number counts as absent.
      {R"(<tspan baseline-shift="2" style="baseline-shift:auto"/>)", 16, {}},
      {R"(<tspan baseline-shift="-1.234px"/>)", 16, {{"bs", "-1.23"}}},
      // Letter spacing becomes tracking over the span's own size, else the base.
      {R"(<tspan letter-spacing="5" style="letter-spacing:2"/>)", 20, {{"ts", "100"}}},
      {R"(<tspan letter-spacing="3pt" font-size="40"/>)", 16, {{"fs", "40"}, {"ts", "100"}}},
      {R"(<tspan letter-spacing="wide"/>)", 16, {}},
      // Super- and subscript sizes are stored unscaled.
      {R"(<tspan baseline-shift="sub" font-size="17.49"/>)", 16, {{"bs", "sub"}, {"fs", "30"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.span);
    Document d = parse_document(c.span);
    // The span is parsed without an svg around it, so it is the root's first child; at() throws if
    // the parser made no node.
    EXPECT_EQ(node_char_style(d.root.children.at(0), c.base), c.expected);
  }
}

// Styles are held per grapheme, but a stored run counts UTF-16 units from the start of the text.
// In "a😀b" the letter a is unit 0, the emoji units 1 and 2, and b unit 3, so a bold b is stored as
// 3 to 4. Neighbours with equal styles share one run, and unstyled characters write none.
TEST(CharStyleRuns, OffsetsCountUtf16Units) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::size_t> graphemes;  // empty: one per UTF-8 sequence
    std::vector<CharStyle> styles;
    const char* json;
  };
  const Case cases[] = {
      {"ascii", "abc", {}, {{}, kCharStylesBold, kCharStylesBold}, R"([{"s":1,"e":3,"st":{"fw":"bold"}}])"},
      {"emoji outside the BMP takes two units", "a\xF0\x9F\x98\x80" "b", {}, {{}, {}, kCharStylesBold},
       R"([{"s":3,"e":4,"st":{"fw":"bold"}}])"},
      {"styled emoji", "a\xF0\x9F\x98\x80" "b", {}, {{}, kCharStylesBold, {}}, R"([{"s":1,"e":3,"st":{"fw":"bold"}}])"},
      {"combining mark inside one grapheme", "e\xCC\x81x", {0, 3, 4}, {kCharStylesBold, kRed},
       R"([{"s":0,"e":2,"st":{"fw":"bold"}},{"s":2,"e":3,"st":{"fill":"#f00"}}])"},
      {"two-byte letter is one unit", "\xC3\xA9\xC3\xA9z", {}, {{}, kRed, kRed}, R"([{"s":1,"e":3,"st":{"fill":"#f00"}}])"},
      {"stray bytes are one unit each", "\x80\xFF" "a", {}, {{}, {}, kCharStylesBold}, R"([{"s":2,"e":3,"st":{"fw":"bold"}}])"},
      {"styles past the text are ignored", "ab", {}, {{}, kCharStylesBold, kCharStylesBold, kCharStylesBold}, R"([{"s":1,"e":2,"st":{"fw":"bold"}}])"},
      {"styles shorter than the text", "abc", {}, {kCharStylesBold}, R"([{"s":0,"e":1,"st":{"fw":"bold"}}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loose l;
    l.set(c.content, c.styles);
    // set() has already split the text by UTF-8 sequence, so a row with a wider grapheme must
    // replace the offsets afterwards. For e with a combining accent and x they are 0, 3 and 4:
    // byte positions, with the end of the text included.
    if (!c.graphemes.empty()) {
      l.ed.setGraphemeOffsets(c.graphemes);
      // If the list were not taken over, the row would go on to test the wrong split.
      ASSERT_EQ(l.ed.graphemeOffsets_, c.graphemes);
    }
    EXPECT_EQ(decoded_runs(l.ed.charStylesAttr()), c.json);
  }
}

TEST(CharStyleRuns, Utf16OffsetOfEachGrapheme) {
  Loose l;
  l.set("a\xF0\x9F\x98\x80\xC3\xA9\xE2\x82" "b", {});
  // a | emoji | é | E2 | 82 | b : the cut three-byte sequence counts bytewise.
  ASSERT_EQ(l.ed.graphemeCount(), 6u);
  // Seven boundaries for six graphemes, as the last one is the end of the text. Only the emoji
  // moves the count by two, from 1 to 3.
  const std::vector<std::uint64_t> expected = {0, 1, 3, 4, 5, 6, 7};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(l.ed.utf16Offset(i), expected[i]) << i;
  // An index past the last grapheme gives the length of the text.
  EXPECT_EQ(l.ed.utf16Offset(99), 7u);
  EXPECT_EQ(l.ed.utf16Boundaries(), expected);
}

TEST(CharStyleRuns, WriterKeyOrderAndEscapes) {
  Loose l;
  // The entries are listed out of order on purpose. The writer uses its own fixed order, fill
  // first and fsw last, which is neither this one nor the alphabet, and it drops keys it does not
  // know.
  const CharStyle all{{"fsw", "S1"}, {"vf", "'wght' 700"}, {"ts", "50"}, {"fv", "small-caps"}, {"tt", "uppercase"},
                      {"bs", "super"}, {"td", "underline"}, {"fi", "italic"}, {"fw", "bold"}, {"fs", "12.5"},
                      {"ff", "A \"Q\"\\B"}, {"fill", "#010203"}, {"zz", "unknown keys are not stored"}};
  l.set("x", {all});
  EXPECT_EQ(decoded_runs(l.ed.charStylesAttr()),
            R"([{"s":0,"e":1,"st":{"fill":"#010203","ff":"A \"Q\"\\B","fs":"12.5","fw":"bold","fi":"italic",)"
            R"("td":"underline","bs":"super","tt":"uppercase","fv":"small-caps","ts":"50","vf":"'wght' 700","fsw":"S1"}}])");
}

TEST(CharStyleRuns, NothingToStoreWritesNothing) {
  Loose l;
  l.set("ab", {});
  EXPECT_EQ(l.ed.charStylesAttr(), "");
  // Entries with empty values write no run but still count as styles.
  l.set("ab", {{{"fw", ""}}, {}});
  EXPECT_EQ(l.ed.charStylesAttr(), "");
  EXPECT_TRUE(l.ed.hasCharStyles());
  // A map holding a key with an empty value is not an empty map, so both entries stay. Only when
  // every map is without keys, as in the next case, is the vector cleared.
  l.ed.normalizeCharStyles();
  EXPECT_EQ(l.ed.charStyles_.size(), 2u);
  l.set("ab", {{}, {}});
  l.ed.normalizeCharStyles();
  EXPECT_TRUE(l.ed.charStyles_.empty());
}

// Reading is all or nothing: in the "number style value" row the first run is good, yet the bad
// second one discards it as well. Milder oddities are put right instead: a negative start becomes
// 0, a run without length is dropped, an unknown string member is skipped and an empty style value
// is left out.
TEST(CharStyleRuns, ReaderTable) {
  struct Case {
    const char* name;
    std::string json;  // Base64-encoded before reading unless `raw`
    // Empty both for an attribute that holds no runs and for one that cannot be read; the parser's
    // result does not tell the two apart.
    std::vector<CharStyleRun> runs;
    bool raw = false;
  };
  const Case cases[] = {
      {"empty attribute", "", {}, true},
      {"empty array", "[]", {}},
      {"one run", R"([{"s":1,"e":4,"st":{"fw":"bold","fill":""}}])", {{1, 4, kCharStylesBold}}},
      {"white space between tokens", " [ { \"e\" : 2 ,\n\"st\" :{ }\t, \"s\":0 } ]\r\n", {{0, 2, {}}}},
      {"empty run dropped", R"([{"s":5,"e":5,"st":{}},{"s":0,"e":1,"st":{"fw":"bold"}}])", {{0, 1, kCharStylesBold}}},
      {"negative start reads as 0", R"([{"s":-3,"e":2,"st":{"fw":"bold"}}])", {{0, 2, kCharStylesBold}}},
      {"unknown string member ignored", R"([{"s":0,"e":1,"x":"y","st":{"fw":"bold"}}])", {{0, 1, kCharStylesBold}}},
      {"number style value", R"([{"s":0,"e":1,"st":{"fw":"bold"}},{"s":1,"e":2,"st":{"fs":12}}])", {}},
      {"unknown number member", R"([{"s":0,"e":1,"x":3}])", {}},
      {"trailing comma", R"([{"s":0,"e":1},])", {}},
      {"not an array", R"({"s":0,"e":1})", {}},
      {"unclosed", R"([{"s":0,"e":1})", {}},
      {"fraction", R"([{"s":0.5,"e":1}])", {}},
      {"bad base64", "####", {}, true},
      {"plain JSON is not Base64", "[]", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string value = c.raw ? c.json : base64_encode(c.json);
    EXPECT_EQ(parse_char_style_runs(value), c.runs);
  }
}

TEST(CharStyleRuns, WriteThenReadKeepsRuns) {
  Loose l;
  l.set("a\xF0\x9F\x98\x80" "bc", {{}, kRed, kRed, CharStyle{{"ff", "Serif"}, {"fsw", "W"}}});
  // In units a is 0, the emoji 1 and 2, b 3 and c 4. The two red graphemes therefore come back as
  // one run from 1 to 4, and c as 4 to 5.
  const std::vector<CharStyleRun> runs = parse_char_style_runs(l.ed.charStylesAttr());
  EXPECT_EQ(runs, (std::vector<CharStyleRun>{{1, 4, kRed}, {4, 5, {{"ff", "Serif"}, {"fsw", "W"}}}}));
}

TEST(CharStyleLoad, AreaTextReadsRunsPerGrapheme) {
  // "a😀bc": units a=0, emoji=1..3, b=3, c=4. The second run overlaps the
  // first; the first one in attribute order wins.
  EditFixture f(area_svg("a\xF0\x9F\x98\x80" "bc",
                         R"([{"s":1,"e":4,"st":{"fw":"bold"}},{"s":3,"e":5,"st":{"fill":"#f00"}},)"
                         R"({"s":9,"e":12,"st":{"fi":"italic"}}])"));
  TextEditor ed(f.scene, f.text_id);
  ASSERT_TRUE(ed.area_);
  // The emoji lies in the first run only, b at unit 3 lies in both and stays bold, and c at unit 4
  // is reached by the second run alone. The third run starts beyond the five units and styles
  // nothing.
  EXPECT_EQ(ed.charStyles_, (std::vector<CharStyle>{{}, kCharStylesBold, kCharStylesBold, kRed}));
}

TEST(CharStyleLoad, DamagedOrEmptyRunsFallBackToSpans) {
  // Against the content "ab cd\ne" the spans give three plain characters, two bold ones, then the
  // plain line feed and e. The line feed has no character in the spans, so the matching must step
  // over it. The first three rows expect this result, because their stored runs are absent,
  // unreadable or without any value.
  const std::string lines =
      "<tspan x=\"0\" y=\"10\">ab <tspan font-weight=\"bold\">cd</tspan></tspan><tspan x=\"0\" y=\"22\">e</tspan>";
  struct Case {
    const char* name;
    std::string charstyles;
    std::vector<CharStyle> expected;
  };
  const Case cases[] = {
      {"no attribute", "", {{}, {}, {}, kCharStylesBold, kCharStylesBold, {}, {}}},
      {"bad JSON", " data-norv-charstyles=\"" + base64_encode("[{") + "\"", {{}, {}, {}, kCharStylesBold, kCharStylesBold, {}, {}}},
      {"runs without values", " data-norv-charstyles=\"" + base64_encode(R"([{"s":0,"e":3,"st":{}}])") + "\"",
       {{}, {}, {}, kCharStylesBold, kCharStylesBold, {}, {}}},
      {"stored runs win", " data-norv-charstyles=\"" + base64_encode(R"([{"s":0,"e":1,"st":{"fill":"#f00"}}])") + "\"",
       {kRed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The content has a line feed where the lines only have a line break.
    EditFixture f("<svg><text data-norv-area=\"100,50\" data-norv-text=\"ab cd\ne\"" + c.charstyles + ">" + lines +
                  "</text></svg>");
    TextEditor ed(f.scene, f.text_id);
    ASSERT_EQ(ed.content_, "ab cd\ne");
    std::vector<CharStyle> got = ed.charStyles_;
    // The editor may hold more or fewer entries than the row lists, and a missing entry means the
    // same as an empty one. Both sides are padded to the longer length, so nothing is cut off
    // before comparing.
    got.resize(std::max(got.size(), c.expected.size()));
    std::vector<CharStyle> want = c.expected;
    want.resize(got.size());
    EXPECT_EQ(got, want);
  }
}

TEST(CharStyleLoad, SpansThatDoNotSpellTheTextGiveNothing) {
  const char* cases[] = {
      // different letters
      "<svg><text data-norv-area=\"9,9\" data-norv-text=\"xyz\"><tspan>a<tspan fill=\"red\">b</tspan></tspan></text></svg>",
      // more span text than content
      "<svg><text data-norv-area=\"9,9\" data-norv-text=\"a\"><tspan>a<tspan fill=\"red\">b</tspan></tspan></text></svg>",
      // a positioned span inside a line is not a style span
      "<svg><text data-norv-area=\"9,9\" data-norv-text=\"ab\"><tspan>a<tspan x=\"1\" fill=\"red\">b</tspan></tspan></text></svg>",
      // a child that is not a line
      "<svg><text data-norv-area=\"9,9\" data-norv-text=\"ab\"><g/><tspan>a<tspan fill=\"red\">b</tspan></tspan></text></svg>",
      // styles without text
      "<svg><text data-norv-area=\"9,9\" data-norv-text=\"a\"><tspan>a<tspan fill=\"red\"/></tspan></text></svg>",
  };
  for (const char* svg : cases) {
    SCOPED_TRACE(svg);
    EditFixture f(svg);
    TextEditor ed(f.scene, f.text_id);
    EXPECT_TRUE(ed.charStyles_.empty());
    // The first check covers what opening the editor left behind; the direct call adds that the
    // failure is also reported.
    EXPECT_FALSE(ed.seedCharStylesFromSpans());
  }
  // Point text never seeds from spans.
  EditFixture p("<svg><text>a<tspan fill=\"red\">b</tspan></text></svg>");
  TextEditor ed(p.scene, p.text_id);
  EXPECT_FALSE(ed.seedCharStylesFromSpans());
}

// Inserted characters copy the style before the position, or at the start of the text the style
// that follows the removed part. Replacing the first two characters therefore copies the plain
// third one; every entry is then empty and the vector is cleared. A position past the end is
// brought back to it: 5 acts as 3, which gives four entries and not six.
TEST(CharStyleSplice, NewTextTakesTheNeighbouringStyle) {
  struct Case {
    const char* name;
    std::size_t at, removed, inserted;
    std::vector<CharStyle> expected;
  };
  // Starting styles: bold, red, plain.
  const Case cases[] = {
      {"typing at the start takes the first character's style", 0, 0, 2, {kCharStylesBold, kCharStylesBold, kCharStylesBold, kRed, {}}},
      {"typing after a character takes its style", 2, 0, 1, {kCharStylesBold, kRed, kRed, {}}},
      {"replacing takes the style before", 1, 1, 1, {kCharStylesBold, kCharStylesBold, {}}},
      {"replacing at the start takes the (empty) style after", 0, 2, 1, {}},
      {"replacing the plain end keeps the others", 2, 1, 1, {kCharStylesBold, kRed, kRed}},
      {"deleting the styled characters clears all", 0, 2, 0, {}},
      {"typing past the end", 5, 0, 1, {kCharStylesBold, kRed, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loose l;
    l.set("abc", {kCharStylesBold, kRed, {}});
    l.ed.spliceCharStyles(c.at, c.removed, c.inserted);
    EXPECT_EQ(l.ed.charStyles_, c.expected);
  }
  Loose none;
  none.set("abc", {});
  // Text without styles stays without them: the vector does not grow with the insertion.
  none.ed.spliceCharStyles(0, 0, 3);
  EXPECT_TRUE(none.ed.charStyles_.empty());
}

// charStyles_ may be shorter than the text, so a character without an entry has to read as
// unstyled. One entry stands for three characters in this case.
TEST(CharStyleSplice, CharStyleAtPastTheEndIsEmpty) {
  Loose l;
  l.set("abc", {kCharStylesBold});
  EXPECT_EQ(l.ed.charStyleAt(0), kCharStylesBold);
  EXPECT_TRUE(l.ed.charStyleAt(2).empty());
}

TEST(CharStyleRecolour, OnlyLinkedRunsWithAnotherColourChange) {
  const std::string value = base64_encode(
      R"([{"s":0,"e":2,"st":{"fill":"#000","fsw":"A"}},{"s":2,"e":3,"st":{}},)"
      R"({"s":3,"e":5,"st":{"fill":"#000","fsw":"B"}},{"s":5,"e":6,"st":{"fsw":"A"}}])");
  std::string out = "untouched";
  // The run linked to A without a fill of its own gains one, and B keeps its colour. The run with
  // no style at all is written back too, so the other runs keep their places in the list.
  ASSERT_TRUE(recolour_char_style_swatch(value, "A", "#123456", out));
  EXPECT_EQ(decoded_runs(out),
            R"([{"s":0,"e":2,"st":{"fill":"#123456","fsw":"A"}},{"s":2,"e":3,"st":{}},)"
            R"({"s":3,"e":5,"st":{"fill":"#000","fsw":"B"}},{"s":5,"e":6,"st":{"fill":"#123456","fsw":"A"}}])");

  // A marker value shared by all the refusals below: a call that returns false must not write to
  // its output.
  std::string again = "untouched";
  EXPECT_FALSE(recolour_char_style_swatch(out, "A", "#123456", again));  // already that colour
  EXPECT_FALSE(recolour_char_style_swatch(value, "C", "#123456", again));
  EXPECT_FALSE(recolour_char_style_swatch(value, "", "#123456", again));
  EXPECT_FALSE(recolour_char_style_swatch(value, "A", "", again));
  EXPECT_FALSE(recolour_char_style_swatch("", "A", "#123456", again));
  EXPECT_FALSE(recolour_char_style_swatch(base64_encode("[{"), "A", "#123456", again));
  EXPECT_EQ(again, "untouched");
}

TEST(CharStyleRecolour, SwatchUpdateFollowsRunsOfAreaText) {
  const std::string linked = base64_encode(R"([{"s":0,"e":2,"st":{"fill":"#000","fsw":"A"}}])");
  const std::string other = base64_encode(R"([{"s":0,"e":2,"st":{"fill":"#000","fsw":"B"}}])");
  EditFixture f("<svg xmlns:se=\"http://svg-edit.googlecode.com\"><rect fill=\"#000\" se:fill-swatch=\"A\"/>"
                "<text id=\"t1\" data-norv-area=\"9,9\" data-norv-charstyles=\"" + linked + "\"/>"
                "<text id=\"t2\" data-norv-area=\"9,9\" data-norv-charstyles=\"" + other + "\"/></svg>");
  // Taken before the update, because the single undo below has to restore the rect's paint and the
  // text's runs together.
  const std::string original = f.bytes();
  // One linked paint is counted; the runs follow but are not counted.
  EXPECT_EQ(swatch_update(f.scene, "A", "#abcdef"), 1);
  const Node* t1 = testing::find_element(f.scene.root(), "t1", true);
  const Node* t2 = testing::find_element(f.scene.root(), "t2", true);
  EXPECT_EQ(decoded_runs(get_attr(*t1, "data-norv-charstyles")), R"([{"s":0,"e":2,"st":{"fill":"#abcdef","fsw":"A"}}])");
  // Compared in its encoded form, so an attribute with no run linked to A must not even be
  // rewritten.
  EXPECT_EQ(get_attr(*t2, "data-norv-charstyles"), other);
  EXPECT_EQ(f.scene.undoLabel(), "Update Swatch");
  f.scene.undo();
  EXPECT_EQ(f.bytes(), original);

  // Runs alone, with nothing else linked: still rewritten, count 0.
  EditFixture g("<svg><text data-norv-area=\"9,9\" data-norv-charstyles=\"" + linked + "\"/></svg>");
  EXPECT_EQ(swatch_update(g.scene, "A", "#111"), 0);
  EXPECT_EQ(decoded_runs(get_attr(g.text(), "data-norv-charstyles")), R"([{"s":0,"e":2,"st":{"fill":"#111","fsw":"A"}}])");
}

TEST(JsonCursor, StringsAndIntegers) {
  // Each successful read moves the cursor past its token and skips white space before it, so the
  // string and the number are read in turn from one cursor. What remains is "x", which neither
  // reader accepts.
  JsonCursor c{" \"a\\\"b\" \t-12 x", 0};
  std::string s;
  ASSERT_TRUE(json_cursor_string(c, s));
  EXPECT_EQ(s, "a\"b");
  std::int64_t v = 0;
  ASSERT_TRUE(json_cursor_integer(c, v));
  EXPECT_EQ(v, -12);
  EXPECT_FALSE(json_cursor_integer(c, v));
  EXPECT_FALSE(json_cursor_string(c, s));
  // Twenty digits go beyond the 64-bit range, so the number is refused and not wrapped around.
  JsonCursor big{"99999999999999999999", 0};
  EXPECT_FALSE(json_cursor_integer(big, v));
  // A minus sign is valid only in front: the whole token is refused instead of reading 1 and
  // stopping there.
  JsonCursor dashes{"1-2", 0};
  EXPECT_FALSE(json_cursor_integer(dashes, v));
}

}  // namespace
}  // namespace svgscene
