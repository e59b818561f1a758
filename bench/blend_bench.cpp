// Rebuilding a blend at the largest step count: 256 steps between a detailed
// polygon and a circle (resampled outlines of up to 400 points per step), and
// 256 steps between two rectangles of the same structure (number by number).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "scene/core/id_allocator.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/structure/blend_interpolation.h"

namespace {

std::string star(int points) {
  std::string pts;
  for (int i = 0; i < points * 2; ++i) {
    const double a = 3.141592653589793 * i / points;
    const double r = i % 2 ? 40 : 100;
    pts += std::to_string(100 + r * std::cos(a)) + "," + std::to_string(100 + r * std::sin(a)) + " ";
  }
  return pts;
}

void run_rebuild(benchmark::State& state, const std::string& keys) {
  const std::string doc = "<svg><g id=\"b\" data-norv-blendobj=\"1\">" + keys + "</g></svg>";
  svgscene::Scene scene(svgscene::parse_document(doc));
  const std::uint64_t group = scene.root().children[0].children[0].nid;
  auto alloc = std::make_shared<svgscene::IdAllocator>(scene);
  const svgscene::IdGenerator ids = [alloc] { return alloc->next(); };
  for (auto _ : state) {
    svgscene::Transaction tx(scene, "Rebuild");
    benchmark::DoNotOptimize(svgscene::blend_rebuild_steps(scene, tx, group, 256, ids));
    tx.rollback();
  }
  state.SetItemsProcessed(state.iterations() * 256);
}

void BM_BlendRebuildResampled(benchmark::State& state) {
  run_rebuild(state, "<polygon points=\"" + star(150) + "\"/><circle cx=\"400\" cy=\"100\" r=\"80\"/>");
}

void BM_BlendRebuildSameStructure(benchmark::State& state) {
  run_rebuild(state, R"(<rect width="10" height="10"/><rect x="300" width="50" height="80" fill="red"/>)");
}

}  // namespace

BENCHMARK(BM_BlendRebuildResampled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendRebuildSameStructure)->Unit(benchmark::kMillisecond);
