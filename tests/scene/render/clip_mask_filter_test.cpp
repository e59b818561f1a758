// Clip paths, masks, the filter chain, the filter primitives and the
// private stylising effects: value rules, reference images per case and
// differential checks against rsvg-convert on the plain fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gfx/codec.h"
#include "scene/core/reader.h"
#include "scene/render/filter_effects.h"
#include "tests/scene/render/render_test_util.h"
#include "tests/support/image_compare.h"
#include "tests/support/test_support.h"

namespace svgscene {
namespace {

using tavelle::test::data_path;
using tavelle::test::read_bytes;

// First element of that local name below the node, depth first.
const Node* find_elem(const Node& n, std::string_view name) {
  // A child is tested before its own children, and its subtree before the next sibling, so the
  // result is the first match in document order. The node itself is not tested. The pointer
  // belongs to the tree and lasts as long as its document.
  for (const Node& c : n.children) {
    if (!c.is_element()) continue;
    if (local_name(c.name) == name) return &c;
    if (const Node* f = find_elem(c, name)) return f;
  }
  return nullptr;
}

// Takes two opposite corners, not a corner and a size.
Rect clip_mask_filter_box(double x0, double y0, double x1, double y1) { return Rect{x0, y0, x1, y1}; }

// The view box matches the size, so at a render width of 100 one user unit is one pixel and the
// tests can read pixels at SVG coordinates. The xlink prefix is declared for the bodies that
// contain a use.
std::string svg100(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100\" "
         "height=\"100\" viewBox=\"0 0 100 100\">" +
         body + "</svg>";
}

// The colour comes back as ARGB without premultiplication: red at half opacity reads 0x80FF0000.
// The image must exist, so a failed render has to be caught beforehand.
gfx::Color clip_mask_filter_pixel(const test::Rendered& r, int x, int y) { return r.image->getColor(x, y); }

// ---------------------------------------------------------------------------
// Filter region, subregions, inputs

TEST(FilterRegion, UnitsAndDefaults) {
  struct Case {
    const char* attrs;
    Rect bbox;
    FilterRegion want;
  };
  // Regions are written as left, top, right, bottom. The default reaches 10% beyond the box, so a
  // 100 by 50 box gives -10..110 and -5..55. In user space the percentages refer to the 800 by 600
  // viewport instead: -80..880, and a width of 50% is 400, which ends at 405.
  const Case cases[] = {
      {"", clip_mask_filter_box(0, 0, 100, 50), {-10, -5, 110, 55}},
      {"filterUnits=\"userSpaceOnUse\"", clip_mask_filter_box(0, 0, 100, 50), {-80, -60, 880, 660}},
      {"x=\"0.1\" y=\"0\" width=\"1\" height=\"1\"", clip_mask_filter_box(0, 0, 200, 100), {20, 0, 220, 100}},
      {"x=\"10%\" y=\"0\" width=\"1\" height=\"1\"", clip_mask_filter_box(0, 0, 200, 100), {20, 0, 220, 100}},
      {"filterUnits=\"userSpaceOnUse\" x=\"5\" y=\"6\" width=\"50%\" height=\"7\"", clip_mask_filter_box(0, 0, 1, 1), {5, 6, 405, 13}},
      // A horizontal line: zero height box gives a zero height region.
      {"", clip_mask_filter_box(0, 10, 100, 10), {-10, 10, 110, 10}},
  };
  for (const Case& c : cases) {
    const Document doc = parse_document(std::string("<svg><filter ") + c.attrs + "/></svg>");
    const Node* f = find_elem(doc.root, "filter");
    ASSERT_TRUE(f);
    EXPECT_EQ(filter_region(*f, c.bbox, 800, 600), c.want) << c.attrs;
  }
}

// Input names are trimmed but case matters, so "sourcegraphic" is an ordinary result name. In a
// resolved input a null filter stands for the source graphic.
TEST(FilterInputs, ParsingAndResolution) {
  EXPECT_EQ(parse_filter_input("").kind, FilterInputKind::previous);
  EXPECT_EQ(parse_filter_input(" SourceAlpha ").kind, FilterInputKind::source_alpha);
  EXPECT_EQ(parse_filter_input("BackgroundImage").kind, FilterInputKind::background_image);
  const FilterInput odd = parse_filter_input("sourcegraphic");
  EXPECT_EQ(odd.kind, FilterInputKind::named);
  EXPECT_EQ(odd.name, "sourcegraphic");

  // One state serves both halves: first as it is before the first primitive, then with a previous
  // result filled in.
  FilterState st;
  st.region = {0, 0, 10, 10};
  // Unknown names read as no input (the source graphic before the first
  // primitive); paint inputs stand for the source graphic; without an
  // ancestor that starts one, the background is transparent.
  EXPECT_EQ(resolve_filter_input(odd, st).filter, nullptr);
  EXPECT_EQ(resolve_filter_input(parse_filter_input("FillPaint"), st).filter, nullptr);
  EXPECT_NE(resolve_filter_input(parse_filter_input("SourceAlpha"), st).filter, nullptr);
  EXPECT_NE(resolve_filter_input(parse_filter_input("BackgroundImage"), st).filter, nullptr);
  EXPECT_EQ(filter_input_subregion(odd, st), st.region);
  // A conversion wraps even the source graphic.
  EXPECT_NE(filter_input_in_space(odd, FilterColorSpace::linear_rgb, st), nullptr);
  EXPECT_EQ(filter_input_in_space(odd, FilterColorSpace::srgb, st), nullptr);
  // After a primitive, an unknown name is that primitive's result.
  st.previous = {gfx::ImageFilters::Offset(1, 0, nullptr, nullptr), {0, 0, 5, 5}, FilterColorSpace::srgb};
  // The previous subregion, 0 0 5 5, differs from the 10 by 10 region, so the last check can tell
  // which of the two an unknown name takes.
  st.has_previous = true;
  EXPECT_EQ(resolve_filter_input(odd, st).filter, st.previous.filter);
  EXPECT_EQ(filter_input_subregion(odd, st), (FilterRegion{0, 0, 5, 5}));
}

// Builds the filter of the first <filter> in the text for a box.
FilterEffectPtr build(const std::string& filter_xml, std::uint8_t& unsupported, Rect b = clip_mask_filter_box(0, 0, 100, 50)) {
  // The document lives only for this call, so callers get the graph and the flags but no node.
  const Document doc = parse_document("<svg>" + filter_xml + "</svg>");
  const Node* f = find_elem(doc.root, "filter");
  // A text without a filter gives null, which the caller's check for a graph then reports.
  if (!f) return nullptr;
  return build_filter(*f, b, 800, 600, unsupported);
}

TEST(FilterChain, EmptyUnsupportedAndEffects) {
  // Every filter element builds a graph (an empty one draws nothing, a
  // primitive in error puts out transparent black); only primitives the
  // renderer does not know, and unknown private effects, are unsupported.
  struct Case {
    const char* xml;
    bool unsupported;
  };
  // Rows in error, such as eight kernel values for a 3 by 3 matrix or a negative radius, still
  // count as supported. A feFuncA directly under the filter does not, nor does an unknown private
  // effect, even beside a primitive that is known.
  const Case cases[] = {
      {"<filter/>", false},
      {"<filter><feBlend in=\"SourceGraphic\"/></filter>", false},
      {"<filter><feImage/></filter>", false},
      {"<filter><feFuncA/></filter>", true},
      {"<filter><feMorphology radius=\"-1\"/></filter>", false},
      {"<filter><feTurbulence baseFrequency=\"-0.1\"/></filter>", false},
      {"<filter><feDiffuseLighting/></filter>", false},
      {"<filter><feConvolveMatrix order=\"3\" kernelMatrix=\"1 1 1 1 1 1 1 1\"/></filter>", false},
      {"<filter><feConvolveMatrix order=\"3\" kernelMatrix=\"1 -1 0 0 0 0 0 0 0\"/></filter>", false},
      {"<filter><feConvolveMatrix order=\"3\" targetX=\"3\" kernelMatrix=\"1 1 1 1 1 1 1 1 1\"/></filter>", false},
      {"<filter data-norv-sksl=\"grain\"/>", false},
      {"<filter data-norv-sksl=\"sepia\"><feOffset dx=\"1\"/></filter>", true},
      {"<filter data-norv-sksl=\"sepia\"/>", true},
  };
  for (const Case& c : cases) {
    // Starts at zero for each row, so a flag set by an earlier row cannot carry over.
    std::uint8_t unsupported = 0;
    EXPECT_NE(build(c.xml, unsupported), nullptr) << c.xml;
    EXPECT_EQ(unsupported != 0, c.unsupported) << c.xml;
  }
}

// The twenty values are four rows of five, so 0, 6 and 18 are the red, green and alpha diagonal
// and 4 is the constant added to red. Saturate without a value means 1, the identity.
// luminanceToAlpha fills the alpha row, which starts at 15, and clears the rest of what is
// checked.
TEST(FilterPrimitives, ColourMatrixValues) {
  const auto id = color_matrix_values("saturate", {});
  EXPECT_EQ(id[0], 1.f);
  EXPECT_EQ(id[6], 1.f);
  EXPECT_EQ(id[1], 0.f);
  const auto hue = color_matrix_values("hueRotate", {180});
  EXPECT_NEAR(hue[0], 0.213 - 0.787, 1e-5);  // c = -1, s = 0
  EXPECT_NEAR(hue[1], 0.715 + 0.715, 1e-5);
  const auto lum = color_matrix_values("luminanceToAlpha", {});
  EXPECT_NEAR(lum[15], 0.2126, 1e-6);
  EXPECT_EQ(lum[0], 0.f);
  EXPECT_EQ(lum[18], 0.f);
  // An unknown type is a matrix: twenty values apply, fewer are the identity.
  std::vector<double> twenty(20, 0.0);
  twenty[4] = 1;
  EXPECT_EQ(color_matrix_values("bogus", twenty)[4], 1.f);
  EXPECT_EQ(color_matrix_values("bogus", {1}), id);
  const auto short_matrix = color_matrix_values("", {1, 2, 3});
  EXPECT_EQ(short_matrix, id);
  EXPECT_EQ(composite_blend_mode(" LIGHTER "), gfx::BlendMode::kSrcOver);
  EXPECT_EQ(composite_blend_mode("xor"), gfx::BlendMode::kXor);
  // Blanks around a channel letter are dropped, but the letter must be upper case; "r" falls back
  // to alpha.
  EXPECT_EQ(channel_selector(" R "), gfx::ColorChannel::kR);
  EXPECT_EQ(channel_selector("r"), gfx::ColorChannel::kA);
}

TEST(FilterPrimitives, TransferTables) {
  const Document doc = parse_document(
      "<svg><feFuncA type=\"discrete\" tableValues=\"0 1\"/><feFuncR type=\"table\" tableValues=\"1 0 1\"/>"
      "<feFuncG type=\"gamma\" amplitude=\"2\" exponent=\"1\" offset=\"-0.5\"/><feFuncB type=\"identity\"/>"
      "<feFuncR type=\"table\"/><feFuncB type=\"linear\" slope=\"2px\" intercept=\"0.5\"/>"
      "<feFuncB type=\"table\" tableValues=\"1px\"/></svg>");
  const Node& svg = doc.root.children[0];
  // One table is reused for the calls below. A false return means that the function leaves the
  // channel as it is, and the contents are not looked at then.
  std::array<std::uint8_t, 256> t{};
  ASSERT_TRUE(transfer_table(svg.children[0], t));
  EXPECT_EQ(t[0], 0);
  // Two discrete steps change at one half: 127 / 255 * 2 is just below 1 and gives 0, while 128
  // gives the second value.
  EXPECT_EQ(t[127], 0);
  EXPECT_EQ(t[128], 255);
  EXPECT_EQ(t[255], 255);
  ASSERT_TRUE(transfer_table(svg.children[1], t));
  EXPECT_EQ(t[0], 255);
  EXPECT_EQ(t[255], 255);
  // 128 / 255 lies just past the middle entry, so the result is about 1 and not exactly 0.
  EXPECT_NEAR(t[128], 1, 2);
  ASSERT_TRUE(transfer_table(svg.children[2], t));
  // The formula 2 * c - 0.5 gives -0.5 and 1.5 at the ends, and both are clamped.
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[255], 255);
  EXPECT_FALSE(transfer_table(svg.children[3], t));
  EXPECT_FALSE(transfer_table(svg.children[4], t));
  // Values with units are not numbers: the slope keeps its default of 1, a
  // table of them is no table.
  ASSERT_TRUE(transfer_table(svg.children[5], t));
  // The intercept alone, 0.5 * 255 = 127.5, rounds up to 128.
  EXPECT_EQ(t[0], 128);
  EXPECT_EQ(t[255], 255);
  EXPECT_FALSE(transfer_table(svg.children[6], t));
}

TEST(FilterPrimitives, LightingValues) {
  const Document doc = parse_document(
      "<svg><feDistantLight azimuth=\"90\" elevation=\"0\"/>"
      "<feDiffuseLighting style=\"lighting-color: red\" lighting-color=\"blue\"/>"
      "<feDiffuseLighting lighting-color=\"currentColor\"/>"
      "<feDiffuseLighting lighting-color=\"currentColor\" color=\"lime\"/></svg>");
  const Node& svg = doc.root.children[0];
  // Azimuth 90 points along positive y, and elevation 0 keeps the light in the plane of the image.
  const gfx::Point3 d = distant_light_direction(svg.children[0]);
  EXPECT_NEAR(d.x, 0, 1e-12);
  EXPECT_NEAR(d.y, 1, 1e-12);
  // The style declaration wins over the attribute.
  EXPECT_EQ(lighting_color(svg.children[1]), 0xFFFF0000u);
  // currentColor is the primitive's colour property, black by default.
  EXPECT_EQ(lighting_color(svg.children[2]), 0xFF000000u);
  EXPECT_EQ(lighting_color(svg.children[3]), 0xFF00FF00u);
  FilterState st;
  st.primitive_units_bbox = true;
  st.bbox = clip_mask_filter_box(10, 20, 310, 420);
  // With bounding box units the fractions are laid over the 300 by 400 box: 10 + 150 = 160 and 20
  // + 200 = 220. The height is scaled by the box diagonal over the root of two, 500 / 1.414, or
  // about 353.6.
  const gfx::Point3 p = light_point(0.5, 0.5, 1, st);
  EXPECT_DOUBLE_EQ(p.x, 160);
  EXPECT_DOUBLE_EQ(p.y, 220);
  EXPECT_NEAR(p.z, 500 / std::sqrt(2.0), 1e-9);
}

// The effect name is trimmed and read without regard to case. The amount defaults to 0.35 and is
// held to 0..1; the cell defaults to 6 and is at least 1. A filter without the attribute has no
// effect and is not unsupported, unlike one with an unknown name.
TEST(ShaderEffects, SettingsAndClamps) {
  struct Case {
    const char* attrs;
    ShaderEffectKind kind;
    double amount, cell;
    bool unsupported;
  };
  const Case cases[] = {
      {"data-norv-sksl=\"Duotone \"", ShaderEffectKind::duotone, 0.35, 6, false},
      {"data-norv-sksl=\"grain\" data-norv-sksl-amount=\"2\"", ShaderEffectKind::grain, 1, 6, false},
      {"data-norv-sksl=\"grain\" data-norv-sksl-amount=\"-1\"", ShaderEffectKind::grain, 0, 6, false},
      {"data-norv-sksl=\"halftone\" data-norv-sksl-cell=\"0.5\"", ShaderEffectKind::halftone, 0.35, 1, false},
      {"data-norv-sksl=\"sepia\"", ShaderEffectKind::none, 0.35, 6, true},
      {"", ShaderEffectKind::none, 0.35, 6, false},
  };
  for (const Case& c : cases) {
    const Document doc = parse_document(std::string("<svg><filter ") + c.attrs + "/></svg>");
    std::uint8_t unsupported = 0;
    const ShaderEffectSettings s = read_shader_effect(*find_elem(doc.root, "filter"), unsupported);
    EXPECT_EQ(s.kind, c.kind) << c.attrs;
    EXPECT_DOUBLE_EQ(s.params.amount, c.amount) << c.attrs;
    EXPECT_DOUBLE_EQ(s.params.cell, c.cell) << c.attrs;
    EXPECT_EQ(unsupported != 0, c.unsupported) << c.attrs;
  }
}

// ---------------------------------------------------------------------------
// Drawn results

TEST(FilterDrawing, FloodOpacityHalfGivesAlpha128) {
  // The region is exactly the rectangle's box, 10..60, and the flood fills it in place of the
  // blue. sRGB is set so that no colour conversion can move the values. Half of 255 rounds to 128.
  const auto r = test::render_text(
      svg100("<filter id=\"f\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color-interpolation-filters=\"sRGB\">"
             "<feFlood flood-color=\"red\" flood-opacity=\"50%\"/></filter>"
             "<rect x=\"10\" y=\"10\" width=\"50\" height=\"50\" fill=\"blue\" filter=\"url(#f)\"/>"),
      100);
  ASSERT_TRUE(r.image);
  EXPECT_EQ(clip_mask_filter_pixel(r, 30, 30), 0x80FF0000u);
  EXPECT_EQ(clip_mask_filter_pixel(r, 70, 70), 0u);  // outside the region
  EXPECT_EQ(r.stats.filters, 1);
}

TEST(FilterDrawing, FloodColourKeepsItsValueInLinearSpace) {
  // The default linearRGB space converts the flood colour in and out again.
  const auto r = test::render_text(
      svg100("<filter id=\"f\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"><feFlood flood-color=\"#20a040\"/></filter>"
             "<rect x=\"10\" y=\"10\" width=\"50\" height=\"50\" filter=\"url(#f)\"/>"),
      100);
  // Going to linear light and back costs a few levels. The darkest channel gets the widest
  // tolerance, as a step in linear light covers more sRGB levels there.
  const gfx::Color c = clip_mask_filter_pixel(r, 30, 30);
  EXPECT_NEAR(static_cast<int>(gfx::ColorGetR(c)), 0x20, 3);
  EXPECT_NEAR(static_cast<int>(gfx::ColorGetG(c)), 0xa0, 2);
  EXPECT_NEAR(static_cast<int>(gfx::ColorGetB(c)), 0x40, 2);
}

// The effect maps a colour to its weighted lightness at full opacity, so a grey stays itself. Pure
// red gives 0.2126 * 255, about 54, in each channel.
TEST(FilterDrawing, DuotoneOfGreyIsGrey) {
  const auto r = test::render_text(
      svg100("<filter id=\"d\" data-norv-sksl=\"duotone\"/>"
             "<rect x=\"10\" y=\"10\" width=\"50\" height=\"50\" fill=\"#808080\" filter=\"url(#d)\"/>"
             "<rect x=\"70\" y=\"10\" width=\"20\" height=\"20\" fill=\"#ff0000\" filter=\"url(#d)\"/>"),
      100);
  EXPECT_EQ(clip_mask_filter_pixel(r, 30, 30), 0xFF808080u);
  const gfx::Color red = clip_mask_filter_pixel(r, 80, 20);  // pure red weighs 0.2126
  EXPECT_NEAR(static_cast<int>(gfx::ColorGetR(red)), 54, 1);
  EXPECT_EQ(gfx::ColorGetR(red), gfx::ColorGetG(red));
}

TEST(FilterDrawing, UnsupportedPrimitiveCountsAndDrawsInput) {
  const auto r = test::render_text(
      svg100("<filter id=\"b\"><feUnheardOf in=\"SourceGraphic\"/></filter>"
             "<rect x=\"10\" y=\"10\" width=\"50\" height=\"50\" fill=\"#3366cc\" filter=\"url(#b)\"/>"),
      100);
  // count on a map tells whether the key is there, not how often the primitive was met.
  EXPECT_EQ(r.stats.unresolved.count("filter-primitive"), 1u);
  const gfx::Color c = clip_mask_filter_pixel(r, 30, 30);
  EXPECT_NEAR(static_cast<int>(gfx::ColorGetB(c)), 0xcc, 1);
  EXPECT_NEAR(static_cast<int>(gfx::ColorGetG(c)), 0x66, 1);
}

// The mask's luminance becomes the alpha. The grey gives 128, so the luminance is taken from the
// sRGB value; in linear light it would be about 55. A reference to an element that is not a mask
// counts as unresolved, and the mask total of 4 covers the four real ones.
TEST(MaskDrawing, WhiteBlackGreyAndFailures) {
  const auto r = test::render_text(
      svg100("<mask id=\"w\"><rect width=\"100\" height=\"100\" fill=\"white\"/></mask>"
             "<mask id=\"k\"><rect width=\"100\" height=\"100\" fill=\"black\"/></mask>"
             "<mask id=\"g\"><rect width=\"100\" height=\"100\" fill=\"#808080\"/></mask>"
             "<mask id=\"self\"><rect width=\"100\" height=\"100\" fill=\"white\" mask=\"url(#self)\"/></mask>"
             "<linearGradient id=\"lg\"/>"
             "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"red\" mask=\"url(#w)\"/>"
             "<rect x=\"25\" y=\"0\" width=\"20\" height=\"20\" fill=\"red\" mask=\"url(#k)\"/>"
             "<rect x=\"50\" y=\"0\" width=\"20\" height=\"20\" fill=\"red\" mask=\"url(#g)\"/>"
             "<rect x=\"0\" y=\"50\" width=\"20\" height=\"20\" fill=\"red\" mask=\"url(#self)\"/>"
             "<rect x=\"25\" y=\"50\" width=\"20\" height=\"20\" fill=\"red\" mask=\"url(#lg)\"/>"),
      100);
  EXPECT_EQ(clip_mask_filter_pixel(r, 10, 10), 0xFFFF0000u);
  EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 35, 10)), 0u);
  EXPECT_NEAR(static_cast<int>(gfx::ColorGetA(clip_mask_filter_pixel(r, 60, 10))), 128, 1);
  EXPECT_EQ(clip_mask_filter_pixel(r, 10, 60), 0xFFFF0000u);  // inner recursive use drew unmasked
  EXPECT_EQ(clip_mask_filter_pixel(r, 35, 60), 0xFFFF0000u);  // unresolved: unmasked
  EXPECT_EQ(r.stats.unresolved.at("mask-recursive"), 1);
  EXPECT_EQ(r.stats.unresolved.at("mask-unresolved"), 1);
  EXPECT_EQ(r.stats.masks, 4);
}

TEST(MaskDrawing, DefaultRegionCoversTenPercentAround) {
  // A 50-unit box: the region reaches 5 units beyond each side.
  const auto r = test::render_text(
      svg100("<mask id=\"m\"><rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" fill=\"white\"/></mask>"
             "<g mask=\"url(#m)\"><rect x=\"25\" y=\"25\" width=\"50\" height=\"50\" fill=\"none\" stroke=\"black\" "
             "stroke-width=\"16\"/></g>"),
      100);
  EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 22, 50)), 255u);  // inside 20..80
  EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 18, 50)), 0u);    // stroke beyond the region
}

// Shapes in a clip path add up, and each is filled by its own rule, so one even-odd rectangle on
// top of another does not cut out their overlap. The half-width clip in box units covers 0..20 of
// the 40-wide rectangle. An empty clip is still a clip and is counted.
TEST(ClipDrawing, RulesUnitsAndEmptyClip) {
  const auto r = test::render_text(
      svg100("<clipPath id=\"c\"><rect x=\"0\" y=\"0\" width=\"30\" height=\"30\"/>"
             "<rect x=\"15\" y=\"15\" width=\"30\" height=\"30\"/></clipPath>"
             "<clipPath id=\"e\"><rect x=\"0\" y=\"0\" width=\"30\" height=\"30\"/>"
             "<rect x=\"15\" y=\"15\" width=\"30\" height=\"30\" style=\"clip-rule:evenodd\"/></clipPath>"
             "<clipPath id=\"b\" clipPathUnits=\"objectBoundingBox\"><rect width=\"0.5\" height=\"1\"/></clipPath>"
             "<clipPath id=\"none\"/>"
             "<rect width=\"50\" height=\"50\" fill=\"black\" clip-path=\"url(#c)\"/>"
             "<rect x=\"50\" width=\"50\" height=\"50\" fill=\"black\" clip-path=\"url(#e)\" "
             "transform=\"translate(0 0)\"/>"
             "<rect x=\"0\" y=\"60\" width=\"40\" height=\"30\" fill=\"black\" clip-path=\"url(#b)\"/>"
             "<rect x=\"60\" y=\"60\" width=\"30\" height=\"30\" fill=\"black\" clip-path=\"url(#none)\"/>"),
      100);
  EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 20, 20)), 255u);  // overlap kept under nonzero
  EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 40, 40)), 255u);
  EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 40, 5)), 0u);
  // The second rect is drawn at x 50..100 but its clip sits at 0..45: nothing.
  EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 60, 20)), 0u);
  EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 10, 75)), 255u);  // left half of the box
  EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 30, 75)), 0u);
  EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 75, 75)), 0u);  // empty clip: everything clipped away
  EXPECT_EQ(r.stats.clips, 4);
}

// A group's bounding box, which objectBoundingBox clips are laid over, holds
// only what the group draws: hidden children and definitions inside it count
// for nothing.
TEST(ClipDrawing, GroupBoxLeavesOutHiddenChildrenAndDefinitions) {
  for (const char* hidden : {"<rect width='100' height='100' display='none'/>",
                             "<rect width='100' height='100' style='display: none'/>",
                             "<defs><rect width='100' height='100'/></defs>",
                             "<clipPath id='unused'><rect width='100' height='100'/></clipPath>"}) {
    // The visible rectangle is 40..80, so half of the box ends at 60: 55 shows and 65 does not. If
    // the 100 by 100 rectangle counted, the half would end at 50 and 55 would be clipped too.
    const auto r = test::render_text(
        svg100(std::string("<clipPath id='b' clipPathUnits='objectBoundingBox'><rect width='0.5' height='1'/>"
                           "</clipPath><g clip-path='url(#b)'>") +
               hidden + "<rect x='40' y='40' width='40' height='40' fill='black'/></g>"),
        100);
    EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 55, 60)), 255u) << hidden;  // left half of 40..80
    EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 65, 60)), 0u) << hidden;
  }
}

// clip-path as a CSS basic shape, laid over the element's stroke box unless
// another box is named; a value that is not one leaves the element unclipped.
TEST(ClipDrawing, BasicShapes) {
  // The pixels under "in" must be opaque and those under "out" fully transparent. The rectangle is
  // 20..80, and its stroke width of 20 widens the stroke box only where a stroke is painted.
  struct Case {
    const char* clip;
    const char* stroke;
    std::vector<std::pair<int, int>> in, out;
  } cases[] = {
      {"circle()", "none", {{50, 50}, {50, 22}}, {{23, 23}, {77, 77}}},  // radius 30 about (50, 50)
      {"circle(10 at 30 30)", "none", {{50, 50}, {58, 50}}, {{62, 50}, {30, 30}}},  // from the box corner
      {"circle(25%) fill-box", "none", {{50, 50}, {62, 50}}, {{68, 50}, {50, 32}}},  // 25% of 60: 15
      {"ellipse(closest-side 10px)", "none", {{25, 50}, {50, 58}}, {{50, 62}, {50, 38}}},
      {"inset(10 20)", "none", {{45, 35}, {55, 65}}, {{35, 50}, {65, 50}, {50, 25}}},
      // The stroke box (10..90 with a 20-wide stroke) gives a radius of 40.
      {"circle() stroke-box", "blue", {{50, 13}}, {{15, 15}}},
      {"circle() fill-box", "blue", {{50, 25}}, {{50, 13}}},
      {"circle(", "none", {{21, 21}, {79, 79}}, {}},
      {"square()", "none", {{21, 21}, {79, 79}}, {}},
  };
  // For the last two rows the pixels lie near the corners, where a circle would have cut them off;
  // there they show that the value was ignored.
  for (const Case& c : cases) {
    const auto r = test::render_text(svg100(std::string("<rect x='20' y='20' width='60' height='60' fill='black' "
                                                        "stroke-width='20' stroke='") +
                                            c.stroke + "' clip-path='" + c.clip + "'/>"),
                                     100);
    for (auto [x, y] : c.in)
      EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, x, y)), 255u) << c.clip << " at " << x << "," << y;
    for (auto [x, y] : c.out)
      EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, x, y)), 0u) << c.clip << " at " << x << "," << y;
  }
}

// A clip path that is found but encloses no area hides the element. That differs from an unusable
// value, which leaves the element unclipped.
TEST(ClipDrawing, EmptyClipsHideEverything) {
  struct Case {
    const char* name;
    const char* defs;
  };
  const Case cases[] = {
      {"no children", "<clipPath id=\"c\"/>"},
      {"only a group", "<clipPath id=\"c\"><g/></clipPath>"},
      {"a shape without area", "<clipPath id=\"c\"><rect width=\"0\" height=\"50\"/></clipPath>"},
      {"clipped by an empty clip", "<clipPath id=\"e\"/><clipPath id=\"c\" clip-path=\"url(#e)\">"
                                   "<rect width=\"100\" height=\"100\"/></clipPath>"},
      {"empty clip first, a shape clipped by it",
       "<clipPath id=\"e\"/><clipPath id=\"c\"><rect width=\"100\" height=\"100\" clip-path=\"url(#e)\"/>"
       "</clipPath>"},
      {"text of blanks only", "<clipPath id=\"c\"><text x=\"10\" y=\"50\">   </text></clipPath>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = test::render_text(
        svg100(std::string(c.defs) + "<rect width=\"100\" height=\"100\" fill=\"black\" clip-path=\"url(#c)\"/>"),
        100);
    ASSERT_TRUE(r.image);
    // Two points near opposite corners and one in the middle, so a clip that failed in just one
    // part of the image would also be noticed.
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{50, 50}, std::pair{95, 95}})
      EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, x, y)), 0u) << x << "," << y;
  }
}

TEST(ClipDrawing, TextClipsByItsGlyphOutlines) {
  // Two full-block glyphs (each a filled rectangle) at 40 px cover about
  // x 10..65, y 40..79; smaller type or no text at all would not reach the
  // middle of the pair.
  const char* blocks = "\u2588\u2588";
  struct Case {
    const char* name;
    std::string defs;
  };
  // The font reaches the text by a different way in each row: on the text itself, from an ancestor
  // of the clip path, or from the use that refers to it. In the last row the clip path lies inside
  // the group that it clips.
  const Case cases[] = {
      {"text in the clip path",
       std::string("<clipPath id=\"c\"><text x=\"10\" y=\"70\" font-family=\"DejaVu Sans\" font-size=\"40\">") +
           blocks + "</text></clipPath>"},
      {"font inherited from the clip path's ancestors",
       std::string("<g font-family=\"DejaVu Sans\" style=\"font-size:40px\"><clipPath id=\"c\">"
                   "<text x=\"10\" y=\"70\">") +
           blocks + "</text></clipPath></g>"},
      {"text reached through a use",
       std::string("<defs><text id=\"t\" x=\"10\" y=\"70\">") + blocks +
           "</text></defs><clipPath id=\"c\"><use xlink:href=\"#t\" font-family=\"DejaVu Sans\" "
           "font-size=\"40\"/></clipPath>"},
      {"a clipping mask made with text on top (the clip path inside the group)",
       std::string("<g clip-path=\"url(#c)\"><clipPath id=\"c\"><text x=\"10\" y=\"70\" "
                   "font-family=\"DejaVu Sans\" font-size=\"40\">") +
           blocks + "</text></clipPath><rect width=\"100\" height=\"100\" fill=\"black\"/></g>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = test::render_text(
        svg100(c.defs + "<rect width=\"100\" height=\"100\" fill=\"black\" clip-path=\"url(#c)\"/>"), 100);
    ASSERT_TRUE(r.image);
    // The first two pixels lie in the right and the left glyph of the pair; the other three lie
    // just outside it on three sides.
    EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 50, 50)), 255u) << "inside the glyphs";
    EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 20, 60)), 255u) << "inside the glyphs";
    EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 90, 50)), 0u) << "right of the glyphs";
    EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 50, 10)), 0u) << "above the glyphs";
    EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 5, 50)), 0u) << "left of the glyphs";
    // Text in a clip path supplies outlines only, so it must not be counted as drawn text.
    EXPECT_EQ(r.stats.text_runs, 0) << "the clip text is not drawn";
  }
}

TEST(ClipDrawing, DeepNestingInsideAClipPathIsNotFollowed) {
  // 50 000 nested groups inside a clip path: only shapes, texts and uses of
  // them clip, so the nesting is never walked (no recursion, no crash) and
  // the rect at its bottom does not count: nothing shows.
  for (const int depth : {3, 50000}) {
    SCOPED_TRACE(depth);
    std::string nest;
    for (int i = 0; i < depth; ++i) nest += "<g>";
    nest += "<rect width=\"50\" height=\"50\"/>";
    for (int i = 0; i < depth; ++i) nest += "</g>";
    const auto r = test::render_text(
        svg100("<clipPath id=\"c\">" + nest + "</clipPath>"
               "<rect width=\"100\" height=\"100\" fill=\"black\" clip-path=\"url(#c)\"/>"),
        100);
    ASSERT_TRUE(r.image);
    EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 25, 25)), 0u);
    EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 75, 75)), 0u);
  }
}

TEST(ClipDrawing, UseLoopsInsideAClipPathEnd) {
  // The use refers to the group that holds the clip path itself, so following it would lead back
  // here without end. The loop is cut and the plain rectangle beside it still clips, leaving 0..50
  // visible.
  const auto r = test::render_text(
      svg100("<g id=\"loop\"><clipPath id=\"c\"><use xlink:href=\"#loop\"/><rect width=\"50\" height=\"50\"/>"
             "</clipPath></g><rect width=\"100\" height=\"100\" clip-path=\"url(#c)\"/>"),
      100);
  ASSERT_TRUE(r.image);
  EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 25, 25)), 255u);
  EXPECT_EQ(gfx::ColorGetA(clip_mask_filter_pixel(r, 75, 75)), 0u);
}

// ---------------------------------------------------------------------------
// Reference images and the differential check

struct ClipMaskFilterRefCase {
  const char* fixture;  // under tests/data/scene/render2/
  bool rsvg;            // plain enough to agree with rsvg-convert
};

// Each entry is compared with a reference image, and those marked true are also compared with
// rsvg-convert. A new entry needs an .svg fixture and a .png reference of the same name.
const ClipMaskFilterRefCase kRefCases[] = {
    {"clip_union", true},
    {"clip_evenodd", false},  // each shape clips with its own rule; rsvg fills them as one path
    {"clip_use", true},
    {"clip_bbox_units", true},
    {"clip_nested", false},  // clip-path on a clipPath, which rsvg ignores
    {"clip_empty", true},    // a clip path without area hides the element
    {"clip_child_clip", false},  // clip-path on a shape inside a clipPath, which rsvg ignores
    {"mask_luminance", true},
    {"mask_units", true},
    {"mask_gradient", true},
    {"filter_blur", true},
    {"filter_offset_flood", true},
    {"filter_composite", true},
    {"filter_color_matrix", true},
    {"filter_component_transfer", true},
    {"filter_merge_tile", true},
    {"filter_morphology", true},
    {"filter_convolve", false},
    {"filter_turbulence", true},
    {"filter_turbulence_stitch", false},
    {"filter_displacement", false},  // the map is converted into the colour space of `in`
    {"filter_lighting", true},
    {"filter_drop_shadow", false},
    {"filter_region", true},
    {"filter_colorspace", true},
    {"effect_duotone", false},
};

class Render2Reference : public ::testing::TestWithParam<ClipMaskFilterRefCase> {};

// The per-channel tolerance is small, since the reference is meant to show this renderer's own
// output; the comparison with rsvg-convert allows far more.
TEST_P(Render2Reference, MatchesGolden) {
  const ClipMaskFilterRefCase& c = GetParam();
  const std::string svg = read_bytes(data_path(std::string("scene/render2/") + c.fixture + ".svg"));
  const test::Rendered r = test::render_text(svg, 100, true);
  ASSERT_TRUE(r.image);
  EXPECT_TRUE(tavelle::test::matches_golden(*r.image, std::string("scene/render2/") + c.fixture + ".png", 2));
}

// Runs a shell command and takes exit status 0 as found; the output is discarded to keep the test
// log quiet.
bool have_rsvg() { return std::system("command -v rsvg-convert >/dev/null 2>&1") == 0; }

// The fixture name becomes part of the test name, so it must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Render2Reference, ::testing::ValuesIn(kRefCases),
                         [](const ::testing::TestParamInfo<ClipMaskFilterRefCase>& i) { return std::string(i.param.fixture); });

// The cases a second renderer draws alike.
std::vector<ClipMaskFilterRefCase> comparable_ref_cases() {
  // Filtering the list here means that the excluded fixtures do not appear as tests at all,
  // instead of being reported as skipped.
  std::vector<ClipMaskFilterRefCase> out;
  for (const ClipMaskFilterRefCase& c : kRefCases)
    if (c.rsvg) out.push_back(c);
  return out;
}

// A class of its own, because cases are attached per test suite and this one takes the shorter
// list.
class Render2VsRsvg : public ::testing::TestWithParam<ClipMaskFilterRefCase> {};

TEST_P(Render2VsRsvg, AgreesWithRsvg) {
  const ClipMaskFilterRefCase& c = GetParam();
  // Comes before the other steps, so a machine without the tool reports a skip and not a failure.
  if (!have_rsvg()) GTEST_SKIP() << "rsvg-convert is not installed";
  tavelle::test::TempDir dir;
  const std::filesystem::path in = data_path(std::string("scene/render2/") + c.fixture + ".svg");
  const std::filesystem::path out = dir / "rsvg.png";
  // The width matches the one used for our own rendering, since the two images are compared pixel
  // by pixel. The quotes keep paths with blanks in one piece.
  const std::string cmd = "rsvg-convert -w 100 -b white -o '" + out.string() + "' '" + in.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto theirs = gfx::DecodeImage(read_bytes(out));
  // Both layers need checking: whether decoding gave a result, and whether that result holds an
  // image.
  ASSERT_TRUE(theirs && *theirs);
  const test::Rendered ours = test::render_text(read_bytes(in), 100, true);
  ASSERT_TRUE(ours.image);
  // Edges, blur kernels and 8-bit rounding differ a little; areas must agree.
  const tavelle::test::ImageDiff d = tavelle::test::compare_images(**theirs, *ours.image, 24);
  // Two percent of the area: 200 pixels for a 100 by 100 image.
  const int allowed = ours.image->width() * ours.image->height() / 50;
  EXPECT_LE(d.differing_pixels, allowed) << c.fixture << " max delta " << d.max_delta;
  // Reached only when the limit has already been exceeded, so differences within it are never put
  // to the second comparison.
  if (d.differing_pixels > allowed) {
    EXPECT_TRUE(tavelle::test::images_match(**theirs, *ours.image, 24, std::string("rsvg2_") + c.fixture));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Render2VsRsvg, ::testing::ValuesIn(comparable_ref_cases()),
                         [](const ::testing::TestParamInfo<ClipMaskFilterRefCase>& i) { return std::string(i.param.fixture); });

}  // namespace
}  // namespace svgscene
