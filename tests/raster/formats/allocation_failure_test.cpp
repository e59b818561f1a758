// Every allocation of the readers and writers failing in turn: -2, no
// document left behind, nothing leaked (ASan checks the last).
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "raster/formats/gif.h"
#include "raster/formats/targa.h"
#include "raster/formats/tiff.h"
#include "tests/raster/formats/format_test_support.h"

namespace {

using format_test::make_doc;

// Drives the TIFF, GIF and Targa code through for_each_allocation_failure, handing it lambdas that
// make one call and return its status. The steps depend on each other: the TIFF bytes produced by
// the write runs are the input of the read runs, and the Targa bytes come from one ordinary write
// that has to succeed first. Each read lambda starts from a null pointer, so a failed attempt must
// leave it null.
TEST(FormatAllocationFailures, WritersAndReaders) {
  auto rgb = make_doc(40, 3000, 8, 3, TESSEL_MODE_RGB);  // several LZW strips
  for (int c = 0; c < 3; ++c) format_test::fill_plane(rgb.get(), c, [c](int r, int col) { return r + col * c; });
  std::vector<uint8_t> tiff(tessel_tiff_document_max_encoded_length(rgb.get(), 1));
  uint64_t tiff_len = 0;
  raster_test::for_each_allocation_failure(
      [&] { return tessel_tiff_document_write_bytes(rgb.get(), 1, 1, tiff.data(), tiff.size(), &tiff_len); });
  // The buffer was sized for the largest possible encoding; cutting it to the reported length
  // keeps the unused tail away from the reader.
  tiff.resize(tiff_len);
  raster_test::for_each_allocation_failure([&] {
    TesselImageDocument* d = nullptr;
    const int rc = tessel_read_tiff_document_from_bytes(tiff.data(), tiff.size(), &d);
    if (rc != TESSEL_OK) {
      EXPECT_EQ(d, nullptr);
    }
    tessel_image_document_free(d);
    return rc;
  });

  auto grey = make_doc(30, 50, 8, 1, TESSEL_MODE_MONOCHROME);
  std::vector<uint8_t> gif(tessel_gif_document_max_encoded_length(grey.get()));
  uint64_t n = 0;
  raster_test::for_each_allocation_failure(
      [&] { return tessel_gif_document_write_bytes(grey.get(), gif.data(), gif.size(), &n); });

  std::vector<uint8_t> tga(tessel_targa_document_max_encoded_length(rgb.get(), 24));
  ASSERT_EQ(tessel_targa_document_write_bytes(rgb.get(), 24, tga.data(), tga.size(), &n), TESSEL_OK);
  raster_test::for_each_allocation_failure([&] {
    // Opened afresh inside the lambda so that each attempt reads from the first byte; closing it
    // before the checks covers failed attempts too.
    std::FILE* f = fmemopen(tga.data(), tga.size(), "rb");
    TesselImageDocument* d = nullptr;
    const int rc = tessel_read_targa_document_from_stream(f, &d);
    std::fclose(f);
    if (rc != TESSEL_OK) {
      EXPECT_EQ(d, nullptr);
    }
    tessel_image_document_free(d);
    return rc;
  });
}

}  // namespace
