#include "scene/core/number_text.h"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>
#include <string>

namespace svgscene {

namespace {

bool number_text_digit(char c) { return c >= '0' && c <= '9'; }

bool number_text_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The powers of ten that doubles hold exactly.
constexpr double kPow10Exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

bool exact_small_decimal(const char* first, const char* last, double& out) {
  std::uint64_t m = 0;
  int significant = 0;
  int exponent = 0;
  bool point = false;
  const char* p = first;
  for (; p != last; ++p) {
    const char c = *p;
    if (c == '.') {
      point = true;
      continue;
    }
    if (!number_text_digit(c)) break;
    if (m != 0 || c != '0') {
      if (++significant > 19) return false;
      m = m * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (point) --exponent;
  }
  if (p != last) {
    // An exponent: "e", an optional sign and digits.
    if (*p != 'e' && *p != 'E') return false;
    ++p;
    bool negative = false;
    if (p != last && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int e = 0;
    for (; p != last; ++p) {
      if (!number_text_digit(*p) || e > 1000) return false;
      e = e * 10 + (*p - '0');
    }
    exponent += negative ? -e : e;
  }
  if (m == 0) {
    out = 0.0;
    return true;
  }
  if (m > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
  const double d = static_cast<double>(m);
  out = exponent >= 0 ? d * kPow10Exact[exponent] : d / kPow10Exact[-exponent];
  return true;
}

std::size_t scan_decimal(std::string_view s, double& value, bool* out_of_range) {
  if (out_of_range) *out_of_range = false;
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  const std::size_t mantissa = i;
  std::size_t digits = 0;
  // The significant digits as an integer while they fit (see
  // exact_small_decimal), gathered on the way.
  std::uint64_t m = 0;
  int significant = 0;
  int scale = 0;
  auto take = [&](char c) {
    if (m == 0 && c == '0') return;
    if (++significant <= 19) m = m * 10 + static_cast<std::uint64_t>(c - '0');
  };
  while (i < s.size() && number_text_digit(s[i])) take(s[i++]), ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && number_text_digit(s[i])) take(s[i++]), ++digits, --scale;
  }
  if (digits == 0) return 0;
  bool negative_exponent = false;
  bool exponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) negative_exponent = s[j++] == '-';
    if (j < s.size() && number_text_digit(s[j])) {
      while (j < s.size() && number_text_digit(s[j])) ++j;
      i = j;
      exponent = true;
    } else {
      negative_exponent = false;  // "2e" and "2e+" end before the letter
    }
  }
  double v = 0;
  if (!exponent && significant <= 19 && m <= (std::uint64_t{1} << 53) && scale >= -22) {
    // Most numbers: an exact integer over an exact power of ten, one rounding.
    v = static_cast<double>(m);
    if (scale < 0) v /= kPow10Exact[-scale];
    value = neg ? -v : v;
    return i;
  }
  if (exponent && exact_small_decimal(s.data() + mantissa, s.data() + i, v)) {
    value = neg ? -v : v;
    return i;
  }
  const auto r = std::from_chars(s.data() + mantissa, s.data() + i, v, std::chars_format::general);
  if (out_of_range) *out_of_range = r.ec == std::errc::result_out_of_range;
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

std::size_t scan_finite_decimal(std::string_view s, double& value) {
  double v = 0;
  const std::size_t used = scan_decimal(s, v);
  if (used == 0 || !std::isfinite(v)) return 0;
  value = v;
  return used;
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

namespace {

// Room for the widest double in fixed notation with 17 decimals.
constexpr std::size_t kNumberTextRoom = 400;

void drop_fraction_zeros(std::string& s) {
  if (s.find('.') == std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
}

int clamp_decimals(int decimals) { return decimals < 0 ? 0 : decimals > 17 ? 17 : decimals; }

// The "%.*g" text of v with `precision` digits and whether it reads back as v.
bool general_round_trips(double v, int precision, char* buf, std::size_t cap, std::size_t& len) {
  const auto res = std::to_chars(buf, buf + cap, v, std::chars_format::general, precision);
  if (res.ec != std::errc()) return false;
  len = static_cast<std::size_t>(res.ptr - buf);
  double back = 0;
  const auto rd = std::from_chars(buf, res.ptr, back);
  return rd.ec == std::errc() && rd.ptr == res.ptr && back == v;
}

// The fewest "%g" digits that read back as v, 17 when none does.
std::string shortest_general(double v) {
  char buf[48];
  std::size_t len = 0;
  for (int precision = 1; precision <= 17; ++precision)
    if (general_round_trips(v, precision, buf, sizeof buf, len)) return {buf, len};
  return general_text(v, 17);
}

}  // namespace

std::string fixed_text(double v, int decimals) {
  char buf[kNumberTextRoom];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, clamp_decimals(decimals));
  return r.ec == std::errc{} ? std::string(buf, r.ptr) : std::string("0");
}

std::string format_fixed_trimmed(double v, int decimals, NegativeZero zero) {
  if (!std::isfinite(v)) return "0";
  std::string s = fixed_text(v, decimals);
  drop_fraction_zeros(s);
  if (s.empty() || (s == "-0" && zero == NegativeZero::unsigned_zero)) return "0";
  return s;
}

std::string rounded_fixed_text(double v, int decimals) {
  const double scale = std::pow(10.0, clamp_decimals(decimals));
  return format_fixed_trimmed(std::round(v * scale) / scale, decimals);
}

std::string half_up_fixed_text(double v, int decimals) {
  if (!std::isfinite(v)) return "0";
  if (decimals < 0) decimals = 0;
  if (decimals > 9) decimals = 9;
  unsigned long long unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  const double scaled = std::floor(v * static_cast<double>(unit) + 0.5);
  // Beyond the 64-bit range the digits are meaningless anyway; keep the
  // whole part instead of invoking an undefined conversion.
  if (!(std::fabs(scaled) < 9.2e18)) return fixed_text(std::floor(v), 0);
  const long long a = static_cast<long long>(scaled);
  if (a == 0) return "0";
  const unsigned long long m = a < 0 ? static_cast<unsigned long long>(-(a + 1)) + 1 : static_cast<unsigned long long>(a);
  char buf[32];
  std::string out;
  if (a < 0) out += '-';
  const auto res = std::to_chars(buf, buf + sizeof buf, m / unit);
  out.append(buf, res.ptr);
  unsigned long long rem = m % unit;
  if (rem != 0) {
    char frac[9];
    for (int i = decimals - 1; i >= 0; --i) {
      frac[i] = static_cast<char>('0' + rem % 10);
      rem /= 10;
    }
    int len = decimals;
    while (len > 0 && frac[len - 1] == '0') --len;
    out += '.';
    out.append(frac, static_cast<std::size_t>(len));
  }
  return out;
}

std::string general_text(double v, int significant) {
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, significant);
  return r.ec == std::errc{} ? std::string(buf, r.ptr) : std::string("0");
}

std::string whole_or_general_text(double v, int significant, NegativeZero zero) {
  if (!std::isfinite(v)) return "0";
  if (v == 0 && zero == NegativeZero::unsigned_zero) return "0";
  if (v == std::floor(v) && std::fabs(v) < 1e15) return fixed_text(v, 0);
  return general_text(v, significant);
}

std::string shortest_text(double v) {
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return r.ec == std::errc{} ? std::string(buf, r.ptr) : std::string("0");
}

std::string format_number_g(double x) {
  if (x == 0 || !std::isfinite(x)) return "0";
  return shortest_general(x);
}

namespace {

// Room for the sign, nine whole digits, the point and six decimals.
constexpr std::size_t kFewDecimalsRoom = 32;

// The fixed text of `x` with the fewest decimals that reads back as `x`, for
// magnitudes from 1e-6 to below 1e9 and at most six decimals (nearly every
// coordinate an edit writes); false otherwise. For k = 0, 1, 2 ... the only
// k-decimal number that can read back as `x` is round(x * 10^k) / 10^k: such
// numbers lie 10^-k apart, farther than the width of the interval of reals
// that round to `x` (under 1.2e-7 below 1e9). It reads back as `x` exactly
// when that quotient, computed in doubles (which rounds the exact quotient to
// nearest, as reading the text does), is `x`.
std::size_t few_decimals_chars(double x, char* buf) {
  static constexpr double kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  const double mag = std::fabs(x);
  if (!(mag >= 1e-6 && mag < 1e9)) return 0;
  for (int k = 0; k <= 6; ++k) {
    // Rounded to a whole number as nearbyint does (the product is below
    // 2^52, where adding and taking away 2^52 rounds it in the current
    // mode), without a call.
    const double scaled = (mag * kPow10[k] + 0x1p52) - 0x1p52;
    if (scaled / kPow10[k] != mag) continue;
    const auto n = static_cast<std::uint64_t>(scaled);
    const auto unit = static_cast<std::uint64_t>(kPow10[k]);
    char* p = buf;
    if (x < 0) *p++ = '-';
    p = std::to_chars(p, buf + kFewDecimalsRoom, n / unit).ptr;
    if (k > 0) {
      *p++ = '.';
      std::uint64_t rem = n % unit;
      for (int i = k - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + rem % 10);
        rem /= 10;
      }
      p += k;
    }
    return static_cast<std::size_t>(p - buf);
  }
  return 0;
}

}  // namespace

std::string format_number(double x) {
  if (x == 0 || !std::isfinite(x)) return "0";
  const double mag = std::fabs(x);
  char fast[kFewDecimalsRoom];
  if (const std::size_t n = few_decimals_chars(x, fast); n != 0) return std::string(fast, n);
  if (mag >= 1e-6 && mag < 1e16) {
    // The shortest fixed text that reads back has the fewest decimals that
    // do, which is what trying 0, 1, 2 ... decimals finds, in one call.
    char buf[48];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    if (res.ec == std::errc()) {
      const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
      const std::size_t point = text.find('.');
      if (point == std::string_view::npos || text.size() - point - 1 <= 17) return std::string(text);
    }
  }
  return shortest_general(x);
}

void append_number(std::string& out, double x) {
  char fast[kFewDecimalsRoom];
  if (x != 0 && std::isfinite(x)) {
    if (const std::size_t n = few_decimals_chars(x, fast); n != 0) {
      out.append(fast, n);
      return;
    }
  }
  out += format_number(x);
}

// Such a text has the fewest decimals that read back as its value (two texts
// 1e-6 or more apart cannot read as one double below 1e9), which is what
// format_number picks, and it writes those digits as they stand.
bool is_number_form(std::string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  const std::size_t whole = i;
  while (i < text.size() && number_text_digit(text[i])) ++i;
  const std::size_t whole_digits = i - whole;
  if (whole_digits == 0 || whole_digits > 9) return false;
  if (whole_digits > 1 && text[whole] == '0') return false;
  if (i == text.size()) return !(text[whole] == '0' && negative);  // "-0" is written "0"
  if (text[i] != '.') return false;
  const std::size_t point = i++;
  while (i < text.size() && number_text_digit(text[i])) ++i;
  const std::size_t decimals = i - point - 1;
  return i == text.size() && decimals >= 1 && decimals <= 6 && text.back() != '0';
}

std::string shortest_exact_text(double v) {
  if (v == 0 || !std::isfinite(v)) return "0";
  if (std::fabs(v) < 1e21 && std::trunc(v) == v) return fixed_text(v, 0);
  return shortest_general(v);
}

double round_to_decimals(double v, int decimals) {
  char buf[kNumberTextRoom];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, clamp_decimals(decimals));
  if (res.ec != std::errc()) return v;
  double back = v;
  std::from_chars(buf, res.ptr, back);
  return back;
}

}  // namespace svgscene
