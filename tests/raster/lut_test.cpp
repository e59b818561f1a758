// Curves tables and the byte kernels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "raster/colour/lut.h"

namespace {

// Drives the byte-table and byte-buffer routines through their C entry points, checking the
// returned status along with the bytes written. The helper builds a table with c[i] == i, which
// serves as smoothing input, as the expected smoothing result and as the expected full-range ramp.
// Each test owns its buffers, so the tests can run in any order. Inside a test the buffers are
// often carried from one call to the next, so moving or dropping a call can change what later
// expectations see.
std::vector<std::uint8_t> identity_curve() {
  std::vector<std::uint8_t> c(256);
  std::iota(c.begin(), c.end(), 0);
  return c;
}

TEST(RasterLut, ArbitraryMapsComposeMasterFirst) {
  TesselArbitraryMaps maps;
  EXPECT_EQ(tessel_arbitrary_maps_identity(&maps), &maps);
  EXPECT_EQ(tessel_arbitrary_maps_identity(nullptr), nullptr);
  // Only master and red are overwritten, so green and blue still hold the identity set above and
  // show master alone: green[10] is 255 - 10 = 245.
  for (int i = 0; i < 256; ++i) {
    maps.master[i] = static_cast<std::uint8_t>(255 - i);
    maps.red[i] = static_cast<std::uint8_t>(i / 2);
  }
  TesselRGBLookUpTable table;
  ASSERT_EQ(tessel_arbitrary_make_rgb_lut(&maps, &table), TESSEL_OK);
  // This entry tells the two orders apart: looking up red first would give master[red[0]] = 255.
  EXPECT_EQ(table.red[0], 127);   // red[master[0]] = red[255]
  EXPECT_EQ(table.red[255], 0);
  EXPECT_EQ(table.green[10], 245);
  EXPECT_EQ(table.blue[200], 55);
  EXPECT_EQ(tessel_arbitrary_make_rgb_lut(nullptr, &table), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_arbitrary_make_rgb_lut(&maps, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(RasterLut, SmoothingKeepsLinesAndConstants) {
  // 127 and 128 sit on either side of half the table, and 255 is the largest radius accepted. A
  // line must survive right up to its ends: repeating the end value for radius 10 would make entry
  // 0 come out as 55 / 21, about 3, not 0.
  for (std::int32_t radius : {1, 10, 127, 128, 255}) {
    std::vector<std::uint8_t> c = identity_curve();
    ASSERT_EQ(tessel_arbitrary_smooth_lut(c.data(), 256, radius, 3, 0), TESSEL_OK);
    EXPECT_EQ(c, identity_curve()) << "radius " << radius;
    // A constant survives with or without wrapping because every window averages equal values. The
    // line above is smoothed only without wrapping, since wrapping bends its ends.
    for (int wrap = 0; wrap < 2; ++wrap) {
      std::vector<std::uint8_t> flat(256, 77);
      ASSERT_EQ(tessel_arbitrary_smooth_lut(flat.data(), 256, radius, 2, wrap), TESSEL_OK);
      EXPECT_EQ(flat, std::vector<std::uint8_t>(256, 77));
    }
  }
  // With wrapping the two ends pull towards each other.
  std::vector<std::uint8_t> c = identity_curve();
  // With radius 4, entry 0 averages 252..255 with 0..4, which is 1024 / 9, about 113. Entry 100
  // sees only 96..104 and keeps its value.
  ASSERT_EQ(tessel_arbitrary_smooth_lut(c.data(), 256, 4, 1, 1), TESSEL_OK);
  EXPECT_GT(c[0], 0);
  EXPECT_LT(c[255], 255);
  EXPECT_EQ(c[100], 100);
  // Window of 3 over a step, rounded to nearest without wrap: (0 + 0 + 255 + 1) / 3 = 85.
  std::vector<std::uint8_t> step(256, 0);
  for (int i = 128; i < 256; ++i) step[i] = 255;
  ASSERT_EQ(tessel_arbitrary_smooth_lut(step.data(), 256, 1, 1, 0), TESSEL_OK);
  EXPECT_EQ(step[127], 85);
  // One place further on, the window holds two high values: (0 + 255 + 255 + 1) / 3 = 170.
  EXPECT_EQ(step[128], 170);
  // Wrapping would have brought the 255 from the far end into this window and given 85.
  EXPECT_EQ(step[0], 0);
  EXPECT_EQ(step[255], 255);
}

TEST(RasterLut, SmoothingArguments) {
  std::vector<std::uint8_t> c = identity_curve();
  // The spike makes the final comparison mean something: a plain identity table would come through
  // real smoothing unchanged.
  c[3] = 200;
  const std::vector<std::uint8_t> before = c;
  EXPECT_EQ(tessel_arbitrary_smooth_lut(c.data(), 255, 1, 1, 0), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_arbitrary_smooth_lut(c.data(), 256, 256, 1, 0), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_arbitrary_smooth_lut(c.data(), 256, -1, 1, 0), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_arbitrary_smooth_lut(c.data(), 256, 1, -1, 0), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_arbitrary_smooth_lut(nullptr, 256, 1, 1, 0), TESSEL_ERROR_INVALID_ARGUMENT);
  // Radius 0 and a count of 0 are valid requests that leave the table as it is, unlike the
  // negative values above.
  EXPECT_EQ(tessel_arbitrary_smooth_lut(c.data(), 256, 0, 5, 0), TESSEL_OK);
  EXPECT_EQ(tessel_arbitrary_smooth_lut(c.data(), 256, 5, 0, 0), TESSEL_OK);
  EXPECT_EQ(c, before);
}

TEST(RasterLut, ByteKernelResults) {
  std::uint8_t bytes[6] = {0, 0, 7, 0, 9, 0};
  std::int32_t first = -5, last = -5;
  std::uint8_t found = 9;
  ASSERT_EQ(tessel_do_find_bounds_u8(bytes, 6, &first, &last, &found), TESSEL_OK);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 4);
  EXPECT_EQ(found, 1);
  const std::uint8_t zeros[5] = {};
  // The outputs go back to a value that is no index, which shows that an all-zero buffer leaves
  // first and last unwritten. Callers must test found before using either of them.
  first = last = -5;
  ASSERT_EQ(tessel_do_find_bounds_u8(zeros, 5, &first, &last, &found), TESSEL_OK);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(first, -5);
  EXPECT_EQ(last, -5);
  EXPECT_EQ(tessel_do_find_bounds_u8(nullptr, 0, &first, &last, &found), TESSEL_OK);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(tessel_do_find_bounds_u8(bytes, 6, nullptr, &last, &found), TESSEL_ERROR_INVALID_ARGUMENT);

  // The histogram counts bytes whose mask byte is 128 or more: 127 out, 128 in.
  const std::uint8_t values[4] = {5, 5, 6, 7};
  const std::uint8_t mask[4] = {127, 128, 255, 0};
  std::int32_t hist[256] = {};
  // The starting 10 proves that counts are added to the histogram without clearing it. Of the two
  // 5s only the one with mask byte 128 counts, giving 11.
  hist[5] = 10;
  ASSERT_EQ(tessel_do_hist_bytes_u8(values, mask, 4, hist), TESSEL_OK);
  EXPECT_EQ(hist[5], 11);
  EXPECT_EQ(hist[6], 1);
  EXPECT_EQ(hist[7], 0);
  // A null mask lets every byte count, so the 7 that was masked out before is now added.
  ASSERT_EQ(tessel_do_hist_bytes_u8(values, nullptr, 4, hist), TESSEL_OK);
  EXPECT_EQ(hist[7], 1);
  EXPECT_EQ(tessel_do_hist_bytes_u8(values, nullptr, 4, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_do_hist_bytes_u8(nullptr, nullptr, 0, hist), TESSEL_OK);

  std::uint8_t ramp[256];
  ASSERT_EQ(tessel_make_ramp_u8(ramp, 255), TESSEL_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(ramp, ramp + 256), identity_curve());
  // Entries are rounded to nearest: 127 / 255 is just under one half and gives 0, while 128 / 255
  // is just over and gives 1.
  ASSERT_EQ(tessel_make_ramp_u8(ramp, 1), TESSEL_OK);
  EXPECT_EQ(ramp[127], 0);
  EXPECT_EQ(ramp[128], 1);
  ASSERT_EQ(tessel_make_ramp_u8(ramp, 0), TESSEL_OK);
  EXPECT_EQ(ramp[255], 0);
  EXPECT_EQ(tessel_make_ramp_u8(ramp, 256), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_make_ramp_u8(ramp, -1), TESSEL_ERROR_INVALID_ARGUMENT);

  const std::uint8_t source[4] = {1, 2, 3, 4};
  std::uint8_t reversed[4] = {};
  // With a negative source step the pointer must start at the last byte to be read, not at the
  // start of the buffer.
  ASSERT_EQ(tessel_do_step_copy_bytes_u8(source + 3, reversed, 4, -1, 1), TESSEL_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(reversed, reversed + 4), (std::vector<std::uint8_t>{4, 3, 2, 1}));
  std::uint8_t spaced[7] = {};
  // A destination step of 2 writes offsets 0, 2, 4 and 6, so four bytes need room for (4 - 1) * 2
  // + 1 = 7.
  ASSERT_EQ(tessel_do_step_copy_bytes_u8(source, spaced, 4, 1, 2), TESSEL_OK);
  EXPECT_EQ(spaced[6], 4);
  EXPECT_EQ(tessel_do_step_copy_bytes_u8(nullptr, spaced, 1, 1, 1), TESSEL_ERROR_INVALID_ARGUMENT);

  std::uint8_t a[3] = {1, 200, 3}, b[3] = {9, 8, 3}, out[3] = {};
  ASSERT_EQ(tessel_do_max_bytes_u8(a, b, out, 3), TESSEL_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 3), (std::vector<std::uint8_t>{9, 200, 3}));
  ASSERT_EQ(tessel_do_min_bytes_u8(a, b, out, 3), TESSEL_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 3), (std::vector<std::uint8_t>{1, 8, 3}));
  std::uint8_t equal = 7;
  ASSERT_EQ(tessel_equal_bytes_u8(a, b, 3, &equal), TESSEL_OK);
  EXPECT_EQ(equal, 0);
  // Only the third bytes are compared here, both 3. This has to come before the swap, which
  // changes a and b.
  ASSERT_EQ(tessel_equal_bytes_u8(a + 2, b + 2, 1, &equal), TESSEL_OK);
  EXPECT_EQ(equal, 1);
  ASSERT_EQ(tessel_equal_bytes_u8(nullptr, nullptr, 0, &equal), TESSEL_OK);
  EXPECT_EQ(equal, 1);
  EXPECT_EQ(tessel_equal_bytes_u8(a, b, 3, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
  ASSERT_EQ(tessel_do_swap_bytes_u8(a, b, 2), TESSEL_OK);
  EXPECT_EQ(a[0], 9);
  EXPECT_EQ(b[1], 200);
  EXPECT_EQ(tessel_do_swap_bytes_u8(a, nullptr, 1), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_do_swap_bytes_u8(a, b, -1), TESSEL_ERROR_INVALID_ARGUMENT);

  std::uint8_t fill[5] = {};
  // Only the low byte of the fill value is used, so 0x1AB stores 0xAB.
  ASSERT_EQ(tessel_do_set_bytes_u8(fill, 5, 0x1AB), TESSEL_OK);
  EXPECT_EQ(fill[4], 0xAB);
  EXPECT_EQ(tessel_do_set_bytes_u8(nullptr, 0, 1), TESSEL_OK);
  EXPECT_EQ(tessel_do_set_bytes_u8(nullptr, 1, 1), TESSEL_ERROR_INVALID_ARGUMENT);
  std::uint8_t table[256];
  // XOR with a non-zero constant leaves no byte mapped to itself, so a skipped byte would show.
  // The mapping is done in place: 0xAB becomes 0xF1.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i ^ 0x5A);
  ASSERT_EQ(tessel_do_map_bytes_u8(fill, 5, table), TESSEL_OK);
  EXPECT_EQ(fill[0], 0xAB ^ 0x5A);
  EXPECT_EQ(tessel_do_map_bytes_u8(fill, 5, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(RasterLut, SortComparators) {
  // Both extremes are present because a difference kept in 16 bits would wrap: 32767 - (-32768) is
  // 65535, which reads as -1.
  std::int16_t words[] = {5, -3, 32767, -32768, 0};
  std::qsort(words, 5, sizeof words[0], tessel_compare_words_i16);
  EXPECT_EQ(words[0], -32768);
  EXPECT_EQ(words[4], 32767);
  // Big-endian keys compared as unsigned: 0x80000000 sorts after 0x7FFFFFFF.
  std::uint8_t keys[3][4] = {{0x80, 0, 0, 0}, {0x7F, 0xFF, 0xFF, 0xFF}, {0, 0, 1, 0}};
  // Byte order matters as well: read as little-endian, the 0x80 key would be 128 and would sort
  // first.
  std::qsort(keys, 3, 4, tessel_compare_unsigned_longs_be_u32);
  EXPECT_EQ(keys[0][2], 1);
  EXPECT_EQ(keys[1][0], 0x7F);
  EXPECT_EQ(keys[2][0], 0x80);
  EXPECT_EQ(tessel_compare_unsigned_longs_be_u32(keys[0], keys[0]), 0);
}

}  // namespace
