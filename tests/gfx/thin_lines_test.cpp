// Thin anti-aliased lines: coverage like the general stroker's (round caps
// and joins, the same width), no darker joins, clipping, and the general
// stroker's way on a recording.
#include "gfx/thin_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "gfx/picture.h"
#include "gfx/surface.h"

namespace gfx {
namespace {

std::uint32_t pixel_at(Surface& s, int x, int y) {
  const std::uint32_t* p = s.pixels();
  return p[static_cast<std::size_t>(y) * (s.rowBytes() / 4) + static_cast<std::size_t>(x)];
}
int alpha_at(Surface& s, int x, int y) { return static_cast<int>(pixel_at(s, x, y) >> 24); }

// A zig-zag polyline with sharp and shallow turns and a closed triangle.
Path zigzag() {
  Path p;
  p.moveTo(10, 10);
  p.lineTo(60, 40);
  p.lineTo(110, 12);
  p.lineTo(113, 70);
  p.moveTo(20, 60);
  p.lineTo(50, 90);
  p.lineTo(15, 88);
  p.close();
  return p;
}

TEST(ThinLines, CoverageFollowsTheGeneralStroker) {
  for (double width : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(width);
    auto thin = Surface::MakeRaster(130, 100), general = Surface::MakeRaster(130, 100);
    stroke_thin_lines(*thin->getCanvas(), zigzag(), 0xFF000000, width);
    Paint paint(0xFF000000);
    paint.setStyle(Paint::Style::kStroke);
    paint.setStrokeWidth(width);
    paint.setStrokeCap(Paint::Cap::kRound);
    paint.setStrokeJoin(Paint::Join::kRound);
    paint.setAntiAlias(true);
    general->getCanvas()->drawPath(zigzag(), paint);
    long sumThin = 0, sumGeneral = 0;
    int worst = 0, wx = 0, wy = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 130; ++x) {
        const int a = alpha_at(*thin, x, y), b = alpha_at(*general, x, y);
        sumThin += a;
        sumGeneral += b;
        if (std::abs(a - b) > worst) {
          worst = std::abs(a - b);
          wx = x;
          wy = y;
        }
      }
    // The same ink within a few percent, and no pixel far off.
    EXPECT_NEAR(static_cast<double>(sumThin) / static_cast<double>(sumGeneral), 1.0, 0.06);
    EXPECT_LE(worst, 140) << "at " << wx << "," << wy << ": " << alpha_at(*thin, wx, wy) << " vs "
                          << alpha_at(*general, wx, wy);
  }
}

TEST(ThinLines, OverlapsTakeTheLargestCoverageAndTheColourIsKept) {
  auto s = Surface::MakeRaster(40, 40);
  s->getCanvas()->clear(0xFFFFFFFF);
  Path p;
  p.moveTo(5, 20.5);
  p.lineTo(35, 20.5);
  p.moveTo(5, 20.5);  // the same line again
  p.lineTo(35, 20.5);
  stroke_thin_lines(*s->getCanvas(), p, 0x804F80FF, 2);
  // Half-transparent blue over white, once: 50% mixes, not 75%.
  const std::uint32_t c = pixel_at(*s, 20, 20);
  EXPECT_NEAR(static_cast<int>((c >> 16) & 255), (0x4F * 128 + 255 * 127) / 255, 2);
  EXPECT_NEAR(static_cast<int>(c & 255), 255, 1);
  EXPECT_EQ(pixel_at(*s, 20, 25), 0xFFFFFFFFu) << "nothing beyond the reach";
}

TEST(ThinLines, ClipAndTranslationAreHonoured) {
  auto s = Surface::MakeRaster(60, 60);
  Canvas* c = s->getCanvas();
  c->save();
  c->clipRect(Rect::MakeLTRB(0, 0, 30, 60));
  c->translate(10, 0);
  Path p;
  p.moveTo(0, 30);
  p.lineTo(45, 30);
  stroke_thin_lines(*c, p, 0xFF000000, 2);
  c->restore();
  EXPECT_EQ(alpha_at(*s, 12, 30), 255);
  EXPECT_EQ(alpha_at(*s, 5, 30), 0) << "the translation moved the start";
  EXPECT_EQ(alpha_at(*s, 40, 30), 0) << "clipped";
}

// The coverage mask is kept between calls: what one outline covered must
// not reach the next drawing, whatever its size and clip.
TEST(ThinLines, NothingCarriesOverFromAnEarlierOutline) {
  auto big = Surface::MakeRaster(130, 100);
  stroke_thin_lines(*big->getCanvas(), zigzag(), 0xFF000000, 3);
  for (int w : {130, 97}) {
    SCOPED_TRACE(w);
    auto s = Surface::MakeRaster(w, 100);
    Path p;
    p.moveTo(5, 95.5);
    p.lineTo(20, 95.5);
    stroke_thin_lines(*s->getCanvas(), p, 0xFF000000, 2);
    int inked = 0;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < w; ++x) inked += alpha_at(*s, x, y) != 0;
    EXPECT_EQ(inked, 0);
    EXPECT_EQ(alpha_at(*s, 12, 95), 255);
  }
}

// A large outline is drawn in bands of rows at once: its pixels are those
// of the same lines drawn in two smaller calls, one per half of the target
// (level and steep zig-zags, crossing the bands' edges).
TEST(ThinLines, ALargeOutlineDrawsAsItsHalvesDo) {
  // Lines far enough apart that none hides another's pixels, off the pixel
  // grid, so a band that missed a line reaching into its rows would show.
  const auto half = [](Path& p, double top) {
    for (double y0 = top + 5.21; y0 < top + 95; y0 += 4.37) {  // level zig-zags
      p.moveTo(5, y0);
      for (int k = 1; 5 + 1.5 * k < 395; ++k) p.lineTo(5 + 1.5 * k, y0 + (k % 2 ? 1.1 : 0) + (k % 3 ? 0 : 0.4));
    }
    for (double x0 = 5.19; x0 < 395; x0 += 3.37) {  // steep ones
      p.moveTo(x0, top + 100.37);
      for (int k = 1; 100.37 + 1.5 * k < 195; ++k)
        p.lineTo(x0 + (k % 2 ? 1.1 : 0) + (k % 3 ? 0 : 0.4), top + 100.37 + 1.5 * k);
    }
    for (double y = top + 0.3; y < top + 195; y += 3.1) {  // lone dashes, some just above a band's first row
      p.moveTo(405, y);
      p.lineTo(420, y);
      p.moveTo(425, y + 1.55);
      p.lineTo(440, y + 1.55);
    }
  };
  Path whole, upper, lower;
  half(whole, 0);
  half(whole, 210);
  half(upper, 0);
  half(lower, 210);
  ASSERT_GE(whole.countPoints(), 20000);
  ASSERT_LT(upper.countPoints(), 20000) << "each half in one band";
  auto one = Surface::MakeRaster(450, 410), two = Surface::MakeRaster(450, 410);
  one->getCanvas()->clear(0xFFFFFFFF);
  two->getCanvas()->clear(0xFFFFFFFF);
  stroke_thin_lines(*one->getCanvas(), whole, 0xFF4F80FF, 2);
  stroke_thin_lines(*two->getCanvas(), upper, 0xFF4F80FF, 2);
  stroke_thin_lines(*two->getCanvas(), lower, 0xFF4F80FF, 2);
  int differing = 0, inked = 0;
  for (int y = 0; y < 410; ++y)
    for (int x = 0; x < 450; ++x) {
      differing += pixel_at(*one, x, y) != pixel_at(*two, x, y);
      inked += pixel_at(*one, x, y) != 0xFFFFFFFFu;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 50000);
}

TEST(ThinLines, ARecordingReplaysTheSameLines) {
  PictureRecorder rec;
  Canvas* rc = rec.beginRecording(Rect::MakeLTRB(0, 0, 130, 100));
  stroke_thin_lines(*rc, zigzag(), 0xFF000000, 2);
  PicturePtr pic = rec.finishRecordingAsPicture();
  auto replayed = Surface::MakeRaster(130, 100), direct = Surface::MakeRaster(130, 100);
  replayed->getCanvas()->drawPicture(pic);
  stroke_thin_lines(*direct->getCanvas(), zigzag(), 0xFF000000, 2);
  int differing = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 130; ++x) differing += alpha_at(*replayed, x, y) != alpha_at(*direct, x, y);
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace gfx
