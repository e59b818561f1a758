/*
 * Checks that drawing calls recorded into a picture give, on replay, the pixels that the same
 * calls give when made directly on a surface. A recorder hands out a canvas, the test draws on it,
 * and finishing the recording yields the picture, which is then drawn onto a raster surface with
 * an optional matrix and paint. DrawScene feeds the two whole-image comparisons against direct
 * drawing. The later tests mostly use plain rectangles, so that the expected colour of a single
 * pixel can be worked out by hand.
 */
#include "gfx/picture.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "gfx/surface.h"
#include "tests/gfx/draw_helpers.h"
#include "tests/support/image_compare.h"

namespace {

using gfx::Canvas;
using gfx::Matrix;
using gfx::Paint;
using gfx::Rect;

// A drawing that exercises most of the canvas: gradients, strokes with
// dashes, a clip, an opacity layer and a blend layer.
void DrawScene(Canvas* c) {
  c->drawRect(Rect::MakeLTRB(5, 5, 95, 95), gfxtest::Fill(0xFFEEDDCC));
  const gfx::Color cols[] = {0xFF2266AA, 0xFFAA6622};
  Paint g;
  g.setAntiAlias(true);
  g.setShader(gfx::Shader::MakeLinear({10, 10}, {90, 90}, cols, {}, gfx::TileMode::kMirror));
  c->drawOval(Rect::MakeLTRB(10, 10, 70, 60), g);
  Paint dash = gfxtest::Stroke(0xFF113355, 3);
  const double iv[] = {6, 3};
  dash.setDash(gfx::DashEffect::Make(iv, 1));
  dash.setStrokeCap(Paint::Cap::kRound);
  gfx::Path p;
  p.moveTo(10, 80).cubicTo(30, 40, 60, 120, 90, 70);
  c->drawPath(p, dash);
  c->save();
  c->clipRect(Rect::MakeLTRB(40, 30, 90, 90), true);
  // Both ovals share one colour and overlap, so the layer matters: they merge at full opacity and
  // fade once at restore, whereas fading each oval separately would make the overlap denser.
  c->saveLayerAlpha(nullptr, 150);
  c->drawOval(Rect::MakeLTRB(30, 40, 95, 95), gfxtest::Fill(0xFF33AA55));
  c->drawOval(Rect::MakeLTRB(50, 20, 99, 70), gfxtest::Fill(0xFF33AA55));
  c->restore();
  // Restores pair up in reverse: the one before this composites the alpha layer while the clip
  // still applies, and this one drops the clip. The multiply layer below is therefore unclipped.
  c->restore();
  Paint mul;
  mul.setBlendMode(gfx::BlendMode::kMultiply);
  // The blend mode takes effect when this layer is restored and multiplies with everything drawn
  // so far, so this block has to stay last for the scene to exercise it.
  c->saveLayer(nullptr, &mul);
  c->drawRect(Rect::MakeLTRB(20, 50, 60, 90), gfxtest::Fill(0xFFFFCC00));
  c->restore();
}

gfx::PicturePtr Record(const Rect& bounds) {
  gfx::PictureRecorder rec;
  DrawScene(rec.beginRecording(bounds));
  // The recorder is a local and ends here, so the returned picture has to be usable without it.
  return rec.finishRecordingAsPicture();
}

TEST(Picture, ReplayEqualsDirectDrawing) {
  auto direct = gfxtest::WhiteSurface(100, 100);
  DrawScene(direct->getCanvas());
  auto pic = Record(Rect::MakeWH(100, 100));
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->cullRect(), Rect::MakeWH(100, 100));
  auto replay = gfxtest::WhiteSurface(100, 100);
  replay->getCanvas()->drawPicture(pic);
  EXPECT_TRUE(tavelle::test::images_match(*direct->makeImageSnapshot(), *replay->makeImageSnapshot(), 1,
                                          "picture_replay"));
  // A fresh surface is needed for the second replay route, because the translucent and multiply
  // layers would build up if the scene were drawn twice on one surface.
  auto again = gfxtest::WhiteSurface(100, 100);
  pic->playback(again->getCanvas());
  EXPECT_TRUE(tavelle::test::images_match(*direct->makeImageSnapshot(), *again->makeImageSnapshot(), 1,
                                          "picture_playback"));
}

TEST(Picture, ReplayWithAMatrixEqualsDrawingTransformed) {
  // The rightmost factor applies first: scale, then rotate, then translate. The scene point (100,
  // 0) goes to (70, 0), then about (65.8, 23.9), then about (95.8, 33.9).
  const Matrix m = Matrix::Translate(30, 10) * Matrix::RotateDeg(20) * Matrix::Scale(0.7, 0.9);
  auto direct = gfxtest::WhiteSurface(120, 120);
  // The matrix must be concatenated before the scene is drawn, while the replay below records
  // untransformed and supplies the same matrix only at draw time.
  direct->getCanvas()->concat(m);
  DrawScene(direct->getCanvas());
  auto replay = gfxtest::WhiteSurface(120, 120);
  replay->getCanvas()->drawPicture(Record(Rect::MakeWH(100, 100)), &m);
  EXPECT_TRUE(tavelle::test::images_match(*direct->makeImageSnapshot(), *replay->makeImageSnapshot(), 2,
                                          "picture_matrix"));
  EXPECT_TRUE(replay->getCanvas()->getTotalMatrix().isIdentity()) << "drawPicture restores the matrix";
}

TEST(Picture, PaintAlphaFadesTheWholePicture) {
  gfx::PictureRecorder rec;
  auto* c = rec.beginRecording(Rect::MakeWH(10, 10));
  c->drawRect(Rect::MakeWH(10, 10), gfxtest::Fill(0xFF0000FF, false));
  c->drawRect(Rect::MakeWH(10, 10), gfxtest::Fill(0xFF0000FF, false));
  auto pic = rec.finishRecordingAsPicture();
  auto s = gfx::Surface::MakeRaster(10, 10);
  Paint half;
  half.setAlpha(128);
  // The paint's alpha applies to the picture as a group. Two stacked opaque blues stay one opaque
  // blue and fade to alpha 128, or 0x80; fading each rectangle separately would build up to about
  // 192.
  s->getCanvas()->drawPicture(pic, nullptr, &half);
  EXPECT_TRUE(gfxtest::ColorNear(0x800000FF, s->getColor(5, 5), 1));
}

TEST(Picture, RecorderLifecycle) {
  gfx::PictureRecorder rec;
  EXPECT_FALSE(rec.finishRecordingAsPicture()) << "nothing recorded yet";
  auto* c = rec.beginRecording(Rect::MakeWH(50, 50));
  ASSERT_TRUE(c);
  EXPECT_EQ(rec.getRecordingCanvas(), c);
  c->saveLayerAlpha(nullptr, 100);  // left open: closed by finishing
  c->drawRect(Rect::MakeWH(10, 10), gfxtest::Fill(0xFFFF0000, false));
  auto pic = rec.finishRecordingAsPicture();
  ASSERT_TRUE(pic);
  // The first finish used up the recording, so a second one has nothing to return until recording
  // begins again.
  EXPECT_FALSE(rec.finishRecordingAsPicture());
  auto s = gfx::Surface::MakeRaster(20, 20);
  s->getCanvas()->drawPicture(pic);
  // The layer alpha of 100 is 0x64, so opaque red comes out as 0x64FF0000 only if the layer left
  // open was still composited on replay.
  EXPECT_TRUE(gfxtest::ColorNear(0x64FF0000, s->getColor(5, 5), 1));
  // Content outside the cull rect still replays: the cull rect is a hint.
  gfx::PictureRecorder r2;
  r2.beginRecording(Rect::MakeWH(5, 5))->drawRect(Rect::MakeLTRB(10, 10, 20, 20), gfxtest::Fill(0xFF00FF00, false));
  s->getCanvas()->drawPicture(r2.finishRecordingAsPicture());
  EXPECT_EQ(s->getColor(15, 15), 0xFF00FF00u);
}

TEST(Picture, BlendModesInsideSeeTheTargetBeneath) {
  // Replay draws onto the target itself, as the calls would directly: a
  // screen layer over white stays white, and modulate works on the backdrop.
  for (auto mode : {gfx::BlendMode::kScreen, gfx::BlendMode::kModulate}) {
    gfx::PictureRecorder rec;
    auto* c = rec.beginRecording(Rect::MakeWH(10, 10));
    Paint lp;
    lp.setBlendMode(mode);
    c->saveLayer(nullptr, &lp);
    c->drawRect(Rect::MakeWH(10, 10), gfxtest::Fill(0xFF0000FF, false));
    c->restore();
    auto s = gfxtest::WhiteSurface(10, 10);
    s->getCanvas()->drawPicture(rec.finishRecordingAsPicture());
    // Screen of blue with white is white, and modulate of blue with white is blue. Had the picture
    // been rendered into a transparent buffer first, the layer would have met no white backdrop
    // and both results would differ.
    EXPECT_EQ(s->getColor(5, 5), mode == gfx::BlendMode::kScreen ? 0xFFFFFFFFu : 0xFF0000FFu)
        << gfx::BlendModeName(mode);
  }
}

TEST(Picture, SetMatrixIsRelativeToTheReplayMatrix) {
  gfx::PictureRecorder rec;
  auto* c = rec.beginRecording(Rect::MakeWH(10, 10));
  c->translate(100, 100);
  // This replaces the earlier translation by 100 instead of adding to it; otherwise the rectangle
  // would land off the 20 by 20 surface.
  c->setMatrix(Matrix::Translate(2, 0));
  EXPECT_EQ(c->getTotalMatrix(), Matrix::Translate(2, 0)) << "queries answer while recording";
  c->drawRect(Rect::MakeWH(3, 3), gfxtest::Fill(0xFFFF0000, false));
  auto pic = rec.finishRecordingAsPicture();
  auto s = gfxtest::WhiteSurface(20, 20);
  const Matrix m = Matrix::Translate(10, 10);
  s->getCanvas()->drawPicture(pic, &m);
  // The replay offset (10, 10) combines with the recorded (2, 0), so the 3 by 3 square covers x 12
  // to 15 and y 10 to 13. An absolute setMatrix would have put it at x 2 to 5, y 0 to 3, which the
  // next check rules out.
  EXPECT_EQ(s->getColor(13, 11), 0xFFFF0000u);
  EXPECT_EQ(s->getColor(3, 1), 0xFFFFFFFFu);
}

TEST(Picture, DeviceResolutionShadersAreMadeAtReplay) {
  // A sweep recorded at scale 1 and replayed at scale 4 is as sharp as one
  // drawn directly at scale 4.
  const gfx::Color cols[] = {0xFFFF0000, 0xFF0000FF, 0xFFFF0000};
  Paint p;
  p.setShader(gfx::Shader::MakeSweep({10, 10}, 0, 360, cols, {}, gfx::TileMode::kClamp));
  gfx::PictureRecorder rec;
  rec.beginRecording(Rect::MakeWH(20, 20))->drawRect(Rect::MakeWH(20, 20), p);
  auto pic = rec.finishRecordingAsPicture();
  const Matrix m = Matrix::Scale(4, 4);
  auto replay = gfx::Surface::MakeRaster(80, 80);
  // The scale is known only here, after recording, so a sweep rasterised at record time would be
  // enlarged four times and differ from the direct drawing.
  replay->getCanvas()->drawPicture(pic, &m);
  auto direct = gfx::Surface::MakeRaster(80, 80);
  direct->getCanvas()->concat(m);
  direct->getCanvas()->drawRect(Rect::MakeWH(20, 20), p);
  EXPECT_TRUE(tavelle::test::images_match(*direct->makeImageSnapshot(), *replay->makeImageSnapshot(), 0,
                                          "picture_sweep_zoom"));
}

TEST(Picture, RecordsCairoDrawingOfGfxInternals) {
  gfx::PictureRecorder rec;
  auto* c = rec.beginRecording(Rect::MakeWH(10, 10));
  EXPECT_TRUE(c->isRecording());
  c->drawWithCairo([](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_rectangle(cr, 0, 0, 4, 4);
    cairo_fill(cr);
  });
  auto pic = rec.finishRecordingAsPicture();
  // The whole callback counts as one operation, however many cairo calls it makes.
  EXPECT_EQ(pic->approximateOpCount(), 1);
  auto s = gfxtest::WhiteSurface(10, 10);
  s->getCanvas()->drawPicture(pic);
  EXPECT_EQ(s->getColor(2, 2), 0xFF00FF00u);
  EXPECT_EQ(s->getColor(6, 6), 0xFFFFFFFFu);
}

}  // namespace
