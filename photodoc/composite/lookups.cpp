/*
 * Turns adjustment parameters into colour filters that rewrite runs of premultiplied RGBA8 pixels
 * in place. The adjustment kind picks a branch that decodes the parameter block into a lattice or
 * curve tables, and a maker function turns those into a filter. The lookup and curve makers first
 * search a small cache keyed by the full input data, and on a miss build tables rounded to half
 * precision and store the new filter. The built filters share ownership of their tables, so they
 * outlive the decoded input and their cache entry. Per pixel, both divide out alpha, map the
 * colour and multiply alpha back in, leaving the alpha byte as it was.
 */
#include "photodoc/composite/lookups.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "photodoc/hsl_curves.h"
#include "raster/colour/hsl.h"

namespace photodoc {

// Works on the bits of the float, so the result does not depend on the rounding mode. For example
// 0.1 becomes 0.0999755859375, the nearest value with ten mantissa bits.
float quantise_half(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  const std::uint32_t sign = bits & 0x80000000u;
  const std::uint32_t mag = bits & 0x7FFFFFFFu;
  std::uint32_t out;
  if (mag >= 0x47800000u) {  // 65536 and up, infinities, NaN
    out = sign | 0x7F800000u;
  } else if (mag < 0x38800000u) {  // below 2^-14
    // Halves below this limit would be subnormal; they are flushed to a signed zero instead of
    // being rounded.
    out = sign;
  } else {
    // Keep 10 mantissa bits, rounding to nearest with ties to even.
    const std::uint32_t lsb = (mag >> 13) & 1u;
    // Adding 0x0FFF carries into the kept bits only when the 13 dropped bits exceed one half
    // (0x1000). The extra lsb makes an exact tie carry too when the kept mantissa is odd, which
    // gives ties to even: 1 + 2^-11 falls back to 1, while 1 + 3 * 2^-11 rises to 1 + 2^-9.
    std::uint32_t m = mag + 0x0FFFu + lsb;
    m &= ~0x1FFFu;
    // 65519 rounds down to 65504, the largest finite half, but 65520 carries to 65536 and so
    // becomes infinity.
    if (m >= 0x47800000u) m = 0x7F800000u;  // rounded up past the largest half
    out = sign | m;
  }
  float f;
  std::memcpy(&f, &out, 4);
  return f;
}

namespace {

// A tiny first-in, first-out cache with a linear search. The mutex covers each call on its own,
// not the gap between a miss and the insert, so two threads that miss together both build a filter
// and store equal entries; find then returns the older one.
template <class Key>
class FilterCache {
 public:
  ColorFilterPtr find(const Key& key) {
    std::lock_guard lock(mutex_);
    for (const auto& [k, f] : entries_) {
      // Returns a copy of the pointer made under the lock, so a later eviction cannot free a
      // filter that a caller still holds.
      if (k == key) return f;
    }
    return nullptr;
  }
  void insert(Key key, ColorFilterPtr filter) {
    std::lock_guard lock(mutex_);
    // Age counts from insertion; a hit does not renew an entry.
    if (entries_.size() >= 4) entries_.pop_front();
    entries_.emplace_back(std::move(key), std::move(filter));
  }

 private:
  std::mutex mutex_;
  std::deque<std::pair<Key, ColorFilterPtr>> entries_;
};

// Holds the whole lattice rather than a hash of it, so two different lookups cannot be mistaken
// for each other. The price is a copy of the data for each call.
struct LutKey {
  std::int32_t n;
  std::array<float, 3> dmin, dmax;
  std::vector<float> data;
  bool operator==(const LutKey&) const = default;
};

FilterCache<LutKey>& lut_cache() {
  static FilterCache<LutKey> c;
  return c;
}
FilterCache<std::vector<float>>& hsl_cache() {
  static FilterCache<std::vector<float>> c;
  return c;
}

// Recovers straight colour in 0..1. Zero alpha gives black instead of a division by zero, and the
// cap at 1 covers bytes larger than their alpha. With alpha 128, a byte of 64 gives 0.5.
inline void unpremultiply(const std::uint8_t* p, float& r, float& g, float& b) {
  const float a = p[3] / 255.f;
  if (a <= 0.f) {
    r = g = b = 0.f;
    return;
  }
  r = std::min(1.f, p[0] / 255.f / a);
  g = std::min(1.f, p[1] / 255.f / a);
  b = std::min(1.f, p[2] / 255.f / a);
}

// Rounds to nearest. The clamp keeps the result at or below alpha, so the pixel stays validly
// premultiplied and the cast cannot overflow: 0.5 at alpha 128 gives 64.5, stored as 64.
inline std::uint8_t repremultiply(float c, std::uint8_t a) {
  const float v = std::clamp(c, 0.f, 1.f) * static_cast<float>(a);
  return static_cast<std::uint8_t>(v + 0.5f);
}

}  // namespace

ColorFilterPtr make_color_lookup_filter(const ColorLookup& lut) {
  if (!lut.valid()) return nullptr;
  LutKey key{lut.size, lut.domain_min, lut.domain_max, lut.data};
  if (ColorFilterPtr hit = lut_cache().find(key)) return hit;
  // The lattice as half floats, as a GPU texture would hold it.
  auto lattice = std::make_shared<std::vector<float>>(lut.data.size());
  // The key keeps the unrounded data, so lookups that differ only below half precision still get
  // separate entries.
  for (std::size_t i = 0; i < lut.data.size(); ++i) (*lattice)[i] = quantise_half(lut.data[i]);
  const int n = lut.size;
  const float m = static_cast<float>(n - 1);
  const std::array<float, 3> dmin = lut.domain_min;
  std::array<float, 3> dinv;
  for (int i = 0; i < 3; ++i) dinv[static_cast<std::size_t>(i)] = 1.f / (lut.domain_max[i] - lut.domain_min[i]);
  ColorFilterPtr filter = make_color_filter([lattice, n, m, dmin, dinv](std::uint8_t* px, std::size_t count) {
    const float* L = lattice->data();
    const std::size_t N = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < count; ++i, px += 4) {
      // A premultiplied pixel with zero alpha has no colour to look up, so it is left untouched.
      if (px[3] == 0) continue;
      float in[3];
      unpremultiply(px, in[0], in[1], in[2]);
      int f[3];
      float t[3];
      for (int k = 0; k < 3; ++k) {
        const float c = std::clamp((in[k] - dmin[static_cast<std::size_t>(k)]) * dinv[static_cast<std::size_t>(k)],
                                   0.f, 1.f) * m;
        // The cell index stops at n - 2 so that the +1 corners stay inside the lattice. With n =
        // 33, an input at the top of the domain gives c = 32, f = 31 and t = 1, which lands
        // exactly on the last lattice point.
        f[k] = static_cast<int>(std::clamp(std::floor(c), 0.f, std::max(m - 1.f, 0.f)));
        t[k] = std::clamp(c - static_cast<float>(f[k]), 0.f, 1.f);
      }
      // Red varies fastest and blue slowest in the lattice, with three floats per point.
      auto corner = [&](int dr, int dg, int db) {
        return L + 3 * ((static_cast<std::size_t>(f[2] + db) * N + static_cast<std::size_t>(f[1] + dg)) * N +
                        static_cast<std::size_t>(f[0] + dr));
      };
      float out[3];
      for (int k = 0; k < 3; ++k) {
        const float c000 = corner(0, 0, 0)[k], c100 = corner(1, 0, 0)[k];
        const float c010 = corner(0, 1, 0)[k], c110 = corner(1, 1, 0)[k];
        const float c001 = corner(0, 0, 1)[k], c101 = corner(1, 0, 1)[k];
        const float c011 = corner(0, 1, 1)[k], c111 = corner(1, 1, 1)[k];
        // Interpolates along red, then green, then blue.
        const float x00 = c000 + (c100 - c000) * t[0], x10 = c010 + (c110 - c010) * t[0];
        const float x01 = c001 + (c101 - c001) * t[0], x11 = c011 + (c111 - c011) * t[0];
        const float lower = x00 + (x10 - x00) * t[1], upper = x01 + (x11 - x01) * t[1];
        out[k] = lower + (upper - lower) * t[2];
      }
      for (int k = 0; k < 3; ++k) px[k] = repremultiply(out[k], px[3]);
    }
  });
  lut_cache().insert(std::move(key), filter);
  return filter;
}

namespace {

// The eight table rows of the HSL-curves filter, as quantised as a
// half-float texture would hold them: 0 the hue mapping (already applied and
// rounded), 1..5 the gains / 4, 6 the engine's hue projection factor.
std::vector<float> hsl_rows(const float* curves) {
  std::vector<float> rows(8 * 256, 0.f);
  for (int k = 0; k < 256; ++k) {
    const double shifted = std::round(static_cast<double>(k) + curves[k]);  // halves away from zero
    // C++ remainders keep the sign of the dividend, so 256 is added before the second remainder.
    // Hue 250 shifted by 10 wraps to 4, and hue 3 shifted by -10 wraps to 249.
    const int wrapped = ((static_cast<int>(shifted) % 256) + 256) % 256;
    rows[static_cast<std::size_t>(k)] = quantise_half(static_cast<float>(wrapped) / 255.f);
    for (int r = 1; r <= 5; ++r) {
      const float gain = std::clamp(curves[256 * r + k], 0.f, 4.f);
      // Gains are stored divided by 4 to fit 0..1, and the reader multiplies by 4 again. A neutral
      // gain of 1 becomes 0.25, which a half holds exactly, so neutral curves do not drift.
      rows[static_cast<std::size_t>(256 * r + k)] = quantise_half(gain / 4.f);
    }
  }
  for (int h = 0; h < 256; ++h) {
    float lo = 0.f, hi = 1.f;
    for (int s = 1; s < 256; ++s) {
      std::uint8_t r, g, b;
      tessel_core_hsl_or_hsb_to_rgb_pixel(static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(s), 255, 1, &r, &g,
                                          &b);
      const int k = s + r - 255;
      if (k >= 0 && k <= s) {
        lo = std::max(lo, static_cast<float>(k) / s);
        hi = std::min(hi, static_cast<float>(k + 1) / s);
      }
    }
    rows[static_cast<std::size_t>(256 * 6 + h)] = quantise_half(std::clamp((lo + std::max(lo, hi)) / 2.f, 0.f, 1.f));
  }
  return rows;
}

inline float lut_at(const float* rows, int i, int row) { return rows[256 * row + std::clamp(i, 0, 255)]; }

}  // namespace

// Each table is indexed by the pixel's original hue, saturation or lightness, never by an already
// adjusted value. Saturation is scaled by three gains (by hue, lightness and saturation) and
// lightness by two (by hue and saturation); the products are clamped only after scaling the byte.
void hsl_curves_pixel(const float* rows, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
  std::uint8_t h, s, l;
  tessel_core_rgb_to_hsl_or_hsb_pixel(r, g, b, 0, &h, &s, &l);
  const float gs = 4.f * lut_at(rows, h, 1) * 4.f * lut_at(rows, l, 3) * 4.f * lut_at(rows, s, 4);
  const float gl = 4.f * lut_at(rows, h, 2) * 4.f * lut_at(rows, s, 5);
  // Undoes the division by 255. The half-precision error is far below half a step, so rounding
  // restores the exact hue byte.
  const int hn = static_cast<int>(std::floor(lut_at(rows, h, 0) * 255.f + 0.5f)) & 255;
  const int sn = std::clamp(static_cast<int>(std::round(s * gs)), 0, 255);
  const int ln = std::clamp(static_cast<int>(std::round(l * gl)), 0, 255);
  tessel_core_hsl_or_hsb_to_rgb_pixel(static_cast<std::uint8_t>(hn), static_cast<std::uint8_t>(sn),
                                      static_cast<std::uint8_t>(ln), 0, &r, &g, &b);
}

// The pointer must reach kHslCurveValues readable floats; they are copied, so the caller may free
// them afterwards.
ColorFilterPtr make_hsl_curves_filter(const float* curves) {
  if (!curves) return nullptr;
  std::vector<float> key(curves, curves + kHslCurveValues);
  if (ColorFilterPtr hit = hsl_cache().find(key)) return hit;
  auto rows = std::make_shared<const std::vector<float>>(hsl_rows(curves));
  ColorFilterPtr filter = make_color_filter([rows](std::uint8_t* px, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, px += 4) {
      const std::uint8_t a = px[3];
      if (a == 0) continue;
      float fr, fg, fb;
      unpremultiply(px, fr, fg, fb);
      // The engine's conversion takes bytes, so the straight colour is rounded to 8 bits before
      // the curves are applied.
      std::uint8_t r = static_cast<std::uint8_t>(std::floor(fr * 255.f + 0.5f));
      std::uint8_t g = static_cast<std::uint8_t>(std::floor(fg * 255.f + 0.5f));
      std::uint8_t b = static_cast<std::uint8_t>(std::floor(fb * 255.f + 0.5f));
      hsl_curves_pixel(rows->data(), r, g, b);
      px[0] = repremultiply(r / 255.f, a);
      px[1] = repremultiply(g / 255.f, a);
      px[2] = repremultiply(b / 255.f, a);
    }
  });
  hsl_cache().insert(std::move(key), filter);
  return filter;
}

// Both decoders must succeed before a filter is built, so a malformed block gives null rather than
// a filter over partly filled tables.
ColorFilterPtr builtin_adjustment_filter(const AdjustmentLayer& layer) {
  if (layer.adjustment_kind == "color-lookup") {
    ColorLookup lut;
    if (!decode_color_lookup(layer.params.data(), layer.params.size(), lut)) return nullptr;
    return make_color_lookup_filter(lut);
  }
  if (layer.adjustment_kind == "hsl-curves") {
    std::vector<float> tables(kHslCurveValues);
    if (!decode_hsl_curves(layer.params.data(), layer.params.size(), tables.data(), nullptr)) return nullptr;
    return make_hsl_curves_filter(tables.data());
  }
  if (layer.adjustment_kind == "invert") {
    return make_color_filter([](std::uint8_t* px, std::size_t count) {
      for (std::size_t i = 0; i < count; ++i, px += 4) {
        // Inverts without dividing out alpha: (1 - c) * a equals a - c * a. With alpha 128, a byte
        // of 32 becomes 96. The min stops a byte above its alpha from wrapping around.
        for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>(px[3] - std::min(px[k], px[3]));
      }
    });
  }
  return nullptr;
}

}  // namespace photodoc
