/*
 * Checks the exact values that the number readers give and the exact text that the number writers
 * produce. The scanners return how many characters they used, with 0 for no number, so a caller
 * can go on from there. The writers differ in notation, rounding and what they make of -0,
 * infinity and NaN, and one table sets them side by side. Readers and writers are tied together
 * where text is read and written back, and std::from_chars serves as the reference for exact
 * reading. The last test repeats a few calls under a locale with a decimal comma.
 */
#include "scene/core/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/support/process_env.h"

namespace svgscene {
namespace {

// used is the number of characters read; 0 means there is no number, and value then holds the -1
// that the test stored beforehand.
struct ScanCase {
  const char* text;
  std::size_t used;
  double value;
};

TEST(NumberText, ScanDecimalReadsOnlyDecimalNumbers) {
  // An exponent without digits is left unread, so "2e+x" uses one character. Leading blanks are
  // not skipped by this reader, which is why " 1" is no number. Text beyond the range of a double
  // is still used up in full and gives an infinity or zero.
  const ScanCase cases[] = {
      {"12.5px", 4, 12.5},  {"-.5", 3, -0.5},   {"+5.", 3, 5},       {"2e3,", 3, 2000},
      {"2e", 1, 2},         {"2e+x", 1, 2},     {"1E-2", 4, 0.01},   {"200.5,100", 5, 200.5},
      {"", 0, -1},          {".", 0, -1},       {"-", 0, -1},        {" 1", 0, -1},
      {"inf", 0, -1},       {"nan", 0, -1},     {"0x10", 1, 0},      {"1e999", 5, INFINITY},
      {"-1e999", 6, -INFINITY}, {"1e-999", 6, 0},
  };
  for (const ScanCase& c : cases) {
    // Stays as it is when nothing is read, which the cases with used 0 check by expecting -1.
    double v = -1;
    EXPECT_EQ(scan_decimal(c.text, v), c.used) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

// Short decimals are read without from_chars; every reading, on either side
// of where that stops (19 digits, 2^53, powers of ten beyond 22), must be the
// double from_chars gives, to the bit.
TEST(NumberText, ScanDecimalReadsWhatFromCharsReads) {
  // 9007199254740993 is 2^53 + 1, which no double can hold: it reads as 9007199254740992, but with
  // ".5" added as 9007199254740994. 10^22 is the largest power of ten that a double holds exactly,
  // so "1e22" and "1e23" lie on either side of that limit.
  const char* texts[] = {
      "0.1",        "0.3",          "2.675",           "1.7976931348623157",  "9007199254740992",
      "9007199254740993", "9007199254740993.5", "123456789012345678", "1234567890123456789",
      "12345678901234567890", "0.00000000000000000000000000001", "1e22", "1e23", "1.5e-22",
      "1234.5678e-20", "4.9e-324", "000123.4500", ".5e1", "5.e-1", "3.14159265358979",
      "0.0", "00000000000000000000000001.5", "2.2250738585072014e-308", "8.589973e9", "1e0",
      "99999999999999999e-2", "1e+5", "123E+020",
  };
  for (const char* text : texts) {
    double expected = -1;
    const std::string_view view(text);
    // The reference itself has to succeed, so a text that overflows cannot be added to this list.
    ASSERT_EQ(std::from_chars(view.data(), view.data() + view.size(), expected).ec, std::errc()) << text;
    double v = -1;
    EXPECT_EQ(scan_decimal(view, v), view.size()) << text;
    // 0.0 and -0.0 compare equal, so the sign is checked apart from the value. For the same reason
    // the negated text must give a set sign bit even for "-0.0".
    EXPECT_EQ(std::signbit(v), std::signbit(expected)) << text;
    EXPECT_EQ(v, expected) << text;
    const std::string negative = std::string("-") + text;
    EXPECT_EQ(scan_decimal(negative, v), negative.size()) << text;
    EXPECT_EQ(v, -expected) << text;
    EXPECT_TRUE(std::signbit(v)) << text;
  }
}

// A text said to be in number form is exactly what format_number writes for
// its value; of the others, only some are not.
TEST(NumberText, NumberFormIsWhatFormatNumberWrites) {
  // The longest samples have nine digits before the point and six after it. The texts in the last
  // loop have one digit more on one side and are refused, although they are plain decimals.
  const char* in_form[] = {"0",     "7",         "-7",         "0.5",       "-0.5",     "91.7",
                           "1512",  "0.000001",  "-0.000001",  "123456789", "999999999.999999",
                           "0.1",   "2.675",     "1004.8",     "100000000.000001"};
  for (const char* text : in_form) {
    EXPECT_TRUE(is_number_form(text)) << text;
    double v = 0;
    ASSERT_GT(scan_decimal(text, v), 0u) << text;
    // Being in number form has to mean that reading and writing gives the same text, so a caller
    // may keep the text instead of formatting the value again.
    EXPECT_EQ(format_number(v), text) << text;
  }
  const char* not_in_form[] = {"",   "-",  "-0", "00", "01",  "0.0", "1.50", ".5",       "5.",
                               "+5", "1e3", " 5", "5 ", "5px", "1,5", "0.0000001"};
  for (const char* text : not_in_form) {
    EXPECT_FALSE(is_number_form(text)) << text;
    double v = 0;
    // Writing back can be compared only if the whole text was read: "5px" stops after one
    // character and is passed over. The empty text is kept out because its size equals the 0
    // characters read.
    if (*text != '\0' && scan_decimal(text, v) == std::string_view(text).size()) {
      EXPECT_NE(format_number(v), text) << text;
    }
  }
  // Written as they stand, but beyond what the form covers.
  for (const char* text : {"1234567890", "1.1234567"}) EXPECT_FALSE(is_number_form(text)) << text;
}

// Unlike scan_decimal, this reader skips leading blanks, and it returns the given fallback where
// there is no number.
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
  // The count includes the blanks skipped: four of them plus "-3" make 6. A comma is not skipped,
  // so ",5" has no number at its start. Where nothing is read the count is 0, even after blanks.
  const Case cases[] = {
      {"12.5px", 12.5, 4}, {" \f\v\t-3em", -3, 6}, {"+.5", 0.5, 3}, {",5", std::nullopt, 0},
      {"", std::nullopt, 0}, {"  ", std::nullopt, 0}, {"inf", std::nullopt, 0}, {"5.e", 5, 2},
  };
  for (const Case& c : cases) {
    std::size_t used = 0;
    EXPECT_EQ(leading_number(c.text, &used), c.value) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
  // The list ends at the first thing that is no number, so the 3 after the x is not reached.
  EXPECT_EQ(parse_leading_numbers(" 4,2 x 3"), (std::vector<double>{4, 2}));
}

TEST(NumberText, FormatFixedTrimmed) {
  // Rounds to three decimals and then drops trailing zeros and a bare point. -0.0004 rounds to
  // zero and loses its sign here, and values that are not finite become "0".
  const std::pair<double, const char*> cases[] = {
      {2.8, "2.8"},     {4, "4"},         {0.0004, "0"}, {-0.0004, "0"},
      {1.23456, "1.235"}, {-12.5, "-12.5"}, {1e6, "1000000"}, {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(format_fixed_trimmed(v, 3), want) << v;
  // 1e300 has 301 digits before the point, so the writer cannot rely on a short fixed buffer.
  EXPECT_EQ(format_fixed_trimmed(1e300, 3).size(), 301u);
}

TEST(NumberText, ShortestExactText) {
  // Uses as many digits as it takes to read the same double back, which is sixteen for 1/3. The
  // change to an exponent falls between 1e20 and 1e21.
  const std::pair<double, const char*> cases[] = {
      {0, "0"},         {-0.0, "0"},     {12, "12"},        {-3, "-3"},
      {0.1, "0.1"},     {1.0 / 3, "0.3333333333333333"}, {1e21, "1e+21"}, {1e20, "100000000000000000000"},
      {2.5e-7, "2.5e-07"}, {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(shortest_exact_text(v), want) << v;
}

// The writers differ only where their names say: notation, rounding, the
// sign of a zero and what a value that is not finite becomes.
TEST(NumberText, WritersByBehaviour) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* writer;
    std::string got;
    const char* want;
  };
  // The tie cases show the difference in rounding. 0.125 and -0.125 are exact doubles, and rounded
  // fixed takes both away from zero, to 0.13 and -0.13. Half up moves ties towards positive
  // infinity: -0.25 is -2.5 tenths and becomes -0.2, while 0.25 becomes 0.3. The sum 0.1 + 0.2
  // shows as 0.3 at eight digits but needs seventeen to be exact.
  const Case cases[] = {
      {"fixed", fixed_text(2.5, 3), "2.500"},
      {"fixed", fixed_text(-0.0001, 2), "-0.00"},
      {"fixed", fixed_text(inf, 2), "inf"},
      {"fixed trimmed keeps -0", format_fixed_trimmed(-0.0001, 3, NegativeZero::kept), "-0"},
      {"fixed trimmed keeps -0", format_fixed_trimmed(-2.5, 3, NegativeZero::kept), "-2.5"},
      {"fixed trimmed keeps -0", format_fixed_trimmed(nan, 3, NegativeZero::kept), "0"},
      {"rounded fixed", rounded_fixed_text(0.125, 2), "0.13"},
      {"rounded fixed", rounded_fixed_text(-0.125, 2), "-0.13"},
      {"rounded fixed", rounded_fixed_text(-0.004, 2), "0"},
      {"rounded fixed", rounded_fixed_text(3, 4), "3"},
      {"rounded fixed", rounded_fixed_text(inf, 4), "0"},
      {"half up", half_up_fixed_text(-0.25, 1), "-0.2"},
      {"half up", half_up_fixed_text(0.25, 1), "0.3"},
      {"half up", half_up_fixed_text(-0.4, 0), "0"},
      {"half up", half_up_fixed_text(0.123456, 5), "0.12346"},
      {"half up", half_up_fixed_text(2, 5), "2"},
      {"half up", half_up_fixed_text(nan, 5), "0"},
      {"general", general_text(1.0 / 3, 3), "0.333"},
      {"general", general_text(1234567, 3), "1.23e+06"},
      {"whole or general", whole_or_general_text(12, 8), "12"},
      {"whole or general", whole_or_general_text(1e15, 8), "1e+15"},
      {"whole or general", whole_or_general_text(0.1 + 0.2, 8), "0.3"},
      {"whole or general", whole_or_general_text(-0.0, 8), "0"},
      {"whole or general", whole_or_general_text(-0.0, 8, NegativeZero::kept), "-0"},
      {"whole or general", whole_or_general_text(inf, 8), "0"},
      {"shortest", shortest_text(1e15), "1e+15"},
      {"shortest", shortest_text(0.1), "0.1"},
      {"shortest", shortest_text(-0.0), "-0"},
      {"shortest %g", format_number_g(100000), "1e+05"},
      {"shortest %g", format_number_g(0.1 + 0.2), "0.30000000000000004"},
      {"shortest %g", format_number_g(nan), "0"},
      {"shortest fixed", format_number(100000), "100000"},
      {"shortest fixed", format_number(1e-7), "1e-07"},
      {"shortest fixed", format_number(-0.0), "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.writer;
  EXPECT_EQ(half_up_fixed_text(1e300, 5), fixed_text(1e300, 0)) << "beyond the integer range: the whole part";
}

TEST(NumberText, RoundToDecimalsRoundsTheWrittenDigits) {
  EXPECT_EQ(round_to_decimals(1.23456, 3), 1.235);
  // The stored value lies just closer to zero than the tie, so three decimals give -1.000 and not
  // -1.001.
  EXPECT_EQ(round_to_decimals(-1.0005, 3), -1.0);  // stored as -1.000499999...
  EXPECT_TRUE(std::isinf(round_to_decimals(std::numeric_limits<double>::infinity(), 3)));
}

// Out of range is told apart from a real infinity or zero, for the readers
// that refuse such numbers.
TEST(NumberText, ScanDecimalTellsOutOfRange) {
  // Both overflow and underflow count as out of range. "0e999" does not, since zero stays zero
  // whatever its exponent.
  const std::pair<const char*, bool> cases[] = {{"1e999", true}, {"-1e-999", true}, {"1e308", false}, {"0e999", false}};
  for (const auto& [text, want] : cases) {
    double v = 0;
    // Starts as the opposite of what is expected, so the call has to store the flag in both cases
    // and not only when it is true.
    bool out_of_range = !want;
    EXPECT_GT(scan_decimal(text, v, &out_of_range), 0u) << text;
    EXPECT_EQ(out_of_range, want) << text;
  }
}

// Refuses a number that would be infinite by reporting 0 characters, where scan_decimal would use
// it up. Underflow is accepted, because the zero it gives is finite.
TEST(NumberText, ScanFiniteDecimalRefusesWhatIsNoPlace) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"12.5px", 4}, {"+3", 2}, {"1e-999", 6}, {"inf", 0}, {"nan", 0}, {"-infinity", 0},
      {"1e999", 0},  {"0x1p3", 1}, {"+-1", 0},  {"", 0},
  };
  for (const auto& [text, used] : cases) {
    // Marks the value, so that a refused text can be seen to leave it alone.
    double v = -7;
    EXPECT_EQ(scan_finite_decimal(text, v), used) << text;
    if (used == 0) {
      EXPECT_EQ(v, -7) << text << ": value untouched";
    }
  }
}

TEST(NumberText, IgnoresADecimalCommaLocale) {
  tavelle::test::DecimalCommaLocale comma;
  // Whether such a locale exists depends on the machine, so the test is skipped there instead of
  // passing without having checked anything.
  if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale installed";
  double v = 0;
  // A reader that followed the locale would stop at the point after "200", and a writer would put
  // a comma where the texts below have a point.
  EXPECT_EQ(scan_decimal("200.5,100", v), 5u);
  EXPECT_EQ(v, 200.5);
  EXPECT_EQ(format_fixed_trimmed(2.8, 3), "2.8");
  EXPECT_EQ(shortest_exact_text(0.25), "0.25");
  EXPECT_EQ(leading_number(" 200.5,100"), 200.5);
  EXPECT_EQ(general_text(0.25, 3), "0.25");
  EXPECT_EQ(rounded_fixed_text(2.805, 2), "2.81");
  EXPECT_EQ(half_up_fixed_text(2.8, 5), "2.8");
}

}  // namespace
}  // namespace svgscene
