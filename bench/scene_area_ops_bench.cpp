// Area operations as the path commands call them, PathData in and out (the
// gfx benchmarks measure the same geometry without the conversions). Goals:
// union of two 200-segment curved shapes under 1 ms; stroke outline of a
// 10 000-segment path under 20 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "scene/core/path_data.h"
#include "scene/path/area_ops.h"
#include "scene/path/offset_path.h"

namespace {

svgscene::PathSeg seg(svgscene::SegType t, svgscene::Point p1 = {}, svgscene::Point p2 = {}, svgscene::Point p3 = {}) {
  svgscene::PathSeg s;
  s.type = t;
  s.p1 = p1;
  s.p2 = p2;
  s.p3 = p3;
  return s;
}

// A closed wavy ring of `segments` cubics through points on
// r(theta) = radius + amp * sin(waves * theta).
svgscene::PathData wavy(double cx, double cy, double radius, double amp, int waves, int segments) {
  auto at = [&](int i) {
    const double t = 2 * std::numbers::pi * i / segments;
    const double r = radius + amp * std::sin(waves * t);
    return svgscene::Point{cx + r * std::cos(t), cy + r * std::sin(t)};
  };
  svgscene::PathData pd;
  pd.segs.push_back(seg(svgscene::SegType::move, at(0)));
  for (int i = 0; i < segments; ++i) {
    const svgscene::Point p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    pd.segs.push_back(seg(svgscene::SegType::cubic, {p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6},
                          {p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6}, p2));
  }
  pd.segs.push_back(seg(svgscene::SegType::close));
  return pd;
}

void BM_PathBooleanUnionCurved(benchmark::State& state) {
  const svgscene::PathData a = wavy(0, 0, 100, 8, 12, 200);
  const svgscene::PathData b = wavy(80, 30, 100, 8, 17, 200);
  for (auto _ : state) benchmark::DoNotOptimize(svgscene::path_boolean(a, b, svgscene::kBoolUnion, false, false));
}
BENCHMARK(BM_PathBooleanUnionCurved)->Unit(benchmark::kMicrosecond);

void BM_StrokeOutlineLongPolyline(benchmark::State& state) {
  svgscene::PathData pd;
  pd.segs.push_back(seg(svgscene::SegType::move, {0, 0}));
  for (int i = 1; i <= 10000; ++i)
    pd.segs.push_back(seg(svgscene::SegType::line, {i * 0.5, 20 * std::sin(i * 0.05)}));
  for (auto _ : state) benchmark::DoNotOptimize(svgscene::stroke_outline(pd, "round", "round", 3, 4));
}
BENCHMARK(BM_StrokeOutlineLongPolyline)->Unit(benchmark::kMillisecond);

void BM_OffsetCurvedShape(benchmark::State& state) {
  const svgscene::PathData a = wavy(0, 0, 100, 8, 12, 200);
  for (auto _ : state) benchmark::DoNotOptimize(svgscene::offset_path_data(a, "round", false, 5, 4));
}
BENCHMARK(BM_OffsetCurvedShape)->Unit(benchmark::kMicrosecond);

}  // namespace
