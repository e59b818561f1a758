// Dilate and erode: separable running max / min over a rectangle of
// (2 rx + 1) x (2 ry + 1) pixels, in time independent of the radius
// (van Herk / Gil-Werman blocks).
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "gfx/filter/filter_image.h"

namespace gfx {

namespace {

// out[x] = max (or min) of in[x - r .. x + r] per channel over n pixels with
// `stride` floats between pixels; outside the line counts as transparent.
template <bool kMax>
void MorphLine(float* line, int n, size_t stride, int r, std::vector<float>& g, std::vector<float>& h) {
  if (r <= 0 || n <= 0) return;
  const int win = 2 * r + 1;
  // Padded line: r transparent pixels on each side.
  const int m = n + 2 * r;
  const int blocks = (m + win - 1) / win;
  const int len = blocks * win;
  g.assign(static_cast<size_t>(len) * 4, 0.f);
  h.assign(static_cast<size_t>(len) * 4, 0.f);
  auto val = [&](int i, int c) -> float {
    const int x = i - r;
    return (x >= 0 && x < n) ? line[x * stride + c] : 0.f;
  };
  auto pick = [](float a, float b) { return kMax ? std::max(a, b) : std::min(a, b); };
  for (int b = 0; b < blocks; ++b) {
    const int s = b * win;
    for (int c = 0; c < 4; ++c) {
      g[s * 4 + c] = val(s, c);
      for (int i = s + 1; i < s + win; ++i) g[i * 4 + c] = pick(g[(i - 1) * 4 + c], val(i, c));
      h[(s + win - 1) * 4 + c] = val(s + win - 1, c);
      for (int i = s + win - 2; i >= s; --i) h[i * 4 + c] = pick(h[(i + 1) * 4 + c], val(i, c));
    }
  }
  // Output x covers padded indices x .. x + 2r.
  for (int x = 0; x < n; ++x) {
    const int a = x, b = x + 2 * r;
    for (int c = 0; c < 4; ++c) line[x * stride + c] = pick(h[a * 4 + c], g[b * 4 + c]);
  }
}

template <bool kMax>
void Morph(FilterImage& img, int rx, int ry) {
  const int w = img.width(), hgt = img.height();
  if (rx > 0) {
    ForBands(hgt, static_cast<int64_t>(w) * 6, [&](int y0, int y1) {
      std::vector<float> g, h;
      for (int y = y0; y < y1; ++y) MorphLine<kMax>(img.px.data() + static_cast<size_t>(y) * w * 4, w, 4, rx, g, h);
    });
  }
  if (ry > 0) {
    ForBands(w, static_cast<int64_t>(hgt) * 6, [&](int x0, int x1) {
      std::vector<float> g, h;
      for (int x = x0; x < x1; ++x)
        MorphLine<kMax>(img.px.data() + static_cast<size_t>(x) * 4, hgt, static_cast<size_t>(w) * 4, ry, g, h);
    });
  }
}

int RadiusPx(double r) {
  if (!(r > 0)) return 0;
  return static_cast<int>(std::min<double>(std::lround(std::min(r, 1e9)), kMaxMorphologyRadius));
}

class MorphologyFilter final : public ImageFilter {
 public:
  MorphologyFilter(bool dilate, double rx, double ry, ImageFilterPtr in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop), dilate_(dilate), rx_(rx), ry_(ry) {}
  double reach(const Matrix& l) const override {
    return RadiusPx(rx_ * std::fabs(l.sx)) + RadiusPx(ry_ * std::fabs(l.sy)) + 1;
  }
  void compute(const FilterEval& ev, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    out.px = in[0]->px;
    const int rx = RadiusPx(rx_ * ev.scale_x()), ry = RadiusPx(ry_ * ev.scale_y());
    if (dilate_)
      Morph<true>(out, rx, ry);
    else
      Morph<false>(out, rx, ry);
  }

 private:
  bool dilate_;
  double rx_, ry_;
};

}  // namespace

namespace ImageFilters {

ImageFilterPtr Dilate(double rx, double ry, ImageFilterPtr input, const Rect* crop) {
  if (!(rx >= 0) || !(ry >= 0)) return nullptr;
  return std::make_shared<MorphologyFilter>(true, rx, ry, std::move(input), crop);
}

ImageFilterPtr Erode(double rx, double ry, ImageFilterPtr input, const Rect* crop) {
  if (!(rx >= 0) || !(ry >= 0)) return nullptr;
  return std::make_shared<MorphologyFilter>(false, rx, ry, std::move(input), crop);
}

}  // namespace ImageFilters

}  // namespace gfx
