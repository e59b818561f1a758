#pragma once
// The result of measuring one line of text: grapheme boxes, advance and
// vertical metrics.
#include <cstdint>
#include <vector>

namespace svgscene {

struct GraphemeBox {
  std::uint64_t start = 0;  // byte offsets into the UTF-8 text, end exclusive
  std::uint64_t end = 0;
  double x0 = 0;  // left and right edge along the baseline
  double x1 = 0;
};

struct MeasuredText {
  std::vector<GraphemeBox> graphemes;  // text order
  double advance = 0;
  double ascent = 0;   // negative: above the baseline
  double descent = 0;  // positive: below the baseline
};

// One width per grapheme (x1 - x0), in order.
std::vector<double> measured_advances(const MeasuredText& m);
// The first grapheme's start, then every grapheme's end; {0} without graphemes.
std::vector<std::uint64_t> measured_boundaries(const MeasuredText& m);

}  // namespace svgscene
