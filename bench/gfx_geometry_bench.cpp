// Path geometry benchmarks: booleans of curved shapes and stroke outlines.
// Goals: union of two 200-segment curved shapes under 1 ms; stroke outline
// of a 10 000-segment path under 20 ms; work at the crossing budget (a star
// whose every edge crosses nearly every other, kMaxPathOpCrossings
// crossings) under two seconds whether the edges are lines or curves, and
// the estimate that guards it a few milliseconds at the segment budget.
// Measured on a loaded 8-core machine: 1.3 s (lines), 1.3 s (curves),
// stroke 0.17 s, estimate 2.4 ms; before the curve stage was limited, a
// curved star of 98 000 crossings took 83 s.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numeric>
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

// A star polygon {n/k}, k = n/2 - 1: its n(k - 1) crossings are nearly all
// pairs of edges. `curved` makes every edge a (straight) cubic, which keeps
// the curve engine in play.
gfx::Path CrossingStar(int n, bool curved) {
  gfx::Path p;
  auto at = [n](int i) {
    const double a = 2 * std::numbers::pi * (static_cast<double>(i) * (n / 2 - 1)) / n;
    return gfx::Point{100 + 90 * std::cos(a), 100 + 90 * std::sin(a)};
  };
  p.moveTo(at(0));
  for (int i = 1; i <= n; ++i) {
    const gfx::Point from = at(i - 1), to = at(i % n);
    if (curved)
      p.cubicTo(from + (to - from) / 3, from + (to - from) * (2.0 / 3), to);
    else
      p.lineTo(to);
  }
  p.close();
  return p;
}

// Edges of the largest single star (gcd(n, k) = 1) with at most `crossings`
// crossings, n(k - 1).
int StarEdgesFor(long long crossings) {
  int n = static_cast<int>(std::sqrt(2.0 * static_cast<double>(crossings))) | 1;
  while (static_cast<long long>(n) * (n / 2 - 2) > crossings || std::gcd(n, n / 2 - 1) != 1) n -= 2;
  return n;
}

void BM_SimplifyCrossingStar(benchmark::State& state) {
  const int n = StarEdgesFor(state.range(0));
  const gfx::Path p = CrossingStar(n, state.range(1) != 0);
  gfx::PathOpReport report;
  bool ok = false;
  for (auto _ : state) {
    gfx::Path out;
    ok = gfx::Simplify(p, &out, &report);
    benchmark::DoNotOptimize(out);
  }
  state.counters["edges"] = n;
  state.counters["estimate"] = static_cast<double>(gfx::EstimatePathCrossings(p));
  state.counters["ok"] = ok ? 1 : 0;
  state.counters["engine"] = static_cast<double>(report.engine);
}
BENCHMARK(BM_SimplifyCrossingStar)
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Args({gfx::kMaxPathOpCrossings, 0})
    ->Args({gfx::kMaxPathOpCrossings, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_StrokeCrossingStar(benchmark::State& state) {
  const int n = StarEdgesFor(state.range(0));
  const gfx::Path p = CrossingStar(n, false);
  gfx::StrokeStyle style;
  style.width = 0.5;
  bool ok = false;
  for (auto _ : state) {
    gfx::Path out;
    ok = gfx::StrokeToFill(p, style, &out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["edges"] = n;
  state.counters["ok"] = ok ? 1 : 0;
}
BENCHMARK(BM_StrokeCrossingStar)
    ->Arg(100'000)
    ->Arg(gfx::kMaxPathOpCrossings)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_EstimateCrossingsAtTheSegmentBudget(benchmark::State& state) {
  const gfx::Path p = CrossingStar(gfx::kMaxPathOpSegments - 1, false);
  for (auto _ : state) benchmark::DoNotOptimize(gfx::EstimatePathCrossings(p));
}
BENCHMARK(BM_EstimateCrossingsAtTheSegmentBudget)->Unit(benchmark::kMillisecond);

}  // namespace
