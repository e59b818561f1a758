#include "scene/path/coord_format.h"

#include <charconv>
#include <cmath>

#include "scene/core/number_text.h"
#include "scene/path/number_format.h"

namespace svgscene {

namespace {

// c rounded to `decimals` places as "%.*f" rounds it, read back as a double.
// The buffer holds the fixed text of any finite double (up to 309 integer
// digits), so huge coordinates are rounded, never cut short.
double round_decimals(double c, int decimals) {
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, c, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return c;
  double back = c;
  std::from_chars(buf, res.ptr, back);
  return back;
}

std::string rounded_point(double x, double y, int decimals) {
  std::string s = std::isfinite(x) ? format_number(round_decimals(x, decimals)) : "0";
  s += ',';
  s += std::isfinite(y) ? format_number(round_decimals(y, decimals)) : "0";
  return s;
}

}  // namespace

std::string format_point_5(double x, double y) { return rounded_point(x, y, 5); }

std::string format_point_3(double x, double y) { return rounded_point(x, y, 3); }

std::string stroke_number_text(double x) { return shortest_exact_text(x); }

std::string format_rounded_number(double x) {
  double r = std::floor(x * 1000 + 0.5) / 1000;
  if (r == 0) r = 0;  // -0 -> 0
  return stroke_number_text(r);
}

}  // namespace svgscene
