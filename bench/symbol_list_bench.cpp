// The Symbols palette's list of a 20 MB drawing (three scans of the
// serialised text: use references, defs, symbols) side by side with pugixml
// parsing the same bytes in the same run.
//
// Counters: the list's and pugixml's MB/s and their ratio list_over_pugixml
// (goal: at most 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/drawing_generator.h"
#include "engine/norv_xml_scan.h"

#ifdef TAVELLE_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// A drawing of about `bytes` in the shape editors write, with a library of
// symbols in its definitions and instances of them among the artwork.
std::string drawing_with_symbols(std::size_t bytes, std::size_t symbols, std::size_t uses) {
  std::string svg = bench::mixed_drawing(bytes);
  std::string defs = "<defs>";
  for (std::size_t i = 0; i < symbols; ++i) {
    const std::string id = "sym" + std::to_string(i);
    defs += "<symbol id=\"" + id + "\" viewBox=\"0 0 20 20\"><title>Symbol &amp; " + std::to_string(i) +
            "</title><path d=\"M0 0L20 0L10 17Z\" fill=\"#" + std::to_string(100000 + i % 800000) +
            "\"/><circle cx=\"10\" cy=\"8\" r=\"3\"/></symbol>";
  }
  defs += "</defs><g class=\"layer\"><title>Symbols</title>";
  for (std::size_t i = 0; symbols > 0 && i < uses; ++i)
    defs += "<use xlink:href=\"#sym" + std::to_string(i % symbols) + "\" x=\"" + std::to_string(i % 600) +
            "\" y=\"" + std::to_string(i / 600) + "\"/>";
  defs += "</g>";
  const std::size_t close = svg.rfind("</svg>");
  svg.insert(close == std::string::npos ? svg.size() : close, defs);
  return svg;
}

void BM_ListDocumentSymbols(benchmark::State& state) {
  const std::size_t wanted = static_cast<std::size_t>(state.range(1));
  const std::string svg = drawing_with_symbols(static_cast<std::size_t>(state.range(0)) << 20, wanted, 20000);
  double list_s = 0, pugi_s = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    const auto symbols = engine::listDocumentSymbols(svg);
    benchmark::DoNotOptimize(symbols.data());
    list_s += std::chrono::duration<double>(Clock::now() - t0).count();
    found = symbols.size();
#ifdef TAVELLE_HAVE_PUGIXML
    t0 = Clock::now();
    pugi::xml_document xml;
    const auto parsed = xml.load_buffer(svg.data(), svg.size());
    benchmark::DoNotOptimize(xml.first_child());
    pugi_s += std::chrono::duration<double>(Clock::now() - t0).count();
    if (!parsed) state.SkipWithError("pugixml did not parse the drawing");
#endif
  }
  if (found != wanted) state.SkipWithError("the symbol list missed symbols");
  const double mb = static_cast<double>(svg.size()) / (1 << 20);
  const double n = static_cast<double>(state.iterations());
  state.counters["file_MB"] = mb;
  state.counters["list_MBps"] = list_s > 0 ? mb * n / list_s : 0;
  if (pugi_s > 0) {
    state.counters["pugixml_MBps"] = mb * n / pugi_s;
    state.counters["list_over_pugixml"] = list_s / pugi_s;
  }
}
// 20 MB with 40 symbols, and with 400 (each preview carries every
// definition of the document, so the list's output grows with both).
BENCHMARK(BM_ListDocumentSymbols)->Args({20, 40})->Args({20, 400})->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
