// The Symbols and Links palettes' engine operations on a 10 MB drawing:
// placing a symbol (the whole operation: serialising, finding the symbol,
// the paste as one step and its commit), listing the symbols and listing the
// images, each against one serializeMaster of the same document in the same
// run.
//
// Counters: the milliseconds of each, and place_over_serialize,
// symbols_over_serialize, images_over_serialize (goal: each at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/drawing_generator.h"
#include "engine/norv_skia_engine.h"

namespace {

using Clock = std::chrono::steady_clock;

// About `bytes` of mixed artwork with a symbol library, instances of it and
// placed images among it.
std::string library_bench_drawing(std::size_t bytes) {
  std::string svg = bench::mixed_drawing(bytes);
  std::string more = "<defs>";
  for (int i = 0; i < 40; ++i)
    more += "<symbol id=\"sym" + std::to_string(i) + "\" viewBox=\"0 0 20 20\"><title>Symbol " + std::to_string(i) +
            "</title><path d=\"M0 0L20 0L10 17Z\"/></symbol>";
  more += "</defs><g class=\"layer\"><title>Library</title>";
  for (int i = 0; i < 2000; ++i)
    more += "<use xlink:href=\"#sym" + std::to_string(i % 40) + "\" x=\"" + std::to_string(i % 600) + "\" y=\"" +
            std::to_string(i / 600) + "\"/>";
  for (int i = 0; i < 200; ++i)
    more += "<image id=\"img" + std::to_string(i) +
            "\" xlink:href=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8"
            "DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==\" se:link-href=\"/tmp/p" +
            std::to_string(i) + ".png\" width=\"10\" height=\"10\" x=\"" + std::to_string(i) + "\" y=\"5\"/>";
  more += "</g>";
  const std::size_t close = svg.rfind("</svg>");
  svg.insert(close == std::string::npos ? svg.size() : close, more);
  return svg;
}

template <class F>
double seconds(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_LibraryOpsAgainstSerialize(benchmark::State& state) {
  auto e = std::make_shared<engine::NorvSkiaEngine>();
  e->bootMaster(library_bench_drawing(static_cast<std::size_t>(state.range(0)) << 20));
  double serialize_s = 0, place_s = 0, symbols_s = 0, images_s = 0;
  std::size_t bytes = 0, symbols = 0;
  for (auto _ : state) {
    serialize_s += seconds([&] {
      const std::optional<std::string> text = e->native_model->serializeMaster();
      bytes = text ? text->size() : 0;
      benchmark::DoNotOptimize(text);
    });
    const std::int64_t before = e->native_model->undoCursor();
    place_s += seconds([&] { e->js_place_symbol_a("sym7"); });
    if (e->native_model->undoCursor() != before + 1) state.SkipWithError("the symbol was not placed");
    symbols_s += seconds([&] {
      e->js_list_symbols_a([&](std::vector<engine::NorvSymbolDef> list) { symbols = list.size(); });
    });
    images_s += seconds([&] { e->js_list_images_a(); });
    state.PauseTiming();
    e->js_undo();
    state.ResumeTiming();
  }
  if (symbols != 40) state.SkipWithError("the symbol list missed symbols");
  const double n = static_cast<double>(state.iterations());
  state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["serialize_ms"] = serialize_s * 1e3 / n;
  state.counters["place_ms"] = place_s * 1e3 / n;
  state.counters["symbols_ms"] = symbols_s * 1e3 / n;
  state.counters["images_ms"] = images_s * 1e3 / n;
  state.counters["place_over_serialize"] = place_s / serialize_s;
  state.counters["symbols_over_serialize"] = symbols_s / serialize_s;
  state.counters["images_over_serialize"] = images_s / serialize_s;
}
BENCHMARK(BM_LibraryOpsAgainstSerialize)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
