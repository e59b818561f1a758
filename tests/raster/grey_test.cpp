// Grey: the 30/59/11 rule, its exact table, the two row kernels and the
// 8/12-bit density mappings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "raster/colour/grey.h"

namespace {

// Weights of 30, 59 and 11 percent are rounded to the nearest level: pure red is 76.5, giving 77,
// and 10, 20, 30 is 3 + 11.8 + 3.3 = 18.1, giving 18. Both entry points must agree.
TEST(RasterGrey, SinglePixelRule) {
  struct Case {
    std::uint8_t r, g, b, grey;
  };
  const Case cases[] = {{255, 255, 255, 255}, {255, 0, 0, 77}, {0, 255, 0, 150}, {0, 0, 255, 28},
                        {1, 1, 1, 1},         {0, 0, 0, 0},    {10, 20, 30, 18}};
  for (const Case& c : cases) {
    EXPECT_EQ(tessel_convert_to_gray_u8(c.r, c.g, c.b), c.grey);
    EXPECT_EQ(tessel_convert_to_gray(c.r, c.g, c.b), c.grey);
  }
}

// The table holds three runs of 256 bytes, for red, green and blue, and a grey is the sum of one
// entry from each.
TEST(RasterGrey, TablePartsAddUpExactly) {
  std::uint8_t t[TESSEL_GRAY_LUT_BYTES];
  ASSERT_EQ(tessel_init_gray_lut(t), t);
  EXPECT_EQ(tessel_init_gray_lut(nullptr), nullptr);
  struct Row {
    int v, r, g, b;
  };
  // Blue takes what red and green leave. For level 4 the shares are 1.2, 2.36 and 0.44, which
  // round to 1, 2 and 0; blue is 1 instead so that the sum is 4.
  const Row rows[] = {{0, 0, 0, 0},       {1, 0, 1, 0},       {2, 1, 1, 0},    {4, 1, 2, 1},
                      {100, 30, 59, 11},  {128, 38, 76, 14},  {200, 60, 118, 22}, {254, 76, 150, 28},
                      {255, 77, 150, 28}};
  for (const Row& row : rows) {
    EXPECT_EQ(t[row.v], row.r) << row.v;
    EXPECT_EQ(t[256 + row.v], row.g) << row.v;
    EXPECT_EQ(t[512 + row.v], row.b) << row.v;
  }
  for (int v = 0; v < 256; ++v) {
    // Because the parts add up to v, a neutral colour keeps its level exactly.
    ASSERT_EQ(t[v] + t[256 + v] + t[512 + v], v);
    // Three rounded parts: the table's grey of a mixed colour can differ
    // from the single-pixel rule by up to 2 (never more).
    for (int g = 0; g < 256; g += 5) {
      // The exclusive or gives a varied third channel without a third loop.
      const int grey = t[v] + t[256 + g] + t[512 + (v ^ g)];
      ASSERT_LE(std::abs(grey - tessel_convert_to_gray_u8(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(g),
                                                          static_cast<std::uint8_t>(v ^ g))),
                2);
    }
  }
}

TEST(RasterGrey, RowKernels) {
  std::uint8_t t[TESSEL_GRAY_LUT_BYTES];
  tessel_init_gray_lut(t);
  // Read by column these are pure red, green, blue and a neutral 90, whose parts are 27 + 53 + 10.
  const std::uint8_t r[4] = {255, 0, 0, 90}, g[4] = {0, 255, 0, 90}, b[4] = {0, 0, 255, 90};
  std::uint8_t out[4] = {};
  tessel_do_make_monochrome_u8(r, t, g, t + 256, b, t + 512, out, 4);
  EXPECT_EQ(out[0], 77);
  EXPECT_EQ(out[1], 150);
  EXPECT_EQ(out[2], 28);
  EXPECT_EQ(out[3], 90);
  // The sum wraps modulo 256.
  std::uint8_t ones[1] = {1}, big[256];
  // The kernel takes any three tables, not just the grey one, so the sum can exceed a byte: 3 *
  // 200 = 600, and 600 - 512 = 88.
  for (int i = 0; i < 256; ++i) big[i] = 200;
  tessel_do_make_monochrome_u8(ones, big, ones, big, ones, big, out, 1);
  EXPECT_EQ(out[0], (600 % 256));
  // A null table or a count of zero must leave the output alone, so the 9 has to survive both
  // calls.
  out[0] = 9;
  tessel_do_make_monochrome_u8(ones, big, ones, big, ones, nullptr, out, 1);
  tessel_do_make_monochrome_u8(ones, big, ones, big, ones, big, out, 0);
  EXPECT_EQ(out[0], 9);

  // The fourth plane scales the grey of the other three: 255 * 128 / 255 = 128, and 0 gives black
  // whatever the colours are.
  const std::uint8_t white[3] = {255, 255, 255}, k_full[3] = {255, 0, 128};
  tessel_do_cmyk_to_gray_u8(white, white, white, k_full, out, t, 3);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 128);
  tessel_do_cmyk_to_gray_u8(r, g, b, k_full, out, t, 3);
  EXPECT_EQ(out[0], 77);  // plane3 255 gives the table grey of planes 0..2
}

TEST(RasterGrey, DensityTables) {
  const std::uint16_t* d8 = tessel_density_table_8();
  const std::uint16_t* d12 = tessel_density_table_12();
  const std::pair<int, int> rows8[] = {{0, 65535}, {1, 56422}, {2, 49364}, {10, 32977}, {128, 7018}, {254, 40}, {255, 0}};
  for (auto [v, d] : rows8) EXPECT_EQ(d8[v], d) << v;
  // The 12-bit scale runs from 0 to 4096 inclusive, so this table has 4097 entries and index 4096
  // is valid.
  const std::pair<int, int> rows12[] = {{0, 65535}, {1, 60495}, {2, 55454}, {16, 40330}, {2048, 5041}, {4095, 2}, {4096, 0}};
  for (auto [v, d] : rows12) EXPECT_EQ(d12[v], d) << v;
  // The tables must fall strictly: two levels with the same density could not be told apart when
  // mapping back.
  for (int v = 1; v < 256; ++v) ASSERT_LT(d8[v], d8[v - 1]);
  for (int v = 1; v <= 4096; ++v) ASSERT_LT(d12[v], d12[v - 1]);
}

TEST(RasterGrey, EightAndTwelveBitMaps) {
  EXPECT_EQ(tessel_map_8_to_12_bit(255, 100), 4096u);
  // One 8-bit step is 4096 / 255 = 16.06 on the 12-bit scale, hence 16. The second argument is a
  // percentage, and 0 gives 0 for any level tried here.
  EXPECT_EQ(tessel_map_8_to_12_bit(1, 100), 16u);
  EXPECT_EQ(tessel_map_8_to_12_bit(0, 100), 0u);
  EXPECT_EQ(tessel_map_8_to_12_bit(128, 0), 0u);
  EXPECT_EQ(tessel_map_12_to_8_bit(4096, 100), 255u);
  EXPECT_EQ(tessel_map_12_to_8_bit(16, 100), 1u);
  EXPECT_EQ(tessel_map_12_to_8_bit(5000, 100), 255u);  // read as 4096
  EXPECT_EQ(tessel_map_12_to_8_bit(0, 100), 0u);
  EXPECT_EQ(tessel_map_12_to_8_bit(100, 0), 0u);
  // At 100 percent the two maps are near inverses, and both rise with the level.
  std::uint32_t previous = 0;
  for (std::uint32_t v = 1; v < 256; ++v) {
    const std::uint32_t twelve = tessel_map_8_to_12_bit(v, 100);
    EXPECT_GE(twelve, previous);
    previous = twelve;
    // The tolerance is one 8-bit step plus one, about 17.
    EXPECT_NEAR(static_cast<double>(twelve), 4096.0 * v / 255.0, 4096.0 / 255.0 + 1);
    EXPECT_NEAR(static_cast<double>(tessel_map_12_to_8_bit(twelve, 100)), static_cast<double>(v), 1.0);
  }
  // 50 percent: about 4096 * sqrt(v / 255).
  EXPECT_NEAR(static_cast<double>(tessel_map_8_to_12_bit(64, 50)), 4096.0 * std::sqrt(64.0 / 255.0), 20.0);
}

}  // namespace
