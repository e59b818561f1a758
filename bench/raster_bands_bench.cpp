// The raster engine's banded filters and geometry on a 4000 x 3000 RGB image
// (three planes), at 4 threads and at all cores, against libvips on the same
// pixels at the same concurrency in the same run: gaussian blur at radius 2,
// 10 and 50 px, unsharp mask (radius 10 px, 100 %), median 3 x 3, bicubic
// resampling to 50 % and 200 %, and rotation by 17 degrees. The gaussian also
// runs through a photo document (the three channels straight into their
// temporaries and back) to show what the document path adds.
//
// Goal: ours no slower than libvips at either thread count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "photodoc/raster_bands.h"
#include "raster/document/image_document.h"
#include "raster/document/resample.h"
#include "raster/document/rotate.h"
#include "raster/document/vmarray.h"
#include "raster/filters/filter_framework.h"
#include "raster/filters/gaussian.h"
#include "util/serial_queue.h"

#if TAVELLE_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

// Times banded filters and geometry on a shared synthetic image of three 8-bit planes, and libvips
// on the same pixels interleaved. Each engine benchmark turns its first argument into a thread
// count, fetches a cached band runner for it, allocates its work or output planes and then loops
// over the three channels. The libvips benchmarks go through one helper that sets the concurrency
// and forces the result into memory. Both sides report the source pixel count, so their rates
// compare directly. Source image, pools and libvips image are built on first use, before the timed
// loop, and kept for later benchmarks.
constexpr std::int32_t kBandRows = 3000;
constexpr std::int32_t kBandCols = 4000;

std::size_t threads_of(const benchmark::State& state) {
  // An argument of 0 means all cores. hardware_concurrency() may return 0 when the count is
  // unknown, so the result is raised to at least 1.
  return state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency())
                             : static_cast<std::size_t>(state.range(0));
}

// A photograph-like RGB image as three planes (smooth ramps and noise).
struct RgbPlanes {
  TesselVMArray* planes[3] = {};
  RgbPlanes() {
    // One xorshift state runs on through all three planes, so the image is the same in every
    // process while the noise differs from plane to plane. The seed must not be 0, because
    // xorshift would then stay at 0.
    std::uint32_t x = 2463534242u;
    for (int c = 0; c < 3; ++c) {
      if (tessel_vmarray_create(kBandRows, kBandCols, 1, &planes[c]) != TESSEL_OK) std::abort();
      for (std::int32_t r = 0; r < kBandRows; ++r) {
        std::uint8_t* row = planes[c]->data + static_cast<std::ptrdiff_t>(r) * planes[c]->row_stride;
        for (std::int32_t col = 0; col < kBandCols; ++col) {
          x ^= x << 13;
          x ^= x >> 17;
          x ^= x << 5;
          // The row ramp is steeper in later planes and wraps at 256. At r = 1100, col = 1300,
          // plane 0 gives 100 + 100 = 200, and plane 1 gives 200 + 100 = 300, which wraps to 44.
          const int smooth = ((r * (c + 1)) / 11 + col / 13) & 255;
          // The top four bits of x give 0 to 15, so the noise is -8 to 7. The clamp keeps a ramp
          // value near 0 or 255 from wrapping: 252 + 7 becomes 255, not 3.
          row[col] = static_cast<std::uint8_t>(std::clamp(smooth + static_cast<int>(x >> 28) - 8, 0, 255));
        }
      }
    }
  }
  ~RgbPlanes() {
    for (auto* p : planes) tessel_vmarray_free(p);
  }
  TesselPlane view(int c) const { return tessel_vmarray_plane8(planes[c]); }
};

// Built on the first call and then shared by the benchmarks, so it must stay unmodified. Filters
// that work in place need a copy of it.
const RgbPlanes& source_image() {
  static const RgbPlanes image;
  return image;
}

// The pool and runner for a benchmark's thread count, kept across runs.
const TesselBandRunner& runner_for(std::size_t threads) {
  // Each pool sits behind a unique_ptr so that its address holds when the vector grows, as the
  // runner is made from a reference to it. The runners are declared second and so are destroyed
  // before the pools.
  static std::vector<std::pair<std::size_t, std::unique_ptr<kb::WorkerPool>>> pools;
  static std::vector<std::pair<std::size_t, TesselBandRunner>> runners;
  // Looks up by thread count, so 4 and "all cores" share one pool on a four-core machine. The
  // returned reference holds only until a new count is added, since that may move the runners;
  // callers fetch it once at their start.
  for (auto& [t, r] : runners)
    if (t == threads) return r;
  pools.emplace_back(threads, std::make_unique<kb::WorkerPool>(threads));
  runners.emplace_back(threads, photodoc::band_runner(*pools.back().second));
  return runners.back().second;
}

struct Planes3 {
  TesselVMArray* p[3] = {};
  Planes3(std::int32_t rows, std::int32_t cols) {
    for (auto*& a : p)
      if (tessel_vmarray_create(rows, cols, 1, &a) != TESSEL_OK) std::abort();
  }
  ~Planes3() {
    for (auto* a : p) tessel_vmarray_free(a);
  }
};

// Items are source pixels, 12,000,000 an iteration, whatever the output size and without counting
// the three channels separately. A resample to 200 % therefore still reports its rate per source
// pixel.
void set_counters(benchmark::State& state, std::size_t threads) {
  state.counters["threads"] = static_cast<double>(threads);
  state.SetItemsProcessed(state.iterations() * std::int64_t{kBandRows} * kBandCols);
}

// ---------------------------------------------------------------------------
// Ours
// ---------------------------------------------------------------------------

void BM_BandedGaussian(benchmark::State& state) {
  const std::size_t threads = threads_of(state);
  const TesselBandRunner& bands = runner_for(threads);
  // The engine takes the radius in tenths of a pixel: 2 px is passed as 20, 50 px as 500.
  const std::int32_t radius = static_cast<std::int32_t>(state.range(1)) * 10;
  const RgbPlanes& src = source_image();
  Planes3 work(kBandRows, kBandCols);
  for (auto _ : state) {
    state.PauseTiming();
    // The filter overwrites its plane, so fresh pixels are copied in before each iteration;
    // otherwise later iterations would blur an already blurred image. The copy is kept out of the
    // timing.
    for (int c = 0; c < 3; ++c) tessel_vmarray_copy_u8_rect(src.planes[c], work.p[c], tessel_point_make(0, 0),
                                                             tessel_point_make(kBandRows, kBandCols));
    state.ResumeTiming();
    for (int c = 0; c < 3; ++c) {
      // Points are given as row, then column, so this rectangle covers the whole plane.
      TesselPoint rect[2] = {tessel_point_make(0, 0), tessel_point_make(kBandRows, kBandCols)};
      if (tessel_gaussian_filter_banded_u8(tessel_vmarray_plane8(work.p[c]), rect, radius, 0, &bands) != TESSEL_OK)
        std::abort();
    }
  }
  set_counters(state, threads);
}
// Runs each of the two thread settings with each of the three radii, six runs in all. Real time is
// needed because work done on pool threads would be missing from the main thread's CPU time.
BENCHMARK(BM_BandedGaussian)->ArgNames({"threads", "radius_px"})
    ->ArgsProduct({{4, 0}, {2, 10, 50}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The same blur through a photo document's channels.
void BM_BandedGaussianDocument(benchmark::State& state) {
  const std::size_t threads = threads_of(state);
  const TesselBandRunner& bands = runner_for(threads);
  const std::int32_t radius = static_cast<std::int32_t>(state.range(1)) * 10;
  TesselImageDocument* doc = nullptr;
  if (tessel_image_document_create(kBandRows, kBandCols, 8, 3, TESSEL_MODE_RGB, &doc) != TESSEL_OK) std::abort();
  const RgbPlanes& src = source_image();
  for (auto _ : state) {
    state.PauseTiming();
    // The document is blurred in place too, so its channels are refilled outside the timing. The
    // document itself is created once and reused.
    for (int c = 0; c < 3; ++c) tessel_vmarray_copy_u8_rect(src.planes[c], doc->channel_arrays[c],
                                                             tessel_point_make(0, 0),
                                                             tessel_point_make(kBandRows, kBandCols));
    state.ResumeTiming();
    TesselPoint rect[2] = {tessel_point_make(0, 0), tessel_point_make(kBandRows, kBandCols)};
    // One call covers all three channels, where BM_BandedGaussian makes one call a plane.
    if (tessel_image_document_apply_gaussian_filter_banded(doc, rect, radius, 0, &bands) != TESSEL_OK) std::abort();
  }
  tessel_image_document_free(doc);
  set_counters(state, threads);
}
BENCHMARK(BM_BandedGaussianDocument)->ArgNames({"threads", "radius_px"})
    ->ArgsProduct({{4, 0}, {10}})->Unit(benchmark::kMillisecond)->UseRealTime();

// A plane filter of each source plane into a plane of its own.
template <class Filter>
void into_planes(benchmark::State& state, Filter&& filter) {
  const std::size_t threads = threads_of(state);
  const TesselBandRunner& bands = runner_for(threads);
  const RgbPlanes& src = source_image();
  Planes3 out(kBandRows, kBandCols);
  const TesselPoint tl = tessel_point_make(0, 0), br = tessel_point_make(kBandRows, kBandCols);
  for (auto _ : state) {
    for (int c = 0; c < 3; ++c)
      if (filter(src.view(c), tessel_vmarray_plane8(out.p[c]), tl, br, &bands) != TESSEL_OK) std::abort();
  }
  set_counters(state, threads);
}

void BM_BandedUnsharp(benchmark::State& state) {
  into_planes(state, [](TesselPlane s, TesselPlane d, TesselPoint tl, TesselPoint br, const TesselBandRunner* b) {
    // The radius of 10 px is 100 in tenths, and the amount of 100 % is also 100, so the two
    // arguments look alike.
    return tessel_unsharp_mask_filter_banded_u8(s, d, tl, br, 100, 100, b);
  });
}
BENCHMARK(BM_BandedUnsharp)->ArgNames({"threads"})->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BandedMedian3x3(benchmark::State& state) {
  into_planes(state, [](TesselPlane s, TesselPlane d, TesselPoint tl, TesselPoint br, const TesselBandRunner* b) {
    // The 1 is the reach on either side of the centre, giving a window of 2 * 1 + 1 = 3;
    // vips_median below takes the full width 3 instead.
    return tessel_median_filter_banded_u8(s, d, tl, br, 1, b);
  });
}
BENCHMARK(BM_BandedMedian3x3)->ArgNames({"threads"})->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BandedResample(benchmark::State& state) {
  const std::size_t threads = threads_of(state);
  const TesselBandRunner& bands = runner_for(threads);
  const std::int32_t percent = static_cast<std::int32_t>(state.range(1));
  const RgbPlanes& src = source_image();
  // The output size sets the scale: 50 gives 1500 x 2000 and 200 gives 6000 x 8000. Multiplying
  // before dividing keeps the integer arithmetic from turning 50 / 100 into 0.
  Planes3 out(kBandRows * percent / 100, kBandCols * percent / 100);
  for (auto _ : state) {
    for (int c = 0; c < 3; ++c)
      if (tessel_vmarray_resize_banded_u8(src.planes[c], out.p[c], TESSEL_RESIZE_BICUBIC, &bands) != TESSEL_OK)
        std::abort();
  }
  set_counters(state, threads);
}
BENCHMARK(BM_BandedResample)->ArgNames({"threads", "percent"})
    ->ArgsProduct({{4, 0}, {50, 200}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BandedRotate17(benchmark::State& state) {
  const std::size_t threads = threads_of(state);
  const TesselBandRunner& bands = runner_for(threads);
  const RgbPlanes& src = source_image();
  std::int32_t rows = 0, cols = 0;
  // The angle is in tenths of a degree, 170 for 17. The rotation below must use the same angle,
  // since the output planes are sized from this result.
  if (tessel_rotate_compute_size(kBandRows, kBandCols, 170, &rows, &cols) != TESSEL_OK) std::abort();
  Planes3 out(rows, cols);
  for (auto _ : state) {
    for (int c = 0; c < 3; ++c)
      if (tessel_vmarray_rotate_banded_u8(src.planes[c], out.p[c], 170, TESSEL_RESIZE_BICUBIC, 255, &bands) !=
          TESSEL_OK)
        std::abort();
  }
  set_counters(state, threads);
}
BENCHMARK(BM_BandedRotate17)->ArgNames({"threads"})->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// libvips
// ---------------------------------------------------------------------------

#if TAVELLE_HAVE_VIPS

// The same pixels interleaved, as one VIPS image kept across runs. The
// operation cache is off so that every run computes.
VipsImage* vips_source() {
  static VipsImage* image = [] {
    if (VIPS_INIT("tavelle_bench")) std::abort();
    vips_cache_set_max(0);
    const RgbPlanes& src = source_image();
    // vips_image_new_from_memory does not copy the pixels, so the buffer is static to outlive the
    // image that points into it.
    static std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kBandRows) * kBandCols * 3);
    for (std::int32_t r = 0; r < kBandRows; ++r)
      for (int c = 0; c < 3; ++c) {
        const std::uint8_t* row = src.planes[c]->data + static_cast<std::ptrdiff_t>(r) * src.planes[c]->row_stride;
        // Plane c lands at offset c of each three-byte pixel: row 1, column 2, channel 1 goes to
        // (4000 + 2) * 3 + 1 = 12007.
        for (std::int32_t col = 0; col < kBandCols; ++col)
          rgb[(static_cast<std::size_t>(r) * kBandCols + col) * 3 + c] = row[col];
      }
    return vips_image_new_from_memory(rgb.data(), rgb.size(), kBandCols, kBandRows, 3, VIPS_FORMAT_UCHAR);
  }();
  return image;
}

// Runs make(in, &out) and computes the result into memory.
template <class Make>
void run_vips(benchmark::State& state, Make&& make) {
  const std::size_t threads = threads_of(state);
  VipsImage* in = vips_source();
  if (!in) {
    state.SkipWithError("vips_image_new_from_memory failed");
    return;
  }
  vips_concurrency_set(static_cast<int>(threads));
  for (auto _ : state) {
    VipsImage* out = nullptr;
    // make returns nonzero on failure and otherwise hands over a reference in out, which is
    // released below. It runs inside the timed loop, so building the pipeline is counted too.
    if (make(in, &out) || !out) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    std::size_t size = 0;
    // libvips evaluates lazily, so most of the pixel work happens here and not in make. An error
    // during evaluation shows up as a null result.
    void* bytes = vips_image_write_to_memory(out, &size);
    g_object_unref(out);
    if (!bytes) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    benchmark::DoNotOptimize(bytes);
    g_free(bytes);
  }
  set_counters(state, threads);
}

void BM_VipsGaussian(benchmark::State& state) {
  // libvips takes sigma in pixels, so the argument is used unscaled: 10 is 10.0 here and 100 in
  // BM_BandedGaussian.
  const double sigma = static_cast<double>(state.range(1));
  run_vips(state, [&](VipsImage* in, VipsImage** out) { return vips_gaussblur(in, out, sigma, nullptr); });
}
BENCHMARK(BM_VipsGaussian)->ArgNames({"threads", "radius_px"})
    ->ArgsProduct({{4, 0}, {2, 10, 50}})->Unit(benchmark::kMillisecond)->UseRealTime();

// in + (in - blur(in)) at 100 %, cast back to bytes: the unsharp mask's sum.
void BM_VipsUnsharp(benchmark::State& state) {
  run_vips(state, [](VipsImage* in, VipsImage** out) {
    VipsImage *blur = nullptr, *diff = nullptr, *sum = nullptr;
    int rc = vips_gaussblur(in, &blur, 10.0, nullptr);
    if (!rc) rc = vips_subtract(in, blur, &diff, nullptr);
    if (!rc) rc = vips_add(in, diff, &sum, nullptr);
    // The difference is signed and the sum can leave the byte range; the cast clips it. A pixel of
    // 200 over a blur of 100 sums to 300 and becomes 255.
    if (!rc) rc = vips_cast(sum, out, VIPS_FORMAT_UCHAR, nullptr);
    // Releases whatever was created, also when a step failed and left later pointers null. The
    // output keeps its own references to its inputs, so it can still be evaluated afterwards.
    for (VipsImage* i : {blur, diff, sum})
      if (i) g_object_unref(i);
    return rc;
  });
}
BENCHMARK(BM_VipsUnsharp)->ArgNames({"threads"})->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsMedian3x3(benchmark::State& state) {
  run_vips(state, [](VipsImage* in, VipsImage** out) { return vips_median(in, out, 3, nullptr); });
}
BENCHMARK(BM_VipsMedian3x3)->ArgNames({"threads"})->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsResample(benchmark::State& state) {
  // Dividing by 100.0 gives the factor vips_resize expects, 0.5 or 2.0.
  const double scale = static_cast<double>(state.range(1)) / 100.0;
  run_vips(state, [&](VipsImage* in, VipsImage** out) {
    return vips_resize(in, out, scale, "kernel", VIPS_KERNEL_CUBIC, nullptr);
  });
}
BENCHMARK(BM_VipsResample)->ArgNames({"threads", "percent"})
    ->ArgsProduct({{4, 0}, {50, 200}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsRotate17(benchmark::State& state) {
  // The comma expression calls vips_source() first because libvips must be initialised before an
  // interpolator is made. Being static, the pointer is usable in the lambda without a capture and
  // is kept across runs.
  static VipsInterpolate* bicubic = (vips_source(), vips_interpolate_new("bicubic"));
  run_vips(state, [](VipsImage* in, VipsImage** out) {
    return vips_rotate(in, out, 17.0, "interpolate", bicubic, nullptr);
  });
}
BENCHMARK(BM_VipsRotate17)->ArgNames({"threads"})->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

}  // namespace
