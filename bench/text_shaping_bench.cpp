// Shaping and measuring a long paragraph, and re-measuring it through a warm
// typeface cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gfx/font_manager.h"
#include "scene/text/text_engine.h"

namespace {

// The tests' private font set when the source tree is known, else the
// machine's fonts.
gfx::FontManagerPtr bench_fonts() {
  // The static is built on the first call and then shared by the benchmarks below, so the font
  // configuration is loaded once per process.
  static gfx::FontManagerPtr mgr = [] {
    std::filesystem::path conf = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/data/fonts/fonts.conf";
    // The environment variable takes precedence over the path derived from __FILE__, which depends
    // on how and where the source was compiled.
    if (const char* src = std::getenv("TAVELLE_SOURCE_DIR")) conf = std::filesystem::path(src) / "tests/data/fonts/fonts.conf";
    gfx::FontManagerPtr m = std::filesystem::exists(conf) ? gfx::FontManager::MakeFromConfigFile(conf.string()) : nullptr;
    // A missing configuration file and a failed load both leave m null, so either one ends in the
    // system fonts.
    return m ? m : gfx::FontManager::MakeSystem();
  }();
  return mgr;
}

// chars counts bytes, not characters. The result can come out a few bytes shorter, because a
// character at the cut is dropped rather than split.
std::string paragraph(std::size_t chars) {
  static const std::string words =
      "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs. "
      "Sphinx of black quartz, judge my vow! \u00C9t\u00E9 na\u00EFve caf\u00E9 \u05E9\u05DC\u05D5\u05DD ";
  std::string out;
  while (out.size() < chars) out += words;
  out.resize(chars);
  // Cut at a character boundary.
  while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
  // The loop has stripped trailing continuation bytes, so a lead byte may now stand alone and must
  // go too, or the text would end in invalid UTF-8. A complete character at the end is also lost:
  // for C3 A9 the loop drops A9 and this line drops C3.
  if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
  return out;
}

svgscene::TextFont request() {
  svgscene::TextFont f;
  f.familyList = "Liberation Serif, serif";
  f.size = 14;
  return f;
}

void BM_MeasureParagraph10k(benchmark::State& state) {
  const std::string text = paragraph(10000);
  for (auto _ : state) {
    svgscene::TextEngine engine(bench_fonts());  // cold cache, fresh shaping each time
    auto m = engine.measure(text, request());
    benchmark::DoNotOptimize(m.advance);
  }
  // Uses the real byte length of the text, which may be below 10000 after the trim.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_MeasureParagraph10k)->Unit(benchmark::kMillisecond);

void BM_RemeasureParagraph10kCachedTypeface(benchmark::State& state) {
  const std::string text = paragraph(10000);
  svgscene::TextEngine engine(bench_fonts());
  engine.measure(text, request());  // warm the typeface cache
  for (auto _ : state) {
    auto m = engine.measure(text, request());
    benchmark::DoNotOptimize(m.advance);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_RemeasureParagraph10kCachedTypeface)->Unit(benchmark::kMillisecond);

void BM_TypefaceCacheHit(benchmark::State& state) {
  svgscene::TextEngine engine(bench_fonts());
  const svgscene::TextFont f = request();
  // The first lookup happens before timing starts, so the loop measures repeated lookups of the
  // same request.
  engine.resolve_typeface(f);
  for (auto _ : state) benchmark::DoNotOptimize(engine.resolve_typeface(f));
}
BENCHMARK(BM_TypefaceCacheHit);

}  // namespace
