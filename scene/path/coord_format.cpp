#include "scene/path/coord_format.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "scene/core/number_text.h"
#include "scene/path/number_format.h"

namespace svgscene {

namespace {

// c rounded to `decimals` places as "%.*f" rounds it, read back as a double.
// The buffer holds the fixed text of any finite double (up to 309 integer
// digits), so huge coordinates are rounded, never cut short.
std::string rounded_point(double x, double y, int decimals) {
  std::string s = std::isfinite(x) ? format_number(round_to_decimals(x, decimals)) : "0";
  s += ',';
  s += std::isfinite(y) ? format_number(round_to_decimals(y, decimals)) : "0";
  return s;
}

}  // namespace

// Path data is most of a large drawing, so the common case of a coordinate
// text is done in integers:
// - below 1e6 the scaled value c * 1e5 is within 2e-5 of the exact product,
//   so unless its fraction lies within 1e-3 of one half (a possible tie,
//   which is left to the exact conversion) rounding it to the nearest whole
//   number rounds as "%.5f" does;
// - the rounded text has at most 11 significant digits, so it is the
//   shortest text of the double it reads back as, and format_number would
//   write it again without trailing zeros; a coordinate that rounds to zero
//   is written "0", never "-0".
char* write_coord_5_short(char* out, double c) {
  if (!std::isfinite(c)) {
    *out = '0';
    return out + 1;
  }
  const double mag = std::fabs(c);
  if (mag >= 1e6) return nullptr;
  const double scaled = mag * 1e5;
  const double whole = std::floor(scaled);
  const double frac = scaled - whole;
  if (std::fabs(frac - 0.5) <= 1e-3) return nullptr;
  const std::uint64_t q = static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
  if (q == 0) {
    *out = '0';
    return out + 1;
  }
  char buf[16];
  char* p = buf + sizeof buf;
  std::uint64_t decimals = q % 100000;
  std::uint64_t units = q / 100000;
  int places = 5;
  while (decimals != 0 && decimals % 10 == 0) {
    decimals /= 10;
    --places;
  }
  if (decimals != 0) {
    for (int k = 0; k < places; ++k) {
      *--p = static_cast<char>('0' + decimals % 10);
      decimals /= 10;
    }
    *--p = '.';
  }
  do {
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units != 0);
  if (c < 0) *--p = '-';
  const std::size_t n = static_cast<std::size_t>(buf + sizeof buf - p);
  std::memcpy(out, p, n);
  return out + n;
}

void append_coord_5(std::string& out, double c) {
  char buf[kShortCoordText];
  if (const char* end = write_coord_5_short(buf, c)) out.append(buf, static_cast<std::size_t>(end - buf));
  else out += format_number(round_to_decimals(c, 5));
}

std::string format_point_5(double x, double y) {
  std::string s;
  append_point_5(s, x, y);
  return s;
}

void append_point_5(std::string& out, double x, double y) {
  append_coord_5(out, x);
  out.push_back(',');
  append_coord_5(out, y);
}

std::string format_point_3(double x, double y) { return rounded_point(x, y, 3); }

std::string stroke_number_text(double x) { return shortest_exact_text(x); }

std::string format_rounded_number(double x) {
  double r = std::floor(x * 1000 + 0.5) / 1000;
  if (r == 0) r = 0;  // -0 -> 0
  return stroke_number_text(r);
}

}  // namespace svgscene
