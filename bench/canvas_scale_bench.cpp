// The canvas on drawings of real size: selecting everything in a deep
// nesting, where every element's node key is checked once.
//
// Goal: select all in a 100 000-deep nesting costs in proportion to the
// elements (select_all_ms grows tenfold, not a hundredfold, from depth
// 10 000 to 100 000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/drawing_generator.h"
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

}  // namespace
