// CMYK separation and colour correction of a 4000 x 3000 image, one thread,
// against lcms2's 8-bit transforms of the same pixels in the same run. No
// CMYK profile is installed on the build machines (the CMYK PDF export uses
// none), so the peer is sRGB -> Lab and back, 8 bits a channel, as the goal
// allows. Goals: separation within 1x lcms2's sRGB -> Lab, correction within
// 1x its Lab -> sRGB.
//
// The engine runs over planes (rows of each channel); lcms2 over interleaved
// pixels, its own layout. Setup tables are built once before timing, as the
// engine's callers do.
//
// The argument is the kernel level cap: 2 the default choice (AVX2 where the
// processor has it), 0 the scalar rule.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/colour/cmyk_solve.h"
#include "raster/colour/mode_conversion.h"
#include "raster/colour/separation_kernels.h"
#include "raster/colour/trap.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/document/simd.h"

namespace {

constexpr std::int32_t kRows = 3000;
constexpr std::int32_t kCols = 4000;
constexpr std::int64_t kPixels = std::int64_t{kRows} * kCols;

// A photograph-like image: smooth gradients with a little noise.
struct Planes {
  std::vector<std::uint8_t> p[4];
  Planes() {
    std::uint32_t x = 12345;
    for (auto& v : p) v.resize(static_cast<std::size_t>(kPixels));
    for (std::int32_t r = 0; r < kRows; ++r)
      for (std::int32_t c = 0; c < kCols; ++c) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const std::size_t i = static_cast<std::size_t>(r) * kCols + c;
        p[0][i] = static_cast<std::uint8_t>((c * 255 / kCols + (x & 15)) & 255);
        p[1][i] = static_cast<std::uint8_t>((r * 255 / kRows + (x >> 4 & 15)) & 255);
        p[2][i] = static_cast<std::uint8_t>(((r + c) * 255 / (kRows + kCols) + (x >> 8 & 31)) & 255);
        p[3][i] = static_cast<std::uint8_t>(255 - (x >> 16 & 63));
      }
  }
};

const Planes& source() {
  static const Planes planes;
  return planes;
}

struct LevelScope {
  explicit LevelScope(const benchmark::State& state) { tessel_simd_set_max_level(static_cast<int>(state.range(0))); }
  ~LevelScope() { tessel_simd_set_max_level(-1); }
};

void BM_SeparateRgbToCmyk(benchmark::State& state) {
  LevelScope level(state);
  const TesselCmykTables* t = tessel_default_cmyk_tables();
  const Planes& s = source();
  std::vector<std::uint8_t> work[4];
  for (auto& w : work) w.resize(static_cast<std::size_t>(kCols));
  for (auto _ : state) {
    for (std::int32_t r = 0; r < kRows; ++r) {
      const std::size_t at = static_cast<std::size_t>(r) * kCols;
      for (int k = 0; k < 3; ++k) std::memcpy(work[k].data(), s.p[k].data() + at, kCols);
      tessel_do_separate_colors_u8(work[0].data(), work[1].data(), work[2].data(), work[3].data(), t->separation,
                                   t->fm_table2, kCols);
    }
    benchmark::DoNotOptimize(work[3].data());
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_SeparateRgbToCmyk)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CorrectCmykToRgb(benchmark::State& state) {
  LevelScope level(state);
  const TesselCmykSetup* setup = tessel_default_cmyk_setup();
  const TesselCmykTables* t = tessel_default_cmyk_tables();
  const Planes& s = source();
  std::vector<std::uint8_t> work[3];
  for (auto& w : work) w.resize(static_cast<std::size_t>(kCols));
  for (auto _ : state) {
    for (std::int32_t r = 0; r < kRows; ++r) {
      const std::size_t at = static_cast<std::size_t>(r) * kCols;
      for (int k = 0; k < 3; ++k) std::memcpy(work[k].data(), s.p[k].data() + at, kCols);
      tessel_do_color_correct_u8(work[0].data(), work[1].data(), work[2].data(), t->cmy_to_rgb, t->fm_table1, kCols);
      tessel_do_replace_black_u8(work[0].data(), work[1].data(), work[2].data(), s.p[3].data() + at, setup->to_linear,
                                 setup->from_linear, kCols);
    }
    benchmark::DoNotOptimize(work[0].data());
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_CorrectCmykToRgb)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

// The whole document conversion (new planes, copies, the kernel, install).
void BM_ConvertDocumentToCmyk(benchmark::State& state) {
  const Planes& s = source();
  tessel_default_cmyk_tables();
  for (auto _ : state) {
    state.PauseTiming();
    TesselImageDocument* d = nullptr;
    tessel_image_document_create(kRows, kCols, 8, 3, TESSEL_MODE_RGB, &d);
    for (int k = 0; k < 3; ++k) {
      TesselVMArray* a = d->channel_arrays[k];
      for (std::int32_t r = 0; r < kRows; ++r)
        std::memcpy(a->data + static_cast<std::ptrdiff_t>(r) * a->row_stride,
                    s.p[k].data() + static_cast<std::size_t>(r) * kCols, kCols);
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(tessel_image_document_convert_to_cmyk(d));
    state.PauseTiming();
    tessel_image_document_free(d);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_ConvertDocumentToCmyk)->Unit(benchmark::kMillisecond);

// Trap of a 4000 x 3000 CMYK document, width 4 (no goal; for reference).
void BM_TrapCmykDocument(benchmark::State& state) {
  const Planes& s = source();
  TesselImageDocument* d = nullptr;
  tessel_image_document_create(kRows, kCols, 8, 4, TESSEL_MODE_CMYK, &d);
  for (int k = 0; k < 4; ++k) {
    TesselVMArray* a = d->channel_arrays[k];
    for (std::int32_t r = 0; r < kRows; ++r)
      std::memcpy(a->data + static_cast<std::ptrdiff_t>(r) * a->row_stride,
                  s.p[k].data() + static_cast<std::size_t>(r) * kCols, kCols);
  }
  for (auto _ : state) {
    TesselVMArray* planes[3];
    benchmark::DoNotOptimize(tessel_trap_compute(d, 4, planes));
    for (TesselVMArray* p : planes) tessel_vmarray_free(p);
  }
  tessel_image_document_free(d);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_TrapCmykDocument)->Unit(benchmark::kMillisecond);

struct LcmsPeer {
  cmsHTRANSFORM to_lab = nullptr;
  cmsHTRANSFORM from_lab = nullptr;
  std::vector<std::uint8_t> rgb, lab;
  LcmsPeer() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab_profile = cmsCreateLab4Profile(nullptr);
    to_lab = cmsCreateTransform(srgb, TYPE_RGB_8, lab_profile, TYPE_Lab_8, INTENT_PERCEPTUAL, 0);
    from_lab = cmsCreateTransform(lab_profile, TYPE_Lab_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab_profile);
    const Planes& s = source();
    rgb.resize(static_cast<std::size_t>(kPixels) * 3);
    lab.resize(static_cast<std::size_t>(kPixels) * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kPixels); ++i)
      for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = s.p[k][i];
    cmsDoTransform(to_lab, rgb.data(), lab.data(), static_cast<cmsUInt32Number>(kPixels));
  }
  ~LcmsPeer() {
    cmsDeleteTransform(to_lab);
    cmsDeleteTransform(from_lab);
  }
};

LcmsPeer& peer() {
  static LcmsPeer p;
  return p;
}

void BM_Lcms2RgbToLab8(benchmark::State& state) {
  LcmsPeer& p = peer();
  std::vector<std::uint8_t> out(p.lab.size());
  for (auto _ : state) {
    for (std::int32_t r = 0; r < kRows; ++r) {
      const std::size_t at = static_cast<std::size_t>(r) * kCols * 3;
      cmsDoTransform(p.to_lab, p.rgb.data() + at, out.data() + at, kCols);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_Lcms2RgbToLab8)->Unit(benchmark::kMillisecond);

void BM_Lcms2LabToRgb8(benchmark::State& state) {
  LcmsPeer& p = peer();
  std::vector<std::uint8_t> out(p.rgb.size());
  for (auto _ : state) {
    for (std::int32_t r = 0; r < kRows; ++r) {
      const std::size_t at = static_cast<std::size_t>(r) * kCols * 3;
      cmsDoTransform(p.from_lab, p.lab.data() + at, out.data() + at, kCols);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_Lcms2LabToRgb8)->Unit(benchmark::kMillisecond);

}  // namespace
