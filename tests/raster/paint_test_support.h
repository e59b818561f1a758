/*
 * Builds seeded documents for the painting tests, copies their planes out for comparison, and
 * reads stroke fixtures whose points are stored as two-number arrays.
 */
#pragma once
// Documents for the painting tests: planes filled in code, odd widths so the
// rows sit on padded strides.
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster_test_support.h"
#include "tests/support/test_support.h"

// Kept outside paint_test, at global scope like TesselRect, so that argument-dependent lookup
// finds it inside EXPECT_EQ.
inline bool operator==(const TesselRect& a, const TesselRect& b) {
  return a.top_left == b.top_left && a.bottom_right == b.bottom_right;
}

namespace paint_test {

// The same seed and shape give the same bytes again. Returns null when creation fails, so check
// before use.
inline TesselImageDocument* make_document(std::int32_t rows, std::int32_t cols, std::int32_t channels,
                                          std::int32_t mode, std::uint32_t seed) {
  TesselImageDocument* d = nullptr;
  if (tessel_image_document_create(rows, cols, 8, channels, mode, &d) != TESSEL_OK) return nullptr;
  std::mt19937 rng(seed);
  for (std::int32_t c = 0; c < channels; ++c) {
    TesselVMArray* a = d->channel_arrays[c];
    for (std::int32_t y = 0; y < a->rows; ++y) {
      // The loop runs to row_bytes, so padding gets random bytes too.
      for (std::int32_t x = 0; x < a->row_bytes; ++x) raster_test::put(a, y, x, static_cast<std::uint8_t>(rng()));
    }
  }
  return d;
}

inline std::vector<std::vector<std::uint8_t>> channel_bytes(const TesselImageDocument* d) {
  std::vector<std::vector<std::uint8_t>> out;
  for (std::int32_t c = 0; c < d->channels; ++c) out.push_back(raster_test::plane_bytes(d->channel_arrays[c]));
  return out;
}

// A stroke fixture under tests/data/raster/strokes/.
inline nlohmann::json load_stroke_fixture(const std::string& name) {
  std::ifstream in(tavelle::test::data_path("raster/strokes/" + name));
  // This check does not stop the function; with a missing file, parse then throws.
  EXPECT_TRUE(in.good()) << name;
  return nlohmann::json::parse(in);
}

inline TesselPoint fixture_point(const nlohmann::json& j) {
  return tessel_point_make(j.at(0).get<int>(), j.at(1).get<int>());
}

}  // namespace paint_test
