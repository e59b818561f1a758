// The script editor's colouring walk and its comment toggle.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scripting/console/js_tokenizer.h"

using scripting::NorvJSOpen;
using scripting::NorvJSToken;

namespace {

// Copies byte by byte without decoding UTF-8, so "caf\xc3\xa9" becomes five units, the last two
// above 127 whether or not char is signed.
std::u16string widenAscii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// Writes one char per unit, with "?" for anything from 128 up, so a run keeps its length in a
// failure message.
std::string narrowAscii(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

// "k(var) n(1)": each coloured run by its kind letter, "*" when it carries
// the multi-line marker.
std::string coloured(std::u16string_view text, const std::vector<NorvJSToken>& tokens) {
  // Indexed by the numeric value of the kind, so the letters must stay in the order of the enum; a
  // kind past the fifth would read beyond the array.
  static const char letters[] = {'s', 'c', 'd', 'n', 'k'};
  std::string out;
  for (const auto& t : tokens) {
    if (!out.empty()) out += ' ';
    out += letters[static_cast<int>(t.kind)];
    if (t.multiline) out += '*';
    // Token offsets count from the start of the whole text, even after a range walk, so callers
    // pass the full text here.
    out += '(' + narrowAscii(text.substr(t.start, t.length)) + ')';
  }
  return out;
}

}  // namespace

TEST(JSTokenizer, ColoursEachKindOfToken) {
  struct Case {
    const char* source;
    const char* expected;
    // Rows that leave this out also assert that nothing stays open. An unclosed quote is such a
    // row: its run ends at the line break and is not carried on.
    NorvJSOpen open = NorvJSOpen::none;
  };
  const std::vector<Case> cases = {
      {"var a1 = 0x1F + 1.5 + .5 + 1e5;", "k(var) n(0x1F) n(1.5) n(.5) n(1e5)"},
      {"1e-5", "n(1e) n(5)"},
      {"a.5", "n(.5)"},
      {"Function IF get set of this", "k(get) k(set) k(of) k(this)"},
      {"getter _this $set x_in", ""},
      {"x = 'it\\'s' + \"q\";", "s('it\\'s') s(\"q\")"},
      {"'open\nnext if", "s('open) k(if)"},
      {"'a\\\nb' c", "s('a\\\nb')"},
      {"`a\nb` + `c", "s*(`a\nb`) s*(`c)", NorvJSOpen::templateString},
      {"a // b 'c\nif", "c(// b 'c) k(if)"},
      {"/* a\n b */ if /* open\nend", "c*(/* a\n b */) k(if) c*(/* open\nend)", NorvJSOpen::blockComment},
      {"/*/ x", "c*(/*/ x)", NorvJSOpen::blockComment},
      {"  #target illustrator\n#include \"x.jsx\"", "d(#target) d(#include) s(\"x.jsx\")"},
      {"a #target\n#\n# x\n\t#1a", "d(#1a)"},
      {"x = a / b; r = /it's/;", "s('s/;)"},
      {"caf\xc3\xa9", ""},
  };
  for (const auto& c : cases) {
    // The test sources are ASCII but for the last, whose non-ASCII bytes
    // stand for identifier units above 127.
    const std::u16string text = widenAscii(c.source);
    std::vector<NorvJSToken> tokens;
    const NorvJSOpen open = scripting::tokenizeJS(text, tokens);
    EXPECT_EQ(coloured(text, tokens), c.expected) << c.source;
    EXPECT_EQ(open, c.open) << c.source;
  }
}

TEST(JSTokenizer, ARangeWalkStopsAtItsEndAndCarriesWhatIsOpen) {
  const std::u16string text = u"if /* a\nb */ 'x' `t\nu` 12";
  std::vector<NorvJSToken> whole;
  scripting::tokenizeJS(text, whole);

  // Line by line, carrying the open construct, gives the same runs split at the line break.
  const std::size_t lf = text.find(u'\n');
  // The breaks are at 7 and 19, so the three walks cover [0,7), [8,19) and [20,25); the end is
  // exclusive and the line feeds belong to no walk.
  const std::size_t lf2 = text.find(u'\n', lf + 1);
  std::vector<NorvJSToken> lines;
  NorvJSOpen open = scripting::tokenizeJS(text, 0, lf, lines);
  EXPECT_EQ(open, NorvJSOpen::blockComment);
  open = scripting::tokenizeJS(text, lf + 1, lf2, lines, open);
  EXPECT_EQ(open, NorvJSOpen::templateString);
  open = scripting::tokenizeJS(text, lf2 + 1, text.size(), lines, open);
  EXPECT_EQ(open, NorvJSOpen::none);
  EXPECT_EQ(coloured(text, lines), "k(if) c*(/* a) c*(b */) s('x') s*(`t) s*(u`) n(12)");
  EXPECT_EQ(coloured(text, whole), "k(if) c*(/* a\nb */) s('x') s*(`t\nu`) n(12)");

  // Never past the end: a "//" split by the end is two plain slashes, a number stops there.
  std::vector<NorvJSToken> cut;
  EXPECT_EQ(scripting::tokenizeJS(u"a /", 0, 3, cut), NorvJSOpen::none);
  EXPECT_EQ(scripting::tokenizeJS(u"a //x", 0, 3, cut), NorvJSOpen::none);
  // The backslash is the last unit in range, so there is no escaped unit to step over, and the
  // string still ends at the bound.
  EXPECT_EQ(scripting::tokenizeJS(u"'ab\\", 0, 4, cut), NorvJSOpen::none);
  EXPECT_EQ(scripting::tokenizeJS(u"1234", 1, 3, cut), NorvJSOpen::none);
  // Only the last run is looked at because the vector still holds the string run from the call
  // before. The range [1,3) of "1234" is "23".
  EXPECT_EQ(coloured(u"1234", {cut.back()}), "n(23)");
  // A "#" in a range that starts mid-line looks back over the line.
  std::vector<NorvJSToken> hash;
  // The range starts exactly at the first "#", but the "x " before it on the same line keeps it
  // from being a directive; "#b" has only spaces before it.
  scripting::tokenizeJS(u"x #a\n  #b", 2, 9, hash);
  EXPECT_EQ(coloured(u"x #a\n  #b", hash), "d(#b)");
  // Out-of-range bounds are clamped.
  std::vector<NorvJSToken> clamped;
  // The backtick at 0 lies before the clamped start, so it is not seen and nothing is reported
  // open.
  EXPECT_EQ(scripting::tokenizeJS(u"`x", 5, 99, clamped), NorvJSOpen::none);
  EXPECT_TRUE(clamped.empty());
}

TEST(JSCommentToggle, CommentsAtTheSmallestIndentAndUncommentsBack) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t selStart, selLength;
    std::string expected;  // the whole text afterwards; same text: no change
  };
  // The marker goes in at the smallest indent among the non-blank lines: with indents 2 and 4 both
  // lines get it at column 2, and the deeper one keeps its other two spaces after it. Markers come
  // off only if every non-blank line has one; otherwise each gets another, so that toggling again
  // restores the mixed state.
  const std::vector<Case> cases = {
      {"indents kept, blank line untouched", "  a\n\n    b", 0, 10, "  // a\n\n  //   b"},
      {"uncomment drops the marker and one space", "  // a\n\n  //   b", 0, 16, "  a\n\n    b"},
      {"mixed lines are commented again as a whole", "// a\nb\n", 0, 6, "// // a\n// b\n"},
      {"CR LF and CR terminators are kept", "a\r\n b\rc", 0, 7, "// a\r\n//  b\r// c"},
      {"a caret comments its own line only", "x\ny\nz", 2, 0, "x\n// y\nz"},
      {"a selection ending after a line break leaves the next line", "x\ny\n", 0, 2, "// x\ny\n"},
      {"tabs count as indent", "\t\tif\n\tx", 0, 7, "\t// \tif\n\t// x"},
      {"'//x' uncomments without a space to drop", "//x\n  //y", 0, 9, "x\n  y"},
      {"only blank lines: nothing to do", "  \n\t\n", 0, 5, "  \n\t\n"},
      {"an empty text: nothing to do", "", 0, 0, ""},
  };
  for (const auto& c : cases) {
    const std::u16string text = widenAscii(c.text);
    const auto edit = scripting::toggleLineComment(text, c.selStart, c.selLength);
    std::u16string after = text;
    // With no edit the text stays as it was, and the comparison below then checks that the row
    // expected no change.
    if (edit) {
      after.replace(edit->start, edit->length, edit->replacement);
      EXPECT_NE(after, text) << c.name << ": a change is reported only when there is one";
      // The selection covers exactly the rewritten lines.
      EXPECT_EQ(after.substr(edit->selectionStart(), edit->selectionLength()), edit->replacement) << c.name;
    }
    EXPECT_EQ(narrowAscii(after), c.expected) << c.name;
  }
}

TEST(JSCommentToggle, TheRewrittenRangeIsTheTouchedLinesOnly) {
  const std::u16string text = u"top\n  a\n  b\nend";
  const auto edit = scripting::toggleLineComment(text, 6, 4);  // from inside "a" into "b"
  ASSERT_TRUE(edit);
  // The selection [6,10) grows to whole lines: from 4, just after "top" and its break, through the
  // line feed at 11, which makes 8 units. That final break is part of both the range and the
  // replacement, so "end" stays on its own line.
  EXPECT_EQ(edit->start, 4u);
  EXPECT_EQ(edit->length, 8u);
  EXPECT_EQ(edit->replacement, u"  // a\n  // b\n");
}
