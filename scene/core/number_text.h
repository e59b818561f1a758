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
// below it as ±0, as strtod has it; `out_of_range`, when given, tells
// whether that happened (from_chars refuses such numbers).
std::size_t scan_decimal(std::string_view s, double& value, bool* out_of_range = nullptr);

// The value of the unsigned decimal text [first, last) (digits with an
// optional fraction and exponent, as the scanners here have checked it) when
// it can be had exactly with one rounding: at most 19 significant digits
// making an integer below 2^53, scaled by a power of ten up to 22 (both
// exact doubles, so one multiplication or division rounds to nearest as
// from_chars does). False, `out` untouched, for any other text.
bool exact_small_decimal(const char* first, const char* last, double& out);

// As scan_decimal, but a number beyond the double range is no number either
// (0, value untouched): readers of sizes, places and script values want a
// finite value or none.
std::size_t scan_finite_decimal(std::string_view s, double& value);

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

// ---------------------------------------------------------------------------
// Writing numbers. Every writer of number text in the engine comes through
// here; the variants differ in notation, rounding and what they do with zero
// signs and non-finite values, as their names and comments say.
// ---------------------------------------------------------------------------

// Whether a result that reads "-0" (from -0.0 or a small negative value that
// rounds away) is written as "0" or left as the digits came out.
enum class NegativeZero { unsigned_zero, kept };

// Fixed notation with exactly `decimals` digits after the point ("%.*f"
// without the locale). Non-finite values give "inf", "-inf" or "nan".
std::string fixed_text(double v, int decimals);

// Fixed notation with at most `decimals` digits after the point, trailing
// zeros and a trailing point dropped ("%.3f" without the locale and without
// the padding). "-0" is written "0" unless `zero` keeps it. Non-finite
// values give "0".
std::string format_fixed_trimmed(double v, int decimals, NegativeZero zero = NegativeZero::unsigned_zero);

// `v` rounded to `decimals` decimals with halves away from zero (std::round
// on the scaled value), then as format_fixed_trimmed writes it.
std::string rounded_fixed_text(double v, int decimals);

// `v` rounded to `decimals` decimals (at most 9) with halves towards +inf
// (floor(v * 10^decimals + 0.5)), digits made from the rounded integer so
// no binary fraction shows; trailing zeros dropped, never "-0". Values too
// large for that integer give their whole part. Non-finite values give "0".
std::string half_up_fixed_text(double v, int decimals);

// "%.*g" with `significant` digits, without the locale.
std::string general_text(double v, int significant);

// Whole numbers below 1e15 in plain digits, any other value as "%.*g" with
// `significant` digits. Non-finite values give "0"; -0.0 gives "0" unless
// `zero` keeps its sign.
std::string whole_or_general_text(double v, int significant, NegativeZero zero = NegativeZero::unsigned_zero);

// The shortest text that reads back as exactly `v`, in whichever of fixed
// and exponent notation is shorter (std::to_chars without a format).
// Non-finite values give "inf", "-inf" or "nan"; -0.0 gives "-0".
std::string shortest_text(double v);

// The shortest "%.*g" text (precision 1..17) that reads back as the same
// double; "0" for either zero and for values that are not finite.
std::string format_number_g(double x);

// The fixed-point text with the fewest decimals that reads back as exactly the
// same double; the shortest exact "%g" form only below 1e-6, from 1e16 up, or
// when no fixed text reproduces the value. Zero (also -0), infinities and NaN
// give "0".
std::string format_number(double x);
// format_number's text appended to `out`, without a string of its own.
void append_number(std::string& out, double x);
// Whether `text` is what format_number writes for the number it reads as,
// told from the text alone: an optional "-", a whole part of at most nine
// digits without leading zeros, and at most six decimals not ending in 0
// ("0" itself, never "-0"). False also for some texts that are in that form
// ("1e3" is not looked at).
bool is_number_form(std::string_view text);

// The shortest text that reads back as exactly `v`: whole numbers below
// 1e21 in plain digits, others with the fewest significant digits (in "%g"
// form) that round-trip. Zero (also -0) and non-finite values give "0".
std::string shortest_exact_text(double v);

// The double that `v` written with `decimals` decimals reads back as (the
// decimal rounding of "%.*f", halves to even on the exact binary value).
// Values that cannot be written come back unchanged.
double round_to_decimals(double v, int decimals);

}  // namespace svgscene
