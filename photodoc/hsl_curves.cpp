/*
 * Converts between sampled curve tables with their control points and one little-endian byte
 * block: a 12-byte header, 1536 floats, then 12 bytes per point. The encoder and the decoder each
 * spell out these offsets, so a change of layout has to be made in both.
 */
#include "photodoc/hsl_curves.h"

#include <algorithm>
#include <cstring>

#include "photodoc/color_lookup.h"

namespace photodoc {

std::vector<std::uint8_t> encode_hsl_curves(const float* tables, const HslCurvePoint* points, std::size_t count) {
  std::vector<std::uint8_t> out;
  if (!tables) return out;
  const std::size_t p = points ? std::min<std::size_t>(count, 65535) : 0;
  out.reserve(kHslCurvesHeaderBytes + 12 * p);
  out.insert(out.end(), {'H', 'S', 'L', 'C'});
  put_u16_le(out, 1);
  put_u16_le(out, 6);
  put_u16_le(out, 256);
  put_u16_le(out, static_cast<std::uint16_t>(p));
  for (std::size_t i = 0; i < kHslCurveValues; ++i) put_float_le(out, tables[i]);
  for (std::size_t i = 0; i < p; ++i) {
    put_u16_le(out, static_cast<std::uint16_t>(points[i].curve));
    // Two filler bytes put x at offset 4 of the record, where the decoder reads it.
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
      get_u16_le(bytes + 4) != 1 || get_u16_le(bytes + 6) != 6 || get_u16_le(bytes + 8) != 256) {
    return false;
  }
  for (std::size_t i = 0; i < kHslCurveValues; ++i) tables[i] = get_float_le(bytes + 12 + 4 * i);
  if (points) {
    points->clear();
    // The stored count is capped by the whole records present: a length of 6190 leaves 34 bytes,
    // so at most 2 points are read.
    const std::size_t n = std::min<std::size_t>(get_u16_le(bytes + 10), (length - kHslCurvesHeaderBytes) / 12);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = bytes + kHslCurvesHeaderBytes + 12 * i;
      points->push_back({static_cast<std::int16_t>(get_u16_le(p)), get_float_le(p + 4), get_float_le(p + 8)});
    }
  }
  return true;
}

}  // namespace photodoc
