/*
 * Pins three conversions with tables of inputs and results: colour text to RGB, RGB to #RRGGBB,
 * and a double to its short text. Reading yields an empty optional for text it cannot use, and
 * lets components above 255 through. Rounding and clamping are left to the writing side.
 */
#include "scene/paint/color_value.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace svgscene {
namespace {

TEST(ParseColor, AcceptedForms) {
  struct Case {
    const char* text;
    RGB want;
  };
  // Short hex doubles each digit, so a becomes aa, or 170. Names and rgb ignore case and outer
  // spaces. Alpha is read past, as is a percent sign after the last component, and 300 is kept
  // unclamped.
  const Case cases[] = {
      {"#abc", {170, 187, 204}},
      {"  #ABC \n", {170, 187, 204}},
      {"#f80", {255, 136, 0}},
      {"#0a0B0c", {10, 11, 12}},
      {"rgb(10,20,30)", {10, 20, 30}},
      {" RGB( 10 , 20 , 30 ) ", {10, 20, 30}},
      {"rgba(10,20,30,0.5)", {10, 20, 30}},
      {"rgb(1,2,3%)", {1, 2, 3}},
      {"rgb(300,0,0)", {300, 0, 0}},
      {"Transparent", {0, 0, 0}},
      {"rebeccapurple", {102, 51, 153}},
      {"grey", {128, 128, 128}},
      {"gray", {128, 128, 128}},
      {"YellowGreen", {154, 205, 50}},
      {"aliceblue", {240, 248, 255}},
  };
  for (const Case& c : cases) {
    const auto got = parse_color(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(ParseColor, RejectedForms) {
  // Hex text with four, five or seven digits is refused, as are spaces instead of commas, a
  // percent sign after the first component, a negative number and a missing parenthesis.
  for (const char* text : {"", "  ", "none", "url(#g1)", "currentColor", "inherit", "#abcde", "#abcdeff", "#ggg",
                           "#abcd", "rgb(10 20 30)", "rgb(10%,20,30)", "rgb(-1,2,3)", "rgb(1,2", "rgb 1,2,3",
                           "hsl(0,100%,50%)", "notacolour"}) {
    EXPECT_FALSE(parse_color(text).has_value()) << text;
  }
}

TEST(FormatRgbColor, RoundsHalfUpAndClamps) {
  // 254.5 rounds up to 255, 0.49 down to 0, and 300 is clamped to 255.
  EXPECT_EQ(format_rgb_color({254.5, 0.49, 300}), "#FF00FF");
  EXPECT_EQ(format_rgb_color({-3, 127.5, 255}), "#0080FF");
  EXPECT_EQ(format_rgb_color({171, 205, 239}), "#ABCDEF");
  const auto back = parse_color(format_rgb_color({12.4, 99.6, 200}));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (RGB{12, 100, 200}));
}

TEST(FormatNumberG, ShortestGText) {
  struct Case {
    double v;
    const char* want;
  };
  // Uses the fewest digits that read back as the same double, then picks the form as %g does with
  // that precision. 250 needs two digits but has exponent 2, so it turns into 2.5e+02, while 255
  // needs three and stays plain. Below 0.0001 the exponent form returns, and negative zero loses
  // its sign.
  const Case cases[] = {
      {10, "1e+01"},     {100, "1e+02"},     {1000, "1e+03"},   {250, "2.5e+02"}, {100000, "1e+05"},
      {255, "255"},      {1234567, "1234567"}, {0.5, "0.5"},    {0.0000001, "1e-07"}, {0.0001, "0.0001"},
      {-0.0, "0"},       {0.0, "0"},         {1e21, "1e+21"},   {-2.5, "-2.5"},   {20, "2e+01"},
      {25, "25"},        {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_number_g(c.v), c.want) << c.v;
  EXPECT_EQ(format_number_g(std::numeric_limits<double>::quiet_NaN()), "0");
}

TEST(FormatNumberG, IgnoresProcessLocale) {
  // A locale with a decimal comma, when the machine has one.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string behind the returned pointer.
  const std::string saved = old ? old : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
    GTEST_SKIP() << "no decimal-comma locale installed";
  EXPECT_EQ(format_number_g(0.5), "0.5");
  EXPECT_EQ(format_number_g(-2.25), "-2.25");
  // The locale belongs to the whole process, so it must be put back for the tests that run
  // afterwards.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace svgscene
