#pragma once
// Number and point texts of edited path data.
//
// Path edits round what they write so that rewritten `d` text stays short and
// a repeated edit writes the same text again: the editable path form rounds
// points to five decimals, Smooth Paths to three, and fitted curves (and the
// freehand stroke builders) round to thousandths and write whole numbers
// without a decimal point.
#include <cstddef>
#include <string>

namespace svgscene {

// "x,y", each coordinate rounded to five decimals and then written by
// format_number. A coordinate that is not finite is written "0"; one that
// rounds to zero is written "0", never "-0".
std::string format_point_5(double x, double y);
// Appends format_point_5's text to `out`.
void append_point_5(std::string& out, double x, double y);
// Appends the text of one coordinate of format_point_5.
void append_coord_5(std::string& out, double c);
// Writes append_coord_5's text at `out` (at most kShortCoordText bytes) and
// returns its end when integer arithmetic gives it: a coordinate below 1e6
// in magnitude that does not lie next to a rounding tie, or one that is not
// finite. Otherwise writes nothing and returns nullptr.
inline constexpr std::size_t kShortCoordText = 16;
char* write_coord_5_short(char* out, double c);

// As format_point_5 with three decimals.
std::string format_point_3(double x, double y);

// floor(x * 1000 + 0.5) / 1000 (halves round up), written by
// stroke_number_text.
std::string format_rounded_number(double x);

// The text of the numbers the stroke builders write: "0" for zero and for
// values that are not finite; whole numbers below 1e21 in full without a
// point; anything else in the shortest "%g" text that reads back exactly
// (so 0.00001 becomes 1e-05).
std::string stroke_number_text(double x);

}  // namespace svgscene
