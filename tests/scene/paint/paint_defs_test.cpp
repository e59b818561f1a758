/*
 * Checks the helpers that build, find, compare and insert paint definitions, and the two number
 * formatters with fixed precision. Scenes are parsed from short markup, changed inside a
 * Transaction that is committed before the text is read, and compared as serialized bytes, so
 * attribute order and spacing count. The insertion tests also cover the undo history: two
 * insertions in one transaction undo together, and a failed one leaves nothing to undo.
 */
#include "scene/paint/paint_defs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "tests/scene/core/scene_test_util.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::text_of;

TEST(PaintDefs, TargetNames) {
  EXPECT_EQ(paint_target_name(PaintTarget::fill), "fill");
  EXPECT_EQ(paint_target_name(PaintTarget::stroke), "stroke");
  // A value that is neither fill nor stroke falls back to "fill" instead of giving an empty name.
  EXPECT_EQ(paint_target_name(static_cast<PaintTarget>(7)), "fill");
}

TEST(PaintDefs, FormatFixed4) {
  const double inf = std::numeric_limits<double>::infinity();
  // Halves round away from zero here: 0.03125 is 312.5 ten-thousandths and gives 0.0313, and its
  // negative gives -0.0313. A small negative loses its sign, and NaN and infinity become "0".
  const std::pair<double, const char*> cases[] = {
      {3, "3"},          {2.5, "2.5"},         {1.0 / 3, "0.3333"}, {0.99999, "1"},
      {0.00004, "0"},    {-0.00004, "0"},      {0.03125, "0.0313"}, {-0.03125, "-0.0313"},
      {inf, "0"},        {std::nan(""), "0"},  {-12, "-12"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(format_fixed4(v), want) << v;
}

TEST(PaintDefs, FormatFixed5) {
  // Halves round upwards here, unlike in format_fixed4: 1562.5 becomes 1563, but -1562.5 becomes
  // -1562. Sharing one rounding rule between the two would change written text.
  const std::pair<double, const char*> cases[] = {
      {0.015625, "0.01563"}, {-0.015625, "-0.01562"}, {1.0 / 3, "0.33333"}, {-2.5, "-2.5"},
      {100, "100"},          {0.000004, "0"},         {std::nan(""), "0"},  {-100.00001, "-100.00001"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(format_fixed5(v), want) << v;
}

TEST(PaintDefs, NewElementHasEndTag) {
  EXPECT_EQ(serialize_node(new_element("linearGradient")), "<linearGradient></linearGradient>");
  EXPECT_EQ(new_element("svg:pattern").tag, ElementKind::pattern);
}

TEST(PaintDefs, CollectsElementsEverywhere) {
  Scene s(parse_document(
      R"~(<svg><defs><linearGradient id="a"/></defs><g><linearGradient id="b"/><svg><linearGradient id="c"/></svg></g></svg>)~"));
  std::vector<const Node*> out;
  collect_elements_of_kind(s.root(), ElementKind::linearGradient, out);
  // The search enters groups and nested svg elements and keeps document order, so "a" comes first
  // and "c" last.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(get_attr(*out[0], "id"), "a");
  EXPECT_EQ(get_attr(*out[2], "id"), "c");
}

TEST(PaintDefs, SignatureIgnoresIdAndSorts) {
  Scene s(parse_document(
      R"~(<svg><linearGradient id="a" y2="1" x1="0.5" xlink:href="#q"/><linearGradient id="b" x1="0.50" y2="1" href="#q"/></svg>)~"));
  const auto a = def_attr_signature(test::node_of(s, "a"));
  const auto b = def_attr_signature(test::node_of(s, "b"));
  // The id is left out and xlink:href counts as href, which leaves href, x1 and y2, sorted by
  // name.
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], (std::pair<std::string, std::string>{"href", "#q"}));
  EXPECT_EQ(a[1].first, "x1");
  EXPECT_NE(a, b);  // "0.5" and "0.50" are different texts
}

TEST(PaintDefs, InsertDefCreatesAndReusesDefs) {
  Scene s(parse_document(R"~(<svg id="r"><rect id="x"/></svg>)~"));
  const std::string before = text_of(s);
  {
    Transaction tx(s, "Fill Color");
    EXPECT_NE(insert_def(s.root(), tx, new_element("linearGradient"), "g1"), 0u);
    EXPECT_NE(insert_def(s.root(), tx, new_element("pattern"), "p1"), 0u);
    tx.commit();
  }
  // The first call creates defs ahead of the existing children; the second appends to that same
  // defs.
  EXPECT_EQ(text_of(s),
            R"~(<svg id="r"><defs><linearGradient id="g1"></linearGradient><pattern id="p1"></pattern></defs><rect id="x"/></svg>)~");
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(PaintDefs, InsertDefFindsPrefixedDefs) {
  Scene s(parse_document(R"~(<svg:svg><svg:defs><a/></svg:defs></svg:svg>)~"));
  Transaction tx(s, "Fill Color");
  insert_def(s.root(), tx, new_element("linearGradient"), "g");
  tx.commit();
  // An existing defs is matched by local name, so no second one appears beside svg:defs. The new
  // element goes last and takes no prefix.
  EXPECT_EQ(text_of(s), R"~(<svg:svg><svg:defs><a/><linearGradient id="g"></linearGradient></svg:defs></svg:svg>)~");
}

TEST(PaintDefs, InsertDefWithoutElementFails) {
  Scene s(parse_document("<!-- nothing -->"));
  Transaction tx(s, "Fill Color");
  // With only a comment in the document there is no element to hold defs, so the result is 0.
  EXPECT_EQ(insert_def(s.root(), tx, new_element("linearGradient"), "g"), 0u);
  tx.commit();
  EXPECT_FALSE(s.canUndo());
}

TEST(PaintDefs, SetPaintReferenceClearsCompetingDeclaration) {
  struct Case {
    const char* attr;
    const char* style_before;
    const char* element_after;
  };
  // A style declaration would override the attribute, so it has to go, whatever its case. Removing
  // one rewrites the rest as "name: value;" and drops pieces without a colon, such as "junk"; an
  // emptied style attribute disappears. A style that does not declare the property keeps its exact
  // text.
  const Case cases[] = {
      {"fill", "fill: red; opacity: 0.5", R"~(<rect id="x" style="opacity: 0.5;" fill="url(#g)"/>)~"},
      {"fill", "FILL:red", R"~(<rect id="x" fill="url(#g)"/>)~"},
      {"fill", "opacity:0.5", R"~(<rect id="x" style="opacity:0.5" fill="url(#g)"/>)~"},
      {"stroke", "fill:red;stroke:blue;;junk", R"~(<rect id="x" style="fill: red;" stroke="url(#g)"/>)~"},
      {"fill", "opacity:0.5;stroke-width : 2;fill:red", R"~(<rect id="x" style="opacity: 0.5; stroke-width: 2;" fill="url(#g)"/>)~"},
  };
  for (const Case& c : cases) {
    Scene s(parse_document(std::string(R"~(<svg><rect id="x" style=")~") + c.style_before + R"~("/></svg>)~"));
    Transaction tx(s, "Fill Color");
    set_paint_reference(tx, s.root(), nid_of(s, "x"), c.attr, "url(#g)");
    tx.commit();
    EXPECT_EQ(serialize_node(test::node_of(s, "x")), c.element_after) << c.style_before;
  }
}

}  // namespace
}  // namespace svgscene
