// Path geometry benchmarks: booleans of curved shapes and stroke outlines.
// Goals: union of two 200-segment curved shapes under 1 ms; stroke outline
// of a 10 000-segment path under 20 ms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "gfx/path.h"
#include "gfx/path_ops.h"
#include "gfx/stroker.h"

namespace {

// A closed wavy ring of `segments` cubic segments (Catmull-Rom through points
// on r(theta) = radius + amp * sin(waves * theta)).
gfx::Path WavyShape(double cx, double cy, double radius, double amp, int waves, int segments) {
  auto at = [&](int i) {
    const double t = 2 * std::numbers::pi * i / segments;
    const double r = radius + amp * std::sin(waves * t);
    return gfx::Point{cx + r * std::cos(t), cy + r * std::sin(t)};
  };
  gfx::Path p;
  p.moveTo(at(0));
  for (int i = 0; i < segments; ++i) {
    const gfx::Point p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    p.cubicTo(p1 + (p2 - p0) / 6, p2 - (p3 - p1) / 6, p2);
  }
  p.close();
  return p;
}

void BM_UnionOfTwoCurvedShapes(benchmark::State& state) {
  const gfx::Path a = WavyShape(0, 0, 100, 8, 12, 200);
  const gfx::Path b = WavyShape(80, 30, 100, 8, 17, 200);
  gfx::PathOpReport report;
  for (auto _ : state) {
    gfx::Path out;
    const bool ok = gfx::Op(a, b, gfx::PathOp::kUnion, &out, &report);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out);
  }
  state.counters["geom_engine"] = report.engine == gfx::PathOpEngine::geom ? 1 : 0;
}
BENCHMARK(BM_UnionOfTwoCurvedShapes)->Unit(benchmark::kMillisecond);

// A long smooth open curve flattened into `segments` lines (a spiral with a
// wobble), like a traced or hand-drawn path: segments shorter than the
// stroke width, small turns.
gfx::Path SmoothPolyline(int segments) {
  gfx::Path p;
  for (int i = 0; i <= segments; ++i) {
    const double t = i * 0.01;
    const double r = 20 + 4 * t + 3 * std::sin(t * 7);
    const gfx::Point q{r * std::cos(t), r * std::sin(t)};
    if (i == 0) p.moveTo(q); else p.lineTo(q);
  }
  return p;
}

// Worst case for the outline union: a dense zigzag whose bands all overlap
// their neighbours and turn sharply at every vertex.
gfx::Path Zigzag(int segments) {
  gfx::Path p;
  p.moveTo(0, 0);
  for (int i = 1; i <= segments; ++i) p.lineTo(i * 0.5, 20 * std::sin(i * 0.05) + ((i & 1) ? 1.5 : -1.5));
  return p;
}

void BM_StrokeOutlineZigzag10k(benchmark::State& state) {
  const gfx::Path path = Zigzag(10000);
  gfx::StrokeStyle style;
  style.width = 4;
  style.join = static_cast<gfx::StrokeJoin>(state.range(0));
  for (auto _ : state) {
    gfx::Path out;
    benchmark::DoNotOptimize(gfx::StrokeToFill(path, style, &out));
  }
}
BENCHMARK(BM_StrokeOutlineZigzag10k)
    ->Arg(static_cast<int>(gfx::StrokeJoin::miter))
    ->Arg(static_cast<int>(gfx::StrokeJoin::round))
    ->Unit(benchmark::kMillisecond);

void BM_StrokeOutline10k(benchmark::State& state) {
  const gfx::Path path = SmoothPolyline(10000);
  gfx::StrokeStyle style;
  style.width = 4;
  style.join = static_cast<gfx::StrokeJoin>(state.range(0));
  style.cap = gfx::StrokeCap::round;
  for (auto _ : state) {
    gfx::Path out;
    const bool ok = gfx::StrokeToFill(path, style, &out);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_StrokeOutline10k)
    ->Arg(static_cast<int>(gfx::StrokeJoin::miter))
    ->Arg(static_cast<int>(gfx::StrokeJoin::round))
    ->Arg(static_cast<int>(gfx::StrokeJoin::bevel))
    ->Unit(benchmark::kMillisecond);

void BM_SimplifyCurvedShapes(benchmark::State& state) {
  gfx::Path p = WavyShape(0, 0, 100, 8, 12, 200);
  p.addPath(WavyShape(80, 30, 100, 8, 17, 200));
  for (auto _ : state) {
    gfx::Path out;
    benchmark::DoNotOptimize(gfx::Simplify(p, &out));
  }
}
BENCHMARK(BM_SimplifyCurvedShapes)->Unit(benchmark::kMillisecond);

}  // namespace
