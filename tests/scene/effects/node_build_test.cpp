/*
 * Pins the exact text and node state that the node-building helpers produce. Markup goes through
 * parse_document, a clone or lookup works on the resulting tree, and serialize_node turns it back
 * into text, so one string comparison covers tag layout, attribute order, quoting and escaping.
 * The helpers for class words, blanks, numbers and colours are checked on plain strings and
 * values.
 */
#include "scene/effects/node_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/core/reader.h"
#include "scene/core/writer.h"

namespace svgscene {
namespace {

// The first element child of the document (the markup's outermost element).
const Node& first_element(const Document& doc) {
  // The result refers into doc, so the document has to outlive it.
  for (const Node& c : doc.root.children)
    if (c.is_element()) return c;
  ADD_FAILURE() << "no element";
  return doc.root;
}

TEST(NodeBuild, MakeElementWritesStartTagAttributesInOrderAndEndTag) {
  Node g = make_element("g", {{"id", "a"}, {"class", "x<y"}});
  EXPECT_EQ(g.tag, ElementKind::g);
  EXPECT_EQ(g.nid, 0u);
  EXPECT_EQ(serialize_node(g), "<g id=\"a\" class=\"x&lt;y\"></g>");
  g.children.push_back(make_element("path", {{"d", "M0 0"}}));
  EXPECT_EQ(serialize_node(g), "<g id=\"a\" class=\"x&lt;y\"><path d=\"M0 0\"></path></g>");

  const Attr a = attr_from_pair("stroke", "red");
  EXPECT_EQ(a.lead(), " ");
  EXPECT_TRUE(a.has_value);
  EXPECT_EQ(a.quote, '"');
  EXPECT_TRUE(a.raw().empty());
  EXPECT_TRUE(a.dirty);
}

TEST(NodeBuild, CloneWithoutIdsDropsFirstIdClearsNidsAndNormalisesTags) {
  const Document doc = parse_document(
      "<g id=\"outer\" data-norv-nid=\"4\"><rect   x = '1'  id='r' id='second'   /><!-- c --></g>");
  // Only the first id of an element goes: the rect loses 'r' but keeps the duplicate 'second'. The
  // data-norv-nid attribute stays as text, while the nid field of the copied nodes becomes 0.
  const Node copy = clone_without_ids(first_element(doc));
  // The attributes are composed from their parts (no blanks around "=")
  // behind the blanks that stood before each name; the tag ends in a plain
  // "/>".
  EXPECT_EQ(serialize_node(copy), "<g data-norv-nid=\"4\"><rect   x='1' id='second'/><!-- c --></g>");
  walk_preorder(copy, [](const Node& n, std::size_t) {
    EXPECT_EQ(n.nid, 0u);
    return true;
  });
}

TEST(NodeBuild, CloneWithoutNidsDropsEveryNodeKeyAndKeepsIds) {
  const Document doc = parse_document(
      "<g id=\"outer\" data-norv-nid=\"4\" se:data-norv-nid=\"5\"><rect   x = '1'  data-norv-nid='9' "
      "id='r'   /></g>");
  // The key goes with or without the se: prefix and in either quote style, here 4, 5 and 9.
  const Node copy = clone_without_nids(first_element(doc));
  EXPECT_EQ(serialize_node(copy), "<g id=\"outer\"><rect   x='1' id='r'/></g>");
  walk_preorder(copy, [](const Node& n, std::size_t) {
    EXPECT_EQ(n.nid, 0u);
    return true;
  });
}

TEST(NodeBuild, CloneOfDeeplyNestedMarkupDoesNotRecurse) {
  std::string text;
  // The elements stay unclosed, so they nest 100000 deep. A walk that took one stack frame per
  // level could exhaust the stack, and finishing at all is the main check here.
  for (int i = 0; i < 100000; ++i) text += "<g data-norv-nid=\"1\">";
  const Document doc = parse_document(text);
  const Node copy = clone_without_nids(first_element(doc));
  EXPECT_TRUE(copy.attrs.empty());
}

TEST(NodeBuild, FindElementByIdReturnsFirstInDocumentOrder) {
  const Document doc =
      parse_document("<svg id=\"s\"><g id=\"dup\" class=\"outer\"><path id=\"dup\" class=\"inner\"/></g></svg>");
  const Node* found = find_element_by_id(doc.root, "dup");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(get_attr(*found, "class"), "outer");
  // Comparing addresses shows that the lookup returns the node inside the document, not a copy of
  // it.
  EXPECT_EQ(find_element_by_id(doc.root, "s"), &first_element(doc));
  EXPECT_EQ(find_element_by_id(doc.root, "DUP"), nullptr);
  EXPECT_EQ(find_element_by_id(doc.root, "du"), nullptr);
}

TEST(NodeBuild, HasClassTokenMatchesWholeWordsOnly) {
  struct Case {
    const char* cls;
    const char* token;
    bool want;
  };
  // A hyphen is part of a word, while a tab, \v and \f separate words like a space. An empty token
  // matches nothing.
  const Case cases[] = {
      {"brush-stroke", "stroke", false}, {"strokes", "stroke", false}, {"a stroke", "stroke", true},
      {"stroke\tb", "stroke", true},     {"strokes stroke", "stroke", true}, {"", "stroke", false},
      {"stroke", "", false},             {"x\vstroke\f", "stroke", true},     {"stroke", "stroke", true},
  };
  for (const Case& c : cases) {
    const Node n = make_element("g", {{"class", c.cls}});
    EXPECT_EQ(has_class_token(n, c.token), c.want) << '"' << c.cls << "\" / " << c.token;
  }
  EXPECT_FALSE(has_class_token(make_element("g", {}), "stroke"));
}

TEST(NodeBuild, TextHelpers) {
  EXPECT_EQ(trim_blanks(" \t\v\fa b\r\n"), "a b");
  EXPECT_EQ(trim_blanks(" \n "), "");
  std::string t;
  append_with_space(t, "b");
  EXPECT_EQ(t, "b");
  t = "a";
  append_with_space(t, "b");
  EXPECT_EQ(t, "a b");
}

TEST(NodeBuild, FormatTransformNumberRoundsToThreeDecimals) {
  struct Case {
    double in;
    const char* want;
  };
  // 1/3 scales to 333.33, rounds to 333 and prints as 0.333. A negative value that rounds to zero
  // loses its sign, and the largest double overflows when multiplied by 1000, so it ends as "0"
  // like infinity and NaN.
  const Case cases[] = {
      {1.0 / 3.0, "0.333"},
      {2.0005, "2.001"},
      {-0.0004, "0"},
      {-0.0, "0"},
      {12345.6785, "12345.679"},
      {1e21, "1e+21"},
      {10, "10"},
      {-5, "-5"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1e15, "1000000000000000"},
      // The rounding step itself is inexact this large: 1e20 * 1000 is not a
      // double, and the nearest result is written in full.
      {1e20, "100000000000000016384"},
      {std::numeric_limits<double>::infinity(), "0"},
      {std::nan(""), "0"},
      {std::numeric_limits<double>::max(), "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_transform_number(c.in), c.want) << c.in;
}

TEST(NodeBuild, NormalizeColorText) {
  struct Case {
    const char* in;
    const char* want;
  };
  // Three characters after "#" are doubled without a check that they are hex digits, hence
  // #xxyyzz. Other lengths, such as #abcd and #12, are not expanded.
  const Case cases[] = {
      {" #ABC ", "#aabbcc"}, {"#FFFFFF", "#ffffff"}, {"Red", "red"}, {"#abcd", "#abcd"},
      {"#12", "#12"},        {"#xyz", "#xxyyzz"},    {"", ""},       {"\tNONE\n", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_color_text(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace svgscene
