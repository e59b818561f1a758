#pragma once
// Helpers of the selection and floating-selection tests: documents built in
// code with a pixel pattern, coverage buffers, and a comparison of what a
// document holds (every field and the bytes of every plane, but not the
// addresses of the planes) for the checks where a failure may legitimately
// hand back copies of the same planes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "tests/raster/raster_test_support.h"

namespace sel_test {

inline TesselPoint P(std::int32_t v, std::int32_t h) { return tessel_point_make(v, h); }

// The pattern every test document starts with: distinct values per channel,
// row and column, so that a pixel in the wrong place shows.
inline std::uint8_t pattern(std::int32_t ch, std::int32_t r, std::int32_t c) {
  return static_cast<std::uint8_t>(ch * 71 + r * 13 + c * 7 + 3);
}

struct DocDeleter {
  void operator()(TesselImageDocument* d) const { tessel_image_document_free(d); }
};
using DocPtr = std::unique_ptr<TesselImageDocument, DocDeleter>;

inline DocPtr make_doc(std::int32_t rows, std::int32_t cols, std::int32_t channels = 1,
                       std::int32_t mode = TESSEL_MODE_MONOCHROME) {
  TesselImageDocument* d = nullptr;
  EXPECT_EQ(TESSEL_OK, tessel_image_document_create(rows, cols, 8, channels, mode, &d));
  if (!d) return DocPtr();
  for (std::int32_t ch = 0; ch < channels; ++ch)
    for (std::int32_t r = 0; r < rows; ++r)
      for (std::int32_t c = 0; c < cols; ++c) raster_test::put(d->channel_arrays[ch], r, c, pattern(ch, r, c));
  return DocPtr(d);
}

// rows x cols coverage bytes from a function of (row, column).
inline std::vector<std::uint8_t> coverage(const TesselImageDocument* d,
                                          const std::function<std::uint8_t(std::int32_t, std::int32_t)>& f) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(d->rows) * d->cols);
  for (std::int32_t r = 0; r < d->rows; ++r)
    for (std::int32_t c = 0; c < d->cols; ++c) out[static_cast<std::size_t>(r) * d->cols + c] = f(r, c);
  return out;
}

// A rectangle of full coverage.
inline std::vector<std::uint8_t> box_coverage(const TesselImageDocument* d, std::int32_t top, std::int32_t left,
                                              std::int32_t bottom, std::int32_t right, std::uint8_t v = 255) {
  return coverage(d, [=](std::int32_t r, std::int32_t c) -> std::uint8_t {
    return (r >= top && r < bottom && c >= left && c < right) ? v : 0;
  });
}

// The selection as document coverage (rows x cols bytes).
inline std::vector<std::uint8_t> selection_coverage(const TesselImageDocument* d) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(d->rows) * d->cols, 0);
  const std::int32_t top = tessel_point_v(d->selection_top_left), left = tessel_point_h(d->selection_top_left);
  const std::int32_t bottom = tessel_point_v(d->selection_bottom_right);
  const std::int32_t right = tessel_point_h(d->selection_bottom_right);
  for (std::int32_t r = top; r < bottom; ++r)
    for (std::int32_t c = left; c < right; ++c)
      out[static_cast<std::size_t>(r) * d->cols + c] =
          d->selection_mask ? raster_test::at(d->selection_mask, r - top, c - left) : 255;
  return out;
}

inline std::vector<std::uint8_t> channel(const TesselImageDocument* d, int ch) {
  return raster_test::plane_bytes(d->channel_arrays[ch]);
}

// What a document holds, without the addresses of its planes.
struct Content {
  std::vector<std::int64_t> fields;
  std::vector<std::vector<std::uint8_t>> planes;
  bool operator==(const Content&) const = default;
};

inline Content content(const TesselImageDocument* d) {
  Content c;
  c.fields = {d->rows, d->cols, d->depth, d->channels, d->mode,
              static_cast<std::int64_t>(d->selection_top_left), static_cast<std::int64_t>(d->selection_bottom_right),
              d->selection_mask != nullptr, d->float_active, d->float_cut, d->float_source_channel,
              static_cast<std::int64_t>(d->float_top_left), static_cast<std::int64_t>(d->float_bottom_right),
              d->float_mask != nullptr, d->float_alpha != nullptr, d->has_paste_controls, d->dirty,
              d->paste_controls.opacity, d->paste_controls.blend_mode};
  for (int i = 0; i < TESSEL_MAX_CHANNELS; ++i) c.planes.push_back(raster_test::plane_bytes(d->channel_arrays[i]));
  c.planes.push_back(raster_test::plane_bytes(d->selection_mask));
  c.planes.push_back(raster_test::plane_bytes(d->float_mask));
  for (int i = 0; i < TESSEL_FLOAT_PLANES; ++i) {
    c.planes.push_back(raster_test::plane_bytes(d->float_planes[i]));
    c.planes.push_back(raster_test::plane_bytes(d->float_below_planes[i]));
  }
  c.planes.push_back(raster_test::plane_bytes(d->float_alpha));
  return c;
}

}  // namespace sel_test
