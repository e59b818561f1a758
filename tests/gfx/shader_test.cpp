/*
 * Checks the colours that gradient, sweep, image and picture shaders produce, and which arguments
 * their factories refuse. Most cases hand a shader to Shade, which paints it over a fresh raster
 * surface, then read single pixels back with getColor. Expected values come from working out where
 * a pixel falls along the ramp or within the tile. Exact comparison is used where the colour is
 * flat, and ColorNear with a small tolerance where it is changing, since a pixel's centre lies
 * half a unit past its integer coordinate.
 */
#include "gfx/shader.h"

#include <gtest/gtest.h>

#include "gfx/picture.h"
#include "gfx/surface.h"
#include "tests/gfx/draw_helpers.h"
#include "tests/support/image_compare.h"

namespace {

using gfx::Color;
using gfx::Matrix;
using gfx::Paint;
using gfx::Point;
using gfx::Rect;
using gfx::Shader;
using gfx::TileMode;
using gfxtest::ColorNear;

// Colours are packed as alpha, red, green, blue from the top byte down.
constexpr Color kShaderRed = 0xFFFF0000, kBlue = 0xFF0000FF;
// Used with an empty position list, this gives an even ramp: red at 0, blue at 1.
const Color kRedBlue[] = {kShaderRed, kBlue};

// The matrix is concatenated before drawPaint, so it moves and scales the shader's pattern while
// the paint still fills the whole surface. Ownership of the surface passes to the caller, who
// reads the pixels from it.
std::unique_ptr<gfx::Surface> Shade(int w, int h, gfx::ShaderPtr shader, const Matrix& ctm = {}) {
  auto s = gfx::Surface::MakeRaster(w, h);
  Paint p;
  p.setShader(std::move(shader));
  s->getCanvas()->concat(ctm);
  s->getCanvas()->drawPaint(p);
  return s;
}

TEST(Shader, LinearGradientTileModes) {
  struct Case {
    TileMode mode;
    int x;
    Color expected;
  } cases[] = {
      // gradient from x = 0 to x = 50 on a 100-wide surface
      {TileMode::kClamp, 25, 0xFF800080},  {TileMode::kClamp, 80, kBlue},        {TileMode::kRepeat, 75, 0xFF800080},
      {TileMode::kRepeat, 55, 0xFFE6001A}, {TileMode::kMirror, 55, 0xFF1A00E6}, {TileMode::kDecal, 80, 0x00000000},
      {TileMode::kDecal, 25, 0xFF800080},
  };
  for (const auto& c : cases) {
    // Repeat at x = 55 is 5 units into the second period, a tenth of the way: red 0.9 * 255 = 230
    // (E6), blue 26 (1A). Mirror runs that period backwards, so the two swap. One pixel is worth
    // 255 / 50 = 5.1 levels, hence a tolerance of 4 absorbs the half-pixel offset of the sample.
    auto s = Shade(100, 4, Shader::MakeLinear({0, 0}, {50, 0}, kRedBlue, {}, c.mode));
    EXPECT_TRUE(ColorNear(c.expected, s->getColor(c.x, 2), 4)) << "mode " << static_cast<int>(c.mode) << " x " << c.x;
  }
}

TEST(Shader, GradientsInterpolateUnpremultiplied) {
  // The end colour is blue with zero alpha. Mixing premultiplied values would lose that blue and
  // read back as pure red at half alpha, so the blue 80 expected at the middle tells the two
  // methods apart.
  const Color fade[] = {kShaderRed, 0x000000FF};
  auto s = Shade(100, 4, Shader::MakeLinear({0, 0}, {100, 0}, fade, {}, TileMode::kClamp));
  // halfway: alpha and every colour channel halfway, so red and blue mix
  EXPECT_TRUE(ColorNear(0x80800080, s->getColor(50, 2), 4));
}

TEST(Shader, StopsArePinnedAndPadded) {
  // positions out of order are made non-decreasing; missing ends take the end colours
  const Color three[] = {kShaderRed, 0xFF00FF00, kBlue};
  // The last position, 0.3, is below 0.8 and gets raised to it. With ends added at 0 and 1 the
  // stops become 0, 0.25, 0.8, 0.8, 1, which makes five.
  const float pos[] = {0.25f, 0.8f, 0.3f};
  auto sh = Shader::MakeLinear({0, 0}, {100, 0}, three, pos, TileMode::kClamp);
  ASSERT_TRUE(sh);
  ASSERT_EQ(sh->stops().size(), 5u);
  EXPECT_EQ(sh->stops()[0].pos, 0);
  EXPECT_FLOAT_EQ(sh->stops()[3].pos, 0.8f);
  EXPECT_EQ(sh->stops()[4].pos, 1);
  auto s = Shade(100, 4, sh);
  // Pixel 10 lies before 0.25 and pixel 90 after 0.8, where neighbouring stops share one colour,
  // so exact equality holds.
  EXPECT_EQ(s->getColor(10, 2), kShaderRed);
  EXPECT_EQ(s->getColor(90, 2), kBlue);
}

TEST(Shader, RefusesBadInput) {
  const float two[] = {0, 1};
  const float one[] = {0};
  EXPECT_FALSE(Shader::MakeLinear({0, 0}, {1, 0}, {}, {}, TileMode::kClamp));
  // One position for two colours is refused; the next line is the same call with matching counts,
  // showing that the count is what matters.
  EXPECT_FALSE(Shader::MakeLinear({0, 0}, {1, 0}, kRedBlue, one, TileMode::kClamp));
  EXPECT_TRUE(Shader::MakeLinear({0, 0}, {1, 0}, kRedBlue, two, TileMode::kClamp));
  EXPECT_FALSE(Shader::MakeLinear({0, 0}, {NAN, 0}, kRedBlue, {}, TileMode::kClamp));
  EXPECT_FALSE(Shader::MakeRadial({0, 0}, -1, kRedBlue, {}, TileMode::kClamp));
  // Equal start and end angles leave no span to spread the colours over.
  EXPECT_FALSE(Shader::MakeSweep({0, 0}, 90, 90, kRedBlue, {}, TileMode::kClamp));
  EXPECT_FALSE(Shader::MakeImage(nullptr, TileMode::kRepeat, TileMode::kRepeat, {}));
}

// With coinciding end points, or a zero radius, there is no ramp: clamp paints the last colour,
// repeat the average of the colours (255 / 2 gives 80 for red and blue), and decal nothing. A zero
// radius is thus still accepted, unlike a negative one.
TEST(Shader, DegenerateGradientsPaintLikeTheSkiaModel) {
  struct Case {
    TileMode mode;
    Color expected;
  } cases[] = {{TileMode::kClamp, kBlue}, {TileMode::kRepeat, 0xFF800080}, {TileMode::kDecal, 0}};
  for (const auto& c : cases) {
    auto s = Shade(10, 10, Shader::MakeLinear({5, 5}, {5, 5}, kRedBlue, {}, c.mode));
    EXPECT_TRUE(ColorNear(c.expected, s->getColor(3, 3), 1)) << static_cast<int>(c.mode);
    auto r = Shade(10, 10, Shader::MakeRadial({5, 5}, 0, kRedBlue, {}, c.mode));
    EXPECT_TRUE(ColorNear(c.expected, r->getColor(3, 3), 1)) << static_cast<int>(c.mode);
  }
}

TEST(Shader, RadialAndConicalGeometry) {
  auto r = Shade(100, 100, Shader::MakeRadial({50, 50}, 40, kRedBlue, {}, TileMode::kClamp));
  EXPECT_TRUE(ColorNear(kShaderRed, r->getColor(50, 50), 8));
  // 20 units from the centre is half of the radius 40, so the colours mix evenly. The corner pixel
  // below is about 64 units away and clamps to blue.
  EXPECT_TRUE(ColorNear(0xFF800080, r->getColor(70, 50), 6));
  EXPECT_EQ(r->getColor(95, 95), kBlue);
  // focal point at (30, 50) inside the end circle
  auto c = Shade(100, 100, Shader::MakeTwoPointConical({30, 50}, 0, {50, 50}, 40, kRedBlue, {}, TileMode::kClamp));
  EXPECT_TRUE(ColorNear(kShaderRed, c->getColor(30, 50), 10));
  // The end circle spans x = 10 to 90, so pixel 89 sits just inside its right edge, nearly at the
  // end of the ramp.
  EXPECT_TRUE(ColorNear(kBlue, c->getColor(89, 50), 20));
  EXPECT_EQ(c->getColor(2, 2), kBlue);
}

TEST(Shader, LocalMatrixMapsGradientSpace) {
  // A unit gradient placed on a bounding box the way paint servers are.
  const Matrix box = Matrix::Translate(20, 0) * Matrix::Scale(60, 1);
  auto s = Shade(100, 4, Shader::MakeLinear({0, 0}, {1, 0}, kRedBlue, {}, TileMode::kClamp, &box));
  EXPECT_EQ(s->getColor(10, 2), kShaderRed);
  EXPECT_TRUE(ColorNear(0xFF800080, s->getColor(50, 2), 4));
  EXPECT_EQ(s->getColor(90, 2), kBlue);
}

TEST(Shader, SweepMeasuresAnglesFromPlusXTowardsPlusY) {
  const Color four[] = {kShaderRed, 0xFF00FF00, kBlue, 0xFFFFFF00};
  const float pos[] = {0, 0.25f, 0.5f, 0.75f};
  // The centre 50.5 is the middle of pixel 50 on a 101-wide surface, so row 50 and column 50 lie
  // exactly on the axes.
  auto s = Shade(101, 101, Shader::MakeSweep({50.5, 50.5}, 0, 360, four, pos, TileMode::kClamp));
  EXPECT_TRUE(ColorNear(kShaderRed, s->getColor(95, 50), 8)) << "angle 0 (just above the axis is 359.x)";
  EXPECT_TRUE(ColorNear(0xFF00FF00, s->getColor(50, 95), 8)) << "angle 90 is below the centre (y down)";
  EXPECT_TRUE(ColorNear(kBlue, s->getColor(5, 50), 8));
  EXPECT_TRUE(ColorNear(0xFFFFFF00, s->getColor(50, 5), 8));
  // start 90 with pad: angles below 90 clamp to the first colour, no wrap-around
  auto p = Shade(101, 101, Shader::MakeSweep({50.5, 50.5}, 90, 450, kRedBlue, {}, TileMode::kClamp));
  // This pixel is at about 12.5 degrees. Wrapping it to 372.5 would put it 78% along the ramp,
  // mostly blue; clamping keeps it red.
  EXPECT_TRUE(ColorNear(kShaderRed, p->getColor(95, 60), 2));
  EXPECT_TRUE(ColorNear(kShaderRed, p->getColor(50, 95), 8));
  // (180 - 90) / 360 = 0.25, so red is 0.75 * 255 = 191 (BF) and blue 64 (40).
  EXPECT_TRUE(ColorNear(0xFFBF0040, p->getColor(5, 50), 6)) << "180 degrees is a quarter of the way";
}

TEST(Shader, SweepFollowsTheCanvasMatrix) {
  // The sweep is rasterised at device resolution: drawing at scale 2 equals
  // drawing at scale 1 with everything doubled.
  auto sh = Shader::MakeSweep({25, 25}, 0, 360, kRedBlue, {}, TileMode::kClamp);
  auto scaled = Shade(100, 100, sh, Matrix::Scale(2, 2));
  auto direct = Shade(100, 100, Shader::MakeSweep({50, 50}, 0, 360, kRedBlue, {}, TileMode::kClamp));
  EXPECT_TRUE(tavelle::test::images_match(*direct->makeImageSnapshot(), *scaled->makeImageSnapshot(), 2,
                                          "sweep_scaled"));
}

TEST(Shader, ImageShaderRepeatsAndMirrors) {
  // One row of two pixels, red then blue; the row stride passed below is 2 * 4 = 8 bytes.
  const uint32_t px[2] = {0xFFFF0000, 0xFF0000FF};
  auto img = gfx::Image::MakeRasterCopy(2, 1, px, 8);
  auto rep = Shade(8, 1, Shader::MakeImage(img, TileMode::kRepeat, TileMode::kRepeat, {}));
  EXPECT_EQ(rep->getColor(4, 0), kShaderRed);
  EXPECT_EQ(rep->getColor(5, 0), kBlue);
  auto mir = Shade(8, 1, Shader::MakeImage(img, TileMode::kMirror, TileMode::kMirror, {}));
  // Mirroring lays the pixels out as red, blue, blue, red, so 2 and 3 hold the reverse of what
  // repeat would give.
  EXPECT_EQ(mir->getColor(2, 0), kBlue);
  EXPECT_EQ(mir->getColor(3, 0), kShaderRed);
  const Matrix twice = Matrix::Scale(2, 2);
  // The local matrix doubles the image, so a source pixel covers 2 by 2 device pixels and the
  // change to blue falls at x = 2.
  auto big = Shade(8, 2, Shader::MakeImage(img, TileMode::kRepeat, TileMode::kRepeat, {}, &twice));
  EXPECT_EQ(big->getColor(1, 0), kShaderRed);
  EXPECT_EQ(big->getColor(2, 1), kBlue);
}

TEST(Shader, PictureShaderTilesAtDeviceResolution) {
  gfx::PictureRecorder rec;
  auto* c = rec.beginRecording(Rect::MakeWH(10, 10));
  // Red fills the top left quarter of the 10 by 10 tile and the rest stays transparent. Pixel (12,
  // 12) therefore repeats (2, 2), and (17, 3) repeats (7, 3).
  c->drawRect(Rect::MakeWH(5, 5), gfxtest::Fill(kShaderRed, false));
  auto pic = rec.finishRecordingAsPicture();
  ASSERT_TRUE(pic);
  auto s = Shade(40, 40, Shader::MakePicture(pic, TileMode::kRepeat, TileMode::kRepeat, gfx::FilterMode::kNearest));
  EXPECT_EQ(s->getColor(2, 2), kShaderRed);
  EXPECT_EQ(s->getColor(7, 7), 0u);
  EXPECT_EQ(s->getColor(12, 12), kShaderRed);
  EXPECT_EQ(s->getColor(17, 3), 0u);
  // Under a 3x canvas scale the tile edge stays crisp at 15 device pixels.
  auto z = Shade(60, 60, Shader::MakePicture(pic, TileMode::kRepeat, TileMode::kRepeat, gfx::FilterMode::kLinear),
                 Matrix::Scale(3, 3));
  // At 3x the tile is 30 pixels wide, so (31, 31) is the start of the next one. The exact colours
  // on both sides of 15 would fail if a small tile were enlarged with linear filtering.
  EXPECT_EQ(z->getColor(13, 13), kShaderRed);
  EXPECT_EQ(z->getColor(16, 16), 0u);
  EXPECT_EQ(z->getColor(31, 31), kShaderRed);
  // A tile whose size is not exact in float (19.2 units, 48 device pixels at
  // 2.5x) repeats unresampled: its content's edges stay one pixel sharp.
  {
    gfx::PictureRecorder r2;
    auto* c2 = r2.beginRecording(Rect::MakeWH(19.2f, 19.2f));
    c2->drawRect(Rect::MakeWH(10, 10), gfxtest::Fill(kShaderRed, false));
    auto p2 = r2.finishRecordingAsPicture();
    ASSERT_TRUE(p2);
    const Rect t2 = Rect::MakeWH(19.2f, 19.2f);
    auto fine = Shade(100, 100,
                      Shader::MakePicture(p2, TileMode::kRepeat, TileMode::kRepeat, gfx::FilterMode::kLinear, nullptr,
                                          &t2),
                      Matrix::Scale(2.5, 2.5));
    // The content ends at 10 * 2.5 = 25 pixels: 24 is the last red column and 25 the first clear
    // one, and the same holds one tile of 48 further on.
    for (int x : {24, 48 + 24}) EXPECT_EQ(fine->getColor(x, 10), kShaderRed) << x;
    for (int x : {25, 47, 48 + 25}) EXPECT_EQ(fine->getColor(x, 10), 0u) << x;
  }
  // A tile smaller than the picture crops it; an empty tile gives no shader.
  const Rect tile = Rect::MakeXYWH(0, 0, 5, 5);
  auto solid = Shade(20, 20, Shader::MakePicture(pic, TileMode::kRepeat, TileMode::kRepeat, gfx::FilterMode::kNearest,
                                                 nullptr, &tile));
  // The cropped tile is all red, so its repeats leave no gaps; with the full tile this pixel was
  // transparent.
  EXPECT_EQ(solid->getColor(7, 7), kShaderRed);
  const Rect empty = Rect::MakeEmpty();
  EXPECT_FALSE(Shader::MakePicture(pic, TileMode::kRepeat, TileMode::kRepeat, gfx::FilterMode::kNearest, nullptr,
                                   &empty));
}

TEST(Shader, PaintAlphaScalesShaders) {
  auto s = gfx::Surface::MakeRaster(10, 10);
  Paint p;
  p.setShader(Shader::MakeLinear({0, 0}, {10, 0}, kRedBlue, {}, TileMode::kClamp));
  p.setAlpha(128);
  s->getCanvas()->drawRect(Rect::MakeWH(10, 10), p);
  // The gradient is opaque and the surface starts transparent, so the resulting alpha is the
  // paint's own 128.
  EXPECT_EQ(gfx::ColorGetA(s->getColor(5, 5)), 128u);
}

}  // namespace
