/*
 * Checks how a brush finds, reads and replaces paints in its artwork nodes. Markup fragments are
 * parsed into nodes, passed to the paint functions and then compared through serialization or
 * attribute reads, so both the chosen value and its exact spelling count. The tests build upward:
 * first what counts as a concrete colour, then reading and writing one property, then searching a
 * subtree, and last the recolouring of whole artworks, which relies on all of these. Nodes are
 * changed in place, so later checks in a test see the earlier writes.
 */
#include "scene/effects/brush_paint.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/writer.h"

namespace svgscene {
namespace {

// The first element of a markup fragment.
Node element(const std::string& markup) {
  Document d = parse_document(markup);
  // Text and comments before the element are skipped; markup without an element gives an empty
  // node.
  for (Node& n : d.root.children)
    if (n.is_element()) return n;
  return Node{};
}

std::string text(const Node& n) { return serialize_node(n); }

TEST(BrushPaintTest, ConcretePaints) {
  // Keywords match whatever their case and surrounding blanks. Paint server references count as
  // not concrete, because they name no colour that could be replaced.
  for (const char* p : {"", "  \t", "None", " inherit ", "TRANSPARENT", "currentColor", "url(#g1)", " URL(#g)"}) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(is_concrete_paint(p));
  }
  for (const char* p : {"#f00", "red", "rgb(1,2,3)", " Blue "}) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(is_concrete_paint(p));
  }
}

TEST(BrushPaintTest, PropertyFromStyleOrAttribute) {
  bool from_style = true;
  // The style declares an empty fill, so the attribute supplies the value and the flag must turn
  // from true to false.
  const Node a = element(R"~(<path style="fill:;stroke:red" fill="blue"/>)~");
  EXPECT_EQ(paint_property(a, "fill", &from_style), "blue");
  EXPECT_FALSE(from_style);
  EXPECT_EQ(paint_property(a, "stroke", &from_style), "red");
  EXPECT_TRUE(from_style);

  // The name matches after lower-casing; the value keeps its case.
  EXPECT_EQ(paint_property(element(R"~(<path style=" FILL : Red "/>)~"), "fill"), "Red");
  // An empty declaration ends the style search, even with a later one.
  EXPECT_EQ(paint_property(element(R"~(<path style="fill: ;fill:green" fill="navy"/>)~"), "fill"), "navy");
  // Declarations without a colon are passed over.
  EXPECT_EQ(paint_property(element(R"~(<path style="junk;fill:teal;"/>)~"), "fill"), "teal");
  // The flag is still true from the stroke read above, so this also shows that it is written when
  // nothing is found.
  EXPECT_EQ(paint_property(element("<path/>"), "stroke", &from_style), "");
  EXPECT_FALSE(from_style);
}

TEST(BrushPaintTest, SetPropertyWritesWhereItWasRead) {
  Node styled = element(R"~(<path style="fill: red; stroke:blue"/>)~");
  // The whole declaration up to its semicolon is rewritten, which drops the blank after the colon,
  // while the text after it stays as it was.
  set_paint_property(styled, "fill", "#00ff00", true);
  EXPECT_EQ(text(styled), R"~(<path style="fill:#00ff00; stroke:blue"/>)~");
  set_paint_property(styled, "stroke", "#000", true);  // the last declaration
  EXPECT_EQ(get_attr(styled, "style"), "fill:#00ff00; stroke:#000");
  set_paint_property(styled, "opacity", "1", true);  // no such declaration
  EXPECT_EQ(get_attr(styled, "style"), "fill:#00ff00; stroke:#000");

  Node plain = element(R"~(<rect fill='red'/>)~");
  // An existing attribute keeps its single quotes; a newly added one is written with double
  // quotes.
  set_paint_property(plain, "fill", "blue", false);
  set_paint_property(plain, "stroke", "navy", false);
  EXPECT_EQ(text(plain), R"~(<rect fill='blue' stroke="navy"/>)~");

  // Without a style attribute a style write changes nothing.
  Node none = element("<rect/>");
  set_paint_property(none, "fill", "blue", true);
  EXPECT_EQ(text(none), "<rect/>");
}

TEST(BrushPaintTest, PaintOfASubtreeIsBreadthFirst) {
  const Node g = element(
      R"~(<g fill="none"><g><path fill="#111"/></g><path stroke="url(#p)"/><rect style="stroke:Navy" fill="#222"/></g>)~");
  const BrushPaint p = brush_paint_of(g);
  EXPECT_EQ(p.fill, "#222");  // the direct child comes before the grandchild
  // The path's url(#p) is met first but is not concrete, so the search goes on to the rect, whose
  // colour keeps its capital letter.
  EXPECT_EQ(p.stroke, "Navy");
  // A search that ends without a concrete paint leaves both fields empty, not "none".
  const BrushPaint none = brush_paint_of(element(R"~(<g><path fill="none"/></g>)~"));
  EXPECT_EQ(none.fill, "");
  EXPECT_EQ(none.stroke, "");
}

TEST(BrushPaintTest, CollectAndRecolorTouchConcretePaintsOnly) {
  Node g = element(
      R"~(<g><path fill="#ABC" stroke="none"/><path style="stroke: #aabbcc" fill="url(#g)"/><!-- x --></g>)~");
  std::set<std::string> colors;
  collect_artwork_colors(g, colors);
  // Short and long hex forms are normalized to one lower-case spelling, so the two paints make a
  // single entry. The count of colours that decides about recolouring depends on this.
  EXPECT_EQ(colors, (std::set<std::string>{"#aabbcc"}));

  recolor_artwork(g, "green", "navy");
  EXPECT_EQ(text(g), R"~(<g><path fill="green" stroke="none"/><path style="stroke:navy" fill="url(#g)"/><!-- x --></g>)~");
}

// Recolours one artwork of the given top-level markup for a target paint.
std::string recolored(const std::string& markup, const BrushPaint& paint) {
  Document d = parse_document("<svg>" + markup + "</svg>");
  std::vector<Node> art;
  // The wrapping svg lets the markup hold several top-level nodes; these are copied out as one
  // artwork.
  for (const Node& n : d.root.children.front().children) art.push_back(n);
  std::vector<std::vector<Node>> artworks{art};
  recolor_brush_artworks(artworks, paint);
  std::string out;
  for (const Node& n : artworks.front()) out += serialize_node(n);
  return out;
}

TEST(BrushPaintTest, RecolouringOfBrushArtwork) {
  struct Case {
    const char* name;
    const char* markup;
    BrushPaint paint;
    const char* expected;
  };
  // The artwork's own colours decide the path taken: one colour is replaced where it stands,
  // several are kept, and none means a fill is added to elements that declare none. In the last
  // case the g receives the fill and its path inherits it, while the path with fill none is left
  // alone.
  const std::vector<Case> cases = {
      {"one colour in two spellings is recoloured", R"~(<path fill="#ABC"/><path stroke="#aabbcc"/>)~",
       {"green", "navy"}, R"~(<path fill="green"/><path stroke="navy"/>)~"},
      {"several colours stay", R"~(<path fill="red"/><path fill="blue"/>)~", {"green", "navy"},
       R"~(<path fill="red"/><path fill="blue"/>)~"},
      {"no colour: the fill goes on the bare element", R"~(<path d="M0 0"/>)~", {"green", ""},
       R"~(<path d="M0 0" fill="green"/>)~"},
      {"no colour, target fill none: the stroke serves for both", R"~(<path d="M0 0"/>)~", {"none", "navy"},
       R"~(<path d="M0 0" fill="navy"/>)~"},
      {"single colour, no concrete target paint: black", R"~(<path fill="red" stroke="red"/>)~", {"none", "url(#x)"},
       R"~(<path fill="#000000" stroke="#000000"/>)~"},
      {"empty target paint leaves the artwork alone", R"~(<path d="M0 0"/>)~", {"", ""}, R"~(<path d="M0 0"/>)~"},
      {"an element with a non-concrete fill declares one", R"~(<path fill="none"/><g><path/></g>)~", {"green", ""},
       R"~(<path fill="none"/><g fill="green"><path/></g>)~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recolored(c.markup, c.paint), c.expected);
  }
}

TEST(BrushPaintTest, ColoursAreCountedAcrossAllArtworks) {
  // Red in one artwork and blue in the other: a multicoloured brush.
  std::vector<std::vector<Node>> artworks{{element(R"~(<path fill="red"/>)~")}, {element(R"~(<path fill="blue"/>)~")}};
  // Taken singly, both artworks would be one-coloured and turn green; the shared count of two
  // keeps them unchanged.
  recolor_brush_artworks(artworks, {"green", "green"});
  EXPECT_EQ(get_attr(artworks[0][0], "fill"), "red");
  EXPECT_EQ(get_attr(artworks[1][0], "fill"), "blue");
}

}  // namespace
}  // namespace svgscene
