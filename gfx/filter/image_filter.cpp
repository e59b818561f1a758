// Image filter graph: evaluation over a layer and the per-pixel nodes
// (offset, flood, colour matrix, tables, composition, merge, tile, colour
// space conversions).
#include "gfx/filter/image_filter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "gfx/filter/filter_image.h"
#include "util/serial_queue.h"

namespace gfx {

// ---------------------------------------------------------------------------
// IRect

IRect IRect::intersect(const IRect& o) const {
  // Disjoint rectangles would leave left > right or top > bottom, so they are replaced by the
  // default rectangle.
  IRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  if (r.isEmpty()) return {};
  return r;
}

IRect IRect::join(const IRect& o) const {
  // An empty rectangle is skipped, since its coordinates would otherwise stretch the union towards
  // it.
  if (o.isEmpty()) return *this;
  if (isEmpty()) return o;
  return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

// Keeps far-away rectangles representable; pixels beyond this never draw.
static constexpr double kLimit = 1 << 28;

IRect IRect::RoundOut(const Rect& r) {
  // Edges within a small tolerance of a pixel boundary snap to it, so
  // rounding noise in mapped rectangles does not add a row of pixels.
  constexpr double kSnap = 1e-3;
  // Clamping comes before the cast because converting an out-of-range double to int is undefined.
  // With the snap, a left edge of 9.9995 becomes 10 and a right edge of 10.0005 stays 10.
  auto lo = [](double v) { return static_cast<int>(std::floor(std::clamp(v, -kLimit, kLimit) + kSnap)); };
  auto hi = [](double v) { return static_cast<int>(std::ceil(std::clamp(v, -kLimit, kLimit) - kSnap)); };
  // The negated comparisons are also true for NaN, so such a rectangle comes out as the default
  // one.
  if (!(r.left <= r.right) || !(r.top <= r.bottom)) return {};
  return {lo(r.left), lo(r.top), hi(r.right), hi(r.bottom)};
}

// ---------------------------------------------------------------------------
// Base

ImageFilter::ImageFilter(std::vector<ImageFilterPtr> inputs, const Rect* crop) : inputs_(std::move(inputs)) {
  // Sorting here lets later code take left <= right and top <= bottom for granted.
  if (crop) crop_ = crop->makeSorted();
}

// The default for nodes that may paint anywhere in the evaluation area. Nodes that work pixel by
// pixel on one input override it to pass on that input's area.
IRect ImageFilter::validArea(const FilterEval& ev, const std::vector<const FilterImage*>& in) const {
  (void)in;
  return ev.rect;
}

// `fn` may run on several threads at once, so it must write just the rows it is given. Callers
// capture locals by reference and use the result straight after, so they count on the work being
// finished on return.
void ForBands(int rows, int64_t work_per_row, const std::function<void(int, int)>& fn) {
  if (rows <= 0) return;
  constexpr int64_t kMinParallelWork = 1 << 16;
  const int64_t total = work_per_row * rows;
  if (total < kMinParallelWork || rows < 2) {
    fn(0, rows);
    return;
  }
  // One band per 16384 units of work, at most 64 and at most one per row: 1000 rows of 1000 units
  // give 1000000 / 16384 = 61 bands.
  const int bands = static_cast<int>(std::min<int64_t>(rows, std::min<int64_t>(64, total / (kMinParallelWork / 4))));
  if (bands <= 1) {
    fn(0, rows);
    return;
  }
  kb::parallel_for(static_cast<size_t>(bands), [&](size_t i) {
    // Widened to 64 bits so the product cannot overflow. A band's end is computed like the next
    // one's start, so the bands leave no gap and share no row.
    const int y0 = static_cast<int>(static_cast<int64_t>(rows) * static_cast<int64_t>(i) / bands);
    const int y1 = static_cast<int>(static_cast<int64_t>(rows) * static_cast<int64_t>(i + 1) / bands);
    if (y1 > y0) fn(y0, y1);
  });
}

// Copies the part of the defined area that lands inside `dst` and leaves the rest of `dst` alone,
// so transparency there depends on `dst` starting out zeroed.
void OffsetImage(const FilterImage& src, int dx, int dy, FilterImage& dst) {
  const IRect from = src.valid.intersect(src.rect);
  const IRect to = IRect{from.left + dx, from.top + dy, from.right + dx, from.bottom + dy}.intersect(dst.rect);
  if (to.isEmpty()) return;
  for (int y = to.top; y < to.bottom; ++y)
    std::copy_n(src.at(to.left - dx, y - dy), static_cast<size_t>(to.width()) * 4, dst.at(to.left, y));
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Applies a per-pixel function to every pixel of one input.
template <typename Fn>
void MapPixels(const FilterImage& src, FilterImage& out, Fn fn) {
  // Assumes `src` and `out` cover the same rectangle, as they do in ApplyImageFilter. `fn` runs on
  // several bands at once and must not change shared state.
  const int w = out.width();
  ForBands(out.height(), w, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const float* s = src.row(out.rect.top + y);
      float* d = out.row(out.rect.top + y);
      for (int x = 0; x < w; ++x) fn(s + x * 4, d + x * 4);
    }
  });
}

// --- offset ---
class OffsetFilter final : public ImageFilter {
 public:
  OffsetFilter(double dx, double dy, ImageFilterPtr in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop), dx_(dx), dy_(dy) {}
  // Sums both axes, with one pixel more for the rounding in compute: an offset of (3, 4) in an
  // unscaled layer reaches 3 + 4 + 1 = 8.
  double reach(const Matrix& l) const override {
    const Point v{l.sx * dx_, l.sy * dy_};
    return std::ceil(std::fabs(v.x) + std::fabs(v.y)) + 1;
  }
  void compute(const FilterEval& ev, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    const Point v = ev.vec(dx_, dy_);
    // The output stays transparent when the shift is not a finite number.
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
    // Bounds the shift before it becomes an int and is added to pixel coordinates.
    const double lim = 1 << 28;
    OffsetImage(*in[0], static_cast<int>(std::lround(std::clamp(v.x, -lim, lim))),
                static_cast<int>(std::lround(std::clamp(v.y, -lim, lim))), out);
  }

 private:
  double dx_, dy_;
};

// --- flood ---
class FloodFilter final : public ImageFilter {
 public:
  FloodFilter(Color c, const Rect* crop) : ImageFilter({}, crop), color_(c) {}
  double reach(const Matrix&) const override { return 0; }
  void compute(const FilterEval&, const std::vector<const FilterImage*>&, FilterImage& out) const override {
    const float u[4] = {ColorGetR(color_) / 255.f, ColorGetG(color_) / 255.f, ColorGetB(color_) / 255.f,
                        ColorGetA(color_) / 255.f};
    float p[4];
    // The colour is the same for the whole image, so it is premultiplied once.
    Premul(u, p);
    for (size_t i = 0; i < out.px.size(); i += 4) std::copy_n(p, 4, out.px.data() + i);
  }

 private:
  Color color_;
};

// --- colour matrix ---
class ColorMatrixFilter final : public ImageFilter {
 public:
  ColorMatrixFilter(const std::array<float, 20>& m, ImageFilterPtr in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop), m_(m) {}
  double reach(const Matrix&) const override { return 0; }
  IRect validArea(const FilterEval&, const std::vector<const FilterImage*>& in) const override {
    return in[0]->valid;
  }
  void compute(const FilterEval&, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    const auto& m = m_;
    // A matrix that maps transparent black to something visible floods
    // outside the input's content as well.
    MapPixels(*in[0], out, [&m](const float* s, float* d) {
      float u[4];
      Unpremul(s, u);
      // The matrix works on unpremultiplied colour, five floats per output channel with the last
      // one an added constant in 0..1 units. A transparent pixel unpremultiplies to four zeros, so
      // its result is the constants alone.
      float o[4];
      for (int r = 0; r < 4; ++r)
        o[r] = m[r * 5] * u[0] + m[r * 5 + 1] * u[1] + m[r * 5 + 2] * u[2] + m[r * 5 + 3] * u[3] + m[r * 5 + 4];
      // Clamps the results to 0..1 before multiplying by the new alpha.
      Premul(o, d);
    });
  }

 private:
  std::array<float, 20> m_;
};

class LuminanceFilter final : public ImageFilter {
 public:
  explicit LuminanceFilter(ImageFilterPtr in) : ImageFilter({std::move(in)}, nullptr) {}
  double reach(const Matrix&) const override { return 0; }
  IRect validArea(const FilterEval&, const std::vector<const FilterImage*>& in) const override {
    return in[0]->valid;
  }
  void compute(const FilterEval&, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    MapPixels(*in[0], out, [](const float* s, float* d) {
      // The input is premultiplied, so its own alpha is already part of the sum: white at half
      // alpha gives 0.5. Colour is not written and stays at the zeros of the fresh image.
      d[3] = Clamp01(0.2126f * s[0] + 0.7152f * s[1] + 0.0722f * s[2]);
    });
  }
};

// --- tables ---
class TableFilter final : public ImageFilter {
 public:
  // The tables are copied into floats here, so the caller's arrays need not outlive the
  // constructor.
  TableFilter(const std::array<uint8_t, 256>* a, const std::array<uint8_t, 256>* r, const std::array<uint8_t, 256>* g,
              const std::array<uint8_t, 256>* b, ImageFilterPtr in, const Rect* crop)
      : ImageFilter({std::move(in)}, crop) {
    // Reorders the a, r, g, b arguments to the channel order of a pixel. A null table becomes the
    // identity.
    const std::array<uint8_t, 256>* src[4] = {r, g, b, a};
    for (int c = 0; c < 4; ++c) {
      for (int i = 0; i < 256; ++i) t_[c][i] = src[c] ? (*src[c])[i] / 255.f : i / 255.f;
    }
  }
  double reach(const Matrix&) const override { return 0; }
  IRect validArea(const FilterEval&, const std::vector<const FilterImage*>& in) const override {
    return in[0]->valid;
  }
  void compute(const FilterEval&, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    const auto& t = t_;
    MapPixels(*in[0], out, [&t](const float* s, float* d) {
      float u[4];
      Unpremul(s, u);
      float o[4];
      // Unpremul has clamped the values to 0..1, so the rounded index stays within 0..255; 0.5
      // picks entry 128. Transparent pixels look up entry 0 of each table, so an alpha table that
      // starts above 0 makes them visible.
      for (int c = 0; c < 4; ++c) o[c] = t[c][static_cast<int>(u[c] * 255.f + 0.5f)];
      Premul(o, d);
    });
  }

 private:
  float t_[4][256];
};

// --- composition ---
inline float BlendChannel(BlendMode mode, float s, float sa, float d, float da) {
  // Compositing formulas for one premultiplied colour channel, with `s` over the backdrop `d`.
  // Modes without a case of their own composite as source-over.
  switch (mode) {
    case BlendMode::kClear: return 0;
    case BlendMode::kSrc: return s;
    case BlendMode::kDst: return d;
    case BlendMode::kDstOver: return d + s * (1 - da);
    case BlendMode::kSrcIn: return s * da;
    case BlendMode::kDstIn: return d * sa;
    case BlendMode::kSrcOut: return s * (1 - da);
    case BlendMode::kDstOut: return d * (1 - sa);
    case BlendMode::kSrcATop: return s * da + d * (1 - sa);
    case BlendMode::kDstATop: return d * sa + s * (1 - da);
    case BlendMode::kXor: return s * (1 - da) + d * (1 - sa);
    case BlendMode::kPlus: return std::min(1.f, s + d);
    case BlendMode::kModulate: return s * d;
    default: return s + d * (1 - sa);
  }
}

// The same formulas with the channel replaced by its alpha. kDstOver needs no case, because sa +
// da * (1 - sa) is the same whichever layer is on top.
inline float BlendAlpha(BlendMode mode, float sa, float da) {
  switch (mode) {
    case BlendMode::kClear: return 0;
    case BlendMode::kSrc: return sa;
    case BlendMode::kDst: return da;
    case BlendMode::kSrcIn: return sa * da;
    case BlendMode::kDstIn: return da * sa;
    case BlendMode::kSrcOut: return sa * (1 - da);
    case BlendMode::kDstOut: return da * (1 - sa);
    case BlendMode::kSrcATop: return da;
    case BlendMode::kDstATop: return sa;
    case BlendMode::kXor: return sa * (1 - da) + da * (1 - sa);
    case BlendMode::kPlus: return std::min(1.f, sa + da);
    case BlendMode::kModulate: return sa * da;
    default: return sa + da * (1 - sa);
  }
}

// The separable blend functions of CSS compositing on unpremultiplied
// backdrop `b` and source `s`.
inline float SeparableBlend(BlendMode mode, float b, float s) {
  switch (mode) {
    case BlendMode::kMultiply: return b * s;
    case BlendMode::kScreen: return b + s - b * s;
    // kHardLight with the roles of `b` and `s` exchanged.
    case BlendMode::kOverlay: return b <= 0.5f ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b);
    case BlendMode::kDarken: return std::min(b, s);
    case BlendMode::kLighten: return std::max(b, s);
    case BlendMode::kColorDodge:
      // The order matters: a black backdrop stays black even under a full source, and the test on
      // `s` keeps the division from reaching zero. For b = 0.25 and s = 0.5 the result is 0.5.
      if (b <= 0) return 0;
      return s >= 1 ? 1 : std::min(1.f, b / (1 - s));
    case BlendMode::kColorBurn:
      // The mirror image of the dodge case: a white backdrop stays white whatever the source, and
      // s = 0 is caught before the division.
      if (b >= 1) return 1;
      return s <= 0 ? 0 : 1 - std::min(1.f, (1 - b) / s);
    case BlendMode::kHardLight: return s <= 0.5f ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b);
    case BlendMode::kSoftLight: {
      if (s <= 0.5f) return b - (1 - 2 * s) * b * (1 - b);
      // The polynomial and the square root meet at b = 0.25, where both give 0.5, so there is no
      // visible step.
      const float d = b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
      return b + (2 * s - 1) * (d - b);
    }
    case BlendMode::kDifference: return std::fabs(b - s);
    case BlendMode::kExclusion: return b + s - 2 * b * s;
    default: return s;
  }
}

inline float BlendLum(const float c[3]) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

// Pulls an out-of-range colour towards its own luminance, which stays unchanged. {1.2, 0.6, 0.6}
// has luminance 0.78; the red excess of 0.42 shrinks to 0.22, giving 1.0, and the other two rise
// to about 0.686.
inline void BlendClipColor(float c[3]) {
  const float l = BlendLum(c);
  // Luminance, minimum and maximum are taken once, before the loop changes the channels they come
  // from.
  const float n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  for (int i = 0; i < 3; ++i) {
    if (n < 0 && l - n > 0) c[i] = l + (c[i] - l) * l / (l - n);
    if (x > 1 && x - l > 0) c[i] = l + (c[i] - l) * (1 - l) / (x - l);
  }
}

inline void BlendSetLum(float c[3], float l) {
  // The luminance weights add up to 1, so adding the same amount to the three channels moves the
  // luminance by exactly that amount.
  const float d = l - BlendLum(c);
  for (int i = 0; i < 3; ++i) c[i] += d;
  BlendClipColor(c);
}

inline float BlendSat(const float c[3]) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }

// Stretches the channels so that the smallest becomes 0 and the largest `s`, keeping the middle
// one's relative place. {0.8, 0.5, 0.2} with s = 0.3 becomes {0.3, 0.15, 0}.
inline void BlendSetSat(float c[3], float s) {
  int mx = 0, mn = 0;
  for (int i = 1; i < 3; ++i) {
    if (c[i] > c[mx]) mx = i;
    if (c[i] < c[mn]) mn = i;
  }
  // Equal indices mean the channels are equal: a grey has no hue to stretch, and the division
  // below would be by zero.
  if (mx == mn) {
    c[0] = c[1] = c[2] = 0;
    return;
  }
  // The three indices add up to 3, so the remaining one is the middle channel. It has to be
  // computed before the extremes are overwritten.
  const int md = 3 - mx - mn;
  c[md] = (c[md] - c[mn]) * s / (c[mx] - c[mn]);
  c[mx] = s;
  c[mn] = 0;
}

// The non-separable blend functions (hue, saturation, color, luminosity).
inline void NonSeparableBlend(BlendMode mode, const float b[3], const float s[3], float r[3]) {
  float t[3] = {s[0], s[1], s[2]};
  switch (mode) {
    case BlendMode::kHue:
      // Saturation is set before luminance, because BlendSetSat changes the luminance as well.
      BlendSetSat(t, BlendSat(b));
      BlendSetLum(t, BlendLum(b));
      break;
    case BlendMode::kSaturation:
      // Here the backdrop supplies the hue and the source just its saturation.
      t[0] = b[0], t[1] = b[1], t[2] = b[2];
      BlendSetSat(t, BlendSat(s));
      BlendSetLum(t, BlendLum(b));
      break;
    case BlendMode::kColor: BlendSetLum(t, BlendLum(b)); break;
    default:  // luminosity
      t[0] = b[0], t[1] = b[1], t[2] = b[2];
      BlendSetLum(t, BlendLum(s));
      break;
  }
  r[0] = t[0], r[1] = t[1], r[2] = t[2];
}

bool IsCssBlend(BlendMode mode) {
  // Relies on the order of the enum: the modes from kOverlay to kLuminosity have to stay
  // contiguous. CssBlendPixel likewise expects the non-separable modes to start at kHue.
  return mode == BlendMode::kScreen || mode == BlendMode::kMultiply ||
         (mode >= BlendMode::kOverlay && mode <= BlendMode::kLuminosity);
}

// Source-over composition with a blend function: the backdrop shows the
// blended colour where both are present.
void CssBlendPixel(BlendMode mode, const float* s, const float* d, float* o) {
  const float sa = s[3], da = d[3];
  float su[3] = {0, 0, 0}, du[3] = {0, 0, 0};
  // The blend functions need plain colour. A fully transparent side counts as black, which does no
  // harm because the blended term below is weighted by both alphas.
  for (int c = 0; c < 3; ++c) {
    su[c] = sa > 0 ? Clamp01(s[c] / sa) : 0;
    du[c] = da > 0 ? Clamp01(d[c] / da) : 0;
  }
  float bl[3];
  if (mode >= BlendMode::kHue) {
    NonSeparableBlend(mode, du, su, bl);
  } else {
    for (int c = 0; c < 3; ++c) bl[c] = SeparableBlend(mode, du[c], su[c]);
  }
  const float a = Clamp01(sa + da - sa * da);
  o[3] = a;
  // Adds three shares: source where the backdrop is absent, backdrop where the source is absent,
  // and the blended colour where they overlap. Multiplying a half-transparent 1.0 onto an opaque
  // 0.4 gives 0 + 0.2 + 0.5 * 0.4 = 0.4.
  for (int c = 0; c < 3; ++c)
    o[c] = std::clamp(s[c] * (1 - da) + d[c] * (1 - sa) + sa * da * Clamp01(bl[c]), 0.f, a);
}

// The first input is the backdrop and the second the source. Both are indexed with the output's
// offsets, so the three images must cover the same rectangle.
class BlendFilter final : public ImageFilter {
 public:
  BlendFilter(BlendMode mode, ImageFilterPtr bg, ImageFilterPtr fg, const Rect* crop)
      : ImageFilter({std::move(bg), std::move(fg)}, crop), mode_(mode) {}
  double reach(const Matrix&) const override { return 0; }
  void compute(const FilterEval&, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    const FilterImage& bg = *in[0];
    const FilterImage& fg = *in[1];
    const BlendMode mode = mode_;
    const size_t n = out.px.size();
    if (IsCssBlend(mode)) {
      for (size_t i = 0; i < n; i += 4) CssBlendPixel(mode, &fg.px[i], &bg.px[i], &out.px[i]);
      return;
    }
    for (size_t i = 0; i < n; i += 4) {
      const float* s = &fg.px[i];
      const float* d = &bg.px[i];
      float* o = &out.px[i];
      // Colour is capped at this alpha below, which keeps the pixel premultiplied for modes whose
      // sums could exceed it.
      const float a = Clamp01(BlendAlpha(mode, s[3], d[3]));
      o[3] = a;
      for (int c = 0; c < 3; ++c) o[c] = std::clamp(BlendChannel(mode, s[c], s[3], d[c], d[3]), 0.f, a);
    }
  }

 private:
  BlendMode mode_;
};

// Computes k1 * s * d + k2 * s + k3 * d + k4 on premultiplied values, alpha included. A positive
// k4 therefore also shows where both inputs are transparent.
class ArithmeticFilter final : public ImageFilter {
 public:
  ArithmeticFilter(double k1, double k2, double k3, double k4, bool pm, ImageFilterPtr bg, ImageFilterPtr fg,
                   const Rect* crop)
      : ImageFilter({std::move(bg), std::move(fg)}, crop), k_{float(k1), float(k2), float(k3), float(k4)}, pm_(pm) {}
  double reach(const Matrix&) const override { return 0; }
  void compute(const FilterEval&, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    const FilterImage& bg = *in[0];
    const FilterImage& fg = *in[1];
    const size_t n = out.px.size();
    for (size_t i = 0; i < n; i += 4) {
      float* o = &out.px[i];
      for (int c = 0; c < 4; ++c) {
        const float s = fg.px[i + c], d = bg.px[i + c];
        o[c] = Clamp01(k_[0] * s * d + k_[1] * s + k_[2] * d + k_[3]);
      }
      // Without this flag a colour may exceed its alpha in the node's output; later nodes then
      // receive it that way.
      if (pm_)
        for (int c = 0; c < 3; ++c) o[c] = std::min(o[c], o[3]);
    }
  }

 private:
  float k_[4];
  bool pm_;
};

// Stacks the inputs in list order, so the last one ends up on top. With no inputs the result stays
// transparent.
class MergeFilter final : public ImageFilter {
 public:
  MergeFilter(std::vector<ImageFilterPtr> ins, const Rect* crop) : ImageFilter(std::move(ins), crop) {}
  double reach(const Matrix&) const override { return 0; }
  void compute(const FilterEval&, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    for (const FilterImage* img : in) {
      const size_t n = out.px.size();
      for (size_t i = 0; i < n; i += 4) {
        const float sa = img->px[i + 3];
        if (sa <= 0) continue;
        const float k = 1 - sa;
        for (int c = 0; c < 4; ++c) out.px[i + c] = img->px[i + c] + out.px[i + c] * k;
      }
    }
  }
};

// Repeats the source rectangle over the destination rectangle, with the pattern anchored at the
// source's own corner.
class TileFilter final : public ImageFilter {
 public:
  TileFilter(const Rect& src, const Rect& dst, ImageFilterPtr in)
      : ImageFilter({std::move(in)}, nullptr), src_(src.makeSorted()), dst_(dst.makeSorted()) {}
  double reach(const Matrix& l) const override {
    const Rect s = l.mapRect(src_), d = l.mapRect(dst_);
    // The largest distance on this axis between a destination pixel and the source pixel it may
    // copy. A source of 0..10 tiled over 0..100 gives max(100, 10) = 100.
    const double dx = std::max(std::fabs(d.right - s.left), std::fabs(s.right - d.left));
    const double dy = std::max(std::fabs(d.bottom - s.top), std::fabs(s.bottom - d.top));
    const double r = dx + dy + 2;
    return std::isfinite(r) ? r : kInf;
  }
  // Tiles end at the destination rectangle, which does here what a crop does for other nodes.
  IRect validArea(const FilterEval& ev, const std::vector<const FilterImage*>&) const override {
    return ev.cropRect(dst_).intersect(ev.rect);
  }
  const Rect& destination() const { return dst_; }
  const Rect& source() const { return src_; }
  void compute(const FilterEval& ev, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    const FilterImage& img = *in[0];
    // The source is rounded out to whole pixels, so the pattern repeats after a whole number of
    // pixels.
    const IRect s = ev.cropRect(src_);
    const IRect d = ev.cropRect(dst_).intersect(out.rect);
    if (s.isEmpty() || d.isEmpty()) return;
    const int sw = s.width(), sh = s.height();
    // Remainder made non-negative for pixels before the source: with lo = 0 and n = 10, v = -1
    // reads column 9.
    auto wrap = [](int v, int lo, int n) {
      int m = (v - lo) % n;
      return lo + (m < 0 ? m + n : m);
    };
    for (int y = d.top; y < d.bottom; ++y) {
      const int sy = wrap(y, s.top, sh);
      // Source pixels outside the evaluated image leave transparent gaps in the tiles.
      if (sy < img.rect.top || sy >= img.rect.bottom) continue;
      for (int x = d.left; x < d.right; ++x) {
        const int sx = wrap(x, s.left, sw);
        if (sx < img.rect.left || sx >= img.rect.right) continue;
        std::copy_n(img.at(sx, sy), 4, out.at(x, y));
      }
    }
  }

 private:
  Rect src_, dst_;
};

// --- sRGB transfer curve ---
float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float LinearToSrgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }

// Converts colour between sRGB and linear light by interpolating in a table filled at
// construction. Alpha is not a light value and passes through.
class TransferFilter final : public ImageFilter {
 public:
  TransferFilter(bool to_linear, ImageFilterPtr in) : ImageFilter({std::move(in)}, nullptr), to_linear_(to_linear) {
    // 4096-step table of the curve; the error stays far below 8-bit steps.
    for (int i = 0; i <= kSteps; ++i) {
      const float c = static_cast<float>(i) / kSteps;
      lut_[i] = to_linear_ ? SrgbToLinear(c) : LinearToSrgb(c);
    }
  }
  double reach(const Matrix&) const override { return 0; }
  IRect validArea(const FilterEval&, const std::vector<const FilterImage*>& in) const override {
    return in[0]->valid;
  }
  void compute(const FilterEval&, const std::vector<const FilterImage*>& in, FilterImage& out) const override {
    const float* lut = lut_;
    MapPixels(*in[0], out, [lut](const float* s, float* d) {
      // Fully transparent pixels keep the zeros of the fresh output.
      if (s[3] <= 0) return;
      float u[4];
      Unpremul(s, u);
      for (int c = 0; c < 3; ++c) {
        const float f = u[c] * kSteps;
        // For u = 1, f is 4096; capping i at 4095 makes t = 1, so the result is the last entry and
        // i + 1 stays inside the table.
        const int i = std::min(static_cast<int>(f), kSteps - 1);
        const float t = f - i;
        u[c] = lut[i] + (lut[i + 1] - lut[i]) * t;
      }
      Premul(u, d);
    });
  }

 private:
  static constexpr int kSteps = 4096;
  bool to_linear_;
  // One entry more than there are steps, as both ends of the 0..1 range are stored.
  float lut_[kSteps + 1];
};

// ---------------------------------------------------------------------------
// Evaluation

struct GraphInfo {
  std::vector<const ImageFilter*> order;  // inputs before their users
  // How many input slots refer to a node; ApplyImageFilter counts this down to free images early.
  std::unordered_map<const ImageFilter*, int> uses;
  bool ok = true;
};

// Depth-first walk with its own stack, so a long chain of filters does not use up the call stack.
// When `ok` comes back false, `order` is incomplete and must not be evaluated.
GraphInfo CollectGraph(const ImageFilter& root) {
  GraphInfo g;
  std::unordered_map<const ImageFilter*, int> state;  // 1 visiting, 2 done
  struct Frame {
    const ImageFilter* f;
    size_t next;
  };
  std::vector<Frame> stack{{&root, 0}};
  state[&root] = 1;
  while (!stack.empty()) {
    // push_back below may move the frames and leave this reference dangling, so the loop restarts
    // right after it.
    Frame& fr = stack.back();
    if (fr.next < fr.f->inputs().size()) {
      const ImageFilter* in = fr.f->inputs()[fr.next++].get();
      if (!in) continue;
      // Counted before the visited test, so a shared input collects one use for each slot that
      // names it.
      ++g.uses[in];
      auto it = state.find(in);
      if (it != state.end()) continue;  // shared input, already (being) visited
      // The root is in `state` too, so it counts towards the limit.
      if (state.size() >= static_cast<size_t>(kMaxFilterNodes)) {
        g.ok = false;
        return g;
      }
      state[in] = 1;
      stack.push_back({in, 0});
      continue;
    }
    state[fr.f] = 2;
    // A node is appended once its inputs have been walked, which produces the inputs-first order.
    g.order.push_back(fr.f);
    stack.pop_back();
  }
  return g;
}

}  // namespace

// Finds which part of the layer must be rendered for the result to be right within `visible`.
// Returns false when the graph has too many nodes or the area too many pixels, and true with an
// empty `out` when nothing would show.
bool FilterLayerBounds(const ImageFilter& filter, const Matrix& layer, const IRect& visible, IRect* out) {
  *out = {};
  const GraphInfo g = CollectGraph(filter);
  if (!g.ok) return false;
  // Adding up the whole graph gives an upper bound for each path through it, at the cost of some
  // extra margin when there are branches.
  double reach = 0;
  for (const ImageFilter* f : g.order) {
    const double r = f->reach(layer);
    // Turns NaN into infinity too, so one bad node leads to the capped margin further down.
    reach += std::isfinite(r) ? r : kInf;
  }
  // Where the output can be non-transparent: a node's crop, else what its
  // inputs cover (the layer content, a null input, is unbounded).
  std::unordered_map<const ImageFilter*, std::optional<IRect>> extent;
  // Inputs come first in `order`, so their extents are known when a node asks for them.
  for (const ImageFilter* f : g.order) {
    std::optional<IRect> e;
    if (const auto& c = f->crop()) {
      e = IRect::RoundOut(layer.mapRect(*c));
    } else if (const auto* tile = dynamic_cast<const TileFilter*>(f)) {
      e = IRect::RoundOut(layer.mapRect(tile->destination()));
    } else if (!f->inputs().empty()) {
      IRect j;
      // A single unbounded input makes the union unbounded. A node without crop or inputs, such as
      // an uncropped flood, keeps an empty optional and is unbounded as well.
      bool bounded = true;
      for (const ImageFilterPtr& in : f->inputs()) {
        const std::optional<IRect>* ie = in ? &extent[in.get()] : nullptr;
        if (!ie || !ie->has_value()) {
          bounded = false;
          break;
        }
        j = j.join(**ie);
      }
      if (bounded) e = j;
    }
    extent[f] = e;
  }
  IRect area = visible;
  // An unbounded result leaves the visible area as it is.
  if (const auto& e = extent[&filter]) area = area.intersect(*e);
  if (area.isEmpty()) return true;
  constexpr int kReachLimit = 1 << 20;
  // An infinite or very large reach becomes a fixed margin that still fits an int. A reach of 12.5
  // grows the area by 13 + 1 = 14 pixels.
  const int grow = std::isfinite(reach) && reach < kReachLimit ? static_cast<int>(std::ceil(reach)) + 1 : kReachLimit;
  IRect work = area.outset(grow);
  // With a cropped result, only the crops matter, each grown by how far its
  // node reads (a tile reads its source rectangle); nodes without a crop
  // must read pointwise for this to hold.
  IRect support;
  // The tighter bound is tried just for a result that is itself limited, by a crop or by a tile's
  // destination.
  bool all_cropped = filter.crop().has_value() || dynamic_cast<const TileFilter*>(&filter);
  for (const ImageFilter* f : g.order) {
    if (!all_cropped) break;
    if (const auto* tile = dynamic_cast<const TileFilter*>(f)) {
      // A tile needs both its destination and its source, and the two may lie far apart.
      support = support.join(IRect::RoundOut(layer.mapRect(tile->destination())))
                    .join(IRect::RoundOut(layer.mapRect(tile->source())).outset(1));
      continue;
    }
    const double fr = f->reach(layer);
    if (!f->crop()) {
      // An uncropped node that reads its neighbours has no limit to grow from, so the shortcut is
      // given up.
      if (fr != 0) all_cropped = false;
      continue;
    }
    IRect r = IRect::RoundOut(layer.mapRect(*f->crop()));
    r = r.outset(std::isfinite(fr) && fr < kReachLimit ? static_cast<int>(std::ceil(fr)) + 1 : kReachLimit);
    support = support.join(r);
  }
  if (all_cropped) work = work.intersect(support);
  if (work.area() > kMaxFilterPixels) work = area;  // keep the visible part only
  // Even the visible part is too large; `out` is still empty at this point.
  if (work.area() > kMaxFilterPixels) return false;
  *out = work;
  return true;
}

// Filters the pixels in place: converts them to floats, evaluates the nodes in order and writes
// the root's image back. `pixels` points at the pixel (rect.left, rect.top), premultiplied, with
// alpha in the top byte of each word. The failing returns come before the write-back, so the
// pixels are then unchanged.
bool ApplyImageFilter(const ImageFilter& filter, const Matrix& layer, const IRect& rect, uint32_t* pixels,
                      size_t row_bytes) {
  // Having nothing to filter counts as success.
  if (rect.isEmpty() || !pixels) return true;
  if (rect.area() > kMaxFilterPixels) return false;
  GraphInfo g = CollectGraph(filter);
  if (!g.ok) return false;
  FilterEval ev{layer, rect};

  auto source = std::make_shared<FilterImage>(rect);
  const int w = rect.width();
  ForBands(rect.height(), w, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      // row_bytes counts bytes and may exceed the width, so rows are stepped through a byte
      // pointer.
      const uint32_t* s = reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(pixels) +
                                                            row_bytes * static_cast<size_t>(y));
      float* d = source->row(rect.top + y);
      for (int x = 0; x < w; ++x) {
        const uint32_t p = s[x];
        d[x * 4 + 0] = ((p >> 16) & 0xFF) / 255.f;
        d[x * 4 + 1] = ((p >> 8) & 0xFF) / 255.f;
        d[x * 4 + 2] = (p & 0xFF) / 255.f;
        d[x * 4 + 3] = (p >> 24) / 255.f;
      }
    }
  });

  std::unordered_map<const ImageFilter*, std::shared_ptr<FilterImage>> results;
  for (const ImageFilter* f : g.order) {
    // Shares ownership of the input images for as long as `ins` holds plain pointers to them.
    std::vector<std::shared_ptr<FilterImage>> held;
    std::vector<const FilterImage*> ins;
    for (const ImageFilterPtr& in : f->inputs()) {
      // A null input stands for the layer itself, and so does an input that has no result yet.
      std::shared_ptr<FilterImage> img = in ? results[in.get()] : source;
      if (!img) img = source;
      held.push_back(img);
      ins.push_back(img.get());
    }
    // Starts fully transparent; several nodes leave pixels unwritten and rely on that.
    auto img = std::make_shared<FilterImage>(rect);
    f->compute(ev, ins, *img);
    // Limited to `rect` so that later nodes can index the image with the valid area.
    img->valid = f->validArea(ev, ins).intersect(rect);
    if (const auto& c = f->crop()) {
      const IRect cr = ev.cropRect(*c).intersect(rect);
      img->valid = img->valid.intersect(cr);
      // Clear everything outside the crop.
      for (int y = rect.top; y < rect.bottom; ++y) {
        float* row = img->row(y);
        // An empty crop is tested for explicitly, because its default coordinates need not lie
        // within `rect` and would give wrong lengths for the fills below.
        if (y < cr.top || y >= cr.bottom || cr.isEmpty()) {
          std::fill_n(row, static_cast<size_t>(w) * 4, 0.f);
          continue;
        }
        std::fill_n(row, static_cast<size_t>(cr.left - rect.left) * 4, 0.f);
        std::fill(row + static_cast<size_t>(cr.right - rect.left) * 4, row + static_cast<size_t>(w) * 4, 0.f);
      }
    }
    results[f] = std::move(img);
    // Drop inputs no later node needs.
    for (const ImageFilterPtr& in : f->inputs()) {
      if (!in) continue;
      // A node that uses the same input in two slots was counted twice and is counted down twice.
      // The image goes when the count reaches zero, which limits how many are held at once.
      if (--g.uses[in.get()] == 0) results.erase(in.get());
    }
  }
  // The root's own use as a result is not counted, so its image is still there after the loop.
  const std::shared_ptr<FilterImage> result = results[&filter];
  if (!result) return false;

  ForBands(rect.height(), w, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint32_t* d = reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(pixels) +
                                                row_bytes * static_cast<size_t>(y));
      const float* s = result->row(rect.top + y);
      for (int x = 0; x < w; ++x) {
        const float* p = s + x * 4;
        const float a = Clamp01(p[3]);
        auto q = [](float v) { return static_cast<uint32_t>(std::lround(v * 255.f)); };
        const uint32_t qa = q(a);
        // Premultiplied pixels may not have a colour above their alpha, so the channels are
        // limited both before and after rounding.
        const uint32_t qr = std::min(q(std::clamp(p[0], 0.f, a)), qa);
        const uint32_t qg = std::min(q(std::clamp(p[1], 0.f, a)), qa);
        const uint32_t qb = std::min(q(std::clamp(p[2], 0.f, a)), qa);
        d[x] = (qa << 24) | (qr << 16) | (qg << 8) | qb;
      }
    }
  });
  return true;
}

// ---------------------------------------------------------------------------
// Factories of the per-pixel nodes

namespace ImageFilters {

// Takes the offsets unchecked; OffsetFilter::compute deals with values that are not finite.
ImageFilterPtr Offset(double dx, double dy, ImageFilterPtr input, const Rect* crop) {
  return std::make_shared<OffsetFilter>(dx, dy, std::move(input), crop);
}
ImageFilterPtr Flood(Color color, const Rect* crop) { return std::make_shared<FloodFilter>(color, crop); }
ImageFilterPtr ColorMatrix(const std::array<float, 20>& m, ImageFilterPtr input, const Rect* crop) {
  return std::make_shared<ColorMatrixFilter>(m, std::move(input), crop);
}
ImageFilterPtr LuminanceToAlpha(ImageFilterPtr input) { return std::make_shared<LuminanceFilter>(std::move(input)); }
ImageFilterPtr Table(const std::array<uint8_t, 256>* a, const std::array<uint8_t, 256>* r,
                     const std::array<uint8_t, 256>* g, const std::array<uint8_t, 256>* b, ImageFilterPtr input,
                     const Rect* crop) {
  return std::make_shared<TableFilter>(a, r, g, b, std::move(input), crop);
}
ImageFilterPtr Blend(BlendMode mode, ImageFilterPtr background, ImageFilterPtr foreground, const Rect* crop) {
  return std::make_shared<BlendFilter>(mode, std::move(background), std::move(foreground), crop);
}
ImageFilterPtr Arithmetic(double k1, double k2, double k3, double k4, bool enforce_premul, ImageFilterPtr background,
                          ImageFilterPtr foreground, const Rect* crop) {
  return std::make_shared<ArithmeticFilter>(k1, k2, k3, k4, enforce_premul, std::move(background),
                                            std::move(foreground), crop);
}
// The first input is the bottom layer. A null entry stands for the layer being filtered.
ImageFilterPtr Merge(std::vector<ImageFilterPtr> inputs, const Rect* crop) {
  return std::make_shared<MergeFilter>(std::move(inputs), crop);
}
// Takes no crop, since `dst` already limits the output.
ImageFilterPtr Tile(const Rect& src, const Rect& dst, ImageFilterPtr input) {
  return std::make_shared<TileFilter>(src, dst, std::move(input));
}
// Both directions use the same node; the flag picks the curve its table is filled from.
ImageFilterPtr SRGBToLinear(ImageFilterPtr input) { return std::make_shared<TransferFilter>(true, std::move(input)); }
ImageFilterPtr LinearToSRGB(ImageFilterPtr input) { return std::make_shared<TransferFilter>(false, std::move(input)); }

}  // namespace ImageFilters

}  // namespace gfx
