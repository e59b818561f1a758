// The scene engine at scale: loading, nudging and moving large drawings, and
// reading+writing against pugixml, each measured beside the read+write of the
// same bytes in the same run, so the ratios the goals name hold whatever the
// machine's load.
//
// Goals (counters named after them):
//  - 100 000 loose objects (~10 MB): master-model load within 4x read+write
//    (load_x_rw), peak memory during the load at most 8x the file (peak_x_file);
//    nudging one object at most 5 ms (nudge_one_ms); select all then nudge
//    all within 4x read+write (select_nudge_all_x_rw); svg-move of every
//    object within 2x read+write (svg_move_x_rw).
//  - 20 MB drawing: read+write within 2x pugixml reading and printing the
//    same bytes (rw_x_pugixml), peak memory at most 4x the file
//    (peak_x_file, input and output included).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/drawing_generator.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/core/vocabulary.h"
#include "scene/core/writer.h"
#include "scene/hit/pick_geometry.h"
#include "scene/path/move_geometry.h"
#include "vectormodel/norv_skia_model.h"

#ifdef TAVELLE_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Processor time of the process. The goals are wall-clock figures; on a
// shared, loaded machine the ratios of processor time (counters ending in
// "_cpu") show the same cost without the time spent waiting for a core.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Page faults of the process so far. Touching fresh memory costs a fault per
// page, which on a virtual machine can outweigh the work itself.
double minor_faults() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_minflt);
}

// Resident-set figures from /proc: the peak since the last reset, and the
// current size. Writing "5" to clear_refs resets the peak.
std::size_t proc_status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::stoull(line.substr(prefix.size()));
  return 0;
}

void reset_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

// Bytes by which the peak resident size rose above the size at reset while
// `fn` ran. Memory freed by earlier benchmarks of this process is returned
// to the system first: left resident, it would be reused unseen and the
// figure would depend on what ran before.
template <class Fn>
double peak_growth(Fn&& fn) {
  malloc_trim(0);
  reset_peak();
  const std::size_t base = proc_status_kb("VmRSS");
  fn();
  const std::size_t peak = proc_status_kb("VmHWM");
  return static_cast<double>(peak > base ? peak - base : 0) * 1024.0;
}

// Reads and writes `text` as opening and saving a file does: the bytes read
// from the file (here a copy, made before the clock starts) are handed over
// to the reader, whose tree views them. With `hand_over` false the reader
// copies what it keeps instead, for comparison.
// The processor time taken is added to `cpu` and the page faults taken to
// `faults` when given.
double read_write_seconds(const std::string& text, bool hand_over = true, double* cpu = nullptr,
                          double* faults = nullptr) {
  std::string bytes = text;
  const double f0 = faults != nullptr ? minor_faults() : 0;
  const double c0 = cpu_seconds();
  const auto t0 = Clock::now();
  svgscene::Document doc =
      hand_over ? svgscene::parse_document(std::move(bytes)) : svgscene::parse_document(std::string_view(bytes));
  std::string out = svgscene::serialize_document(doc);
  benchmark::DoNotOptimize(out.data());
  if (cpu != nullptr) *cpu += cpu_seconds() - c0;
  if (faults != nullptr) *faults += minor_faults() - f0;
  return seconds_since(t0);
}

const std::string& loose_100k() {
  static const std::string d = bench::flat_drawing(100000, bench::Placement::loose);
  return d;
}

const std::string& mixed_20mb() {
  static const std::string d = bench::mixed_drawing(20u << 20);
  return d;
}

double file_mb(const std::string& s) { return static_cast<double>(s.size()) / (1024.0 * 1024.0); }

// ---------------------------------------------------------------------------
// 100 000 loose objects

void BM_MasterLoad100k(benchmark::State& state) {
  const std::string& text = loose_100k();
  double load = 0;
  double rw = 0;
  double load_cpu = 0;
  double rw_cpu = 0;
  double peak = 0;
  for (auto _ : state) {
    rw += read_write_seconds(text, true, &rw_cpu);
    // As opening a file does: the bytes read (counted in the peak) are
    // handed to the model.
    peak = std::max(peak, peak_growth([&] {
      std::string bytes = text;
      const double c0 = cpu_seconds();
      const auto t0 = Clock::now();
      vectormodel::NorvSkiaModel m;
      m.loadMasterSVG(std::move(bytes));
      m.masterSeedUnmarkedNids();
      load += seconds_since(t0);
      load_cpu += cpu_seconds() - c0;
    }));
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["file_MB"] = file_mb(text);
  state.counters["load_ms"] = load / n * 1e3;
  state.counters["read_write_ms"] = rw / n * 1e3;
  state.counters["load_x_rw"] = load / rw;  // goal <= 4
  state.counters["load_x_rw_cpu"] = load_cpu / rw_cpu;
  state.counters["peak_x_file"] = peak / static_cast<double>(text.size());  // goal <= 8
}
BENCHMARK(BM_MasterLoad100k)->Unit(benchmark::kMillisecond)->Iterations(2);

// A loaded model with keys on every object, shared by the nudge benchmarks.
struct LoadedModel {
  vectormodel::NorvSkiaModel m;
  vectormodel::Keys all;
  LoadedModel() {
    m.loadMasterSVG(loose_100k());
    m.masterSeedUnmarkedNids();
    all = m.masterSelectAllNids(std::nullopt);
  }
};

LoadedModel& loaded() {
  static LoadedModel model;
  return model;
}

void BM_NudgeOneOf100k(benchmark::State& state) {
  LoadedModel& lm = loaded();
  const vectormodel::Keys one{lm.all.at(lm.all.size() / 2)};
  double dx = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lm.m.masterNudgeSelection(one, dx, 0));
    dx = -dx;
  }
  state.counters["objects"] = static_cast<double>(lm.all.size());
}
BENCHMARK(BM_NudgeOneOf100k)->Unit(benchmark::kMillisecond);  // goal <= 5 ms

void BM_SelectAllNudgeAll100k(benchmark::State& state) {
  LoadedModel& lm = loaded();
  double work = 0;
  double rw = 0;
  double dx = 1;
  for (auto _ : state) {
    rw += read_write_seconds(loose_100k());
    const auto t0 = Clock::now();
    const vectormodel::Keys keys = lm.m.masterSelectAllNids(std::nullopt);
    benchmark::DoNotOptimize(lm.m.masterNudgeSelection(keys, dx, 0));
    work += seconds_since(t0);
    dx = -dx;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["select_nudge_all_ms"] = work / n * 1e3;
  state.counters["read_write_ms"] = rw / n * 1e3;
  state.counters["select_nudge_all_x_rw"] = work / rw;  // goal <= 4
}
BENCHMARK(BM_SelectAllNudgeAll100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// What svg-move does for every element child of the root svg: read, one
// move transaction through the move-by-rewriting command, write.
void BM_SvgMoveAll100k(benchmark::State& state) {
  const std::string& text = loose_100k();
  double move = 0;
  double rw = 0;
  double move_cpu = 0;
  double rw_cpu = 0;
  for (auto _ : state) {
    rw += read_write_seconds(text, true, &rw_cpu);
    std::string bytes = text;  // as read from the file
    const double c0 = cpu_seconds();
    const auto t0 = Clock::now();
    svgscene::Scene scene(svgscene::parse_document(std::move(bytes)));
    std::vector<std::uint64_t> ids;
    if (const svgscene::Node* svg = svgscene::root_svg(scene.root())) {
      for (const svgscene::Node& child : svg->children)
        if (child.is_element() && !svgscene::is_non_rendering(child)) ids.push_back(child.nid);
    }
    {
      svgscene::Transaction tx(scene, "Move");
      svgscene::move_nodes_by_rewriting(scene.root(), tx, ids, 3, 4);
      tx.commit();
    }
    std::string out = svgscene::serialize_document(scene.document());
    benchmark::DoNotOptimize(out.data());
    move += seconds_since(t0);
    move_cpu += cpu_seconds() - c0;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["svg_move_ms"] = move / n * 1e3;
  state.counters["read_write_ms"] = rw / n * 1e3;
  state.counters["svg_move_x_rw"] = move / rw;  // goal <= 2
  state.counters["svg_move_x_rw_cpu"] = move_cpu / rw_cpu;
}
BENCHMARK(BM_SvgMoveAll100k)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---------------------------------------------------------------------------
// Read+write of large files: a 20 MB drawing, deep and wide trees

void read_write_figures(benchmark::State& state, const std::string& text, bool hand_over = true) {
  double rw = 0;
  double peak = 0;
  for (auto _ : state) {
    peak = std::max(peak, peak_growth([&] { rw += read_write_seconds(text, hand_over); }));
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["file_MB"] = file_mb(text);
  state.counters["read_write_ms"] = rw / n * 1e3;
  // The bytes read (the copy handed to the reader), the tree and the output.
  state.counters["peak_x_file"] = peak / static_cast<double>(text.size());
}

void BM_ReadWriteMixed20MB(benchmark::State& state) { read_write_figures(state, mixed_20mb()); }
BENCHMARK(BM_ReadWriteMixed20MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with a reader that copies what it keeps (the text not handed over).
void BM_ReadWriteMixed20MBCopying(benchmark::State& state) { read_write_figures(state, mixed_20mb(), false); }
BENCHMARK(BM_ReadWriteMixed20MBCopying)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadWriteLoose100k(benchmark::State& state) { read_write_figures(state, loose_100k()); }
BENCHMARK(BM_ReadWriteLoose100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadWriteDeep(benchmark::State& state) {
  static const std::string d = bench::deep_drawing(50000, 2);
  read_write_figures(state, d);
}
BENCHMARK(BM_ReadWriteDeep)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadWriteWide(benchmark::State& state) {
  static const std::string d = bench::wide_drawing(200000);
  read_write_figures(state, d);
}
BENCHMARK(BM_ReadWriteWide)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef TAVELLE_HAVE_PUGIXML
// pugixml reading and printing the same bytes (no indentation, so the output
// is about the input's size), alternating with our read+write.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// pugixml reading and printing `text`, in seconds.
double pugixml_read_print_seconds(const std::string& text) {
  const auto t0 = Clock::now();
  pugi::xml_document doc;
  const pugi::xml_parse_result res = doc.load_buffer(text.data(), text.size(), pugi::parse_full);
  StringWriter w;
  w.out.reserve(text.size());
  doc.save(w, "", pugi::format_raw | pugi::format_no_declaration);
  benchmark::DoNotOptimize(res.status);
  benchmark::DoNotOptimize(w.out.data());
  return seconds_since(t0);
}

void BM_ReadWriteVsPugixml20MB(benchmark::State& state) {
  const std::string& text = mixed_20mb();
  // One untimed round of each first. The first to run after the drawing is
  // made grows the process's heap, and every page it touches the first time
  // is a page fault: on a virtual machine those can cost more than the
  // reading itself, so the figure would say who ran first, not who reads
  // faster. The fault counters show what each side still pays.
  read_write_seconds(text);
  pugixml_read_print_seconds(text);
  double ours = 0;
  double theirs = 0;
  double our_faults = 0;
  double their_faults = 0;
  for (auto _ : state) {
    ours += read_write_seconds(text, true, nullptr, &our_faults);
    const double f0 = minor_faults();
    theirs += pugixml_read_print_seconds(text);
    their_faults += minor_faults() - f0;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["read_write_ms"] = ours / n * 1e3;
  state.counters["pugixml_ms"] = theirs / n * 1e3;
  state.counters["rw_x_pugixml"] = ours / theirs;  // goal <= 2
  state.counters["faults"] = our_faults / n;
  state.counters["pugixml_faults"] = their_faults / n;
}
BENCHMARK(BM_ReadWriteVsPugixml20MB)->Unit(benchmark::kMillisecond)->Iterations(5);
#endif

}  // namespace
