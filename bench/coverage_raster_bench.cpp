// Heavy paths at 400 px, one thread: the coverage rasteriser against cairo
// on the same paths in the same run.
//   Fill/<curves>/<route>    a filled path of random cubic curves (route 0
//                            cairo, 1 coverage); the segment count where the
//                            coverage route starts to win picks the canvas's
//                            threshold (kDefaultCoverageRasterThreshold)
//   Stroke/<segments>/1      one stroked polyline of random line segments
//                            (1 000 000: the 12 MB file of the fault; cairo
//                            took more than 10 minutes, so it is not run)
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "gfx/canvas.h"
#include "gfx/coverage_raster.h"
#include "gfx/surface.h"

namespace {

gfx::Path coverage_bench_curves(int count, double size) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> u(0, size);
  gfx::Path p;
  p.moveTo(u(rng), u(rng));
  for (int i = 0; i < count; ++i) p.cubicTo(u(rng), u(rng), u(rng), u(rng), u(rng), u(rng));
  p.close();
  return p;
}

gfx::Path coverage_bench_polyline(int count, double size) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> u(0, size);
  gfx::Path p;
  p.moveTo(u(rng), u(rng));
  for (int i = 0; i < count; ++i) p.lineTo(u(rng), u(rng));
  return p;
}

void coverage_bench_draw(benchmark::State& state, const gfx::Path& path, const gfx::Paint& paint, bool coverage) {
  gfx::SetCoverageRasterThreshold(coverage ? 0 : 1 << 30);
  auto surface = gfx::Surface::MakeRaster(400, 400);
  for (auto _ : state) {
    surface->getCanvas()->clear(gfx::kColorWhite);
    surface->getCanvas()->drawPath(path, paint);
    benchmark::DoNotOptimize(surface->pixels());
  }
  gfx::SetCoverageRasterThreshold(-1);
  state.counters["segments"] = path.countVerbs();
}

void BM_CoverageFill(benchmark::State& state) {
  const gfx::Path path = coverage_bench_curves(static_cast<int>(state.range(0)), 400);
  gfx::Paint paint(0xFF204080);
  paint.setAntiAlias(true);
  coverage_bench_draw(state, path, paint, state.range(1) != 0);
}
BENCHMARK(BM_CoverageFill)
    ->ArgsProduct({{8, 32, 128, 512, 1000, 2500, 10000}, {0, 1}})
    ->Args({50000, 1})
    ->Unit(benchmark::kMillisecond);

// An ordinary outline: a closed wavy ring of `count` cubic curves that never
// crosses itself (what clip art is made of).
gfx::Path coverage_bench_ring(int count, double size) {
  gfx::Path p;
  const double c = size / 2, pi = 3.14159265358979;
  auto at = [&](double t, double r) { return gfx::Point{c + r * std::cos(t), c + r * std::sin(t)}; };
  p.moveTo(at(0, size * 0.4));
  for (int i = 0; i < count; ++i) {
    const double t0 = 2 * pi * i / count, t1 = 2 * pi * (i + 1) / count;
    const double r = size * (i % 2 ? 0.4 : 0.38);
    const gfx::Point a = at(t0 + (t1 - t0) / 3, r), b = at(t0 + 2 * (t1 - t0) / 3, r), e = at(t1, size * 0.4);
    p.cubicTo(a.x, a.y, b.x, b.y, e.x, e.y);
  }
  p.close();
  return p;
}

void BM_CoverageOrdinary(benchmark::State& state) {
  const gfx::Path path = coverage_bench_ring(static_cast<int>(state.range(0)), 400);
  gfx::Paint paint(0xFF204080);
  paint.setAntiAlias(true);
  coverage_bench_draw(state, path, paint, state.range(1) != 0);
}
BENCHMARK(BM_CoverageOrdinary)->ArgsProduct({{16, 128, 1000, 4000, 16000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_CoverageStroke(benchmark::State& state) {
  const gfx::Path path = coverage_bench_polyline(static_cast<int>(state.range(0)), 400);
  gfx::Paint paint(0xFF103070);
  paint.setAntiAlias(true);
  paint.setStyle(gfx::Paint::Style::kStroke);
  paint.setStrokeWidth(1);
  coverage_bench_draw(state, path, paint, state.range(1) != 0);
}
BENCHMARK(BM_CoverageStroke)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({1000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
