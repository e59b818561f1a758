#pragma once
// Helpers of the format tests: documents owned by a smart pointer, pixels
// as packed bytes, and bytes written to a private temporary file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "tests/raster/raster_test_support.h"
#include "tests/support/test_support.h"

namespace format_test {

struct DocFree {
  void operator()(TesselImageDocument* d) const { tessel_image_document_free(d); }
};
using Doc = std::unique_ptr<TesselImageDocument, DocFree>;

inline Doc make_doc(int32_t rows, int32_t cols, int32_t depth, int32_t channels, int32_t mode) {
  TesselImageDocument* d = nullptr;
  EXPECT_EQ(tessel_image_document_create(rows, cols, depth, channels, mode, &d), TESSEL_OK);
  return Doc(d);
}

// Fills plane i with f(row, col).
template <class F>
void fill_plane(TesselImageDocument* d, int i, F f) {
  TesselVMArray* a = d->channel_arrays[i];
  for (int32_t r = 0; r < a->rows; ++r)
    for (int32_t c = 0; c < a->row_bytes; ++c) raster_test::put(a, r, c, static_cast<uint8_t>(f(r, c)));
}

inline std::vector<uint8_t> pixels(const TesselImageDocument* d, int i) {
  return raster_test::plane_bytes(d->channel_arrays[i]);
}

// The grey levels of a one-channel document: an indexed document's plane
// seen through its colour table (its red part), any other plane as it is.
inline std::vector<uint8_t> grey_levels(const TesselImageDocument* d) {
  std::vector<uint8_t> v = pixels(d, 0);
  if (d->mode == TESSEL_MODE_INDEXED)
    for (uint8_t& x : v) x = d->color_table[0][x];
  return v;
}

// A document's pixels as R, G, B bytes (indexed through its colour table).
inline std::vector<uint8_t> as_rgb(const TesselImageDocument* d) {
  std::vector<uint8_t> out;
  const std::vector<uint8_t> p0 = format_test::pixels(d, 0);
  std::vector<uint8_t> p1, p2;
  if (d->mode == TESSEL_MODE_RGB) {
    p1 = format_test::pixels(d, 1);
    p2 = format_test::pixels(d, 2);
  }
  for (size_t i = 0; i < p0.size(); ++i) {
    if (d->mode == TESSEL_MODE_RGB) {
      out.insert(out.end(), {p0[i], p1[i], p2[i]});
    } else if (d->mode == TESSEL_MODE_INDEXED) {
      out.insert(out.end(), {d->color_table[0][p0[i]], d->color_table[1][p0[i]], d->color_table[2][p0[i]]});
    } else {
      out.insert(out.end(), {p0[i], p0[i], p0[i]});
    }
  }
  return out;
}

inline std::vector<uint8_t> to_vec(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline std::string to_str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

inline std::vector<uint8_t> read_vec(const std::filesystem::path& p) { return to_vec(tavelle::test::read_bytes(p)); }

}  // namespace format_test
