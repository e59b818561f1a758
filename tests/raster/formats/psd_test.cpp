// The PSD reader's merged image: header rules, sections inside the file,
// indexed colour data, raw and PackBits rows, 16-bit samples, sizes from
// headers.
#include <gtest/gtest.h>

#include <vector>

#include "raster/formats/psd.h"
#include "tests/raster/formats/format_test_support.h"

namespace {

using format_test::Doc;
using format_test::pixels;

// Builds small PSD files in memory, with numbers stored high byte first, and checks the document
// or error code the reader returns. The builder lays out header, colour data, image resources,
// layer section, compression code and image data in the order the format fixes, so a test changes
// one argument, or patches or cuts the finished bytes, to get a particular fault. The read helper
// passes the bytes to the reader and hands the result to a Doc.
void be16(std::vector<uint8_t>& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void be32(std::vector<uint8_t>& b, uint32_t v) {
  b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// With no colour data the fixed part is 44 bytes: the header fills 0 to 25, the colour length 26
// to 29, the resource section 30 to 37, the layer length 38 to 41 and the compression code 42 and
// 43. The cut files below depend on these offsets.
std::vector<uint8_t> psd(int channels, int rows, int cols, int bits, int mode, const std::vector<uint8_t>& color_data,
                         int compression, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> b = {'8', 'B', 'P', 'S'};
  be16(b, 1);
  b.insert(b.end(), 6, 0);
  be16(b, channels);
  be32(b, rows);
  be32(b, cols);
  be16(b, bits);
  be16(b, mode);
  be32(b, static_cast<uint32_t>(color_data.size()));
  b.insert(b.end(), color_data.begin(), color_data.end());
  // The length must match the four bytes appended next, or the later sections would be read from
  // the wrong place.
  be32(b, 4);  // image resources, skipped
  b.insert(b.end(), {'8', 'B', 'I', 'M'});
  be32(b, 0);  // no layers
  be16(b, compression);
  b.insert(b.end(), image.begin(), image.end());
  return b;
}

int read_psd(const std::vector<uint8_t>& bytes, Doc* out) {
  TesselImageDocument* d = nullptr;
  const int rc = tessel_read_psd_document_from_bytes(bytes.data(), bytes.size(), &d);
  // Resetting drops the document of an earlier call, so tests can reuse one Doc; after a refusal
  // it ends up empty.
  out->reset(d);
  if (rc != TESSEL_OK) {
    EXPECT_EQ(d, nullptr);
  }
  return rc;
}

TEST(PsdRead, HeaderAndModeRules) {
  const std::vector<uint8_t> grey2 = psd(2, 1, 2, 8, 1, {}, 0, {1, 2, 3, 4});
  Doc d;
  ASSERT_EQ(read_psd(grey2, &d), TESSEL_OK);
  EXPECT_EQ(d->mode, TESSEL_MODE_MONOCHROME);
  EXPECT_EQ(d->channels, 2);
  // Channels are stored one after the other, so the second one is the last two of the four bytes.
  EXPECT_EQ(pixels(d.get(), 1), (std::vector<uint8_t>{3, 4}));
  EXPECT_EQ(d->file_format, 0);

  std::vector<uint8_t> version2 = grey2;
  // Byte 5 is the low byte of the version that follows the four-byte signature.
  version2[5] = 2;
  std::vector<uint8_t> zip = psd(1, 1, 2, 8, 1, {}, 2, {1, 2});
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int rc;
  } cases[] = {
      {"29 bytes", std::vector<uint8_t>(grey2.begin(), grey2.begin() + 29), TESSEL_ERROR_UNSUPPORTED_FORMAT},
      {"version 2", version2, TESSEL_ERROR_UNSUPPORTED_FORMAT},
      {"RGB of 2 channels", psd(2, 1, 1, 8, 3, {}, 0, {1, 2}), TESSEL_ERROR_UNSUPPORTED_FORMAT},
      {"multichannel of 1", psd(1, 1, 1, 8, 7, {}, 0, {1}), TESSEL_ERROR_UNSUPPORTED_FORMAT},
      {"bitmap", psd(1, 1, 8, 1, 0, {}, 0, {1}), TESSEL_ERROR_UNSUPPORTED_FORMAT},
      {"Lab", psd(3, 1, 1, 8, 9, {}, 0, {1, 2, 3}), TESSEL_ERROR_UNSUPPORTED_FORMAT},
      {"ZIP", zip, TESSEL_ERROR_UNSUPPORTED_FORMAT},
      {"indexed, 767 bytes of colours", psd(1, 1, 1, 8, 2, std::vector<uint8_t>(767), 0, {1}), TESSEL_ERROR_IO},
      {"raw data cut", psd(1, 2, 2, 8, 1, {}, 0, {1, 2, 3}), TESSEL_ERROR_IO},
      {"section past the end", std::vector<uint8_t>(grey2.begin(), grey2.begin() + 36), TESSEL_ERROR_IO},
  };
  // The 29-byte file stops inside the colour length and is refused as a format; the 36-byte one
  // stops inside the resource section, whose length promises more, and is an I/O error.
  for (const auto& c : cases) EXPECT_EQ(read_psd(c.bytes, &d), c.rc) << c.what;
}

TEST(PsdRead, IndexedColoursAndSixteenBitSamples) {
  std::vector<uint8_t> colors(768);
  for (int i = 0; i < 768; ++i) colors[i] = static_cast<uint8_t>(i * 7);
  Doc d;
  ASSERT_EQ(read_psd(psd(1, 1, 2, 8, 2, colors, 0, {5, 6}), &d), TESSEL_OK);
  EXPECT_EQ(d->mode, TESSEL_MODE_INDEXED);
  // The colour data holds 256 reds, then greens, then blues, so green 3 is byte 259. Its value is
  // 1813 cut to a byte, 21.
  EXPECT_EQ(d->color_table[1][3], static_cast<uint8_t>((256 + 3) * 7));
  ASSERT_EQ(read_psd(psd(1, 1, 2, 16, 1, {}, 0, {0xAB, 0xCD, 0x12, 0xFF}), &d), TESSEL_OK);
  // The high byte is kept without rounding: 0x12FF gives 0x12, not 0x13.
  EXPECT_EQ(pixels(d.get(), 0), (std::vector<uint8_t>{0xAB, 0x12}));
}

TEST(PsdRead, PackBitsRows) {
  // Two rows of 3: a repeat, and a literal with a byte after it inside its count.
  const std::vector<uint8_t> rows = {0, 2, 0, 5, 0xFE, 7, 0x02, 1, 2, 3, 99};
  Doc d;
  ASSERT_EQ(read_psd(psd(1, 2, 3, 8, 1, {}, 1, rows), &d), TESSEL_OK);
  // The row byte counts come first, 2 and 5. 0xFE repeats 7 three times; the second row is
  // complete after its literal, and its count steps over the 99.
  EXPECT_EQ(pixels(d.get(), 0), (std::vector<uint8_t>{7, 7, 7, 1, 2, 3}));
  // A row that decodes to two bytes instead of three.
  const std::vector<uint8_t> short_row = {0, 2, 0, 4, 0xFF, 7, 0x02, 1, 2, 3};
  // 0xFF yields two bytes for a row of three. The missing pixel is an error and is not filled from
  // the next row.
  EXPECT_EQ(read_psd(psd(1, 2, 3, 8, 1, {}, 1, short_row), &d), TESSEL_ERROR_IO);
  // Counts that run past the end of the file.
  const std::vector<uint8_t> past = {0, 2, 0, 40, 0xFE, 7};
  // The second row claims 40 bytes, but the file ends after the first row's two.
  EXPECT_EQ(read_psd(psd(1, 2, 3, 8, 1, {}, 1, past), &d), TESSEL_ERROR_IO);
  // 16 bits through PackBits: the high bytes are kept.
  const std::vector<uint8_t> wide = {0, 5, 0x03, 0xAB, 0xCD, 0x12, 0x34};
  ASSERT_EQ(read_psd(psd(1, 1, 2, 16, 1, {}, 1, wide), &d), TESSEL_OK);
  // A 16-bit row unpacks to two bytes per pixel, four here, before the low ones are dropped.
  EXPECT_EQ(pixels(d.get(), 0), (std::vector<uint8_t>{0xAB, 0x12}));
}

TEST(PsdRead, SizesFromHeadersAreProvedBeforeAllocating) {
  const uint64_t before = tessel_alloc_calls();
  Doc d;
  // The header asks for 16 x 30000 x 30000 bytes, 14.4 billion, and three are present.
  EXPECT_EQ(read_psd(psd(16, 30000, 30000, 8, 7, {}, 0, {1, 2, 3}), &d), TESSEL_ERROR_IO);
  // The 60000 zero bytes form a complete table of 30000 two-byte counts, but rows of zero bytes
  // cannot produce any pixels.
  EXPECT_EQ(read_psd(psd(1, 30000, 30000, 8, 1, {}, 1, std::vector<uint8_t>(60000, 0)), &d), TESSEL_ERROR_IO);
  // An unchanged allocation count shows that both refusals came before any buffer was requested.
  EXPECT_EQ(tessel_alloc_calls(), before);
}

}  // namespace
