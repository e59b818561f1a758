// Brush stamping along a 10 000-unit spine. Goal: under 100 ms for the
// placement, and for building the whole brush stroke group.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "scene/effects/arc_sampler.h"
#include "scene/effects/brush_stroke.h"
#include "util/concat.h"

namespace {

using namespace svgscene;

// A wavy spine of about 10 000 units: 100 shallow cubic waves, 100 units apart.
std::string curved_spine() {
  std::string d = "M0 0";
  for (int i = 0; i < 100; ++i) {
    const int x = i * 100;
    // Each wave starts where the last one ended: the first is C25 15 75 -15 100 0, and the
    // hundredth ends at x 10000. The bends make the spine slightly longer than that.
    d += " C" + std::to_string(x + 25) + " 15 " + std::to_string(x + 75) + " -15 " + std::to_string(x + 100) + " 0";
  }
  return d;
}

// A zig-zag polyline of 10 000 units (1000 segments of 10).
std::string line_spine() {
  std::string d = "M0 0";
  // Each segment goes 8 across and 6 up or down, so its length is √(64 + 36) = 10; the line ends
  // at x 8000, not 10000.
  for (int i = 1; i <= 1000; ++i) d += " L" + std::to_string(i * 8) + " " + (i % 2 ? "6" : "0");
  return d;
}

BrushDef jittered_brush(double spacing) {
  BrushDef def;
  def.markup = R"(<path d="M0 0 L10 5 L0 10 Z" fill="#336699"/>)";
  def.spacing = spacing;
  def.offsetJitter = 2;
  def.scaleJitter = 20;
  def.rotStyle = brush_rot_vibra;
  def.rotJitter = 15;
  def.fadeStart = 1;
  def.fadeEnd = 0.2;
  return def;
}

// Matches the triangle in the markup above, which spans 0 to 10 both ways; change the two
// together.
const BrushBBox kBox{0, 0, 10, 10};

void BM_BrushStampsCurvedSpine(benchmark::State& state) {
  // Resampled before the loop, so only the placement is timed.
  const auto spine = resample_spine(curved_spine());
  const BrushDef def = jittered_brush(static_cast<double>(state.range(0)));
  std::size_t stamps = 0;
  for (auto _ : state) {
    const auto placed = place_brush_stamps(*spine, kBox, def);
    stamps = placed.size();
    benchmark::DoNotOptimize(placed.data());
  }
  state.counters["stamps"] = static_cast<double>(stamps);
  state.counters["length"] = spine->length();
}
// Runs once with spacing 5 and once with spacing 1, which the benchmark reads from state.range(0).
BENCHMARK(BM_BrushStampsCurvedSpine)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BrushStampsPolylineSpine(benchmark::State& state) {
  const auto spine = resample_spine(line_spine());
  const BrushDef def = jittered_brush(static_cast<double>(state.range(0)));
  std::size_t stamps = 0;
  for (auto _ : state) {
    const auto placed = place_brush_stamps(*spine, kBox, def);
    stamps = placed.size();
    benchmark::DoNotOptimize(placed.data());
  }
  state.counters["stamps"] = static_cast<double>(stamps);
  state.counters["length"] = spine->length();
}
BENCHMARK(BM_BrushStampsPolylineSpine)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BuildBrushStroke(benchmark::State& state) {
  const auto spine = resample_spine(curved_spine());
  const BrushDef def = jittered_brush(5);
  int n = 0;
  // The counter lives outside the loop, so ids go on counting across passes and none repeats
  // within a run.
  const IdGenerator next = [&n] { return kb::concat("b", std::to_string(++n)); };
  for (auto _ : state) {
    // The group dies at the end of each pass, so freeing it is timed along with building it.
    BrushStrokeGroup g = build_brush_stroke(*spine, kBox, def, next);
    benchmark::DoNotOptimize(g.stamps);
  }
}
BENCHMARK(BM_BuildBrushStroke)->Unit(benchmark::kMillisecond);

}  // namespace
