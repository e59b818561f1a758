// Targa reading and writing: the header rules, run-length packets across
// rows, the four pixel orders, colour maps that start late, the sizes our
// writer gives, the alpha byte of 32-bit files, and ImageMagick's reading of
// what we write.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "raster/formats/targa.h"
#include "tests/raster/formats/format_test_support.h"

namespace {

using format_test::Doc;
using format_test::make_doc;
using format_test::pixels;

std::vector<uint8_t> header(int map_type, int type, int map_first, int map_length, int map_bits, int w, int h,
                            int depth, int descriptor) {
  return {0,
          static_cast<uint8_t>(map_type),
          static_cast<uint8_t>(type),
          static_cast<uint8_t>(map_first),
          static_cast<uint8_t>(map_first >> 8),
          static_cast<uint8_t>(map_length),
          static_cast<uint8_t>(map_length >> 8),
          static_cast<uint8_t>(map_bits),
          0,
          0,
          0,
          0,
          static_cast<uint8_t>(w),
          static_cast<uint8_t>(w >> 8),
          static_cast<uint8_t>(h),
          static_cast<uint8_t>(h >> 8),
          static_cast<uint8_t>(depth),
          static_cast<uint8_t>(descriptor)};
}

int read_targa(const std::vector<uint8_t>& bytes, Doc* out) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  TesselImageDocument* d = nullptr;
  const int rc = tessel_read_targa_document_from_stream(f, &d);
  std::fclose(f);
  out->reset(d);
  if (rc != TESSEL_OK) {
    EXPECT_EQ(d, nullptr);
  }
  return rc;
}

std::vector<uint8_t> write_targa(const TesselImageDocument* d, int bits) {
  const uint64_t cap = tessel_targa_document_max_encoded_length(d, bits);
  EXPECT_GT(cap, 0u);
  std::vector<uint8_t> out(cap);
  uint64_t n = 0;
  EXPECT_EQ(tessel_targa_document_write_bytes(d, bits, out.data(), cap, &n), TESSEL_OK);
  out.resize(n);
  return out;
}

TEST(TargaRead, HeaderRules) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int rc;
  };
  std::vector<uint8_t> ok = header(0, 3, 0, 0, 0, 2, 1, 8, 0);
  ok.insert(ok.end(), {1, 2});
  const Case cases[] = {
      {"grey", ok, TESSEL_OK},
      {"width 0", header(0, 3, 0, 0, 0, 0, 1, 8, 0), TESSEL_ERROR_INVALID_ARGUMENT},
      {"type 4", header(0, 4, 0, 0, 0, 2, 1, 8, 0), TESSEL_ERROR_UNSUPPORTED_FORMAT},
      {"mapped without a map", header(0, 1, 0, 0, 0, 2, 1, 8, 0), TESSEL_ERROR_UNSUPPORTED_FORMAT},
      {"map entries of 15 bits", header(1, 1, 0, 2, 15, 2, 1, 8, 0), TESSEL_ERROR_UNSUPPORTED_FORMAT},
      {"true colour at 8 bits", header(0, 2, 0, 0, 0, 2, 1, 8, 0), TESSEL_ERROR_UNSUPPORTED_FORMAT},
      {"grey at 16 bits", header(0, 3, 0, 0, 0, 2, 1, 16, 0), TESSEL_ERROR_UNSUPPORTED_FORMAT},
      {"header cut", std::vector<uint8_t>(ok.begin(), ok.begin() + 17), TESSEL_ERROR_IO},
      {"pixels cut", std::vector<uint8_t>(ok.begin(), ok.end() - 1), TESSEL_ERROR_IO},
  };
  for (const Case& c : cases) {
    Doc d;
    EXPECT_EQ(read_targa(c.bytes, &d), c.rc) << c.what;
  }
}

TEST(TargaRead, RunLengthPacketsCrossRowsAndStopAtTheEnd) {
  // 16 x 2 grey, top row first: a literal of 6, then a repeat of 128 that
  // starts 10 pixels before the end of row 0 and is cut at the last pixel.
  std::vector<uint8_t> f = header(0, 11, 0, 0, 0, 16, 2, 8, 0x20);
  f.push_back(5);
  f.insert(f.end(), {1, 2, 3, 4, 5, 6});
  f.insert(f.end(), {0xFF, 9});
  Doc d;
  ASSERT_EQ(read_targa(f, &d), TESSEL_OK);
  std::vector<uint8_t> want(32, 9);
  for (int i = 0; i < 6; ++i) want[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(pixels(d.get(), 0), want);
}

TEST(TargaRead, PixelOrders) {
  // 3 x 2 grey holding 1..6 in file order.
  const std::vector<uint8_t> file_order = {1, 2, 3, 4, 5, 6};
  struct Case {
    int descriptor;
    std::vector<uint8_t> want;  // document rows top to bottom
  } cases[] = {
      {0x00, {4, 5, 6, 1, 2, 3}},  // bottom row first
      {0x20, {1, 2, 3, 4, 5, 6}},  // top row first
      {0x10, {6, 5, 4, 3, 2, 1}},  // bottom first, right to left
      {0x30, {3, 2, 1, 6, 5, 4}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = header(0, 3, 0, 0, 0, 3, 2, 8, c.descriptor);
    f.insert(f.end(), file_order.begin(), file_order.end());
    Doc d;
    ASSERT_EQ(read_targa(f, &d), TESSEL_OK);
    EXPECT_EQ(pixels(d.get(), 0), c.want) << c.descriptor;
  }
}

TEST(TargaRead, TrueColourDepths) {
  // One pixel at 16, 24 and 32 bits; the fourth byte of 32 bits is dropped.
  struct Case {
    int depth;
    std::vector<uint8_t> value;
    uint8_t r, g, b;
  } cases[] = {
      {16, {0x10, 0x7E}, 255, 131, 131},  // red 31, green 16, blue 16
      {24, {10, 20, 30}, 30, 20, 10},
      {32, {10, 20, 30, 0}, 30, 20, 10},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = header(0, 2, 0, 0, 0, 1, 1, c.depth, 0);
    f.insert(f.end(), c.value.begin(), c.value.end());
    Doc d;
    ASSERT_EQ(read_targa(f, &d), TESSEL_OK) << c.depth;
    EXPECT_EQ(d->mode, TESSEL_MODE_RGB);
    EXPECT_EQ(pixels(d.get(), 0)[0], c.r) << c.depth;
    EXPECT_EQ(pixels(d.get(), 1)[0], c.g) << c.depth;
    EXPECT_EQ(pixels(d.get(), 2)[0], c.b) << c.depth;
  }
}

TEST(TargaRead, ColourMapStartingLateDropsEntriesPastTheTable) {
  std::vector<uint8_t> f = header(1, 1, 250, 10, 24, 1, 1, 8, 0);
  for (int i = 0; i < 10; ++i) f.insert(f.end(), {uint8_t(i), uint8_t(100 + i), uint8_t(200 + i)});
  f.push_back(252);
  Doc d;
  ASSERT_EQ(read_targa(f, &d), TESSEL_OK);
  EXPECT_EQ(d->mode, TESSEL_MODE_INDEXED);
  EXPECT_EQ(d->color_table[0][250], 200);
  EXPECT_EQ(d->color_table[2][255], 5);
  EXPECT_EQ(d->color_table[0][249], 249);  // untouched identity
  EXPECT_EQ(pixels(d.get(), 0)[0], 252);
  EXPECT_EQ(d->file_format, 11);
}

TEST(TargaRead, SizesFromHeadersAreProvedBeforeAllocating) {
  // 30000 x 30000 claimed, uncompressed and run-length, with a few bytes.
  for (const int type : {3, 11}) {
    std::vector<uint8_t> f = header(0, type, 0, 0, 0, 30000, 30000, 8, 0);
    f.insert(f.end(), 64, 0xFF);
    const uint64_t before = tessel_alloc_calls();
    Doc d;
    EXPECT_EQ(read_targa(f, &d), TESSEL_ERROR_IO) << type;
    EXPECT_EQ(tessel_alloc_calls(), before) << type;
  }
}

TEST(TargaWrite, SizesAndPixels) {
  auto indexed = make_doc(2, 3, 8, 1, TESSEL_MODE_INDEXED);
  EXPECT_EQ(write_targa(indexed.get(), 8).size(), 818u);

  auto rgb = make_doc(1, 1, 8, 3, TESSEL_MODE_RGB);
  format_test::fill_plane(rgb.get(), 0, [](int, int) { return 255; });
  format_test::fill_plane(rgb.get(), 1, [](int, int) { return 128; });
  const std::vector<uint8_t> f16 = write_targa(rgb.get(), 16);
  EXPECT_EQ(f16[17], 1);  // one attribute bit
  EXPECT_EQ(f16[18], 0x00);
  EXPECT_EQ(f16[19], 0x7E);
  EXPECT_EQ(std::string(f16.end() - 18, f16.end() - 1), "TRUEVISION-XFILE.");

  // Bottom-up rows, and a round trip through our reader.
  auto grey = make_doc(3, 4, 8, 1, TESSEL_MODE_MONOCHROME);
  format_test::fill_plane(grey.get(), 0, [](int r, int c) { return r * 10 + c; });
  const std::vector<uint8_t> g = write_targa(grey.get(), 8);
  EXPECT_EQ(g[18], 20);  // the last row comes first
  Doc back;
  ASSERT_EQ(read_targa(g, &back), TESSEL_OK);
  EXPECT_EQ(pixels(back.get(), 0), pixels(grey.get(), 0));
}

TEST(TargaWrite, AlphaOf32BitFiles) {
  auto four = make_doc(1, 2, 8, 4, TESSEL_MODE_RGB);
  format_test::fill_plane(four.get(), 3, [](int, int c) { return 17 + c; });
  const std::vector<uint8_t> a = write_targa(four.get(), 32);
  EXPECT_EQ(a[17], 8);
  EXPECT_EQ(a[18 + 3], 17);
  EXPECT_EQ(a[18 + 7], 18);
  // Without a fourth channel the image is opaque, not transparent.
  auto three = make_doc(1, 2, 8, 3, TESSEL_MODE_RGB);
  const std::vector<uint8_t> b = write_targa(three.get(), 32);
  EXPECT_EQ(b[18 + 3], 255);
  EXPECT_EQ(b[18 + 7], 255);
}

TEST(TargaWrite, WhatCannotBeWritten) {
  auto cmyk = make_doc(2, 2, 8, 4, TESSEL_MODE_CMYK);
  EXPECT_EQ(tessel_targa_document_can_write(cmyk.get(), 32), 0);
  auto rgb = make_doc(2, 2, 8, 3, TESSEL_MODE_RGB);
  EXPECT_EQ(tessel_targa_document_can_write(rgb.get(), 8), 0);
  EXPECT_EQ(tessel_targa_document_max_encoded_length(rgb.get(), 8), 0u);
  std::vector<uint8_t> out(100);
  uint64_t n = 3;
  EXPECT_EQ(tessel_targa_document_write_bytes(rgb.get(), 24, out.data(), 12 + 44 - 1, &n),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(n, 0u);
}

// ImageMagick reads what we write to the same pixels, and an opaque RGB file
// as opaque. It keeps Targa rows in file order and notes the orientation the
// file declares, which -auto-orient applies.
TEST(TargaWrite, ImageMagickReadsOurFiles) {
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  tavelle::test::TempDir dir;
  auto rgb = make_doc(5, 7, 8, 3, TESSEL_MODE_RGB);
  for (int i = 0; i < 3; ++i) format_test::fill_plane(rgb.get(), i, [i](int r, int c) { return r * 40 + c * 9 + i * 60; });
  for (const int bits : {24, 32}) {
    const auto name = dir / ("ours" + std::to_string(bits) + ".tga");
    tavelle::test::write_bytes(name, format_test::to_str(write_targa(rgb.get(), bits)));
    const std::string cmd = "convert " + name.string() + " -auto-orient -depth 8 rgba:" + (dir / "out.rgba").string() + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::vector<uint8_t> px = format_test::read_vec(dir / "out.rgba");
    ASSERT_EQ(px.size(), 5u * 7 * 4);
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 7; ++c)
        for (int i = 0; i < 4; ++i)
          ASSERT_EQ(px[(r * 7 + c) * 4 + i], i == 3 ? 255 : raster_test::at(rgb->channel_arrays[i], r, c))
              << bits << " bits at " << r << "," << c << " channel " << i;
  }
}

}  // namespace
