/*
 * Pins the editor-specific vocabulary laid over plain SVG: the markup for a new document and for
 * clipboard content, how a layer is recognised, how attributes are set, and how node keys are
 * handed out, repaired and removed. The tests parse a short text, apply a helper to the tree and
 * compare the serialized result byte for byte, so quote style and spacing count as much as values.
 * For the key helpers the caller takes the largest key present plus one and passes it as a counter
 * that the call advances.
 */
#include "scene/core/vocabulary.h"

#include <gtest/gtest.h>

#include "scene/core/reader.h"
#include "scene/core/writer.h"
#include "tests/support/test_support.h"

namespace svgscene {
namespace {

TEST(Vocabulary, NewDocumentSkeleton) {
  const std::string text = new_document_markup(" width=\"640\" height=\"480\"");
  EXPECT_EQ(text,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"640\" height=\"480\">\n"
            " <g class=\"layer\">\n  <se:title>Layer 1</se:title>\n </g>\n</svg>");
  const Document d = parse_document(text);
  // Both counts must be zero for the sum to be zero, so the skeleton is well formed as written and
  // not repaired by the reader.
  EXPECT_EQ(d.counts.unclosed + d.counts.stray_ends, 0u);
  const Node* svg = root_svg(d.root);
  ASSERT_NE(svg, nullptr);
  EXPECT_TRUE(has_editor_namespace(d.root));
  int layers = 0;
  for (const Node& c : svg->children) {
    if (!is_layer(c)) continue;
    ++layers;
    EXPECT_EQ(layer_name(c), "Layer 1");
  }
  EXPECT_EQ(layers, 1);
}

TEST(Vocabulary, LayersNeedATitleChild) {
  // The second group has no title and so is no layer. The third counts although the prefix x is
  // not declared, because the title is found by its local name.
  const Document d = parse_document(
      "<?xml version='1.0'?><svg><g><title>A</title></g><g><rect/></g><g><x:title>B</x:title></g><rect/></svg>");
  const Node* svg = root_svg(d.root);
  ASSERT_NE(svg, nullptr);
  ASSERT_EQ(svg->children.size(), 4u);
  EXPECT_TRUE(is_layer(svg->children[0]));
  EXPECT_FALSE(is_layer(svg->children[1]));
  EXPECT_TRUE(is_layer(svg->children[2]));
  EXPECT_EQ(layer_name(svg->children[2]), "B");
  EXPECT_FALSE(is_layer(svg->children[3]));
  EXPECT_FALSE(has_editor_namespace(d.root));
}

TEST(Vocabulary, ClipboardWrapperDeclaresNamespaces) {
  const Document d = parse_document(wrap_clipboard_markup("<rect se:locked=\"1\"/>"));
  const Node* svg = root_svg(d.root);
  ASSERT_NE(svg, nullptr);
  // Lookup goes by local name, so "se" finds the xmlns:se declaration.
  EXPECT_EQ(get_attr(*svg, "se"), std::string(kEditorNamespace));
  EXPECT_EQ(get_attr(*svg, "xlink"), std::string(kXlinkNamespace));
  // The pasted rect is the single child, so the wrapper adds no layer or blank text of its own
  // around the fragment.
  EXPECT_EQ(svg->children.size(), 1u);
}

TEST(Vocabulary, PrivateAttributesSurviveReadAndWrite) {
  const std::string text = tavelle::test::read_bytes(tavelle::test::data_path("scene/roundtrip/vocabulary.svg"));
  const Document d = parse_document(text);
  EXPECT_EQ(serialize_document(d), text);
  const Node* svg = root_svg(d.root);
  ASSERT_NE(svg, nullptr);
  EXPECT_EQ(get_attr(*svg, vocab::data_norv_color_mode), "cmyk");
  const Node& layer = svg->children.at(1);
  EXPECT_EQ(get_attr(layer, vocab::data_norv_locked), "true");
  const Node& text_el = layer.children.at(3);
  EXPECT_EQ(get_attr(text_el, vocab::data_norv_para), "{\"align\":\"left\"}");
  EXPECT_EQ(get_attr(text_el, "locked"), "1");  // se:locked by its local name
}

TEST(Vocabulary, NewAttributeTakesFirstQuoteStyle) {
  struct Case {
    const char* markup;
    const char* out;
  };
  // The new attribute copies the quote of the first quoted attribute. In the second case the bare
  // name and the unquoted a=3 are passed over and b supplies the double quote; with nothing to
  // copy, double quotes are used. The chosen quote then decides which character of v"' needs
  // escaping.
  const Case cases[] = {
      {"<r a='1' b=\"2\"/>", "<r a='1' b=\"2\" k='v\"&apos;'/>"},
      {"<r bare a=3 b=\"2\"/>", "<r bare a=3 b=\"2\" k=\"v&quot;'\"/>"},
      {"<r/>", "<r k=\"v&quot;'\"/>"},
  };
  for (const Case& c : cases) {
    Document d = parse_document(c.markup);
    set_attr_direct(d.root.children.at(0), "k", "v\"'");
    EXPECT_EQ(serialize_document(d), c.out) << c.markup;
  }
}

TEST(Vocabulary, SetAttrDirectKeepsLeadAndQuoteOfExisting) {
  Document d = parse_document("<r\n  k = 'old' />");
  set_attr_direct(d.root.children.at(0), "k", "new");
  // The line break before the name and the blank before the slash survive; the blanks around the
  // equals sign go, since the attribute is written anew.
  EXPECT_EQ(serialize_document(d), "<r\n  k='new' />");
}

TEST(NodeKeys, SeedingFollowsIdAndKindRules) {
  Document d = parse_document(
      "<svg><defs><linearGradient id='lg'/><path/></defs>"
      "<g><path/><title/><marker id=''/><symbol id='s'/><a/><svg:rect/><path data-norv-nid='9'/></g></svg>");
  // The largest key present is 9, so seeding starts at 10 and cannot collide with the path that
  // already has one.
  std::uint64_t next = max_node_key(d.root) + 1;
  EXPECT_EQ(next, 10u);
  // Six nodes take 10 to 15 in document order, leaving the counter at 16. The gradient and the
  // symbol qualify through their id, while the marker with an empty id, the path inside defs, the
  // title, the defs and the root svg get none. New keys follow the quote style of the element's
  // existing attributes.
  EXPECT_EQ(seed_node_keys(d.root, next), 6u);
  EXPECT_EQ(next, 16u);
  EXPECT_EQ(serialize_document(d),
            "<svg><defs><linearGradient id='lg' data-norv-nid='10'/><path/></defs>"
            "<g data-norv-nid=\"11\"><path data-norv-nid=\"12\"/><title/><marker id=''/>"
            "<symbol id='s' data-norv-nid='13'/><a data-norv-nid=\"14\"/><svg:rect data-norv-nid=\"15\"/>"
            "<path data-norv-nid='9'/></g></svg>");
  EXPECT_EQ(node_key(d.root.children[0].children[1]), std::optional<std::uint64_t>(11));
}

TEST(NodeKeys, DedupeRewritesLaterRepeats) {
  Document d = parse_document("<g data-norv-nid='3'><path data-norv-nid='3'/><path data-norv-nid=\"4\"/>"
                              "<path data-norv-nid='3'/></g>");
  // The largest key is 4, so replacements start at 5. The outer group comes first in document
  // order and keeps 3; its two repeats become 5 and 6.
  std::uint64_t next = max_node_key(d.root) + 1;
  EXPECT_EQ(dedupe_node_keys(d.root, next), 2u);
  EXPECT_EQ(serialize_document(d), "<g data-norv-nid='3'><path data-norv-nid='5'/><path data-norv-nid=\"4\"/>"
                                   "<path data-norv-nid='6'/></g>");
}

TEST(NodeKeys, SavedCopyCarriesNoKeys) {
  const std::string text = "<svg data-norv-nid=\"1\"><g\n data-norv-nid='2' id='a'><rect data-norv-nid=\"3\"/></g></svg>";
  const Document d = parse_document(text);
  Node copy = d.root;
  EXPECT_EQ(strip_node_keys(copy), 3u);
  // The line break in front of the removed key goes with it, so the group closes up to a single
  // blank before id.
  EXPECT_EQ(serialize_node(copy), "<svg><g id='a'><rect/></g></svg>");
  EXPECT_EQ(serialize_document(d), text);  // the working tree keeps them
}

TEST(NodeKeys, KeyTextMustBePlainDecimal) {
  // The twenty-digit value is above the 64-bit maximum of about 1.8e19 and must give no key
  // instead of a wrapped one. Attributes are built by hand here, so the key parser is tested
  // without the reader.
  for (const char* v : {"", "-1", "+1", " 1", "1x", "99999999999999999999", "abc"}) {
    Node n;
    Attr a;
    a.name = "data-norv-nid";
    a.has_value = true;
    a.value = v;
    n.attrs.push_back(a);
    EXPECT_FALSE(node_key(n).has_value()) << v;
  }
}

}  // namespace
}  // namespace svgscene
