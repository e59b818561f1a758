// Opening a drawing to its first frame: the document reader, the engine's
// load into the master model, the canvas binding and fit, and the first
// frame drawn into a 1280×800 canvas, for a 1 MB drawing; against
// rsvg-convert drawing the same file at that size as a process, in the same
// run. Goal: ours at most 1.5× theirs (the "ratio" counter).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "bench/drawing_generator.h"
#include "canvas/norv_skia_view.h"
#include "docmanager/norv_doc_manager.h"
#include "util/defaults.h"
#include "util/file_io.h"
#include "util/manual_queue.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280, kHeight = 800;

struct FramePlatform final : canvas::CanvasPlatform {
  int frames = 0;
  bool hasWindow() const override { return true; }
  bool windowVisible() const override { return true; }
  double windowBackingScale() const override { return 1; }
  void layerContentsChanged() override { ++frames; }
};

// Never freed, so the exit handler can still read it.
const std::string* g_launch_bench_dir = nullptr;

const fs::path& launch_bench_file() {
  static const fs::path file = [] {
    fs::path dir = fs::temp_directory_path() / ("tavelle-launch-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path f = dir / "drawing-1mb.svg";
    g_launch_bench_dir = new std::string(dir.string());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*g_launch_bench_dir, ec);
    });
    if (!kb::write_file_atomic(f, bench::mixed_drawing(1u << 20))) std::abort();
    return f;
  }();
  return file;
}

double open_to_first_frame_seconds() {
  auto queue = std::make_shared<kb::ManualQueue>();
  kb::MainQueue::setCurrent(queue);
  const auto t0 = Clock::now();
  norvdoc::NoPhotoModelPort photo;
  auto doc = norvdoc::Document::open(launch_bench_file(), photo, queue);
  if (!doc) std::abort();
  FramePlatform platform;
  auto view = std::make_shared<canvas::NorvSkiaView>(kWidth, kHeight, queue,
                                                     std::shared_ptr<kb::Clock>(queue, &queue->clock()));
  view->setPlatform(&platform);
  view->setupRenderBackend();
  view->setSceneMode(true);
  docmanager::NorvDocManager& m = (*doc)->manager();
  m.boot_native_document(view);
  // The first frame that shows the loaded drawing (frames before the load
  // show the empty page).
  int frames_at_load = -1;
  for (int i = 0; i < 100000; ++i) {
    queue->runPending();
    if (frames_at_load < 0 && m.editor_data_loaded) frames_at_load = platform.frames;
    if (frames_at_load >= 0 && platform.frames > frames_at_load) break;
    queue->advance(std::chrono::milliseconds(1));
  }
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  view->setPlatform(nullptr);
  kb::MainQueue::setCurrent(nullptr);
  return s;
}

void BM_LaunchToFirstFrame1MB(benchmark::State& state) {
  kb::Defaults::setStandard(std::make_shared<kb::Defaults>(fs::path()));
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) {
    state.SkipWithError("rsvg-convert is not installed");
    return;
  }
  const std::string cmd = "rsvg-convert -w " + std::to_string(kWidth) + " -h " + std::to_string(kHeight) + " '" +
                          launch_bench_file().string() + "' -o '" +
                          (launch_bench_file().parent_path() / "rsvg.png").string() + "'";
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const double o = open_to_first_frame_seconds();
    const auto t = Clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("rsvg-convert failed");
    const double r = std::chrono::duration<double>(Clock::now() - t).count();
    ours += o;
    theirs += r;
    state.SetIterationTime(o);
  }
  state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
  state.counters["rsvg_s"] = theirs / static_cast<double>(state.iterations());
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_LaunchToFirstFrame1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
