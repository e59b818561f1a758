// Saving a 20 MB drawing through the document's save path (serialise on the
// main thread, encode and write on the save worker, atomic replace), side by
// side with pugixml reading and printing the same bytes in the same run.
//
// Counters: the save's and pugixml's MB/s and their ratio save_over_pugixml
// (goal: at most 2); cpu_over_pugixml is the same ratio in processor time
// of the whole process (every thread of the save, its wait for the disk
// left out), which a busy machine disturbs much less than the wall clock.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "bench/drawing_generator.h"
#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "util/defaults.h"
#include "util/file_io.h"
#include "vectormodel/norv_skia_model.h"
#include "scene/core/node.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/path/edit_path.h"
#include "util/manual_queue.h"

#ifdef TAVELLE_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

#ifdef TAVELLE_HAVE_PUGIXML
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};
#endif

void run_document_save(benchmark::State& state, const std::string& svg) {
  kb::Defaults::setStandard(std::make_shared<kb::Defaults>(fs::path()));
  auto queue = std::make_shared<kb::ManualQueue>();
  kb::MainQueue::setCurrent(queue);
  auto doc = docmanager::DocumentCore::make(queue);
  if (!doc->readFromData(svg, "public.svg-image").ok()) {
    state.SkipWithError("the drawing did not read");
    return;
  }
  doc->doc_gui()->boot_native_document(nullptr);
  queue->runPending();
  const fs::path dir = fs::temp_directory_path() / ("tavelle-save-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path target = dir / "drawing.svg";

  double save_s = 0, pugi_s = 0, save_cpu = 0, pugi_cpu = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    double c0 = process_cpu_seconds();
    bool done = false;
    std::optional<std::string> failure;
    doc->saveToURL(target, [&](std::optional<std::string> f) {
      failure = std::move(f);
      done = true;
    });
    while (!done)
      if (queue->runPending() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    save_s += std::chrono::duration<double>(Clock::now() - t0).count();
    save_cpu += process_cpu_seconds() - c0;
    if (failure) {
      state.SkipWithError(failure->c_str());
      break;
    }
#ifdef TAVELLE_HAVE_PUGIXML
    t0 = Clock::now();
    c0 = process_cpu_seconds();
    pugi::xml_document xml;
    auto parsed = xml.load_buffer(svg.data(), svg.size(), pugi::parse_full);
    StringWriter w;
    xml.save(w, "", pugi::format_raw);
    benchmark::DoNotOptimize(w.out.data());
    pugi_s += std::chrono::duration<double>(Clock::now() - t0).count();
    pugi_cpu += process_cpu_seconds() - c0;
    if (!parsed) state.SkipWithError("pugixml did not parse the drawing");
#endif
  }
  const double mb = static_cast<double>(svg.size()) / (1 << 20);
  const double n = static_cast<double>(state.iterations());
  state.counters["file_MB"] = mb;
  state.counters["save_MBps"] = save_s > 0 ? mb * n / save_s : 0;
  if (pugi_s > 0) {
    state.counters["pugixml_MBps"] = mb * n / pugi_s;
    state.counters["save_over_pugixml"] = save_s / pugi_s;
    if (pugi_cpu > 0) state.counters["cpu_over_pugixml"] = save_cpu / pugi_cpu;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  kb::MainQueue::setCurrent(nullptr);
}

void BM_DocumentSave(benchmark::State& state) {
  run_document_save(state, bench::mixed_drawing(static_cast<std::size_t>(state.range(0)) << 20));
}
BENCHMARK(BM_DocumentSave)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);

// A drawing of everyday objects in one layer, as the editor saves them.
void BM_DocumentSaveObjects(benchmark::State& state) {
  run_document_save(state, bench::flat_drawing(static_cast<std::size_t>(state.range(0)), bench::Placement::in_layer));
}
BENCHMARK(BM_DocumentSaveObjects)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The text a save writes, alone: the part of a save that grows with the
// drawing's path data, repeated enough to profile.
void BM_DocumentSaveText(benchmark::State& state) {
  const std::string svg = bench::mixed_drawing(static_cast<std::size_t>(state.range(0)) << 20);
  vectormodel::NorvSkiaModel model;
  model.loadMasterSVG(svg);
  model.masterSeedUnmarkedNids();
  for (auto _ : state) {
    auto text = model.serializeMasterForSave();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(svg.size()));
}
BENCHMARK(BM_DocumentSaveText)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rewriting the path data of the 20 MB drawing for saving, on one thread:
// the bulk of a save's work, without the tree walk or the other cores.
void BM_CompactPathData(benchmark::State& state) {
  const svgscene::Document doc =
      svgscene::parse_document(bench::mixed_drawing(static_cast<std::size_t>(state.range(0)) << 20));
  std::vector<std::string_view> paths;
  std::size_t bytes = 0;
  svgscene::walk_preorder(doc.root, [&](const svgscene::Node& n, std::size_t) {
    for (const svgscene::Attr& a : n.attrs)
      if (svgscene::local_name(a.name) == "d" && a.has_value) {
        paths.push_back(a.value);
        bytes += a.value.size();
      }
    return true;
  });
  for (auto _ : state)
    for (const std::string_view d : paths) benchmark::DoNotOptimize(svgscene::compact_path_d(d));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["path_MB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_CompactPathData)->Arg(20)->Unit(benchmark::kMillisecond);

// The parts of a save: serialising the master, encoding, writing.
void BM_DocumentSaveParts(benchmark::State& state) {
  const std::string svg = bench::mixed_drawing(static_cast<std::size_t>(state.range(0)) << 20);
  vectormodel::NorvSkiaModel model;
  model.loadMasterSVG(svg);
  model.masterSeedUnmarkedNids();
  const fs::path target = fs::temp_directory_path() / ("tavelle-save-parts-" + std::to_string(::getpid()) + ".svg");
  double ser = 0, enc = 0, wr = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto text = model.serializeMaster();
    plain += std::chrono::duration<double>(Clock::now() - t0).count();
    t0 = Clock::now();
    text = model.serializeMasterForSave();
    ser += std::chrono::duration<double>(Clock::now() - t0).count();
    t0 = Clock::now();
    auto bytes = docmanager::encode_document_text(*text, docmanager::save_encoding(*text, {}));
    enc += std::chrono::duration<double>(Clock::now() - t0).count();
    t0 = Clock::now();
    (void)kb::write_file_atomic(target, *bytes);
    wr += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double n = static_cast<double>(state.iterations());
  {
    auto t0 = Clock::now();
    svgscene::Document copy = model.masterSceneOpaquePtr()->document();
    state.counters["copy_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    t0 = Clock::now();
    std::size_t paths = 0;
    svgscene::walk_preorder(copy.root, [&](svgscene::Node& nd, std::size_t) {
      for (svgscene::Attr& a : nd.attrs)
        if (svgscene::local_name(a.name) == "d" && a.has_value) {
          ++paths;
          benchmark::DoNotOptimize(svgscene::compact_path_d(a.value));
        }
      return true;
    });
    state.counters["compact_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    state.counters["paths"] = static_cast<double>(paths);
    t0 = Clock::now();
    std::string big = *model.serializeMaster();
    auto b2 = docmanager::encode_document_text(big, docmanager::TextEncoding{});
    state.counters["encode_only_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  state.counters["serialize_ms"] = plain * 1000 / n;
  state.counters["serialize_for_save_ms"] = ser * 1000 / n;
  state.counters["encode_ms"] = enc * 1000 / n;
  state.counters["write_ms"] = wr * 1000 / n;
  std::error_code ec;
  fs::remove(target, ec);
}
BENCHMARK(BM_DocumentSaveParts)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
