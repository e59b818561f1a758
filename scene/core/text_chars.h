#pragma once
// Character classes and small text helpers for attribute values, style
// declarations and the JSON texts of the commands. ASCII only and independent
// of the process locale, unlike <cctype>. Blanks without form feed and
// vertical tab (space, tab, CR, LF) are is_blank in geometry.h.
#include <string>
#include <string_view>

namespace svgscene {

// Blanks are space, tab, carriage return and line feed.
inline bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }
// Space, tab, line feed, vertical tab, form feed and carriage return: the
// white space of C's isspace in the "C" locale.
inline bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// is_ascii_space or a comma: what separates the numbers of a list.
inline bool is_space_or_comma(char c) { return is_ascii_space(c) || c == ','; }
// Space, tab, CR, LF or a straight quote: what may trail an id inside url( ).
inline bool is_blank_or_quote(char c) { return is_blank(c) || c == '"' || c == '\''; }

inline char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char ascii_upper_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The value of a hexadecimal digit of either case; -1 for any other character.
inline int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text without leading and trailing is_ascii_space characters.
std::string_view trim_ascii_space(std::string_view text);
// The text without leading and trailing blanks (space, tab, CR, LF).
std::string_view trim_blank(std::string_view text);
// The text without leading and trailing spaces and tabs.
std::string_view trim_space_tab(std::string_view text);

// A copy without leading and trailing is_ascii_space characters.
std::string trim_whitespace(std::string_view text);
// ASCII lower-casing and upper-casing; other bytes are kept.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
// trim_whitespace followed by ascii_lower.
std::string trim_lower(std::string_view text);

}  // namespace svgscene
