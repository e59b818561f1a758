// Drawing what the SVG and CSS rules say: style sheets, entities, lengths,
// viewports, images and use effects. Each fixture under
// tests/data/scene/render/fidelity/ is probed at a few pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/render/lengths.h"
#include "scene/render/render_prep.h"
#include "tests/scene/render/render_test_util.h"
#include "tests/support/test_support.h"

namespace svgscene {
namespace {

using tavelle::test::data_path;
using tavelle::test::read_bytes;

// What a probed pixel must be.
enum class Want { green, transparent, black, white, gray, half_black, opaque };

// Coordinates are image pixels with x first, not user units of the SVG, so they depend on the
// width the case is rendered at.
struct Probe {
  int x, y;
  Want want;
};

// The fixture string is both the SVG's file stem and the suffix of the test name, so it may hold
// only letters, digits and underscores and must be unique in the suite. The width goes to the
// renderer, and changing it moves the spots all the probes of the case look at.
struct FidelityCase {
  const char* fixture;
  int width;
  std::vector<Probe> probes;
};

// Splits the colour as 0xAARRGGBB and compares the channels with open ranges instead of exact
// values, so small rounding and antialiasing differences pass. Both ends are excluded: a > 250
// accepts 251 to 255.
bool pixel_is(gfx::Color c, Want want) {
  const unsigned a = (c >> 24) & 0xFF, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  switch (want) {
    // The target is the CSS keyword green, (0, 128, 0), with g accepted from 121 to 135. Pure lime
    // with g = 255 fails, so fixtures must paint with green.
    case Want::green: return a > 250 && r < 10 && g > 120 && g < 136 && b < 10;
    // Colour channels are ignored here, since they say nothing visible once alpha is near zero.
    case Want::transparent: return a < 5;
    case Want::black: return a > 250 && r < 10 && g < 10 && b < 10;
    case Want::white: return a > 250 && r > 245 && g > 245 && b > 245;
    // A wide band, red 65 to 191, that only tells a mixed pixel from black and from white. Green
    // and blue are not looked at, so a tinted pixel passes too.
    case Want::gray: return a > 250 && r > 64 && r < 192;
    // Alpha within 119 to 137 brackets 50% opacity, about 128. This also tells a group faded once
    // from one faded twice, which would land near 64.
    case Want::half_black: return a > 118 && a < 138 && r < 10;
    case Want::opaque: return a > 250;
  }
  // Reached only by a value outside the enumerators. Such a probe fails instead of running off the
  // end of the function.
  return false;
}

class Fidelity : public ::testing::TestWithParam<FidelityCase> {};

TEST_P(Fidelity, Probes) {
  const FidelityCase& c = GetParam();
  const std::string svg = read_bytes(data_path(std::string("scene/render/fidelity/") + c.fixture + ".svg"));
  const test::Rendered r = test::render_text(svg, c.width);
  // Fatal, because the loop dereferences the image. The probe checks below are non-fatal, so one
  // run reports each wrong pixel with its position and its colour in hex.
  ASSERT_TRUE(r.image);
  for (const Probe& p : c.probes)
    EXPECT_TRUE(pixel_is(r.image->getColor(p.x, p.y), p.want))
        << c.fixture << " at " << p.x << "," << p.y << ": " << std::hex << r.image->getColor(p.x, p.y);
}

constexpr Want G = Want::green, T = Want::transparent;

// To add a case, put the SVG in the fixture directory and list it here; the lambda at the end
// names the test after it. Transparent probes matter as much as green ones: they catch content
// that should have been clipped, skipped or placed elsewhere. Some cases probe neighbouring
// pixels, such as (0,40) black and (1,40) white in image_sizing, so a shift of one pixel there
// fails.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Fidelity,
    ::testing::Values(
        FidelityCase{"style_sheet_selectors", 100,
                     {{12, 12, G}, {37, 12, G}, {62, 12, G}, {87, 12, G}, {12, 37, G}, {37, 37, G}, {62, 37, G},
                      {87, 37, G}, {12, 62, G}, {37, 62, G}, {62, 62, G}, {87, 62, G}, {50, 87, G}}},
        FidelityCase{"style_attribute_comments", 100, {{50, 50, G}}},
        FidelityCase{"doctype_entities", 100, {{25, 50, G}, {75, 50, G}}},
        FidelityCase{"length_units", 200,
                     {{25, 12, G}, {75, 12, G}, {125, 12, G}, {175, 12, G}, {50, 62, G}, {50, 44, G}, {99, 50, G},
                      {170, 50, T}}},
        FidelityCase{"rect_radius_auto", 100, {{1, 1, G}, {51, 1, T}, {75, 25, G}, {1, 51, G}, {75, 55, G}}},
        FidelityCase{"nested_viewports", 100, {{25, 50, G}, {75, 25, G}, {75, 75, G}, {75, 98, G}}},
        FidelityCase{"dash_units", 100,
                     {{5, 20, G}, {15, 20, T}, {25, 20, G}, {5, 60, G}, {15, 60, T}, {5, 90, T}, {15, 90, G}}},
        FidelityCase{"switch_language", 100, {{50, 25, G}, {50, 75, T}}},
        FidelityCase{"transform_origin", 100, {{75, 75, G}, {25, 25, T}, {87, 12, G}, {70, 12, T}}},
        FidelityCase{"paint_servers", 100,
                     {{25, 12, G}, {75, 12, G}, {25, 37, G}, {75, 37, G}, {25, 62, T}, {75, 62, T}, {25, 87, G},
                      {75, 87, G}}},
        FidelityCase{"clip_paths", 100,
                     {{75, 12, G}, {25, 12, T}, {5, 27, G}, {15, 32, T}, {25, 37, G}, {50, 75, T}}},
        FidelityCase{"use_effects", 100, {{50, 25, Want::half_black}, {25, 75, Want::black}, {75, 75, T}}},
        FidelityCase{"filter_images", 100,
                     {{20, 20, G}, {5, 5, T}, {40, 40, T}, {75, 25, G}, {25, 75, T}, {75, 75, T}}},
        FidelityCase{"filter_chain_rules", 100,
                     {{12, 12, G}, {37, 37, T}, {62, 12, T}, {87, 12, T}, {62, 37, T}, {87, 37, T}, {25, 75, G}}},
        FidelityCase{"filter_functions", 100,
                     {{12, 12, Want::gray}, {37, 12, Want::half_black}, {60, 10, G}, {72, 22, G}, {62, 2, G},
                      {12, 62, Want::black}, {37, 62, G}, {62, 62, G}}},
        FidelityCase{"filter_background", 100, {{12, 12, G}, {62, 12, G}, {62, 37, T}, {62, 62, T}, {62, 87, T}}},
        FidelityCase{"filter_effect_order", 100, {{62, 25, G}, {12, 25, T}, {25, 75, G}}},
        FidelityCase{"text_effects", 200, {{52, 30, G}, {5, 30, T}, {30, 85, G}, {70, 85, T}}},
        FidelityCase{"vertical_legacy", 100, {{82, 24, G}, {70, 74, G}, {82, 74, T}}},
        FidelityCase{"root_clip", 100, {{25, 50, G}, {75, 50, T}}},
        FidelityCase{"inherited_references", 100,
                     {{12, 12, G}, {27, 2, G}, {37, 12, T}, {61, 12, G}, {72, 2, T}, {12, 37, G}, {30, 37, G},
                      {45, 37, T}, {75, 50, G}, {55, 30, T}}},
        FidelityCase{"image_sizing", 100,
                     {{50, 10, Want::gray}, {45, 30, Want::black}, {55, 30, Want::white}, {0, 40, Want::black},
                      {1, 40, Want::white}, {3, 40, T}, {0, 41, T}, {55, 45, Want::opaque}, {55, 52, T},
                      {25, 80, G}, {2, 80, T}}},
        FidelityCase{"circular_use", 100, {{25, 25, G}, {75, 25, T}, {25, 75, T}, {75, 75, T}}},
        FidelityCase{"root_conditions", 100, {{50, 50, T}}},
        FidelityCase{"stop_offsets", 100,
                     {{2, 12, G}, {2, 37, G}, {45, 62, G}, {55, 62, Want::black}, {45, 87, G}, {55, 87, Want::black}}},
        FidelityCase{"foreign_namespaces", 100, {{25, 25, G}, {75, 25, T}, {25, 75, T}, {75, 75, T}, {5, 55, G}}},
        FidelityCase{"char_references", 100, {{25, 25, G}, {75, 25, T}, {50, 75, G}}},
        FidelityCase{"context_paint_servers", 100,
                     {{5, 20, Want::black}, {35, 20, Want::black}, {65, 20, G}, {95, 20, G}, {7, 72, Want::black},
                      {13, 72, Want::black}, {87, 72, G}, {93, 72, G}}},
        FidelityCase{"path_data_errors", 100, {{25, 25, T}, {5, 30, T}, {75, 25, G}, {85, 65, G}, {65, 85, T}}},
        FidelityCase{"stroke_sharp_curve_end", 100,
                     {{55, 30, G}, {53, 55, G}, {45, 57, G}, {57, 51, G}, {58, 58, T}, {64, 40, T}}}),
    [](const auto& info) { return std::string(info.param.fixture); });

// One string packs the awkward inputs together. The semicolon inside the quoted url must not split
// the declaration, and STROKE comes back in lower case. The empty piece, "bad" without a colon and
// ": x" without a name are all dropped, which leaves three declarations.
TEST(RenderPrep, DeclarationsKeepSemicolonsInsideUrlsAndReadImportance) {
  const std::vector<CssDeclaration> d =
      parse_css_declarations("fill: url('data:a;b') ; STROKE : blue ! important;; bad; : x; opacity:0.5");
  // Fatal, since the checks below index up to d[2].
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].name, "fill");
  EXPECT_EQ(d[0].value, "url('data:a;b')");
  EXPECT_EQ(d[1].name, "stroke");
  EXPECT_EQ(d[1].value, "blue");
  // The priority is recognised despite the space after the exclamation mark, and it is cut from
  // the value, which stays "blue".
  EXPECT_TRUE(d[1].important);
  EXPECT_EQ(d[2].value, "0.5");
}

TEST(RenderPrep, EntityExpansionIsCappedAndLeavesOtherReferences) {
  // Ten levels of tenfold references would be 10^10 bytes.
  std::string decls = "<!DOCTYPE svg [<!ENTITY e0 \"xxxxxxxxxx\">";
  // Entity i names entity i-1 ten times, so it expands to 10^(i+1) bytes: e1 gives 100, e5 a
  // million, e6 already ten million.
  for (int i = 1; i < 10; ++i) {
    decls += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) decls += "&e" + std::to_string(i - 1) + ";";
    decls += "\">";
  }
  decls += "]>";
  const Document doc = parse_document(decls + "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  const auto entities = doctype_entities(doc.root);
  ASSERT_EQ(entities.size(), 10u);
  // The cap is 2^20 = 1048576 bytes, which e6 and above would exceed. Only the upper bound is
  // checked, not what text a capped expansion returns.
  EXPECT_LE(expand_entities("&e9;", entities).size(), std::size_t{1} << 20);
  // Only the declared e0 is replaced. The predefined, numeric and undeclared references and the
  // lone ampersand come through unchanged.
  EXPECT_EQ(expand_entities("a&e0;b &amp; &#65; &unknown; &", entities), "axxxxxxxxxxb &amp; &#65; &unknown; &");
  // The entity declarations alone call for preparation, even though the svg element is empty. A
  // plain document without them does not.
  EXPECT_TRUE(needs_render_prep(doc.root));
  EXPECT_FALSE(needs_render_prep(parse_document("<svg><rect/></svg>").root));
}

TEST(RenderPrep, ContentExtentOfADocumentWithoutSize) {
  const Document doc = parse_document(
      "<svg xmlns='http://www.w3.org/2000/svg'><defs><rect width='1000' height='1000'/></defs>"
      "<g transform='translate(10 20)'><rect x='5' y='5' width='30' height='10'/>"
      "<circle cx='100' cy='50' r='10'/></g><clipPath><rect width='500' height='500'/></clipPath></svg>");
  const Node* svg = findSvgRoot(doc.root);
  ASSERT_NE(svg, nullptr);
  // The four numbers are edges: left, top, right, bottom. Translated by (10, 20), the rect covers
  // (15, 25) to (45, 35) and the circle (100, 60) to (120, 80), and their union is the result.
  // Shapes under defs and clipPath are not drawn directly, so they must not count; either would
  // push the right edge to 500 or more.
  EXPECT_EQ(content_extent(*svg), (Rect{15, 25, 120, 80}));
}

TEST(Lengths, ViewportUnitsMeasureTheWindowTheDocumentIsShownIn) {
  const char* svg =
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>"
      "<rect width='25vw' height='20vmax' fill='green'/></svg>";
  // Without a window size, the root's viewport: 25 x 20 user units.
  const test::Rendered own = test::render_text(svg, 100);
  // The viewBox and the image are both 100 wide, so one pixel is one user unit. The three probes
  // fall inside the 25 x 20 rect, past its right edge and below its bottom edge.
  EXPECT_TRUE(pixel_is(own.image->getColor(20, 10), Want::green));
  EXPECT_TRUE(pixel_is(own.image->getColor(30, 10), Want::transparent));
  EXPECT_TRUE(pixel_is(own.image->getColor(20, 25), Want::transparent));
  // In a 200 x 160 window: 50 x 40 user units, whatever the viewBox.
  const test::Rendered window = test::render_text(svg, 100, false, [](SceneRenderer& r) {
    // 25vw of 200 is 50, and 20vmax takes the larger side, 200, giving 40. The image stays 100
    // wide, so the probes still read as user units.
    r.initial_viewport_w_ = 200;
    r.initial_viewport_h_ = 160;
  });
  EXPECT_TRUE(pixel_is(window.image->getColor(45, 35), Want::green));
  EXPECT_TRUE(pixel_is(window.image->getColor(55, 10), Want::transparent));
  EXPECT_TRUE(pixel_is(window.image->getColor(20, 45), Want::transparent));
}

// The viewport and root sizes differ on purpose: percentages resolve against the viewport (10% on
// x is 20 of 200), while vw and its kin resolve against the root (10vw is 40 of 400). A mix-up of
// the two gives a wrong number.
TEST(Lengths, UnitsAndPercentagesByAxis) {
  LengthBasis b;
  b.viewport_w = 200;
  b.viewport_h = 100;
  b.root_w = 400;
  b.root_h = 300;
  b.font_size = 10;
  struct Case {
    const char* text;
    LengthAxis axis;
    double want;
  };
  // Some rows guard less obvious rules. 1rem is 16 although font_size is 10, and ex counts as half
  // an em. 10vh gives 30 even on the x axis, because the unit and not the axis picks the side. 1e1
  // is an exponent, not the start of an em unit. Space around a length is accepted.
  const Case cases[] = {{"1in", LengthAxis::x, 96},       {"2.54cm", LengthAxis::x, 96}, {"25.4mm", LengthAxis::x, 96},
                        {"4Q", LengthAxis::x, 96 / 25.4}, {"72pt", LengthAxis::x, 96},  {"1pc", LengthAxis::x, 16},
                        {"2em", LengthAxis::x, 20},       {"2ex", LengthAxis::x, 10},   {"1rem", LengthAxis::x, 16},
                        {"10%", LengthAxis::x, 20},       {"10%", LengthAxis::y, 10},   {" 5px ", LengthAxis::x, 5},
                        {"10vw", LengthAxis::x, 40},      {"10vh", LengthAxis::x, 30},  {"10vmin", LengthAxis::x, 30},
                        {"10vmax", LengthAxis::x, 40},    {"1e1", LengthAxis::x, 10}};
  for (const Case& c : cases) {
    const auto v = parse_css_length(c.text, b, c.axis);
    // Fatal, so the optional is not dereferenced when empty.
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_NEAR(*v, c.want, 1e-9) << c.text;
  }
  // Lengths that belong to neither axis take their percentage from the normalized diagonal of the
  // same basis.
  EXPECT_NEAR(*parse_css_length("100%", b, LengthAxis::other), normalized_diagonal(b), 1e-9);
  // A bad length yields no value rather than zero, so callers can tell it from a real 0. The whole
  // text must match: 10mmx fails although it begins with a valid 10mm, and a space before the unit
  // is an error, unlike space around the length.
  for (const char* bad : {"", "px", "10 px", "10mmx", "abc", "1..2"})
    EXPECT_FALSE(parse_css_length(bad, b, LengthAxis::x).has_value()) << bad;
}

}  // namespace
}  // namespace svgscene
