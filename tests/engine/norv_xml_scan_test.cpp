// The SVG text scanner and the symbol list built on it.
#include <random>
#include <unordered_map>

#include <gtest/gtest.h>

#include "engine/norv_xml_scan.h"

namespace engine {
namespace {

using NorvXMLScan::Attributes;

// Only the named entities for <, >, quotes and & are replaced. A numeric reference, an unknown
// name, a bare & and a name without its semicolon all pass through unchanged.
TEST(NorvXMLScanTest, EntitiesDecodeOnce) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a &lt;b&gt; &quot;c&quot; &apos;d&apos;", "a <b> \"c\" 'd'"},
      {"&amp;lt;", "&lt;"},  // an escaped ampersand is decoded once only
      {"&amp;amp;", "&amp;"},
      {"&#65; &unknown; & &", "&#65; &unknown; & &"},
      {"&lt", "&lt"},
      {"x&", "x&"},
  };
  for (const Case& c : cases) EXPECT_EQ(NorvXMLScan::decodeEntities(c.in), c.out) << c.in;
}

// An unquoted value (c=3) and a name without a value (d) give no entry, but an empty quoted value
// (e) does. Spaces around = are allowed, and values come back with their entities decoded.
TEST(NorvXMLScanTest, AttributesKeepOnlyQuotedValues) {
  EXPECT_EQ(NorvXMLScan::attributes(R"( a="1" b='2' c=3 d e="" f = "x&amp;y")"),
            (Attributes{{"a", "1"}, {"b", "2"}, {"e", ""}, {"f", "x&y"}}));
  // When a name is repeated the last value wins.
  EXPECT_EQ(NorvXMLScan::attributes(R"( id="one" id="two")"), (Attributes{{"id", "two"}}));
  // A missing closing quote takes the rest; a name at the end has no value.
  EXPECT_EQ(NorvXMLScan::attributes(R"( a="open)"), (Attributes{{"a", "open"}}));
  EXPECT_EQ(NorvXMLScan::attributes(" a="), Attributes{});
  // The colon belongs to the name, and the slash of a self-closing tag is skipped.
  EXPECT_EQ(NorvXMLScan::attributes(R"( xlink:href="#s" /)"), (Attributes{{"xlink:href", "#s"}}));
  // A name cannot begin with a digit, so 9="x" gives no entry, yet the scan goes on and finds _k.
  EXPECT_EQ(NorvXMLScan::attributes(R"( 9="x" _k='v')"), (Attributes{{"_k", "v"}}));
}

TEST(NorvXMLScanTest, StartTagsMatchWholeNames) {
  const auto tags = NorvXMLScan::startTags("rect", R"(<rect/><rect x="1"></rect><rectangle y="2"/><rect)");
  ASSERT_EQ(tags.size(), 2u) << "rectangle is not rect; the last tag has no closing >";
  EXPECT_TRUE(tags[0].empty());
  EXPECT_EQ(tags[1], (Attributes{{"x", "1"}}));
  // The name must end where the tag's name ends: <gx is passed over, while a newline after <g is
  // as good as a space.
  EXPECT_EQ(NorvXMLScan::startTags("g", "<gx a='1'><g\nb='2'>").size(), 1u);
  EXPECT_TRUE(NorvXMLScan::startTags("g", "<g a='1'").empty());
}

TEST(NorvXMLScanTest, BlocksEndAtTheFirstEndTag) {
  // The second symbol has no end tag, so it is not reported even though its start tag is complete.
  const auto blocks = NorvXMLScan::blocks("symbol", R"(<symbol id="a"><path/></symbol> <symbol id="b"><g/>)");
  ASSERT_EQ(blocks.size(), 1u) << "an unterminated block ends the scan";
  EXPECT_EQ(blocks[0].attrs.at("id"), "a");
  EXPECT_EQ(blocks[0].inner, "<path/>");

  // A self-closing element is a block with empty inner text and does not search for an end tag, or
  // it would swallow the symbol after it. The end tag may have a space before its >.
  const auto self = NorvXMLScan::blocks("symbol", R"(<symbol id="s"/><symbol id="t">x</symbol >)");
  ASSERT_EQ(self.size(), 2u);
  EXPECT_EQ(self[0].inner, "");
  EXPECT_EQ(self[1].inner, "x");

  // The block opened by o is closed by the first </g>, the one that belongs to i. Scanning resumes
  // after it, where y</g> holds no start tag, so there is one block.
  const auto nested = NorvXMLScan::blocks("g", "<g id='o'><g id='i'>x</g>y</g>");
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_EQ(nested[0].inner, "<g id='i'>x") << "no nesting of same-named elements";
}

TEST(NorvXMLScanTest, TitleAndRemovingTheFirstElement) {
  // The title is decoded and trimmed at both ends; one that is empty, blank or unterminated counts
  // as no title.
  EXPECT_EQ(documentTitle("<title> A &amp; B </title>").value_or("?"), "A & B");
  EXPECT_FALSE(documentTitle("<title></title>"));
  EXPECT_FALSE(documentTitle("<title> \n\t</title>"));
  EXPECT_FALSE(documentTitle("<title>open"));
  EXPECT_FALSE(documentTitle("<path/>"));

  EXPECT_EQ(removeFirstElement("title", "<path/>"), "<path/>");
  // Just the first match goes, tags and content together, so the second title stays.
  EXPECT_EQ(removeFirstElement("title", "<title>T</title><path/><title>U</title>"), "<path/><title>U</title>");
  EXPECT_EQ(removeFirstElement("title", "a<title/>b"), "ab");
  // Without an end tag there is no element to cut, and the text is returned unchanged.
  EXPECT_EQ(removeFirstElement("title", "<title>unterminated"), "<title>unterminated");
}

TEST(NorvXMLScanTest, DocumentSymbolList) {
  // The defs stand on both sides of the symbols, so that the previews show whether later ones are
  // collected too.
  const std::string svg =
      R"(<svg><defs><linearGradient id="g"/></defs>)"
      R"(<symbol id="star" viewBox="0 0 10 10"><title>Star</title><path d="M0 0"/></symbol>)"
      R"(<symbol><path/></symbol>)"
      R"(<symbol id="dot"><circle r="1"/></symbol>)"
      R"(<symbol id="q" viewBox="0 0 1 1&quot;"/>)"
      R"(<use href="#star"/><use xlink:href="#star"/><use href="star"/><use xlink:href="#dot"/>)"
      R"(<defs><filter id="f"/></defs></svg>)";
  const auto symbols = listDocumentSymbols(svg);
  ASSERT_EQ(symbols.size(), 3u) << "a symbol without an id is left out";
  EXPECT_EQ(symbols[0].id, "star");
  EXPECT_EQ(symbols[0].name, "Star");
  EXPECT_EQ(symbols[0].uses, 2) << "href and xlink:href count; a reference without # does not";
  // The preview carries the symbol's own viewBox, then every defs block in document order, then
  // the symbol's content without its title.
  EXPECT_EQ(symbols[0].previewSvg,
            R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 10 10">)"
            R"(<defs><linearGradient id="g"/></defs><defs><filter id="f"/></defs><path d="M0 0"/></svg>)");
  EXPECT_EQ(symbols[1].name, "dot") << "no title: named by its id";
  EXPECT_EQ(symbols[1].uses, 1);
  // The dot symbol has no viewBox, so its preview gets the default one.
  EXPECT_NE(symbols[1].previewSvg.find(R"(viewBox="0 0 100 100")"), std::string::npos);
  EXPECT_EQ(symbols[2].uses, 0);
  EXPECT_NE(symbols[2].previewSvg.find(R"(viewBox="0 0 1 1&quot;")"), std::string::npos)
      << "a decoded quote is written back escaped";
  EXPECT_TRUE(listDocumentSymbols("").empty());
  EXPECT_TRUE(listDocumentSymbols("<symbol id='x'>").empty());
}

// The symbol list walks the document once for its three scans; made by the
// three scans one after the other it must come out the same, whatever the
// markup: tags inside tags, unterminated blocks, symbols inside defs and
// uses inside symbols.
std::vector<NorvSymbolDef> symbols_by_separate_scans(std::string_view svg) {
  std::unordered_map<std::string, std::int64_t> uses;
  for (const auto& attrs : NorvXMLScan::startTags("use", svg)) {
    // xlink:href is looked up only when href is absent; an empty href still hides it and the use
    // is not counted.
    auto ref = attrs.find("href");
    if (ref == attrs.end()) ref = attrs.find("xlink:href");
    // Counts are keyed by the id without its #, so "#star" is counted under "star".
    if (ref != attrs.end() && !ref->second.empty() && ref->second.front() == '#') ++uses[ref->second.substr(1)];
  }
  std::string defs;
  // All defs are joined before the first symbol is made, because each preview embeds the whole
  // text. Attributes on the defs tag itself are not carried over.
  for (const auto& b : NorvXMLScan::blocks("defs", svg)) defs += "<defs>" + b.inner + "</defs>";
  std::vector<NorvSymbolDef> out;
  for (const auto& b : NorvXMLScan::blocks("symbol", svg))
    if (auto d = symbolDefFromBlock(b, defs, uses)) out.push_back(std::move(*d));
  return out;
}

TEST(NorvXMLScanTest, OneWalkMatchesThreeScans) {
  // Near misses such as <usex, <symbolic> and a lone <d are mixed with real tags, to catch a walk
  // that accepts a name by its beginning.
  const char* pieces[] = {"<use", "<defs", "<symbol", "</defs>", "</symbol>", "</symbol", ">", "/>", " id=\"a\"",
                          " id='b'", " href=\"#a\"", " xlink:href='#b'", "<title>", "</title>", "&amp;", "x", " ",
                          "<usex", "<d", "<s", "<", "<symbolic>", "\n", "<u"};
  // The fixed seed makes a failing round repeatable with the same standard library; the failing
  // markup is printed as well.
  std::mt19937 rng(46);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1), length(0, 60);
  for (int round = 0; round < 3000; ++round) {
    std::string svg;
    // Long runs too, so that matches fall on both sides of 16-byte steps.
    for (std::size_t i = 0, n = length(rng) * (round % 7 == 0 ? 8 : 1); i < n; ++i) svg += pieces[piece(rng)];
    ASSERT_EQ(listDocumentSymbols(svg), symbols_by_separate_scans(svg)) << svg;
  }
}

TEST(NorvXMLScanTest, LibrarySymbolIds) {
  EXPECT_EQ(librarySymbolId("Star 5"), "norv_libsym_Star_5");
  EXPECT_EQ(librarySymbolId(""), "norv_libsym_glyph");
  // The hyphen and underscore are kept, while the dot becomes an underscore.
  EXPECT_EQ(librarySymbolId("a-b_c.d"), "norv_libsym_a-b_c_d");
  // The seven bytes form three UTF-8 characters of 2, 2 and 3 bytes, so three underscores follow
  // the prefix, which itself ends in one.
  EXPECT_EQ(librarySymbolId("\xC3\xA9\xC3\xA8\xE6\x98\x9F"), "norv_libsym____") << "one _ per character";
}

}  // namespace
}  // namespace engine
