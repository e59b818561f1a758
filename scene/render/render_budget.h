#pragma once
// The pixel budget of one render: drawing cost and memory grow with the
// image's area (a 16000 x 16000 render took 1 GB and 18 s), so whoever makes
// an image for the scene renderer to draw into refuses sizes above it with
// the reason this gives, instead of allocating and working for minutes.
#include <cstdint>
#include <string>

namespace svgscene {

// 8192 x 8192 pixels (256 MiB of premultiplied ARGB32).
inline constexpr std::int64_t kMaxRenderPixels = std::int64_t{8192} * 8192;

// Empty when a w x h render is within the budget, else the reason:
// "<w>x<h> is <n> pixels, above the budget of 67108864 pixels per render".
inline std::string render_size_refusal(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return std::to_string(width) + "x" + std::to_string(height) + " is an empty image";
  if (width > kMaxRenderPixels / height)
    return std::to_string(width) + "x" + std::to_string(height) + " is " +
           (height > 0 && width > INT64_MAX / height ? std::string("too many") : std::to_string(width * height)) +
           " pixels, above the budget of " + std::to_string(kMaxRenderPixels) + " pixels per render";
  return {};
}

}  // namespace svgscene
