// The script editor's colouring walk on a 20 000-line script, beside memchr
// looking for a byte that never occurs over the same UTF-16 buffer (the
// floor of any forward scan; the counter "vs_memchr" is the ratio of their
// times). Bytes processed are the UTF-16 buffer's bytes in both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "scripting/console/js_tokenizer.h"

namespace {

// A script of the usual mix: comments, a block comment, strings, a
// template, numbers, keywords and plain identifiers.
const std::u16string& bench_script() {
  static const std::u16string text = [] {
    const std::u16string block =
        u"// @param cols | Columns | int | 4 | 1..20\n"
        u"/* Draws a grid of rectangles\n   over the active artboard. */\n"
        u"var doc = app.activeDocument, cols = NORV_PARAMS.cols || 4;\n"
        u"for (var i = 0; i < cols; i++) {\n"
        u"  var r = doc.pathItems.rectangle(-i * 10.5, i * 0x10, 100, 100);\n"
        u"  r.name = 'cell ' + i + \"\\\"\"; // name it\n"
        u"  if (r.width > 1e3) { $.writeln(`wide ${i}`); } else continue;\n"
        u"}\n"
        u"function area(w, h) { return typeof w === \"number\" ? w * h : null; }\n"
        u"#include \"helpers.jsx\"\n";
    std::u16string out;
    while (static_cast<std::size_t>(std::count(out.begin(), out.end(), u'\n')) < 20000) out += block;
    return out;
  }();
  return text;
}

double memchr_seconds(const std::u16string& text) {
  const auto t0 = std::chrono::steady_clock::now();
  const void* hit = std::memchr(text.data(), 0x01, text.size() * sizeof(char16_t));
  benchmark::DoNotOptimize(hit);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_JSTokenizeWholeScript(benchmark::State& state) {
  const std::u16string& text = bench_script();
  std::vector<scripting::NorvJSToken> tokens;
  tokens.reserve(text.size() / 4);
  double walk = 0, peer = 0;
  for (auto _ : state) {
    tokens.clear();
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(scripting::tokenizeJS(text, tokens));
    walk += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::ClobberMemory();
    state.PauseTiming();
    peer += memchr_seconds(text);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size() * sizeof(char16_t)));
  state.counters["vs_memchr"] = peer > 0 ? walk / peer : 0;
  state.counters["tokens"] = static_cast<double>(tokens.size());
}
BENCHMARK(BM_JSTokenizeWholeScript)->Unit(benchmark::kMillisecond);

}  // namespace
