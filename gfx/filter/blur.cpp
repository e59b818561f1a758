// Gaussian blur as three box passes per axis, and the drop shadow built on it.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "gfx/filter/filter_image.h"
#include "util/serial_queue.h"

namespace gfx {

int BoxBlurSize(double sigma) {
  if (!(sigma > 0)) return 0;
  sigma = std::min(sigma, kMaxBlurSigma);
  // d = floor(s * 3 * sqrt(2 * pi) / 4 + 0.5)
  const int d = static_cast<int>(std::floor(sigma * 3.0 * std::sqrt(2.0 * 3.141592653589793) / 4.0 + 0.5));
  return d;
}

namespace {

// Window of each of the three passes: output x averages inputs x - lo .. x + hi.
struct Pass {
  int lo, hi, size;
};

int BoxPasses(double sigma, Pass out[3]) {
  const int d = BoxBlurSize(sigma);
  if (d <= 1) return 0;
  if (d % 2 == 1) {
    for (int i = 0; i < 3; ++i) out[i] = {d / 2, d / 2, d};
  } else {
    // Two boxes of size d offset half a pixel each way, then one of d + 1
    // centred, so the result stays centred.
    out[0] = {d / 2, d / 2 - 1, d};
    out[1] = {d / 2 - 1, d / 2, d};
    out[2] = {d / 2, d / 2, d + 1};
  }
  return 3;
}

// One box pass over a line of n pixels with `stride` floats between pixels,
// transparent outside. `tmp` holds n * 4 floats.
void BoxLine(float* line, int n, size_t stride, const Pass& p, float* tmp) {
  const float inv = 1.f / static_cast<float>(p.size);
  float sum[4] = {0, 0, 0, 0};
  // Prime the window for x = 0: inputs 0 .. hi - 1 (x + hi is added in the loop).
  for (int i = 0; i < std::min(p.hi, n); ++i)
    for (int c = 0; c < 4; ++c) sum[c] += line[i * stride + c];
  for (int x = 0; x < n; ++x) {
    const int add = x + p.hi;
    if (add < n)
      for (int c = 0; c < 4; ++c) sum[c] += line[add * stride + c];
    for (int c = 0; c < 4; ++c) tmp[x * 4 + c] = sum[c] * inv;
    const int drop = x - p.lo;
    if (drop >= 0)
      for (int c = 0; c < 4; ++c) sum[c] -= line[drop * stride + c];
  }
  for (int x = 0; x < n; ++x)
    for (int c = 0; c < 4; ++c) line[x * stride + c] = std::max(0.f, tmp[x * 4 + c]);
}

}  // namespace

void BoxBlurImage(FilterImage& img, double sigma_x, double sigma_y) {
  const int w = img.width(), h = img.height();
  if (w <= 0 || h <= 0) return;
  Pass px[3], py[3];
  const int nx = BoxPasses(sigma_x, px);
  const int ny = BoxPasses(sigma_y, py);
  if (nx) {
    ForBands(h, static_cast<int64_t>(w) * 3, [&](int y0, int y1) {
      std::vector<float> tmp(static_cast<size_t>(w) * 4);
      for (int y = y0; y < y1; ++y) {
        float* line = img.px.data() + static_cast<size_t>(y) * w * 4;
        for (int i = 0; i < nx; ++i) BoxLine(line, w, 4, px[i], tmp.data());
      }
    });
  }
  if (ny) {
    // Columns in blocks: copy a block of columns into a contiguous buffer so
    // the running sums walk memory in order.
    constexpr int kBlock = 16;
    const int blocks = (w + kBlock - 1) / kBlock;
    auto run_block = [&](int b, std::vector<float>& col, std::vector<float>& tmp) {
      const int x0 = b * kBlock, x1 = std::min(w, x0 + kBlock);
      const int bw = x1 - x0;
      for (int y = 0; y < h; ++y)
        std::copy_n(img.px.data() + (static_cast<size_t>(y) * w + x0) * 4, static_cast<size_t>(bw) * 4,
                    col.data() + static_cast<size_t>(y) * bw * 4);
      for (int cx = 0; cx < bw; ++cx)
        for (int i = 0; i < ny; ++i) BoxLine(col.data() + cx * 4, h, static_cast<size_t>(bw) * 4, py[i], tmp.data());
      for (int y = 0; y < h; ++y)
        std::copy_n(col.data() + static_cast<size_t>(y) * bw * 4, static_cast<size_t>(bw) * 4,
                    img.px.data() + (static_cast<size_t>(y) * w + x0) * 4);
    };
    if (static_cast<int64_t>(w) * h < (1 << 16) || blocks < 2) {
      std::vector<float> col(static_cast<size_t>(h) * kBlock * 4), tmp(static_cast<size_t>(h) * 4);
      for (int b = 0; b < blocks; ++b) run_block(b, col, tmp);
    } else {
      kb::parallel_for(static_cast<size_t>(blocks), [&](size_t b) {
        thread_local std::vector<float> col, tmp;
        col.resize(static_cast<size_t>(h) * kBlock * 4);
        tmp.resize(static_cast<size_t>(h) * 4);
        run_block(static_cast<int>(b), col, tmp);
      });
    }
  }
  // Keep premultiplied invariants after rounding error.
  ForBands(h, w, [&](int y0, int y1) {
    float* p = img.px.data() + static_cast<size_t>(y0) * w * 4;
    float* end = img.px.data() + static_cast<size_t>(y1) * w * 4;
    for (; p < end; p += 4) {
      p[3] = Clamp01(p[3]);
      for (int c = 0; c < 3; ++c) p[c] = std::clamp(p[c], 0.f, p[3]);
    }
  });
}

namespace {

double BlurReach(double sigma) {
  const int d = BoxBlurSize(sigma);
  return d <= 1 ? 0 : 1.5 * d + 3;
}

class BlurFilter final : public ImageFilter {
 public:
  BlurFilter(double sx, double sy, ImageFilterPtr in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop), sx_(sx), sy_(sy) {}
  double reach(const Matrix& l) const override {
    return BlurReach(sx_ * std::fabs(l.sx)) + BlurReach(sy_ * std::fabs(l.sy));
  }
  void compute(const FilterEval& ev, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    out.px = in[0]->px;
    BoxBlurImage(out, sx_ * ev.scale_x(), sy_ * ev.scale_y());
  }

 private:
  double sx_, sy_;
};

class DropShadowFilter final : public ImageFilter {
 public:
  DropShadowFilter(double dx, double dy, double sx, double sy, Color color, ImageFilterPtr in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop), dx_(dx), dy_(dy), sx_(sx), sy_(sy), color_(color) {}
  double reach(const Matrix& l) const override {
    return BlurReach(sx_ * std::fabs(l.sx)) + BlurReach(sy_ * std::fabs(l.sy)) + std::fabs(l.sx * dx_) +
           std::fabs(l.sy * dy_) + 2;
  }
  void compute(const FilterEval& ev, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    const FilterImage& src = *in[0];
    // Shadow: the input's alpha in the shadow colour, blurred and offset.
    FilterImage shadow(src.rect);
    const float cr = ColorGetR(color_) / 255.f, cg = ColorGetG(color_) / 255.f, cb = ColorGetB(color_) / 255.f,
                ca = ColorGetA(color_) / 255.f;
    for (size_t i = 0; i < src.px.size(); i += 4) {
      const float a = src.px[i + 3] * ca;
      shadow.px[i] = cr * a;
      shadow.px[i + 1] = cg * a;
      shadow.px[i + 2] = cb * a;
      shadow.px[i + 3] = a;
    }
    BoxBlurImage(shadow, sx_ * ev.scale_x(), sy_ * ev.scale_y());
    const Point v = ev.vec(dx_, dy_);
    if (std::isfinite(v.x) && std::isfinite(v.y)) {
      const double lim = 1 << 28;
      OffsetImage(shadow, static_cast<int>(std::lround(std::clamp(v.x, -lim, lim))),
                  static_cast<int>(std::lround(std::clamp(v.y, -lim, lim))), out);
    }
    // The input over its shadow.
    for (size_t i = 0; i < out.px.size(); i += 4) {
      const float k = 1 - src.px[i + 3];
      for (int c = 0; c < 4; ++c) out.px[i + c] = src.px[i + c] + out.px[i + c] * k;
    }
  }

 private:
  double dx_, dy_, sx_, sy_;
  Color color_;
};

}  // namespace

namespace ImageFilters {

ImageFilterPtr Blur(double sigma_x, double sigma_y, ImageFilterPtr input, const Rect* crop) {
  if (!std::isfinite(sigma_x) || sigma_x < 0) sigma_x = 0;
  if (!std::isfinite(sigma_y) || sigma_y < 0) sigma_y = 0;
  return std::make_shared<BlurFilter>(sigma_x, sigma_y, std::move(input), crop);
}

ImageFilterPtr DropShadow(double dx, double dy, double sigma_x, double sigma_y, Color color, ImageFilterPtr input,
                          const Rect* crop) {
  if (!std::isfinite(sigma_x) || sigma_x < 0) sigma_x = 0;
  if (!std::isfinite(sigma_y) || sigma_y < 0) sigma_y = 0;
  return std::make_shared<DropShadowFilter>(dx, dy, sigma_x, sigma_y, color, std::move(input), crop);
}

}  // namespace ImageFilters

}  // namespace gfx
