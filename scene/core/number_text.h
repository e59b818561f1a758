#pragma once
// Number text that never depends on the process locale. The application sets
// LC_NUMERIC from the environment (a decimal comma under many languages), so
// printf and strtod would write "2,8" into files and read "200.5" as 200.
// Everything here goes through std::to_chars / std::from_chars.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace svgscene {

// Reads the decimal number at the very start of `s`: an optional sign, digits
// with an optional fraction (".5" and "5." both count), an optional exponent.
// No blanks are skipped, and "inf", "nan" and hexadecimal are not numbers.
// Returns the characters used, 0 (value untouched) when `s` does not start
// with a number. A value beyond the double range reads as ±infinity, one
// below it as ±0, as strtod has it.
std::size_t scan_decimal(std::string_view s, double& value);

// The decimal number after leading blanks (space, tab, CR, LF), `fallback`
// when there is none. "12.5px" reads 12.5.
double leading_decimal(std::string_view s, double fallback);

// The decimal number after leading white space (also form feed and vertical
// tab), as scan_decimal reads it; nullopt when no number starts the text.
// `consumed` receives the characters read, white space included.
std::optional<double> leading_number(std::string_view text, std::size_t* consumed = nullptr);

// The numbers at the start of a text, separated by white space and commas;
// stops at the first thing that is not a number ("0.5, 0.5 90 x 2" -> 0.5 0.5 90).
std::vector<double> parse_leading_numbers(std::string_view text);

// Fixed notation with at most `decimals` digits after the point, trailing
// zeros and a trailing point dropped, "-0" written "0" ("%.3f" without the
// locale and without the padding). Non-finite values give "0".
std::string format_fixed_trimmed(double v, int decimals);

// The shortest text that reads back as exactly `v`: whole numbers below
// 1e21 in plain digits, others with the fewest significant digits (in "%g"
// form) that round-trip. Zero (also -0) and non-finite values give "0".
std::string shortest_exact_text(double v);

}  // namespace svgscene
