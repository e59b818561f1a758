/*
 * Feeds small tables of values to four helpers: colour to hex text, an image resized and encoded
 * as PNG, screen size to units per inch, and a number read from a JSON object. Ordinary inputs sit
 * beside inputs that must give no result or a fixed fallback. The PNG is decoded again to learn
 * its true size.
 */
#include "app/platform_extensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gfx/codec.h"

namespace {

TEST(PlatformExtensions, HexString) {
  using Rgb = std::optional<std::array<double, 3>>;
  struct Case {
    Rgb rgb;
    const char* text;
  } cases[] = {
      {Rgb{{1, 0, 0}}, "#FF0000"},
      {Rgb{{0, 0.5, 1}}, "#0080FF"},         // 127.5 rounds away from zero
      {Rgb{{0.002, 0.0019, 0}}, "#010000"},  // 0.51 → 1, 0.48 → 0
      {Rgb{{1.2, 0, 0}}, "#1320000"},        // not clamped: 306
      {std::nullopt, "#FFFFFF"},             // no device RGB form
  };
  for (const Case& c : cases) EXPECT_EQ(norv_hex_string(c.rgb), c.text);
}

TEST(PlatformExtensions, ResizedPngData) {
  std::vector<std::uint32_t> px(4 * 2, 0xFFFF0000u);  // opaque red, 4 × 2
  gfx::ImagePtr image = gfx::Image::MakeRasterCopy(4, 2, px.data(), 4 * 4);
  ASSERT_TRUE(image);
  auto png = norv_resized_png_data(image, 8.9, 3.2);
  ASSERT_TRUE(png);
  auto back = gfx::DecodeImage(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)->width(), 8) << "fractions dropped";
  EXPECT_EQ((*back)->height(), 3);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Each pair has one unusable side, so a good side alone must not be enough to give data.
  for (auto [w, h] : {std::pair{nan, 3.0}, {3.0, inf}, {1e12, 2.0}, {0.0, 2.0}, {-4.0, 2.0}})
    EXPECT_FALSE(norv_resized_png_data(image, w, h)) << w << " x " << h;
  EXPECT_FALSE(norv_resized_png_data(nullptr, 4, 4));
}

TEST(PlatformExtensions, UnitsPerInch) {
  using P = std::optional<std::pair<double, double>>;
  // 508 mm is 20 inches and 285.75 mm is 11.25, so 1920 / 20 and 1080 / 11.25 both give 96.
  EXPECT_EQ(norv_units_per_inch(P{{1920, 1080}}, P{{508, 285.75}}), (std::pair{96.0, 96.0}));
  // A missing size, or one of 0 mm that would be divided by, gives 72 both ways.
  for (auto [pts, mm] : {std::pair{P{}, P{{508, 285.75}}}, {P{{1920, 1080}}, P{}}, {P{{1920, 1080}}, P{{0, 0}}}})
    EXPECT_EQ(norv_units_per_inch(pts, mm), (std::pair{72.0, 72.0}));
}

TEST(PlatformExtensions, DoubleValueReadsNumbersOnly) {
  const kb::Json d = {{"w", 12}, {"h", 2.5}, {"t", "3"}, {"b", true}, {"n", nullptr}};
  EXPECT_EQ(norv_double_value("w", d), 12.0);
  EXPECT_EQ(norv_double_value("h", d), 2.5);
  for (const char* k : {"t", "b", "n", "missing"}) EXPECT_FALSE(norv_double_value(k, d)) << k;
  EXPECT_FALSE(norv_double_value("w", kb::Json::array({1, 2})));
}

}  // namespace
