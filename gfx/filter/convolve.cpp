// Matrix convolution and displacement map.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "gfx/filter/filter_image.h"

namespace gfx {

namespace {

// Maps a coordinate into [lo, hi) by the edge mode; false for transparent.
inline bool EdgeCoord(int v, int lo, int hi, TileMode mode, int* out) {
  if (v >= lo && v < hi) {
    *out = v;
    return true;
  }
  // An empty range has no pixel to map to, and n = 0 would divide by zero below.
  const int n = hi - lo;
  if (n <= 0) return false;
  switch (mode) {
    case TileMode::kClamp: *out = std::clamp(v, lo, hi - 1); return true;
    case TileMode::kRepeat: {
      // The remainder of a negative number is negative in C++, hence the correction: with lo = 0
      // and n = 4, v = -1 gives 3.
      int m = (v - lo) % n;
      *out = lo + (m < 0 ? m + n : m);
      return true;
    }
    case TileMode::kMirror: {
      // One period is the range followed by its reflection, with the edge pixel doubled. With lo =
      // 0 and n = 4, v = 4 gives m = 4 and maps to 3; v = -1 gives m = 7 and maps to 0.
      int m = (v - lo) % (2 * n);
      if (m < 0) m += 2 * n;
      *out = lo + (m < n ? m : 2 * n - 1 - m);
      return true;
    }
    case TileMode::kDecal: return false;
  }
  return false;
}

// Weighted sum of the pixels around each output pixel. The kernel is applied as stored, not
// flipped: entry (cx, cy) weighs the input at (x + cx - tx_, y + cy - ty_), so with w_ = 3 and tx_
// = 1 the columns x - 1 .. x + 1 are read.
class ConvolveFilter final : public ImageFilter {
 public:
  ConvolveFilter(int w, int h, std::vector<double> k, double gain, double bias, int tx, int ty, TileMode edge,
                 bool alpha, ImageFilterPtr in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop),
        w_(w),
        h_(h),
        k_(std::move(k)),
        gain_(gain),
        bias_(bias),
        tx_(tx),
        ty_(ty),
        edge_(edge),
        alpha_(alpha) {}
  // The kernel counts layer pixels, so the layer's scale plays no part; the sum bounds the offsets
  // on both axes.
  double reach(const Matrix&) const override { return w_ + h_ + 2; }
  void compute(const FilterEval&, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    const FilterImage& src0 = *in[0];
    // Without alpha convolution the colour is convolved unpremultiplied.
    FilterImage unpm;
    const FilterImage* src = &src0;
    if (!alpha_) {
      unpm = FilterImage(src0.rect);
      for (size_t i = 0; i < src0.px.size(); i += 4) {
        float u[4];
        Unpremul(&src0.px[i], u);
        std::copy_n(u, 4, &unpm.px[i]);
      }
      src = &unpm;
    }
    // The edge mode extends the defined content rather than the image, so clamping repeats the
    // content's border and not the transparent padding around it.
    const IRect bounds = src0.valid.isEmpty() ? src0.rect : src0.valid;
    const IRect r = out.rect;
    const float gain = static_cast<float>(gain_), bias = static_cast<float>(bias_);
    ForBands(r.height(), static_cast<int64_t>(r.width()) * w_ * h_, [&](int y0, int y1) {
      for (int yy = y0; yy < y1; ++yy) {
        const int y = r.top + yy;
        for (int x = r.left; x < r.right; ++x) {
          double sum[4] = {0, 0, 0, 0};
          for (int cy = 0; cy < h_; ++cy) {
            int sy;
            if (!EdgeCoord(y + cy - ty_, bounds.top, bounds.bottom, edge_, &sy)) continue;
            // `at` checks no bounds, so coordinates outside the image are dropped here.
            if (sy < src->rect.top || sy >= src->rect.bottom) continue;
            for (int cx = 0; cx < w_; ++cx) {
              int sx;
              if (!EdgeCoord(x + cx - tx_, bounds.left, bounds.right, edge_, &sx)) continue;
              if (sx < src->rect.left || sx >= src->rect.right) continue;
              const float* p = src->at(sx, sy);
              const double k = k_[static_cast<size_t>(cy) * w_ + cx];
              sum[0] += k * p[0];
              sum[1] += k * p[1];
              sum[2] += k * p[2];
              if (alpha_) sum[3] += k * p[3];
            }
          }
          float* o = out.at(x, y);
          if (alpha_) {
            // The bias is added to colour and alpha alike; colour is then capped at alpha to stay
            // premultiplied.
            const float a = Clamp01(static_cast<float>(sum[3]) * gain + bias);
            o[3] = a;
            for (int c = 0; c < 3; ++c) o[c] = std::clamp(static_cast<float>(sum[c]) * gain + bias, 0.f, a);
          } else {
            float u[4];
            for (int c = 0; c < 3; ++c) u[c] = Clamp01(static_cast<float>(sum[c]) * gain + bias);
            // Alpha is copied from the same pixel of the input, and the convolved colour is
            // multiplied by it again.
            u[3] = src0.at(x, y)[3];
            Premul(u, o);
          }
        }
      }
    });
  }

 private:
  int w_, h_;
  std::vector<double> k_;
  double gain_, bias_;
  int tx_, ty_;
  TileMode edge_;
  bool alpha_;
};

// Position of the channel within a pixel's four floats.
inline int ChannelIndex(ColorChannel c) {
  switch (c) {
    case ColorChannel::kR: return 0;
    case ColorChannel::kG: return 1;
    case ColorChannel::kB: return 2;
    case ColorChannel::kA: return 3;
  }
  return 3;
}

// Moves pixels of the second input by amounts read from two channels of the first.
class DisplacementFilter final : public ImageFilter {
 public:
  DisplacementFilter(ColorChannel x, ColorChannel y, double scale, ImageFilterPtr disp, ImageFilterPtr color,
                     const Rect* crop)
      : ImageFilter({std::move(disp), std::move(color)}, crop), xc_(x), yc_(y), scale_(scale) {}
  // A channel lies in 0..1 and 0.5 is subtracted from it, so a shift is at most half the scale on
  // each axis: scale 20 in an unscaled layer gives 20 * 2 * 0.5 + 2 = 22.
  double reach(const Matrix& l) const override {
    const double r = std::fabs(scale_) * (std::fabs(l.sx) + std::fabs(l.sy)) * 0.5 + 2;
    return std::isfinite(r) ? r : std::numeric_limits<double>::infinity();
  }
  void compute(const FilterEval& ev, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    const FilterImage& disp = *in[0];
    const FilterImage& color = *in[1];
    const double kx = scale_ * ev.layer.sx, ky = scale_ * ev.layer.sy;
    // Leaves the output as it came in, which is transparent for a fresh image.
    if (!std::isfinite(kx) || !std::isfinite(ky)) return;
    const int xi = ChannelIndex(xc_), yi = ChannelIndex(yc_);
    const IRect r = out.rect;
    ForBands(r.height(), r.width(), [&](int y0, int y1) {
      for (int yy = y0; yy < y1; ++yy) {
        const int y = r.top + yy;
        for (int x = r.left; x < r.right; ++x) {
          float u[4];
          // A transparent map pixel reads as 0, not as the neutral 0.5, so it still shifts: with
          // kx = 20 it samples 10 pixels to the left.
          Unpremul(disp.at(x, y), u);
          // Rounds to the nearest pixel but stays in double, so the range test comes before the
          // conversion to int, which could overflow.
          const double sx = std::floor(x + kx * (u[xi] - 0.5) + 0.5);
          const double sy = std::floor(y + ky * (u[yi] - 0.5) + 0.5);
          if (sx < color.rect.left || sx >= color.rect.right || sy < color.rect.top || sy >= color.rect.bottom)
            continue;
          std::copy_n(color.at(static_cast<int>(sx), static_cast<int>(sy)), 4, out.at(x, y));
        }
      }
    });
  }

 private:
  ColorChannel xc_, yc_;
  double scale_;
};

}  // namespace

namespace ImageFilters {

ImageFilterPtr MatrixConvolution(int w, int h, std::vector<double> kernel, double gain, double bias, int tx, int ty,
                                 TileMode edge, bool convolve_alpha, ImageFilterPtr input, const Rect* crop) {
  // Bad dimensions yield a null filter, which as an input means the layer itself. The order limits
  // come first and keep the product below small.
  if (w < 1 || h < 1 || w > kMaxConvolveOrder || h > kMaxConvolveOrder) return nullptr;
  if (kernel.size() != static_cast<size_t>(w) * h) return nullptr;
  // The target pixel has to lie inside the kernel, which is what makes the reach of w + h
  // sufficient.
  if (tx < 0 || tx >= w || ty < 0 || ty >= h) return nullptr;
  for (double& k : kernel)
    if (!std::isfinite(k)) k = 0;
  if (!std::isfinite(gain)) gain = 1;
  if (!std::isfinite(bias)) bias = 0;
  return std::make_shared<ConvolveFilter>(w, h, std::move(kernel), gain, bias, tx, ty, edge, convolve_alpha,
                                          std::move(input), crop);
}

ImageFilterPtr DisplacementMap(ColorChannel x, ColorChannel y, double scale, ImageFilterPtr displacement,
                               ImageFilterPtr color, const Rect* crop) {
  // With scale 0 each pixel samples its own position, so the colour input passes through.
  if (!std::isfinite(scale)) scale = 0;
  return std::make_shared<DisplacementFilter>(x, y, scale, std::move(displacement), std::move(color), crop);
}

}  // namespace ImageFilters

}  // namespace gfx
