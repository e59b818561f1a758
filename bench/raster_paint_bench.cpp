// A 200-point brush stroke with a 100-pixel soft tip on a 4000x3000 RGB
// document (one mark at each event position), against a memcpy of the bytes
// its marks cover (200 x 100 x 100 x 3) plus the bytes of the pages it saves
// for undo, in the same run. Consecutive strokes hand their save planes on,
// as a paint session does, so no iteration allocates them. Also the stroke
// with the scalar kernels forced.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/simd.h"
#include "raster/document/vmarray.h"
#include "raster/paint/stroke.h"
#include "raster/paint/tip.h"
#include "raster/paint/tool_state.h"

namespace {

constexpr std::int32_t kRows = 3000;
constexpr std::int32_t kCols = 4000;
constexpr std::int32_t kTip = 100;
constexpr std::int32_t kPoints = 200;

struct Session {
  TesselImageDocument* document = nullptr;
  std::vector<std::uint8_t> mask;
  std::vector<TesselPoint> points;
  TesselDrawingToolState states[2] = {};
  int current = 0;
  std::int64_t saved_bytes = 0;

  Session() {
    tessel_image_document_create(kRows, kCols, 8, 3, TESSEL_MODE_RGB, &document);
    for (std::int32_t ch = 0; ch < 3; ++ch) {
      TesselVMArray* a = document->channel_arrays[ch];
      for (std::int32_t r = 0; r < kRows; ++r) {
        std::uint8_t* row = a->data + static_cast<std::size_t>(r) * a->row_stride;
        for (std::int32_t c = 0; c < kCols; ++c) row[c] = static_cast<std::uint8_t>(r * 7 + c * 3 + ch * 50);
      }
    }
    mask.resize(static_cast<std::size_t>(kTip) * kTip);
    for (std::int32_t i = 0; i < kTip; ++i) {
      for (std::int32_t j = 0; j < kTip; ++j) {
        const double d = std::hypot(i - kTip / 2, j - kTip / 2), r = kTip / 2.0;
        mask[static_cast<std::size_t>(i * kTip + j)] =
            d > r ? 0 : static_cast<std::uint8_t>(std::lround(std::exp(-(2 * d / r) * (2 * d / r)) * 255));
      }
    }
    // A wave across the document: 19 columns a point, rows swinging 400 each way.
    for (std::int32_t k = 0; k < kPoints; ++k) {
      points.push_back(tessel_point_make(1500 + static_cast<std::int32_t>(400 * std::sin(k * 0.05)), 100 + 19 * k));
    }
  }
  ~Session() {
    for (auto& s : states) tessel_draw_drawing_tool_state_free(&s);
    tessel_image_document_free(document);
  }

  // One stroke on a fresh tool state that takes over the previous state's planes.
  bool stroke() {
    const std::uint8_t colour[3] = {220, 40, 90};
    TesselTip* tip = nullptr;
    if (tessel_draw_load_tip_from_template_u8(tessel_point_make(kTip, kTip), tessel_point_make(kTip / 2, kTip / 2),
                                              mask.data(), 1, colour, 3, &tip) != TESSEL_OK) {
      return false;
    }
    TesselDrawingToolState& previous = states[current];
    current ^= 1;
    TesselDrawingToolState& s = states[current];
    tessel_draw_drawing_tool_state_free(&s);
    TesselBrushReport report{};
    if (tessel_draw_brush_tool_init_state(&s, document, -1, tip, 0, 0, 0, 0, 100, 0, 0, 1, &previous, 1, &report) !=
        TESSEL_OK) {
      tessel_draw_tip_free(tip);
      return false;
    }
    const TesselPoint br = tessel_point_make(kRows, kCols);
    const std::uint64_t zp = tessel_zoom_and_pressure(1, 255);
    TesselPaintTrackResult r{};
    TesselError code = tessel_image_document_track_mouse_state_u8(document, &s, 0, points[0], points[0], 0, 0, br, zp, 0,
                                                                  colour, colour, 3, nullptr, points[0], 0, &r);
    for (std::int32_t k = 1; code == TESSEL_OK && k < kPoints; ++k) {
      code = tessel_image_document_track_mouse_state_u8(document, &s, 1, points[k - 1], points[k], 0, 0, br, zp, k,
                                                        colour, colour, 3, nullptr, points[0], 0, &r);
    }
    if (code == TESSEL_OK) {
      code = tessel_image_document_track_mouse_state_u8(document, &s, 2, points.back(), points.back(), 0, 0, br, zp,
                                                        kPoints, colour, colour, 3, nullptr, points[0], 0, &r);
    }
    const TesselVMArray* save = s.marking.save_planes[0];
    const std::int64_t pages = s.marking.saved_last_page - s.marking.saved_first_page + 1;
    saved_bytes = 3 * pages * save->blocks_per_page * static_cast<std::int64_t>(save->row_stride);
    return code == TESSEL_OK;
  }
};

Session& session() {
  static Session s;
  return s;
}

void BM_RasterPaintStroke200x100(benchmark::State& state) {
  Session& s = session();
  for (auto _ : state) {
    if (!s.stroke()) state.SkipWithError("stroke failed");
    benchmark::ClobberMemory();
  }
  state.counters["saved_MB"] = static_cast<double>(s.saved_bytes) / 1e6;
  state.SetBytesProcessed(state.iterations() * (std::int64_t{kPoints} * kTip * kTip * 3 + s.saved_bytes));
}
BENCHMARK(BM_RasterPaintStroke200x100)->Unit(benchmark::kMillisecond);

void BM_RasterPaintStroke200x100Scalar(benchmark::State& state) {
  Session& s = session();
  tessel_simd_force_scalar(1);
  for (auto _ : state) {
    if (!s.stroke()) state.SkipWithError("stroke failed");
    benchmark::ClobberMemory();
  }
  tessel_simd_force_scalar(0);
}
BENCHMARK(BM_RasterPaintStroke200x100Scalar)->Unit(benchmark::kMillisecond);

// The yardstick: the bytes the marks cover plus the saved pages, copied once.
void BM_RasterPaintStrokeMemcpyBaseline(benchmark::State& state) {
  Session& s = session();
  if (s.saved_bytes == 0) s.stroke();
  const std::size_t n = static_cast<std::size_t>(std::int64_t{kPoints} * kTip * kTip * 3 + s.saved_bytes);
  std::vector<std::uint8_t> a(n, 1), b(n, 2);
  benchmark::DoNotOptimize(a.data());
  benchmark::DoNotOptimize(b.data());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_RasterPaintStrokeMemcpyBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
