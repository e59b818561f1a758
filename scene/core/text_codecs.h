#pragma once
// Small byte-oriented codecs shared by the text engine.
#include <string>
#include <string_view>
#include <vector>

namespace svgscene {

// The text with character references (decimal "&#65;", hexadecimal "&#x41;")
// and the five predefined entities replaced. Anything not recognised, a
// reference to code point 0 or beyond U+10FFFF included, stays as written.
std::string decode_entities(std::string_view text);

// Appends a code point as UTF-8 (one to four bytes); values above U+10FFFF
// append nothing.
void append_utf8(std::string& out, char32_t cp);

// "&", "<" and ">" as "&amp;", "&lt;" and "&gt;"; quotes and every other
// byte pass unchanged (text content, not attribute values).
std::string escape_xml_text(std::string_view text);

// The text escaped for the inside of a JSON string: the double quote, the
// backslash, tab, line feed and carriage return; every other byte passes,
// other control characters included, because read_json_string has no
// four-digit escapes to read them back. (The paint reports' json_escape
// writes those as "\u00XX" for outside JSON readers.)
std::string text_json_escape(std::string_view text);

// The decoded content of the JSON string whose opening quote is at `pos`.
// On success `pos` points after the closing quote; on failure the result is
// empty and `pos` is unchanged. A backslash before t, r, n, '"', '/' or '\'
// gives that escape; before any other character, that character.
std::string read_json_string(std::string_view text, std::size_t& pos, bool& ok);

// Standard alphabet with "=" padding.
std::string base64_encode(std::string_view bytes);
// Blanks, tabs, line breaks and "=" are skipped wherever they appear, leftover
// bits at the end are dropped; any other character outside the alphabet fails
// (and `out` is left empty).
bool base64_decode(std::string_view text, std::string& out);

// Six decimals with trailing zeros and a trailing point removed; zero,
// negative zero, infinities and NaN give "0".
std::string format_number_6(double x);

// The caret positions of a line of text: before each character and after the
// last.
struct TextMetrics {
  double top = 0;
  double height = 0;
  std::vector<double> caretX;
};

// caretX is the start x followed by the running sums of the advances.
TextMetrics metrics_from_advances(const std::vector<double>& advances, double start_x, double top, double height);

}  // namespace svgscene
