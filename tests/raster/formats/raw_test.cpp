// Raw files: the options the reader refuses before it opens anything, both
// layouts through padded plane strides, a file one byte short, and a round
// trip with a header.
#include <gtest/gtest.h>

#include <vector>

#include "raster/formats/raw.h"
#include "raster/formats/read_options.h"
#include "tests/raster/formats/format_test_support.h"

namespace {

using format_test::Doc;
using format_test::make_doc;
using format_test::pixels;

// Reads and writes headerless pixel data whose shape comes entirely from the options, since the
// file itself does not describe it. The options helper fills the structure by position, with kind
// 9 first and mode last, so its order must follow the structure's fields. The read tests write
// bytes to a temporary directory and load them as planes or interleaved samples; the write tests
// compute the size, write into a buffer of that size and read the result back.
TesselReadOptions options(int rows, int cols, int channels, int header, int interleaved, int mode = 7) {
  return TesselReadOptions{9, rows, cols, channels, header, static_cast<uint8_t>(interleaved), mode};
}

// Replaces whatever the Doc held, and checks that a failed read leaves the document pointer null.
int read_raw(const std::filesystem::path& p, const TesselReadOptions& o, Doc* out) {
  TesselImageDocument* d = nullptr;
  const int rc = tessel_read_raw_document(p.c_str(), &o, &d);
  out->reset(d);
  if (rc != TESSEL_OK) {
    EXPECT_EQ(d, nullptr);
  }
  return rc;
}

TEST(RawRead, OptionsOutOfRangeOpenNoFile) {
  tavelle::test::TempDir dir;
  const auto missing = dir / "none.raw";  // would give -4 if it were opened
  // The refused values lie just outside the limits: 17 channels where 16 pass the check in a later
  // test, mode 8 where 7 is accepted, zero rows, columns or channels, and a negative header.
  const TesselReadOptions bad[] = {options(1, 1, 17, 0, 0), options(0, 1, 1, 0, 0), options(1, 1, 1, -1, 0),
                                   options(1, 0, 1, 0, 0), options(1, 1, 1, 0, 0, 8),
                                   options(1, 1, 0, 0, 0)};
  for (const TesselReadOptions& o : bad) {
    Doc d;
    EXPECT_EQ(read_raw(missing, o, &d), TESSEL_ERROR_INVALID_ARGUMENT);
  }
  Doc d;
  // Valid options on the same path reach the missing file and give the I/O error, which proves
  // that the refusals above came earlier.
  EXPECT_EQ(read_raw(missing, options(1, 1, 1, 0, 0), &d), TESSEL_ERROR_IO);
}

TEST(RawRead, PlanarAndInterleavedThroughPaddedStrides) {
  tavelle::test::TempDir dir;
  const int rows = 3, cols = 100;
  std::string planar, interleaved;
  // Channel 0 holds 0 to 96 and channel 1 holds 128 to 224, so swapped planes cannot match. As 97
  // does not divide the 100 columns, rows differ too: row 1 starts at 3.
  for (int ch = 0; ch < 2; ++ch)
    for (int i = 0; i < rows * cols; ++i) planar.push_back(static_cast<char>(ch * 128 + i % 97));
  for (int i = 0; i < rows * cols; ++i)
    for (int ch = 0; ch < 2; ++ch) interleaved.push_back(static_cast<char>(ch * 128 + i % 97));
  // The three header bytes are matched by the header length of 3 in the options; the interleaved
  // file has none.
  tavelle::test::write_bytes(dir / "p.raw", "HDR" + planar);
  tavelle::test::write_bytes(dir / "i.raw", interleaved);
  Doc p, i;
  ASSERT_EQ(read_raw(dir / "p.raw", options(rows, cols, 2, 3, 0), &p), TESSEL_OK);
  ASSERT_EQ(read_raw(dir / "i.raw", options(rows, cols, 2, 0, 1), &i), TESSEL_OK);
  // Makes sure the planes really have padding at the row ends; without it, a reader that ignored
  // the stride would still pass.
  ASSERT_GT(p->channel_arrays[0]->row_stride, cols);
  for (int ch = 0; ch < 2; ++ch) {
    std::vector<uint8_t> want;
    for (int k = 0; k < rows * cols; ++k) want.push_back(static_cast<uint8_t>(ch * 128 + k % 97));
    EXPECT_EQ(pixels(p.get(), ch), want) << ch;
    EXPECT_EQ(pixels(i.get(), ch), want) << ch;
  }
  EXPECT_EQ(p->file_format, 9);
  EXPECT_EQ(p->mode, 7);
}

TEST(RawRead, OneByteShort) {
  tavelle::test::TempDir dir;
  // 69 bytes, where a 10-byte header and 4 x 5 x 3 samples need 70.
  tavelle::test::write_bytes(dir / "short.raw", std::string(10 + 4 * 5 * 3 - 1, 'x'));
  Doc d;
  EXPECT_EQ(read_raw(dir / "short.raw", options(4, 5, 3, 10, 1), &d), TESSEL_ERROR_IO);
  EXPECT_EQ(read_raw(dir / "short.raw", options(4, 5, 3, 10, 0), &d), TESSEL_ERROR_IO);
  // With a 9-byte header the same file is exactly long enough.
  EXPECT_EQ(read_raw(dir / "short.raw", options(4, 5, 3, 9, 1), &d), TESSEL_OK);
  // A header claiming gigabytes is refused before the document is made.
  const uint64_t before = tessel_alloc_calls();
  EXPECT_EQ(read_raw(dir / "short.raw", options(30000, 30000, 16, 0, 0), &d), TESSEL_ERROR_IO);
  // The size is compared with the file before memory is requested, so the count has not moved.
  EXPECT_EQ(tessel_alloc_calls(), before);
}

TEST(RawWrite, HeaderAndPlanesRoundTrip) {
  tavelle::test::TempDir dir;
  auto doc = make_doc(6, 33, 8, 3, TESSEL_MODE_RGB);
  // The largest value is 5 x 33 + 32 + 2 = 199, so nothing wraps in a byte.
  for (int ch = 0; ch < 3; ++ch) format_test::fill_plane(doc.get(), ch, [ch](int r, int c) { return r * 33 + c + ch; });
  for (const int interleaved : {0, 1}) {
    const uint64_t n = tessel_raw_document_data_fork_byte_count(doc.get(), 512);
    // 512 header bytes and 594 samples make 1106.
    ASSERT_EQ(n, 512u + 6 * 33 * 3);
    std::vector<uint8_t> out(n);
    uint64_t written = 0;
    ASSERT_EQ(tessel_raw_document_write_bytes(doc.get(), 512, interleaved, out.data(), n, &written), TESSEL_OK);
    ASSERT_EQ(written, n);
    // The first and last header bytes are zero, although the caller supplies no header content.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[511], 0);
    tavelle::test::write_bytes(dir / "w.raw", format_test::to_str(out));
    Doc back;
    ASSERT_EQ(read_raw(dir / "w.raw", options(6, 33, 3, 512, interleaved, 3), &back), TESSEL_OK);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(pixels(back.get(), ch), pixels(doc.get(), ch)) << interleaved;
  }
}

TEST(RawWrite, WhatCannotBeWritten) {
  auto bitmap = make_doc(4, 17, 1, 1, TESSEL_MODE_HALFTONE);  // rows of 4 packed bytes, not 17
  EXPECT_EQ(tessel_raw_document_can_write(bitmap.get()), 0);
  EXPECT_EQ(tessel_raw_document_data_fork_byte_count(bitmap.get(), 0), 0u);
  auto grey = make_doc(2, 2, 8, 1, TESSEL_MODE_MONOCHROME);
  // A plane wider than the document.
  TesselVMArray* wide = nullptr;
  ASSERT_EQ(tessel_vmarray_create(2, 3, 1, &wide), TESSEL_OK);
  // The swap puts the 3-column plane into a 2-column document, so the plane no longer fits the
  // size the document states.
  std::swap(grey->channel_arrays[0], wide);
  EXPECT_EQ(tessel_raw_document_data_fork_byte_count(grey.get(), 0), 0u);
  // Must come before the free: the document gets its own plane back and the pointer again holds
  // the wide one, which would otherwise leave the document with a freed plane.
  std::swap(grey->channel_arrays[0], wide);
  tessel_vmarray_free(wide);
  std::vector<uint8_t> out(8);
  uint64_t written = 1;
  // Four samples do not fit in a capacity of 3, and the refusal clears the count.
  EXPECT_EQ(tessel_raw_document_write_bytes(grey.get(), 0, 0, out.data(), 3, &written), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(tessel_raw_document_data_fork_byte_count(grey.get(), -1), 0u);
}

}  // namespace
