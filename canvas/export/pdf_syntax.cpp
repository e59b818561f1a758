/*
 * Finds where PDF tokens and values begin and end by moving a position through the text, without
 * building objects. The space and token skippers carry everything else: the value skipper uses
 * them to find the end of a value, the dictionary reader alternates names with skipped values, and
 * the lookup searches its list. Results are views into the caller's text, so that text must
 * outlive them.
 */
#include "canvas/export/pdf_syntax.h"

#include <charconv>

namespace svgexport {
namespace {

bool pdf_delimiter(char c) {
  return is_pdf_space(c) || c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' ||
         c == ']' || c == '{' || c == '}';
}

// A comment is passed up to its line end, which the next round takes as white space.
std::size_t pdf_skip_space(std::string_view t, std::size_t p) {
  while (p < t.size()) {
    if (is_pdf_space(t[p])) {
      ++p;
    } else if (t[p] == '%') {
      while (p < t.size() && t[p] != '\n' && t[p] != '\r') ++p;
    } else {
      break;
    }
  }
  return p;
}

// Returns p unchanged when it stands on a delimiter or at the end; callers see that as an empty
// token.
std::size_t pdf_skip_token(std::string_view t, std::size_t p) {
  while (p < t.size() && !pdf_delimiter(t[p])) ++p;
  return p;
}

bool all_digits(std::string_view s) {
  // An empty token must not pass for a number, or a missing generation would look like one.
  if (s.empty()) return false;
  for (char c : s)
    if (!is_ascii_digit(c)) return false;
  return true;
}

// Nested containers are followed with an explicit depth count, so hostile
// nesting cannot exhaust the stack.
std::size_t pdf_skip_simple_or_nested(std::string_view t, std::size_t p) {
  int depth = 0;
  // A plain value ends after one pass with depth 0; a container keeps the loop going until its
  // closing mark. For "[1 [2 3] 4]" depth runs 1, 2, 1, 0.
  do {
    p = pdf_skip_space(t, p);
    if (p >= t.size()) return std::string_view::npos;
    const char c = t[p];
    if (c == '(') {
      // Unescaped parentheses nest within a string, so "(a(b)c)" ends at the last one.
      int nest = 1;
      ++p;
      while (p < t.size() && nest > 0) {
        if (t[p] == '\\') {
          // The escaped character goes with its backslash, so "\)" does not close the string.
          p += 2;
          continue;
        }
        if (t[p] == '(') ++nest;
        else if (t[p] == ')') --nest;
        ++p;
      }
      if (nest > 0) return std::string_view::npos;
      p = std::min(p, t.size());
    } else if (c == '<' && p + 1 < t.size() && t[p + 1] == '<') {
      ++depth;
      p += 2;
      continue;
    } else if (c == '>' && p + 1 < t.size() && t[p + 1] == '>') {
      if (depth == 0) return std::string_view::npos;
      --depth;
      p += 2;
    } else if (c == '<') {
      const std::size_t gt = t.find('>', p + 1);
      if (gt == std::string_view::npos) return gt;
      p = gt + 1;
    } else if (c == '[') {
      ++depth;
      ++p;
      continue;
    } else if (c == ']') {
      if (depth == 0) return std::string_view::npos;
      --depth;
      ++p;
    } else if (c == '/') {
      p = pdf_skip_token(t, p + 1);
    } else if (c == ')' || c == '>' || c == '{' || c == '}') {
      return std::string_view::npos;
    } else {
      // A whole number at the top level needs a look two tokens ahead: "12 0 R" ends after the R,
      // while "12 0 obj" ends after 12. Within a container the parts can be passed one by one,
      // since only the closing mark matters there.
      const std::size_t end = pdf_skip_token(t, p);
      // "N G R" is one value.
      if (depth == 0 && all_digits(t.substr(p, end - p))) {
        const std::size_t g0 = pdf_skip_space(t, end);
        const std::size_t g1 = pdf_skip_token(t, g0);
        const std::size_t r0 = pdf_skip_space(t, g1);
        const std::size_t r1 = pdf_skip_token(t, r0);
        if (g1 > g0 && all_digits(t.substr(g0, g1 - g0)) && t.substr(r0, r1 - r0) == "R") return r1;
      }
      p = end;
    }
  } while (depth > 0);
  return p;
}

}  // namespace

std::size_t pdf_skip_value(std::string_view text, std::size_t pos) { return pdf_skip_simple_or_nested(text, pos); }

// "<< /Length 12 0 R /Filter /FlateDecode >>" gives "/Length" with "12 0 R" and "/Filter" with
// "/FlateDecode". A key that is not a name, or a value that cannot be read, as in "<< /A >>",
// discards the entries already found; text that just ends keeps them.
std::vector<std::pair<std::string_view, std::string_view>> pdf_dict_entries(std::string_view dict) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  std::size_t p = pdf_skip_space(dict, 0);
  if (dict.substr(p, 2) != "<<") return out;
  p += 2;
  while (true) {
    p = pdf_skip_space(dict, p);
    if (p >= dict.size() || dict.substr(p, 2) == ">>") break;
    if (dict[p] != '/') return {};
    const std::size_t key_end = pdf_skip_token(dict, p + 1);
    const std::string_view key = dict.substr(p, key_end - p);
    const std::size_t value_start = pdf_skip_space(dict, key_end);
    const std::size_t value_end = pdf_skip_value(dict, value_start);
    if (value_end == std::string_view::npos) return {};
    out.emplace_back(key, dict.substr(value_start, value_end - value_start));
    p = value_end;
  }
  return out;
}

std::optional<std::string_view> pdf_dict_get(std::string_view dict, std::string_view key) {
  // The dictionary is read anew on each call, and the first of two equal keys wins.
  for (const auto& [k, v] : pdf_dict_entries(dict))
    if (k == key) return v;
  return std::nullopt;
}

std::optional<std::int32_t> pdf_reference(std::string_view value) {
  std::size_t p = pdf_skip_space(value, 0);
  const std::size_t end = pdf_skip_token(value, p);
  if (!all_digits(value.substr(p, end - p))) return std::nullopt;
  std::int32_t n = 0;
  const auto r = std::from_chars(value.data() + p, value.data() + end, n);
  // A number too large for 32 bits makes from_chars fail and reads as no reference.
  if (r.ec != std::errc()) return std::nullopt;
  const std::size_t g0 = pdf_skip_space(value, end);
  const std::size_t g1 = pdf_skip_token(value, g0);
  const std::size_t r0 = pdf_skip_space(value, g1);
  const std::size_t r1 = pdf_skip_token(value, r0);
  if (g1 == g0 || !all_digits(value.substr(g0, g1 - g0)) || value.substr(r0, r1 - r0) != "R") return std::nullopt;
  return n;
}

}  // namespace svgexport
