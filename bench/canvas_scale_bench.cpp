// The canvas on drawings of real size: selecting everything in a deep
// nesting, where every element's node key is checked once; nudging all of a
// flat drawing of 100 000 objects while a canvas shows it (its renderer and
// hit index hear of every touched node).
//
// Goals: select all in a 100 000-deep nesting costs in proportion to the
// elements (select_all_ms grows tenfold, not a hundredfold, from depth
// 10 000 to 100 000); the nudge of everything with a canvas bound stays
// within a few times the same nudge without one (nudge_all_ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/drawing_generator.h"
#include "canvas/norv_skia_view.h"
#include "util/manual_queue.h"
#include "vectormodel/norv_skia_model.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_SelectAllDeepNesting(benchmark::State& state) {
  const auto depth = static_cast<std::size_t>(state.range(0));
  vectormodel::NorvSkiaModel m;
  m.loadMasterSVG(bench::deep_drawing(depth, 1));
  m.masterSeedUnmarkedNids();
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const vectormodel::Keys keys = m.masterSelectAllNids(std::nullopt);
    total += std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(keys.data());
  }
  state.counters["depth"] = static_cast<double>(depth);
  state.counters["select_all_ms"] = total / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_SelectAllDeepNesting)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NudgeAllWithCanvasBound100k(benchmark::State& state) {
  auto model = std::make_shared<vectormodel::NorvSkiaModel>();
  model->loadMasterSVG(bench::flat_drawing(100000, bench::Placement::loose));
  model->masterSeedUnmarkedNids();
  auto queue = std::make_shared<kb::ManualQueue>();
  std::unique_ptr<canvas::NorvSkiaView> view;
  if (state.range(0) != 0) {
    view = std::make_unique<canvas::NorvSkiaView>(1000, 800, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
    view->setSceneMode(true);
    view->setMasterModel(model);
    view->bindMasterScene();  // no frame is drawn: only the change bookkeeping is measured
  }
  const vectormodel::Keys all = model->masterSelectAllNids(std::nullopt);
  double total = 0, dx = 1;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(model->masterNudgeSelection(all, dx, 0));
    total += std::chrono::duration<double>(Clock::now() - t0).count();
    dx = -dx;
  }
  state.counters["objects"] = static_cast<double>(all.size());
  state.counters["nudge_all_ms"] = total / static_cast<double>(state.iterations()) * 1e3;
  view.reset();
}
// Arg 0: the model alone; 1: with a canvas bound to it.
BENCHMARK(BM_NudgeAllWithCanvasBound100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
