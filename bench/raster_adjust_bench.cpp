// Photo adjustments on a 4000 x 3000 RGB document (three planes, 5120-byte
// stride), each against a memcpy of the same bytes in the same run:
// Levels over the three planes within 1.5 times a memcpy of rows x cols x 3
// bytes; the four histograms (luminosity composite and red, green, blue)
// within 4 times it; each calculation kernel over a whole channel within 2
// times a memcpy of the channel.
//
// The argument is the kernel level cap: 2 the default choice (AVX2 where the
// processor has it), 0 the scalar rule, for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "photodoc/raster_bands.h"
#include "raster/colour/calculations.h"
#include "raster/colour/histogram.h"
#include "raster/colour/levels.h"
#include "raster/colour/lut_command.h"
#include "raster/document/image_document.h"
#include "raster/document/simd.h"
#include "util/serial_queue.h"

namespace {

constexpr std::int32_t kRows = 3000;
constexpr std::int32_t kCols = 4000;
constexpr std::int64_t kPixels = std::int64_t{kRows} * kCols;

void fill_noise(TesselVMArray* a, std::uint32_t seed) {
  std::uint32_t x = seed | 1;
  for (std::int32_t r = 0; r < a->rows; ++r) {
    for (std::int32_t c = 0; c < a->row_bytes; ++c) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      a->data[static_cast<std::ptrdiff_t>(r) * a->row_stride + c] = static_cast<std::uint8_t>(x);
    }
  }
}

struct Document {
  TesselImageDocument* d = nullptr;
  Document() {
    if (tessel_image_document_create(kRows, kCols, 8, 3, TESSEL_MODE_RGB, &d) != TESSEL_OK) return;
    for (int i = 0; i < 3; ++i) fill_noise(d->channel_arrays[i], 11u + static_cast<std::uint32_t>(i));
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() { tessel_image_document_free(d); }
};

Document& document() {
  static Document doc;
  return doc;
}

struct LevelScope {
  explicit LevelScope(const benchmark::State& state) { tessel_simd_set_max_level(static_cast<int>(state.range(0))); }
  ~LevelScope() { tessel_simd_set_max_level(-1); }
};

void memcpy_baseline(benchmark::State& state, std::size_t bytes) {
  std::vector<std::uint8_t> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_RasterAdjustMemcpyThreePlanes(benchmark::State& state) {
  memcpy_baseline(state, static_cast<std::size_t>(kPixels) * 3);
}
BENCHMARK(BM_RasterAdjustMemcpyThreePlanes)->Unit(benchmark::kMillisecond);

void BM_RasterAdjustMemcpyChannel(benchmark::State& state) { memcpy_baseline(state, static_cast<std::size_t>(kPixels)); }
BENCHMARK(BM_RasterAdjustMemcpyChannel)->Unit(benchmark::kMillisecond);

void BM_RasterAdjustLevels(benchmark::State& state) {
  LevelScope scope(state);
  TesselLevelsBandValue bands[4];
  for (auto& b : bands) tessel_levels_band_default(&b);
  bands[0].gamma = 140;
  bands[2].blackLevel = 12;
  TesselRGBLookUpTable table;
  if (tessel_levels_make_rgb_lut(bands, 4, &table) != TESSEL_OK) state.SkipWithError("table");
  TesselImageDocument* d = document().d;
  for (auto _ : state) {
    if (tessel_image_document_apply_levels_lut_whole_image(d, -1, &table) != TESSEL_OK) state.SkipWithError("levels");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels * 3);
}
BENCHMARK(BM_RasterAdjustLevels)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RasterAdjustHistograms(benchmark::State& state) {
  std::vector<std::int64_t> h(TESSEL_HISTOGRAM_COUNTERS);
  TesselImageDocument* d = document().d;
  for (auto _ : state) {
    if (tessel_image_document_get_histograms(d, -1, static_cast<int>(state.range(0)), h.data(),
                                             TESSEL_HISTOGRAM_COUNTERS) != TESSEL_OK) {
      state.SkipWithError("histograms");
    }
    benchmark::DoNotOptimize(h.data());
  }
  state.SetBytesProcessed(state.iterations() * kPixels * 3);
}
// 1: the composite counts luminosity (four histograms filled); 0: the sum.
BENCHMARK(BM_RasterAdjustHistograms)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The four histograms with the rows counted in bands on 4 threads and on
// every core (photodoc::filter_bands).
void BM_RasterAdjustHistogramsBanded(benchmark::State& state) {
  std::vector<std::int64_t> h(TESSEL_HISTOGRAM_COUNTERS);
  TesselImageDocument* d = document().d;
  kb::WorkerPool four(4);
  const TesselBandRunner bands = state.range(0) == 4 ? photodoc::band_runner(four) : photodoc::filter_bands();
  for (auto _ : state) {
    if (tessel_image_document_get_histograms_banded(d, -1, 1, h.data(), TESSEL_HISTOGRAM_COUNTERS, &bands) !=
        TESSEL_OK) {
      state.SkipWithError("histograms");
    }
    benchmark::DoNotOptimize(h.data());
  }
  state.counters["threads"] = static_cast<double>(bands.bands);
  state.SetBytesProcessed(state.iterations() * kPixels * 3);
}
BENCHMARK(BM_RasterAdjustHistogramsBanded)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The memory floor of a three-input kernel: three channels read and the
// third overwritten, with the least work per byte (a byte sum the compiler
// vectorises), for the composite to be measured against.
void BM_RasterAdjustThreeStreamFloor(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(kPixels);
  std::vector<std::uint8_t> a(n, 1), b(n, 2), c(n, 3);
  for (auto _ : state) {
    std::uint8_t* pc = c.data();
    const std::uint8_t* pa = a.data();
    const std::uint8_t* pb = b.data();
    for (std::size_t i = 0; i < n; ++i) pc[i] = static_cast<std::uint8_t>(pa[i] + pb[i] + pc[i]);
    benchmark::DoNotOptimize(c.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RasterAdjustThreeStreamFloor)->Unit(benchmark::kMillisecond);

// One calculation kernel over a whole channel as one run, the photo model's
// way: the destination holds the first source.
void BM_RasterAdjustCalculation(benchmark::State& state) {
  LevelScope scope(state);
  const std::size_t n = static_cast<std::size_t>(kPixels);
  std::vector<std::uint8_t> src(n), dst(n), mask(n);
  std::uint32_t x = 7;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    src[i] = static_cast<std::uint8_t>(x >> 24);
    dst[i] = static_cast<std::uint8_t>(x >> 16);
    mask[i] = static_cast<std::uint8_t>(x >> 8);
  }
  std::uint8_t m1[256], m2[256];
  tessel_calculate_make_blend_maps_u8(m1, m2, 37);
  const auto len = static_cast<std::int32_t>(n);
  const int op = static_cast<int>(state.range(1));
  for (auto _ : state) {
    switch (op) {
      case 0: tessel_calculate_blend_bytes_u8(src.data(), dst.data(), len, m1, m2); break;
      case 1: tessel_calculate_add_bytes_u8(src.data(), dst.data(), len, 1000, 0); break;
      case 11: tessel_calculate_add_bytes_u8(src.data(), dst.data(), len, 1500, -20); break;
      case 2: tessel_calculate_subtract_bytes_u8(src.data(), dst.data(), len, 1000, 128); break;
      case 12: tessel_calculate_subtract_bytes_u8(src.data(), dst.data(), len, 1700, 128); break;
      case 3: tessel_calculate_multiply_bytes_u8(src.data(), dst.data(), len); break;
      case 4: tessel_calculate_lighter_bytes_u8(src.data(), dst.data(), len); break;
      case 5: tessel_calculate_darker_bytes_u8(src.data(), dst.data(), len); break;
      case 6: tessel_calculate_difference_bytes_u8(src.data(), dst.data(), len); break;
      case 7: tessel_calculate_screen_bytes_u8(src.data(), dst.data(), len); break;
      case 8: tessel_calculate_composite_bytes_u8(src.data(), dst.data(), mask.data(), len); break;
      default: break;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
// Second argument: 0 blend, 1 add, 11 add with a scale, 2 subtract, 12
// subtract with a scale, 3 multiply, 4 lighter, 5 darker, 6 difference,
// 7 screen, 8 composite.
BENCHMARK(BM_RasterAdjustCalculation)
    ->ArgsProduct({{2}, {0, 1, 11, 2, 12, 3, 4, 5, 6, 7, 8}})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
