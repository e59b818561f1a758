// The stylising effects: duotone recolouring, film grain and a halftone
// screen, evaluated per pixel at pixel centres of the layer.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "gfx/filter/filter_image.h"

namespace gfx {

namespace {

// Measured up from the floor, so -0.25 gives 0.75 and the halftone cells continue unbroken across
// zero.
inline float Fract(double v) { return static_cast<float>(v - std::floor(v)); }
// e0 must be below e1; equal edges would divide by zero.
inline float SmoothStep(float e0, float e1, float x) {
  const float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

class StylizeFilter final : public ImageFilter {
 public:
  StylizeFilter(StylizeKind kind, const StylizeParams& p, ImageFilterPtr in)
      : ImageFilter({std::move(in)}, nullptr), kind_(kind), p_(p) {}
  double reach(const Matrix&) const override { return 0; }
  // Each pixel depends on the input pixel at the same place, so the valid area carries over
  // unchanged.
  IRect validArea(const FilterEval&, const std::vector<const FilterImage*>& in) const override {
    return in[0]->valid;
  }
  void compute(const FilterEval&, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    const FilterImage& src = *in[0];
    auto rgb = [](Color c, float out3[3]) {
      out3[0] = ColorGetR(c) / 255.f;
      out3[1] = ColorGetG(c) / 255.f;
      out3[2] = ColorGetB(c) / 255.f;
    };
    float shadow[3], highlight[3], ink[3];
    rgb(p_.shadow, shadow);
    rgb(p_.highlight, highlight);
    rgb(p_.ink, ink);
    const float amount = static_cast<float>(std::clamp(p_.amount, 0.0, 1.0));
    const double seed = p_.seed;
    // A cell below one pixel is raised to 1, which also rules out a division by zero.
    const double cell = std::max(1.0, p_.cell);
    const double ang = p_.angle_deg * 3.141592653589793 / 180.0;
    const double dirx = std::cos(ang), diry = std::sin(ang);
    const IRect r = out.rect;
    const StylizeKind kind = kind_;
    ForBands(r.height(), r.width() * 4, [&](int y0, int y1) {
      for (int yy = y0; yy < y1; ++yy) {
        const int y = r.top + yy;
        for (int x = r.left; x < r.right; ++x) {
          const float* c = src.at(x, y);
          float* o = out.at(x, y);
          // Transparent pixels are left untouched in out, and the division by alpha below needs
          // this.
          if (c[3] <= 0) continue;
          const float a = c[3];
          const float u[3] = {c[0] / a, c[1] / a, c[2] / a};
          // The weights add up to 1, so white gives 1 and black 0, taken from the straight colour.
          const float l = 0.2126f * u[0] + 0.7152f * u[1] + 0.0722f * u[2];
          const double px = x + 0.5, py = y + 0.5;
          switch (kind) {
            case StylizeKind::kDuotone:
              for (int k = 0; k < 3; ++k) o[k] = Clamp01(shadow[k] + (highlight[k] - shadow[k]) * l) * a;
              o[3] = a;
              break;
            case StylizeKind::kGrain: {
              // A hash of position and seed: the same pixel and seed repeat the same grain. One n
              // shared by the three channels makes the grain grey.
              const float n = Fract(std::sin((px + seed) * 12.9898 + (py + 1.7 * seed) * 78.233) * 43758.5453);
              for (int k = 0; k < 3; ++k) o[k] = Clamp01(u[k] + (n - 0.5f) * amount) * a;
              o[3] = a;
              break;
            }
            case StylizeKind::kHalftone: {
              const double rx = px * dirx + py * diry, ry = -px * diry + py * dirx;
              const float gx = Fract(rx / cell) - 0.5f, gy = Fract(ry / cell) - 0.5f;
              // Distance from the cell's centre: 0 there, 1 at the middle of a side, about 1.41 at
              // a corner.
              const float d = 2 * std::sqrt(gx * gx + gy * gy);
              // The square root makes the dot's area follow darkness: luma 0.75 gives radius 0.5,
              // a quarter of the full dot's area.
              const float radius = std::sqrt(Clamp01(1 - l));
              const float coverage = 1 - SmoothStep(radius - 0.12f, radius + 0.12f, d);
              const float oa = a * coverage;
              // Ink is the one colour written; between the dots the result is transparent.
              for (int k = 0; k < 3; ++k) o[k] = ink[k] * oa;
              o[3] = oa;
              break;
            }
          }
        }
      }
    });
  }

 private:
  StylizeKind kind_;
  StylizeParams p_;
};

}  // namespace

namespace ImageFilters {

ImageFilterPtr Stylize(StylizeKind kind, const StylizeParams& params, ImageFilterPtr input) {
  return std::make_shared<StylizeFilter>(kind, params, std::move(input));
}

}  // namespace ImageFilters

}  // namespace gfx
