/*
 * Checks both directions of the gradient conversion. build_gradient_node turns a GradientSpec into
 * a linearGradient or radialGradient node, with the values SVG cannot express kept in data-norv
 * attributes. get_gradient starts from an element's fill or stroke, follows the url reference and
 * any href chain, and fills a GradientInfo. The conical tests join the two by serializing a built
 * node into a document and reading it again. The last tests cover the tolerant number and
 * reference parsing for attribute texts.
 */
#include "scene/paint/gradient_defs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "tests/scene/core/scene_test_util.h"
#include "tests/scene/paint/paint_command_test_util.h"

namespace svgscene {
namespace {

using test::nid_of;

using test::attr;

// No stops are given, so tests using this helper get the builder's two default stops.
GradientSpec linear(double angle) {
  GradientSpec s;
  s.angle = angle;
  return s;
}

// The axis passes through the centre (0.5, 0.5) with half-length 0.5, and y is flipped because
// SVG's y grows downwards. So x1 = 0.5 - cos/2 and y1 = 0.5 + sin/2, with the second point
// mirrored. At 45 degrees the half component is 0.35355, which gives 0.1464 and 0.8536 after
// rounding to four decimals. The default spread and the missing transform are not written.
TEST(GradientBuild, LinearEndPointsFollowTheAngle) {
  struct Case {
    double angle;
    const char *x1, *y1, *x2, *y2;
  } cases[] = {
      {0, "0", "0.5", "1", "0.5"},
      {90, "0.5", "1", "0.5", "0"},
      {45, "0.1464", "0.8536", "0.8536", "0.1464"},
      {180, "1", "0.5", "0", "0.5"},  // sin(pi) is not exactly 0: still no "-0"
  };
  for (const Case& c : cases) {
    const Node g = build_gradient_node(linear(c.angle));
    EXPECT_EQ(g.name, "linearGradient");
    EXPECT_EQ(attr(g, "gradientUnits"), "objectBoundingBox");
    EXPECT_EQ(attr(g, "x1"), c.x1) << c.angle;
    EXPECT_EQ(attr(g, "y1"), c.y1) << c.angle;
    EXPECT_EQ(attr(g, "x2"), c.x2) << c.angle;
    EXPECT_EQ(attr(g, "y2"), c.y2) << c.angle;
    EXPECT_EQ(attr(g, "spreadMethod"), "<absent>");
    EXPECT_EQ(attr(g, "gradientTransform"), "<absent>");
  }
}

// Explicit points replace the angle as a set. With three of the four given they are ignored
// entirely, so 90 degrees still yields x1 0.5; adding y2 switches to the given values.
TEST(GradientBuild, ExplicitEndPointsOnlyWhenAllFourGiven) {
  GradientSpec s = linear(90);
  s.x1 = 0.25;
  s.y1 = 0;
  s.x2 = 0.75;
  Node g = build_gradient_node(s);
  EXPECT_EQ(attr(g, "x1"), "0.5");  // y2 missing: the angle decides
  s.y2 = 1;
  g = build_gradient_node(s);
  EXPECT_EQ(attr(g, "x1"), "0.25");
  EXPECT_EQ(attr(g, "y2"), "1");
}

// Pins the exact text, including attribute order. The stops go in reversed and come out sorted by
// offset, and an opacity of 1 is left out while 0.5 is written.
TEST(GradientBuild, WholeMarkupOfAUserSpaceLinear) {
  GradientSpec s = linear(0);
  s.user_space = true;
  s.spread = "reflect";
  s.transform = "matrix(30 0 0 10 0 0)";
  s.stops = {{1, "red", 0.5}, {0, "#fff", 1}};
  EXPECT_EQ(serialize_node(build_gradient_node(s)),
            "<linearGradient gradientUnits=\"userSpaceOnUse\" spreadMethod=\"reflect\" "
            "gradientTransform=\"matrix(30 0 0 10 0 0)\" x1=\"0\" y1=\"0.5\" x2=\"1\" y2=\"0.5\">"
            "<stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"red\" stop-opacity=\"0.5\"/>"
            "</linearGradient>");
}

// SVG has no sweep gradient, so it is stored as a linearGradient that other viewers can still
// draw, with the real kind and geometry in data attributes. The end points follow the angle as for
// a linear gradient: cos 30 / 2 is 0.433, so x1 is 0.067.
TEST(GradientBuild, Sweep) {
  GradientSpec s = linear(30);
  s.kind = GradientKind::sweep;
  const Node g = build_gradient_node(s);
  EXPECT_EQ(g.name, "linearGradient");
  EXPECT_EQ(attr(g, "x1"), "0.067");
  EXPECT_EQ(attr(g, "y1"), "0.75");
  EXPECT_EQ(attr(g, "x2"), "0.933");
  EXPECT_EQ(attr(g, "y2"), "0.25");
  EXPECT_EQ(attr(g, "data-norv-gradient-type"), "sweep");
  // The list holds the centre, then the start and end angles. The start is the negated angle and
  // the end lies a full turn later: -30 + 360 = 330.
  EXPECT_EQ(attr(g, "data-norv-sweep"), "0.5,0.5,-30,330");
  // Angle 0: the negated start angle is written "0", never "-0".
  s.angle = 0;
  EXPECT_EQ(attr(build_gradient_node(s), "data-norv-sweep"), "0.5,0.5,0,360");
}

// The focus is written as a pair or not at all. It is compared with the centre after rounding to
// four decimals, so 0.50001 counts as 0.5. Once fx differs, fy is written too, even though it
// equals cy.
TEST(GradientBuild, RadialDefaultsAndFocus) {
  GradientSpec s;
  s.kind = GradientKind::radial;
  Node g = build_gradient_node(s);
  EXPECT_EQ(g.name, "radialGradient");
  EXPECT_EQ(attr(g, "cx"), "0.5");
  EXPECT_EQ(attr(g, "cy"), "0.5");
  EXPECT_EQ(attr(g, "r"), "0.5");
  EXPECT_EQ(attr(g, "fx"), "<absent>");
  // A focus that only differs beyond four decimals is the centre.
  s.fx = 0.50001;
  EXPECT_EQ(attr(build_gradient_node(s), "fx"), "<absent>");
  s.fx = 0.3;
  g = build_gradient_node(s);
  EXPECT_EQ(attr(g, "fx"), "0.3");
  EXPECT_EQ(attr(g, "fy"), "0.5");
}

// The focus lies at focus_offset from the centre in the direction of the angle, with y flipped.
// For -135 degrees, 0.2 times 0.7071 is 0.1414, so fx is 0.5 - 0.1414 and fy is 0.5 + 0.1414. The
// private list holds the start circle (focus and start radius), then the end circle (centre and
// end radius).
TEST(GradientBuild, ConicalWritesItsCirclesAndReadsBack) {
  struct Case {
    double angle;
    const char *fx, *fy, *conical;
  } cases[] = {
      {0, "0.7", "0.5", "0.7,0.5,0.1,0.5,0.5,0.6"},
      {90, "0.5", "0.3", "0.5,0.3,0.1,0.5,0.5,0.6"},
      {-135, "0.3586", "0.6414", "0.3586,0.6414,0.1,0.5,0.5,0.6"},
  };
  for (const Case& c : cases) {
    GradientSpec s;
    s.kind = GradientKind::conical;
    s.angle = c.angle;
    s.start_radius = 0.1;
    s.end_radius = 0.6;
    s.focus_offset = 0.2;
    s.r = 9;  // not used by conical gradients
    const Node g = build_gradient_node(s);
    EXPECT_EQ(attr(g, "r"), "0.6");
    EXPECT_EQ(attr(g, "fx"), c.fx);
    EXPECT_EQ(attr(g, "fy"), c.fy);
    EXPECT_EQ(attr(g, "data-norv-gradient-type"), "conical");
    EXPECT_EQ(attr(g, "data-norv-conical"), c.conical);

    // The built node has no id, so one is spliced in after the tag name: "<radialGradient" is 15
    // characters long. A different tag would need another position.
    Scene sc(parse_document("<svg><defs>" + serialize_node(g).insert(15, " id=\"g\"") +
                            "</defs><rect id=\"r\" fill=\"url(#g)\"/></svg>"));
    const GradientInfo info = get_gradient(sc.root(), nid_of(sc, "r"), PaintTarget::fill);
    ASSERT_TRUE(info.found) << test::text_of(sc);
    EXPECT_EQ(info.kind, GradientKind::conical);
    EXPECT_DOUBLE_EQ(info.start_radius, 0.1);
    EXPECT_DOUBLE_EQ(info.end_radius, 0.6);
    // Offset and angle are worked back from coordinates rounded to four decimals, so they are
    // compared with a tolerance. For -135 degrees the distance from 0.1414 and 0.1414 is about
    // 0.19997.
    EXPECT_NEAR(info.focus_offset, 0.2, 1e-4);
    EXPECT_NEAR(info.angle, c.angle, 1e-3);
  }
}

// With both circles on the same centre there is no direction to store, so the 70 degrees are lost
// by design of the format and the angle reads as 0. The sign check guards against a negative zero,
// which compares equal to 0 but would print as "-0".
TEST(GradientBuild, ConicalWithoutOffsetHasNoFocusAndReadsAngleZero) {
  GradientSpec s;
  s.kind = GradientKind::conical;
  s.angle = 70;
  const Node g = build_gradient_node(s);
  EXPECT_EQ(attr(g, "fx"), "<absent>");
  EXPECT_EQ(attr(g, "data-norv-conical"), "0.5,0.5,0,0.5,0.5,0.5");
  Scene sc(parse_document(R"~(<svg><radialGradient id="g" data-norv-gradient-type="conical" )~"
                          R"~(data-norv-conical="0.5,0.5,0,0.5,0.5,0.5"/><rect id="r" fill="url(#g)"/></svg>)~"));
  const GradientInfo info = get_gradient(sc.root(), nid_of(sc, "r"), PaintTarget::fill);
  EXPECT_EQ(info.angle, 0);
  EXPECT_FALSE(std::signbit(info.angle));
}

TEST(GradientBuild, Stops) {
  // Flattens each stop to offset:colour:opacity, so one string comparison covers order, values and
  // the omitted opacity.
  auto offsets = [](const Node& g) {
    std::string out;
    for (const Node& c : g.children) out += attr(c, "offset") + ":" + attr(c, "stop-color") + ":" +
                                             attr(c, "stop-opacity") + " ";
    return out;
  };
  // An empty list becomes two black stops, at 0 and at 1.
  GradientSpec s;
  EXPECT_EQ(offsets(build_gradient_node(s)), "0:#000000:<absent> 1:#000000:<absent> ");
  // A lone stop is kept at its offset and repeated at 1 with the same colour.
  s.stops = {{0.3, "red", 1}};
  EXPECT_EQ(offsets(build_gradient_node(s)), "0.3:red:<absent> 1:red:<absent> ");
  // Offsets are clamped to the range 0 to 1.
  s.stops = {{-0.5, "a", 0.5}, {1.5, "b", 1}};
  EXPECT_EQ(offsets(build_gradient_node(s)), "0:a:0.5 1:b:<absent> ");
  // Sorting must be stable: "b" and "c" share offset 0.2 and keep their given order, since
  // swapping them would reverse a hard colour edge.
  s.stops = {{0.8, "a", 1}, {0.2, "b", 1}, {0.2, "c", 1}};
  EXPECT_EQ(offsets(build_gradient_node(s)), "0.2:b:<absent> 0.2:c:<absent> 0.8:a:<absent> ");
  // NaN has no place in an ordering, so it has to become 0 before the stops are compared for
  // sorting.
  s.stops = {{std::nan(""), "n", 1}, {0.5, "m", 1}};
  EXPECT_EQ(offsets(build_gradient_node(s)), "0:n:<absent> 0.5:m:<absent> ");
  // Stops are written as empty elements with nothing between them.
  const Node g = build_gradient_node(s);
  ASSERT_EQ(g.children.size(), 2u);
  EXPECT_TRUE(g.children[0].self_closing);
}

// ---------------------------------------------------------------------------
// Reading

GradientInfo read(const std::string& svg, std::string_view id = "r", PaintTarget t = PaintTarget::fill) {
  // The scene is destroyed on return, so the tests depend on the returned info holding nothing
  // that points into it.
  Scene s(parse_document(svg));
  return get_gradient(s.root(), nid_of(s, id), t);
}

// The value must begin with a lower-case url( followed by an id with its # sign. Quotes, a blank
// before the closing bracket and a fallback colour after it are tolerated. The id must belong to a
// gradient, so a pattern does not count. The &quot; form reaches the reader as plain quotes once
// the attribute is parsed.
TEST(GradientRead, References) {
  const std::string defs =
      R"~(<defs><linearGradient id="g"><stop offset="0"/></linearGradient><pattern id="p"/></defs>)~";
  struct Case {
    const char* fill;
    bool found;
  } cases[] = {
      {"url(#g)", true},     {"url('#g')", true}, {"url(&quot;#g&quot;)", true}, {"url(#g )", true},
      {"url(#g) red", true}, {"none", false},     {"#ff0000", false},    {"URL(#g)", false},
      {" url(#g)", false},   {"url(#p)", false},  {"url(g)", false},     {"url(#)", false},
      {"url(#zz)", false},
  };
  for (const Case& c : cases) {
    const std::string svg = "<svg>" + defs + "<rect id=\"r\" fill=\"" + std::string(c.fill) + "\"/></svg>";
    EXPECT_EQ(read(svg).found, c.found) << c.fill;
  }
  // The style attribute is not consulted; the stroke is read for the stroke.
  EXPECT_FALSE(read("<svg>" + defs + R"~(<rect id="r" style="fill:url(#g)"/></svg>)~").found);
  EXPECT_TRUE(read("<svg>" + defs + R"~(<rect id="r" stroke="url(#g)"/></svg>)~", "r", PaintTarget::stroke).found);
  EXPECT_FALSE(read("<svg>" + defs + R"~(<rect id="r" stroke="url(#g)"/></svg>)~").found);
  // An element that is not in the document reads as not found, without an error.
  EXPECT_FALSE(read("<svg>" + defs + "</svg>", "nothing").found);
}

TEST(GradientRead, LinearAnglesAndStops) {
  GradientInfo info = read(R"~(<svg><linearGradient id="g" x1="0" y1="1" x2="1" y2="0" spreadMethod="repeat">)~"
                           R"~(<stop offset="0.2" stop-color="red" stop-opacity="0.5"/>)~"
                           R"~(<stop offset="50%" style="stop-color:blue"/><stop/></linearGradient>)~"
                           R"~(<rect id="r" fill="url(#g)"/></svg>)~");
  ASSERT_TRUE(info.found);
  EXPECT_EQ(info.kind, GradientKind::linear);
  // The axis runs from (0, 1) to (1, 0), up and to the right. The y difference is negated before
  // atan2, which makes this +45, the inverse of the builder's formula.
  EXPECT_EQ(info.angle, 45);
  EXPECT_EQ(info.spread, "repeat");
  ASSERT_EQ(info.stops.size(), 3u);
  EXPECT_EQ(info.stops[0].color, "red");
  EXPECT_EQ(info.stops[0].opacity, 0.5);
  EXPECT_EQ(info.stops[1].offset, 50);  // the leading number, not a fraction
  // The blue sits in the style attribute, which is not read for stops, so the default black
  // applies.
  EXPECT_EQ(info.stops[1].color, "#000000");
  EXPECT_EQ(info.stops[2].offset, 0);
  EXPECT_EQ(info.stops[2].opacity, 1);

  info = read(R"~(<svg><linearGradient id="g"/><rect id="r" fill="url(#g)"/></svg>)~");
  EXPECT_EQ(info.angle, 0);
  EXPECT_FALSE(std::signbit(info.angle));  // atan2(-0, 1) must not give "-0"
  EXPECT_EQ(info.spread, "pad");
  EXPECT_TRUE(info.stops.empty());

  // Numbers written by other tools: "12.0", units, blanks.
  info = read(R"~(<svg><linearGradient id="g" x1=" 12.0px" y1="0" x2="12" y2="-12.0"/>)~"
              R"~(<rect id="r" fill="url(#g)"/></svg>)~");
  // Leading blanks and the unit are skipped, so x1 and x2 are both 12 and the axis is vertical. It
  // goes from y 0 to -12, which is upwards and therefore +90.
  EXPECT_EQ(info.angle, 90);
}

TEST(GradientRead, SweepAndRadial) {
  // The list may be separated by commas, blanks or both. The third number is the start angle;
  // negating it turns -30 into 30 again.
  GradientInfo info = read(R"~(<svg><linearGradient id="g" data-norv-gradient-type="sweep" )~"
                           R"~(data-norv-sweep="0.5 0.5, -30 330"/><rect id="r" fill="url(#g)"/></svg>)~");
  EXPECT_EQ(info.kind, GradientKind::sweep);
  EXPECT_EQ(info.angle, 30);
  // Two numbers are too few to hold a start angle, so the angle falls back to 0.
  info = read(R"~(<svg><linearGradient id="g" data-norv-gradient-type="sweep" data-norv-sweep="0.5,0.5"/>)~"
              R"~(<rect id="r" fill="url(#g)"/></svg>)~");
  EXPECT_EQ(info.angle, 0);
  EXPECT_FALSE(std::signbit(info.angle));
  // "Sweep" is not the marker: exact text only.
  info = read(R"~(<svg><linearGradient id="g" data-norv-gradient-type="Sweep"/><rect id="r" fill="url(#g)"/></svg>)~");
  EXPECT_EQ(info.kind, GradientKind::linear);

  // A plain radial gradient reports no angle or focus offset even when fx differs from cx; those
  // two are worked out for conical gradients. The missing r takes the SVG default of one half.
  info = read(R"~(<svg><radialGradient id="g" cx="0.2" fx="0.9"/><rect id="r" fill="url(#g)"/></svg>)~");
  EXPECT_EQ(info.kind, GradientKind::radial);
  EXPECT_EQ(info.angle, 0);
  EXPECT_EQ(info.end_radius, 0.5);
  EXPECT_EQ(info.focus_offset, 0);

  // Marked conical without its private list: from the attributes.
  info = read(R"~(<svg><radialGradient id="g" data-norv-gradient-type="conical" cx="0.5" cy="0.5" r="-0.7" )~"
              R"~(fx="0.5" fy="0.8"/><rect id="r" fill="url(#g)"/></svg>)~");
  EXPECT_EQ(info.kind, GradientKind::conical);
  EXPECT_EQ(info.start_radius, 0);
  EXPECT_EQ(info.end_radius, 0);  // negative radius raised to 0
  // In doubles, 0.8 - 0.5 is slightly more than 0.3, so this exact comparison holds only if the
  // reader rounds the distance.
  EXPECT_EQ(info.focus_offset, 0.3);
  // The focus lies below the centre, and downwards is negative in this angle convention.
  EXPECT_EQ(info.angle, -90);
  // A short list keeps the attribute values for the missing numbers.
  info = read(R"~(<svg><radialGradient id="g" data-norv-gradient-type="conical" r="0.9" )~"
              R"~(data-norv-conical="0.5,0.5,0.25"/><rect id="r" fill="url(#g)"/></svg>)~");
  // The third list entry overrides the start radius. The entries for the end circle are missing,
  // so its radius comes from r.
  EXPECT_EQ(info.start_radius, 0.25);
  EXPECT_EQ(info.end_radius, 0.9);
}

// Linear gradients are searched before radial ones, so the radial that comes first in the document
// loses. Among the two linear ones the earlier wins: it points straight down, giving -90, while
// the later would give 0.
TEST(GradientRead, DuplicateIdsPreferLinearThenFirst) {
  GradientInfo info = read(R"~(<svg><radialGradient id="g"/><linearGradient id="g" x2="0" y2="1"/>)~"
                           R"~(<linearGradient id="g"/><rect id="r" fill="url(#g)"/></svg>)~");
  EXPECT_EQ(info.kind, GradientKind::linear);
  EXPECT_EQ(info.angle, -90);
}

TEST(GradientRead, StopsInheritedThroughHref) {
  // The way other editors write gradients: geometry on one element, stops on
  // another that it references.
  GradientInfo info = read(
      R"~(<svg><defs><linearGradient id="base"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f"/>)~"
      R"~(</linearGradient><linearGradient id="mid" xlink:href="#base"/>)~"
      R"~(<radialGradient id="g" href="#mid" gradientUnits="userSpaceOnUse" cx="10"/></defs>)~"
      R"~(<rect id="r" fill="url(#g)"/></svg>)~");
  // The chain passes through "mid", which has no stops, and crosses from a radial to a linear
  // definition. Both href and xlink:href are followed. The kind stays that of the element the fill
  // names; just the stops come from "base".
  ASSERT_TRUE(info.found);
  EXPECT_EQ(info.kind, GradientKind::radial);
  ASSERT_EQ(info.stops.size(), 2u);
  EXPECT_EQ(info.stops[1].color, "#00f");
  // Own stops win over inherited ones.
  info = read(R"~(<svg><linearGradient id="base"><stop stop-color="#f00"/></linearGradient>)~"
              R"~(<linearGradient id="g" href="#base"><stop stop-color="#0f0"/></linearGradient>)~"
              R"~(<rect id="r" fill="url(#g)"/></svg>)~");
  ASSERT_EQ(info.stops.size(), 1u);
  EXPECT_EQ(info.stops[0].color, "#0f0");
}

TEST(GradientRead, UserSpaceGradientOnAGroup) {
  // Another editor's output: the paint on a group, a user-space gradient
  // whose stops live in a second definition.
  const GradientInfo info = read(
      R"~(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><defs><linearGradient id="s">)~"
      R"~(<stop offset="0.0" style="stop-color:#fff" stop-color="#ffffff"/><stop offset="1.0" stop-color="#000000" )~"
      R"~(stop-opacity=".25"/></linearGradient><linearGradient id="lg" xlink:href="#s" gradientUnits="userSpaceOnUse" )~"
      R"~(x1="12.0" y1="40" x2="12" y2="-60.0" gradientTransform="translate(3,4)"/></defs>)~"
      R"~(<g id="r" fill="url(#lg)"><rect width="5" height="5"/></g></svg>)~");
  ASSERT_TRUE(info.found);
  EXPECT_EQ(info.kind, GradientKind::linear);
  // Both x values parse to 12 and y falls from 40 to -60, so the axis points up.
  EXPECT_EQ(info.angle, 90);
  ASSERT_EQ(info.stops.size(), 2u);
  EXPECT_EQ(info.stops[0].offset, 0);
  // The stop-color attribute is used, not the shorter #fff in the style.
  EXPECT_EQ(info.stops[0].color, "#ffffff");
  EXPECT_EQ(info.stops[1].offset, 1);
  EXPECT_EQ(info.stops[1].opacity, 0.25);
}

// A broken or circular href must end the search without failing the read: the gradient itself is
// found and merely has no stops.
TEST(GradientRead, HrefCyclesAndDanglingReferencesEnd) {
  const char* docs[] = {
      R"~(<svg><linearGradient id="g" href="#g"/><rect id="r" fill="url(#g)"/></svg>)~",
      R"~(<svg><linearGradient id="g" href="#h"/><linearGradient id="h" href="#g"/><rect id="r" fill="url(#g)"/></svg>)~",
      R"~(<svg><linearGradient id="g" href="#missing"/><rect id="r" fill="url(#g)"/></svg>)~",
      R"~(<svg><linearGradient id="g" href="other.svg#x"/><rect id="r" fill="url(#g)"/></svg>)~",
  };
  for (const char* d : docs) {
    const GradientInfo info = read(d);
    EXPECT_TRUE(info.found) << d;
    EXPECT_TRUE(info.stops.empty()) << d;
  }
  // A chain longer than any tool writes is cut off rather than followed forever.
  std::string svg = "<svg>";
  // Each of g0 to g199 refers to the next, and the sole stop sits in g200, 200 links away. An
  // empty result shows that the search gives up before reaching it.
  for (int i = 0; i < 200; ++i)
    svg += "<linearGradient id=\"g" + std::to_string(i) + "\" href=\"#g" + std::to_string(i + 1) + "\"/>";
  svg += R"~(<linearGradient id="g200"><stop/></linearGradient><rect id="r" fill="url(#g0)"/></svg>)~";
  EXPECT_TRUE(read(svg).stops.empty());
}

// A number is read from the start of the text after blanks, and whatever follows it is ignored.
// The fallback applies when no number starts there, as with a leading comma. In a list the first
// text that cannot continue it ends the reading: "3x 4" still yields 3, but the 4 is lost.
TEST(GradientNumbers, ParseNumberOrAndLists) {
  EXPECT_EQ(parse_number_or("  12.5px", 3), 12.5);
  EXPECT_EQ(parse_number_or("12.0", 3), 12);
  EXPECT_EQ(parse_number_or("+1e2", 3), 100);
  EXPECT_EQ(parse_number_or("", 3), 3);
  EXPECT_EQ(parse_number_or("abc", 3), 3);
  EXPECT_EQ(parse_number_or(",5", 3), 3);
  EXPECT_EQ(parse_paint_number_list("1, 2 ,3x 4"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(parse_paint_number_list(" ,, 0.5 -1"), (std::vector<double>{0.5, -1}));
  EXPECT_TRUE(parse_paint_number_list("x1").empty());
}

// Surrounding quotes and blanks are stripped and just the first # is removed, so "a#b" survives. A
// missing closing bracket is tolerated, whereas a leading blank or a missing # yields no id.
TEST(GradientNumbers, PaintReferenceId) {
  EXPECT_EQ(paint_reference_id("url('#g1' )"), "g1");
  EXPECT_EQ(paint_reference_id("url(#a#b)"), "a#b");
  EXPECT_EQ(paint_reference_id("url(#open"), "open");
  EXPECT_EQ(paint_reference_id(" url(#g)"), "");
  EXPECT_EQ(paint_reference_id("url(g)"), "");
}

}  // namespace
}  // namespace svgscene
