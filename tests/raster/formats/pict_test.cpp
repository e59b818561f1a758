// PICT pictures: hand-built version 1 and 2 pictures read to the expected
// pixels, refusals of layouts that would read outside a row, and the
// writer's choice of version, opcodes and row lengths.
#include <gtest/gtest.h>

#include <cstdlib>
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
  EXPECT_EQ(format_test::grey_levels(back.get()), format_test::pixels(grey.get(), 0));
  Doc cmyk = format_test::make_doc(2, 2, 8, 4, TESSEL_MODE_CMYK);
  EXPECT_EQ(tessel_pict_document_max_encoded_length(cmyk.get(), 1), 0u);
  std::vector<uint8_t> out(4000);
  uint64_t n = 0;
  EXPECT_EQ(tessel_pict_document_write_bytes(cmyk.get(), 1, out.data(), out.size(), &n), TESSEL_ERROR_UNSUPPORTED_FORMAT);
}

std::vector<uint8_t> write_pict_at(const TesselImageDocument* d, int32_t depth, int header) {
  const uint64_t cap = tessel_pict_document_max_encoded_length_with_depth(d, depth, header);
  EXPECT_GT(cap, 0u) << depth;
  std::vector<uint8_t> out(cap);
  uint64_t n = 0;
  EXPECT_EQ(tessel_pict_document_write_bytes_with_depth(d, depth, header, out.data(), cap, &n), TESSEL_OK) << depth;
  out.resize(n);
  return out;
}

// Sixteen colours in a 4 x 9 indexed document, and an RGB document of pure
// colours (each one a level of every pixel layout), and a grey ramp.
Doc sixteen_colours() {
  Doc d = format_test::make_doc(4, 9, 8, 1, TESSEL_MODE_INDEXED);
  format_test::fill_plane(d.get(), 0, [](int r, int c) { return (r * 9 + c) % 16; });
  for (int i = 0; i < 256; ++i) {
    d->color_table[0][i] = static_cast<uint8_t>(i == 0 ? 255 : i == 15 ? 0 : i * 16);
    d->color_table[1][i] = static_cast<uint8_t>(i == 0 ? 255 : i == 15 ? 0 : 200 - i * 9);
    d->color_table[2][i] = static_cast<uint8_t>(i == 0 ? 255 : i == 15 ? 0 : (i * 37) % 256);
  }
  for (int i = 16; i < 256; ++i)
    for (int k = 0; k < 3; ++k) d->color_table[k][i] = 0;
  return d;
}

Doc pure_rgb(int cols) {
  Doc d = format_test::make_doc(3, cols, 8, 3, TESSEL_MODE_RGB);
  for (int k = 0; k < 3; ++k)
    format_test::fill_plane(d.get(), k, [k](int r, int c) { return ((r + c + k) % 3 == 0) != (c % 2 == 0) ? 255 : 0; });
  return d;
}

Doc grey_ramp(int cols) {
  Doc d = format_test::make_doc(2, cols, 8, 1, TESSEL_MODE_MONOCHROME);
  format_test::fill_plane(d.get(), 0, [cols](int, int c) { return c * 255 / (cols - 1); });
  return d;
}

struct PixelMap {
  uint32_t pack_type, pixel_size, cmp_count, cmp_size;
};

// The pixel map fields of a version 2 picture's first pixel operation
// (written without the file header): after the 40-byte header, the clip
// opcode and region, the opcode (and the base address of direct pixels).
PixelMap pixel_map_of(const std::vector<uint8_t>& b, bool direct) {
  const size_t at = 40 + 12 + 2 + (direct ? 4 : 0);
  auto word = [&b](size_t i) { return static_cast<uint32_t>(b[i]) << 8 | b[i + 1]; };
  return PixelMap{word(at + 12), word(at + 28), word(at + 30), word(at + 32)};
}

TEST(PictWrite, EveryDepthCarriesItsPixelMapAndReadsBack) {
  Doc indexed = sixteen_colours();
  Doc rgb = pure_rgb(140);
  Doc grey = grey_ramp(20);
  // Sixteen colours need four bits; grey needs eight; RGB writes 32.
  int32_t depth = 0;
  ASSERT_EQ(tessel_pict_default_depth(indexed.get(), &depth), TESSEL_OK);
  EXPECT_EQ(depth, 4);
  ASSERT_EQ(tessel_pict_default_depth(grey.get(), &depth), TESSEL_OK);
  EXPECT_EQ(depth, 8);
  ASSERT_EQ(tessel_pict_default_depth(rgb.get(), &depth), TESSEL_OK);
  EXPECT_EQ(depth, 32);
  struct Case {
    const char* name;
    const TesselImageDocument* d;
    int32_t depth;
    PixelMap map;
    bool exact;  // every colour survives
  };
  const Case cases[] = {
      {"indexed at 4", indexed.get(), 4, {0, 4, 1, 4}, true},
      {"indexed at 8", indexed.get(), 8, {0, 8, 1, 8}, true},
      {"grey at 2", grey.get(), 2, {0, 2, 1, 2}, false},
      {"grey at 4", grey.get(), 4, {0, 4, 1, 4}, false},
      {"RGB at 8", rgb.get(), 8, {0, 8, 1, 8}, true},
      {"RGB at 16", rgb.get(), 16, {3, 16, 3, 5}, true},
      {"grey at 16", grey.get(), 16, {3, 16, 3, 5}, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> b = write_pict_at(c.d, c.depth, 0);
    ASSERT_GT(b.size(), 60u) << c.name;
    const PixelMap m = pixel_map_of(b, c.depth > 8);
    EXPECT_EQ(m.pack_type, c.map.pack_type) << c.name;
    EXPECT_EQ(m.pixel_size, c.map.pixel_size) << c.name;
    EXPECT_EQ(m.cmp_count, c.map.cmp_count) << c.name;
    EXPECT_EQ(m.cmp_size, c.map.cmp_size) << c.name;
    int rc = 0;
    Doc back = parse(b, &rc);
    ASSERT_EQ(rc, TESSEL_OK) << c.name;
    ASSERT_EQ(back->rows, c.d->rows);
    ASSERT_EQ(back->cols, c.d->cols);
    const std::vector<uint8_t> want = format_test::as_rgb(c.d), got = format_test::as_rgb(back.get());
    if (c.exact) {
      EXPECT_EQ(got, want) << c.name;
      continue;
    }
    // Reduced grey: the ends stay black and white, every value is one of
    // the depth's levels, and the image still runs from light to dark.
    const int levels = c.depth == 16 ? 32 : 1 << c.depth;
    EXPECT_EQ(got.front(), 0) << c.name;
    EXPECT_EQ(got[3 * (c.d->cols - 1)], 255) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      const int v = got[i];
      bool level = false;
      for (int l = 0; l < levels; ++l) level |= std::abs(v - l * 255 / (levels - 1)) <= 1;
      EXPECT_TRUE(level) << c.name << " value " << v;
      EXPECT_LE(std::abs(v - want[i]), 255 / (levels - 1)) << c.name << " at " << i;
    }
  }
  // 16-bit rows of three words and less are written unpacked (packType 1).
  Doc narrow = pure_rgb(3);
  EXPECT_EQ(pixel_map_of(write_pict_at(narrow.get(), 16, 0), true).pack_type, 1u);
  // A depth the format has not: -3.
  std::vector<uint8_t> out(4096);
  uint64_t n = 7;
  EXPECT_EQ(tessel_pict_document_write_bytes_with_depth(rgb.get(), 3, 0, out.data(), out.size(), &n),
            TESSEL_ERROR_UNSUPPORTED_FORMAT);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(tessel_pict_document_can_write_with_depth(rgb.get(), 24), 0);
}

// ImageMagick, a second reader, sees our colours at every new depth.
TEST(PictWrite, ImageMagickReadsEveryDepth) {
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  tavelle::test::TempDir dir;
  Doc indexed = sixteen_colours();
  Doc rgb = pure_rgb(140);
  Doc grey = grey_ramp(20);
  const struct {
    const TesselImageDocument* d;
    int32_t depth;
  } cases[] = {{grey.get(), 2}, {indexed.get(), 4}, {grey.get(), 4}, {rgb.get(), 8}, {rgb.get(), 16}, {grey.get(), 16}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> file = write_pict_at(c.d, c.depth, 1);
    TesselImageDocument* raw = nullptr;
    ASSERT_EQ(tessel_read_pict_document_from_bytes(file.data(), file.size(), 1, &raw), TESSEL_OK);
    Doc ours(raw);
    tavelle::test::write_bytes(dir / "p.pict", format_test::to_str(file));
    const std::string cmd = "convert PICT:" + (dir / "p.pict").string() + " -depth 8 rgb:" +
                            (dir / "p.rgb").string() + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << c.depth;
    std::vector<uint8_t> want = format_test::as_rgb(ours.get());
    // ImageMagick widens a 5-bit level by a plain shift, without repeating
    // its top bits below.
    if (c.depth == 16)
      for (uint8_t& v : want) v &= 0xF8;
    EXPECT_EQ(format_test::read_vec(dir / "p.rgb"), want) << "depth " << c.depth;
  }
}

}  // namespace pict_tests
