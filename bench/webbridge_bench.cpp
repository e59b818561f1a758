// The web editor bridge on real-sized input: a 20 MB document travels to the
// page as one Base64 call (set_svgstring), a 20 MB text argument is escaped,
// a 1 MB save message is described for the log without copying it, and a
// full parking list of 256 calls is replayed. Compared with the bare Base64
// encoder over the same bytes, the floor any page call of a document has.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/webbridge/fake_page.h"
#include "engine/webbridge/norv_editor_js.h"
#include "engine/webbridge/page_call.h"
#include "util/base64.h"
#include "util/manual_queue.h"

namespace {

std::string big_svg(std::size_t bytes) {
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  std::size_t i = 0;
  while (s.size() < bytes) {
    s += "<rect id=\"r" + std::to_string(i) + "\" x=\"" + std::to_string(i % 977) + "\" y=\"" +
         std::to_string(i % 613) + "\" width=\"10\" height=\"10\" fill=\"#3366cc\"/>\n";
    ++i;
  }
  return s + "</svg>";
}

void BM_SetSvgStringCall20MB(benchmark::State& state) {
  const std::string svg = big_svg(20u << 20);
  for (auto _ : state) {
    auto script = engine::PageCall("main.js_set_svgstring(").b64(svg).sep(",").integer(1).finish();
    benchmark::DoNotOptimize(script->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * svg.size()));
}
BENCHMARK(BM_SetSvgStringCall20MB)->Unit(benchmark::kMillisecond);

void BM_Base64Peer20MB(benchmark::State& state) {
  const std::string svg = big_svg(20u << 20);
  for (auto _ : state) {
    std::string b = kb::base64_encode(svg);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * svg.size()));
}
BENCHMARK(BM_Base64Peer20MB)->Unit(benchmark::kMillisecond);

void BM_EscapeText20MB(benchmark::State& state) {
  std::string text = big_svg(20u << 20);
  for (std::size_t i = 0; i < text.size(); i += 97) text[i] = '\'';
  for (auto _ : state) {
    std::string e = engine::page_escape(text);
    benchmark::DoNotOptimize(e.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EscapeText20MB)->Unit(benchmark::kMillisecond);

void BM_DescribeSaveMessage1MB(benchmark::State& state) {
  const engine::PageValue body = {{"svg_string_saved", big_svg(1u << 20)}};
  for (auto _ : state) {
    std::string d = engine::NorvEditorJS::describe_payload(body);
    benchmark::DoNotOptimize(d.data());
  }
}
BENCHMARK(BM_DescribeSaveMessage1MB)->Unit(benchmark::kMicrosecond);

void BM_ParkAndReplay256(benchmark::State& state) {
  for (auto _ : state) {
    auto queue = std::make_shared<kb::ManualQueue>();
    auto page = std::make_shared<engine::FakePage>(queue);
    auto bridge = std::make_shared<engine::NorvEditorJS>(queue);
    bridge->wk_view = page;
    bridge->log_sink = [](const std::string&, const std::string&) {};
    int answered = 0;
    for (int i = 0; i < 256; ++i)
      bridge->js_layer_move_a("Layer " + std::to_string(i), 1, [&](kb::Status) { ++answered; });
    bridge->editor_loaded();
    queue->runPending();
    benchmark::DoNotOptimize(answered);
  }
}
BENCHMARK(BM_ParkAndReplay256)->Unit(benchmark::kMicrosecond);

}  // namespace
