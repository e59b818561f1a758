// Filter kernels on large layers: the Gaussian blur of a 2000 x 2000 region
// (three box passes per axis, spread over all cores), and a few other
// primitives at the same size for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gfx/filter/image_filter.h"

namespace {

constexpr int kSide = 2000;

// Fills a checkerboard of 50-pixel cells: at (50, 0) the sum 1 + 0 is odd and gives 0xFF2060C0,
// while (0, 0) and (50, 50) give 0x80400020.
std::vector<uint32_t> make_layer() {
  std::vector<uint32_t> px(static_cast<size_t>(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      px[static_cast<size_t>(y) * kSide + x] = ((x / 50 + y / 50) % 2) ? 0xFF2060C0u : 0x80400020u;
  return px;
}

void run_filter(benchmark::State& state, const gfx::ImageFilterPtr& filter) {
  const std::vector<uint32_t> base = make_layer();
  std::vector<uint32_t> px;
  const gfx::IRect rect{0, 0, kSide, kSide};
  for (auto _ : state) {
    state.PauseTiming();
    // The filter writes into px itself, so the layer is restored for each iteration; otherwise
    // each pass would work on the output of the one before. The timer is paused so that this 16 MB
    // copy is not counted.
    px = base;
    state.ResumeTiming();
    gfx::ApplyImageFilter(*filter, gfx::Matrix{}, rect, px.data(), static_cast<size_t>(kSide) * 4);
    benchmark::DoNotOptimize(px.data());
  }
  // The product is taken in 64 bits: at 4,000,000 pixels a pass, 537 iterations already exceed a
  // 32-bit int.
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void BM_GaussianBlur2000(benchmark::State& state) {
  const double sigma = static_cast<double>(state.range(0));
  run_filter(state, gfx::ImageFilters::Blur(sigma, sigma, nullptr, nullptr));
}
// Wall time is reported because the main thread's CPU time would leave out work done on other
// threads.
BENCHMARK(BM_GaussianBlur2000)->Arg(4)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Morphology2000(benchmark::State& state) {
  run_filter(state, gfx::ImageFilters::Dilate(10, 10, nullptr, nullptr));
}
BENCHMARK(BM_Morphology2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Turbulence2000(benchmark::State& state) {
  run_filter(state, gfx::ImageFilters::Noise(gfx::NoiseType::kTurbulence, 0.01, 0.01, 4, 0, 0, 0, nullptr));
}
BENCHMARK(BM_Turbulence2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Lighting2000(benchmark::State& state) {
  gfx::Light light;
  light.direction = {0.5, 0.5, 0.7};
  run_filter(state, gfx::ImageFilters::DiffuseLighting(light, gfx::kColorWhite, 2, 1, nullptr, nullptr));
}
BENCHMARK(BM_Lighting2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
