#include "scene/core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "tests/support/process_env.h"

namespace svgscene {
namespace {

struct ScanCase {
  const char* text;
  std::size_t used;
  double value;
};

TEST(NumberText, ScanDecimalReadsOnlyDecimalNumbers) {
  const ScanCase cases[] = {
      {"12.5px", 4, 12.5},  {"-.5", 3, -0.5},   {"+5.", 3, 5},       {"2e3,", 3, 2000},
      {"2e", 1, 2},         {"2e+x", 1, 2},     {"1E-2", 4, 0.01},   {"200.5,100", 5, 200.5},
      {"", 0, -1},          {".", 0, -1},       {"-", 0, -1},        {" 1", 0, -1},
      {"inf", 0, -1},       {"nan", 0, -1},     {"0x10", 1, 0},      {"1e999", 5, INFINITY},
      {"-1e999", 6, -INFINITY}, {"1e-999", 6, 0},
  };
  for (const ScanCase& c : cases) {
    double v = -1;
    EXPECT_EQ(scan_decimal(c.text, v), c.used) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(NumberText, LeadingDecimalSkipsBlanksAndFallsBack) {
  EXPECT_EQ(leading_decimal(" \t12.5px", 7), 12.5);
  EXPECT_EQ(leading_decimal("px", 7), 7);
  EXPECT_EQ(leading_decimal("", 7), 7);
}

// The one optional reader that the render, path, paint, text and model code
// share: any white space first, the count of characters read, no number
// without digits.
TEST(NumberText, LeadingNumberCountsWhatItRead) {
  struct Case {
    const char* text;
    std::optional<double> value;
    std::size_t used;
  };
  const Case cases[] = {
      {"12.5px", 12.5, 4}, {" \f\v\t-3em", -3, 6}, {"+.5", 0.5, 3}, {",5", std::nullopt, 0},
      {"", std::nullopt, 0}, {"  ", std::nullopt, 0}, {"inf", std::nullopt, 0}, {"5.e", 5, 2},
  };
  for (const Case& c : cases) {
    std::size_t used = 0;
    EXPECT_EQ(leading_number(c.text, &used), c.value) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
  EXPECT_EQ(parse_leading_numbers(" 4,2 x 3"), (std::vector<double>{4, 2}));
}

TEST(NumberText, FormatFixedTrimmed) {
  const std::pair<double, const char*> cases[] = {
      {2.8, "2.8"},     {4, "4"},         {0.0004, "0"}, {-0.0004, "0"},
      {1.23456, "1.235"}, {-12.5, "-12.5"}, {1e6, "1000000"}, {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(format_fixed_trimmed(v, 3), want) << v;
  EXPECT_EQ(format_fixed_trimmed(1e300, 3).size(), 301u);
}

TEST(NumberText, ShortestExactText) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},         {-0.0, "0"},     {12, "12"},        {-3, "-3"},
      {0.1, "0.1"},     {1.0 / 3, "0.3333333333333333"}, {1e21, "1e+21"}, {1e20, "100000000000000000000"},
      {2.5e-7, "2.5e-07"}, {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(shortest_exact_text(v), want) << v;
}

TEST(NumberText, IgnoresADecimalCommaLocale) {
  tavelle::test::DecimalCommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale installed";
  double v = 0;
  EXPECT_EQ(scan_decimal("200.5,100", v), 5u);
  EXPECT_EQ(v, 200.5);
  EXPECT_EQ(format_fixed_trimmed(2.8, 3), "2.8");
  EXPECT_EQ(shortest_exact_text(0.25), "0.25");
  EXPECT_EQ(leading_number(" 200.5,100"), 200.5);
}

}  // namespace
}  // namespace svgscene
