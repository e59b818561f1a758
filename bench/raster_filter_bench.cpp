// Gaussian blur of a 4000 x 3000 RGB image at sigma 2 (radius 20, the exact
// kernel) and sigma 20 (radius 200, box passes), against ImageMagick's
// BlurImage on the same pixels in the same run, at one thread and at all
// cores. The engine starts no threads: the multi-core form splits each plane
// into row bands with a halo of n rows (exact) or the sum of the box radii,
// one std::thread per band, the way a host would. ImageMagick's thread limit
// is set to the same count.
//
// Goal: ours no slower than ImageMagick at either sigma and thread count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "raster/filters/gaussian.h"

#if TAVELLE_HAVE_MAGICKCORE
#include <magick/MagickCore.h>
#endif

namespace {

constexpr std::int32_t kRows = 3000;
constexpr std::int32_t kCols = 4000;

// Three planes of smooth content with noise on top, like a photograph.
const std::vector<std::uint8_t>& source_planes() {
  static const std::vector<std::uint8_t> planes = [] {
    std::vector<std::uint8_t> p(3u * kRows * kCols);
    std::uint32_t x = 12345;
    for (int c = 0; c < 3; ++c)
      for (std::int32_t r = 0; r < kRows; ++r)
        for (std::int32_t col = 0; col < kCols; ++col) {
          x = x * 1664525u + 1013904223u;
          const int smooth = ((r * (c + 1)) / 13 + col / 17) & 255;
          p[(static_cast<std::size_t>(c) * kRows + r) * kCols + col] =
              static_cast<std::uint8_t>(std::clamp(smooth + static_cast<int>(x >> 28) - 8, 0, 255));
        }
    return p;
  }();
  return planes;
}

std::int32_t halo_for(std::int32_t radius) {
  if (radius <= 20) return (radius + 1) >> 1;
  std::int32_t radii[6];
  const std::int32_t n = tessel_gaussian_box_radii(radius, 0, radii);
  std::int32_t h = 0;
  for (std::int32_t i = 0; i < n; ++i) h += radii[i];
  return h;
}

// Blurs rows [top, bottom) of one plane into out, from a private copy of the
// band and its halo.
void blur_band(const std::uint8_t* src, std::uint8_t* out, std::int32_t top, std::int32_t bottom,
               std::int32_t radius, std::vector<std::uint8_t>& scratch) {
  const std::int32_t halo = halo_for(radius);
  const std::int32_t a = std::max(top - halo, 0), b = std::min(bottom + halo, kRows);
  scratch.resize(static_cast<std::size_t>(b - a) * kCols);
  std::memcpy(scratch.data(), src + static_cast<std::size_t>(a) * kCols, scratch.size());
  TesselPlane view{scratch.data(), kCols, b - a, kCols};
  TesselPoint rect[2] = {tessel_point_make(0, 0), tessel_point_make(b - a, kCols)};
  if (tessel_gaussian_filter_u8(view, rect, radius, 0, 0) != TESSEL_OK) std::abort();
  std::memcpy(out + static_cast<std::size_t>(top) * kCols, scratch.data() + static_cast<std::size_t>(top - a) * kCols,
              static_cast<std::size_t>(bottom - top) * kCols);
}

void BM_TesselGaussian(benchmark::State& state) {
  const std::int32_t radius = static_cast<std::int32_t>(state.range(0));
  const unsigned threads = state.range(1) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : 1u;
  const auto& src = source_planes();
  std::vector<std::uint8_t> out(src.size());
  std::vector<std::vector<std::uint8_t>> scratch(threads);
  for (auto _ : state) {
    if (threads == 1) {
      for (int c = 0; c < 3; ++c) {
        const std::size_t off = static_cast<std::size_t>(c) * kRows * kCols;
        blur_band(src.data() + off, out.data() + off, 0, kRows, radius, scratch[0]);
      }
    } else {
      std::vector<std::thread> pool;
      const std::int32_t band = (kRows + static_cast<std::int32_t>(threads) - 1) / static_cast<std::int32_t>(threads);
      for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
          const std::int32_t top = static_cast<std::int32_t>(t) * band, bottom = std::min(top + band, kRows);
          if (top >= bottom) return;
          for (int c = 0; c < 3; ++c) {
            const std::size_t off = static_cast<std::size_t>(c) * kRows * kCols;
            blur_band(src.data() + off, out.data() + off, top, bottom, radius, scratch[t]);
          }
        });
      }
      for (auto& th : pool) th.join();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["threads"] = threads;
}
BENCHMARK(BM_TesselGaussian)->ArgNames({"radius", "one_thread"})
    ->Args({20, 1})->Args({200, 1})->Args({20, 0})->Args({200, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

#if TAVELLE_HAVE_MAGICKCORE
void BM_ImageMagickBlur(benchmark::State& state) {
  const double sigma = static_cast<double>(state.range(0)) / 10.0;
  const unsigned threads = state.range(1) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : 1u;
  static bool started = false;
  if (!started) {
    MagickCoreGenesis(nullptr, MagickFalse);
    started = true;
  }
  SetMagickResourceLimit(ThreadResource, threads);
  const auto& src = source_planes();
  std::vector<std::uint8_t> rgb(src.size());
  for (std::size_t i = 0; i < static_cast<std::size_t>(kRows) * kCols; ++i) {
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = src[static_cast<std::size_t>(c) * kRows * kCols + i];
  }
  ExceptionInfo* exception = AcquireExceptionInfo();
  Image* image = ConstituteImage(kCols, kRows, "RGB", CharPixel, rgb.data(), exception);
  if (!image) {
    state.SkipWithError("ConstituteImage failed");
    DestroyExceptionInfo(exception);
    return;
  }
  for (auto _ : state) {
    // Radius 0: ImageMagick picks the kernel width for the sigma, as
    // `convert -blur 0xS` does.
    Image* blurred = BlurImage(image, 0.0, sigma, exception);
    if (!blurred) {
      state.SkipWithError("BlurImage failed");
      break;
    }
    DestroyImage(blurred);
  }
  DestroyImage(image);
  DestroyExceptionInfo(exception);
  state.counters["threads"] = threads;
}
BENCHMARK(BM_ImageMagickBlur)->ArgNames({"radius", "one_thread"})
    ->Args({20, 1})->Args({200, 1})->Args({20, 0})->Args({200, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
