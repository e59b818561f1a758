// PICT pictures: hand-built version 1 and 2 pictures read to the expected
// pixels, refusals of layouts that would read outside a row, and the
// writer's choice of version, opcodes and row lengths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/formats/format_bytes.h"
#include "raster/formats/pict.h"
#include "tests/raster/formats/format_test_support.h"

namespace pict_tests {

using format_test::Doc;

struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
  Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Bytes& rect(int t, int l, int bo, int r) { return u16(t).u16(l).u16(bo).u16(r); }
  Bytes& zeros(int n) {
    b.insert(b.end(), static_cast<size_t>(n), 0);
    return *this;
  }
};

Doc parse(const std::vector<uint8_t>& b, int* rc) {
  TesselImageDocument* d = nullptr;
  *rc = tessel_parse_pict_bytes(b.data(), b.size(), 0, &d);
  if (*rc != TESSEL_OK) {
    EXPECT_EQ(d, nullptr);
  }
  return Doc(d);
}

// A version 2 picture of rows x cols whose one operation is a 16-bit
// DirectBitsRect, packType 1, with the given source rectangle.
Bytes direct16(int rows, int cols, const std::vector<uint16_t>& pixels, int src_right, bool end = true) {
  Bytes p;
  p.u16(0).rect(0, 0, rows, cols).u16(0x0011).u16(0x02FF).u16(0x0C00).zeros(24);
  // A one-byte long comment leaves the next opcode after a pad byte.
  p.u16(0x00A1).u16(100).u16(1).u8(0x55).u8(0xEE);
  p.u16(0x009A).u32(0).u16(static_cast<uint32_t>(cols * 2) | 0x8000).rect(0, 0, rows, cols);
  p.u16(0).u16(1).u32(0).u32(72 << 16).u32(72 << 16).u16(16).u16(16).u16(3).u16(5).zeros(12);
  p.rect(0, 0, rows, src_right).rect(0, 0, rows, src_right).u16(0);
  for (uint16_t w : pixels) p.u16(w);
  if (end) {
    if (p.b.size() & 1) p.u8(0);
    p.u16(0x00FF);
  }
  return p;
}

TEST(PictRead, DirectPixelsAndTheEndOfThePicture) {
  int rc = 0;
  Doc d = parse(direct16(1, 2, {0x7C00, 0x001F}, 2).b, &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  ASSERT_EQ(d->mode, TESSEL_MODE_RGB);
  EXPECT_EQ(format_test::pixels(d.get(), 0), (std::vector<uint8_t>{255, 0}));
  EXPECT_EQ(format_test::pixels(d.get(), 2), (std::vector<uint8_t>{0, 255}));
  // No OpEndPic after the pixels: still read.
  Doc open_ended = parse(direct16(1, 2, {0x7C00, 0x001F}, 2, false).b, &rc);
  EXPECT_EQ(rc, TESSEL_OK);
  // A source rectangle wider than the rows read is refused, never read past.
  parse(direct16(1, 2, {0x7C00, 0x001F}, 3).b, &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_UNSUPPORTED_FORMAT);
  // Short pixel data.
  Bytes cut = direct16(1, 2, {0x7C00}, 2, false);
  parse(cut.b, &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_IO);
}

TEST(PictRead, VersionOnePackBitsRectOfSixRowBytesIsRaw) {
  // 2 x 40 bitmap, rowBytes 6 (raw rows), a pad of opcodes around it.
  Bytes p;
  p.u16(0).rect(0, 0, 2, 40).u8(0x11).u8(0x01).u8(0xA0).u16(130).u8(0x00).u8(0x98).u16(6).rect(0, 0, 2, 48);
  p.rect(0, 0, 2, 40).rect(0, 0, 2, 40).u16(0);
  p.u8(0x80).zeros(4).u8(0x01);  // row 0: pixel 0 and pixel 47
  p.zeros(5).u8(0x80);           // row 1: pixel 40 (outside the source)
  p.u8(0xFF);
  int rc = 0;
  Doc d = parse(p.b, &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(d->mode, TESSEL_MODE_HALFTONE);
  EXPECT_TRUE(tessel_halftone_bit_is_set(d->channel_arrays[0], 0, 0));
  EXPECT_FALSE(tessel_halftone_bit_is_set(d->channel_arrays[0], 0, 1));
  EXPECT_FALSE(tessel_halftone_bit_is_set(d->channel_arrays[0], 1, 39));
}

TEST(PictRead, FourBitIndexedPictureTakesItsColours) {
  Bytes p;
  p.u16(0).rect(0, 0, 1, 4).u16(0x0011).u16(0x02FF).u16(0x0C00).zeros(24);
  p.u16(0x0090).u16(2 | 0x8000).rect(0, 0, 1, 4).u32(0).u32(0).u32(0).u32(0).u16(0).u16(4).u16(1).u16(4).zeros(12);
  p.u32(0).u16(0).u16(15);
  for (uint32_t i = 0; i < 16; ++i) p.u16(i).u16(i * 0x1010).u16(0).u16(0xFFFF - i * 0x1010);
  p.rect(0, 0, 1, 4).rect(0, 0, 1, 4).u16(0).u8(0x0F).u8(0x3C).u16(0x00FF);
  int rc = 0;
  Doc d = parse(p.b, &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(d->mode, TESSEL_MODE_INDEXED);
  EXPECT_EQ(format_test::pixels(d.get(), 0), (std::vector<uint8_t>{0, 15, 3, 12}));
  EXPECT_EQ(d->color_table[0][15], 0xF0);
  EXPECT_EQ(d->color_table[2][15], 0x0F);
  EXPECT_EQ(d->color_table[0][16], 16);  // identity above the picture's colours
}

TEST(PictRead, RefusedPictures) {
  int rc = 0;
  Bytes bad_frame;
  bad_frame.u16(0).rect(5, 0, 5, 4).u8(0xFF);
  parse(bad_frame.b, &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_UNSUPPORTED_FORMAT);
  Bytes unknown;
  unknown.u16(0).rect(0, 0, 1, 1).u8(0x70).u8(0xFF);
  parse(unknown.b, &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_UNSUPPORTED_FORMAT);
  Bytes empty;
  empty.u16(0).rect(0, 0, 1, 1).u8(0xFF);
  parse(empty.b, &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_UNSUPPORTED_FORMAT);
  parse(std::vector<uint8_t>(9, 0), &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_INVALID_ARGUMENT);
}

std::vector<uint8_t> write_pict(const TesselImageDocument* d, int header) {
  const uint64_t cap = tessel_pict_document_max_encoded_length(d, header);
  EXPECT_GT(cap, 0u);
  std::vector<uint8_t> out(cap);
  uint64_t n = 0;
  EXPECT_EQ(tessel_pict_document_write_bytes(d, header, out.data(), cap, &n), TESSEL_OK);
  out.resize(n);
  return out;
}

TEST(PictWrite, VersionsRowLengthsAndRoundTrips) {
  // One-bit at 72 per inch: version 1; at 300: version 2.
  Doc bits = format_test::make_doc(500, 100, 1, 1, TESSEL_MODE_HALFTONE);
  // Columns 100 to 111 are the row's padding bits: kept clear.
  format_test::fill_plane(bits.get(), 0, [](int r, int c) { return c == 13 ? 0 : c == 12 ? 0xA0 : r * 3 + c; });
  std::vector<uint8_t> v1 = write_pict(bits.get(), 0);
  EXPECT_EQ(v1[10], 0x11);
  EXPECT_EQ(v1[11], 0x01);
  bits->style.resolution = 300u << 16;
  std::vector<uint8_t> v2 = write_pict(bits.get(), 1);
  EXPECT_EQ(v2[512 + 11], 0x11);
  EXPECT_EQ(v2[512 + 13], 0xFF);
  for (const auto* file : {&v1, &v2}) {
    TesselImageDocument* raw = nullptr;
    ASSERT_EQ(tessel_read_pict_document_from_bytes(file->data(), file->size(), file == &v2, &raw), TESSEL_OK);
    Doc back(raw);
    EXPECT_EQ(format_test::pixels(back.get(), 0), format_test::pixels(bits.get(), 0));
  }
  // RGB with a fourth plane: 32-bit pixels with four components; 300
  // columns need a 16-bit length per row.
  for (int cols : {10, 300}) {
    Doc rgb = format_test::make_doc(3, cols, 8, 4, TESSEL_MODE_RGB);
    for (int i = 0; i < 4; ++i) format_test::fill_plane(rgb.get(), i, [i](int r, int c) { return r * 50 + c * i; });
    const std::vector<uint8_t> file = write_pict(rgb.get(), 1);
    TesselImageDocument* raw = nullptr;
    ASSERT_EQ(tessel_read_pict_document_from_bytes(file.data(), file.size(), 1, &raw), TESSEL_OK);
    Doc back(raw);
    ASSERT_EQ(back->channels, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(format_test::pixels(back.get(), i), format_test::pixels(rgb.get(), i));
  }
  // Grey writes 8-bit pixels through a grey table.
  Doc grey = format_test::make_doc(2, 3, 8, 1, TESSEL_MODE_MONOCHROME);
  format_test::fill_plane(grey.get(), 0, [](int r, int c) { return 100 * r + c; });
  const std::vector<uint8_t> g = write_pict(grey.get(), 0);
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_parse_pict_bytes(g.data(), g.size(), 0, &raw), TESSEL_OK);
  Doc back(raw);
  EXPECT_EQ(back->mode, TESSEL_MODE_INDEXED);
  EXPECT_EQ(format_test::pixels(back.get(), 0), format_test::pixels(grey.get(), 0));
  Doc cmyk = format_test::make_doc(2, 2, 8, 4, TESSEL_MODE_CMYK);
  EXPECT_EQ(tessel_pict_document_max_encoded_length(cmyk.get(), 1), 0u);
  std::vector<uint8_t> out(4000);
  uint64_t n = 0;
  EXPECT_EQ(tessel_pict_document_write_bytes(cmyk.get(), 1, out.data(), out.size(), &n), TESSEL_ERROR_UNSUPPORTED_FORMAT);
}

}  // namespace pict_tests
