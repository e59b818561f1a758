// Text elements drawn through the scene renderer: reference images (and a
// look beside rsvg-convert), statistics, text on a path and its fallbacks,
// gradient boxes, opacity layers, writing modes and non-scaling strokes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "gfx/codec.h"
#include "render_test_util.h"
#include "scene/path/move_geometry.h"
#include "scene/render/text_outlines.h"
#include "tests/support/image_compare.h"
#include "tests/support/test_fonts.h"
#include "tests/support/test_support.h"

namespace svgscene {
namespace {

namespace fs = std::filesystem;
using tavelle::test::data_path;

class TextRender : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(tavelle::test::test_font_manager(), nullptr); }
  static std::string doc(const std::string& body) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='200' "
           "height='100'>" +
           body + "</svg>";
  }
  static int unresolved(const RenderStats& s, const char* key) {
    auto it = s.unresolved.find(key);
    return it == s.unresolved.end() ? 0 : it->second;
  }
  // The box of the pixels whose alpha is above `faint` (0: any ink; x1, y1
  // inclusive). Sizes measured in whole pixels skip the faint fringe that
  // anti-aliasing and stem darkening leave beside an edge.
  struct Ink {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
  };
  static Ink ink_box(const gfx::Image& img, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1, unsigned faint = 0) {
    if (x1 < 0) x1 = img.width();
    if (y1 < 0) y1 = img.height();
    Ink b;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if ((img.getColor(x, y) >> 24) > faint) {
          b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
          b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
        }
    return b;
  }
  // Pixels of the image (premultiplied ARGB) whose alpha is above 0 in a box.
  static int inked(const gfx::Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if ((img.getColor(x, y) >> 24) != 0) ++n;
    return n;
  }
};

// ---------------------------------------------------------------------------
// Reference images

class TextReference : public TextRender, public ::testing::WithParamInterface<const char*> {};

TEST_P(TextReference, MatchesGolden) {
  const std::string name = GetParam();
  const std::string svg = tavelle::test::read_bytes(data_path("scene/text/" + name + ".svg"));
  const test::Rendered r = test::render_text(svg, 480, true);
  ASSERT_NE(r.image, nullptr);
  EXPECT_GE(r.stats.text_runs, 1);
  EXPECT_EQ(unresolved(r.stats, "text"), 0);
  EXPECT_TRUE(tavelle::test::matches_golden(*r.image, "scene/text/" + name + ".png", 2));
}

INSTANTIATE_TEST_SUITE_P(Text, TextReference, ::testing::Values("text_element", "text_on_path"));

// The straight-text document drawn by rsvg-convert over the same private
// fonts: glyph rasterisation differs in detail (hinting, anti-aliasing), so
// only gross disagreement fails: text in the wrong place, font or colour.
// (librsvg draws no textPath at all, so text on a path has no counterpart.)
TEST_F(TextRender, CloseToRsvg) {
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is not installed";
  const std::string name = "text_element";
  const fs::path in = data_path("scene/text/" + name + ".svg");
  tavelle::test::TempDir dir;
  const fs::path theirs = dir / "rsvg.png";
  const std::string cmd = "FONTCONFIG_FILE='" + data_path("fonts/fonts.conf").string() +
                          "' rsvg-convert -w 480 -b white -o '" + theirs.string() + "' '" + in.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto decoded = gfx::DecodeImage(tavelle::test::read_bytes(theirs));
  ASSERT_TRUE(decoded && *decoded);
  const gfx::Image& rsvg = **decoded;
  const test::Rendered ours = test::render_text(tavelle::test::read_bytes(in), 480, true);
  ASSERT_EQ(rsvg.width(), ours.image->width());
  ASSERT_EQ(rsvg.height(), ours.image->height());
  const tavelle::test::ImageDiff d = tavelle::test::compare_images(rsvg, *ours.image, 96);
  const int limit = rsvg.width() * rsvg.height() / 100;
  EXPECT_LE(d.differing_pixels, limit) << "max delta " << d.max_delta;
  if (d.differing_pixels > limit) {
    EXPECT_TRUE(tavelle::test::images_match(rsvg, *ours.image, 96, "rsvg_text_" + name));
  }
}

// ---------------------------------------------------------------------------
// Behaviour

// Filled glyphs are drawn with their edges pushed out a tenth of a device
// pixel beyond the outline (stem darkening); a translucent fill covers that
// band once; strokes keep their width.
TEST_F(TextRender, FilledGlyphEdgesArePushedOutATenthOfAPixel) {
  const std::string text = "<text id='t' x='20' y='80' font-family='DejaVu Sans' font-size='60'";
  const Document d = parse_document(doc(text + ">l</text>"));
  const Node* t = find_element_by_id(d.root, "t");
  ASSERT_NE(t, nullptr);
  const std::vector<OutlinePiece> pieces = text_outline_pieces(d.root, *t);
  ASSERT_EQ(pieces.size(), 1u);
  // Summed alpha across a row through the stem: its width in pixels.
  auto stem = [](const gfx::Image& img) {
    double sum = 0;
    for (int x = 0; x < img.width(); ++x) sum += (img.getColor(x, 60) >> 24) / 255.0;
    return sum;
  };
  const double outline = stem(*test::render_text(doc("<path d='" + pieces[0].d + "'/>"), 200).image);
  ASSERT_GT(outline, 4);
  // A tenth of a pixel on either side; anti-aliasing of so thin a band is
  // coarse, so the sum is only near it.
  const double solid = stem(*test::render_text(doc(text + ">l</text>"), 200).image);
  EXPECT_NEAR(solid, outline + 0.2, 0.1);
  // Half-transparent: the stem and its darkened edges at half strength.
  EXPECT_NEAR(stem(*test::render_text(doc(text + " fill-opacity='0.5'>l</text>"), 200).image), solid / 2, 0.02);
  // A stroke of the glyph is as wide as the same stroke of its outline.
  EXPECT_NEAR(stem(*test::render_text(doc(text + " fill='none' stroke='black'>l</text>"), 200).image),
              stem(*test::render_text(doc("<path fill='none' stroke='black' d='" + pieces[0].d + "'/>"), 200).image),
              0.01);
}

// Kerning carries across a change of face within one family (a bold V
// between regular A's), as it does within one face; faces of different
// families are not kerned against each other.
TEST_F(TextRender, KerningCrossesAChangeOfFaceInOneFamily) {
  auto width = [&](const std::string& v, const std::string& kerning) {
    const Ink b = ink_box(*test::render_text(doc("<text x='10' y='70' font-family='DejaVu Sans' font-size='50'" +
                                                 kerning + ">A" + v + "A</text>"),
                                             200)
                               .image,
                          0, 0, -1, -1, 64);
    return b.x1 - b.x0;
  };
  const std::string bold = "<tspan font-weight='bold'>V</tspan>";
  const int plain_kerned = width("V", ""), plain_loose = width("V", " font-kerning='none'");
  ASSERT_LT(plain_kerned, plain_loose - 3) << "the font kerns A and V";
  EXPECT_LT(width(bold, ""), width(bold, " font-kerning='none'") - 3);
  const std::string other = "<tspan font-family='Liberation Sans'>V</tspan>";
  EXPECT_EQ(width(other, ""), width(other, " font-kerning='none'"));
}

TEST_F(TextRender, StraightTextCountsOneRunAndNothingUnresolved) {
  const test::Rendered r = test::render_text(doc("<text x='10' y='50' font-size='30'>Hi<tspan>!</tspan></text>"), 200);
  EXPECT_EQ(r.stats.text_runs, 1);
  EXPECT_EQ(r.stats.unresolved_total, 0);
  EXPECT_GT(inked(*r.image, 10, 20, 60, 52), 50);
  EXPECT_EQ(inked(*r.image, 100, 0, 200, 100), 0);
}

TEST_F(TextRender, VerticalWritingModesRunDown) {
  for (const char* mode : {"tb", "tb-rl", "vertical-rl"}) {
    const test::Rendered r = test::render_text(
        doc(std::string("<text x='100' y='10' font-size='20' writing-mode='") + mode + "'>Text</text>"), 200);
    const Ink box = ink_box(*r.image);
    ASSERT_FALSE(box.empty()) << mode;
    EXPECT_GT(box.y1 - box.y0, 2 * (box.x1 - box.x0)) << mode;
    EXPECT_NEAR((box.x0 + box.x1) / 2.0, 100, 6) << mode;  // on the column's central baseline
    EXPECT_EQ(unresolved(r.stats, "text-advanced"), 0) << mode;
  }
  // The mode is inherited; lr and lr-tb stay horizontal.
  const test::Rendered inherited =
      test::render_text(doc("<g writing-mode='tb'><text x='100' y='10' font-size='20'>Text</text></g>"), 200);
  const Ink box = ink_box(*inherited.image);
  EXPECT_GT(box.y1 - box.y0, 2 * (box.x1 - box.x0));
  const test::Rendered plain =
      test::render_text(doc("<text x='10' y='50' font-size='30' writing-mode=' LR-TB '>Hi</text>"), 200);
  const test::Rendered none = test::render_text(doc("<text x='10' y='50' font-size='30'>Hi</text>"), 200);
  EXPECT_TRUE(tavelle::test::images_match(*plain.image, *none.image, 0, "writing_mode"));
}

TEST_F(TextRender, TextBeforeAndAfterAPathFlowsAroundIt) {
  const std::string path = "<path id='p' d='M10 80 L190 80' fill='none'/>";
  const test::Rendered r = test::render_text(
      doc(path + "<text x='10' y='30' font-size='20'>before<textPath href='#p' startOffset='50%'>On</textPath>"
                 "after</text>"),
      200);
  EXPECT_EQ(r.stats.text_runs, 1);
  EXPECT_GT(inked(*r.image, 10, 10, 70, 32), 30);    // before, at the text's x and y
  EXPECT_GT(inked(*r.image, 100, 60, 125, 81), 30);  // on the path from its middle
  EXPECT_EQ(inked(*r.image, 0, 55, 95, 100), 0);
  // after: on the path's line, right after the path's last glyph
  EXPECT_GT(inked(*r.image, 124, 60, 180, 81), 30);
  EXPECT_EQ(inked(*r.image, 80, 10, 200, 50), 0);
}

TEST_F(TextRender, UnusableTextPathDrawsNothingAndTakesNoRoom) {
  const test::Rendered ab = test::render_text(doc("<text x='10' y='30' font-size='20'>A B</text>"), 200);
  const char* cases[] = {
      "<text x='10' y='30' font-size='20'>A <textPath href='#missing'>WWW</textPath> B</text>",
      "<text x='10' y='30' font-size='20'>A <textPath>WWW</textPath> B</text>",
      "<path id='z' d='M5 5'/><text x='10' y='30' font-size='20'>A <textPath href='#z'>WWW</textPath> B</text>",
      // Spaces inside the dropped path collapse with those around it and stay.
      "<text x='10' y='30' font-size='20'>A\n  <textPath>\n  WWW\n  </textPath>\n  B</text>",
  };
  for (const char* body : cases) {
    const test::Rendered r = test::render_text(doc(body), 200);
    EXPECT_EQ(r.stats.text_runs, 1) << body;
    // The white space around the dropped content collapsed with it in place.
    const Ink got = ink_box(*r.image), want = ink_box(*ab.image);
    EXPECT_EQ(got.x0, want.x0) << body;
    EXPECT_GT(got.x1, want.x1) << body;       // one space wider: "A  B"
    EXPECT_LT(got.x1, want.x1 + 12) << body;  // but no room for WWW
  }
}

TEST_F(TextRender, TextPathAttributeFallsBackToItsReferenceOnlyWhenUnreadable) {
  const std::string path = "<path id='p' d='M10 80 L190 80' fill='none'/>";
  // Nothing of "q" can be read: the referenced path carries the text.
  const test::Rendered bad = test::render_text(
      doc(path + "<text font-size='20'><textPath path='q' href='#p'>AB</textPath></text>"), 200);
  EXPECT_GT(inked(*bad.image, 10, 60, 60, 81), 30);
  // A readable path attribute wins over the reference.
  const test::Rendered own = test::render_text(
      doc(path + "<text font-size='20'><textPath path='M10 40 L190 40' href='#p'>AB</textPath></text>"), 200);
  EXPECT_GT(inked(*own.image, 10, 20, 60, 41), 30);
  EXPECT_EQ(inked(*own.image, 0, 50, 200, 100), 0);
}

TEST_F(TextRender, ReferencedShapeIsFollowedAsItIsDrawn) {
  // Each case lays "AB" along a shape that is drawn as the line y = 80 from
  // x = 10: through its transform about its transform-origin, with its
  // lengths in percentages of the viewport, or as a basic shape.
  const char* cases[] = {
      // Half a turn about the viewport's centre (100, 50) takes y 20 to 80.
      "<path id='p' d='M190 20 L10 20' transform='rotate(180)' transform-origin='center' fill='none'/>",
      "<line id='p' x1='5%' y1='80%' x2='95%' y2='80%'/>",
      "<rect id='p' x='10' y='80' width='180' height='10' fill='none'/>",
  };
  for (const char* shape : cases) {
    const test::Rendered r =
        test::render_text(doc(std::string(shape) + "<text font-size='20'><textPath href='#p'>AB</textPath></text>"), 200);
    EXPECT_GT(inked(*r.image, 10, 60, 45, 81), 30) << shape;
    EXPECT_EQ(inked(*r.image, 0, 0, 200, 55), 0) << shape;
    EXPECT_EQ(inked(*r.image, 50, 0, 200, 100), 0) << shape;
  }
}

TEST_F(TextRender, GradientSpansAllTspansTogether) {
  // Four full blocks, two per tspan, under one left-to-right gradient: the
  // third block (first of the second tspan) is already mostly blue.
  const std::string body =
      "<defs><linearGradient id='g'><stop offset='0' stop-color='#ff0000'/><stop offset='1' stop-color='#0000ff'/>"
      "</linearGradient></defs>"
      "<text x='10' y='70' font-family='DejaVu Sans' font-size='40' fill='url(#g)'>\u2588\u2588"
      "<tspan fill='url(#g)'>\u2588\u2588</tspan></text>";
  const test::Rendered r = test::render_text(doc(body), 200);
  EXPECT_EQ(r.stats.gradients, 2);
  // The inked extent of the blocks along one row, in four equal parts.
  int left = -1, right = -1;
  for (int x = 0; x < 200; ++x)
    if ((r.image->getColor(x, 55) >> 24) == 0xFF) {
      if (left < 0) left = x;
      right = x;
    }
  ASSERT_GT(right - left, 60);
  auto at = [&](int i) { return r.image->getColor(left + (right - left) * (2 * i + 1) / 8, 55); };
  const gfx::Color first = at(0), third = at(2), last = at(3);
  EXPECT_GT(gfx::ColorGetR(first), gfx::ColorGetB(first));
  EXPECT_GT(gfx::ColorGetB(third), gfx::ColorGetR(third));
  EXPECT_GT(gfx::ColorGetB(last), gfx::ColorGetB(third));
}

TEST_F(TextRender, PatternsPaintTextFillsAndStrokes) {
  // Full blocks painted with a pattern of green tiles that leave a white
  // column: both colours show inside the glyphs, fill and stroke alike.
  const std::string pattern =
      "<defs><pattern id='p' patternUnits='userSpaceOnUse' width='10' height='10'>"
      "<rect width='10' height='10' fill='#ffffff'/><rect width='6' height='10' fill='#00ff00'/></pattern></defs>";
  for (const char* paint : {"fill='url(#p)'", "fill='none' stroke='url(#p)' stroke-width='30'"}) {
    const test::Rendered r = test::render_text(
        doc(pattern + "<text x='20' y='70' font-family='DejaVu Sans' font-size='40' " + paint + ">██</text>"),
        200);
    EXPECT_EQ(r.stats.patterns, 1) << paint;
    int green = 0, white = 0;
    for (int x = 30; x < 60; ++x) {
      const gfx::Color c = r.image->getColor(x, 50);
      green += c == 0xFF00FF00u;
      white += c == 0xFFFFFFFFu;
    }
    EXPECT_GT(green, 10) << paint;
    EXPECT_GT(white, 5) << paint;
  }
}

TEST_F(TextRender, PaintOrderPutsTheStrokeUnderTheFill) {
  // A full block with a wide stroke: just inside its left edge the stroke
  // covers the fill, unless paint-order draws the stroke first.
  struct Case {
    const char* text_attrs;
    const char* content;
    gfx::Color inside;
  };
  const Case cases[] = {
      {"", "█", 0xFF0000FFu},
      {" paint-order='normal'", "█", 0xFF0000FFu},
      {" paint-order='stroke'", "█", 0xFF00FF00u},
      {" style='paint-order: stroke fill'", "█", 0xFF00FF00u},
      {" paint-order='fill stroke'", "█", 0xFF0000FFu},
      {"", "<tspan paint-order='stroke'>█</tspan>", 0xFF00FF00u},
      {" paint-order='stroke'", "<tspan paint-order='normal'>█</tspan>", 0xFF0000FFu},
  };
  const test::Rendered probe = test::render_text(
      doc("<text x='40' y='80' font-family='DejaVu Sans' font-size='60' fill='#00ff00'>█</text>"), 200);
  const Ink block = ink_box(*probe.image);
  ASSERT_FALSE(block.empty());
  for (const Case& c : cases) {
    const test::Rendered r = test::render_text(
        doc(std::string("<text x='40' y='80' font-family='DejaVu Sans' font-size='60' fill='#00ff00' stroke='#0000ff' "
                        "stroke-width='12'") +
            c.text_attrs + ">" + c.content + "</text>"),
        200);
    EXPECT_EQ(r.image->getColor(block.x0 + 3, (block.y0 + block.y1) / 2), c.inside) << c.text_attrs << c.content;
  }
}

TEST_F(TextRender, GroupsOfTextHaveAnObjectBoundingBox) {
  // A group holding only text: its filter region, clip path and mask in
  // object units stretch over the text's box.
  const std::string text = "<text x='20' y='60' font-family='DejaVu Sans' font-size='40'>████</text>";
  const Ink plain = ink_box(*test::render_text(doc(text), 200).image);
  ASSERT_FALSE(plain.empty());
  const int middle = (plain.x0 + plain.x1) / 2;
  struct Case {
    const char* defs;
    const char* group;
    bool left, right;  // inked left and right of the middle
  };
  const Case cases[] = {
      {"<filter id='f'><feOffset dx='0'/></filter>", "filter='url(#f)'", true, true},
      {"<clipPath id='c' clipPathUnits='objectBoundingBox'><rect width='0.5' height='1'/></clipPath>",
       "clip-path='url(#c)'", true, false},
      {"<mask id='m' maskContentUnits='objectBoundingBox'><rect x='0.5' width='0.5' height='1' fill='white'/></mask>",
       "mask='url(#m)'", false, true},
      // Text inside a nested group.
      {"<clipPath id='c' clipPathUnits='objectBoundingBox'><rect width='0.5' height='1'/></clipPath>",
       "clip-path='url(#c)'><g transform='translate(0 0)'", true, false},
  };
  auto check = [&](const std::string& body, bool left, bool right, const std::string& what) {
    const test::Rendered r = test::render_text(doc(body), 200);
    EXPECT_EQ(inked(*r.image, plain.x0, plain.y0, middle - 2, plain.y1) > 0, left) << what;
    EXPECT_EQ(inked(*r.image, middle + 2, plain.y0, plain.x1, plain.y1) > 0, right) << what;
  };
  for (const Case& c : cases) {
    std::string body = std::string("<defs>") + c.defs + "</defs><g " + c.group + ">" + text + "</g>";
    if (std::string_view(c.group).find("><g") != std::string_view::npos) body += "</g>";
    check(body, c.left, c.right, c.group);
  }
  // A use of a text element takes the text's box.
  const std::string used = "<text id='t' x='20' y='60' font-family='DejaVu Sans' font-size='40'>████</text>";
  check("<defs>" + used + std::string(cases[1].defs) + "</defs><use href='#t' clip-path='url(#c)'/>", true, false,
        "use");
}

TEST_F(TextRender, OpacityLayerExceptInOutlineMode) {
  const std::string body = doc("<text x='10' y='50' opacity='0.5'>A</text>");
  EXPECT_EQ(test::render_text(body, 200).stats.layers, 1);
  const test::Rendered outline = test::render_text(body, 200, false, [](SceneRenderer& r) { r.outline_ = true; });
  EXPECT_EQ(outline.stats.layers, 0);
  EXPECT_EQ(outline.stats.text_runs, 1);
}

TEST_F(TextRender, HiddenTextDrawsNothingAndCountsNoStroke) {
  const std::string stroke = " stroke='red' stroke-width='2' vector-effect='non-scaling-stroke'";
  const test::Rendered hidden =
      test::render_text(doc("<text x='10' y='50' visibility='hidden'" + stroke + ">A</text>"), 200);
  EXPECT_EQ(hidden.stats.text_runs, 0);
  EXPECT_EQ(hidden.stats.nonscaling_strokes, 0);
  EXPECT_EQ(inked(*hidden.image, 0, 0, 200, 100), 0);
  const test::Rendered shown = test::render_text(doc("<text x='10' y='50'" + stroke + ">A</text>"), 200);
  EXPECT_EQ(shown.stats.nonscaling_strokes, 1);
  EXPECT_EQ(shown.stats.text_runs, 1);
}

TEST_F(TextRender, NonScalingStrokeKeepsItsWidthUnderScaling) {
  // Stroke only, drawn at 4x: a non-scaling stroke of 1 stays about one
  // device pixel wide, a plain one grows to four.
  auto ink = [&](const char* extra) {
    const test::Rendered r = test::render_text(
        doc(std::string("<g transform='scale(4)'><text x='2' y='20' font-size='16' fill='none' stroke='black' "
                        "stroke-width='1'") +
            extra + ">I</text></g>"),
        200);
    return inked(*r.image, 0, 0, 200, 100);
  };
  EXPECT_GT(ink(""), ink(" vector-effect='non-scaling-stroke'") * 2);
}

// ---------------------------------------------------------------------------
// Character layout

TEST_F(TextRender, PositionListsPlaceEachCharacter) {
  // dx and dy alone place the text (there is no x or y at all).
  const Ink shifted = ink_box(*test::render_text(doc("<text dx='30' dy='60' font-size='20'>I</text>"), 200).image);
  ASSERT_FALSE(shifted.empty());
  EXPECT_GE(shifted.x0, 30);
  EXPECT_LE(shifted.x1, 40);
  EXPECT_NEAR(shifted.y1, 59, 1.5);
  // One x per character; further characters continue from the last one.
  const test::Rendered xs = test::render_text(doc("<text x='10 100' y='50' font-size='20'>III</text>"), 200);
  EXPECT_GT(inked(*xs.image, 10, 30, 20, 52), 10);
  EXPECT_EQ(inked(*xs.image, 22, 0, 98, 100), 0);
  EXPECT_GT(inked(*xs.image, 100, 30, 120, 52), 20);
  // One y per character, and dy lists add up.
  const test::Rendered ys = test::render_text(doc("<text x='10' y='30 80' font-size='20'>I<tspan dy='-40'>I</tspan></text>"), 200);
  EXPECT_NEAR(ink_box(*ys.image, 0, 0, 16, 100).y1, 29, 1.5);
  EXPECT_NEAR(ink_box(*ys.image, 16, 0, 200, 100).y1, 39, 1.5);
  // rotate turns the glyph about its origin: a tall l lies down; the last
  // value holds for the characters after it.
  const Ink upright = ink_box(*test::render_text(doc("<text x='50' y='60' font-size='40'>l</text>"), 200).image);
  const Ink turned = ink_box(*test::render_text(doc("<text x='50' y='60' font-size='40' rotate='90'>l</text>"), 200).image);
  EXPECT_GT(upright.y1 - upright.y0, 2 * (upright.x1 - upright.x0));
  EXPECT_GT(turned.x1 - turned.x0, 2 * (turned.y1 - turned.y0));
  const Ink both = ink_box(*test::render_text(doc("<text x='20' y='60' font-size='40' rotate='90'>ll</text>"), 200).image);
  EXPECT_GT(both.x1 - both.x0, 2 * (both.y1 - both.y0));
}

TEST_F(TextRender, WhiteSpaceCollapsesAcrossTspansUnlessPreserved) {
  const gfx::ImagePtr plain = test::render_text(doc("<text x='10' y='50' font-size='20'>A B C</text>"), 200).image;
  const char* same[] = {
      "<text x='10' y='50' font-size='20'>\n  A \t\n <tspan>  B  </tspan>  C  </text>",
      "<text x='10' y='50' font-size='20'>A<tspan> </tspan> <tspan> B</tspan>\tC</text>",
  };
  for (const char* body : same)
    EXPECT_TRUE(tavelle::test::images_match(*test::render_text(doc(body), 200).image, *plain, 4, "white_space")) << body;
  // Preserved: every space stays, a tab or line break is one space.
  const Ink kept =
      ink_box(*test::render_text(doc("<text x='10' y='50' font-size='20' xml:space='preserve'>\t A</text>"), 200).image,
              0, 0, -1, -1, 64);
  const Ink a = ink_box(*test::render_text(doc("<text x='10' y='50' font-size='20'>A</text>"), 200).image, 0, 0, -1, -1, 64);
  EXPECT_GT(kept.x0, a.x0 + 8);
  EXPECT_LT(kept.x0, a.x0 + 20);
}

TEST_F(TextRender, TextLengthStretchesTheAdvance) {
  // spacing: the characters spread so the last one ends at x + textLength.
  const Ink spread = ink_box(*test::render_text(doc("<text x='10' y='50' font-size='20' textLength='150'>II</text>"), 200).image);
  EXPECT_NEAR(spread.x1, 160, 4);
  EXPECT_LT(spread.x0, 16);
  // spacingAndGlyphs: the glyph itself is stretched.
  const std::string block = "<text x='10' y='50' font-family='DejaVu Sans' font-size='20' textLength='150' "
                            "lengthAdjust='spacingAndGlyphs'>\u2588</text>";
  const test::Rendered wide = test::render_text(doc(block), 200);
  EXPECT_GT(inked(*wide.image, 20, 45, 150, 46), 125);
  // Text after the adjusted element moves along; a negative length is ignored.
  const Ink after = ink_box(*test::render_text(doc("<text x='10' y='50' font-size='20'><tspan textLength='100'>I</tspan>I</text>"), 200).image);
  EXPECT_GT(after.x1, 108);
  const Ink negative = ink_box(*test::render_text(doc("<text x='10' y='50' font-size='20' textLength='-50'>II</text>"), 200).image);
  const Ink natural = ink_box(*test::render_text(doc("<text x='10' y='50' font-size='20'>II</text>"), 200).image);
  EXPECT_EQ(negative.x1, natural.x1);
}

TEST_F(TextRender, SpacingPercentagesAreViewportLengths) {
  // 10 % of the normalised diagonal of 200 x 100: sqrt((200² + 100²) / 2) / 10.
  const double step = std::sqrt((200.0 * 200.0 + 100.0 * 100.0) / 2) / 10;
  const Ink spaced = ink_box(*test::render_text(doc("<text x='10' y='50' font-size='20' letter-spacing='10%'>II</text>"), 200).image);
  const Ink plain = ink_box(*test::render_text(doc("<text x='10' y='50' font-size='20'>II</text>"), 200).image);
  EXPECT_NEAR(spaced.x1 - plain.x1, step, 1.5);
  const Ink words = ink_box(*test::render_text(doc("<text x='10' y='50' font-size='20'><tspan word-spacing='10%'>I</tspan> I</text>"), 200).image);
  const Ink no_words = ink_box(*test::render_text(doc("<text x='10' y='50' font-size='20'>I I</text>"), 200).image);
  EXPECT_NEAR(words.x1 - no_words.x1, 0, 0.5);  // the space is outside the tspan
}

TEST_F(TextRender, AnchorCentresTheWholeChunkAcrossTspans) {
  const Ink box = ink_box(*test::render_text(
      doc("<text x='100' y='50' font-family='DejaVu Sans' font-size='20' text-anchor='middle'>\u2588\u2588"
          "<tspan fill='red'>\u2588\u2588</tspan></text>"),
      200).image);
  ASSERT_FALSE(box.empty());
  EXPECT_NEAR((box.x0 + box.x1) / 2.0, 100, 1.5);
}

TEST_F(TextRender, DecorationsUseTheirElementsPaintAndCoverItsCharacters) {
  const test::Rendered r = test::render_text(
      doc("<text x='10' y='50' font-family='DejaVu Sans' font-size='30' fill='#0000ff'>oo"
          "<tspan fill='#ff0000' text-decoration='underline'>oo</tspan></text>"),
      200);
  // The underline lies below the baseline, only under the tspan's letters, in red.
  const Ink under = ink_box(*r.image, 0, 51, 200, 60);
  ASSERT_FALSE(under.empty());
  EXPECT_GT(under.x0, 40);
  EXPECT_GT(under.x1 - under.x0, 25);
  const gfx::Color c = r.image->getColor((under.x0 + under.x1) / 2, (under.y0 + under.y1) / 2);
  EXPECT_GT(gfx::ColorGetR(c), 200);
  EXPECT_LT(gfx::ColorGetB(c), 50);
  // A rotated character turns its piece of the underline with it: under a
  // quarter turn the piece stands upright just left of the glyph's origin,
  // where a straight underline would leave nothing.
  const test::Rendered turned = test::render_text(
      doc("<text x='20' y='50' font-family='DejaVu Sans' font-size='30' rotate='90' "
          "text-decoration='underline'>oo</text>"),
      200);
  EXPECT_GT(inked(*turned.image, 14, 52, 20, 66), 10);
  const test::Rendered straight = test::render_text(
      doc("<text x='20' y='50' font-family='DejaVu Sans' font-size='30' text-decoration='underline'>oo</text>"), 200);
  EXPECT_EQ(inked(*straight.image, 14, 52, 20, 66), 0);
  // A comma-separated list is no valid value: nothing is drawn under the text.
  const test::Rendered bad = test::render_text(
      doc("<text x='10' y='50' font-size='30' text-decoration='underline,overline'>oo</text>"), 200);
  EXPECT_EQ(inked(*bad.image, 0, 51, 200, 60), 0);
}

TEST_F(TextRender, BaselinesAndShifts) {
  auto box = [&](const std::string& attrs, const std::string& tspan = {}) {
    return ink_box(*test::render_text(doc("<text x='10' y='50' font-size='30'" + attrs + ">" +
                                          (tspan.empty() ? "x" : tspan) + "</text>"),
                                      200)
                        .image);
  };
  const Ink alphabetic = box("");
  EXPECT_NEAR(alphabetic.y1, 49, 1.5);
  EXPECT_GT(box(" dominant-baseline='hanging'").y0, 50);      // hangs below the y
  EXPECT_LT(box(" dominant-baseline='text-after-edge'").y1, 45);  // sits above it
  const Ink central = box(" dominant-baseline='central'");
  EXPECT_NEAR((central.y0 + central.y1) / 2.0, 50, 3);
  // baseline-shift of nested tspans adds up.
  const Ink nested = box("", "<tspan baseline-shift='10'><tspan baseline-shift='10'>x</tspan></tspan>");
  EXPECT_NEAR(nested.y1, alphabetic.y1 - 20, 1.5);
  // alignment-baseline applies to the tspan that sets it.
  const Ink aligned = box("", "<tspan alignment-baseline='hanging'>x</tspan>");
  EXPECT_GT(aligned.y0, 50);
  // It is not inherited, but "inherit" takes the parent's value, also from
  // outside the text element.
  auto in_group = [&](const std::string& text_attrs) {
    return ink_box(*test::render_text(doc("<g alignment-baseline='hanging'><text x='10' y='50' font-size='30'" +
                                          text_attrs + ">x</text></g>"),
                                      200)
                        .image);
  };
  EXPECT_NEAR(in_group("").y1, alphabetic.y1, 0.5);
  EXPECT_GT(in_group(" alignment-baseline='inherit'").y0, 50);
  EXPECT_GT(box("", "<tspan alignment-baseline='hanging'><tspan alignment-baseline='inherit'>x</tspan></tspan>").y0,
            50);
}

TEST_F(TextRender, FontSizeAdjustSetsTheXHeight) {
  auto x_height = [&](const std::string& adjust) {
    const Ink b = ink_box(*test::render_text(
        doc("<text x='10' y='80' font-family='DejaVu Sans' font-size='40'" + adjust + ">x</text>"), 200)
                              .image,
                          0, 0, -1, -1, 64);
    return b.y1 - b.y0 + 1;
  };
  const int plain = x_height("");
  EXPECT_NEAR(plain, 40 * 0.55, 2);  // the font's own x-height
  EXPECT_EQ(x_height(" font-size-adjust='none'"), plain);
  EXPECT_NEAR(x_height(" font-size-adjust='0.25'"), 10, 1.5);
  EXPECT_NEAR(x_height(" font-size-adjust='0.8'"), 32, 1.5);
  // Inherited; an unreadable value leaves the inherited one.
  const Ink g = ink_box(*test::render_text(doc("<g font-size-adjust='0.25'><text x='10' y='80' font-family='DejaVu "
                                               "Sans' font-size='40' font-size-adjust='big'>x</text></g>"),
                                           200)
                             .image,
                      0, 0, -1, -1, 64);
  EXPECT_NEAR(g.y1 - g.y0 + 1, 10, 1.5);
}

TEST_F(TextRender, FontStretchStepsNarrowerAndWider) {
  // DejaVu Sans has a normal and a semi-condensed face.
  auto width = [&](const std::string& group, const std::string& text) {
    const Ink b = ink_box(*test::render_text(doc("<g font-stretch='" + group + "'><text x='5' y='60' font-family='DejaVu "
                                                 "Sans' font-size='30' font-stretch='" + text + "'>MMMM</text></g>"),
                                             200)
                              .image);
    return b.x1 - b.x0;
  };
  const int normal = width("normal", "normal");
  const int condensed = width("normal", "semi-condensed");
  ASSERT_LT(condensed, normal - 5);
  EXPECT_EQ(width("normal", "narrower"), condensed);
  EXPECT_EQ(width("semi-condensed", "wider"), normal);
  EXPECT_EQ(width("normal", "wider"), normal);  // no wider face: the nearest narrower one
}

TEST_F(TextRender, ColumnOrientationTurnsCharactersUpright) {
  auto column = [&](const std::string& attrs) {
    return ink_box(*test::render_text(doc("<text x='100' y='5' font-family='DejaVu Sans' font-size='20' "
                                          "writing-mode='tb'" + attrs + ">TeTe</text>"),
                                      200)
                        .image);
  };
  const Ink sideways = column("");
  const struct {
    const char* attrs;
    bool upright;
  } cases[] = {
      {" text-orientation='upright'", true},
      {" glyph-orientation-vertical='0'", true},
      {" glyph-orientation-vertical='0deg'", true},
      {" style='text-orientation: sideways'", false},
      {" glyph-orientation-vertical='90'", false},
      {" glyph-orientation-vertical='auto'", false},
  };
  for (const auto& c : cases) {
    const Ink b = column(c.attrs);
    ASSERT_FALSE(b.empty()) << c.attrs;
    if (!c.upright) {
      EXPECT_EQ(b.y1, sideways.y1) << c.attrs;
      continue;
    }
    // Each character stands in a cell of the font's ascent plus descent
    // (DejaVu Sans: 1.16 em), centred on the column whatever the kerning.
    EXPECT_LT(b.x1 - b.x0, 16) << c.attrs;
    EXPECT_NEAR((b.x0 + b.x1 + 1) / 2.0, 100, 1.5) << c.attrs;
    EXPECT_NEAR(b.y1 + 1, 5 + 3 * 1.164 * 20 + 0.928 * 20, 1.5) << c.attrs;  // the last baseline
    EXPECT_GT(b.y1 - b.y0, sideways.y1 - sideways.y0 + 20) << c.attrs;
  }
}

TEST_F(TextRender, ArabicJoinsAcrossTspansAndRunsRightToLeft) {
  const std::string word = "\u0633\u0644\u0627\u0645";  // four letters that join
  const gfx::ImagePtr whole =
      test::render_text(doc("<text x='20' y='50' font-family='DejaVu Sans' font-size='30'>" + word + "</text>"), 200).image;
  const gfx::ImagePtr split = test::render_text(
      doc("<text x='20' y='50' font-family='DejaVu Sans' font-size='30'>\u0633\u0644<tspan>\u0627\u0645</tspan></text>"),
      200).image;
  EXPECT_TRUE(tavelle::test::images_match(*whole, *split, 4, "arabic_tspans"));
  // With direction rtl the start of the text is its right end.
  const Ink rtl = ink_box(*test::render_text(
      doc("<text x='150' y='50' direction='rtl' font-family='DejaVu Sans' font-size='30'>" + word + "</text>"), 200).image);
  EXPECT_NEAR(rtl.x1, 150, 3);
  // bidi-override lays every character out right to left, Latin ones too.
  const gfx::ImagePtr overridden = test::render_text(
      doc("<text x='150' y='50' direction='rtl' unicode-bidi='bidi-override' font-size='30'>abc</text>"), 200).image;
  const gfx::ImagePtr reversed =
      test::render_text(doc("<text x='150' y='50' text-anchor='end' font-size='30'>cba</text>"), 200).image;
  EXPECT_TRUE(tavelle::test::images_match(*overridden, *reversed, 4, "bidi_override"));
}

TEST_F(TextRender, TrefDrawsTheReferencedCharacters) {
  const gfx::ImagePtr direct = test::render_text(doc("<text x='10' y='50' font-size='20'>Hi there</text>"), 200).image;
  const gfx::ImagePtr tref = test::render_text(
      doc("<defs><text id='t'>Hi <tspan>there</tspan></text></defs>"
          "<text x='10' y='50' font-size='20'><tref xlink:href='#t'/></text>"),
      200).image;
  EXPECT_TRUE(tavelle::test::images_match(*direct, *tref, 0, "tref"));
}

TEST_F(TextRender, VisibleTspanInsideHiddenTextIsDrawn) {
  const test::Rendered r = test::render_text(
      doc("<text x='10' y='50' font-size='20' visibility='hidden'>AA<tspan visibility='visible'>BB</tspan></text>"),
      200);
  EXPECT_EQ(inked(*r.image, 0, 0, 30, 100), 0);  // hidden characters keep their room
  EXPECT_GT(inked(*r.image, 30, 30, 80, 52), 30);
}

}  // namespace
}  // namespace svgscene
