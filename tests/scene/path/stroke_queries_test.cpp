/*
 * Checks read-only questions about a node: its resolved style values, whether its stroke can be
 * outlined, its straight polylines and whether its bounding box can be reset. Each test wraps a
 * fragment in a document, finds the node by id and asks. The scene is passed along where the
 * answer depends on other nodes, such as a referenced clip path.
 */
#include "scene/path/stroke_queries.h"

#include <gtest/gtest.h>

#include "rewrite_test_util.h"

namespace svgscene {
namespace {

using rewrite_test::Doc;
using rewrite_test::svg;

// A style declaration beats the attribute, and a missing value falls back to the property's
// default, or to an empty text where there is none, as for stroke-linecap. Short hex digits are
// doubled, so #ABC gives 170, 187, 204. What does not parse as a colour or number is kept in lower
// case, url references included, so the result is for comparing and not for looking up an id.
TEST(ResolvedStyleValue, NormalisedValues) {
  struct Case {
    const char* attrs;
    const char* property;
    const char* value;
  };
  const Case cases[] = {
      {"", "fill", "rgb(0, 0, 0)"},
      {"style='fill:#ABC'", "fill", "rgb(170, 187, 204)"},
      {"fill='Red'", "fill", "red"},
      {"fill='#f80'", "fill", "rgb(255, 136, 0)"},
      {"fill='#FFFFFF'", "fill", "rgb(255, 255, 255)"},
      {"fill='rgb(255,255,255)'", "fill", "rgb(255, 255, 255)"},
      {"fill='rgba(0,0,0,.5)'", "fill", "rgba(0, 0, 0, .5)"},
      {"fill='rgb(10%,20%,30%)'", "fill", "rgb(10, 20, 30)"},
      {"fill='rgb(1,2)'", "fill", "rgb(1,2)"},
      {"fill='#12'", "fill", "#12"},
      {"fill='#ggg'", "fill", "#ggg"},
      {"fill='url(#G)'", "fill", "url(#g)"},
      {"fill='currentColor'", "fill", "currentcolor"},
      {"", "stroke", "none"},
      {"style='stroke: #F00 ' stroke='blue'", "stroke", "rgb(255, 0, 0)"},
      {"stroke-width='3px'", "stroke-width", "3"},
      {"stroke-width='2.50px'", "stroke-width", "2.5"},
      {"stroke-width='.5'", "stroke-width", "0.5"},
      {"stroke-width='abc'", "stroke-width", "abc"},
      {"", "stroke-width", "1"},
      {"", "opacity", "1"},
      {"", "mix-blend-mode", "normal"},
      {"", "stroke-linecap", ""},
      {"stroke-linecap=' Round '", "stroke-linecap", "round"},
  };
  for (const Case& c : cases) {
    Doc doc(svg(std::string("<rect id='x' ") + c.attrs + "/>"));
    EXPECT_EQ(resolved_style_value(*find_node(doc.root(), doc.nid("x")), c.property), c.value)
        << c.attrs << " / " << c.property;
  }
}

// The stroke must be a plain colour with a width above zero, and the geometry straight: rounded
// corners, circles and curves rule it out. A path must start with a move, and one point is not
// enough for a polygon.
TEST(CanOutlineStroke, StraightPaintedStrokesOnly) {
  struct Case {
    const char* element;
    bool can;
  };
  const Case cases[] = {
      {"<rect id='x' width='5' height='5' stroke='red'/>", true},
      {"<rect id='x' width='5' height='5' rx='1' stroke='red'/>", false},
      {"<circle id='x' r='5' stroke='red'/>", false},
      {"<path id='x' d='M0 0 L5 5 Z' stroke='red'/>", true},
      {"<path id='x' d='M0 0 C1 1 2 2 5 5' stroke='red'/>", false},
      {"<path id='x' d='L5 5' stroke='red'/>", false},
      {"<line id='x' x2='5' style='stroke:blue'/>", true},
      {"<line id='x' x2='5' stroke='url(#g)'/>", false},
      {"<line id='x' x2='5' stroke='red' stroke-width='0'/>", false},
      {"<line id='x' x2='5'/>", false},
      {"<polygon id='x' points='0,0' stroke='red'/>", false},
      {"<text id='x' stroke='red'>a</text>", false},
  };
  for (const Case& c : cases) {
    Doc doc(svg(c.element));
    EXPECT_EQ(can_outline_stroke(*find_node(doc.root(), doc.nid("x"))), c.can) << c.element;
  }
}

// The polygon's fourth point repeats its first, so three remain and the closed flag stands for the
// last side. The path's points come out with the translation added: (2, 2) becomes (3, 4).
TEST(StraightPolylines, ClosingPointDroppedAndTransformApplied) {
  Doc doc(svg("<polygon id='p' points='0,0 10,0 10,10 0,0'/>"
              "<path id='q' d='M0 0 L1 0 M5 5 Z M2 2 L3 3 Z' transform='translate(1 2)'/>"));
  const auto poly = straight_polylines(*find_node(doc.root(), doc.nid("p")));
  ASSERT_TRUE(poly);
  ASSERT_EQ(poly->size(), 1u);
  EXPECT_TRUE((*poly)[0].closed);
  EXPECT_EQ((*poly)[0].points, (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}}));
  const auto path = straight_polylines(*find_node(doc.root(), doc.nid("q")));
  ASSERT_TRUE(path);
  ASSERT_EQ(path->size(), 2u);  // the lone move is dropped
  EXPECT_FALSE((*path)[0].closed);
  EXPECT_EQ((*path)[0].points, (std::vector<Point>{{1, 2}, {2, 2}}));
  EXPECT_TRUE((*path)[1].closed);
  EXPECT_EQ((*path)[1].points, (std::vector<Point>{{3, 4}, {4, 5}}));
}

// A clip blocks the reset only if its target exists, hence the different answers for "clipped" and
// "dangling". For a list, one suitable node is enough, and an unknown nid counts as unsuitable.
TEST(ResetBoundingBoxQuery, RotationWithoutLiveClip) {
  Doc doc(svg("<defs><clipPath id='cp'><rect width='1' height='1'/></clipPath></defs>"
              "<rect id='rot' width='5' height='5' transform='rotate(30)'/>"
              "<rect id='scaled' width='5' height='5' transform='scale(2)'/>"
              "<rect id='clipped' width='5' height='5' transform='rotate(30)' clip-path='url(#cp)'/>"
              "<rect id='dangling' width='5' height='5' transform='rotate(30)' clip-path='url(#missing)'/>"
              "<g id='g' transform='rotate(30)'/>"));
  auto can = [&](const char* id) { return node_can_reset_bounding_box(doc.scene(), *find_node(doc.root(), doc.nid(id))); };
  EXPECT_TRUE(can("rot"));
  EXPECT_FALSE(can("scaled"));
  EXPECT_FALSE(can("clipped"));
  EXPECT_TRUE(can("dangling"));
  EXPECT_FALSE(can("g"));
  EXPECT_TRUE(can_reset_bounding_box(doc.scene(), {doc.nid("scaled"), doc.nid("rot")}));
  EXPECT_FALSE(can_reset_bounding_box(doc.scene(), {doc.nid("scaled"), 98765}));
}

}  // namespace
}  // namespace svgscene
