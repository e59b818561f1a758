// PixelPaint pictures and the forks written beside pictures: canvas choice
// and placement, segment rules, and the PICT and PixelPaint resource forks
// the dispatch attaches (with the document's string resources).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "raster/formats/dispatch.h"
#include "raster/formats/format_support.h"
#include "raster/formats/pict.h"
#include "raster/formats/pixelpaint.h"
#include "raster/formats/resource_fork.h"
#include "tests/raster/formats/format_test_support.h"

namespace pixelpaint_tests {

namespace fs = std::filesystem;
using format_test::Doc;
using tavelle::test::TempDir;

// Writes small documents as PixelPaint files and reads them back to check the canvas, the
// placement, the palette and the refusals, then looks inside the resource forks written for PICT
// and PixelPaint files. The write helper asks for the maximum length first, allocates that much,
// and trims to the length reported; the same maximum is expected for the grey and the bitmap
// documents passed to it. A file read back has the size of its canvas, not of the source, so pixel
// tests index it with the canvas width of 576. The fork tests find resources by type and number.
std::vector<uint8_t> write_pp(const TesselImageDocument* d, int centred) {
  const uint64_t cap = tessel_pixelpaint_document_max_encoded_length(d, 0);
  EXPECT_EQ(cap, 1134758u);
  std::vector<uint8_t> out(cap);
  uint64_t n = 0;
  EXPECT_EQ(tessel_pixelpaint_document_write_bytes(d, 0, centred, out.data(), cap, &n), TESSEL_OK);
  out.resize(n);
  return out;
}

TEST(PixelPaint, CanvasChoiceAndPlacement) {
  struct Case {
    int rows, cols, code;
  };
  // The 100 x 100 document gets code 1, read back below as 720 rows by 576 columns. The next two
  // exceed that canvas, 800 x 600 in both directions and 700 x 700 in columns, and get other
  // codes. 1025 rows give code 0.
  for (const Case& c : {Case{100, 100, 1}, Case{800, 600, 3}, Case{700, 700, 4}, Case{1025, 10, 0}}) {
    Doc d = format_test::make_doc(c.rows, c.cols, 8, 1, TESSEL_MODE_MONOCHROME);
    EXPECT_EQ(tessel_pixelpaint_canvas_code(d.get(), 0), c.code) << c.rows << "x" << c.cols;
  }
  Doc grey = format_test::make_doc(100, 100, 8, 1, TESSEL_MODE_MONOCHROME);
  format_test::fill_plane(grey.get(), 0, [](int, int) { return 55; });
  const std::vector<uint8_t> file = write_pp(grey.get(), 1);
  EXPECT_LE(file.size(), 1134758u);
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_read_pixelpaint_document_from_bytes(file.data(), file.size(), &raw), TESSEL_OK);
  Doc back(raw);
  ASSERT_EQ(back->rows, 720);
  ASSERT_EQ(back->cols, 576);
  EXPECT_EQ(back->mode, TESSEL_MODE_INDEXED);
  const std::vector<uint8_t> px = format_test::pixels(back.get(), 0);
  // Centring puts the picture's corner at row (720 - 100) / 2 = 310 and column (576 - 100) / 2 =
  // 238.
  EXPECT_EQ(px[310 * 576 + 238], 200);  // 255 - 55 through the inverted ramp
  // The last pixel, at 310 + 99 and 238 + 99.
  EXPECT_EQ(px[409 * 576 + 337], 200);
  // One row above and, on the next line, one column to the right of the picture: canvas
  // background, index 0.
  EXPECT_EQ(px[309 * 576 + 238], 0);
  EXPECT_EQ(px[310 * 576 + 338], 0);
  // The ramp runs downwards, so index 200 shows 255 - 200 = 55, the source grey, and the
  // background's index 0 shows white.
  EXPECT_EQ(back->color_table[0][200], 55);
  EXPECT_EQ(back->color_table[0][0], 255);
}

// A bitmap's pixels become palette indices through the dither tables: white
// 0 and black 255, which the table (0 white, everything else black) shows
// as black.
TEST(PixelPaint, BitmapPixelsThroughTheDitherTables) {
  Doc bits = format_test::make_doc(2, 10, 1, 1, TESSEL_MODE_HALFTONE);
  // Here c counts packed bytes, not pixels. In row 0, 0xC3 blackens pixels 0, 1, 6 and 7; in row
  // 1, 0x5A blackens 1, 3, 4 and 6. The 0x80 in the second byte blackens pixel 8 and leaves 9
  // white.
  format_test::fill_plane(bits.get(), 0, [](int r, int c) { return c == 0 ? (r ? 0x5A : 0xC3) : c == 1 ? 0x80 : 0; });
  const std::vector<uint8_t> file = write_pp(bits.get(), 0);
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_read_pixelpaint_document_from_bytes(file.data(), file.size(), &raw), TESSEL_OK);
  Doc back(raw);
  const std::vector<uint8_t> px = format_test::pixels(back.get(), 0);
  const std::vector<uint8_t> src = format_test::pixels(bits.get(), 0);
  // Two rows were stored, so half the bytes is the length of one packed row.
  const size_t stride = src.size() / 2;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 10; ++c) {
      // The leftmost pixel is the high bit: pixel 8 is byte 1 shifted right by 7. The shift binds
      // tighter than the mask.
      const bool black = src[r * stride + (c >> 3)] >> (7 - (c & 7)) & 1;
      // Written without centring, the picture starts at the canvas's top left, so no offset is
      // added.
      const uint8_t index = px[static_cast<size_t>(r) * 576 + c];
      EXPECT_EQ(index, black ? 255 : 0) << r << "," << c;
      EXPECT_EQ(back->color_table[0][index], black ? 0 : 255);
    }
}

TEST(PixelPaint, RefusedFiles) {
  Doc bits = format_test::make_doc(3, 3, 1, 1, TESSEL_MODE_HALFTONE);
  std::vector<uint8_t> file = write_pp(bits.get(), 0);
  TesselImageDocument* raw = nullptr;
  std::vector<uint8_t> code5 = file;
  code5[293] = 5;
  EXPECT_EQ(tessel_read_pixelpaint_document_from_bytes(code5.data(), code5.size(), &raw),
            TESSEL_ERROR_UNSUPPORTED_FORMAT);
  for (uint8_t length : {66, 1}) {
    // A fresh copy for each value keeps the damage to one byte at a time.
    std::vector<uint8_t> bad = file;
    bad[4262 + 3] = length;
    EXPECT_EQ(tessel_read_pixelpaint_document_from_bytes(bad.data(), bad.size(), &raw), TESSEL_ERROR_IO);
    // The pointer has been null since its declaration, so this shows that a refused file hands out
    // no document.
    EXPECT_EQ(raw, nullptr);
  }
  std::vector<uint8_t> v2(3257, 0);
  v2[2] = 0x80;
  EXPECT_EQ(tessel_read_pixelpaint_document_from_bytes(v2.data(), v2.size(), &raw), TESSEL_ERROR_IO);
  Doc rgb = format_test::make_doc(3, 3, 8, 3, TESSEL_MODE_RGB);
  // A maximum length of 0 is how the writer says it cannot take a document, here an RGB one.
  EXPECT_EQ(tessel_pixelpaint_document_max_encoded_length(rgb.get(), 0), 0u);
}

TEST(PictResourceFork, ColourTablesFollowTheDepth) {
  Doc indexed = format_test::make_doc(4, 4, 8, 1, TESSEL_MODE_INDEXED);
  const uint64_t cap = tessel_pict_resource_fork_max_encoded_length(indexed.get(), 128);
  ASSERT_GT(cap, 0u);
  std::vector<uint8_t> fork(cap);
  uint64_t n = 0;
  ASSERT_EQ(tessel_pict_document_write_resource_fork_bytes(indexed.get(), 128, fork.data(), cap, &n), TESSEL_OK);
  TesselResourceData r{};
  ASSERT_EQ(tessel_resource_fork_find(fork.data(), n, tessel_four_cc('C', 'O', 'L', 'R'), 999, &r), TESSEL_OK);
  EXPECT_EQ(r.length, 1538u);
  ASSERT_EQ(tessel_resource_fork_find(fork.data(), n, tessel_four_cc('c', 'l', 'u', 't'), 999, &r), TESSEL_OK);
  // A colour table is an 8-byte header followed by 8 bytes for each of 256 entries: 2056 bytes.
  EXPECT_EQ(r.length, 8u + 8 * 256);
  ASSERT_EQ(tessel_resource_fork_find(fork.data(), n, tessel_four_cc('P', 'I', 'C', 'T'), 128, &r), TESSEL_OK);
  TesselImageDocument* raw = nullptr;
  // The resource's bytes go straight to the picture parser, with no file header to step over.
  ASSERT_EQ(tessel_parse_pict_bytes(r.data, r.length, 0, &raw), TESSEL_OK);
  // Freed by hand because no Doc has taken this pointer.
  tessel_image_document_free(raw);
  Doc rgb = format_test::make_doc(4, 4, 8, 3, TESSEL_MODE_RGB);
  // The RGB document has its own maximum, so the buffer is sized again and cleared of the first
  // fork.
  fork.assign(tessel_pict_resource_fork_max_encoded_length(rgb.get(), 1), 0);
  ASSERT_EQ(tessel_pict_document_write_resource_fork_bytes(rgb.get(), 1, fork.data(), fork.size(), &n), TESSEL_OK);
  // RGB pixels carry their colours directly, so no colour table is written. The lookup reports a
  // missing resource with this code.
  EXPECT_EQ(tessel_resource_fork_find(fork.data(), n, tessel_four_cc('c', 'l', 'u', 't'), 999, &r),
            TESSEL_ERROR_UNSUPPORTED_FORMAT);
}

TEST(FormatDispatchForks, PictResourceAndPixelPaintFilesCarryTheirForks) {
  TempDir dir;
  Doc grey = format_test::make_doc(5, 7, 8, 1, TESSEL_MODE_MONOCHROME);
  format_test::fill_plane(grey.get(), 0, [](int r, int c) { return r * 30 + c; });
  const uint8_t note[] = {'n'};
  ASSERT_EQ(tessel_image_document_add_misc_resource(grey.get(), tessel_four_cc('S', 'T', 'R', ' '), 9, note, 1),
            TESSEL_OK);
  const fs::path screen = dir / "picture";
  ASSERT_EQ(tessel_write_document_to_file(screen.c_str(), grey.get(), TESSEL_FILE_KIND_PICT_RESOURCE), TESSEL_OK);
  // The data fork is empty: the picture lives wholly in the resource fork.
  EXPECT_EQ(fs::file_size(screen), 0u);
  TesselReadOptions options{};
  options.kind = TESSEL_FILE_KIND_PICT_RESOURCE;
  TesselImageDocument* raw = nullptr;
  // The picture is resource 0, which the reader looks for after 256, 1000
  // and 5000.
  ASSERT_EQ(tessel_read_document_from_file(screen.c_str(), &options, &raw), TESSEL_OK);
  Doc back(raw);
  // Compares the grey each pixel shows, not the stored bytes, since a grey picture is written
  // through a colour table and its bytes are indices.
  EXPECT_EQ(format_test::grey_levels(back.get()), format_test::pixels(grey.get(), 0));
  EXPECT_EQ(back->misc_resource_count, 1u);
  EXPECT_EQ(back->file_format, TESSEL_FILE_KIND_PICT_RESOURCE);

  const fs::path pp = dir / "picture.px01";
  // Kind -1 names no format; the 720 rows read back below show that a PixelPaint canvas was
  // written.
  ASSERT_EQ(tessel_write_document_to_file(pp.c_str(), grey.get(), -1), TESSEL_OK);
  TesselByteBuffer fork{};
  ASSERT_EQ(tessel_read_internal_resource_fork(pp.c_str(), &fork), TESSEL_OK);
  TesselResourceData r{};
  EXPECT_EQ(tessel_resource_fork_find(fork.data, fork.size, tessel_four_cc('P', 'I', 'C', 'T'), 5000, &r), TESSEL_OK);
  EXPECT_EQ(r.length, 4422u);
  EXPECT_EQ(tessel_resource_fork_find(fork.data, fork.size, tessel_four_cc('S', 'T', 'R', ' '), 9, &r), TESSEL_OK);
  // The fork buffer belongs to the caller, and is released after the last lookup in it.
  tessel_format_free(fork.data);
  ASSERT_EQ(tessel_read_document_from_file(pp.c_str(), nullptr, &raw), TESSEL_OK);
  EXPECT_EQ(raw->rows, 720);
  // The fork holds a PICT as well as the string, yet the count is 1: the picture is not taken as
  // one of the document's own resources.
  EXPECT_EQ(raw->misc_resource_count, 1u);
  tessel_image_document_free(raw);
}

}  // namespace pixelpaint_tests
