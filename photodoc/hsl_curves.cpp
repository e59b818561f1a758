#include "photodoc/hsl_curves.h"

#include <algorithm>
#include <cstring>

#include "photodoc/color_lookup.h"

namespace photodoc {

namespace {
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
float f32(const std::uint8_t* p) {
  const std::uint32_t bits = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                             (std::uint32_t{p[3]} << 24);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
}  // namespace

std::vector<std::uint8_t> encode_hsl_curves(const float* tables, const HslCurvePoint* points, std::size_t count) {
  std::vector<std::uint8_t> out;
  if (!tables) return out;
  const std::size_t p = points ? std::min<std::size_t>(count, 65535) : 0;
  out.reserve(kHslCurvesHeaderBytes + 12 * p);
  out.insert(out.end(), {'H', 'S', 'L', 'C'});
  put_u16(out, 1);
  put_u16(out, 6);
  put_u16(out, 256);
  put_u16(out, static_cast<std::uint16_t>(p));
  for (std::size_t i = 0; i < kHslCurveValues; ++i) put_float_le(out, tables[i]);
  for (std::size_t i = 0; i < p; ++i) {
    put_u16(out, static_cast<std::uint16_t>(points[i].curve));
    out.push_back(0);
    out.push_back(0);
    put_float_le(out, points[i].x);
    put_float_le(out, points[i].y);
  }
  return out;
}

bool decode_hsl_curves(const std::uint8_t* bytes, std::size_t length, float* tables,
                       std::vector<HslCurvePoint>* points) {
  if (!bytes || !tables || length < kHslCurvesHeaderBytes || std::memcmp(bytes, "HSLC", 4) != 0 ||
      u16(bytes + 4) != 1 || u16(bytes + 6) != 6 || u16(bytes + 8) != 256) {
    return false;
  }
  for (std::size_t i = 0; i < kHslCurveValues; ++i) tables[i] = f32(bytes + 12 + 4 * i);
  if (points) {
    points->clear();
    const std::size_t n = std::min<std::size_t>(u16(bytes + 10), (length - kHslCurvesHeaderBytes) / 12);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = bytes + kHslCurvesHeaderBytes + 12 * i;
      points->push_back({static_cast<std::int16_t>(u16(p)), f32(p + 4), f32(p + 8)});
    }
  }
  return true;
}

}  // namespace photodoc
