/*
 * Checks the JSON that describes the gradient or pattern an element's fill or stroke refers to.
 * The helpers parse a small document, write the descriptor of the element with id "o" and return
 * it as text or as parsed JSON. Tests compare raw text where key order or number spelling matters,
 * such as "-0", and parsed values elsewhere. They follow the data from finding the reference,
 * through coordinates, angle, stops and tile recognition, down to the number, style and string
 * helpers.
 */
#include "scene/paint/paint_descriptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "tests/scene/core/scene_test_util.h"

namespace svgscene {
namespace {

using test::node_of;

// The descriptor of the element with id "o" for the property, or "" when
// none was written.
std::string describe(const std::string& svg, std::string_view property = "fill") {
  Scene s(parse_document(svg));
  std::ostringstream out;
  const bool wrote = write_paint_descriptor(out, s.root(), node_of(s, "o"), property);
  // The return value has to agree with the output: false means not a single byte was written, so a
  // caller can rely on it when placing separators.
  EXPECT_EQ(wrote, !out.str().empty());
  return out.str();
}

nlohmann::ordered_json describe_json(const std::string& svg, std::string_view property = "fill") {
  const std::string text = describe(svg, property);
  // Parsing an empty string would throw, so "no descriptor" becomes a JSON null that tests can
  // check with is_null().
  if (text.empty()) return nullptr;
  // The ordered type keeps keys as written, so the dump() comparisons below also fix the key
  // order.
  return nlohmann::ordered_json::parse(text);
}

const std::string kTwoStops = R"~(<stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="blue" stop-opacity="0.5"/>)~";

TEST(PaintDescriptor, PlainLinearExact) {
  // With no coordinates given, the line runs from (0,0) to (1,0). The angle is the negated
  // direction of that line, which is why a level line gives "-0" and not "0". A parsed comparison
  // would not show the difference.
  EXPECT_EQ(describe(R"~(<svg><linearGradient id="g1">)~" + kTwoStops +
                     R"~(</linearGradient><rect id="o" width="10" height="10" fill="url(#g1)"/></svg>)~"),
            R"~({"type":"linear","id":"g1","units":"objectBoundingBox","coords":{"x1":0,"y1":0,"x2":1,"y2":0},)~"
            R"~("angle":-0,"stops":[{"offset":0,"color":"#ff0000","opacity":1},{"offset":1,"color":"blue","opacity":0.5}]})~");
}

TEST(PaintDescriptor, WhichValuesAreReferences) {
  const std::string defs =
      R"~(<svg><linearGradient id="g1"/><rect id="r"/><pattern id="p"/><radialGradient id="a b"/>)~";
  // The value must begin with lower-case "url(" and, after optional blanks and a quote, "#". A
  // leading blank or "URL" fails, while a missing closing parenthesis or text after it is
  // accepted. The id may contain a blank. A null second member means no descriptor: the id is
  // empty, unknown, or names something that is no paint, like the rect "r".
  const std::pair<const char*, const char*> cases[] = {
      {"url(#g1)", "g1"},     {"url('#g1')", "g1"},  {"url( \"#g1\" )", "g1"}, {"url(#g1", "g1"},
      {"url(#p) none", "p"},  {"url(#a b)", "a b"},  {" url(#g1)", nullptr},   {"URL(#g1)", nullptr},
      {"url(g1)", nullptr},   {"url(#)", nullptr},   {"url(#'')", nullptr},    {"url(#r)", nullptr},
      {"url(#zz)", nullptr},  {"red", nullptr},      {"", nullptr},
  };
  for (const auto& [value, id] : cases) {
    std::string esc;
    // The value is placed inside a double-quoted attribute, so its own quotes must be escaped or
    // the markup would end early.
    for (const char* p = value; *p; ++p) esc += *p == '"' ? std::string("&quot;") : std::string(1, *p);
    const auto j = describe_json(defs + "<rect id=\"o\" fill=\"" + esc + "\"/></svg>");
    if (id == nullptr) {
      EXPECT_TRUE(j.is_null()) << value;
    } else {
      // This must stop the test, because indexing a const null JSON value on the next line would
      // throw.
      ASSERT_FALSE(j.is_null()) << value;
      EXPECT_EQ(j["id"], id) << value;
    }
  }
}

TEST(PaintDescriptor, StyleWinsOverAttribute) {
  const auto j = describe_json(
      R"~(<svg><linearGradient id="a"/><pattern id="b"/><rect id="o" fill="url(#a)" style="stroke: red; fill : url(#b) "/></svg>)~");
  // Blanks around the name, the colon and the value in the style are ignored.
  EXPECT_EQ(j["type"], "pattern");
  EXPECT_EQ(j["id"], "b");
}

TEST(PaintDescriptor, LinearAngles) {
  struct Case {
    const char* attrs;
    const char* angle;
  };
  // SVG's y axis points down, so angles are negated: a line going down gives -90 and one going up
  // and right gives 45. The direction is taken after gradientTransform, so rotate(90) turns the
  // default level line into a downward one. For y2="0.3" the angle is about -16.699244, written
  // with four decimals.
  const Case cases[] = {
      {R"~(x2="0" y2="1")~", "-90"},
      {R"~(x1="1" x2="0")~", "-180"},
      {R"~(x2="1" y2="-1")~", "45"},
      {R"~(x2="1" y2="0.3")~", "-16.6992"},
      {R"~(gradientTransform="rotate(90)")~", "-90"},
      {R"~(x1="50%" x2="50%" y2="100%")~", "-90"},
  };
  for (const Case& c : cases) {
    const std::string text = describe(std::string("<svg><linearGradient id=\"g\" ") + c.attrs +
                                      R"~(/><rect id="o" width="1" height="1" fill="url(#g)"/></svg>)~");
    // The comma is part of the search text, so "45" cannot match the start of a longer number such
    // as 45.5.
    EXPECT_NE(text.find(std::string("\"angle\":") + c.angle + ","), std::string::npos) << c.attrs << " " << text;
  }
}

TEST(PaintDescriptor, UserSpaceCoordinatesAsFractionsOfTheBox) {
  const std::string grad =
      R"~(<linearGradient id="g" gradientUnits="userSpaceOnUse" x1="10" y1="0" x2="110" y2="12.0"/>)~";
  auto j = describe_json("<svg>" + grad + R"~(<rect id="o" x="10" width="100" height="50" fill="url(#g)"/></svg>)~");
  EXPECT_EQ(j["units"], "userSpaceOnUse");
  // The box starts at x=10 and is 100 by 50: x1 is (10-10)/100 = 0, x2 is (110-10)/100 = 1 and y2
  // is 12/50 = 0.24.
  EXPECT_EQ(j["coords"].dump(), R"~({"x1":0,"y1":0,"x2":1,"y2":0.24})~");
  // A group has no geometry box: the user-space values as written.
  j = describe_json("<svg>" + grad + R"~(<g id="o" fill="url(#g)"><rect width="1" height="1"/></g></svg>)~");
  EXPECT_EQ(j["coords"].dump(), R"~({"x1":10,"y1":0,"x2":110,"y2":12})~");
  // The gradient transform applies before the box.
  j = describe_json(
      R"~(<svg><linearGradient id="g" gradientUnits="userSpaceOnUse" gradientTransform="translate(50 0)" x2="50"/>)~"
      R"~(<rect id="o" x="50" width="100" height="10" fill="url(#g)"/></svg>)~");
  // The translation moves the line from 0..50 to 50..100; the box starts at 50 and is 100 wide, so
  // x2 is (100-50)/100 = 0.5.
  EXPECT_EQ(j["coords"].dump(), R"~({"x1":0,"y1":0,"x2":0.5,"y2":0})~");
}

TEST(PaintDescriptor, SweepAndConical) {
  auto j = describe_json(
      R"~(<svg><linearGradient id="s" data-norv-gradient-type="sweep"/><rect id="o" fill="url(#s)"/></svg>)~");
  EXPECT_EQ(j["type"], "sweep");
  // A sweep keeps the coordinates of the line and adds a centre, which defaults to the middle of
  // the box.
  EXPECT_EQ(j["coords"].dump(), R"~({"x1":0,"y1":0,"x2":1,"y2":0,"cx":0.5,"cy":0.5})~");
  EXPECT_NE(describe(R"~(<svg><linearGradient id="s" data-norv-gradient-type="sweep"/><rect id="o" fill="url(#s)"/></svg>)~")
                .find("\"angle\":-0,"),
            std::string::npos);
  j = describe_json(
      R"~(<svg><linearGradient id="s" data-norv-gradient-type="sweep" data-norv-sweep="0.5 0.5 45"/><rect id="o" fill="url(#s)"/></svg>)~");
  // The third number of data-norv-sweep is the angle, and it is written with its sign turned.
  EXPECT_EQ(j["angle"], -45);
  // "sweep" on a radial gradient and "conical" on a linear one mean nothing.
  EXPECT_EQ(describe_json(
                R"~(<svg><radialGradient id="s" data-norv-gradient-type="sweep"/><rect id="o" fill="url(#s)"/></svg>)~")["type"],
            "radial");
  EXPECT_EQ(describe_json(
                R"~(<svg><linearGradient id="s" data-norv-gradient-type="conical"/><rect id="o" fill="url(#s)"/></svg>)~")["type"],
            "linear");

  // The list gives the focus x, focus y and inner radius, in that order. The angle runs from the
  // centre to the focus and is negated like a linear one: from (0.5,0.5) to (0.5,0.3) points
  // straight up, hence 90. A gradient without stops still gets an empty list.
  EXPECT_EQ(describe(R"~(<svg><radialGradient id="c" data-norv-gradient-type="conical" data-norv-conical="0.5,0.3,0.1"/>)~"
                     R"~(<rect id="o" fill="url(#c)"/></svg>)~"),
            R"~({"type":"conical","id":"c","units":"objectBoundingBox","coords":{"cx":0.5,"cy":0.5,"r":0.5,"r0":0.1,)~"
            R"~("fx":0.5,"fy":0.3},"angle":90,"stops":[]})~");
  // Focus on the centre: angle 0; the list overrides by position and stops
  // at the first thing that is no number.
  j = describe_json(
      R"~(<svg><radialGradient id="c" data-norv-gradient-type="conical" cx="0.2" data-norv-conical="0.4 0.5 0 0.4 x 9"/>)~"
      R"~(<rect id="o" fill="url(#c)"/></svg>)~");
  // The fourth number, 0.4, replaces cx="0.2". Reading ends at "x", so the 9 never reaches cy,
  // which keeps its default of 0.5.
  EXPECT_EQ(j["coords"].dump(), R"~({"cx":0.4,"cy":0.5,"r":0.5,"r0":0,"fx":0.4,"fy":0.5})~");
  EXPECT_EQ(j["angle"], 0);
}

TEST(PaintDescriptor, Radial) {
  auto j = describe_json(R"~(<svg><radialGradient id="r" cx="25 %" fx="0.9"/><rect id="o" fill="url(#r)"/></svg>)~");
  EXPECT_EQ(j["type"], "radial");
  // A blank before the percent sign is allowed. The fx attribute has no effect on a plain radial
  // descriptor, which has neither a focus nor an angle.
  EXPECT_EQ(j["coords"].dump(), R"~({"cx":0.25,"cy":0.5,"r":0.5})~");
  EXPECT_FALSE(j.contains("angle"));
  // User space: centre as a fraction of the box, radius over the half sum
  // of its sides.
  j = describe_json(
      R"~(<svg><radialGradient id="r" gradientUnits="userSpaceOnUse" cx="50" cy="25" r="30"/>)~"
      R"~(<rect id="o" width="100" height="50" fill="url(#r)"/></svg>)~");
  // The centre is 50/100 and 25/50; the radius is 30/((100+50)/2) = 30/75 = 0.4.
  EXPECT_EQ(j["coords"].dump(), R"~({"cx":0.5,"cy":0.5,"r":0.4})~");
}

TEST(PaintDescriptor, StopValues) {
  const auto j = describe_json(
      R"~(<svg><linearGradient id="g"><stop offset="150%"/><stop offset="-2" stop-color="" stop-opacity="2"/>)~"
      R"~(<stop offset="0.5" stop-color="red" style="offset: 25%; stop-color:#0f0 ;stop-opacity: .25"/>)~"
      R"~(<stop offset="abc" stop-opacity="x"/><g/><svg:stop xmlns:svg="http://www.w3.org/2000/svg" offset="0.7"/></linearGradient>)~"
      R"~(<rect id="o" fill="url(#g)"/></svg>)~");
  // Offsets are clamped to 0..1, so 150% gives 1 and -2 gives 0, but opacity is not: 2 stays 2.
  // Style beats attributes even for offset. Unreadable numbers fall back to offset 0 and opacity
  // 1, and an empty or missing colour to #000000. The g child is skipped, while svg:stop counts by
  // its local name.
  EXPECT_EQ(j["stops"].dump(),
            R"~([{"offset":1,"color":"#000000","opacity":1},{"offset":0,"color":"#000000","opacity":2},)~"
            R"~({"offset":0.25,"color":"#0f0","opacity":0.25},{"offset":0,"color":"#000000","opacity":1},)~"
            R"~({"offset":0.7,"color":"#000000","opacity":1}])~");
}

TEST(PaintDescriptor, StopsInheritedThroughHref) {
  const std::string base = R"~(<linearGradient id="base">)~" + kTwoStops + "</linearGradient>";
  struct Case {
    const char* name;
    std::string defs;
    std::size_t stops;
  };
  // A gradient without stops takes them from the one its href names, and so on along the chain.
  // From g through a, b and c to base is four lookups, the longest chain that works; one more link
  // gives no stops. Cycles, missing targets and an href without "#" also end with an empty list,
  // not with a missing descriptor. An empty xlink:href does not hide a plain href.
  const Case cases[] = {
      {"xlink:href", base + R"~(<linearGradient id="g" xlink:href="#base"/>)~", 2},
      {"href", base + R"~(<linearGradient id="g" href="#base"/>)~", 2},
      {"empty xlink:href, then href", base + R"~(<linearGradient id="g" xlink:href="" href="#base"/>)~", 2},
      {"own stops win", base + R"~(<linearGradient id="g" xlink:href="#base"><stop/></linearGradient>)~", 1},
      {"four lookups reach stops",
       base + R"~(<linearGradient id="g" href="#a"/><linearGradient id="a" href="#b"/><linearGradient id="b" href="#c"/>)~"
              R"~(<linearGradient id="c" href="#base"/>)~",
       2},
      {"a fifth lookup is not made",
       base + R"~(<linearGradient id="g" href="#a"/><linearGradient id="a" href="#b"/><linearGradient id="b" href="#c"/>)~"
              R"~(<linearGradient id="c" href="#d"/><linearGradient id="d" href="#base"/>)~",
       0},
      {"cycle", R"~(<linearGradient id="g" href="#a"/><linearGradient id="a" href="#g"/>)~", 0},
      {"self", R"~(<linearGradient id="g" href="#g"/>)~", 0},
      {"missing target", base + R"~(<linearGradient id="g" href="#a"/><linearGradient id="a" href="#zz"/>)~", 0},
      {"not a fragment", base + R"~(<linearGradient id="g" href="base"/>)~", 0},
      {"radial from linear", base + R"~(<radialGradient id="g" xlink:href="#base"/>)~", 2},
  };
  for (const Case& c : cases) {
    const auto j = describe_json("<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\">" + c.defs +
                                 R"~(<rect id="o" fill="url(#g)"/></svg>)~");
    ASSERT_FALSE(j.is_null()) << c.name;
    EXPECT_EQ(j["stops"].size(), c.stops) << c.name;
    // The descriptor names the gradient the element refers to, even when the stops come from
    // another one.
    EXPECT_EQ(j["id"], "g") << c.name;
  }
}

TEST(PaintDescriptor, PatternTiles) {
  struct Case {
    const char* pattern;  // attributes and children of the pattern
    const char* json;
  };
  // A first rectangle that covers the tile is the background, with a small tolerance: 8.005 by
  // 7.995 still covers 8 by 8. If it is the only child, its colour is reported as the colour and
  // the background stays "none". What remains decides the tile: for one rectangle, full height
  // means stripes-v and full width stripes-h. The tile width is reported as the size. Missing or
  // non-positive sizes become 12, separately for each side, so with width 4 and no height a 4 by
  // 12 rectangle covers the tile.
  const Case cases[] = {
      {R"~(width="10" height="10"><rect width="4" height="10" fill="red"/>)~",
       R"~({"type":"pattern","id":"p","tile":"stripes-v","tileSize":10,"color":"red","background":"none"})~"},
      {R"~(width="10" height="10"><rect width="10" height="10" fill="white"/><circle r="2" fill="blue"/>)~",
       R"~({"type":"pattern","id":"p","tile":"dots","tileSize":10,"color":"blue","background":"white"})~"},
      {R"~(width="10" height="10"><rect width="10" height="3" style="fill:green"/>)~",
       R"~({"type":"pattern","id":"p","tile":"stripes-h","tileSize":10,"color":"green","background":"none"})~"},
      {R"~(width="10" height="10"><rect width="10" height="10" fill="#eee"/>)~",
       R"~({"type":"pattern","id":"p","tile":"unknown","tileSize":10,"color":"#eee","background":"none"})~"},
      {R"~(width="8" height="8"><rect width="4" height="4" fill="black"/><rect x="4" y="4" width="4" height="4"/>)~",
       R"~({"type":"pattern","id":"p","tile":"checker","tileSize":8,"color":"black","background":"none"})~"},
      {R"~(width="8" height="8"><rect width="8.005" height="7.995" fill="#fff"/><rect width="4" height="4" fill="#000"/><rect x="4" y="4" width="4" height="4"/>)~",
       R"~({"type":"pattern","id":"p","tile":"checker","tileSize":8,"color":"#000","background":"#fff"})~"},
      {R"~(width="6"><path d="M0 0H6M0 0V6" stroke="gray"/>)~",
       R"~({"type":"pattern","id":"p","tile":"grid","tileSize":6,"color":"gray","background":"none"})~"},
      {R"~(width="6"><path d="M0 0L1 1M1 0L2 1M2 0L3 1M3 0L4 1M4 0L5 1M5 0L6 1" stroke="none"/>)~",
       R"~({"type":"pattern","id":"p","tile":"crosshatch","tileSize":6,"color":"#808080","background":"none"})~"},
      {R"~(width="6"><path d="M0 6L6 0m0 0h1" style="stroke:teal"/>)~",
       R"~({"type":"pattern","id":"p","tile":"stripes-d","tileSize":6,"color":"teal","background":"none"})~"},
      {R"~(width="6"><path d="m0 6l6 0"/>)~",
       R"~({"type":"pattern","id":"p","tile":"unknown","tileSize":6,"color":"#808080","background":"none"})~"},
      {R"~(width="12.0"><image href="x.png"/>)~",
       R"~({"type":"pattern","id":"p","tile":"image","tileSize":12,"color":"#808080","background":"none"})~"},
      {R"~(>)~", R"~({"type":"pattern","id":"p","tile":"unknown","tileSize":12,"color":"#808080","background":"none"})~"},
      {R"~(width="-3" height="0"><rect width="12" height="12" fill="none"/><circle fill="red"/>)~",
       R"~({"type":"pattern","id":"p","tile":"unknown","tileSize":12,"color":"#808080","background":"none"})~"},
      {R"~(width="4"><rect width="4" height="12" fill="tan"/><circle/><circle/>)~",
       R"~({"type":"pattern","id":"p","tile":"unknown","tileSize":4,"color":"#808080","background":"tan"})~"},
  };
  // The pattern start tag is left open here, so each case supplies its own ">".
  for (const Case& c : cases)
    EXPECT_EQ(describe(std::string("<svg><pattern id=\"p\" ") + c.pattern +
                       R"~(</pattern><rect id="o" fill="url(#p)"/></svg>)~"),
              c.json)
        << c.pattern;
}

TEST(PaintDescriptor, BothPropertiesAndSuppression) {
  Scene s(parse_document(
      R"~(<svg><linearGradient id="g"/><pattern id="p"/><rect id="o" fill="url(#g)" stroke="url(#p)"/><rect id="n" fill="red"/></svg>)~"));
  auto run = [&](const char* id, bool nofill, bool nostroke) {
    std::ostringstream out;
    // The writer puts a comma before each member it adds, so it needs an object that is already
    // open and holds a member. Without "x" the result would not parse.
    out << "{\"x\":1";
    write_paint_descriptors(out, s.root(), node_of(s, id), nofill, nostroke);
    out << "}";
    return nlohmann::ordered_json::parse(out.str());
  };
  auto j = run("o", false, false);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // Fill comes before stroke, and existing members stay ahead of both.
  EXPECT_EQ(keys, (std::vector<std::string>{"x", "fill_paint", "stroke_paint"}));
  EXPECT_EQ(j["stroke_paint"]["type"], "pattern");
  EXPECT_FALSE(run("o", true, false).contains("fill_paint"));
  EXPECT_FALSE(run("o", false, true).contains("stroke_paint"));
  // A plain colour adds nothing, so "x" is the only member left.
  EXPECT_EQ(run("n", false, false).size(), 1u);
}

TEST(PaintDescriptorText, NumberFixed) {
  // Up to six decimals are written, without trailing zeros or an exponent, even for 1e20. Unlike
  // format_fixed4, this keeps the sign of a negative value that rounds to zero, which is where the
  // "-0" angles come from. NaN and infinity become "0" because JSON has no spelling for them.
  const std::pair<double, const char*> cases[] = {
      {0, "0"},          {-0.0, "-0"},        {-1e-9, "-0"},      {1e-9, "0"},
      {0.1464466, "0.146447"}, {2.5, "2.5"},  {-90, "-90"},       {1e20, "100000000000000000000"},
      {0.0000015, "0.000002"}, {std::nan(""), "0"}, {-std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(format_number_fixed(v), want) << v;
}

TEST(PaintDescriptorText, InlineStyleProperty) {
  struct Case {
    const char* style;
    const char* want;
  };
  // The first declaration with the exact name wins, even when its value is empty, so
  // "fill:;fill:red" gives "". A piece without a colon is skipped. The name ends at the first
  // colon, which keeps "url(a:b)" whole, and "!important" stays in the value. Names are
  // case-sensitive here, whereas set_paint_reference also removes "FILL".
  const Case cases[] = {
      {"fill : red ; stroke:blue", "red"},
      {"stroke:blue;fill:\tgreen\t", "green"},
      {"FILL:red", ""},
      {"fill;fill:red", "red"},
      {"fill:;fill:red", ""},
      {"fill: url(a:b) !important", "url(a:b) !important"},
      {"fill-opacity:1", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    Scene s(parse_document(std::string("<svg><rect id=\"o\" style=\"") + c.style + "\"/></svg>"));
    EXPECT_EQ(inline_style_property(node_of(s, "o"), "fill"), c.want) << c.style;
  }
  Scene s(parse_document(R"~(<svg><rect id="o"/></svg>)~"));
  EXPECT_EQ(inline_style_property(node_of(s, "o"), "fill"), "");
}

TEST(PaintDescriptor, InvalidUtf8InIdAndColourKeepsTheJsonValid) {
  const auto j = describe_json(
      "<svg><linearGradient id=\"g\xFF\"><stop stop-color=\"r\xE2\x82\"/></linearGradient>"
      "<rect id=\"o\" fill=\"url(#g\xFF)\"/></svg>");
  // The reference is matched on the raw bytes, so the gradient is still found although its id is
  // not valid UTF-8.
  ASSERT_FALSE(j.is_null());
  EXPECT_EQ(j["id"], "g\xEF\xBF\xBD");
  // Each invalid byte becomes its own U+FFFD: the cut-off sequence E2 82 gives two of them, not
  // one.
  EXPECT_EQ(j["stops"][0]["color"], "r\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(PaintDescriptorText, JsonString) {
  std::ostringstream out;
  write_json_string(out, std::string("q\"b\\n\nr\rt\tc\x01\x1f\xc3\xa9", 15));
  EXPECT_EQ(out.str(), "\"q\\\"b\\\\n\\nr\\rt\\tc\\u0001\\u001f\xc3\xa9\"");
}

}  // namespace
}  // namespace svgscene
