// Reading and writing a large drawing with the scene's loss-free reader and
// writer, side by side with pugixml parsing the same bytes.
//
// Counters: MB/s of read+write, of read alone and of pugixml's parse; their
// ratio (goal: read+write at least half of pugixml's parse throughput); and
// the memory the tree and the output take relative to the file (goal: input,
// tree and output together at most four times the file).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "bench/drawing_generator.h"
#include "scene/core/reader.h"
#include "scene/core/writer.h"

#ifdef TAVELLE_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

const std::string& drawing() {
  static const std::string d = bench::mixed_drawing(20u << 20);
  return d;
}

std::size_t heap_in_use() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

double mb(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

void BM_SvgReadWrite(benchmark::State& state) {
  const std::string& in = drawing();
  for (auto _ : state) {
    svgscene::Document doc = svgscene::parse_document(in);
    std::string out = svgscene::serialize_document(doc);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["file_MB"] = mb(in.size());
}
BENCHMARK(BM_SvgReadWrite)->Unit(benchmark::kMillisecond);

void BM_SvgRead(benchmark::State& state) {
  const std::string& in = drawing();
  for (auto _ : state) {
    svgscene::Document doc = svgscene::parse_document(in);
    benchmark::DoNotOptimize(doc.root.children.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_SvgRead)->Unit(benchmark::kMillisecond);

void BM_SvgWrite(benchmark::State& state) {
  const std::string& in = drawing();
  const svgscene::Document doc = svgscene::parse_document(in);
  for (auto _ : state) {
    std::string out = svgscene::serialize_document(doc);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_SvgWrite)->Unit(benchmark::kMillisecond);

// Heap the tree and the output take, relative to the file. Tree destruction
// is included in the timing of BM_SvgReadWrite, not here.
void BM_SvgReadWriteMemory(benchmark::State& state) {
  const std::string& in = drawing();
  double tree_x = 0;
  double peak_x = 0;
  for (auto _ : state) {
    const std::size_t base = heap_in_use();
    svgscene::Document doc = svgscene::parse_document(in);
    const std::size_t tree = heap_in_use() - base;
    std::string out = svgscene::serialize_document(doc);
    const std::size_t with_out = heap_in_use() - base;
    benchmark::DoNotOptimize(out.data());
    tree_x = static_cast<double>(tree) / static_cast<double>(in.size());
    peak_x = static_cast<double>(in.size() + with_out) / static_cast<double>(in.size());
  }
  state.counters["tree_x_file"] = tree_x;
  state.counters["input_tree_output_x_file"] = peak_x;
}
BENCHMARK(BM_SvgReadWriteMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef TAVELLE_HAVE_PUGIXML
void BM_PugixmlParse(benchmark::State& state) {
  const std::string& in = drawing();
  for (auto _ : state) {
    pugi::xml_document doc;
    const pugi::xml_parse_result res = doc.load_buffer(in.data(), in.size());
    benchmark::DoNotOptimize(res.status);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);

// Both in one run, alternating, so the ratio sees the same machine state.
void BM_SvgReadWriteVsPugixml(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string& in = drawing();
  double ours = 0;
  double pugi_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      svgscene::Document doc = svgscene::parse_document(in);
      std::string out = svgscene::serialize_document(doc);
      benchmark::DoNotOptimize(out.data());
    }
    auto t1 = Clock::now();
    {
      pugi::xml_document doc;
      const pugi::xml_parse_result res = doc.load_buffer(in.data(), in.size());
      benchmark::DoNotOptimize(res.status);
    }
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    pugi_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double total_mb = mb(in.size()) * static_cast<double>(state.iterations());
  state.counters["read_write_MBps"] = total_mb / ours;
  state.counters["pugixml_parse_MBps"] = total_mb / pugi_s;
  state.counters["ratio"] = pugi_s / ours;  // goal >= 0.5
}
BENCHMARK(BM_SvgReadWriteVsPugixml)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
