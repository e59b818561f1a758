#pragma once
// Small owned planes for the filter tests.
#include <cstdint>
#include <random>
#include <vector>

#include "raster/document/conventions.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "tests/raster/raster_test_support.h"

namespace filter_test {

using raster_test::pt;

// A plane view over its own bytes, with padding beyond `width` in each row so
// that reads past the row show up.
struct OwnedPlane {
  std::vector<std::uint8_t> bytes;
  TesselPlane view{};
  OwnedPlane(std::int32_t width, std::int32_t height, std::uint8_t value = 0, std::int32_t pad = 3)
      : bytes(static_cast<std::size_t>(width + pad) * height, value) {
    view = TesselPlane{bytes.data(), width, height, width + pad};
  }
  std::uint8_t& at(std::int32_t r, std::int32_t c) { return bytes[static_cast<std::size_t>(r) * view.stride + c]; }
  std::uint8_t at(std::int32_t r, std::int32_t c) const { return bytes[static_cast<std::size_t>(r) * view.stride + c]; }
  void randomise(std::uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  }
  // Rows 0..h-1, columns 0..w-1 packed.
  std::vector<std::uint8_t> packed(std::int32_t w, std::int32_t h) const {
    std::vector<std::uint8_t> out;
    for (std::int32_t r = 0; r < h; ++r)
      for (std::int32_t c = 0; c < w; ++c) out.push_back(at(r, c));
    return out;
  }
  std::vector<std::uint8_t> packed() const { return packed(view.width, view.height); }
};

// An RGB document with random pixels (padding too) and `dirty` clear.
inline TesselImageDocument* random_rgb_document(std::int32_t rows, std::int32_t cols, std::uint32_t seed) {
  TesselImageDocument* d = nullptr;
  if (tessel_image_document_create(rows, cols, 8, 3, TESSEL_MODE_RGB, &d) != 0) return nullptr;
  std::mt19937 rng(seed);
  for (int c = 0; c < 3; ++c) {
    TesselVMArray* a = d->channel_arrays[c];
    for (std::int32_t i = 0; i < a->rows * a->row_stride; ++i) a->data[i] = static_cast<std::uint8_t>(rng());
  }
  d->dirty = 0;
  return d;
}

}  // namespace filter_test
