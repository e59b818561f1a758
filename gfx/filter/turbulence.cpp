// Perlin turbulence and fractal noise, following the reference algorithm
// of the SVG filter model (lattice set-up from the seed, 2-D noise per
// octave, optional stitching), evaluated at pixel centres in local units.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "gfx/filter/filter_image.h"
#include "gfx/filter/turbulence.h"

namespace gfx {

namespace {

constexpr int kBSize = 0x100;
constexpr int kBM = 0xff;
// Added to coordinates before truncation to keep them positive. As a multiple of kBSize it leaves
// the masked lattice index unchanged.
constexpr int kPerlinN = 0x1000;
constexpr long kRandM = 2147483647;  // 2^31 - 1
constexpr long kRandA = 16807;       // 7^5; primitive root of m
constexpr long kRandQ = 127773;      // m / a
constexpr long kRandR = 2836;        // m % a

// Brings the seed into 1..kRandM - 1: 0 becomes 1 and -5 becomes 6. A state of 0 or kRandM would
// make Random() return kRandM for ever.
long Setup(long seed) {
  if (seed <= 0) seed = -(seed % (kRandM - 1)) + 1;
  if (seed > kRandM - 1) seed = kRandM - 1;
  return seed;
}

// Computes kRandA * seed mod kRandM by splitting the product, so the intermediates fit in 32 bits
// where long is that narrow. For seed 1 the result is 16807.
long Random(long seed) {
  long result = kRandA * (seed % kRandQ) - kRandR * (seed / kRandQ);
  if (result <= 0) result += kRandM;
  return result;
}

inline double SCurve(double t) { return t * t * (3. - 2. * t); }
inline double noiseLerp(double t, double a, double b) { return a + t * (b - a); }

}  // namespace

// Draws the gradients of the four channels first and the shuffle after, from one random sequence.
// Changing the order or number of draws changes the pattern a seed produces.
TurbulenceLattice::TurbulenceLattice(double seed_value) {
  // The seed is truncated towards zero before the lattice set-up.
  long seed = Setup(static_cast<long>(std::clamp(seed_value, -2147483647.0, 2147483647.0)));
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < kBSize; ++i) {
      lattice[i] = i;
      for (int j = 0; j < 2; ++j) {
        seed = Random(seed);
        // Maps the draw to -1 up to just under 1: a remainder of 0 gives -1, 511 gives 255/256.
        gradient[k][i][j] = static_cast<double>((seed % (kBSize + kBSize)) - kBSize) / kBSize;
      }
      const double s = std::sqrt(gradient[k][i][0] * gradient[k][i][0] + gradient[k][i][1] * gradient[k][i][1]);
      if (s > 0) {
        gradient[k][i][0] /= s;
        gradient[k][i][1] /= s;
      }
    }
  }
  // Shuffles the table by swaps, so it stays a permutation of 0..255.
  for (int i = kBSize - 1; i > 0; --i) {
    const int k = lattice[i];
    seed = Random(seed);
    const int j = static_cast<int>(seed % kBSize);
    lattice[i] = lattice[j];
    lattice[j] = k;
  }
  // Repeats the start of both tables past kBSize. Noise2() indexes with a table value plus a
  // masked row, up to 255 + 255 = 510, without masking again.
  for (int i = 0; i < kBSize + 2; ++i) {
    lattice[kBSize + i] = lattice[i];
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 2; ++j) gradient[k][kBSize + i][j] = gradient[k][i][j];
  }
}

namespace {

struct StitchInfo {
  int width, height, wrap_x, wrap_y;
};

// Gradient noise at one point: each of the four surrounding lattice corners contributes the dot
// product of its gradient with the offset from that corner, blended by SCurve weights. The result
// is 0 on the lattice points themselves.
double Noise2(const TurbulenceLattice& t, int channel, double vx, double vy, const StitchInfo* stitch) {
  // For vx = -0.25, tt is 4095.75, so the cell is 255 and the offset 0.75; truncating -0.25 itself
  // would round the wrong way.
  double tt = vx + kPerlinN;
  int bx0 = static_cast<int>(tt) & kBM;
  int bx1 = (bx0 + 1) & kBM;
  const double rx0 = tt - static_cast<int>(tt);
  const double rx1 = rx0 - 1.0;
  tt = vy + kPerlinN;
  int by0 = static_cast<int>(tt) & kBM;
  int by1 = (by0 + 1) & kBM;
  const double ry0 = tt - static_cast<int>(tt);
  const double ry1 = ry0 - 1.0;
  if (stitch) {
    if (bx0 >= stitch->wrap_x) bx0 -= stitch->width;
    if (bx1 >= stitch->wrap_x) bx1 -= stitch->width;
    if (by0 >= stitch->wrap_y) by0 -= stitch->height;
    if (by1 >= stitch->wrap_y) by1 -= stitch->height;
  }
  bx0 &= kBM;
  bx1 &= kBM;
  by0 &= kBM;
  by1 &= kBM;
  const int i = t.lattice[bx0];
  const int j = t.lattice[bx1];
  const int b00 = t.lattice[i + by0];
  const int b10 = t.lattice[j + by0];
  const int b01 = t.lattice[i + by1];
  const int b11 = t.lattice[j + by1];
  const double sx = SCurve(rx0);
  const double sy = SCurve(ry0);
  const double* q = t.gradient[channel][b00];
  double u = rx0 * q[0] + ry0 * q[1];
  q = t.gradient[channel][b10];
  double v = rx1 * q[0] + ry0 * q[1];
  const double a = noiseLerp(sx, u, v);
  q = t.gradient[channel][b01];
  u = rx0 * q[0] + ry1 * q[1];
  q = t.gradient[channel][b11];
  v = rx1 * q[0] + ry1 * q[1];
  const double b = noiseLerp(sx, u, v);
  return noiseLerp(sy, a, b);
}

}  // namespace

double TurbulenceAt(const TurbulenceLattice& t, int channel, double px, double py, double base_fx, double base_fy,
                    int octaves, bool fractal_sum, bool do_stitch, double tile_x, double tile_y, double tile_w,
                    double tile_h) {
  StitchInfo st{};
  StitchInfo* stitch = nullptr;
  if (do_stitch) {
    // Adjust the base frequencies so the tile holds a whole number of cycles.
    if (base_fx != 0.0) {
      // Picks the nearer frequency by ratio. A tile 100 wide at 0.024 holds 2.4 cycles; lo is 0.02
      // and hi 0.03, and 1.2 < 1.25 selects 0.02. A lo of 0 would stop the noise varying, so hi is
      // taken.
      const double lo = std::floor(tile_w * base_fx) / tile_w;
      const double hi = std::ceil(tile_w * base_fx) / tile_w;
      base_fx = (lo != 0 && base_fx / lo < hi / base_fx) ? lo : hi;
    }
    if (base_fy != 0.0) {
      const double lo = std::floor(tile_h * base_fy) / tile_h;
      const double hi = std::ceil(tile_h * base_fy) / tile_h;
      base_fy = (lo != 0 && base_fy / lo < hi / base_fy) ? lo : hi;
    }
    stitch = &st;
    st.width = static_cast<int>(tile_w * base_fx + 0.5);
    st.wrap_x = static_cast<int>(tile_x * base_fx + kPerlinN + st.width);
    st.height = static_cast<int>(tile_h * base_fy + 0.5);
    st.wrap_y = static_cast<int>(tile_y * base_fy + kPerlinN + st.height);
  }
  double sum = 0;
  double vx = px * base_fx, vy = py * base_fy;
  double ratio = 1.0;
  // Each octave doubles the frequency and halves the weight: 1, 1/2, 1/4. With no octaves the sum
  // is 0.
  for (int n = 0; n < octaves; ++n) {
    if (fractal_sum)
      sum += Noise2(t, channel, vx, vy, stitch) / ratio;
    else
      sum += std::fabs(Noise2(t, channel, vx, vy, stitch)) / ratio;
    vx *= 2;
    vy *= 2;
    ratio *= 2;
    if (stitch) {
      // Update stitch values; subtracting PerlinN before the multiplication
      // and adding it afterward simplifies to subtracting it once.
      st.width *= 2;
      st.wrap_x = 2 * st.wrap_x - kPerlinN;
      st.height *= 2;
      st.wrap_y = 2 * st.wrap_y - kPerlinN;
    }
  }
  return sum;
}

namespace {

class NoiseFilter final : public ImageFilter {
 public:
  NoiseFilter(NoiseType type, double fx, double fy, int octaves, double seed, int sw, int sh, const Rect* crop)
      : ImageFilter({}, crop),
        type_(type),
        fx_(fx),
        fy_(fy),
        octaves_(octaves),
        sw_(sw),
        sh_(sh),
        lattice_(std::make_shared<TurbulenceLattice>(seed)) {}
  double reach(const Matrix&) const override { return 0; }
  void compute(const FilterEval& ev, const std::vector<const FilterImage*>&, FilterImage& out) const override {
    const IRect area = crop() ? ev.cropRect(*crop()).intersect(out.rect) : out.rect;
    if (area.isEmpty()) return;
    // A matrix without an inverse leaves out untouched.
    const auto inv = ev.layer.invert();
    if (!inv) return;
    const bool stitch = sw_ > 0 && sh_ > 0 && crop();
    const double tx = crop() ? crop()->left : 0, ty = crop() ? crop()->top : 0;
    const bool fractal = type_ == NoiseType::kFractalNoise;
    const TurbulenceLattice& lat = *lattice_;
    ForBands(area.height(), static_cast<int64_t>(area.width()) * octaves_ * 16, [&](int y0, int y1) {
      for (int yy = y0; yy < y1; ++yy) {
        const int y = area.top + yy;
        for (int x = area.left; x < area.right; ++x) {
          // Mapping back to local units makes the pattern scale and move with the layer.
          const Point p = inv->mapXY(x + 0.5, y + 0.5);
          float u[4];
          for (int c = 0; c < 4; ++c) {
            double v = TurbulenceAt(lat, c, p.x, p.y, fx_, fy_, octaves_, fractal, stitch, tx, ty, sw_, sh_);
            // Moves the signed sum around the middle: 0 becomes 0.5. The clamp below cuts what
            // falls outside 0..1.
            if (fractal) v = (v + 1) / 2;
            u[c] = Clamp01(static_cast<float>(v));
          }
          Premul(u, out.at(x, y));
        }
      }
    });
  }

 private:
  NoiseType type_;
  double fx_, fy_;
  int octaves_;
  int sw_, sh_;
  // Built once in the constructor and just read afterwards, so the bands can share it.
  std::shared_ptr<const TurbulenceLattice> lattice_;
};

}  // namespace

namespace ImageFilters {

ImageFilterPtr Noise(NoiseType type, double fx, double fy, int octaves, double seed, int stitch_w, int stitch_h,
                     const Rect* crop) {
  // The negated comparisons also reject NaN.
  if (!(fx >= 0) || !(fy >= 0) || !std::isfinite(fx) || !std::isfinite(fy)) return nullptr;
  // The lattice set-up casts the seed to an integer, and NaN has no integer value.
  if (!std::isfinite(seed)) seed = 0;
  octaves = std::clamp(octaves, 0, kMaxTurbulenceOctaves);
  return std::make_shared<NoiseFilter>(type, fx, fy, octaves, seed, stitch_w, stitch_h, crop);
}

}  // namespace ImageFilters

}  // namespace gfx
