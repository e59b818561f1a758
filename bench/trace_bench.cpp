// Tracing a 1000 x 1000 flat-colour picture (a disc and a bar on a plain
// ground): the native tracer should stay under a second; the script tracer
// for comparison. The script tracer's files are found through
// TAVELLE_SOURCE_DIR (environment), else the working directory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "scene/structure/image/tracers.h"

namespace {

std::string flat_picture(int w, int h) {
  std::string px;
  px.reserve(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = x - w / 2, dy = y - h / 2;
      unsigned char r = 250, g = 240, b = 220;  // ground
      if (dx * dx + dy * dy < (w / 3) * (w / 3)) r = 20, g = 90, b = 200;  // disc
      if (y > h * 3 / 4 && y < h * 7 / 8) r = 200, g = 30, b = 30;          // bar
      px += static_cast<char>(r);
      px += static_cast<char>(g);
      px += static_cast<char>(b);
      px += static_cast<char>(255);
    }
  return px;
}

void BM_TraceNativeFlat1000(benchmark::State& state) {
  const std::string px = flat_picture(1000, 1000);
  svgscene::TraceOptions o;
  o.engine = 1;
  for (auto _ : state) {
    const svgscene::TraceOutput out = svgscene::trace_rgba_native(px, 1000, 1000, o);
    if (!out.ok) state.SkipWithError(out.error.c_str());
    benchmark::DoNotOptimize(out.svg.data());
  }
}
BENCHMARK(BM_TraceNativeFlat1000)->Unit(benchmark::kMillisecond);

void BM_TraceScriptFlat1000(benchmark::State& state) {
  const char* root = std::getenv("TAVELLE_SOURCE_DIR");
  const std::string resources = std::string(root ? root : ".") + "/resources";
  const std::string px = flat_picture(1000, 1000);
  const svgscene::TraceOptions o;
  for (auto _ : state) {
    const svgscene::TraceOutput out =
        svgscene::trace_rgba_script(px, 1000, 1000, o, svgscene::tracer_library_script_path(resources),
                                    svgscene::tracer_driver_script_path(resources));
    if (!out.ok) {
      state.SkipWithError(out.error.c_str());
      break;
    }
    benchmark::DoNotOptimize(out.svg.data());
  }
}
BENCHMARK(BM_TraceScriptFlat1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
