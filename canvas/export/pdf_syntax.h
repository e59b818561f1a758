#pragma once
// Small readers of PDF object syntax for the CMYK rewrite: white space,
// values of dictionaries as raw text, indirect references. They read the
// simple files the PDF writer produces; anything they do not understand
// reads as absent.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace svgexport {

// NUL, tab, line feed, form feed, carriage return and space.
constexpr bool is_pdf_space(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
// White space in the sense of the regular expressions "\s" the file layout
// is described with (ASCII only): space, tab, line feed, vertical tab, form
// feed and carriage return.
constexpr bool is_regex_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// After one value (number, name, string, array, dictionary, "N G R"
// reference, keyword) that starts at or after `pos` (white space and
// comments first skipped); npos when none can be read.
std::size_t pdf_skip_value(std::string_view text, std::size_t pos);

// The top-level entries of the dictionary that starts at the first "<<" of
// `dict` (leading white space allowed): each key (with its "/") and the raw
// text of its value, in order. Empty when it is not a dictionary.
std::vector<std::pair<std::string_view, std::string_view>> pdf_dict_entries(std::string_view dict);

// The raw value of `key` ("/Resources") in the dictionary, or none.
std::optional<std::string_view> pdf_dict_get(std::string_view dict, std::string_view key);

// The object number of a value written "N 0 R", or none.
std::optional<std::int32_t> pdf_reference(std::string_view value);

}  // namespace svgexport
