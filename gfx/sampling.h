#pragma once
// How images are sampled when drawn scaled or transformed.

namespace gfx {

enum class FilterMode { kNearest, kLinear };

struct SamplingOptions {
  FilterMode filter = FilterMode::kNearest;
  // High-quality cubic resampling (the Mitchell filter in the Skia model; the
  // cairo back end uses its "good" filter, a box-filtered downscale with
  // bilinear upscaling, which is the closest it offers).
  bool cubic = false;

  static constexpr SamplingOptions Nearest() { return {FilterMode::kNearest, false}; }
  static constexpr SamplingOptions Linear() { return {FilterMode::kLinear, false}; }
  static constexpr SamplingOptions CubicMitchell() { return {FilterMode::kLinear, true}; }
  constexpr bool operator==(const SamplingOptions&) const = default;
};

// How a shader extends outside its [0, 1] gradient range or its tile.
enum class TileMode { kClamp, kRepeat, kMirror, kDecal };

}  // namespace gfx
