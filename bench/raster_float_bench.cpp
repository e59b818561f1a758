// Compositing a floating selection over a 4000x3000 plane (5120-byte
// stride): the opaque copy, a soft mask with the vector kernels and with the
// scalar rule forced, the paste controls' ranges with fuzziness and a matte,
// and an RGB float in colour-only mode; a memcpy of the same rows x cols
// bytes in the same run for scale.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/simd.h"
#include "raster/document/vmarray.h"
#include "raster/selection/float_composite.h"
#include "raster/selection/float_state.h"
#include "raster/selection/floating_selection.h"
#include "raster/selection/selection_commands.h"

namespace {

constexpr std::int32_t kRows = 3000;
constexpr std::int32_t kCols = 4000;

// A document of the given channels with a float lifted from the whole image;
// `soft` gives it a mask that ramps across each row.
TesselImageDocument* float_document(std::int32_t channels, std::int32_t mode, bool soft) {
  TesselImageDocument* d = nullptr;
  if (tessel_image_document_create(kRows, kCols, 8, channels, mode, &d) != TESSEL_OK) return nullptr;
  for (std::int32_t ch = 0; ch < channels; ++ch)
    for (std::int32_t r = 0; r < kRows; ++r) {
      std::uint8_t* row = d->channel_arrays[ch]->data + static_cast<std::size_t>(r) * d->channel_arrays[ch]->row_stride;
      for (std::int32_t c = 0; c < kCols; ++c) row[c] = static_cast<std::uint8_t>(r * 7 + c * 3 + ch * 50);
    }
  if (soft) {
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(kRows) * kCols);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>((i % kCols) * 255 / (kCols - 1));
    tessel_image_document_select_mask(d, tessel_point_make(0, 0), tessel_point_make(kRows, kCols), mask.data(),
                                      mask.size());
  } else {
    tessel_image_document_select_all(d);
  }
  tessel_image_document_float_selection(d, mode == TESSEL_MODE_RGB ? -1 : 0, 1, nullptr, 0);
  for (int i = 0; i < 3; ++i)
    if (d->float_planes[i]) tessel_vmarray_set_u8(d->float_planes[i], static_cast<std::uint8_t>(90 + 60 * i));
  return d;
}

void run(benchmark::State& state, TesselImageDocument* d, std::int64_t planes) {
  for (auto _ : state) benchmark::DoNotOptimize(tessel_image_document_blend_float(d));
  state.SetBytesProcessed(state.iterations() * planes * kRows * kCols);
  tessel_image_document_free(d);
}

void BM_RasterFloatMemcpyRows(benchmark::State& state) {
  std::vector<std::uint8_t> a(static_cast<std::size_t>(kRows) * 5120, 1), b(a.size());
  for (auto _ : state) {
    for (std::int32_t r = 0; r < kRows; ++r) std::memcpy(b.data() + r * 5120, a.data() + r * 5120, kCols);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_RasterFloatMemcpyRows)->Unit(benchmark::kMillisecond);

void BM_RasterFloatOpaque(benchmark::State& state) { run(state, float_document(1, TESSEL_MODE_MONOCHROME, false), 1); }
BENCHMARK(BM_RasterFloatOpaque)->Unit(benchmark::kMillisecond);

// Arg 0: the scalar rule forced; 1: the kernels the processor offers.
void BM_RasterFloatSoftMask(benchmark::State& state) {
  tessel_simd_force_scalar(state.range(0) == 0 ? 1 : 0);
  run(state, float_document(1, TESSEL_MODE_MONOCHROME, true), 1);
  tessel_simd_force_scalar(0);
}
BENCHMARK(BM_RasterFloatSoftMask)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RasterFloatRangesAndMatte(benchmark::State& state) {
  TesselImageDocument* d = float_document(1, TESSEL_MODE_MONOCHROME, true);
  TesselPasteControls c;
  tessel_paste_controls_default(&c);
  c.opacity = 60;
  c.fuzziness = 10;
  c.float_low[0] = 40;
  c.float_high[0] = 220;
  c.under_low[0] = 200;
  c.under_high[0] = 30;
  c.matte = 255;
  tessel_image_document_set_paste_controls(d, &c);
  run(state, d, 1);
}
BENCHMARK(BM_RasterFloatRangesAndMatte)->Unit(benchmark::kMillisecond);

void BM_RasterFloatRgbColourOnly(benchmark::State& state) {
  TesselImageDocument* d = float_document(3, TESSEL_MODE_RGB, true);
  TesselPasteControls c;
  tessel_paste_controls_default(&c);
  c.blend_mode = TESSEL_PASTE_COLOR_ONLY;
  tessel_image_document_set_paste_controls(d, &c);
  run(state, d, 3);
}
BENCHMARK(BM_RasterFloatRgbColourOnly)->Unit(benchmark::kMillisecond);

void BM_RasterFloatRgbSoftMask(benchmark::State& state) { run(state, float_document(3, TESSEL_MODE_RGB, true), 3); }
BENCHMARK(BM_RasterFloatRgbSoftMask)->Unit(benchmark::kMillisecond);

}  // namespace
