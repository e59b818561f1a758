// Single-pixel HSL/HSB conversions and the colour picker's fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "raster/colour/hsl.h"

namespace {

// Holds either red, green, blue or hue, saturation and lightness or brightness, in that order.
// Plain ints let failures print as numbers rather than characters.
struct Triple {
  int a, b, c;
};

// The outputs start at 1 so that a channel left unwritten cannot pass for the 0 that many cases
// expect. An hsb of 1 selects brightness, 0 lightness.
Triple to_hsx(int r, int g, int b, int hsb) {
  std::uint8_t h = 1, s = 1, l = 1;
  tessel_core_rgb_to_hsl_or_hsb_pixel(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                      static_cast<std::uint8_t>(b), hsb, &h, &s, &l);
  return {h, s, l};
}

Triple to_rgb(int h, int s, int l, int hsb) {
  std::uint8_t r = 1, g = 1, b = 1;
  tessel_core_hsl_or_hsb_to_rgb_pixel(static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(s),
                                      static_cast<std::uint8_t>(l), hsb, &r, &g, &b);
  return {r, g, b};
}

void expect_triple(Triple got, Triple want) {
  EXPECT_EQ(got.a, want.a);
  EXPECT_EQ(got.b, want.b);
  EXPECT_EQ(got.c, want.c);
}

TEST(RasterHsl, TablesFollowTheirFormulas) {
  const std::uint8_t* atan_table = tessel_hsl_arctan_table();
  for (int k = 0; k <= 64; ++k) {
    // Entry k is the angle of slope k / 64 on a circle of 256 steps, rounded to the nearest step.
    // At k = 64 the slope is 1, an eighth of the circle, so the entry is 32.
    EXPECT_EQ(atan_table[k], static_cast<int>(std::floor(std::atan(k / 64.0) * 128 / M_PI + 0.5))) << k;
  }
  // The weight is full up to 43 steps from a primary, about a sixth of the circle, then falls to
  // zero at 85, about a third.
  EXPECT_EQ(tessel_hsl_hue_weight(0), 16384);
  EXPECT_EQ(tessel_hsl_hue_weight(43), 16384);
  EXPECT_EQ(tessel_hsl_hue_weight(44), 15699);
  EXPECT_EQ(tessel_hsl_hue_weight(64), 8105);
  EXPECT_EQ(tessel_hsl_hue_weight(84), 460);
  EXPECT_EQ(tessel_hsl_hue_weight(85), 0);
  EXPECT_EQ(tessel_hsl_hue_weight(170), 0);
  // The mirror maps x to 255 - x, not 256 - x, so 171 has the weight of 84, which is 460 and not
  // 0.
  for (int x = 0; x < 256; ++x) EXPECT_EQ(tessel_hsl_hue_weight(x), tessel_hsl_hue_weight(255 - x)) << x;
}

TEST(RasterHsl, PrimaryAndNeutralColoursToHslAndHsb) {
  struct Case {
    int r, g, b, hsb;
    Triple want;  // hue, saturation, lightness or brightness
  };
  // Hues are in 256 steps: 120 degrees is 85.3, giving 85, and 240 degrees is 170.7, giving 171. A
  // pure colour has lightness 255 / 2, cut to 127.
  const Case cases[] = {
      {255, 0, 0, 0, {0, 255, 127}},   {255, 0, 0, 1, {0, 255, 255}},  {0, 255, 0, 0, {85, 255, 127}},
      {0, 0, 255, 0, {171, 255, 127}}, {255, 255, 0, 0, {43, 255, 127}}, {0, 255, 255, 0, {128, 255, 127}},
      {255, 0, 255, 0, {213, 255, 127}}, {128, 128, 128, 0, {0, 0, 128}}, {0, 0, 0, 1, {0, 0, 0}},
      {255, 255, 255, 0, {0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b << " hsb " << c.hsb);
    expect_triple(to_hsx(c.r, c.g, c.b, c.hsb), c.want);
  }
}

TEST(RasterHsl, HslAndHsbBackToRgb) {
  struct Case {
    int h, s, l, hsb;
    Triple want;
  };
  // Hue 0 does not come back as pure red. The 7 in green matches the weight of 460 above: 255 *
  // 460 / 16384 = 7.16. Hues 85 and 170 do give pure primaries.
  const Case cases[] = {
      {0, 255, 128, 0, {255, 7, 0}},   {0, 255, 127, 0, {255, 7, 0}},  {85, 255, 128, 0, {0, 255, 0}},
      {170, 255, 128, 0, {0, 0, 255}}, {0, 0, 200, 0, {200, 200, 200}}, {0, 255, 255, 1, {255, 7, 0}},
      {0, 0, 90, 1, {90, 90, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << "," << c.s << "," << c.l << " hsb " << c.hsb);
    expect_triple(to_rgb(c.h, c.s, c.l, c.hsb), c.want);
  }
}

TEST(RasterHsl, RoundTripStaysClose) {
  // Not exact (hue has 256 steps), but never far off.
  for (int r = 0; r < 256; r += 15) {
    for (int g = 0; g < 256; g += 17) {
      for (int b = 0; b < 256; b += 51) {
        for (int hsb = 0; hsb < 2; ++hsb) {
          const Triple h = to_hsx(r, g, b, hsb);
          const Triple back = to_rgb(h.a, h.b, h.c, hsb);
          // The limit of 12 has to cover at least the 7 that pure red gains in green.
          EXPECT_LE(std::abs(back.a - r), 12) << r << "," << g << "," << b;
          EXPECT_LE(std::abs(back.b - g), 12) << r << "," << g << "," << b;
          EXPECT_LE(std::abs(back.c - b), 12) << r << "," << g << "," << b;
        }
      }
    }
  }
}

TEST(RasterHsl, ColourPickerFields) {
  std::uint8_t r = 1, g = 1, b = 1;
  // The picker takes degrees from 0 to 360 and percentages from 0 to 100. 360 is accepted and
  // gives the same colour as 0.
  ASSERT_EQ(tessel_color_picker_hsb_to_rgb(360, 100, 100, &r, &g, &b), TESSEL_OK);
  expect_triple({r, g, b}, {255, 7, 0});
  ASSERT_EQ(tessel_color_picker_hsb_to_rgb(0, 100, 100, &r, &g, &b), TESSEL_OK);
  expect_triple({r, g, b}, {255, 7, 0});
  ASSERT_EQ(tessel_color_picker_hsb_to_rgb(120, 100, 100, &r, &g, &b), TESSEL_OK);
  expect_triple({r, g, b}, {0, 255, 0});
  // Without saturation the hue of 200 has no effect, and 50 percent of 255 is 127.5, which gives
  // 128.
  ASSERT_EQ(tessel_color_picker_hsb_to_rgb(200, 0, 50, &r, &g, &b), TESSEL_OK);
  expect_triple({r, g, b}, {128, 128, 128});
  // Each value just past its range and a null output are refused; the 9 shows that r is not
  // written before the checks are done.
  r = 9;
  EXPECT_EQ(tessel_color_picker_hsb_to_rgb(0, 100, 101, &r, &g, &b), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_color_picker_hsb_to_rgb(361, 100, 100, &r, &g, &b), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_color_picker_hsb_to_rgb(0, 101, 100, &r, &g, &b), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_color_picker_hsb_to_rgb(0, 100, 100, nullptr, &g, &b), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(r, 9);

  struct Case {
    int r, g, b;
    Triple want;
  };
  // Percentages are cut down, so 254 reads 99 and 255 is needed for 100. Level 1 would be 0.4
  // percent but reads 1, which keeps it apart from black.
  const Case cases[] = {
      {254, 254, 254, {0, 0, 99}}, {255, 255, 255, {0, 0, 100}}, {0, 0, 255, {240, 100, 100}},
      {1, 1, 1, {0, 0, 1}},         {0, 0, 0, {0, 0, 0}},         {255, 0, 0, {0, 100, 100}},
      {0, 255, 0, {120, 100, 100}}, {128, 64, 64, {0, 50, 50}},
  };
  for (const Case& c : cases) {
    std::int32_t h = -1, s = -1, v = -1;
    ASSERT_EQ(tessel_color_picker_rgb_to_hsb_fields(static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                                    static_cast<std::uint8_t>(c.b), &h, &s, &v),
              TESSEL_OK);
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    expect_triple({h, s, v}, c.want);
  }
  std::int32_t h = 0, s = 0;
  // One missing output is enough to refuse the call.
  EXPECT_EQ(tessel_color_picker_rgb_to_hsb_fields(1, 2, 3, &h, &s, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
}

}  // namespace
