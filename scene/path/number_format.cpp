#include "scene/path/number_format.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace svgscene {

namespace {

// Formats v in the given form and precision (as printf "%.*f" / "%.*g" in the
// C locale) and reports whether the text reads back as exactly v.
bool try_form(double v, std::chars_format form, int precision, char* buf, std::size_t cap,
              std::size_t& len) {
  const auto res = std::to_chars(buf, buf + cap, v, form, precision);
  if (res.ec != std::errc()) return false;
  len = static_cast<std::size_t>(res.ptr - buf);
  double back = 0;
  const auto rd = std::from_chars(buf, res.ptr, back);
  return rd.ec == std::errc() && rd.ptr == res.ptr && back == v;
}

}  // namespace

std::string format_number(double x) {
  if (x == 0 || !std::isfinite(x)) return "0";
  char buf[48];
  std::size_t len = 0;
  const double mag = std::fabs(x);
  if (mag >= 1e-6 && mag < 1e16) {
    // The shortest fixed text that reads back has the fewest decimals that
    // do, which is what trying 0, 1, 2 ... decimals finds, in one call.
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    if (res.ec == std::errc()) {
      const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
      const std::size_t point = text.find('.');
      if (point == std::string_view::npos || text.size() - point - 1 <= 17) return std::string(text);
    }
  }
  for (int precision = 1; precision <= 17; ++precision)
    if (try_form(x, std::chars_format::general, precision, buf, sizeof buf, len)) return {buf, len};
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 17);
  return {buf, static_cast<std::size_t>(res.ptr - buf)};
}

std::string matrix_text(const Mat3& m) {
  std::string s = "matrix(";
  const double v[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  for (int i = 0; i < 6; ++i) {
    if (i) s += ',';
    s += format_number(v[i]);
  }
  s += ')';
  return s;
}

}  // namespace svgscene
