#include "scene/core/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/core/writer.h"

namespace svgscene {
namespace {

// Kind letters of the children of `n`: e=element t=text c=comment d=cdata
// p=pi x=decl s=stray end.
std::string kinds(const Node& n) {
  static const char kLetters[] = "-etcdpxs";
  std::string s;
  for (const Node& c : n.children) s += kLetters[static_cast<int>(c.kind)];
  return s;
}

TEST(Reader, EmptyTextGivesBareRoot) {
  const Document d = parse_document("");
  EXPECT_EQ(d.root.kind, NodeKind::document);
  EXPECT_EQ(d.root.nid, 1u);
  EXPECT_EQ(d.root.tag, ElementKind::other);
  EXPECT_TRUE(d.root.children.empty());
  EXPECT_EQ(d.counts.elements + d.counts.texts + d.counts.unclosed, 0u);
  EXPECT_TRUE(d.other_names.empty());
}

TEST(Reader, IdsFollowDocumentOrderAcrossKinds) {
  const Document d = parse_document("<svg><!--c--><g/></svg>");
  const Node& svg = d.root.children.at(0);
  EXPECT_EQ(d.root.nid, 1u);
  EXPECT_EQ(svg.nid, 2u);
  EXPECT_EQ(svg.children.at(0).nid, 3u);
  EXPECT_EQ(svg.children.at(0).kind, NodeKind::comment);
  EXPECT_EQ(svg.children.at(1).nid, 4u);
  EXPECT_EQ(svg.children.at(1).name, "g");
  EXPECT_TRUE(svg.children.at(1).self_closing);
  EXPECT_EQ(svg.close_text, "</svg>");
}

TEST(Reader, ConstructsGoToTheirNodes) {
  const std::string text =
      "<?xml version='1.0'?>\n<!DOCTYPE svg [<!ENTITY e \"a>b\">]>"
      "<svg><![CDATA[x<y]]><!--c-->t</g></svg>";
  const Document d = parse_document(text);
  EXPECT_EQ(kinds(d.root), "ptxe");
  EXPECT_EQ(d.root.children[0].text, "<?xml version='1.0'?>");
  EXPECT_EQ(d.root.children[2].text, "<!DOCTYPE svg [<!ENTITY e \"a>b\">]>");
  const Node& svg = d.root.children[3];
  EXPECT_EQ(kinds(svg), "dcts");
  EXPECT_EQ(svg.children[0].text, "<![CDATA[x<y]]>");
  EXPECT_EQ(svg.children[3].text, "</g>");
  EXPECT_EQ(d.counts.pis, 1u);
  EXPECT_EQ(d.counts.decls, 1u);
  EXPECT_EQ(d.counts.cdatas, 1u);
  EXPECT_EQ(d.counts.comments, 1u);
  EXPECT_EQ(d.counts.texts, 2u);
  EXPECT_EQ(d.counts.stray_ends, 1u);
  EXPECT_EQ(serialize_document(d), text);
}

TEST(Reader, ImplicitlyClosedElementKeepsNoEndTag) {
  const Document d = parse_document("<svg><g></svg>");
  const Node& svg = d.root.children.at(0);
  EXPECT_EQ(svg.close_text, "</svg>");
  EXPECT_EQ(svg.children.at(0).close_text, "");
  EXPECT_EQ(d.counts.unclosed, 0u);
  EXPECT_EQ(serialize_document(d), "<svg><g></svg>");
}

TEST(Reader, EndTagMatchesByLocalNameAndKeepsBlanks) {
  const Document d = parse_document("<svg:svg><g></svg:g\n ></svg>");
  const Node& svg = d.root.children.at(0);
  EXPECT_EQ(svg.children.at(0).close_text, "</svg:g\n >");
  EXPECT_EQ(svg.close_text, "</svg>");
}

TEST(Reader, UnterminatedStartTagEndsReading) {
  const Document d = parse_document("<svg><rect x='1'");
  const Node& svg = d.root.children.at(0);
  ASSERT_EQ(kinds(svg), "t");
  EXPECT_EQ(svg.children[0].text, "<rect x='1'");
  EXPECT_EQ(d.counts.unclosed, 1u);
  EXPECT_EQ(d.counts.elements, 1u);
}

TEST(Reader, UnterminatedDelimitedConstructsRunToEnd) {
  for (const char* text : {"<!-- x <g/>", "<![CDATA[ <g/>", "<? x <g/>", "<!DOCTYPE [ > <g/>", "</g"}) {
    const Document d = parse_document(text);
    ASSERT_EQ(d.root.children.size(), 1u) << text;
    EXPECT_EQ(d.root.children[0].text, text);
    EXPECT_EQ(d.counts.elements, 0u);
  }
}

TEST(Reader, QuotedGreaterThanDoesNotEndTag) {
  const Document d = parse_document("<a x='b>c' y=\"d>\">e</a>");
  const Node& a = d.root.children.at(0);
  ASSERT_EQ(a.attrs.size(), 2u);
  EXPECT_EQ(a.attrs[0].value, "b>c");
  EXPECT_EQ(a.attrs[1].value, "d>");
  EXPECT_EQ(a.children.at(0).text, "e");
  EXPECT_EQ(serialize_document(d), "<a x='b>c' y=\"d>\">e</a>");
}

TEST(Reader, AttributeFields) {
  const Document d = parse_document("<r  w = 'a&amp;b'\tbare h=5 k=\"&#x41;&lt;\"/>");
  const Node& r = d.root.children.at(0);
  ASSERT_EQ(r.attrs.size(), 4u);
  const Attr& w = r.attrs[0];
  EXPECT_EQ(w.lead(), "  ");
  EXPECT_EQ(w.name, "w");
  EXPECT_TRUE(w.has_value);
  EXPECT_EQ(w.quote, '\'');
  EXPECT_EQ(w.value, "a&b");
  EXPECT_EQ(w.raw(), "  w = 'a&amp;b'");
  EXPECT_FALSE(w.dirty);
  const Attr& bare = r.attrs[1];
  EXPECT_EQ(bare.lead(), "\t");
  EXPECT_FALSE(bare.has_value);
  EXPECT_EQ(bare.quote, '"');
  EXPECT_EQ(attr_text(bare), "\tbare");
  const Attr& h = r.attrs[2];
  EXPECT_EQ(h.quote, 0);
  EXPECT_EQ(h.value, "5");
  EXPECT_EQ(r.attrs[3].value, "&#x41;<");
  EXPECT_EQ(r.tail, "/>");
  EXPECT_TRUE(r.self_closing);
}

// Bytes that belong to no attribute, and "<" that opens no markup, are kept
// where they stand: the text comes back byte for byte.
TEST(Reader, StrayBytesAreKept) {
  struct Case {
    const char* in;
    std::size_t attrs;  // attributes read from the first element
  };
  const Case cases[] = {
      {"<r a='1' / b='2'/>", 2},
      {"<r a='1'/b='2'>", 2},
      {"<a b/c>", 2},
      {"<r =a='1'>", 1},
      {"<r a='1' = >", 1},
      {"<r a / >", 1},
      {"<g a\"b>c\"=1></g>", 2},
      {"<script>if (a < b) x();</script>", 0},
      {"<p>1 <2 and 3< 4 <= 5 <</p>", 0},
      {"<t>a <- b <3 <!-- c --> <1></t>", 0},
  };
  for (const Case& c : cases) {
    const Document d = parse_document(c.in);
    EXPECT_EQ(serialize_document(d), c.in);
    ASSERT_FALSE(d.root.children.empty()) << c.in;
    EXPECT_EQ(d.root.children[0].attrs.size(), c.attrs) << c.in;
  }
  // The script keeps one end tag, which closes it.
  const Document script = parse_document("<script>if (a < b) x();</script>");
  ASSERT_EQ(script.root.children.size(), 1u);
  EXPECT_EQ(script.root.children[0].close_text, "</script>");
  EXPECT_EQ(script.root.children[0].children.at(0).text, "if (a < b) x();");
}

// Unchanged attributes whose fields give their text back keep no second copy
// of it; the others keep their source text.
TEST(Reader, SourceTextKeptOnlyWhereFieldsDiffer) {
  const Document d = parse_document("<r a=\"1\" b='x&amp;y' c = \"2\" d=3 e=\"&#65;\" f=\"p&gt;q\" g/>");
  const auto& at = d.root.children.at(0).attrs;
  ASSERT_EQ(at.size(), 7u);
  EXPECT_TRUE(at[0].raw().empty());
  EXPECT_TRUE(at[1].raw().empty());
  EXPECT_EQ(at[2].raw(), " c = \"2\"");
  EXPECT_EQ(at[3].raw(), " d=3");
  EXPECT_EQ(at[4].raw(), " e=\"&#65;\"");  // its "&" would be written as "&amp;"
  EXPECT_EQ(at[5].raw(), " f=\"p&gt;q\"");  // ">" would be written bare
  EXPECT_TRUE(at[6].raw().empty());
  EXPECT_EQ(serialize_document(d), "<r a=\"1\" b='x&amp;y' c = \"2\" d=3 e=\"&#65;\" f=\"p&gt;q\" g/>");
}

TEST(Reader, CountsAndOtherNames) {
  const Document d = parse_document(
      "<svg><title/><se:title/><rect/><feFlood/><marker><title/></marker></svg></x>");
  EXPECT_EQ(d.counts.elements, 7u);
  EXPECT_EQ(d.counts.listed_elements, 3u);  // svg, rect, feFlood
  EXPECT_EQ(d.counts.other_elements, 4u);
  EXPECT_EQ(d.counts.stray_ends, 1u);
  EXPECT_EQ(d.other_names, (std::vector<std::string>{"title", "marker"}));
  EXPECT_EQ(d.other_counts, (std::vector<std::uint32_t>{3, 1}));
}

TEST(Reader, ElementsLeftOpenAreCounted) {
  const Document d = parse_document("<svg><g><g>text");
  EXPECT_EQ(d.counts.unclosed, 3u);
  EXPECT_EQ(serialize_document(d), "<svg><g><g>text");
}

TEST(UnescapeAttrValue, FivePredefinedEntitiesOnePass) {
  EXPECT_EQ(unescape_attr_value("&quot;&apos;&lt;&gt;&amp;"), "\"'<>&");
  EXPECT_EQ(unescape_attr_value("&amp;lt;"), "&lt;");
  EXPECT_EQ(unescape_attr_value("&#38; &nbsp; & &am"), "&#38; &nbsp; & &am");
  EXPECT_EQ(unescape_attr_value("plain"), "plain");
}

// Each record's texts, in document order, for comparing two readings.
std::vector<std::string> reader_record_texts(const Node& root) {
  std::vector<std::string> out;
  walk_preorder(root, [&](const Node& n, std::size_t) {
    out.insert(out.end(), {n.text, n.name, n.close_text, n.tail});
    for (const Attr& a : n.attrs) out.insert(out.end(), {a.lead(), a.name, a.value, std::string(a.raw())});
    return true;
  });
  return out;
}

// A text handed over to the reader gives the tree that reading a copy gives;
// its long texts view the handed-over text, which the tree (and copies of
// its nodes) keep alive after the document is gone. An edited value is a
// text of its own.
TEST(Reader, HandedOverTextIsViewedNotCopied) {
  const char* const cases[] = {
      "<svg><path d=\"M 10,10 L 200,200 L 300,10 Z\" fill='url(#gradient-one)'/></svg>",
      "<r  w = 'a long value &amp; an entity'\tbare h=unquoted-long-value k=\"&#x41;&lt;\"/>",
      "<r a='1' / b='a value long enough'/><r =a='a value long enough'>x</r>",
      "<t>some character data long enough <!-- a comment long enough --> <![CDATA[ data ]]></t>",
      "<g a\"b>c\"=1 title='unterminated",
      "<svg><g><rect x='1'/>text after a rect, long enough",
  };
  for (const char* text : cases) {
    const Document copied = parse_document(std::string_view(text));
    Node kept;
    {
      const Document viewed = parse_document(std::string(text));
      EXPECT_EQ(serialize_document(viewed), text);
      EXPECT_EQ(reader_record_texts(viewed.root), reader_record_texts(copied.root)) << text;
      kept = viewed.root;
    }
    EXPECT_EQ(serialize_node(kept), text);
  }

  Document d = parse_document(std::string("<path d='M 0,0 L 100,100 L 200,0 Z' id='a-long-identifier'/>"));
  Attr& dv = d.root.children.at(0).attrs.at(0);
  EXPECT_TRUE(dv.value.is_shared());
  EXPECT_FALSE(d.root.children.at(0).name.is_shared());  // short: inline
  const SmallString before = dv.value;
  dv.value.append(" M 5,5");
  dv.dirty = true;
  EXPECT_FALSE(dv.value.is_shared());
  EXPECT_EQ(before, "M 0,0 L 100,100 L 200,0 Z");
  EXPECT_EQ(serialize_document(d), "<path d='M 0,0 L 100,100 L 200,0 Z M 5,5' id='a-long-identifier'/>");
}

// Many stray end tags under a deep stack must not cost depth * tags.
TEST(Reader, StrayEndTagsUnderDeepStackStayLinear) {
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "<g>";
  for (int i = 0; i < 50000; ++i) text += "</x>";
  const Document d = parse_document(text);
  EXPECT_EQ(d.counts.stray_ends, 50000u);
  EXPECT_EQ(d.counts.unclosed, 50000u);
  EXPECT_EQ(serialize_document(d), text);
}

// Room asked for in every attribute list: an attribute added afterwards
// moves no list, and the text reads and writes as without it.
TEST(Reader, AttributeRoomTakesAnAddedAttributeInPlace) {
  const std::string text = R"(<svg a="1"><g/><rect x='1' y="2"/>text</svg>)";
  for (const bool handed_over : {false, true}) {
    ReadOptions options;
    options.attr_room = 1;
    Document d = handed_over ? parse_document(std::string(text), options) : parse_document(std::string_view(text), options);
    EXPECT_EQ(serialize_document(d), text);
    Node& rect = d.root.children[0].children[1];
    ASSERT_EQ(rect.attrs.size(), 2u);
    const Attr* before = rect.attrs.data();
    Attr key;
    key.set_lead(" ");
    key.name = "k";
    key.value = "1";
    key.has_value = true;
    append_attr(rect, key);
    EXPECT_EQ(rect.attrs.data(), before);
    EXPECT_EQ(serialize_document(d), R"(<svg a="1"><g/><rect x='1' y="2" k="1"/>text</svg>)");
  }
}

// Long child lists of every kind of node, with "<" in values, comments and
// stray text (which only loosen the bound the lists grow to), read back
// exactly with every child in its place.
TEST(Reader, LongListsOfEveryKindRoundTrip) {
  for (const int n : {1023, 1025, 20000}) {
    std::string text = "<svg>";
    for (int i = 0; i < n; ++i) {
      switch (i % 6) {
        case 0: text += "<rect title=\"a<b\"/>"; break;
        case 1: text += "text a < b "; break;
        case 2: text += "<!-- <x> -->"; break;
        case 3: text += "<![CDATA[<<]]>"; break;
        case 4: text += "<g><circle/></g>"; break;
        default: text += "</stray>"; break;
      }
    }
    text += "</svg>";
    const Document d = parse_document(text);
    EXPECT_EQ(serialize_document(d), text) << n;
    ASSERT_EQ(d.root.children.size(), 1u);
    EXPECT_EQ(d.root.children[0].children.size(), static_cast<std::size_t>(n)) << n;
    std::string shared = text;
    EXPECT_EQ(serialize_document(parse_document(std::move(shared))), text) << n;
  }
}

}  // namespace
}  // namespace svgscene

namespace svgscene {
namespace {

TEST(Reader, TruncatedTextSaysTheLineItEndsOn) {
  const std::pair<const char*, std::optional<std::size_t>> cases[] = {
      {"<svg><rect/></svg>", std::nullopt},
      {"<svg/>\n", std::nullopt},
      {"<?xml version='1.0'?>\n<svg>\n<g>\n<rect/>\n</g>\n</svg>\n<!-- after -->\n", std::nullopt},
      {"<svg>\n<g>\n<rect x='1", 3},         // cut inside a tag
      {"<svg>\n<g>\n<rect/>\n</g>\n", 4},    // the last end tag missing; a final newline is no line
      {"<svg>", 1},
      {"", std::nullopt},
  };
  for (const auto& [text, line] : cases) EXPECT_EQ(truncated_at_line(text), line) << text;
}

}  // namespace
}  // namespace svgscene
