/*
 * Joins the six matrix components with commas, putting one before every component except the
 * first.
 */
#include "scene/path/number_format.h"

namespace svgscene {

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
