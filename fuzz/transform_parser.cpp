// Transform list reader: parse, write back as matrix text, parse again.
// Finite matrices must survive the round trip exactly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/core/geometry.h"
#include "scene/path/number_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const svgscene::Mat3 m = svgscene::parse_transform(text);
  const std::string written = svgscene::matrix_text(m);
  const svgscene::Mat3 back = svgscene::parse_transform(written);
  const double v[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  bool finite = true;
  for (double x : v) finite = finite && std::isfinite(x);
  if (finite && !(back == m)) __builtin_trap();

  // The shared number scanner on its own: always moves forward or stops.
  std::size_t pos = 0;
  double x = 0;
  while (pos < text.size()) {
    const std::size_t before = pos;
    if (!svgscene::read_number(text, pos, x)) {
      pos = before + 1;
    } else if (pos <= before) {
      __builtin_trap();
    }
  }
  return 0;
}
