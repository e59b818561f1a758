#pragma once
// Shared pieces of the area-text tests: a synthetic measurer and frame
// settings with the automatic line height.
#include <cmath>
#include <string>
#include <vector>

#include "scene/text/area/area_layout.h"
#include "scene/text/char_styles.h"

namespace svgscene::area_test {

// Code points by the lenient rule the layout uses.
inline std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t p = 0; p < s.size(); p += utf8_sequence_length(s, p)) ++n;
  return n;
}

// Every code point is half an em wide.
inline AreaMeasureFn half_em_measure() {
  return [](const std::string& s, const AreaFont& f) { return static_cast<double>(code_points(s)) * f.size / 2; };
}

inline AreaAttrs attrs_of(double size) {
  AreaAttrs a;
  a.font_family = "DejaVu Sans";
  a.font_size = size;
  a.leading = std::round(size * 1.2 * 100) / 100;
  a.leading_auto = true;
  return a;
}

inline std::vector<std::string> line_texts(const AreaReflow& r) {
  std::vector<std::string> out;
  for (const AreaLine& l : r.lines) out.push_back(l.text);
  return out;
}

}  // namespace svgscene::area_test
