/*
 * Turns a pixel's value into a fade coverage and applies it along rows of premultiplied RGBA8.
 * Each row function reads a value with blend_if_value, maps it with blend_if_coverage, then scales
 * the row or pulls a blended row back toward its saved backdrop.
 */
#include "photodoc/composite/blend_if.h"

#include <algorithm>

namespace photodoc {

float blend_if_coverage(float v, const BlendIfRange& range) {
  const float la = range.lowA / 255.f, lb = range.lowB / 255.f, ha = range.highA / 255.f, hb = range.highB / 255.f;
  float c = 1.f;
  if (v < la) {
    c = 0.f;
  } else if (v < lb) {
    // With lowA 0 and lowB 51, v = 0.1 gives 0.1 / 0.2 = 0.5.
    c = (v - la) / std::max(lb - la, 1e-4f);
  }
  float h = 1.f;
  if (v > hb) {
    h = 0.f;
  } else if (v > ha) {
    h = (hb - v) / std::max(hb - ha, 1e-4f);
  }
  return c * h;
}

float blend_if_value(const std::uint8_t* px, std::int32_t channel) {
  const float a = px[3] / 255.f;
  // A transparent pixel has no colour to divide out, so it counts as value 0.
  if (a <= 0.f) return 0.f;
  const float r = px[0] / 255.f / a, g = px[1] / 255.f / a, b = px[2] / 255.f / a;
  float v;
  switch (channel) {
    case 1: v = r; break;
    case 2: v = g; break;
    case 3: v = b; break;
    default: v = 0.299f * r + 0.587f * g + 0.114f * b; break;
  }
  return std::clamp(v, 0.f, 1.f);
}

void blend_if_self_row(std::uint8_t* rgba, std::size_t n, const BlendIfRange& range, std::int32_t channel) {
  for (std::size_t i = 0; i < n; ++i, rgba += 4) {
    const float cov = blend_if_coverage(blend_if_value(rgba, channel), range);
    // Full coverage changes nothing, so the bytes stay exactly as they were.
    if (cov >= 1.f) continue;
    for (int k = 0; k < 4; ++k) rgba[k] = static_cast<std::uint8_t>(rgba[k] * cov + 0.5f);
  }
}

void blend_if_under_row(std::uint8_t* blended, const std::uint8_t* before, std::size_t n, const BlendIfRange& range,
                        std::int32_t channel) {
  for (std::size_t i = 0; i < n; ++i, blended += 4, before += 4) {
    const float cov = blend_if_coverage(blend_if_value(before, channel), range);
    if (cov >= 1.f) continue;
    for (int k = 0; k < 4; ++k) {
      const float v = before[k] + (static_cast<float>(blended[k]) - before[k]) * cov;
      blended[k] = static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.f, 255.f));
    }
  }
}

}  // namespace photodoc
