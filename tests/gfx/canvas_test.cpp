/*
 * Draws small scenes onto raster surfaces and reads single pixels back to pin down how the canvas
 * rasterises. Most scenes start from a white or transparent surface, get a paint with one property
 * under test, and are probed at points chosen to lie clearly inside or outside the expected shape.
 * Exact comparison is used where coverage is full or absent, and a per-channel tolerance where
 * blending, gradients or filtering round. State on the canvas nests: clips, matrices and layers
 * last until the matching restore, and a layer reaches the surface only at that restore.
 */
#include "gfx/canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/surface.h"
#include "tests/gfx/draw_helpers.h"

namespace {

using gfx::BlendMode;
using gfx::Color;
using gfx::Paint;
using gfx::Path;
using gfx::Rect;
using gfxtest::ColorNear;
using gfxtest::Fill;
using gfxtest::Stroke;
using gfxtest::WhiteSurface;

constexpr Color kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

TEST(Surface, PixelsUseThePremultipliedArgb32Layout) {
  // The raw pixel holds premultiplied channels, while getColor divides the alpha out again: 0xFF
  // red at alpha 0x80 is stored as 0x80 and read back as 0xFF.
  auto s = gfx::Surface::MakeRaster(2, 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->pixel(0, 0), 0u) << "a new surface is transparent";
  s->getCanvas()->drawRect(Rect::MakeWH(1, 1), Fill(0x80FF0000, false));
  // 0x80 alpha, red premultiplied to 0x80; in memory B, G, R, A on little-endian machines
  EXPECT_EQ(s->pixel(0, 0), 0x80800000u);
  uint32_t word;
  // Copying the bytes into a native word compares the value whatever the byte order, and avoids
  // reading the buffer through a pointer of another type.
  std::memcpy(&word, s->pixels(), 4);
  EXPECT_EQ(word, 0x80800000u);
  EXPECT_EQ(s->getColor(0, 0), 0x80FF0000u);
}

TEST(Surface, RefusesEmptyNegativeAndOversizedRequests) {
  EXPECT_FALSE(gfx::Surface::MakeRaster(0, 10));
  EXPECT_FALSE(gfx::Surface::MakeRaster(10, -1));
  // A long side is refused even when the pixel count is small. The next request has 1000 * 1000
  // pixels, exactly one more than the limit passed in.
  EXPECT_FALSE(gfx::Surface::MakeRaster(40000, 1));
  EXPECT_FALSE(gfx::Surface::MakeRaster(1000, 1000, 999999));
  // The size check returns a message on failure and an empty string when the size is acceptable.
  EXPECT_NE(gfx::CheckRasterSize(40000, 25000).find("exceeds"), std::string::npos);
  EXPECT_TRUE(gfx::CheckRasterSize(100, 100).empty());
}

TEST(Canvas, FillRulesDecideTheStarCentre) {
  // A five-point star drawn in one stroke winds twice around its centre.
  Path star;
  star.moveTo(50, 5).lineTo(76, 90).lineTo(5, 37).lineTo(95, 37).lineTo(24, 90).close();
  // The centre has winding number 2, which is nonzero and so filled under winding, but even and so
  // left open under even-odd. The tip at (50, 15) is wound once and passes both rules.
  for (auto ft : {gfx::PathFillType::winding, gfx::PathFillType::evenOdd}) {
    auto s = WhiteSurface(100, 100);
    star.setFillType(ft);
    s->getCanvas()->drawPath(star, Fill(kBlue));
    EXPECT_EQ(s->getColor(50, 50), ft == gfx::PathFillType::winding ? kBlue : kWhite);
    EXPECT_EQ(s->getColor(50, 15), kBlue) << "a point of the star is filled either way";
  }
  // Inverse fill types paint outside the path.
  auto s = WhiteSurface(100, 100);
  Path r;
  r.addRect(Rect::MakeLTRB(20, 20, 80, 80));
  r.setFillType(gfx::PathFillType::inverseWinding);
  s->getCanvas()->drawPath(r, Fill(kRed));
  EXPECT_EQ(s->getColor(5, 5), kRed);
  EXPECT_EQ(s->getColor(50, 50), kWhite);
}

struct CapCase {
  Paint::Cap cap;
  bool beyond_end;   // (82, 50): 2 px past the end of the line, on its axis
  bool corner_area;  // (83, 45): near the corner of a square cap, outside a round one
};

TEST(Canvas, StrokeCapsExtendTheEnds) {
  for (const CapCase& c : {CapCase{Paint::Cap::kButt, false, false}, CapCase{Paint::Cap::kSquare, true, true},
                           CapCase{Paint::Cap::kRound, true, false}}) {
    auto s = WhiteSurface(100, 100);
    Paint p = Stroke(kBlue, 12);
    p.setStrokeCap(c.cap);
    s->getCanvas()->drawLine({20, 50}, {80, 50}, p);
    EXPECT_EQ(s->getColor(82, 50) == kBlue, c.beyond_end) << static_cast<int>(c.cap);
    // The stroke is 12 wide, so a square cap reaches x = 86 and y = 44 and holds this pixel. Its
    // centre is 4.5 away from the line's end in both directions, about 6.4 in all, which is
    // outside the round cap's radius of 6.
    EXPECT_EQ(s->getColor(84, 45) == kBlue, c.corner_area) << static_cast<int>(c.cap);
    EXPECT_EQ(s->getColor(50, 50), kBlue);
    // The stroke covers y from 44 to 56, so row 57 is the second row clear of it.
    EXPECT_EQ(s->getColor(50, 57), kWhite) << "half the width on each side";
  }
}

// At a right angle the miter length is sqrt(2), about 1.41, times the width. A limit of 4 allows
// it and a limit of 1.2 turns the join into a bevel.
TEST(Canvas, StrokeJoinsAndMiterLimit) {
  // A right-angle corner at (70, 30); the miter tip reaches (75, 25) for width 10.
  Path corner;
  corner.moveTo(20, 30).lineTo(70, 30).lineTo(70, 80);
  struct Case {
    Paint::Join join;
    double miter;
    bool tip;
  } cases[] = {{Paint::Join::kMiter, 4, true},
               {Paint::Join::kMiter, 1.2, false},  // sqrt(2) > 1.2: bevelled
               {Paint::Join::kBevel, 4, false},
               {Paint::Join::kRound, 4, false}};
  for (const auto& c : cases) {
    auto s = WhiteSurface(100, 100);
    Paint p = Stroke(kBlue, 10);
    p.setStrokeJoin(c.join);
    p.setStrokeMiter(c.miter);
    s->getCanvas()->drawPath(corner, p);
    // This pixel is in the tip that only the miter fills. The bevel cuts from (70, 25) to (75,
    // 30), well short of it, and the pixel's centre is about 5.7 from the corner point, beyond the
    // round join's radius of 5.
    EXPECT_EQ(s->getColor(74, 26) == kBlue, c.tip) << static_cast<int>(c.join) << " miter " << c.miter;
    EXPECT_EQ(s->getColor(72, 28), kBlue) << "every join covers the inner corner area";
  }
}

// The phase is how far into the pattern the line starts, and the pattern repeats every 20. Phase 5
// leaves half a dash, so 0 to 5 is on and 5 to 15 is off. Phase 25 is the same as 5, and -5 the
// same as 15, which starts with the last half of a gap.
TEST(Canvas, DashesFollowIntervalsAndPhase) {
  const double iv[] = {10, 10};
  struct Case {
    double phase;
    int on_x;
    int off_x;
  } cases[] = {{0, 5, 15}, {5, 2, 8}, {-5, 8, 2}, {25, 2, 8}};
  for (const auto& c : cases) {
    auto s = WhiteSurface(100, 20);
    Paint p = Stroke(kBlue, 4, false);
    p.setDash(gfx::DashEffect::Make(iv, c.phase));
    s->getCanvas()->drawLine({0, 10}, {100, 10}, p);
    EXPECT_EQ(s->getColor(c.on_x, 10), kBlue) << "phase " << c.phase;
    EXPECT_EQ(s->getColor(c.off_x, 10), kWhite) << "phase " << c.phase;
  }
  // Make returns null for an odd number of intervals, a negative one, a pattern with no length at
  // all, and a phase that is not a number.
  const double odd[] = {5, 5, 5};
  const double negative[] = {5, -1};
  const double zero[] = {0, 0};
  EXPECT_FALSE(gfx::DashEffect::Make(odd, 0));
  EXPECT_FALSE(gfx::DashEffect::Make(negative, 0));
  EXPECT_FALSE(gfx::DashEffect::Make(zero, 0));
  EXPECT_FALSE(gfx::DashEffect::Make(iv, NAN));
}

TEST(Canvas, DashesWithoutGapsStaySeparate) {
  // A square outline of side 60 under dashes of 20 with no gap between them:
  // the dashes end on the corners, so no join fills the outer corner (the
  // top right one is checked); the sides are covered as a plain stroke
  // covers them.
  struct Case {
    const char* name;
    std::vector<double> intervals;
    double phase;
    Color corner;
  };
  // The top right corner is 60 along the top side. Dashes of 20 end there, and so does the first
  // dash of the 40-long pattern, at 40 + 20. With phase 10 the dashes break at 10, 30, 50 and 70,
  // so one of them runs through the corner and gets a join.
  const Case cases[] = {
      {"dashes end on the corners", {20, 0}, 0, kWhite},
      {"two dashes, one gap of zero", {20, 0, 10, 10}, 0, kWhite},
      {"a dash across each corner joins there", {20, 0}, 10, kBlue},
      {"no dashes", {}, 0, kBlue},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto s = WhiteSurface(100, 100);
    Paint p = Stroke(kBlue, 10, false);
    // An empty interval list means that no dash is set, which gives the plain stroke to compare
    // with.
    if (!k.intervals.empty()) p.setDash(gfx::DashEffect::Make(k.intervals, k.phase));
    Path path;
    path.addRect(Rect::MakeLTRB(20, 20, 80, 80));
    s->getCanvas()->drawPath(path, p);
    // The outline's outer edge is 5 px out, at x = 85 and y = 15, so this pixel sits in the corner
    // square that only a join can fill.
    EXPECT_EQ(s->getColor(84, 16), k.corner);
    EXPECT_EQ(s->getColor(45, 16), kBlue);
    EXPECT_EQ(s->getColor(50, 50), kWhite);
  }
}

TEST(Canvas, HairlineIsOneDevicePixelUnderAnyScale) {
  auto s = WhiteSurface(100, 100);
  s->getCanvas()->scale(10, 10);
  // Width 0 asks for a hairline. The line lands at y = 5.05 * 10 = 50.5, the centre of row 50, so
  // exactly one row should change; on a row boundary the count would be less clear.
  s->getCanvas()->drawLine({1, 5.05}, {9, 5.05}, Stroke(kBlue, 0, false));
  int covered = 0;
  for (int y = 40; y < 60; ++y) covered += s->getColor(50, y) != kWhite;
  EXPECT_EQ(covered, 1);
}

TEST(Canvas, HairlineShaderStaysInDrawingSpace) {
  // A gradient along x in local units; the hairline drops the matrix to
  // stroke, but the shader must still map through the scale.
  auto s = WhiteSurface(100, 20);
  auto* c = s->getCanvas();
  c->scale(10, 10);
  const Color cols[] = {kRed, kBlue};
  Paint p = Stroke(kRed, 0, false);
  // The gradient runs over 10 local units, which is 100 device pixels. If the shader lost the
  // scale, the pixel at x = 2 would already be a quarter of the way to blue and miss the
  // tolerance.
  p.setShader(gfx::Shader::MakeLinear({0, 0}, {10, 0}, cols, {}, gfx::TileMode::kClamp));
  c->drawLine({0, 1.05}, {10, 1.05}, p);
  EXPECT_TRUE(ColorNear(kRed, s->getColor(2, 10), 16));
  EXPECT_TRUE(ColorNear(kBlue, s->getColor(97, 10), 16));
}

TEST(Canvas, GroupOpacityAppliesOnceToOverlappingShapes) {
  auto grouped = WhiteSurface(60, 40);
  auto* c = grouped->getCanvas();
  // Both squares are drawn opaque into the layer, and the alpha is applied once when restore
  // composites it. White keeps 127/255 in red and green, hence 0xFF7F7FFF.
  c->saveLayerAlpha(nullptr, 128);
  c->drawRect(Rect::MakeLTRB(0, 0, 40, 40), Fill(kBlue, false));
  c->drawRect(Rect::MakeLTRB(20, 0, 60, 40), Fill(kBlue, false));
  c->restore();
  EXPECT_EQ(grouped->getColor(10, 20), grouped->getColor(30, 20)) << "the overlap is not darker";
  EXPECT_TRUE(ColorNear(0xFF7F7FFF, grouped->getColor(30, 20), 2));

  // The control case: with alpha in each paint, the strip from x = 20 to 40 is blended twice and
  // differs from the rest.
  auto separate = WhiteSurface(60, 40);
  separate->getCanvas()->drawRect(Rect::MakeLTRB(0, 0, 40, 40), Fill(0x800000FF, false));
  separate->getCanvas()->drawRect(Rect::MakeLTRB(20, 0, 60, 40), Fill(0x800000FF, false));
  EXPECT_NE(separate->getColor(10, 20), separate->getColor(30, 20));
}

// Blending an opaque source colour S over an opaque backdrop D inside a layer
// with the mode; outside the drawn square the layer is transparent.
struct BlendCase {
  BlendMode mode;
  // Multiply as an example: red is CC * 33 / FF = 204 * 51 / 255, about 41 or 0x29. Screen is the
  // sum less that product, CC + 33 - 29 = D6, and difference is CC - 33 = 99.
  Color inside;   // expected result over the backdrop where the square is
  Color outside;  // expected where the layer is empty
};

class BlendModes : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendModes, CompositeLayersLikeTheFormula) {
  const BlendCase& bc = GetParam();
  constexpr Color kD = 0xFF3366CC, kS = 0xFFCC9933;
  auto s = gfx::Surface::MakeRaster(40, 20);
  auto* c = s->getCanvas();
  c->drawRect(Rect::MakeWH(40, 20), Fill(kD, false));
  Paint lp;
  lp.setBlendMode(bc.mode);
  // The mode belongs to the layer's paint, so it acts at restore and over the layer's whole area,
  // including the transparent right half. That is why some modes clear the backdrop where nothing
  // was drawn.
  c->saveLayer(nullptr, &lp);
  c->drawRect(Rect::MakeLTRB(0, 0, 20, 20), Fill(kS, false));
  c->restore();
  EXPECT_TRUE(ColorNear(bc.inside, s->getColor(10, 10), 2)) << gfx::BlendModeName(bc.mode) << " inside";
  EXPECT_TRUE(ColorNear(bc.outside, s->getColor(30, 10), 2)) << gfx::BlendModeName(bc.mode) << " outside";
}

// S = (CC, 99, 33), D = (33, 66, CC)
INSTANTIATE_TEST_SUITE_P(
    Canvas, BlendModes,
    ::testing::Values(BlendCase{BlendMode::kSrcOver, 0xFFCC9933, 0xFF3366CC},
                      BlendCase{BlendMode::kMultiply, 0xFF293D29, 0xFF3366CC},
                      BlendCase{BlendMode::kScreen, 0xFFD6C2D6, 0xFF3366CC},
                      BlendCase{BlendMode::kDarken, 0xFF336633, 0xFF3366CC},
                      BlendCase{BlendMode::kLighten, 0xFFCC99CC, 0xFF3366CC},
                      BlendCase{BlendMode::kDifference, 0xFF993399, 0xFF3366CC},
                      BlendCase{BlendMode::kExclusion, 0xFFAD85AD, 0xFF3366CC},
                      BlendCase{BlendMode::kPlus, 0xFFFFFFFF, 0xFF3366CC},
                      BlendCase{BlendMode::kDstOut, 0x00000000, 0xFF3366CC},
                      BlendCase{BlendMode::kDstOver, 0xFF3366CC, 0xFF3366CC},
                      // modes that act where the layer is empty clear the backdrop there
                      BlendCase{BlendMode::kSrcIn, 0xFFCC9933, 0x00000000},
                      BlendCase{BlendMode::kDstIn, 0xFF3366CC, 0x00000000},
                      BlendCase{BlendMode::kModulate, 0xFF293D29, 0x00000000},
                      BlendCase{BlendMode::kSrc, 0xFFCC9933, 0x00000000},
                      BlendCase{BlendMode::kXor, 0x00000000, 0xFF3366CC}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in a parameter's test name, so the
      // hyphens in the mode names have to be replaced.
      std::string n(gfx::BlendModeName(info.param.mode));
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

TEST(Canvas, ShapeBlendModesStayInsideTheShape) {
  // Drawing (not a layer) with src-in must leave pixels outside the shape alone.
  auto s = gfx::Surface::MakeRaster(40, 20);
  auto* c = s->getCanvas();
  c->drawRect(Rect::MakeWH(40, 20), Fill(0xFF3366CC, false));
  Paint p = Fill(0xFFCC9933, false);
  // The same mode on a layer clears the empty half, as the table above shows. On a shape the mode
  // is limited to the shape's coverage, and over an opaque backdrop src-in simply gives the source
  // colour.
  p.setBlendMode(BlendMode::kSrcIn);
  c->drawRect(Rect::MakeLTRB(0, 0, 20, 20), p);
  EXPECT_EQ(s->getColor(10, 10), 0xFFCC9933u);
  EXPECT_EQ(s->getColor(30, 10), 0xFF3366CCu);
}

TEST(Canvas, ModulateMultipliesEveryChannelInsideTheShapeOnly) {
  auto s = gfx::Surface::MakeRaster(40, 20);
  auto* c = s->getCanvas();
  // The backdrop is half transparent on purpose: with an opaque one, a missing multiplication of
  // the alpha channel would not show.
  c->drawRect(Rect::MakeWH(40, 20), Fill(0x803366CC, false));
  const uint32_t backdrop = s->pixel(0, 0);
  Paint p = Fill(0xFFCC9933, false);
  p.setBlendMode(BlendMode::kModulate);
  c->drawOval(Rect::MakeLTRB(0, 0, 20, 20), p);
  uint32_t expected = 0;
  // Multiplies the four bytes one at a time. The source is opaque, so its plain and premultiplied
  // channels are the same and can be used directly against the stored backdrop.
  for (int sh = 0; sh < 32; sh += 8) expected |= gfx::MulDiv255((0xFFCC9933u >> sh) & 0xFF, (backdrop >> sh) & 0xFF) << sh;
  EXPECT_EQ(s->pixel(10, 10), expected) << "premultiplied channels multiplied, alpha too";
  // The pixel's centre is about 12 from the circle's centre, beyond its radius of 10, so this
  // catches a blend applied to the bounding box.
  EXPECT_EQ(s->pixel(1, 1), backdrop) << "outside the circle, inside its box";
  EXPECT_EQ(s->pixel(30, 10), backdrop);
  // inside a clip, a modulate layer changes nothing outside the clip
  c->save();
  c->clipRect(Rect::MakeLTRB(20, 0, 30, 20));
  Paint lp;
  lp.setBlendMode(BlendMode::kModulate);
  // Nothing is drawn into this layer, so every source channel is 0 and the product clears the
  // pixels. The first restore composites the layer while the clip still holds; the second one
  // drops the clip.
  c->saveLayer(nullptr, &lp);
  c->restore();
  c->restore();
  EXPECT_EQ(s->pixel(25, 10), 0u) << "an empty modulate layer clears inside the clip";
  EXPECT_EQ(s->pixel(35, 10), backdrop);
}

TEST(Canvas, AliasedClipRectRoundsHalfPixelEdgesUp) {
  // Edges through pixel centres (2.5 and 7.5 device pixels) take the pixel
  // below and to the right: the clip covers pixels 3 to 7. A scale keeps the
  // rule in device space.
  for (const double scale : {1.0, 0.5}) {
    SCOPED_TRACE(scale);
    auto s = WhiteSurface(10, 10);
    auto* c = s->getCanvas();
    c->scale(scale, scale);
    // Dividing by the scale puts the edges back at 2.5 and 7.5 in device space. Both scales are
    // powers of two, so the halves stay exact and the rounding rule is really tested.
    c->clipRect(Rect::MakeLTRB(2.5 / scale, 2.5 / scale, 7.5 / scale, 7.5 / scale), false);
    c->drawPaint(Fill(kBlue));
    EXPECT_EQ(s->getColor(2, 5), kWhite);
    EXPECT_EQ(s->getColor(3, 5), kBlue);
    EXPECT_EQ(s->getColor(7, 5), kBlue);
    EXPECT_EQ(s->getColor(8, 5), kWhite);
    EXPECT_EQ(s->getColor(5, 2), kWhite);
    EXPECT_EQ(s->getColor(5, 3), kBlue);
    EXPECT_EQ(s->getColor(5, 7), kBlue);
    EXPECT_EQ(s->getColor(5, 8), kWhite);
  }
}

TEST(Canvas, ZeroLengthContoursAndEmptyDashes) {
  struct Case {
    const char* name;
    Paint::Cap cap;
    bool dashed;  // dashes of length 0, gaps of 10
    Color at_centre, beside;  // at (20, 20) and at (27, 13), inside a square cap's corner only
  };
  // With width 16 a square cap covers 12 to 28 on both axes and includes (27, 13). That pixel's
  // centre is about 9.9 from the point, outside the round cap's radius of 8. A butt cap adds
  // nothing to a contour without length.
  const Case cases[] = {
      {"square cap draws a square", Paint::Cap::kSquare, false, kBlue, kBlue},
      {"round cap draws a dot", Paint::Cap::kRound, false, kBlue, kWhite},
      {"butt cap draws nothing", Paint::Cap::kButt, false, kWhite, kWhite},
      {"empty butt dashes draw nothing", Paint::Cap::kButt, true, kWhite, kWhite},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto s = WhiteSurface(40, 40);
    Paint p = Stroke(kBlue, 16);
    p.setStrokeCap(k.cap);
    Path path;
    if (k.dashed) {
      const double intervals[] = {0, 10};
      p.setDash(gfx::DashEffect::Make(intervals, 0));
      path.addRect(Rect::MakeLTRB(20, 20, 30, 30));  // a dash on every corner
    } else {
      // The line back to its own start gives the contour a segment of zero length, so that there
      // is something to put caps on.
      path.moveTo(20, 20).lineTo(20, 20);
    }
    s->getCanvas()->drawPath(path, p);
    EXPECT_EQ(s->getColor(20, 20), k.at_centre);
    EXPECT_EQ(s->getColor(27, 13), k.beside);
  }
}

TEST(Canvas, ClipsIntersectAndCutOut) {
  auto s = WhiteSurface(100, 100);
  auto* c = s->getCanvas();
  {
    // The guard saves on entry and restores when the block ends, so the save count is 2 inside and
    // 1 after it, and both clips go with it.
    gfx::AutoCanvasRestore guard(c, true);
    c->clipRect(Rect::MakeLTRB(10, 10, 90, 90));
    Path hole;
    hole.addCircle(50, 50, 20);
    // A difference clip removes the circle from the clip already in force, so the painted area is
    // the rectangle less the hole.
    c->clipPath(hole, gfx::ClipOp::kDifference, true);
    c->drawPaint(Fill(kBlue));
    EXPECT_EQ(c->getSaveCount(), 2);
  }
  EXPECT_EQ(c->getSaveCount(), 1);
  EXPECT_EQ(s->getColor(5, 5), kWhite) << "outside the clip rect";
  EXPECT_EQ(s->getColor(15, 15), kBlue);
  EXPECT_EQ(s->getColor(50, 50), kWhite) << "inside the cut-out circle";
  // after the guard the clip is gone
  c->drawRect(Rect::MakeWH(5, 5), Fill(kRed));
  EXPECT_EQ(s->getColor(2, 2), kRed);
}

TEST(Canvas, DifferenceClipOfOverlappingWindingContours) {
  // Two overlapping squares wound the same way: the overlap is inside the
  // path under nonzero, so a difference clip must remove it too.
  Path two;
  two.addRect(Rect::MakeLTRB(10, 10, 50, 50)).addRect(Rect::MakeLTRB(30, 30, 70, 70));
  auto s = WhiteSurface(80, 80);
  auto* c = s->getCanvas();
  c->clipPath(two, gfx::ClipOp::kDifference, false);
  c->drawPaint(Fill(kBlue));
  EXPECT_EQ(s->getColor(40, 40), kWhite) << "the overlap";
  EXPECT_EQ(s->getColor(20, 20), kWhite);
  EXPECT_EQ(s->getColor(5, 5), kBlue);
  // This point is inside the joint bounding box but in neither square, so it shows that the clip
  // follows the path and not its bounds.
  EXPECT_EQ(s->getColor(60, 20), kBlue);
}

TEST(Canvas, SaveRestoreBookkeeping) {
  auto s = WhiteSurface(10, 10);
  auto* c = s->getCanvas();
  // A save returns the count from before it, which is the value to hand to restoreToCount later. A
  // layer counts as a save as well.
  EXPECT_EQ(c->save(), 1);
  c->translate(5, 0);
  EXPECT_EQ(c->saveLayerAlpha(nullptr, 10), 2);
  c->scale(2, 2);
  // The scale is applied inside the earlier translation, so x maps to 2x + 5 and the offset itself
  // is not doubled.
  EXPECT_EQ(c->getTotalMatrix(), gfx::Matrix::MakeAll(2, 0, 5, 0, 2, 0));
  c->restoreToCount(1);
  EXPECT_EQ(c->getSaveCount(), 1);
  EXPECT_TRUE(c->getTotalMatrix().isIdentity());
  c->restore();  // unbalanced: ignored
  // Counts below 1 stop at the base state, which can't be popped.
  c->restoreToCount(-3);
  EXPECT_EQ(c->getSaveCount(), 1);
  // A singular matrix draws nothing instead of failing.
  c->save();
  // Scaling x by 0 collapses the square to nothing and leaves a matrix with no inverse. The save
  // and restore around it keep that matrix away from the drawing that follows.
  c->concat(gfx::Matrix::Scale(0, 1));
  c->drawRect(Rect::MakeWH(10, 10), Fill(kRed));
  c->restore();
  EXPECT_EQ(s->getColor(5, 5), kWhite);
  c->drawRect(Rect::MakeWH(10, 10), Fill(kBlue));
  EXPECT_EQ(s->getColor(5, 5), kBlue) << "the canvas still works afterwards";
}

TEST(Canvas, DrawImageRectScalesWithTheSampling) {
  const uint32_t px[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  // The last argument is the row length in bytes, 2 pixels of 4 bytes. The rows are red, green and
  // then blue, white.
  auto img = gfx::Image::MakeRasterCopy(2, 2, px, 8);
  ASSERT_TRUE(img);
  auto s = gfx::Surface::MakeRaster(20, 20);
  s->getCanvas()->drawImageRect(img, Rect::MakeWH(20, 20), gfx::SamplingOptions::Nearest());
  EXPECT_EQ(s->getColor(2, 2), 0xFFFF0000u);
  EXPECT_EQ(s->getColor(17, 2), 0xFF00FF00u);
  EXPECT_EQ(s->getColor(2, 17), 0xFF0000FFu);
  EXPECT_EQ(s->getColor(17, 17), 0xFFFFFFFFu);
  // Each source pixel covers 10 target pixels, so column 9 is the last red one and would show any
  // mixing with green.
  EXPECT_EQ(s->getColor(9, 2), 0xFFFF0000u) << "nearest keeps hard edges";

  // A source rectangle picks one pixel; a paint's alpha fades it.
  auto t = gfx::Surface::MakeRaster(10, 10);
  Paint half;
  half.setAlpha(128);
  // The source rectangle is the white pixel at (1, 1). Linear sampling near the target's edge
  // would reach its neighbours, so pixel (0, 0) must show that samples are held inside the
  // rectangle.
  t->getCanvas()->drawImageRect(img, Rect::MakeXYWH(1, 1, 1, 1), Rect::MakeWH(10, 10),
                                gfx::SamplingOptions::Linear(), &half);
  EXPECT_TRUE(ColorNear(0x80FFFFFF, t->getColor(5, 5), 1));
  EXPECT_TRUE(ColorNear(0x80FFFFFF, t->getColor(0, 0), 1)) << "strict: no bleeding from neighbours";
}

TEST(Canvas, RecolourFilterKeepsCoverageAndAlpha) {
  auto s = gfx::Surface::MakeRaster(20, 20);
  Paint p = Fill(0x80FF0000, false);
  // In src-in the filter's colour is the source and the paint's colour the destination, so green
  // takes over the paint's alpha of 0x80. Pixels outside the rectangle must stay at 0.
  p.setColorFilter(gfx::BlendColorFilter{0xFF00FF00, BlendMode::kSrcIn});
  s->getCanvas()->drawRect(Rect::MakeWH(10, 20), p);
  EXPECT_TRUE(ColorNear(0x8000FF00, s->getColor(5, 5), 1));
  EXPECT_EQ(s->getColor(15, 5), 0u);
}

TEST(Canvas, PatchCornersTakeTheirColours) {
  // The 12 points go clockwise from the top left, three per side, so the corners are points 0, 3,
  // 6 and 9. Inner points at the thirds make each cubic side a straight line with even spacing.
  auto s = gfx::Surface::MakeRaster(100, 100);
  // A straight-sided patch covering the surface.
  std::array<gfx::Point, 12> pts = {{{0, 0},
                                     {100 / 3.0, 0},
                                     {200 / 3.0, 0},
                                     {100, 0},
                                     {100, 100 / 3.0},
                                     {100, 200 / 3.0},
                                     {100, 100},
                                     {200 / 3.0, 100},
                                     {100 / 3.0, 100},
                                     {0, 100},
                                     {0, 200 / 3.0},
                                     {0, 100 / 3.0}}};
  // One colour per corner, in the same clockwise order. In the middle they average out: red and
  // green are 2 * 255 / 4, about 0x80, and blue is 255 / 4, about 0x40.
  const std::array<Color, 4> colors = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
  // With dst the corner colours are kept and the default paint does not show.
  s->getCanvas()->drawPatch(pts, colors, BlendMode::kDst, Paint());
  EXPECT_TRUE(ColorNear(colors[0], s->getColor(0, 0), 6));
  EXPECT_TRUE(ColorNear(colors[1], s->getColor(99, 0), 6));
  EXPECT_TRUE(ColorNear(colors[2], s->getColor(99, 99), 6));
  EXPECT_TRUE(ColorNear(colors[3], s->getColor(0, 99), 6));
  // bilinear in the middle: the average of the four corners
  EXPECT_TRUE(ColorNear(0xFF808040, s->getColor(50, 50), 6));
}

}  // namespace
