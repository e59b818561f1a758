/*
 * Checks the helpers that choose a paint and build or change elements. Paint texts go through
 * is_no_paint and pick_spray_fill, which judge "none" differently. Built and parsed nodes are
 * serialized, so the tests see the written text as well as the fields.
 */
#include "scene/path/stroke_builders.h"

#include <gtest/gtest.h>

#include "scene/core/reader.h"
#include "scene/core/writer.h"

namespace svgscene {
namespace {

// Blanks at both ends, vertical tab and form feed included, are stripped and case is ignored;
// blanks inside a word are not.
TEST(StrokeBuildersTest, NoPaint) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},          {"   ", true},         {" None\t", true},  {"TRANSPARENT", true},
      {"\v\fnone\r\n", true}, {"#000000", false}, {"nonee", false},   {"red", false},
      {"n one", false},
  };
  for (const auto& [colour, expected] : cases) EXPECT_EQ(is_no_paint(colour), expected) << '"' << colour << '"';
}

// The match here is exact: " none" and "None" pass through unchanged. An empty or "none" primary
// gives way to the fallback, and if that is no better, to black.
TEST(StrokeBuildersTest, SprayFillChoice) {
  struct Case {
    const char* primary;
    const char* fallback;
    const char* expected;
  };
  const Case cases[] = {
      {"none", "red", "red"},        {" none", "red", " none"},  {"", "", "#000000"},
      {"none", "none", "#000000"},   {"", "blue", "blue"},       {"transparent", "red", "transparent"},
      {"None", "red", "None"},       {"#123456", "red", "#123456"},
  };
  for (const auto& c : cases) EXPECT_EQ(pick_spray_fill(c.primary, c.fallback), c.expected) << c.primary;
}

// A plain element without children still gets a closing tag, while an empty element closes itself.
// Values are held unescaped and escaped on writing.
TEST(StrokeBuildersTest, BuiltElementsAreWrittenAsExpected) {
  EXPECT_EQ(serialize_node(new_empty_element("circle", {})), "<circle/>");
  EXPECT_EQ(serialize_node(new_element("g", {})), "<g></g>");
  Node g = new_element("g", {{"id", "a"}, {"fill", "a<b&\"c\""}});
  g.children.push_back(new_empty_element("circle", {{"r", "1"}}));
  EXPECT_EQ(serialize_node(g), "<g id=\"a\" fill=\"a&lt;b&amp;&quot;c&quot;\"><circle r=\"1\"/></g>");
  EXPECT_EQ(g.tag, ElementKind::g);
  EXPECT_EQ(g.nid, 0u);
  const Attr a = new_attr("stroke", "red");
  EXPECT_EQ(a.lead(), " ");
  EXPECT_TRUE(a.dirty);
  EXPECT_TRUE(a.raw().empty());
  EXPECT_EQ(a.quote, '"');
}

// A replaced attribute keeps its place, its leading blanks and its single quotes; an added one
// gets one blank and double quotes.
TEST(StrokeBuildersTest, ApplyAttributesReplacesInPlaceOrAppends) {
  Document doc = parse_document("<path  fill='red' locked=\"1\" d=\"M0 0\"/>");
  Node& path = doc.root.children.front();
  apply_attributes(path, {{"fill", "blue"}, {"se:locked", "true"}, {"stroke", "none"}});
  ASSERT_EQ(path.attrs.size(), 5u);
  EXPECT_EQ(path.attrs[0].name, "fill");
  EXPECT_EQ(path.attrs[0].value, "blue");
  EXPECT_EQ(path.attrs[3].name, "se:locked");  // the unprefixed "locked" is another name
  EXPECT_EQ(path.attrs[4].name, "stroke");
  EXPECT_EQ(serialize_node(path),
            "<path  fill='blue' locked=\"1\" d=\"M0 0\" se:locked=\"true\" stroke=\"none\"/>");
}

}  // namespace
}  // namespace svgscene
