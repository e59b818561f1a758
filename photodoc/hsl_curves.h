#pragma once
// The parameter block of an HSL-curves layer ("HSLC", version 1): the six
// sampled curve tables (6 × 256 floats; table 0 hue shift, 1 to 5 gains) and
// the control points the curve panel redraws from.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace photodoc {

struct HslCurvePoint {
  std::int16_t curve = 0;  // 0..5
  float x = 0;
  float y = 0;
};

inline constexpr std::size_t kHslCurveValues = 6 * 256;
inline constexpr std::size_t kHslCurvesHeaderBytes = 6156;

// Empty without tables; at most 65535 points are kept.
std::vector<std::uint8_t> encode_hsl_curves(const float* tables, const HslCurvePoint* points, std::size_t count);
// Fills the 1536 table values and, when given, the whole points the block
// holds. False (nothing written) for a short or foreign block.
bool decode_hsl_curves(const std::uint8_t* bytes, std::size_t length, float* tables,
                       std::vector<HslCurvePoint>* points);

}  // namespace photodoc
