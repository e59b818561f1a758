#pragma once
// Internals shared by the filter kernels: the float image every node reads
// and writes, the evaluation context, and row-band parallelism.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include "gfx/filter/image_filter.h"

namespace gfx {

// Premultiplied RGBA floats over `rect` (layer pixels), row-major.
struct FilterImage {
  IRect rect;
  IRect valid;  // where the content is defined (inside rect)
  std::vector<float> px;

  FilterImage() = default;
  explicit FilterImage(const IRect& r) : rect(r), valid(r), px(static_cast<size_t>(r.area()) * 4, 0.f) {}
  int width() const { return rect.width(); }
  int height() const { return rect.height(); }
  // Pixel at layer coordinates (no bounds check).
  float* at(int x, int y) { return px.data() + (static_cast<size_t>(y - rect.top) * width() + (x - rect.left)) * 4; }
  const float* at(int x, int y) const {
    return px.data() + (static_cast<size_t>(y - rect.top) * width() + (x - rect.left)) * 4;
  }
  float* row(int y) { return at(rect.left, y); }
  const float* row(int y) const { return at(rect.left, y); }
};

struct FilterEval {
  Matrix layer;  // local units -> layer pixels (scale and translation)
  IRect rect;    // evaluation area
  double scale_x() const { return std::fabs(layer.sx); }
  double scale_y() const { return std::fabs(layer.sy); }
  // A local-space vector in layer pixels.
  Point vec(double dx, double dy) const { return {layer.sx * dx, layer.sy * dy}; }
  IRect cropRect(const Rect& r) const { return IRect::RoundOut(layer.mapRect(r)); }
};

// Runs fn(y0, y1) over bands of rows [0, rows) split across cores when the
// work is large enough to pay for the threads.
void ForBands(int rows, int64_t work_per_row, const std::function<void(int, int)>& fn);

inline float Clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

// Unpremultiplied copy of one pixel (rgb divided by alpha).
inline void Unpremul(const float* p, float out[4]) {
  const float a = p[3];
  if (a <= 0.f) {
    out[0] = out[1] = out[2] = out[3] = 0.f;
    return;
  }
  const float inv = 1.f / a;
  out[0] = Clamp01(p[0] * inv);
  out[1] = Clamp01(p[1] * inv);
  out[2] = Clamp01(p[2] * inv);
  out[3] = Clamp01(a);
}

inline void Premul(const float u[4], float* out) {
  const float a = Clamp01(u[3]);
  out[0] = Clamp01(u[0]) * a;
  out[1] = Clamp01(u[1]) * a;
  out[2] = Clamp01(u[2]) * a;
  out[3] = a;
}

// Box-blur passes (the SVG approximation of a Gaussian: three box passes per
// axis) of the whole image, transparent outside it.
void BoxBlurImage(FilterImage& img, double sigma_x, double sigma_y);
// The shifted copy of `src` into `dst` (same rect), transparent where it came
// from outside src.valid.
void OffsetImage(const FilterImage& src, int dx, int dy, FilterImage& dst);
// Box sizes of the three passes for a deviation in pixels: returns d (0 for no blur).
int BoxBlurSize(double sigma);

}  // namespace gfx
