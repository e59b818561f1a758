/*
 * Checks how a paint property is read from an element's style text or from its attribute, how one
 * declaration inside style text is replaced or appended, and how both kinds of write look once the
 * element is serialized. Results are compared as exact text, so spacing, quote style and letter
 * case all count.
 */
#include "scene/paint/style_props.h"

#include <gtest/gtest.h>

#include "scene/core/reader.h"
#include "scene/core/writer.h"

namespace svgscene {
namespace {

// Moves the node out of a temporary document, so it outlives the parsed tree. The markup must
// yield a node, because front() on an empty list is undefined.
Node style_props_element(std::string_view markup) { return std::move(parse_document(markup).root.children.front()); }

TEST(StyleProps, ReadProperty) {
  struct Case {
    const char* markup;
    const char* prop;
    bool trim;
    const char* value;
    bool in_style;
  };
  // The first declaration beats a later one (0.5, not 0.2). An empty value, or a piece without a
  // colon ahead of the name, sends the lookup to the attribute.
  const Case cases[] = {
      {R"~(<r style="FILL : Red ; stroke:blue"/>)~", "fill", false, "Red", true},
      {R"~(<r style="opacity:0.5;opacity:0.2"/>)~", "opacity", false, "0.5", true},
      {R"~(<r style="fill:;" fill="red"/>)~", "fill", false, "red", false},
      {R"~(<r style="color; fill:red" fill="blue"/>)~", "fill", false, "blue", false},
      {R"~(<r fill=" red "/>)~", "fill", false, " red ", false},
      {R"~(<r fill=" red "/>)~", "fill", true, "red", false},
      {R"~(<r/>)~", "fill", true, "", false},
      {R"~(<r style="fill:&quot;a&quot;"/>)~", "fill", false, "\"a\"", true},
  };
  for (const Case& c : cases) {
    const PropertyValue v = read_property(style_props_element(c.markup), c.prop, c.trim);
    EXPECT_EQ(v.value, c.value) << c.markup;
    EXPECT_EQ(v.in_style, c.in_style) << c.markup;
  }
}

TEST(StyleProps, SetStyleDeclaration) {
  const std::pair<const char*, const char*> cases[] = {
      {"stroke:blue; fill: red ;opacity:1", "stroke:blue; fill:#000000;opacity:1"},
      {"stroke:blue", "stroke:blue;fill:#000000;"},
      {"stroke:blue;", "stroke:blue;fill:#000000;"},
      {"", "fill:#000000;"},
      {"Fill:red", "Fill:#000000"},
  };
  for (const auto& [before, after] : cases) EXPECT_EQ(set_style_declaration(before, "fill", "#000000"), after) << before;
}

TEST(StyleProps, WritePropertyOnDetachedNode) {
  Node n = style_props_element(R"~(<rect x='1' style='fill:red'/>)~");
  write_property(n, "fill", "#000000", true);
  write_property(n, "opacity", "0.5", false);
  // Rewritten attributes keep their single quotes, while the added one gets double quotes.
  EXPECT_EQ(serialize_node(n), R"~(<rect x='1' style='fill:#000000' opacity="0.5"/>)~");
  Node bare = style_props_element(R"~(<rect/>)~");
  write_property(bare, "stroke", "blue", true);
  EXPECT_EQ(serialize_node(bare), R"~(<rect style="stroke:blue;"/>)~");
  // The trailing form feed survives the trim, unlike the leading tab and space.
  EXPECT_EQ(style_trim_lower("\t Ab C\f"), "ab c\f");
}

}  // namespace
}  // namespace svgscene
