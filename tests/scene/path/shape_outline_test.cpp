/*
 * Covers two jobs: writing numbers as text, and turning basic shapes into path data. Each table
 * row is run through a pair of functions, so the rows show where the two agree and where they
 * part. Shapes are parsed from markup, which brings in namespace prefixes and missing attributes
 * as the reader delivers them.
 */
#include "scene/path/shape_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/core/reader.h"

namespace svgscene {
namespace {

TEST(ShapeOutlineNumbers, ShortestAndRoundedTexts) {
  struct Case {
    double x;
    const char* shortest;
    const char* rounded;
  };
  // Rounding keeps three decimals and drops trailing zeros, so 2.00049 becomes 2. -0.0001 would
  // round to a negative zero, which must lose its sign. Values that are not finite give 0 in both
  // forms, as nan or inf is no valid number in path data.
  const Case cases[] = {
      {-0.0, "0", "0"},
      {3, "3", "3"},
      {2.5, "2.5", "2.5"},
      {0.1, "0.1", "0.1"},
      {1.0 / 3, "0.3333333333333333", "0.333"},
      {1.5e-7, "1.5e-07", "0"},
      {1e20, "100000000000000000000", "100000000000000000000"},
      {1e21, "1e+21", "1e+21"},
      {44.4771525, "44.4771525", "44.477"},
      {-0.0001, "-0.0001", "0"},
      {1000000.5, "1000000.5", "1000000.5"},
      {2.00049, "2.00049", "2"},
      {std::numeric_limits<double>::quiet_NaN(), "0", "0"},
      {INFINITY, "0", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortest_number_text(c.x), c.shortest) << c.x;
    EXPECT_EQ(rounded_number_text(c.x), c.rounded) << c.x;
  }
}

// The first element of the markup.
Node element_of(std::string_view markup) {
  Document doc = parse_document(markup);
  // The element is returned as a copy, since the document ends with this function.
  for (Node& n : doc.root.children)
    if (n.is_element()) return n;
  return {};
}

TEST(ShapeOutline, ShapesAsPathText) {
  struct Case {
    const char* markup;
    const char* shape_d;
    const char* node_d;
  };
  // A missing ry takes the value of rx, then each radius is capped at half its side: rx 8 on a 10
  // by 4 rect gives 5 and 2. A circle of radius 10 puts its control points 5.523 from the axis
  // points, hence 50 - 5.523 = 44.477. An ellipse with one radius gives nothing, and the odd 7 in
  // the polyline is dropped.
  const Case cases[] = {
      {"<rect x='10' y='20' width='100' height='50' rx='5'/>",
       "M15,20L105,20A5,5 0 0 1 110,25L110,65A5,5 0 0 1 105,70L15,70A5,5 0 0 1 10,65L10,25A5,5 0 0 1 15,20Z", nullptr},
      {"<rect x='10' y='20' width='100' height='50'/>", "M10,20L110,20L110,70L10,70Z", nullptr},
      {"<rect width='10' height='4' rx='8'/>", "M5,0L5,0A5,2 0 0 1 10,2L10,2A5,2 0 0 1 5,4L5,4A5,2 0 0 1 0,2L0,2A5,2 0 0 1 5,0Z",
       nullptr},
      {"<rect width='10' height='10' ry='2'/>",
       "M2,0L8,0A2,2 0 0 1 10,2L10,8A2,2 0 0 1 8,10L2,10A2,2 0 0 1 0,8L0,2A2,2 0 0 1 2,0Z", nullptr},
      {"<rect width='0' height='10'/>", "", nullptr},
      {"<rect width='10' height='-1'/>", "", nullptr},
      {"<rect height='10'/>", "", nullptr},
      {"<circle cx='50' cy='50' r='10'/>",
       "M40,50C40,44.477 44.477,40 50,40C55.523,40 60,44.477 60,50C60,55.523 55.523,60 50,60C44.477,60 40,55.523 40,50Z",
       nullptr},
      {"<circle r='0'/>", "", nullptr},
      {"<circle r='-3'/>", "", nullptr},
      {"<ellipse rx='4'/>", "", nullptr},
      {"<ellipse rx='auto' ry='3'/>", "", nullptr},
      {"<polygon points=''/>", "", nullptr},
      {"<polygon points='1,2'/>", "M1,2Z", nullptr},
      {"<polyline points='0,0 10,0 10 5 7'/>", "M0,0L10,0L10,5", nullptr},
      {"<line x1='1' y1='2' x2='3' y2='4'/>", "", "M1,2L3,4"},
      {"<line x1='1' y1='2' x2='1' y2='2'/>", "", ""},
      {"<path/>", "", nullptr},
      {"<path d='m1 1 h 5'/>", "m1 1 h 5", nullptr},
      {"<svg:rect xmlns:svg='http://www.w3.org/2000/svg' width='1' height='1'/>", "M0,0L1,0L1,1L0,1Z", nullptr},
      {"<Rect width='1' height='1'/>", "", nullptr},
      {"<g/>", "", nullptr},
  };
  for (const Case& c : cases) {
    const Node el = element_of(c.markup);
    EXPECT_EQ(shape_to_path_d(el), c.shape_d) << c.markup;
    // A null node_d means both functions agree. They part on lines: shape_to_path_d gives nothing,
    // while node_path_d draws the line unless its ends coincide.
    EXPECT_EQ(node_path_d(el), c.node_d ? c.node_d : c.shape_d) << c.markup;
  }
  Node text;
  text.kind = NodeKind::text;
  EXPECT_EQ(node_path_d(text), "");
}

}  // namespace
}  // namespace svgscene
