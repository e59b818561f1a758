#include "scene/core/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace svgscene {

namespace {

bool number_text_digit(char c) { return c >= '0' && c <= '9'; }

bool number_text_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::size_t scan_decimal(std::string_view s, double& value) {
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  const std::size_t mantissa = i;
  std::size_t digits = 0;
  while (i < s.size() && number_text_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && number_text_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  bool negative_exponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) negative_exponent = s[j++] == '-';
    if (j < s.size() && number_text_digit(s[j])) {
      while (j < s.size() && number_text_digit(s[j])) ++j;
      i = j;
    } else {
      negative_exponent = false;  // "2e" and "2e+" end before the letter
    }
  }
  double v = 0;
  const auto r = std::from_chars(s.data() + mantissa, s.data() + i, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone out of range; only a large negative
    // exponent can make a non-zero mantissa too small.
    v = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (r.ec != std::errc{}) {
    return 0;
  }
  value = neg ? -v : v;
  return i;
}

double leading_decimal(std::string_view s, double fallback) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  double v = 0;
  return scan_decimal(s.substr(i), v) > 0 ? v : fallback;
}

std::optional<double> leading_number(std::string_view text, std::size_t* consumed) {
  std::size_t i = 0;
  while (i < text.size() && number_text_space(text[i])) ++i;
  double v = 0;
  const std::size_t n = scan_decimal(text.substr(i), v);
  if (n == 0) return std::nullopt;
  if (consumed) *consumed = i + n;
  return v;
}

std::vector<double> parse_leading_numbers(std::string_view text) {
  std::vector<double> out;
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && (number_text_space(text[pos]) || text[pos] == ',')) ++pos;
    if (pos >= text.size()) break;
    std::size_t used = 0;
    auto v = leading_number(text.substr(pos), &used);
    if (!v) break;
    out.push_back(*v);
    pos += used;
  }
  return out;
}

std::string format_fixed_trimmed(double v, int decimals) {
  if (!std::isfinite(v)) return "0";
  if (decimals < 0) decimals = 0;
  if (decimals > 17) decimals = 17;
  char buf[400];  // the widest double in fixed notation with 17 decimals fits
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s = r.ec == std::errc{} ? std::string(buf, r.ptr) : std::string("0");
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0" || s.empty()) return "0";
  return s;
}

std::string shortest_exact_text(double v) {
  if (v == 0 || !std::isfinite(v)) return "0";
  char buf[64];
  if (std::fabs(v) < 1e21 && std::trunc(v) == v) {
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
    return std::string(buf, r.ptr);
  }
  for (int precision = 1; precision <= 17; ++precision) {
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
    if (r.ec != std::errc{}) continue;
    double back = 0;
    const auto p = std::from_chars(buf, r.ptr, back);
    if (p.ec == std::errc{} && p.ptr == r.ptr && back == v) return std::string(buf, r.ptr);
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
  return std::string(buf, r.ptr);
}

}  // namespace svgscene
