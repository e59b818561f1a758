// Shaping and drawing a 10 000-character paragraph (set as 100 lines of
// straight text), cold and redrawn through a warm engine whose shaping cache
// makes a redraw of unchanged text skip shaping.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/font_manager.h"
#include "gfx/surface.h"
#include "scene/text/outline_pieces.h"
#include "scene/text/text_engine.h"

namespace {

gfx::FontManagerPtr bench_fonts() {
  // The static is filled once, on the first call, so engines built later share one manager and
  // differ only in their own caches.
  static gfx::FontManagerPtr mgr = [] {
    std::filesystem::path conf =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/data/fonts/fonts.conf";
    // The variable replaces the path derived from __FILE__ without checking that its file exists;
    // a path that doesn't exist ends in the system fonts below.
    if (const char* src = std::getenv("TAVELLE_SOURCE_DIR")) conf = std::filesystem::path(src) / "tests/data/fonts/fonts.conf";
    gfx::FontManagerPtr m = std::filesystem::exists(conf) ? gfx::FontManager::MakeFromConfigFile(conf.string()) : nullptr;
    // Reached with null both when the config is absent and when loading it yields nothing. Timings
    // then depend on the fonts installed on the machine.
    return m ? m : gfx::FontManager::MakeSystem();
  }();
  return mgr;
}

constexpr int kLines = 100;
constexpr std::size_t kCharsPerLine = 100;

// 100 chunks of 100 characters each, alternating plain and decorated lines.
std::vector<svgscene::TextChunk> paragraph_chunks(bool decorated) {
  static const std::string words =
      "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs. "
      "Sphinx of black quartz, judge my vow! ";
  std::string all;
  while (all.size() < kLines * kCharsPerLine) all += words;
  std::vector<svgscene::TextChunk> chunks;
  for (int i = 0; i < kLines; ++i) {
    svgscene::TextChunk c;
    c.x = 10;
    // Lines sit 16 units apart, from y = 16 for the first to y = 1600 for the last.
    c.y = 16.0 * (i + 1);
    svgscene::TextSpan s;
    s.text = all.substr(std::size_t(i) * kCharsPerLine, kCharsPerLine);
    s.font.familyList = "Liberation Serif, serif";
    s.font.size = 13;
    s.hasFill = true;
    s.fill = gfx::Paint(gfx::kColorBlack);
    // Only odd indices change, so a decorated paragraph has 50 altered lines and 50 plain ones.
    if (decorated && i % 2) {
      s.letterSpacing = 0.5;
      s.decoration = 1;
    }
    c.spans.push_back(std::move(s));
    chunks.push_back(std::move(c));
  }
  return chunks;
}

void BM_ShapeAndDrawParagraph10kCold(benchmark::State& state) {
  // Built before the loop, so assembling the text isn't timed. Argument 0 gives plain lines, 1 the
  // alternating ones.
  const auto chunks = paragraph_chunks(state.range(0) != 0);
  // 16 * 101 = 1616 rows, which leaves 16 below the last line's y of 1600.
  auto surface = gfx::Surface::MakeRaster(800, 16 * (kLines + 1));
  for (auto _ : state) {
    svgscene::TextEngine engine(bench_fonts());  // cold caches: every line shaped
    surface->getCanvas()->clear(gfx::kColorWhite);
    benchmark::DoNotOptimize(engine.draw_chunks(surface->getCanvas(), chunks));
    benchmark::DoNotOptimize(surface->pixels());
  }
  // Counts characters, 10 000 per iteration, so the reported rate is characters per second.
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kLines * std::int64_t(kCharsPerLine));
}
BENCHMARK(BM_ShapeAndDrawParagraph10kCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RedrawParagraph10kCachedShaping(benchmark::State& state) {
  const auto chunks = paragraph_chunks(state.range(0) != 0);
  auto surface = gfx::Surface::MakeRaster(800, 16 * (kLines + 1));
  svgscene::TextEngine engine(bench_fonts());
  // This untimed draw must come before the miss count is read; otherwise its own misses would show
  // up in the counter.
  engine.draw_chunks(surface->getCanvas(), chunks);
  const auto misses = engine.shape_cache_stats().misses;
  for (auto _ : state) {
    surface->getCanvas()->clear(gfx::kColorWhite);
    benchmark::DoNotOptimize(engine.draw_chunks(surface->getCanvas(), chunks));
    benchmark::DoNotOptimize(surface->pixels());
  }
  // Stays 0: unchanged text is never shaped again.
  state.counters["shaped_again"] = double(engine.shape_cache_stats().misses - misses);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kLines * std::int64_t(kCharsPerLine));
}
BENCHMARK(BM_RedrawParagraph10kCachedShaping)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OutlinePiecesParagraph10kCachedShaping(benchmark::State& state) {
  const auto chunks = paragraph_chunks(true);
  svgscene::TextEngine engine(bench_fonts());
  // Fills the engine's caches before timing starts. No surface is needed, since nothing is drawn
  // here.
  svgscene::chunk_outline_pieces(engine, chunks);
  for (auto _ : state) benchmark::DoNotOptimize(svgscene::chunk_outline_pieces(engine, chunks).size());
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kLines * std::int64_t(kCharsPerLine));
}
BENCHMARK(BM_OutlinePiecesParagraph10kCachedShaping)->Unit(benchmark::kMillisecond);

}  // namespace
