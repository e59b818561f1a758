// Diffuse and specular lighting of the input's alpha surface by a distant,
// point or spot light. Surface normals use the Sobel kernels of the SVG
// lighting model, with the reduced kernels at the edges and corners of the
// input.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "gfx/filter/filter_image.h"

namespace gfx {

namespace {

struct Vec3 {
  double x, y, z;
};
// Scales v to unit length. A zero-length or NaN input comes back as the zero vector instead of
// dividing by zero, and a zero light vector then makes the diffuse dot product 0.
inline Vec3 Normalize(Vec3 v) {
  const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(l > 0)) return {0, 0, 0};
  return {v.x / l, v.y / l, v.z / l};
}
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Width, in cosine units, of the soft edge of a spot light's cone.
constexpr double kConeEdge = 0.016;

// One class serves both models; specular_ picks the branch at the end of each pixel. compute()
// derives a normal from the alpha neighbours, then a unit vector towards the light and the light's
// colour there, and combines the three.
class LightingFilter final : public ImageFilter {
 public:
  LightingFilter(bool specular, const Light& light, Color color, double surface, double k, double shininess,
                 ImageFilterPtr in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop),
        specular_(specular),
        light_(light),
        color_(color),
        surface_(surface),
        k_(k),
        shininess_(shininess) {}
  // A normal reads one pixel on each side, so a margin of 2 covers the kernel with a pixel to
  // spare.
  double reach(const Matrix&) const override { return 2; }
  void compute(const FilterEval& ev, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    const FilterImage& src = *in[0];
    // The border of b is where the reduced kernels apply, so alpha beyond it is not read. Pixels
    // of out outside b are left as they were.
    const IRect b = (src.valid.isEmpty() ? src.rect : src.valid).intersect(out.rect);
    if (b.isEmpty()) return;
    // Light geometry in layer pixels.
    const Point lp = ev.layer.mapXY(light_.location.x, light_.location.y);
    const Point tp = ev.layer.mapXY(light_.target.x, light_.target.y);
    // Heights have no axis of their own in the layer, so z takes the geometric mean of the two
    // scales: 2 and 8 give 4.
    const double zscale = std::sqrt(ev.scale_x() * ev.scale_y());
    const Vec3 loc{lp.x, lp.y, light_.location.z * zscale};
    const Vec3 tgt{tp.x, tp.y, light_.target.z * zscale};
    const Vec3 distant = Normalize({light_.direction.x, light_.direction.y, light_.direction.z});
    const Vec3 spot_dir = Normalize({tgt.x - loc.x, tgt.y - loc.y, tgt.z - loc.z});
    const double cos_cone = std::cos(std::clamp(std::fabs(light_.cutoff_deg), 0.0, 180.0) * 3.141592653589793 / 180);
    const bool has_cone = std::fabs(light_.cutoff_deg) < 180;
    const double lr = ColorGetR(color_) / 255.0, lg = ColorGetG(color_) / 255.0, lb = ColorGetB(color_) / 255.0;
    const double ss = surface_;
    auto A = [&](int x, int y) { return static_cast<double>(src.at(x, y)[3]); };

    ForBands(b.height(), b.width() * 12, [&](int y0, int y1) {
      for (int yy = y0; yy < y1; ++yy) {
        const int y = b.top + yy;
        const bool up = y > b.top, down = y + 1 < b.bottom;
        for (int x = b.left; x < b.right; ++x) {
          const bool left = x > b.left, right = x + 1 < b.right;
          // Row weights 1 2 1 (both neighbours) or 2 1; a central difference
          // counts half. FACTOR = hfactor * 2 / (sum of weights).
          auto col_diff = [&](int yv) {
            // A missing neighbour is replaced by the pixel itself, which turns the central
            // difference into a one-sided one.
            const double l = left ? A(x - 1, yv) : A(x, yv);
            const double r = right ? A(x + 1, yv) : A(x, yv);
            return r - l;
          };
          auto row_diff = [&](int xv) {
            const double t = up ? A(xv, y - 1) : A(xv, y);
            const double d = down ? A(xv, y + 1) : A(xv, y);
            return d - t;
          };
          double nx = 0, ny = 0;
          if (left || right) {
            double sum = 2 * col_diff(y), wsum = 2;
            if (up) sum += col_diff(y - 1), wsum += 1;
            if (down) sum += col_diff(y + 1), wsum += 1;
            const double hf = (left && right) ? 0.5 : 1.0;
            // With surface scale 1 and alpha rising 0.1 per pixel in x, the interior gives 0.5 *
            // 2/4 * 0.8 = 0.2 and a corner 1 * 2/3 * 0.3 = 0.2, so the slope does not jump at the
            // border.
            nx = -ss * hf * (2 / wsum) * sum;
          }
          if (up || down) {
            double sum = 2 * row_diff(x), wsum = 2;
            if (left) sum += row_diff(x - 1), wsum += 1;
            if (right) sum += row_diff(x + 1), wsum += 1;
            const double vf = (up && down) ? 0.5 : 1.0;
            ny = -ss * vf * (2 / wsum) * sum;
          }
          const Vec3 n = Normalize({nx, ny, 1});
          const double z = ss * A(x, y);
          Vec3 l;
          double cr = lr, cg = lg, cb = lb;
          if (light_.kind == Light::Kind::kDistant) {
            l = distant;
          } else {
            l = Normalize({loc.x - x, loc.y - y, loc.z - z});
            if (light_.kind == Light::Kind::kSpot) {
              // Cosine of the angle between the spot's axis and the ray from the light to this
              // pixel: 1 on the axis, 0 at a right angle.
              const double minus_ls = -Dot(l, spot_dir);
              if (minus_ls <= 0 || (has_cone && minus_ls < cos_cone)) {
                cr = cg = cb = 0;
              } else {
                // With cos_cone 0.5, a cosine of 0.508 lies halfway up the ramp and is halved;
                // from 0.516 on the power stands alone.
                double f = std::pow(minus_ls, light_.falloff);
                // A narrow ramp inside the cone's edge keeps it from aliasing.
                if (has_cone && minus_ls < cos_cone + kConeEdge) f *= (minus_ls - cos_cone) / kConeEdge;
                cr *= f, cg *= f, cb *= f;
              }
            }
          }
          float* o = out.at(x, y);
          if (!specular_) {
            // A surface turned away from the light gives a negative product, cut to 0. Diffuse
            // output is opaque, so unlit pixels are black and not transparent.
            const double k = std::max(0.0, k_ * Dot(n, l));
            o[0] = Clamp01(static_cast<float>(k * cr));
            o[1] = Clamp01(static_cast<float>(k * cg));
            o[2] = Clamp01(static_cast<float>(k * cb));
            o[3] = 1.f;
          } else {
            // Halfway vector between the light and a viewer at (0, 0, 1). A light straight from
            // behind sums to zero and gives no highlight.
            const Vec3 h = Normalize({l.x, l.y, l.z + 1});
            const double nh = std::max(0.0, Dot(n, h));
            const double k = k_ * std::pow(nh, shininess_);
            const float r = Clamp01(static_cast<float>(k * cr)), g = Clamp01(static_cast<float>(k * cg)),
                        bl = Clamp01(static_cast<float>(k * cb));
            // Colour taken as premultiplied under the brightest component.
            o[0] = r;
            o[1] = g;
            o[2] = bl;
            // Taking the largest component as alpha keeps each colour at or below it, and an unlit
            // pixel becomes fully transparent.
            o[3] = std::max({r, g, bl});
          }
        }
      }
    });
  }

 private:
  bool specular_;
  Light light_;
  Color color_;
  double surface_, k_, shininess_;
};

double Finite(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

namespace ImageFilters {

ImageFilterPtr DiffuseLighting(const Light& light, Color color, double surface_scale, double kd, ImageFilterPtr input,
                               const Rect* crop) {
  return std::make_shared<LightingFilter>(false, light, color, Finite(surface_scale, 1), Finite(kd, 1), 1,
                                          std::move(input), crop);
}

ImageFilterPtr SpecularLighting(const Light& light, Color color, double surface_scale, double ks, double shininess,
                                ImageFilterPtr input, const Rect* crop) {
  // The specular exponent is kept in 1..128 as the lighting model asks.
  return std::make_shared<LightingFilter>(true, light, color, Finite(surface_scale, 1), Finite(ks, 1),
                                          std::clamp(Finite(shininess, 1), 1.0, 128.0), std::move(input), crop);
}

}  // namespace ImageFilters

}  // namespace gfx
