// Object > Rasterize of a full-page selection of a real-world drawing at
// 300 ppi: the engine's whole operation (plan, render, PNG, Base64, the
// replacing step) against rsvg-convert on the plan's SVG as a process that
// reads the file, draws and writes a PNG, in the same run (the goal: ours at
// most 1.0x theirs).
//
// The drawing is the traced Requests logo that ships with the Google Cloud
// SDK (3 683 paths styled by CSS classes, 1018 x 1307 units) when it is on
// the machine, else a generated mixed drawing of about 1 MB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/drawing_generator.h"
#include "canvas/export/raster_export.h"
#include "engine/norv_skia_engine.h"
#include "scene/core/scene.h"
#include "util/file_io.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRealWorldDrawing =
    "/usr/lib/google-cloud-sdk/platform/gsutil/third_party/requests/ext/requests-logo.svg";

const std::string& rasterize_bench_drawing() {
  static const std::string text = [] {
    if (auto real = kb::read_file(kRealWorldDrawing); real && !real.value().empty()) return real.value();
    return bench::mixed_drawing(1 << 20);
  }();
  return text;
}

// An engine with the drawing and every object of it selected.
std::shared_ptr<engine::NorvSkiaEngine> rasterize_bench_engine() {
  auto e = std::make_shared<engine::NorvSkiaEngine>();
  e->bootMaster(rasterize_bench_drawing());
  return e;
}

void rasterize_bench_select_all(engine::NorvSkiaEngine& e) {
  const engine::Keys all = e.native_model->masterSelectAllNids(std::nullopt);
  if (e.onApplySelectionNids) e.onApplySelectionNids(all);
}

fs::path rasterize_bench_dir() {
  static fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tavelle-rasterize-bench-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

void BM_RasterizeSelectionOurs(benchmark::State& state) {
  auto e = rasterize_bench_engine();
  svgscene::Scene* scene = e->native_model->masterSceneOpaquePtr();
  e->onApplySelectionNids = [&](const engine::Keys& keys) {
    scene->selection_ = e->native_model->masterNodeIdsForNids(keys);
  };
  for (auto _ : state) {
    state.PauseTiming();
    rasterize_bench_select_all(*e);
    state.ResumeTiming();
    std::optional<std::string> refusal;
    e->js_rasterize_selection_a(300, false, [&](std::optional<std::string> r) { refusal = r; });
    state.PauseTiming();
    if (refusal || e->native_model->undoLabel() != "Rasterize") state.SkipWithError("nothing was rasterized");
    e->js_undo();
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(e->native_model->masterSelectAllNids(std::nullopt).size());
}
BENCHMARK(BM_RasterizeSelectionOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RasterizeSelectionRsvg(benchmark::State& state) {
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) {
    state.SkipWithError("rsvg-convert is not installed");
    return;
  }
  auto e = rasterize_bench_engine();
  svgscene::Scene* scene = e->native_model->masterSceneOpaquePtr();
  scene->selection_ =
      e->native_model->masterNodeIdsForNids(e->native_model->masterSelectAllNids(std::nullopt));
  const std::optional<engine::Dict> plan = e->native_model->masterRasterizePlan(e->native_model->masterSelectionNids());
  if (!plan || !plan->contains("svg")) {
    state.SkipWithError("no plan");
    return;
  }
  const fs::path in = rasterize_bench_dir() / "plan.svg";
  (void)kb::write_file_atomic(in, (*plan)["svg"].get<std::string>());
  // The plan's width and height are plain user units, which rsvg-convert
  // takes as pixels whatever -d and -p say: argument 0 runs that command as
  // written (about a seventeenth of our pixels at 300 ppi), argument 1 zooms
  // by 300/72 so that it draws the same 4255 x 4442 pixels we do.
  const std::string scale = state.range(0) == 0 ? "-d 300 -p 300" : "-z 4.1666667";
  const std::string cmd = "rsvg-convert " + scale + " '" + in.string() + "' -o '" +
                          (rasterize_bench_dir() / "rsvg.png").string() + "'";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("rsvg-convert failed");
}
BENCHMARK(BM_RasterizeSelectionRsvg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

namespace {

// The parts of the operation, to see where its time goes.
void BM_RasterizePartsPlan(benchmark::State& state) {
  auto e = rasterize_bench_engine();
  const engine::Keys all = e->native_model->masterSelectAllNids(std::nullopt);
  for (auto _ : state) benchmark::DoNotOptimize(e->native_model->masterRasterizePlan(all));
}
BENCHMARK(BM_RasterizePartsPlan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RasterizePartsRender(benchmark::State& state) {
  auto e = rasterize_bench_engine();
  const engine::Keys all = e->native_model->masterSelectAllNids(std::nullopt);
  const std::string svg = (*e->native_model->masterRasterizePlan(all))["svg"].get<std::string>();
  svgexport::ExportOptions o;
  o.dpi = 300;
  o.normalize = state.range(0) != 0;
  std::string png;
  for (auto _ : state) {
    if (!svgexport::render_png(svg, {}, o, png)) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_RasterizePartsRender)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
