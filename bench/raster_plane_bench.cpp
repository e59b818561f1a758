// Whole-plane operations of the raster engine on a 4000 x 3000 plane (a
// 5120-byte stride), each against a memcpy of rows x cols bytes in the same
// run: copy, fill, flip, invert and threshold should stay within 1.2 times
// the memcpy, the two-input mask combines (three planes streamed against the
// memcpy's two) within 1.6 times, the transpose within 3 times.
//
// The argument is the kernel level cap: 2 the default choice (AVX2 where the
// processor has it), 0 the scalar rule, for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/colour/grey.h"
#include "raster/colour/lut.h"
#include "raster/document/selection_mask.h"
#include "raster/document/simd.h"
#include "raster/document/vmarray.h"

namespace {

constexpr std::int32_t kRows = 3000;
constexpr std::int32_t kCols = 4000;

TesselVMArray* bench_plane(std::int32_t rows, std::int32_t cols, std::uint32_t seed) {
  TesselVMArray* a = nullptr;
  if (tessel_vmarray_create(rows, cols, 1, &a) != TESSEL_OK) return nullptr;
  std::uint32_t x = seed | 1;
  for (std::int32_t r = 0; r < rows; ++r) {
    for (std::int32_t c = 0; c < cols; ++c) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      a->data[static_cast<std::ptrdiff_t>(r) * a->row_stride + c] = static_cast<std::uint8_t>(x);
    }
  }
  return a;
}

struct Planes {
  TesselVMArray* a = bench_plane(kRows, kCols, 1);
  TesselVMArray* b = bench_plane(kRows, kCols, 2);
  Planes() = default;
  Planes(const Planes&) = delete;
  Planes& operator=(const Planes&) = delete;
  ~Planes() {
    tessel_vmarray_free(a);
    tessel_vmarray_free(b);
  }
};

struct LevelScope {
  explicit LevelScope(const benchmark::State& state) { tessel_simd_set_max_level(static_cast<int>(state.range(0))); }
  ~LevelScope() { tessel_simd_set_max_level(-1); }
};

constexpr std::int64_t kPixels = std::int64_t{kRows} * kCols;

void BM_RasterMemcpyBaseline(benchmark::State& state) {
  std::vector<std::uint8_t> src(static_cast<std::size_t>(kPixels), 3), dst(static_cast<std::size_t>(kPixels));
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RasterMemcpyBaseline)->Unit(benchmark::kMillisecond);

// For reading the figures: one memcpy of two planes' whole storage (rows x
// 5120 bytes, padding included). Where the two plain buffers of the baseline
// still fit the last-level cache and two planes no longer do, this shows how
// much of a ratio is the layout rather than the kernel.
void BM_RasterMemcpyPlaneStorage(benchmark::State& state) {
  Planes p;
  const std::size_t bytes = static_cast<std::size_t>(p.a->rows) * static_cast<std::size_t>(p.a->row_stride);
  for (auto _ : state) {
    std::memcpy(p.b->data, p.a->data, bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RasterMemcpyPlaneStorage)->Unit(benchmark::kMillisecond);

void BM_RasterPlaneCopy(benchmark::State& state) {
  LevelScope level(state);
  Planes p;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tessel_vmarray_copy_all_u8(p.a, p.b));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RasterPlaneCopy)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RasterPlaneFill(benchmark::State& state) {
  LevelScope level(state);
  Planes p;
  for (auto _ : state) {
    tessel_vmarray_set_u8(p.a, 17);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RasterPlaneFill)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RasterPlaneFlip(benchmark::State& state) {
  LevelScope level(state);
  Planes p;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tessel_vmarray_flip_u8(p.a, p.b, 1, true));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RasterPlaneFlip)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RasterMaskInvert(benchmark::State& state) {
  LevelScope level(state);
  Planes p;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tessel_selection_vmarray_invert_rect(p.a, tessel_point_make(0, 0), tessel_point_make(kRows, kCols)));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RasterMaskInvert)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RasterMaskThreshold(benchmark::State& state) {
  LevelScope level(state);
  Planes p;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tessel_selection_vmarray_map_rect_inverse_threshold(
        p.a, tessel_point_make(0, 0), tessel_point_make(kRows, kCols), 128));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RasterMaskThreshold)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RasterMaskUnion(benchmark::State& state) {
  LevelScope level(state);
  Planes p;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tessel_selection_vmarray_combine_existing_selection(
        p.a, tessel_point_make(0, 0), tessel_point_make(kRows, kCols), p.b, true));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RasterMaskUnion)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RasterMaskSubtract(benchmark::State& state) {
  LevelScope level(state);
  Planes p;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tessel_selection_vmarray_subtract_u8_rect(p.a, p.b, tessel_point_make(0, 0),
                                                                       tessel_point_make(kRows, kCols)));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RasterMaskSubtract)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RasterPlaneTranspose(benchmark::State& state) {
  LevelScope level(state);
  Planes p;
  TesselVMArray* t = nullptr;
  tessel_vmarray_create(kCols, kRows, 1, &t);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tessel_vmarray_transpose_u8(p.a, t, true, false));
    benchmark::ClobberMemory();
  }
  tessel_vmarray_free(t);
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RasterPlaneTranspose)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

// Not a goal of its own: the spread that feathering and borders lean on.
void BM_RasterMaskTaxiCab(benchmark::State& state) {
  LevelScope level(state);
  Planes p;
  for (auto _ : state) {
    tessel_vmarray_copy_all_u8(p.b, p.a);
    benchmark::DoNotOptimize(
        tessel_selection_vmarray_find_taxi_cab(p.a, tessel_point_make(0, 0), tessel_point_make(kRows, kCols), 16));
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RasterMaskTaxiCab)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

// The table kernels, row by row: a curves table and the grey of three planes.
void BM_RasterMapBytes(benchmark::State& state) {
  LevelScope level(state);
  Planes p;
  std::uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(255 - i);
  for (auto _ : state) {
    for (std::int32_t r = 0; r < kRows; ++r) {
      tessel_do_map_bytes_u8(p.a->data + static_cast<std::ptrdiff_t>(r) * p.a->row_stride, kCols, table);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RasterMapBytes)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RasterGreyOfThreePlanes(benchmark::State& state) {
  LevelScope level(state);
  Planes p;
  TesselVMArray* c = bench_plane(kRows, kCols, 3);
  std::uint8_t grey[TESSEL_GRAY_LUT_BYTES];
  tessel_init_gray_lut(grey);
  for (auto _ : state) {
    for (std::int32_t r = 0; r < kRows; ++r) {
      const std::ptrdiff_t off = static_cast<std::ptrdiff_t>(r) * p.a->row_stride;
      tessel_do_make_monochrome_u8(p.a->data + off, grey, p.b->data + off, grey + 256, c->data + off, grey + 512,
                                   p.a->data + off, kCols);
    }
    benchmark::ClobberMemory();
  }
  tessel_vmarray_free(c);
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RasterGreyOfThreePlanes)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
