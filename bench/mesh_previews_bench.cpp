// Mesh preview images: cost of one preview by shape size. Up to the size cap
// the image is one pixel per user unit and the cost grows with the area;
// beyond it the image stays at the cap, so a shape of 100 000 units costs
// about what one at the cap does (not gigabytes).
#include <benchmark/benchmark.h>

#include <string>

#include "scene/paint/mesh_commands.h"
#include "scene/paint/mesh_previews.h"

namespace {

void BM_MeshPreviewImage(benchmark::State& state) {
  const double side = static_cast<double>(state.range(0));
  svgscene::MeshParams params;
  params.rows = 3;
  params.cols = 3;
  params.type = "bicubic";
  const svgscene::Node mesh = svgscene::build_mesh_gradient(params, 0, 0, side, side);
  const svgscene::Rect box{0, 0, side, side};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string uri = svgscene::mesh_preview_image(mesh, box);
    bytes = uri.size();
    benchmark::DoNotOptimize(uri.data());
  }
  state.counters["uri_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MeshPreviewImage)->Arg(64)->Arg(512)->Arg(2048)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
