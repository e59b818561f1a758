/*
 * Trims and case-maps ASCII text: the trims share one loop and differ only in the character test
 * they hand it, while the helpers that return a string work on a copy.
 */
#include "scene/core/text_chars.h"

namespace svgscene {

namespace {

// The result is a view into the caller's characters and must not outlive them. Text made up wholly
// of matching characters becomes empty in the first loop.
template <class Pred>
std::string_view trim_where(std::string_view s, Pred pred) {
  while (!s.empty() && pred(s.front())) s.remove_prefix(1);
  while (!s.empty() && pred(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string_view trim_ascii_space(std::string_view text) { return trim_where(text, is_ascii_space); }

std::string_view trim_blank(std::string_view text) { return trim_where(text, is_blank); }

std::string_view trim_space_tab(std::string_view text) {
  return trim_where(text, [](char c) { return c == ' ' || c == '\t'; });
}

std::string trim_whitespace(std::string_view text) { return std::string(trim_ascii_space(text)); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = ascii_lower_char(ch);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = ascii_upper_char(ch);
  return out;
}

std::string trim_lower(std::string_view text) { return ascii_lower(trim_ascii_space(text)); }

}  // namespace svgscene
