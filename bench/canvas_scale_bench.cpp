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
#include "canvas/tile_cache.h"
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

// A canvas of 1000 x 800 view points at backing scale 2 on the flat drawing
// of 100 000 objects, drawn through tiles. Each step is driven frame by
// frame as the main queue would run them: `longest_frame_ms` is the longest
// main-thread task, `*_complete_ms` the time until the frame shows every
// tile. Steps: fit to window, zoom 4x into a corner, a 100-pixel pan at
// that zoom, and a one-object nudge at that zoom.
struct TiledRig {
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<vectormodel::NorvSkiaModel> model = std::make_shared<vectormodel::NorvSkiaModel>();
  std::unique_ptr<canvas::NorvSkiaView> view;
  double longest = 0;
  TiledRig() {
    model->loadMasterSVG(bench::flat_drawing(100000, bench::Placement::loose));
    model->masterSeedUnmarkedNids();
    view = std::make_unique<canvas::NorvSkiaView>(1000, 800, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
    view->setSceneMode(true);
    view->setMasterModel(model);
    view->bindMasterScene();
  }
  // Frames until the content is whole; the time it took.
  double complete() {
    const auto t0 = Clock::now();
    for (;;) {
      const auto f0 = Clock::now();
      view->renderNow();
      longest = std::max(longest, std::chrono::duration<double>(Clock::now() - f0).count());
      const canvas::TileFrames* t = view->tileFrames();
      if (!t || t->previous_.empty()) {
        // A level that never had a previous one: whole once no frame asks again.
        if (queue->pendingCount() == 0) break;
      }
      if (queue->pendingCount() == 0) break;
      queue->runPending();  // the posted frame request; the loop draws the frame itself
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }
};

void BM_TiledCanvas100k(benchmark::State& state) {
  double fit = 0, zoom = 0, pan = 0, nudge = 0, longest = 0, tiles = 0, mb = 0;
  for (auto _ : state) {
    TiledRig rig;
    rig.view->fitPage();
    fit += rig.complete();
    // 4x into the top-left quarter of the page.
    rig.view->zoomAroundView({250, 200}, 4);
    zoom += rig.complete();
    rig.view->panByViewDelta({-50, 0});  // 100 device pixels
    pan += rig.complete();
    const vectormodel::Keys all = rig.model->masterSelectAllNids(std::nullopt);
    const vectormodel::Keys one{all.at(all.size() / 2)};
    const auto n0 = Clock::now();
    rig.model->masterNudgeSelection(one, 1, 0);
    rig.view->renderNow();
    nudge += std::chrono::duration<double>(Clock::now() - n0).count();
    longest = std::max(longest, rig.longest);
    tiles += static_cast<double>(rig.view->tileFrames()->tilesDrawn);
    state.counters["units"] = static_cast<double>(rig.view->tileFrames()->cull.unitCount());
    state.counters["unbounded"] = static_cast<double>(rig.view->tileFrames()->cull.unboundedCount());
    state.counters["units_per_tile"] = static_cast<double>(rig.view->tileFrames()->unitsDrawn) /
                                       static_cast<double>(rig.view->tileFrames()->tilesDrawn);
    mb = std::max(mb, static_cast<double>(rig.view->tileFrames()->bytes()) / (1 << 20));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["fit_complete_ms"] = fit / n * 1e3;
  state.counters["zoom4x_complete_ms"] = zoom / n * 1e3;
  state.counters["pan100px_ms"] = pan / n * 1e3;
  state.counters["nudge_one_redraw_ms"] = nudge / n * 1e3;
  state.counters["longest_frame_ms"] = longest * 1e3;
  state.counters["tiles_drawn"] = tiles / n;
  state.counters["cache_MB"] = mb;
}
BENCHMARK(BM_TiledCanvas100k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
