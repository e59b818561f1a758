// Reference images of small drawings. Regenerate with TAVELLE_UPDATE_GOLDENS=1
// after checking the new images by eye.
#include <gtest/gtest.h>

#include <functional>

#include "gfx/picture.h"
#include "gfx/surface.h"
#include "tests/gfx/draw_helpers.h"
#include "tests/support/image_compare.h"

namespace {

using gfx::BlendMode;
using gfx::Canvas;
using gfx::Color;
using gfx::Matrix;
using gfx::Paint;
using gfx::Path;
using gfx::Rect;
using gfx::Shader;
using gfx::TileMode;

// The snapshot is taken only after fn returns, so fn must leave its drawing complete, with its
// layers restored.
gfx::ImagePtr Draw(int w, int h, const std::function<void(Canvas*)>& fn) {
  auto s = gfxtest::WhiteSurface(w, h);
  fn(s->getCanvas());
  return s->makeImageSnapshot();
}

void Strokes(Canvas* c) {
  const Paint::Cap caps[] = {Paint::Cap::kButt, Paint::Cap::kRound, Paint::Cap::kSquare};
  const Paint::Join joins[] = {Paint::Join::kMiter, Paint::Join::kRound, Paint::Join::kBevel};
  for (int i = 0; i < 3; ++i) {
    Paint p = gfxtest::Stroke(0xFF224488, 10);
    p.setStrokeCap(caps[i]);
    p.setStrokeJoin(joins[i]);
    Path z;
    z.moveTo(15 + 50 * i, 60).lineTo(30 + 50 * i, 15).lineTo(45 + 50 * i, 60);
    c->drawPath(z, p);
    // Drawn after the wide stroke, or the 10-wide line would hide it; it shows where caps and
    // joins reach beyond the path itself.
    c->drawPath(z, gfxtest::Stroke(0xFFFF8800, 0));  // hairline spine
  }
  const double pats[][4] = {{12, 4, 0, 0}, {2, 6, 0, 0}, {16, 4, 4, 4}};
  for (int i = 0; i < 3; ++i) {
    Paint d = gfxtest::Stroke(0xFF883322, 4);
    // The rows are padded with zeros to four entries. A zero third entry marks a two-entry
    // pattern, so only {12, 4} or {2, 6} is passed on and the padding never becomes part of the
    // dashes.
    const size_t n = pats[i][2] > 0 ? 4 : 2;
    d.setDash(gfx::DashEffect::Make(std::span<const double>(pats[i], n), 3 * i));
    d.setStrokeCap(i == 1 ? Paint::Cap::kRound : Paint::Cap::kButt);
    Path arc;
    arc.addArc(Rect::MakeLTRB(10 + 50 * i, 70, 50 + 50 * i, 110), 180, 270);
    c->drawPath(arc, d);
  }
}

void FillRules(Canvas* c) {
  Path star;
  star.moveTo(40, 5).lineTo(61, 72).lineTo(4, 30).lineTo(76, 30).lineTo(19, 72).close();
  c->drawPath(star, gfxtest::Fill(0xFF336699));
  star.setFillType(gfx::PathFillType::evenOdd);
  // Moves the same path object, so the first star has to be drawn before this. The star winds
  // twice round its centre: filled on the left, a hole on the right.
  star.offset(80, 0);
  c->drawPath(star, gfxtest::Fill(0xFF993366));
  // two nested circles in the same direction: winding fills the hole, even-odd does not
  Path rings;
  rings.addCircle(200, 40, 35).addCircle(200, 40, 18);
  rings.setFillType(gfx::PathFillType::evenOdd);
  c->drawPath(rings, gfxtest::Fill(0xFF669933));
}

// The left pair has half-transparent circles, so red shows through blue where they overlap. The
// right pair has opaque circles in a layer of alpha 128: blue hides red inside the layer, and the
// group is then faded once as a whole.
void OpacityGroups(Canvas* c) {
  for (int i = 0; i < 2; ++i) {
    c->save();
    c->translate(100 * i, 0);
    if (i == 1) c->saveLayerAlpha(nullptr, 128);
    const Color a = i == 0 ? 0x80DD2222 : 0xFFDD2222, b = i == 0 ? 0x802222DD : 0xFF2222DD;
    c->drawOval(Rect::MakeLTRB(10, 10, 70, 70), gfxtest::Fill(a));
    c->drawOval(Rect::MakeLTRB(30, 30, 90, 90), gfxtest::Fill(b));
    c->restore();
    // The second group has two saves open. The restore above ends the layer and blends it; this
    // one takes back the translation.
    if (i == 1) c->restore();
  }
}

void DrawingGoldenBlendModes(Canvas* c) {
  // 29 cells in a 6-column grid: a backdrop of two colour bars, a blended circle.
  for (int m = 0; m < gfx::kBlendModeCount; ++m) {
    // The row uses integer division: the last mode, 28, lands in column 4 and row 4, at (160,
    // 160). Five rows of 40 fill the 200-pixel height given in the case table, so more than 30
    // modes would need a taller image.
    const double x = (m % 6) * 40.0, y = (m / 6) * 40.0;
    c->save();
    c->translate(x, y);
    // Some modes also change the backdrop where the layer is transparent. The clip keeps that
    // inside the cell and leaves a 2-pixel gap to the next one.
    c->clipRect(Rect::MakeWH(38, 38));
    c->drawRect(Rect::MakeLTRB(0, 0, 38, 19), gfxtest::Fill(0xFF3377CC, false));
    c->drawRect(Rect::MakeLTRB(0, 19, 38, 38), gfxtest::Fill(0x80CC3377, false));
    Paint lp;
    lp.setBlendMode(static_cast<BlendMode>(m));
    // The mode sits on the layer's paint, not the circle's, so it takes effect at the first
    // restore and covers the transparent area round the circle too. The second restore drops the
    // clip and translation.
    c->saveLayer(nullptr, &lp);
    c->drawOval(Rect::MakeLTRB(6, 6, 32, 32), gfxtest::Fill(0xE0EEBB22));
    c->restore();
    c->restore();
  }
}

void Gradients(Canvas* c) {
  const Color cols[] = {0xFFCC2222, 0xFFEEDD44, 0x802244CC};
  const TileMode modes[] = {TileMode::kClamp, TileMode::kRepeat, TileMode::kMirror, TileMode::kDecal};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) {
      gfx::ShaderPtr sh;
      // Centre of a 60-pixel cell. The gradients reach only about 10 to 14 pixels from it, while
      // the square reaches 28, so much of each square shows what the tile mode does beyond the
      // ends.
      const gfx::Point o(col * 60.0 + 30, row * 60.0 + 30);
      switch (row) {
        case 0: sh = Shader::MakeLinear(o - gfx::Point(10, 5), o + gfx::Point(10, 5), cols, {}, modes[col]); break;
        case 1: sh = Shader::MakeRadial(o, 12, cols, {}, modes[col]); break;
        case 2: sh = Shader::MakeTwoPointConical(o - gfx::Point(8, 4), 3, o, 14, cols, {}, modes[col]); break;
      }
      Paint p;
      p.setAntiAlias(true);
      p.setShader(sh);
      c->drawRect(Rect::MakeXYWH(col * 60.0 + 2, row * 60.0 + 2, 56, 56), p);
    }
  }
}

void Sweeps(Canvas* c) {
  // The first and last colours match, so a full turn closes without a visible seam at 0 degrees.
  const Color cols[] = {0xFFCC2222, 0xFF22CC22, 0xFF2222CC, 0xFFCC2222};
  const struct {
    double start, end;
    TileMode mode;
  } cases[] = {{0, 360, TileMode::kClamp}, {45, 135, TileMode::kClamp}, {0, 90, TileMode::kRepeat},
               {0, 90, TileMode::kMirror}};
  for (int i = 0; i < 4; ++i) {
    Paint p;
    p.setAntiAlias(true);
    const gfx::Point ctr(i * 60.0 + 30, 30);
    p.setShader(Shader::MakeSweep(ctr, cases[i].start, cases[i].end, cols, {}, cases[i].mode));
    c->drawOval(Rect::MakeXYWH(i * 60.0 + 3, 3, 54, 54), p);
  }
  // the same sweep under a rotation and a scale
  c->save();
  // The calls apply to a point in reverse: scale, rotate, then move. The corner (30,25) first
  // becomes (45,18.75), then turns 30 degrees about the sweep's centre, which ends up at (60,90).
  c->translate(60, 90);
  c->rotate(30);
  c->scale(1.5, 0.75);
  Paint p;
  p.setAntiAlias(true);
  p.setShader(Shader::MakeSweep({0, 0}, 0, 360, cols, {}, TileMode::kClamp));
  c->drawRect(Rect::MakeLTRB(-30, -25, 30, 25), p);
  c->restore();
}

// Twelve points make four cubic sides because neighbours share corners. Points 0, 3, 6 and 9 are
// the corners, (10,20), (100,20), (100,100) and (10,100); the two between each pair are control
// points.
void MeshPatch(Canvas* c) {
  // A curved patch: the top edge bulges up, the right edge bulges out.
  const std::array<gfx::Point, 12> pts = {{{10, 20},
                                           {40, -5},
                                           {70, 45},
                                           {100, 20},
                                           {125, 40},
                                           {110, 80},
                                           {100, 100},
                                           {70, 90},
                                           {40, 110},
                                           {10, 100},
                                           {20, 70},
                                           {0, 40}}};
  c->drawPatch(pts, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFF00}, BlendMode::kDst, Paint());
}

void PictureTiles(Canvas* c) {
  gfx::PictureRecorder rec;
  auto* t = rec.beginRecording(Rect::MakeWH(12, 12));
  t->drawOval(Rect::MakeLTRB(1, 1, 11, 11), gfxtest::Fill(0xFF2266AA));
  t->drawLine({0, 0}, {12, 12}, gfxtest::Stroke(0xFFAA3300, 1));
  auto pic = rec.finishRecordingAsPicture();
  // The scale is uniform, so its order with the rotation does not matter. A 12-unit tile comes out
  // 18 units wide, turned by 20 degrees.
  const Matrix m = Matrix::RotateDeg(20) * Matrix::Scale(1.5, 1.5);
  Paint p;
  p.setAntiAlias(true);
  p.setShader(Shader::MakePicture(pic, TileMode::kRepeat, TileMode::kRepeat, gfx::FilterMode::kLinear, &m));
  c->drawOval(Rect::MakeLTRB(5, 5, 115, 75), p);
}

struct GoldenCase {
  // Used both as the reference image's file name and as the test's name, so it must be unique and
  // hold only letters, digits and underscores.
  const char* name;
  int w, h;
  void (*draw)(Canvas*);
};

class DrawingGoldens : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(DrawingGoldens, MatchReference) {
  const GoldenCase& g = GetParam();
  auto img = Draw(g.w, g.h, g.draw);
  EXPECT_TRUE(tavelle::test::matches_golden(*img, std::string("gfx/golden/") + g.name + ".png", 2));
}

INSTANTIATE_TEST_SUITE_P(Gfx, DrawingGoldens,
                         ::testing::Values(GoldenCase{"strokes", 160, 120, Strokes},
                                           GoldenCase{"fill_rules", 240, 80, FillRules},
                                           GoldenCase{"opacity_groups", 200, 100, OpacityGroups},
                                           GoldenCase{"blend_modes", 240, 200, DrawingGoldenBlendModes},
                                           GoldenCase{"gradients", 240, 180, Gradients},
                                           GoldenCase{"sweeps", 240, 140, Sweeps},
                                           GoldenCase{"mesh_patch", 130, 120, MeshPatch},
                                           GoldenCase{"picture_tiles", 120, 80, PictureTiles}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
