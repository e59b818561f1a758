/*
 * Converts lengths in points to display units and prints them without padding zeros. One table
 * holds each unit's names, size in points and two precisions, and the lookups and both formatters
 * read it. The formatters divide by the unit's size, then round with the ordinary or the fine
 * precision.
 */
#include "docmanager/length_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

struct UnitRow {
  NorvSetupUnits unit;
  std::string_view abbreviation;
  std::string_view name;
  double points_per_unit;
  int length_decimals;  // -1: rounded to a whole number
  int fine_decimals;
};

constexpr std::array<UnitRow, 5> kUnitRows{{
    {NorvSetupUnits::points, "pt", "points", 1.0, -1, 2},
    {NorvSetupUnits::picas, "pc", "picas", 12.0, 2, 2},
    {NorvSetupUnits::inches, "in", "inches", 72.0, 2, 3},
    {NorvSetupUnits::millimeters, "mm", "millimeters", 72.0 / 25.4, 1, 2},
    {NorvSetupUnits::centimeters, "cm", "centimeters", 72.0 / 2.54, 2, 3},
}};

const UnitRow& unit_row(NorvSetupUnits unit) {
  for (const UnitRow& r : kUnitRows)
    if (r.unit == unit) return r;
  // A value outside the enum is treated as points, so callers always get a valid row.
  return kUnitRows[0];
}

// Values that are not finite or do not fit a 64-bit integer have no sensible
// field text; they show as 0 rather than as garbage.
constexpr double kInt64Limit = 9.2e18;

std::string integer_text(double whole) {
  // The test comes before the cast because converting a double outside the integer's range is
  // undefined behaviour.
  if (!std::isfinite(whole) || std::fabs(whole) >= kInt64Limit) return "0";
  auto n = static_cast<std::int64_t>(whole);
  return std::to_string(n);  // integers print the same in every locale
}

// For example, 90 points are 1.25 inches; with 3 decimals that scales to 1250, prints as "1.250"
// and is trimmed to "1.25".
std::string rounded_text(double v, int decimals) {
  const double scale = std::pow(10.0, decimals);
  const double scaled = std::round(v * scale);  // halves away from zero
  if (!std::isfinite(scaled) || std::fabs(scaled) >= kInt64Limit) return "0";
  const double r = scaled / scale;
  // Whole results skip the trimming below. Negative zero ends here too: -0.001 with 2 decimals
  // prints as "0", without a minus sign.
  if (r == std::floor(r)) return integer_text(r);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return "0";
  std::string text(buf, res.ptr);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

std::string_view norv_units_abbreviation(NorvSetupUnits unit) { return unit_row(unit).abbreviation; }

// The match is exact and case-sensitive: "in" and "inches" both give inches, "IN" gives none.
std::optional<NorvSetupUnits> norv_units_from_abbreviation(std::string_view abbreviation) {
  for (const UnitRow& r : kUnitRows)
    if (r.abbreviation == abbreviation || r.name == abbreviation) return r.unit;
  return std::nullopt;
}

double norv_points_per_unit(NorvSetupUnits unit) { return unit_row(unit).points_per_unit; }

std::string formatLengthInUnit(NorvSetupUnits unit, double points) {
  const UnitRow& row = unit_row(unit);
  const double v = points / row.points_per_unit;
  // The -1 marker must be caught here; passed on as a decimal count it would round to tens.
  if (row.length_decimals < 0) return integer_text(std::round(v));
  return rounded_text(v, row.length_decimals);
}

std::string formatFineLength(NorvSetupUnits unit, double points) {
  const UnitRow& row = unit_row(unit);
  return rounded_text(points / row.points_per_unit, row.fine_decimals);
}
