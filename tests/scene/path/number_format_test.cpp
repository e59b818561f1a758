/*
 * Pins down the text that format_number gives for a double and the matrix text built from such
 * numbers. A table fixes the notation and its limits, then random values check two properties:
 * reading the text back gives the same double, and inside the fixed range the text equals the
 * shortest fixed form of std::to_chars. The generators have constant seeds, so a failure repeats
 * on the next run.
 */
#include "scene/path/number_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace svgscene {
namespace {

TEST(FormatNumberTest, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  // Fixed notation holds for magnitudes from 1e-6 up to but not including 1e16, and scientific
  // notation is used outside. Negative zero, infinities and NaN all become "0", so the text is
  // always a plain number.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {inf, "0"},
      {-inf, "0"},
      {std::nan(""), "0"},
      {1, "1"},
      {100, "100"},
      {12.0, "12"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e-6, "0.000001"},  // lower bound inclusive
      {9.99e-7, "9.99e-07"},
      {1.5e-7, "1.5e-07"},
      {5e15, "5000000000000000"},
      {1e16, "1e+16"},  // upper bound exclusive
      {-1e16, "-1e+16"},
      {1e21, "1e+21"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {-0.000123, "-0.000123"},
      {9007199254740993.0, "9007199254740992"},  // 2^53 + 1 is not a double
  };
  for (const auto& [v, want] : cases) {
    SCOPED_TRACE(want);
    EXPECT_EQ(format_number(v), want);
  }
}

TEST(FormatNumberTest, ReadsBackExactlyAndIgnoresLocale) {
  const char* names[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "ru_RU.UTF-8"};
  // setlocale returns null for a locale that is not installed, so the loop stops at the first one
  // that works. These locales write a decimal comma, which must not reach the output.
  for (const char* n : names)
    if (std::setlocale(LC_NUMERIC, n)) break;
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> mant(-1, 1);
  std::uniform_int_distribution<int> expo(-30, 30);
  for (int i = 0; i < 20000; ++i) {
    // Scales by powers of two from -90 to 90, so values fall on both sides of the switch to
    // scientific notation.
    const double v = std::ldexp(mant(rng), expo(rng) * 3);
    const std::string s = format_number(v);
    double back = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), back);
    ASSERT_EQ(res.ec, std::errc()) << s;
    // Parsing must use up the whole text; otherwise a valid prefix could hide stray characters
    // after it.
    ASSERT_EQ(res.ptr, s.data() + s.size()) << s;
    ASSERT_EQ(back, v) << s;
    ASSERT_EQ(s.find(','), std::string::npos) << s;
    ASSERT_LE(s.size(), 47u);
  }
  // The locale belongs to the whole process, so it is set back for the tests that follow.
  std::setlocale(LC_NUMERIC, "C");
}

// Coordinates with a few decimals (what edits mostly write) take a short
// path; it must give the text the shortest fixed form gives, also next to
// the limits of that path and for sums that are not short decimals.
TEST(FormatNumberTest, FewDecimalsAgreeWithTheShortestFixedText) {
  const auto reference = [](double v) {
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, res.ptr);
  };
  std::mt19937_64 rng(77);
  std::uniform_int_distribution<long long> whole(-2000000000LL, 2000000000LL);
  std::uniform_int_distribution<int> decimals(0, 8);
  std::uniform_real_distribution<double> offset(-100, 100);
  for (int i = 0; i < 200000; ++i) {
    const int k = decimals(rng);
    // Dividing a whole number by a power of ten gives a short decimal: 1234567 with k = 3 becomes
    // 1234.567.
    double v = static_cast<double>(whole(rng)) / std::pow(10.0, k);
    if (i % 3 == 0) v += offset(rng);  // a moved coordinate: mostly not a short decimal
    // Outside these limits format_number does not write plain fixed text, so the reference would
    // not apply: 1e16 gives "1e+16" there.
    if (v == 0 || std::fabs(v) < 1e-6 || std::fabs(v) >= 1e16) continue;
    ASSERT_EQ(format_number(v), reference(v)) << v;
  }
  for (double v : {999999999.9, 999999999.999999, 1e9 - 1e-7, 1e9, 0.000001, 0.0000015, 0.0000025, 2.5e-6,
                   123.456789, 0.1 + 0.2, 1.0 / 3.0, 0.5, -0.5, 4503599627.3701496}) {
    EXPECT_EQ(format_number(v), reference(v)) << v;
    EXPECT_EQ(format_number(-v), reference(-v)) << v;
  }
}

TEST(MatrixTextTest, CommaSeparatedShortestNumbers) {
  EXPECT_EQ(matrix_text(Mat3{}), "matrix(1,0,0,1,0,0)");
  EXPECT_EQ(matrix_text(Mat3{1, 0, 0, 1, 5, -2.5}), "matrix(1,0,0,1,5,-2.5)");
  // Each entry follows the number rules by itself: -0.0 loses its sign, and 1e16 and 1e-7 switch
  // to scientific notation.
  EXPECT_EQ(matrix_text(Mat3{0.1 + 0.2, -0.0, 1e16, 1e-7, 3, 4}),
            "matrix(0.30000000000000004,0,1e+16,1e-07,3,4)");
}

}  // namespace
}  // namespace svgscene
