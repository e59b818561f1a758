// Bicubic resampling of a 4000 x 3000 RGB image (three planes) to half and
// to double size, against ImageMagick's ResizeImage with the Catmull-Rom
// filter on the same pixels in the same run, both at one thread. The goal:
// ours no slower than ImageMagick's.
//
// The stock ImageMagick policy (/etc/ImageMagick-6/policy.xml) caps the pixel
// cache at 256 MiB, which sends the doubled image to a disk cache whatever the
// program asks for; point MAGICK_CONFIGURE_PATH at a folder whose policy.xml
// raises the memory, map and area limits to time the resampling itself.
//
// The argument of the engine runs is the kernel level cap: 2 the default
// choice (AVX2 where the processor has it), 0 the scalar rule.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "raster/document/resample.h"
#include "raster/document/rotate.h"
#include "raster/document/simd.h"
#include "raster/document/vmarray.h"

#if TAVELLE_HAVE_MAGICKCORE
#include <magick/MagickCore.h>
#endif

namespace {

constexpr std::int32_t kRows = 3000;
constexpr std::int32_t kCols = 4000;

std::uint8_t pixel(std::int32_t ch, std::int32_t r, std::int32_t c) {
  // Smooth content with some detail, as a photograph has.
  return static_cast<std::uint8_t>((r * 3 + c * 5 + ch * 40) ^ ((r * c) >> 7));
}

struct Planes {
  TesselVMArray* p[3] = {};
  Planes(std::int32_t rows, std::int32_t cols, bool fill) {
    for (int ch = 0; ch < 3; ++ch) {
      tessel_vmarray_create(rows, cols, 1, &p[ch]);
      if (!fill || !p[ch]) continue;
      for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < cols; ++c) p[ch]->data[static_cast<std::ptrdiff_t>(r) * p[ch]->row_stride + c] = pixel(ch, r, c);
      }
    }
  }
  ~Planes() {
    for (TesselVMArray* a : p) tessel_vmarray_free(a);
  }
};

void resample_engine(benchmark::State& state, std::int32_t rows, std::int32_t cols) {
  tessel_simd_set_max_level(static_cast<int>(state.range(0)));
  Planes src(kRows, kCols, true), dst(rows, cols, false);
  for (auto _ : state) {
    for (int ch = 0; ch < 3; ++ch) {
      if (tessel_vmarray_resize_u8(src.p[ch], dst.p[ch], 2) != TESSEL_OK) state.SkipWithError("resize failed");
    }
    benchmark::ClobberMemory();
  }
  tessel_simd_set_max_level(-1);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRows) * kCols);
}

void BM_ResampleBicubicHalf(benchmark::State& state) { resample_engine(state, kRows / 2, kCols / 2); }
void BM_ResampleBicubicDouble(benchmark::State& state) { resample_engine(state, kRows * 2, kCols * 2); }
BENCHMARK(BM_ResampleBicubicHalf)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleBicubicDouble)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

// One plane of the image turned by 30 degrees (two skew passes and the
// transposes), bicubic, white background.
void BM_RotatePlane30(benchmark::State& state) {
  tessel_simd_set_max_level(static_cast<int>(state.range(0)));
  Planes src(kRows, kCols, true);
  std::int32_t rows = 0, cols = 0;
  tessel_rotate_compute_size(kRows, kCols, 300, &rows, &cols);
  TesselVMArray* dst = nullptr;
  tessel_vmarray_create(rows, cols, 1, &dst);
  for (auto _ : state) {
    if (tessel_vmarray_rotate_u8(src.p[0], dst, 300, 2, 255) != TESSEL_OK) state.SkipWithError("rotate failed");
    benchmark::ClobberMemory();
  }
  tessel_vmarray_free(dst);
  tessel_simd_set_max_level(-1);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRows) * kCols);
}
BENCHMARK(BM_RotatePlane30)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

#if TAVELLE_HAVE_MAGICKCORE

void resample_magick(benchmark::State& state, std::size_t rows, std::size_t cols) {
  MagickCoreGenesis(nullptr, MagickFalse);
  SetMagickResourceLimit(ThreadResource, 1);
  // Keep the pixel cache in memory: the stock policy's small memory and area
  // limits send an 8000 x 6000 result to a disk cache, which would time the
  // disk instead of the resampling.
  SetMagickResourceLimit(MemoryResource, MagickSizeType{8} << 30);
  SetMagickResourceLimit(MapResource, MagickSizeType{8} << 30);
  SetMagickResourceLimit(AreaResource, MagickSizeType{1} << 30);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kRows) * kCols * 3);
  for (std::int32_t r = 0; r < kRows; ++r) {
    for (std::int32_t c = 0; c < kCols; ++c) {
      for (int ch = 0; ch < 3; ++ch) rgb[(static_cast<std::size_t>(r) * kCols + c) * 3 + ch] = pixel(ch, r, c);
    }
  }
  ExceptionInfo* exception = AcquireExceptionInfo();
  Image* image = ConstituteImage(kCols, kRows, "RGB", CharPixel, rgb.data(), exception);
  if (!image) {
    state.SkipWithError("ConstituteImage failed");
    DestroyExceptionInfo(exception);
    return;
  }
  for (auto _ : state) {
    Image* out = ResizeImage(image, cols, rows, CatromFilter, 1.0, exception);
    if (!out) state.SkipWithError("ResizeImage failed");
    benchmark::DoNotOptimize(out);
    if (out) DestroyImage(out);
  }
  DestroyImage(image);
  DestroyExceptionInfo(exception);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRows) * kCols);
}

void BM_MagickResizeCatromHalf(benchmark::State& state) { resample_magick(state, kRows / 2, kCols / 2); }
void BM_MagickResizeCatromDouble(benchmark::State& state) { resample_magick(state, kRows * 2, kCols * 2); }
BENCHMARK(BM_MagickResizeCatromHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickResizeCatromDouble)->Unit(benchmark::kMillisecond);

#endif

}  // namespace
