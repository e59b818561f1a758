// The coverage rasteriser against exact areas and against cairo's drawing of
// the same paths; the canvas's choice of it by segment count; cancellation.
#include "gfx/coverage_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "gfx/canvas.h"
#include "gfx/shader.h"
#include "gfx/stroker.h"
#include "gfx/surface.h"
#include "tests/gfx/draw_helpers.h"
#include "util/cancel_token.h"

namespace {

using gfx::CoverageMask;
using gfx::DeviceBox;
using gfx::Matrix;
using gfx::Paint;
using gfx::Path;
using gfx::PathFillType;

// Sets the canvas's threshold for one scope.
struct CoverageThresholdScope {
  explicit CoverageThresholdScope(int n) { gfx::SetCoverageRasterThreshold(n); }
  ~CoverageThresholdScope() { gfx::SetCoverageRasterThreshold(-1); }
};

double coverage_sum(const CoverageMask& m) {
  double sum = 0;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) sum += m.alpha[static_cast<std::size_t>(y * m.stride + x)] / 255.0;
  return sum;
}

int coverage_at(const CoverageMask& m, int x, int y) {
  if (x < m.left || y < m.top || x >= m.left + m.width || y >= m.top + m.height) return 0;
  return m.alpha[static_cast<std::size_t>((y - m.top) * m.stride + (x - m.left))];
}

TEST(CoverageRaster, AreasAndRulesOfSimpleShapes) {
  Path star;  // winds twice round its centre
  star.moveTo(50, 5).lineTo(76, 90).lineTo(5, 37).lineTo(95, 37).lineTo(24, 90).close();
  Path tilted;  // a square turned 30 degrees: every edge crosses cells
  tilted.addRect(gfx::Rect::MakeLTRB(-20, -20, 20, 20));
  tilted.transform(Matrix::Concat(Matrix::Translate(50.3, 50.7), Matrix::RotateDeg(30)));
  Path ring;  // two circles wound the same way: the rules differ in the hole
  ring.addCircle(50, 50, 40);
  ring.addCircle(50, 50, 20);
  const double pi = std::acos(-1.0);
  struct Case {
    const char* name;
    const Path* path;
    PathFillType fill;
    double area;
    int centre;  // coverage at (50, 50)
  };
  const Case cases[] = {
      {"tilted square", &tilted, PathFillType::winding, 1600, 255},
      {"ring non-zero", &ring, PathFillType::winding, pi * 1600, 255},
      {"ring even-odd", &ring, PathFillType::evenOdd, pi * 1200, 0},
      {"star even-odd", &star, PathFillType::evenOdd, -1, 0},
      {"star non-zero", &star, PathFillType::winding, -1, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoverageMask m;
    ASSERT_TRUE(gfx::RasterizePathCoverage(*c.path, Matrix{}, c.fill, DeviceBox{0, 0, 100, 100}, &m));
    if (c.area > 0) {
      EXPECT_NEAR(coverage_sum(m), c.area, c.area * 0.002);
    }
    EXPECT_EQ(coverage_at(m, 50, 50), c.centre);
  }
  // An area cut by the clip on every side still counts the parts inside,
  // whatever lies left of the clip (the winding carries in from there).
  Path big;
  big.addRect(gfx::Rect::MakeLTRB(-1000.25, -500, 1000, 30.5));
  CoverageMask m;
  ASSERT_TRUE(gfx::RasterizePathCoverage(big, Matrix{}, PathFillType::winding, DeviceBox{10, 10, 60, 40}, &m));
  EXPECT_EQ(m.left, 10);
  EXPECT_EQ(m.width, 50);
  EXPECT_EQ(m.height, 21) << "the path ends at 30.5";
  EXPECT_EQ(coverage_at(m, 10, 10), 255);
  EXPECT_EQ(coverage_at(m, 59, 29), 255);
  EXPECT_EQ(coverage_at(m, 30, 30), 128) << "half of the row is inside";
  EXPECT_EQ(coverage_at(m, 30, 31), 0);
}

// Random closed curves, so that edges cross one another everywhere.
Path random_curves(int count, unsigned seed, double size) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, size);
  Path p;
  p.moveTo(u(rng), u(rng));
  for (int i = 0; i < count; ++i) p.cubicTo(u(rng), u(rng), u(rng), u(rng), u(rng), u(rng));
  p.close();
  return p;
}

TEST(CoverageRaster, DrawsWhatCairoDrawsForFillsAndStrokes) {
  Path curves = random_curves(40, 7, 120);
  Path evenodd = curves;
  evenodd.setFillType(PathFillType::evenOdd);
  Path zigzag;
  zigzag.moveTo(5, 5);
  for (int i = 0; i < 60; ++i) zigzag.lineTo(5 + i * 2, i % 2 ? 110 : 10);
  Paint stroke = gfxtest::Stroke(0xFF103070, 3);
  stroke.setStrokeJoin(Paint::Join::kRound);
  Paint translucent = gfxtest::Fill(0x80C02040);
  Paint gradient = gfxtest::Fill(0xFF000000);
  const gfx::Color colours[] = {0xFFFF0000, 0xFF0000FF};
  gradient.setShader(gfx::Shader::MakeLinear({0, 0}, {128, 128}, colours, {}, gfx::TileMode::kClamp));
  struct Case {
    const char* name;
    const Path* path;
    Paint paint;
    Matrix matrix;
  };
  const Case cases[] = {
      {"non-zero fill", &curves, gfxtest::Fill(0xFF204080), Matrix{}},
      {"even-odd fill", &evenodd, gfxtest::Fill(0xFF204080), Matrix{}},
      {"translucent, rotated and scaled", &curves, translucent,
       Matrix::Concat(Matrix::Translate(64, -20), Matrix::Concat(Matrix::RotateDeg(30), Matrix::Scale(0.8, 1.1)))},
      {"gradient", &evenodd, gradient, Matrix{}},
      {"round-joined stroke", &zigzag, stroke, Matrix{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<gfx::Surface> drawn[2];
    for (int route = 0; route < 2; ++route) {
      CoverageThresholdScope threshold(route == 0 ? 1 << 30 : 0);
      drawn[route] = gfxtest::WhiteSurface(128, 128);
      gfx::Canvas* canvas = drawn[route]->getCanvas();
      canvas->concat(c.matrix);
      canvas->drawPath(*c.path, c.paint);
    }
    // Edge pixels differ by how the two sample the slivers where edges
    // cross inside one pixel; a fault (a lost contour, a wrong rule, a
    // misplaced mask) moves the mean by tens of levels and spoils whole areas.
    long long total = 0;
    int far_off = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        const std::uint32_t a = drawn[0]->pixel(x, y), b = drawn[1]->pixel(x, y);
        int worst = 0;
        for (int s = 0; s < 32; s += 8) {
          const int d = std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF));
          total += d;
          worst = std::max(worst, d);
        }
        far_off += worst > 64;
      }
    EXPECT_LT(static_cast<double>(total) / (128 * 128 * 4), 1.0);
    EXPECT_LT(far_off, 128 * 128 / 200) << "pixels off by more than a quarter";
  }
}

TEST(CoverageRaster, TheRawStrokeOutlineCoversTheStrokeUnderItsSignedRule) {
  // A polyline that crosses itself and turns sharply: the raw outline
  // (never united) must cover what the united outline covers, also under a
  // mirroring matrix, which turns its winding over.
  Path zigzag;
  zigzag.moveTo(10, 10);
  for (int i = 1; i < 40; ++i) zigzag.lineTo(10 + (i * 37) % 100, 10 + (i * 53) % 100);
  gfx::StrokeStyle style;
  style.width = 4;
  style.join = gfx::StrokeJoin::round;
  Path united, raw;
  ASSERT_TRUE(gfx::StrokeToFill(zigzag, style, &united));
  ASSERT_TRUE(gfx::StrokeToRawOutline(zigzag, style, &raw));
  for (const bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "plain");
    const Matrix m = mirrored ? Matrix::MakeAll(-1, 0, 120, 0, 1, 0) : Matrix{};
    CoverageMask a, b;
    ASSERT_TRUE(gfx::RasterizePathCoverage(united, m, gfx::CoverageRule::nonZero, DeviceBox{0, 0, 120, 120}, &a));
    ASSERT_TRUE(gfx::RasterizePathCoverage(raw, m, mirrored ? gfx::CoverageRule::negative : gfx::CoverageRule::positive,
                                           DeviceBox{0, 0, 120, 120}, &b));
    // Pieces overlapping inside a pixel darken its edge a little, no more.
    EXPECT_NEAR(coverage_sum(b), coverage_sum(a), coverage_sum(a) * 0.02);
    int far_off = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x) far_off += std::abs(coverage_at(a, x, y) - coverage_at(b, x, y)) > 64;
    EXPECT_LT(far_off, 60);
  }
}

TEST(CoverageRaster, TheCanvasChoosesItBySegmentCountAndForPixelsOnly) {
  // A path with the corner of an even-odd square tells the routes apart:
  // cairo's rule would be kept either way, so compare coverage instead.
  Path p = random_curves(20, 3, 64);
  const int segments = p.countVerbs();
  CoverageThresholdScope threshold(segments);
  auto at = gfxtest::WhiteSurface(64, 64);
  at->getCanvas()->drawPath(p, gfxtest::Fill(0xFF000000));
  gfx::SetCoverageRasterThreshold(segments - 1);
  auto above = gfxtest::WhiteSurface(64, 64);
  above->getCanvas()->drawPath(p, gfxtest::Fill(0xFF000000));
  gfx::SetCoverageRasterThreshold(1 << 30);
  auto cairo = gfxtest::WhiteSurface(64, 64);
  cairo->getCanvas()->drawPath(p, gfxtest::Fill(0xFF000000));
  bool same_as_cairo = true, differs = false;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      same_as_cairo = same_as_cairo && at->pixel(x, y) == cairo->pixel(x, y);
      differs = differs || above->pixel(x, y) != cairo->pixel(x, y);
    }
  EXPECT_TRUE(same_as_cairo) << "at the threshold cairo draws";
  EXPECT_TRUE(differs) << "above it the coverage rasteriser draws";
}

TEST(CoverageRaster, StopsBetweenBatchesWhenCancelled) {
  const Path p = random_curves(20000, 11, 400);
  kb::CancelToken token;
  token.cancel_after_polls(2);
  kb::CancelScope scope(token);
  CoverageMask m;
  EXPECT_FALSE(gfx::RasterizePathCoverage(p, Matrix{}, PathFillType::winding, DeviceBox{0, 0, 400, 400}, &m));
  EXPECT_TRUE(m.empty());
  // The canvas draws nothing of a cancelled path, and does not hand it to cairo.
  CoverageThresholdScope threshold(0);
  token.cancel();
  auto s = gfxtest::WhiteSurface(400, 400);
  s->getCanvas()->drawPath(p, gfxtest::Fill(0xFF000000));
  for (int y = 0; y < 400; y += 7)
    for (int x = 0; x < 400; x += 7) ASSERT_EQ(s->getColor(x, y), gfx::kColorWhite);
}

}  // namespace
