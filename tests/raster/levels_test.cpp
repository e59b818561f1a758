// Levels bands into lookup tables, and the gamma curve.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>

#include "raster/colour/levels.h"

namespace {

// Fills all six bands with the defaults on construction, so each test changes only the fields it
// is about. Band 0 is the master and acts on all three channels; bands 1, 2 and 3 act on red,
// green and blue.
struct Bands {
  TesselLevelsBandValue b[6];
  Bands() {
    for (auto& x : b) tessel_levels_band_default(&x);
  }
};

// At gamma 200 the upper entries follow a square root curve: 255 * sqrt(64 / 255) = 127.75, stored
// as 128. The first entries lie well below that curve, which would give 16 at input 1 where the
// table holds 4.
TEST(RasterLevels, GammaTableRows) {
  std::uint8_t g[256];
  tessel_make_gamma_table_u8(g, 200);
  const int start[] = {0, 4, 8, 12, 16, 19, 23, 26};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g[i], start[i]) << i;
  EXPECT_EQ(g[32], 90);
  EXPECT_EQ(g[64], 128);
  EXPECT_EQ(g[128], 181);
  EXPECT_EQ(g[192], 221);
  EXPECT_EQ(g[255], 255);

  tessel_make_gamma_table_u8(g, 50);
  EXPECT_EQ(g[64], 16);
  EXPECT_EQ(g[128], 64);
  EXPECT_EQ(g[192], 145);

  tessel_make_gamma_table_u8(g, 100);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(g[i], i);
}

TEST(RasterLevels, GammasWithoutACubicStartFollowThePowerCurve) {
  for (int gamma : {110, 800}) {
    std::uint8_t g[256];
    tessel_make_gamma_table_u8(g, gamma);
    // With exponent 100 / 800 = 0.125 the curve jumps at once: input 1 gives 255 * (1 / 255)^0.125
    // = 127.56, so the table must hold 128 there.
    const double p = 100.0 / gamma;
    for (int i = 1; i < 255; ++i) {
      EXPECT_EQ(g[i], static_cast<int>(255.0 * std::pow(i / 255.0, p) + 0.5)) << gamma << " at " << i;
    }
  }
}

TEST(RasterLevels, BandTables) {
  TesselRGBLookUpTable t;
  Bands four;
  ASSERT_EQ(tessel_levels_make_rgb_lut(four.b, 4, &t), TESSEL_OK);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(t.red[i], i);
    ASSERT_EQ(t.green[i], i);
    ASSERT_EQ(t.blue[i], i);
  }

  Bands flat;
  flat.b[2].lowLevel = flat.b[2].highLevel = 40;
  // With both output limits at 40, gamma has no range left to bend and must not move the constant.
  flat.b[2].gamma = 250;
  ASSERT_EQ(tessel_levels_make_rgb_lut(flat.b, 4, &t), TESSEL_OK);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t.green[i], 40);
  EXPECT_EQ(t.red[77], 77);

  Bands master;
  master.b[0].whiteLevel = 128;
  master.b[0].grayLevel = 64;
  ASSERT_EQ(tessel_levels_make_rgb_lut(master.b, 6, &t), TESSEL_OK);
  for (int i = 128; i < 256; ++i) EXPECT_TRUE(t.red[i] == 255 && t.green[i] == 255 && t.blue[i] == 255) << i;
  EXPECT_EQ(t.red[64], 128);  // (255 * 64 + 64) / 128

  Bands gamma;
  gamma.b[3].gamma = 200;
  ASSERT_EQ(tessel_levels_make_rgb_lut(gamma.b, 4, &t), TESSEL_OK);
  std::uint8_t g[256];
  tessel_make_gamma_table_u8(g, 200);
  EXPECT_EQ(std::memcmp(t.blue, g, 256), 0);

  Bands limits;  // output limits with the linear ramp between them
  // Input 110 lies 100 / 200 of the way from black 10 to white 210, so it gives 20 + 100 = 120.
  // Inputs outside 10..210 are held at the output limits.
  limits.b[1] = TesselLevelsBandValue{10, 100, 210, 20, 220, 100};
  ASSERT_EQ(tessel_levels_make_rgb_lut(limits.b, 4, &t), TESSEL_OK);
  EXPECT_EQ(t.red[0], 20);
  EXPECT_EQ(t.red[10], 20);
  EXPECT_EQ(t.red[110], 120);
  EXPECT_EQ(t.red[210], 220);
  EXPECT_EQ(t.red[255], 220);
}

TEST(RasterLevels, InvalidBandsLeaveTheTable) {
  struct Case {
    const char* what;
    TesselLevelsBandValue band;
    bool valid;
  };
  // The values are black, gray, white, low, high and gamma. Black 253 is the highest that still
  // fits black < gray < white <= 255.
  const Case cases[] = {
      {"black 253", {253, 254, 255, 0, 255, 100}, true},
      {"black 254", {254, 254, 255, 0, 255, 100}, false},
      {"gray at black", {0, 0, 255, 0, 255, 100}, false},
      {"gray at white", {0, 255, 255, 0, 255, 100}, false},
      {"white too close", {10, 11, 11, 0, 255, 100}, false},
      {"negative black", {-1, 128, 255, 0, 255, 100}, false},
      {"high below low", {0, 128, 255, 100, 99, 100}, false},
      {"low above 255", {0, 128, 255, 256, 256, 100}, false},
      {"gamma 9", {0, 128, 255, 0, 255, 9}, false},
      {"gamma 10", {0, 128, 255, 0, 255, 10}, true},
      {"gamma 10000", {0, 128, 255, 0, 255, 10000}, false},
  };
  for (const Case& c : cases) {
    for (int slot = 0; slot < 4; ++slot) {
      Bands bands;
      bands.b[slot] = c.band;
      TesselRGBLookUpTable t;
      // The fill byte shows whether a refused call wrote to the table: red[3] must still hold
      // 0xA5.
      std::memset(&t, 0xA5, sizeof t);
      const TesselError rc = tessel_levels_make_rgb_lut(bands.b, 4, &t);
      EXPECT_EQ(rc, c.valid ? TESSEL_OK : TESSEL_ERROR_INVALID_ARGUMENT) << c.what << " in band " << slot;
      if (!c.valid) {
        EXPECT_EQ(t.red[3], 0xA5) << c.what;
      }
    }
  }
  Bands bands;
  TesselRGBLookUpTable t;
  // Three bands leave one channel without its own band, so the count is refused; 4 and 6 are
  // accepted above.
  EXPECT_EQ(tessel_levels_make_rgb_lut(bands.b, 3, &t), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_levels_make_rgb_lut(nullptr, 4, &t), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_levels_make_rgb_lut(bands.b, 4, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_levels_band_default(nullptr), nullptr);
}

}  // namespace
