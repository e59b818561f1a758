/*
 * Checks the commands that recolour a selection by shifting HSL values, converting to grayscale,
 * inverting, or blending between two end colours, together with the parsing and shifting helpers.
 * The commands take node ids, rewrite plain fill and stroke colours as #RRGGBB, and pass over none
 * and url() paints. What they did comes back as counts in a RecolorResult. A request that would
 * alter nothing is refused and leaves no undo step.
 */
#include "scene/paint/color_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "tests/scene/core/scene_test_util.h"
#include "tests/scene/paint/paint_command_test_util.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::node_of;
using test::run_undoable;
using test::run_unchanged;

using test::attr;

// Digit runs far beyond 32 bits must read as very large values, not wrap to
// something small or negative; the writer then clamps them.
TEST(ParseColor, LongRgbComponentsSaturate) {
  // The first run of digits exceeds even 64 bits, and the second is 2 to the power 32, which would
  // wrap to 0. The third is long only through leading zeros, so length alone must not saturate it:
  // it reads as 12, hex 0C.
  const auto c = parse_color("rgb(99999999999999999999,4294967296,00000000000000000000012)");
  ASSERT_TRUE(c.has_value());
  EXPECT_GT(c->r, 255);
  EXPECT_GT(c->g, 255);
  EXPECT_EQ(c->b, 12);
  EXPECT_EQ(format_rgb_color(*c), "#FFFF0C");
}

TEST(AdjustHsl, KnownShifts) {
  // Parameters are hue in degrees, then saturation and lightness. Hue wraps around the circle: 480
  // acts like 120, and -30 like 330, where blue is 127.5 and rounds up to hex 80. Removing all
  // saturation from red leaves its 50% lightness, the same 80 in each channel.
  struct Case {
    const char* in;
    AdjustParams p;
    const char* out;
  } cases[] = {
      {"#FF0000", {120, 0, 0}, "#00FF00"},  {"#FF0000", {0, -100, 0}, "#808080"},
      {"#123456", {0, 0, 100}, "#FFFFFF"},  {"#FF0000", {-30, 0, 0}, "#FF0080"},
      {"#FF0000", {480, 0, 0}, "#00FF00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_rgb_color(adjust_hsl(*parse_color(c.in), c.p)), c.out) << c.in;
}

TEST(ColorCommands, AdjustRewritesPlainColoursOnlyAndUndoes) {
  // The first rect pairs a plain fill with a gradient stroke, each with a swatch link. The second
  // has the fill attribute none and red in its style, and adds nothing to the counts.
  Scene s(parse_document(
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"a\" fill=\"#FF0000\" se:fill-swatch=\"S\" "
      "stroke=\"url(#g)\" se:stroke-swatch=\"T\"/><rect id=\"b\" style=\"fill:red\" fill=\"none\"/></svg>"));
  RecolorResult r;
  run_undoable(s, "Adjust Colors", [&] {
    r = adjust_colors(s, {nid_of(s, "a"), nid_of(s, "b")}, {120, 0, 0});
  });
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(attr(s, "a", "fill"), "#00FF00");
  // The swatch link goes because the fill no longer has the swatch's colour. The stroke was not
  // touched, so its link stays.
  EXPECT_EQ(attr(s, "a", "fill-swatch"), "<absent>");
  EXPECT_EQ(attr(s, "a", "stroke-swatch"), "T");
  EXPECT_EQ(r.paintsChanged, 1);
  EXPECT_EQ(r.changed, 1);
}

TEST(ColorCommands, ElementReachedTwiceIsRecolouredOnce) {
  Scene s(parse_document(
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"g\"><rect id=\"a\" fill=\"#FF8000\"/></g></svg>"));
  RecolorResult r;
  // The rect is reached through the group, directly, and through the group again. Inversion undoes
  // itself, so an even number of passes would bring back FF8000; one pass gives 255 - 128 = 127,
  // hex 7F.
  run_undoable(s, "Invert Colors", [&] {
    r = filter_colors(s, {nid_of(s, "g"), nid_of(s, "a"), nid_of(s, "g")}, ColorFilter::invert);
  });
  EXPECT_EQ(attr(s, "a", "fill"), "#007FFF");
  EXPECT_EQ(r.paintsChanged, 1);
  EXPECT_EQ(r.changed, 1);
}

TEST(ColorCommands, RefusalsLeaveNoStep) {
  Scene s(parse_document("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"a\" fill=\"#808080\"/>"
                         "<text id=\"t\"><tspan fill=\"red\">x</tspan></text></svg>"));
  run_unchanged(s, [&] {
    // A shift of zero in all three values is refused before it can create an empty step.
    const auto zero = adjust_colors(s, {nid_of(s, "a")}, {0, 0, 0});
    EXPECT_FALSE(zero.ok);
    EXPECT_EQ(zero.label, "");
    // The fill is already gray, so the conversion gives the same colour and counts as nothing to
    // do.
    EXPECT_FALSE(filter_colors(s, {nid_of(s, "a")}, ColorFilter::grayscale).ok);
    EXPECT_FALSE(filter_colors(s, {nid_of(s, "t")}, ColorFilter::invert).ok);  // tspans not visited
    EXPECT_FALSE(filter_colors(s, {12345}, ColorFilter::invert).ok);
  });
}

TEST(ColorCommands, GrayscaleAndInvertValues) {
  Scene s(parse_document("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"a\" fill=\"#FF0000\"/>"
                         "<rect id=\"b\" fill=\"url(#g)\" stroke=\"blue\"/></svg>"));
  run_undoable(s, "Convert to Grayscale", [&] { (void)filter_colors(s, {nid_of(s, "a")}, ColorFilter::grayscale); });
  // Red turns into 54, hex 36, in each channel. This fits the usual luminance weight for red:
  // 0.2126 * 255 is about 54.2.
  EXPECT_EQ(attr(s, "a", "fill"), "#363636");
  run_undoable(s, "Invert Colors", [&] { (void)filter_colors(s, {nid_of(s, "b")}, ColorFilter::invert); });
  EXPECT_EQ(attr(s, "b", "fill"), "url(#g)");
  EXPECT_EQ(attr(s, "b", "stroke"), "#FFFF00");
}

TEST(ColorCommands, BlendHorizontallyAndFrontToBack) {
  // The rects are centred at 100, 0 and 50 in document order, so sorting by position and sorting
  // by document order choose different ends.
  const std::string doc =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"c\" x=\"95\" width=\"10\" height=\"10\" fill=\"#FFFFFF\"/>"
      "<rect id=\"a\" x=\"-5\" width=\"10\" height=\"10\" fill=\"#000000\"/>"
      "<rect id=\"b\" x=\"45\" width=\"10\" height=\"10\" fill=\"#123456\"/></svg>";
  Scene s(parse_document(doc));
  const std::vector<std::uint64_t> ids{nid_of(s, "a"), nid_of(s, "b"), nid_of(s, "c")};
  EXPECT_TRUE(can_blend_colors(s, ids, BlendAxis::horizontal));
  RecolorResult r;
  run_undoable(s, "Blend Horizontally", [&] { r = blend_colors(s, ids, BlendAxis::horizontal); });
  // Left to right the ends are black and white with this rect halfway, so each channel is 127.5
  // and rounds up to 128, hex 80.
  EXPECT_EQ(attr(s, "b", "fill"), "#808080");
  // Only the middle rect is rewritten; the two ends supply the colours and keep them.
  EXPECT_EQ(r.paintsChanged, 1);
  EXPECT_EQ(r.changed, 1);

  // A fresh scene is needed, since the first blend has already changed the middle colour.
  Scene f(parse_document(doc));
  run_undoable(f, "Blend Front to Back", [&] {
    (void)blend_colors(f, {nid_of(f, "a"), nid_of(f, "b"), nid_of(f, "c")}, BlendAxis::front_to_back);
  });
  // Document order c, a, b: c and b are the ends.
  EXPECT_EQ(attr(f, "a", "fill"), "#899AAB");
}

TEST(ColorCommands, BlendNeedsThreeReadableColours) {
  Scene s(parse_document("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"a\" fill=\"#000\"/>"
                         "<rect id=\"b\" fill=\"none\"/><rect id=\"c\" fill=\"#fff\"/></svg>"));
  const std::vector<std::uint64_t> ids{nid_of(s, "a"), nid_of(s, "b"), nid_of(s, "c")};
  // The rect with fill none offers no colour, which leaves two. Blending needs two ends and at
  // least one object between them, so the plain pair fails as well.
  EXPECT_FALSE(can_blend_colors(s, ids, BlendAxis::front_to_back));
  EXPECT_FALSE(can_blend_colors(s, {nid_of(s, "a"), nid_of(s, "c")}, BlendAxis::front_to_back));
  run_unchanged(s, [&] { EXPECT_FALSE(blend_colors(s, ids, BlendAxis::front_to_back).ok); });
}

}  // namespace
}  // namespace svgscene
