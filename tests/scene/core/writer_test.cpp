/*
 * Checks how a tree is turned back into text. An attribute not marked dirty is written from its
 * raw source text, while a dirty one is rebuilt from lead, name, quote and escaped value, which
 * keeps an edit from disturbing its surroundings. Further tests cover self-closing elements that
 * gain children, agreement between the computed size and the text written, callbacks that replace
 * attributes during writing, and very deep nesting.
 */
#include "scene/core/writer.h"

#include <gtest/gtest.h>

#include "scene/core/reader.h"

namespace svgscene {
namespace {

// Builds an edited attribute whose raw text is a sentinel that differs from its fields, so the
// output shows which of the two sources was used. The lead of a line break and two blanks must
// reappear in front of the name.
Attr dirty_attr(char quote, std::string value, bool has_value = true) {
  Attr a;
  a.set_lead("\n  ");
  a.name = "data-x";
  a.has_value = has_value;
  a.quote = quote;
  a.value = std::move(value);
  a.set_raw("SHOULD NOT APPEAR");
  a.dirty = true;
  return a;
}

TEST(AttrText, CleanAttributeIsRawUnchanged) {
  Attr a = dirty_attr('"', "x");
  // With the flag off the raw text wins, even though name, value and lead say something else.
  a.dirty = false;
  EXPECT_EQ(attr_text(a), "SHOULD NOT APPEAR");
}

TEST(AttrText, DirtyValueEscapedPerQuoteStyle) {
  struct Case {
    char quote;
    const char* value;
    const char* out;
  };
  // The ampersand and the less-than sign are escaped in both styles, the greater-than sign in
  // neither, and a quote character only when it matches the enclosing quote. Quote 0 means the
  // source had none and is written with double quotes. A value holds decoded text, so "&amp;" in
  // it is escaped again. In the first long value the ampersand sits at index 8 and the less-than
  // sign at index 16, each just past an eight-byte word; the bytes ff fe are not valid UTF-8 and
  // pass through unchanged.
  const Case cases[] = {
      {'"', R"(a"b'c&d<e>f)", "\n  data-x=\"a&quot;b'c&amp;d&lt;e>f\""},
      {'\'', R"(a"b'c&d<e>f)", "\n  data-x='a\"b&apos;c&amp;d&lt;e>f'"},
      {0, R"(say "hi")", "\n  data-x=\"say &quot;hi&quot;\""},
      {'"', "", "\n  data-x=\"\""},
      {'"', "&amp;", "\n  data-x=\"&amp;amp;\""},
      // Long values are searched eight bytes at a time: escapes on and
      // across word edges, after non-ASCII bytes, and at the very end.
      {'"', "01234567&9abcdef<", "\n  data-x=\"01234567&amp;9abcdef&lt;\""},
      {'\'', "caf\xc3\xa9 caf\xc3\xa9 'quoted' \xff\xfe", "\n  data-x='caf\xc3\xa9 caf\xc3\xa9 &apos;quoted&apos; \xff\xfe'"},
      {'"', "0123456701234567\"", "\n  data-x=\"0123456701234567&quot;\""},
      {'"', "no escapes at all in this value", "\n  data-x=\"no escapes at all in this value\""},
  };
  for (const Case& c : cases) EXPECT_EQ(attr_text(dirty_attr(c.quote, c.value)), c.out) << c.value;
}

TEST(AttrText, DirtyBareAttributeIsLeadAndName) {
  EXPECT_EQ(attr_text(dirty_attr('"', "ignored", false)), "\n  data-x");
}

TEST(AttrText, DirtyAttributeDropsBlanksAroundEquals) {
  Document d = parse_document("<r  w = 'a' h = \"b\"/>");
  Node& r = d.root.children.at(0);
  r.attrs[0].value = "c";
  // Changing the value is not enough: without this flag the writer would repeat the raw text and
  // the edit would be lost. The neighbour h is not flagged and keeps the blanks around its equals
  // sign.
  r.attrs[0].dirty = true;
  EXPECT_EQ(serialize_document(d), "<r  w='c' h = \"b\"/>");
}

TEST(Writer, EditShowsOnlyWhereChanged) {
  const std::string text = "<svg>\n  <rect x=1 y='2'/>\n  <!--keep-->\n</svg>\n";
  Document d = parse_document(text);
  // Index 1, because the line break and indent before the rect form a text node at index 0.
  Node& rect = d.root.children.at(0).children.at(1);
  ASSERT_EQ(rect.name, "rect");
  rect.attrs[0].value = "10";
  rect.attrs[0].dirty = true;
  // The value was unquoted in the source, and rebuilding it adds double quotes.
  EXPECT_EQ(serialize_document(d), "<svg>\n  <rect x=\"10\" y='2'/>\n  <!--keep-->\n</svg>\n");
}

TEST(Writer, SelfClosedTailWithChildrenWritesChildrenAfter) {
  Node el;
  el.name = "g";
  // Only the tail text is set here and self_closing is left at its default, so the writer copies
  // the tail as it stands and puts the child after it.
  el.tail = "/>";
  Node child;
  child.kind = NodeKind::comment;
  child.text = "<!--c-->";
  el.children.push_back(child);
  EXPECT_EQ(serialize_node(el), "<g/><!--c-->");
}

TEST(Writer, SelfClosingElementGivenChildrenIsWrittenOpen) {
  // An edit that puts children into a "<g/>" read from a file must not let
  // them come back as the group's siblings on the next read.
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"<svg><g/></svg>", "<svg><g><!--c--></g></svg>"},
      {"<svg><g id='a' /></svg>", "<svg><g id='a' ><!--c--></g></svg>"},
      {"<svg><se:g\n/></svg>", "<svg><se:g\n><!--c--></se:g></svg>"},
  };
  // The slash is taken out of the tail but the blanks before it stay, giving "<g id='a' >", and
  // the added end tag repeats the name with its prefix, as in "</se:g>". Reading the output again
  // proves that the comment is inside the group.
  for (const Case& c : cases) {
    Document d = parse_document(c.in);
    Node& g = d.root.children[0].children[0];
    ASSERT_TRUE(g.self_closing) << c.in;
    Node child;
    child.kind = NodeKind::comment;
    child.text = "<!--c-->";
    g.children.push_back(child);
    const std::string out = serialize_document(d);
    EXPECT_EQ(out, c.out);
    // The size calculation has to make the same choice between the open and the self-closed form
    // as the writer, or the two would disagree here.
    EXPECT_EQ(serialized_size(d.root), out.size());
    Document again = parse_document(out);
    ASSERT_EQ(again.root.children[0].children.size(), 1u) << out;
    EXPECT_EQ(again.root.children[0].children[0].children.size(), 1u) << out;
  }
  // Without children the element stays self-closing, byte for byte.
  Document plain = parse_document("<svg><g id='a' /></svg>");
  EXPECT_EQ(serialize_document(plain), "<svg><g id='a' /></svg>");
}

TEST(Writer, HandBuiltElementAndNonContainerChildrenIgnored) {
  Node text;
  text.kind = NodeKind::text;
  text.text = "t";
  // The node receives a copy of itself as a child, so a writer that descended into text nodes
  // would print "t" twice.
  text.children.push_back(text);  // a leaf kind writes only its own text
  Node el;
  el.name = "se:title";
  el.tail = ">";
  el.close_text = "</se:title>";
  el.children.push_back(text);
  std::string out = "prefix:";
  write_node(el, out);
  EXPECT_EQ(out, "prefix:<se:title>t</se:title>");
  // write_node appends to what the string already holds, so the seven characters of "prefix:" are
  // taken off before comparing.
  EXPECT_EQ(serialized_size(el), out.size() - 7);
}

// write_node_with reserves from size hints that leave escapes out: values
// that need escapes still come out whole, and replaced values are written
// as given.
TEST(Writer, WriteNodeWithSizeHintsAndReplacedValues) {
  Document d = parse_document("<svg id='s'><path d='M1 2 L3 4' data-k='7'/><g a=\"1\" b='2'/></svg>");
  // The forty ampersands grow from 40 to 200 bytes when escaped, far beyond a size hint that
  // leaves escapes out, so the output string must be able to grow past its reservation.
  const std::string value = "x<y\"'" + std::string(40, '&');
  walk_preorder(d.root, [&](Node& n, std::size_t) {
    for (Attr& a : n.attrs)
      if (a.name == "a" || a.name == "id") {
        a.value = value;
        a.dirty = true;
      }
    return true;
  });
  const std::string whole = serialize_document(d);
  std::string out;
  // The first callback gives the bytes to reserve for an attribute, the second appends its text.
  // With the standard pair the result must equal the ordinary serializer's.
  write_node_with(
      d.root, out, [](const Attr& a) { return attr_text_size_hint(a); },
      [](const Attr& a, std::string& o) { append_attr_text(a, o); });
  EXPECT_EQ(out, whole);

  std::string edited;
  write_node_with(
      d.root, edited,
      [](const Attr& a) -> std::size_t {
        // An attribute is dropped by reporting size 0 here and appending nothing below. Its lead
        // goes too, so no stray blank is left before the slash.
        if (a.name == "data-k") return 0;
        return a.name == "d" ? attr_text_size_unescaped(a, "m1,2l2,2") : attr_text_size_hint(a);
      },
      [](const Attr& a, std::string& o) {
        if (a.name == "data-k") return;
        // Replaces the value while the lead, name and quote of the source attribute stay. The text
        // is not escaped, so the caller must pass a value that needs no escaping.
        if (a.name == "d") return append_attr_text_unescaped(a, "m1,2l2,2", o);
        append_attr_text(a, o);
      });
  std::string amps;
  for (int i = 0; i < 40; ++i) amps += "&amp;";
  EXPECT_EQ(edited, "<svg id='x&lt;y\"&apos;" + amps + "'><path d='m1,2l2,2'/><g a=\"x&lt;y&quot;'" + amps +
                        "\" b='2'/></svg>");
}

TEST(Writer, DeepTreeWritesWithoutRecursion) {
  std::string text;
  // One stack frame per level would risk exhausting the stack at this depth. Reading, writing,
  // counting and finally destroying the tree therefore all have to cope with it.
  constexpr int kDepth = 100000;
  for (int i = 0; i < kDepth; ++i) text += "<g a='1'>";
  for (int i = 0; i < kDepth; ++i) text += "</g>";
  const Document d = parse_document(text);
  EXPECT_EQ(d.counts.elements, static_cast<std::uint32_t>(kDepth));
  EXPECT_EQ(serialize_document(d), text);
  EXPECT_EQ(count_elements_of_kind(d.root, ElementKind::g), static_cast<std::size_t>(kDepth));
}

}  // namespace
}  // namespace svgscene
