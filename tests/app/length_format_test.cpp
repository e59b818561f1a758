/*
 * Checks how lengths held in points are written in the user's unit, and how unit abbreviations are
 * turned back into units. There are two formatters, a coarse one for ordinary display and a fine
 * one that keeps more decimals. Both are expected to use a point as the decimal mark and to give
 * "0" for values they cannot show.
 */
#include "docmanager/length_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/process_env.h"

namespace {

struct LengthCase {
  NorvSetupUnits unit;
  double points;
  const char* length;
  const char* fine;
};

TEST(LengthFormat, TableOfUnits) {
  // With 72 points to the inch, 1 point is 0.01388… inches, giving "0.01" coarse and "0.014" fine.
  // Halves round away from zero, so 12.5 becomes "13" and -12.5 becomes "-13". Trailing zeros are
  // dropped: 72 points are "1" inch.
  const LengthCase cases[] = {
      {NorvSetupUnits::points, 12.5, "13", "12.5"},
      {NorvSetupUnits::points, -12.5, "-13", "-12.5"},
      {NorvSetupUnits::points, 0.25, "0", "0.25"},
      {NorvSetupUnits::points, 1.005, "1", "1"},  // 1.005 × 100 is just below 100.5
      {NorvSetupUnits::millimeters, 72, "25.4", "25.4"},
      {NorvSetupUnits::millimeters, 0.1, "0", "0.04"},
      {NorvSetupUnits::centimeters, 72, "2.54", "2.54"},
      {NorvSetupUnits::centimeters, 1, "0.04", "0.035"},
      {NorvSetupUnits::inches, 36, "0.5", "0.5"},
      {NorvSetupUnits::inches, 72, "1", "1"},
      {NorvSetupUnits::inches, 1, "0.01", "0.014"},
      {NorvSetupUnits::picas, 30, "2.5", "2.5"},
      {NorvSetupUnits::picas, -0.01, "0", "0"},  // no "-0"
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(std::string(norv_units_abbreviation(c.unit)) + " " + std::to_string(c.points));
    EXPECT_EQ(formatLengthInUnit(c.unit, c.points), c.length);
    EXPECT_EQ(formatFineLength(c.unit, c.points), c.fine);
  }
}

TEST(LengthFormat, PointDecimalMarkWhateverTheLocale) {
  tavelle::test::DecimalCommaLocale comma;
  // Without such a locale on the machine the test would prove nothing, so it is skipped.
  if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale";
  EXPECT_EQ(formatLengthInUnit(NorvSetupUnits::millimeters, 72), "25.4");
  EXPECT_EQ(formatFineLength(NorvSetupUnits::inches, 1), "0.014");
}

TEST(LengthFormat, NonFiniteAndHugeValuesGiveZero) {
  EXPECT_EQ(formatLengthInUnit(NorvSetupUnits::points, std::numeric_limits<double>::quiet_NaN()), "0");
  // This value is finite but far too large, and it is treated like the non-finite ones.
  EXPECT_EQ(formatLengthInUnit(NorvSetupUnits::points, 1e300), "0");
  EXPECT_EQ(formatFineLength(NorvSetupUnits::inches, -std::numeric_limits<double>::infinity()), "0");
}

TEST(LengthFormat, AbbreviationsRoundTrip) {
  for (auto u : {NorvSetupUnits::points, NorvSetupUnits::picas, NorvSetupUnits::inches, NorvSetupUnits::millimeters,
                 NorvSetupUnits::centimeters})
    EXPECT_EQ(norv_units_from_abbreviation(norv_units_abbreviation(u)), u);
  // The full unit name is accepted as well as the abbreviation, while an unknown unit gives no
  // value.
  EXPECT_EQ(norv_units_from_abbreviation("millimeters"), NorvSetupUnits::millimeters);
  EXPECT_FALSE(norv_units_from_abbreviation("px"));
}

}  // namespace
