#include "photodoc/composite/blend.h"

#include <cmath>
#include <array>
#include <cstring>
#include <utility>

#include "raster/document/simd.h"

#if TESSEL_HAVE_X86_KERNELS
#include <immintrin.h>
#endif

namespace photodoc {

namespace {

const BlendEntry kEntries[kBlendCount] = {
    {"normal", gfx::BlendMode::kSrcOver, false},
    {"dissolve", gfx::BlendMode::kSrcOver, false},
    {"multiply", gfx::BlendMode::kMultiply, false},
    {"screen", gfx::BlendMode::kScreen, false},
    {"overlay", gfx::BlendMode::kOverlay, false},
    {"darken", gfx::BlendMode::kDarken, false},
    {"lighten", gfx::BlendMode::kLighten, false},
    {"color-dodge", gfx::BlendMode::kColorDodge, false},
    {"color-burn", gfx::BlendMode::kColorBurn, false},
    {"hard-light", gfx::BlendMode::kHardLight, false},
    {"soft-light", gfx::BlendMode::kSoftLight, false},
    {"difference", gfx::BlendMode::kDifference, false},
    {"exclusion", gfx::BlendMode::kExclusion, false},
    {"hue", gfx::BlendMode::kHue, false},
    {"saturation", gfx::BlendMode::kSaturation, false},
    {"color", gfx::BlendMode::kColor, false},
    {"luminosity", gfx::BlendMode::kLuminosity, false},
    {"linear-burn", gfx::BlendMode::kSrcOver, true},
    {"linear-dodge", gfx::BlendMode::kPlus, true},
    {"vivid-light", gfx::BlendMode::kSrcOver, true},
    {"linear-light", gfx::BlendMode::kSrcOver, true},
    {"pin-light", gfx::BlendMode::kSrcOver, true},
    {"hard-mix", gfx::BlendMode::kSrcOver, true},
    {"subtract", gfx::BlendMode::kSrcOver, true},
    {"divide", gfx::BlendMode::kSrcOver, true},
    {"darker-color", gfx::BlendMode::kSrcOver, true},
    {"lighter-color", gfx::BlendMode::kSrcOver, true},
    {"pass-through", gfx::BlendMode::kSrcOver, false},
};

// ---------------------------------------------------------------------------
// The float rule, written once over a lane type: float for the scalar rule,
// GCC vectors of 4 or 8 floats for SSE2 and AVX2. Only +, −, ×, ÷, compares,
// selects and square roots are used, each exact in IEEE single precision, so
// all lane widths give the same bits.
// ---------------------------------------------------------------------------

typedef float v4f __attribute__((vector_size(16)));
typedef float v8f __attribute__((vector_size(32)));

#define AI __attribute__((always_inline)) inline

template <class T>
struct Lane;

template <>
struct Lane<float> {
  using M = bool;
  static AI float k(float x) { return x; }
  static AI float sel(M m, float a, float b) { return m ? a : b; }
  static AI float sqrt(float x) { return __builtin_sqrtf(x); }
  static AI M band(M a, M b) { return a && b; }
  static AI M bor(M a, M b) { return a || b; }
};

template <class V, class I>
struct VecLane {
  using M = I;
  static AI V k(float x) { return V{} + x; }
  static AI V sel(M m, V a, V b) { return m ? a : b; }
  static AI M band(M a, M b) { return a & b; }
  static AI M bor(M a, M b) { return a | b; }
};

typedef int v4i __attribute__((vector_size(16)));
typedef int v8i __attribute__((vector_size(32)));

template <>
struct Lane<v4f> : VecLane<v4f, v4i> {
  static AI v4f sqrt(v4f x) {
#if TESSEL_HAVE_X86_KERNELS
    return (v4f)_mm_sqrt_ps((__m128)x);
#else
    v4f r;
    for (int i = 0; i < 4; ++i) r[i] = __builtin_sqrtf(x[i]);
    return r;
#endif
  }
};

template <>
struct Lane<v8f> : VecLane<v8f, v8i> {
  static AI v8f sqrt(v8f x) {
#if TESSEL_HAVE_X86_KERNELS
    // Two baseline square roots of four lanes each: correctly rounded, the
    // same bits as the one-lane rule, without a per-lane loop.
    const v4f lo = (v4f)_mm_sqrt_ps((__m128)__builtin_shufflevector(x, x, 0, 1, 2, 3));
    const v4f hi = (v4f)_mm_sqrt_ps((__m128)__builtin_shufflevector(x, x, 4, 5, 6, 7));
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
#else
    v8f r;
    for (int i = 0; i < 8; ++i) r[i] = __builtin_sqrtf(x[i]);
    return r;
#endif
  }
};

template <class T>
AI T vmin(T a, T b) {
  return Lane<T>::sel(a < b, a, b);
}
template <class T>
AI T vmax(T a, T b) {
  return Lane<T>::sel(a > b, a, b);
}
template <class T>
AI T clamp01(T x) {
  return vmin(vmax(x, Lane<T>::k(0.f)), Lane<T>::k(1.f));
}

template <class T>
struct RGB {
  T r, g, b;
};

template <class T>
AI T lum(const RGB<T>& c) {
  return Lane<T>::k(0.3f) * c.r + Lane<T>::k(0.59f) * c.g + Lane<T>::k(0.11f) * c.b;
}

template <class T>
AI RGB<T> clip_color(RGB<T> c) {
  using L = Lane<T>;
  const T l = lum(c);
  const T n = vmin(vmin(c.r, c.g), c.b);
  const T x = vmax(vmax(c.r, c.g), c.b);
  const auto low = n < L::k(0.f);
  const T fl = l / L::sel(low, l - n, L::k(1.f));
  c.r = L::sel(low, l + (c.r - l) * fl, c.r);
  c.g = L::sel(low, l + (c.g - l) * fl, c.g);
  c.b = L::sel(low, l + (c.b - l) * fl, c.b);
  const auto high = x > L::k(1.f);
  const T fh = (L::k(1.f) - l) / L::sel(high, x - l, L::k(1.f));
  c.r = L::sel(high, l + (c.r - l) * fh, c.r);
  c.g = L::sel(high, l + (c.g - l) * fh, c.g);
  c.b = L::sel(high, l + (c.b - l) * fh, c.b);
  return c;
}

template <class T>
AI RGB<T> set_lum(RGB<T> c, T l) {
  const T d = l - lum(c);
  c.r = c.r + d;
  c.g = c.g + d;
  c.b = c.b + d;
  return clip_color(c);
}

template <class T>
AI T sat(const RGB<T>& c) {
  return vmax(vmax(c.r, c.g), c.b) - vmin(vmin(c.r, c.g), c.b);
}

template <class T>
AI RGB<T> set_sat(RGB<T> c, T s) {
  using L = Lane<T>;
  const T n = vmin(vmin(c.r, c.g), c.b);
  const T x = vmax(vmax(c.r, c.g), c.b);
  const auto some = x > n;
  const T f = s / L::sel(some, x - n, L::k(1.f));
  c.r = L::sel(some, (c.r - n) * f, L::k(0.f));
  c.g = L::sel(some, (c.g - n) * f, L::k(0.f));
  c.b = L::sel(some, (c.b - n) * f, L::k(0.f));
  return c;
}

template <class T>
AI T screen_fn(T b, T s) {
  return b + s - b * s;
}

template <class T>
AI T burn(T b, T s) {
  using L = Lane<T>;
  const T one = L::k(1.f);
  return L::sel(b >= one, one, L::sel(s <= L::k(0.f), L::k(0.f), one - vmin(one, (one - b) / s)));
}

template <class T>
AI T dodge(T b, T s) {
  using L = Lane<T>;
  const T one = L::k(1.f);
  return L::sel(b <= L::k(0.f), L::k(0.f), L::sel(s >= one, one, vmin(one, b / (one - s))));
}

template <class T>
AI T hard_light(T b, T s) {
  using L = Lane<T>;
  const T s2 = s + s;
  return L::sel(s <= L::k(0.5f), b * s2, screen_fn(b, s2 - L::k(1.f)));
}

template <class T>
AI T soft_light(T b, T s) {
  using L = Lane<T>;
  const T one = L::k(1.f);
  const T s2 = s + s;
  const T dark = b - (one - s2) * b * (one - b);
  const T db = L::sel(b <= L::k(0.25f), ((L::k(16.f) * b - L::k(12.f)) * b + L::k(4.f)) * b, L::sqrt(b));
  const T light = b + (s2 - one) * (db - b);
  return L::sel(s <= L::k(0.5f), dark, light);
}

inline constexpr float kInv255 = 1.f / 255.f;

// Hard mix compares b + s with 1; a sum that misses 1 only by the rounding of
// the two quotients counts as reaching it.
inline constexpr float kHardMixEdge = 1.f - 1e-6f;

template <int Mode, class T>
AI RGB<T> blend_rgb(const RGB<T>& b, const RGB<T>& s) {
  using L = Lane<T>;
  const T zero = L::k(0.f), one = L::k(1.f);
  auto per = [&](auto fn) { return RGB<T>{fn(b.r, s.r), fn(b.g, s.g), fn(b.b, s.b)}; };
  if constexpr (Mode == 2) {
    return per([](T x, T y) { return x * y; });
  } else if constexpr (Mode == 3) {
    return per([](T x, T y) { return screen_fn(x, y); });
  } else if constexpr (Mode == 4) {
    return per([](T x, T y) { return hard_light(y, x); });
  } else if constexpr (Mode == 5) {
    return per([](T x, T y) { return vmin(x, y); });
  } else if constexpr (Mode == 6) {
    return per([](T x, T y) { return vmax(x, y); });
  } else if constexpr (Mode == 7) {
    return per([](T x, T y) { return dodge(x, y); });
  } else if constexpr (Mode == 8) {
    return per([](T x, T y) { return burn(x, y); });
  } else if constexpr (Mode == 9) {
    return per([](T x, T y) { return hard_light(x, y); });
  } else if constexpr (Mode == 10) {
    return per([](T x, T y) { return soft_light(x, y); });
  } else if constexpr (Mode == 11) {
    return per([](T x, T y) { return vmax(x - y, y - x); });
  } else if constexpr (Mode == 12) {
    return per([](T x, T y) { return x + y - L::k(2.f) * x * y; });
  } else if constexpr (Mode == 13) {
    return set_lum(set_sat(s, sat(b)), lum(b));
  } else if constexpr (Mode == 14) {
    return set_lum(set_sat(b, sat(s)), lum(b));
  } else if constexpr (Mode == 15) {
    return set_lum(s, lum(b));
  } else if constexpr (Mode == 16) {
    return set_lum(b, lum(s));
  } else if constexpr (Mode == 17) {
    return per([&](T x, T y) { return clamp01(x + y - one); });
  } else if constexpr (Mode == 18) {
    return per([&](T x, T y) { return clamp01(x + y); });
  } else if constexpr (Mode == 19) {
    return per([&](T x, T y) {
      const T y2 = y + y;
      return L::sel(y <= L::k(0.5f), burn(x, y2), dodge(x, y2 - one));
    });
  } else if constexpr (Mode == 20) {
    return per([&](T x, T y) { return clamp01(x + y + y - one); });
  } else if constexpr (Mode == 21) {
    return per([&](T x, T y) {
      const T y2 = y + y;
      return L::sel(y > L::k(0.5f), vmax(x, y2 - one), vmin(x, y2));
    });
  } else if constexpr (Mode == 22) {
    return per([&](T x, T y) { return L::sel(x + y >= L::k(kHardMixEdge), one, zero); });
  } else if constexpr (Mode == 23) {
    return per([&](T x, T y) { return clamp01(x - y); });
  } else if constexpr (Mode == 24) {
    return per([&](T x, T y) {
      return L::sel(y <= zero, L::sel(x <= zero, zero, one), vmin(one, x / L::sel(y <= zero, one, y)));
    });
  } else if constexpr (Mode == 25 || Mode == 26) {
    const T ls = lum(s), lb = lum(b);
    const auto pick = Mode == 25 ? ls < lb : ls > lb;
    return RGB<T>{L::sel(pick, s.r, b.r), L::sel(pick, s.g, b.g), L::sel(pick, s.b, b.b)};
  } else {
    return s;
  }
}

// One group of lanes of the float rule; inputs and outputs are 0..1 floats
// of the premultiplied pixels.
template <int Mode, class T>
AI void float_rule(T& dr, T& dg, T& db, T& da, T sr, T sg, T sb, T sa) {
  using L = Lane<T>;
  const T zero = L::k(0.f), one = L::k(1.f);
  const auto sp = sa > zero, dp = da > zero;
  // One reciprocal per pixel, then products: unpremultiplied to within a
  // rounding of the quotient, the same in every lane width.
  const T sinv = one / L::sel(sp, sa, one), dinv = one / L::sel(dp, da, one);
  const RGB<T> cs{L::sel(sp, sr * sinv, zero), L::sel(sp, sg * sinv, zero), L::sel(sp, sb * sinv, zero)};
  const RGB<T> cb{L::sel(dp, dr * dinv, zero), L::sel(dp, dg * dinv, zero), L::sel(dp, db * dinv, zero)};
  const RGB<T> B = blend_rgb<Mode>(cb, cs);
  const T isa = one - sa, ida = one - da, both = sa * da;
  const T r = sr * ida + dr * isa + both * B.r;
  const T g = sg * ida + dg * isa + both * B.g;
  const T b = sb * ida + db * isa + both * B.b;
  const T a = sa + da * isa;
  dr = clamp01(r);
  dg = clamp01(g);
  db = clamp01(b);
  da = clamp01(a);
}

inline std::uint8_t to_byte(float x) { return static_cast<std::uint8_t>(static_cast<int>(x * 255.f + 0.5f)); }

template <int Mode>
void float_row_scalar_from(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  const float op = static_cast<float>(opacity) * kInv255;
  for (std::size_t i = 0; i < n; ++i, dst += 4, src += 4) {
    float sr = static_cast<float>(src[0]) * kInv255 * op, sg = static_cast<float>(src[1]) * kInv255 * op;
    float sb = static_cast<float>(src[2]) * kInv255 * op, sa = static_cast<float>(src[3]) * kInv255 * op;
    float dr = static_cast<float>(dst[0]) * kInv255, dg = static_cast<float>(dst[1]) * kInv255;
    float db = static_cast<float>(dst[2]) * kInv255, da = static_cast<float>(dst[3]) * kInv255;
    float_rule<Mode>(dr, dg, db, da, sr, sg, sb, sa);
    dst[0] = to_byte(dr);
    dst[1] = to_byte(dg);
    dst[2] = to_byte(db);
    dst[3] = to_byte(da);
  }
}

// ---------------------------------------------------------------------------
// The closed forms. For the modes whose B(cb, cs) is piecewise linear or a
// product, sa·da·B(d/da, s/sa) can be written in the premultiplied values
// themselves (S = s·da, D = d·sa, P = sa·da): no division to unpremultiply and
// nothing to undo afterwards. The rule runs on floats holding byte values
// 0..255; at full opacity every product and sum is an integer below 2^24 and
// therefore exact, so the one rounding is the final one (x / 255 is never
// half-way between two integers), which puts every result within half a
// level of the exact W3C value.
// ---------------------------------------------------------------------------

constexpr bool has_closed_form(int mode) {
  return mode == 4 || mode == 5 || mode == 6 || mode == 9 || mode == 11 || mode == 12 || mode == 17 ||
         mode == 18 || mode == 20 || mode == 21 || mode == 22 || mode == 23;
}

// sa·da·B for one channel, in byte² units.
template <int Mode, class T>
AI T closed_term(T s, T d, T sa, T da, T P) {
  using L = Lane<T>;
  const T zero = L::k(0.f), two = L::k(2.f);
  const T S = s * da, D = d * sa;
  if constexpr (Mode == 4 || Mode == 9) {
    // Overlay is hard light with the layers' roles exchanged. The screen half:
    // P·screen(x, 2y − 1) = 2S + 2D − P − 2sd in both cases.
    const T sd2 = two * s * d;
    const T upper = two * S + two * D - P - sd2;
    const auto lower = Mode == 4 ? d + d <= da : s + s <= sa;
    return L::sel(lower, sd2, upper);
  } else if constexpr (Mode == 5) {
    return vmin(S, D);
  } else if constexpr (Mode == 6) {
    return vmax(S, D);
  } else if constexpr (Mode == 11) {
    return vmax(S - D, D - S);
  } else if constexpr (Mode == 12) {
    return S + D - two * s * d;
  } else if constexpr (Mode == 17) {
    return vmin(vmax(S + D - P, zero), P);
  } else if constexpr (Mode == 18) {
    return vmin(S + D, P);
  } else if constexpr (Mode == 20) {
    return vmin(vmax(D + S + S - P, zero), P);
  } else if constexpr (Mode == 21) {
    return L::sel(s + s > sa, vmax(D, S + S - P), vmin(D, S + S));
  } else if constexpr (Mode == 22) {
    return L::sel(S + D >= P * L::k(kHardMixEdge), P, zero);
  } else {
    return vmin(vmax(D - S, zero), P);
  }
}

// One group of lanes of a closed form; inputs are byte values (the source
// already scaled by the opacity), outputs byte values before rounding.
template <int Mode, class T>
AI void closed_rule(T& dr, T& dg, T& db, T& da, T sr, T sg, T sb, T sa) {
  using L = Lane<T>;
  const T k255 = L::k(255.f), inv = L::k(kInv255);
  const T isa = k255 - sa, ida = k255 - da, P = sa * da;
  dr = (sr * ida + dr * isa + closed_term<Mode>(sr, dr, sa, da, P)) * inv;
  dg = (sg * ida + dg * isa + closed_term<Mode>(sg, dg, sa, da, P)) * inv;
  db = (sb * ida + db * isa + closed_term<Mode>(sb, db, sa, da, P)) * inv;
  da = sa + da * isa * inv;
}

// Byte values to a byte: clamped, then rounded half up.
template <class T>
AI T round_byte(T x) {
  using L = Lane<T>;
  return vmin(vmax(x, L::k(0.f)), L::k(255.f)) + L::k(0.5f);
}

template <int Mode>
void closed_row_scalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  const float op = static_cast<float>(opacity) * kInv255;
  const bool scale = opacity != 255;
  for (std::size_t i = 0; i < n; ++i, dst += 4, src += 4) {
    float sr = src[0], sg = src[1], sb = src[2], sa = src[3];
    if (scale) sr *= op, sg *= op, sb *= op, sa *= op;
    float dr = dst[0], dg = dst[1], db = dst[2], da = dst[3];
    closed_rule<Mode>(dr, dg, db, da, sr, sg, sb, sa);
    dst[0] = static_cast<std::uint8_t>(static_cast<int>(round_byte(dr)));
    dst[1] = static_cast<std::uint8_t>(static_cast<int>(round_byte(dg)));
    dst[2] = static_cast<std::uint8_t>(static_cast<int>(round_byte(db)));
    dst[3] = static_cast<std::uint8_t>(static_cast<int>(round_byte(da)));
  }
}

// ---------------------------------------------------------------------------
// The integer rules.
// ---------------------------------------------------------------------------

enum IntRule { kNormal, kMultiply, kScreen };

template <IntRule R>
AI void int_pixel(std::uint8_t* d, const std::uint8_t* src, std::uint32_t op) {
  std::uint32_t s[4];
  for (int c = 0; c < 4; ++c) s[c] = op == 255 ? src[c] : div255(src[c] * op);
  const std::uint32_t isa = 255 - s[3], ida = 255 - d[3];
  for (int c = 0; c < 4; ++c) {
    std::uint32_t v;
    if constexpr (R == kNormal) {
      v = s[c] + div255(d[c] * isa);
    } else if constexpr (R == kMultiply) {
      v = div255(s[c] * ida + d[c] * isa + s[c] * d[c]);
    } else {
      v = s[c] + d[c] - div255(s[c] * d[c]);
    }
    d[c] = static_cast<std::uint8_t>(v);
  }
}

template <IntRule R>
void int_row_scalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  for (std::size_t i = 0; i < n; ++i) int_pixel<R>(dst + 4 * i, src + 4 * i, opacity);
}

template <int Mode>
void float_row_scalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  float_row_scalar_from<Mode>(dst, src, n, opacity);
}

template <int Mode>
constexpr BlendRowFn scalar_kernel() {
  if constexpr (Mode == 0 || Mode == 1 || Mode == 27) return &int_row_scalar<kNormal>;
  else if constexpr (Mode == 2) return &int_row_scalar<kMultiply>;
  else if constexpr (Mode == 3) return &int_row_scalar<kScreen>;
  else if constexpr (has_closed_form(Mode)) return &closed_row_scalar<Mode>;
  else return &float_row_scalar<Mode>;
}

template <std::size_t... I>
constexpr BlendKernels make_scalar(std::index_sequence<I...>) {
  return BlendKernels{{scalar_kernel<static_cast<int>(I)>()...}};
}

const BlendKernels kScalar = make_scalar(std::make_index_sequence<kBlendCount>{});

#if TESSEL_HAVE_X86_KERNELS

// ---------------------------------------------------------------------------
// SSE2: integer rules two pixels per 128-bit register of 16-bit lanes; the
// float rule four pixels at a time, one channel per register.
// ---------------------------------------------------------------------------

AI __m128i div255_epu16(__m128i x) {
  x = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

AI __m128i alpha_bcast(__m128i x) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

template <IntRule R>
AI __m128i int_rule_sse2(__m128i s, __m128i d, __m128i op, bool scale) {
  if (scale) s = div255_epu16(_mm_mullo_epi16(s, op));
  const __m128i k255 = _mm_set1_epi16(255);
  const __m128i isa = _mm_sub_epi16(k255, alpha_bcast(s));
  if constexpr (R == kNormal) {
    return _mm_add_epi16(s, div255_epu16(_mm_mullo_epi16(d, isa)));
  } else if constexpr (R == kMultiply) {
    const __m128i ida = _mm_sub_epi16(k255, alpha_bcast(d));
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s, ida), _mm_mullo_epi16(d, isa)), _mm_mullo_epi16(s, d));
    return div255_epu16(sum);
  } else {
    return _mm_sub_epi16(_mm_add_epi16(s, d), div255_epu16(_mm_mullo_epi16(s, d)));
  }
}

template <IntRule R>
void int_row_sse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i op = _mm_set1_epi16(opacity);
  const bool scale = opacity != 255;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
    const __m128i lo = int_rule_sse2<R>(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), op, scale);
    const __m128i hi = int_rule_sse2<R>(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), op, scale);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packus_epi16(lo, hi));
  }
  int_row_scalar<R>(dst + 4 * i, src + 4 * i, n - i, opacity);
}

AI void unpack4(__m128i px, v4f& r, v4f& g, v4f& b, v4f& a) {
  const __m128i m = _mm_set1_epi32(0xFF);
  const __m128 k = _mm_set1_ps(kInv255);
  r = (v4f)_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(px, m)), k);
  g = (v4f)_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), m)), k);
  b = (v4f)_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), m)), k);
  a = (v4f)_mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(px, 24)), k);
}

AI __m128i to_bytes4(v4f x) {
  return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps((__m128)x, _mm_set1_ps(255.f)), _mm_set1_ps(0.5f)));
}

template <int Mode>
void float_row_sse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  const float opf = static_cast<float>(opacity) * kInv255;
  const v4f op = v4f{} + opf;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4f sr, sg, sb, sa, dr, dg, db, da;
    unpack4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i)), sr, sg, sb, sa);
    unpack4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i)), dr, dg, db, da);
    sr = sr * op;
    sg = sg * op;
    sb = sb * op;
    sa = sa * op;
    float_rule<Mode>(dr, dg, db, da, sr, sg, sb, sa);
    const __m128i out = _mm_or_si128(_mm_or_si128(to_bytes4(dr), _mm_slli_epi32(to_bytes4(dg), 8)),
                                     _mm_or_si128(_mm_slli_epi32(to_bytes4(db), 16), _mm_slli_epi32(to_bytes4(da), 24)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), out);
  }
  float_row_scalar_from<Mode>(dst + 4 * i, src + 4 * i, n - i, opacity);
}

AI void unpack4_bytes(__m128i px, v4f& r, v4f& g, v4f& b, v4f& a) {
  const __m128i m = _mm_set1_epi32(0xFF);
  r = (v4f)_mm_cvtepi32_ps(_mm_and_si128(px, m));
  g = (v4f)_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), m));
  b = (v4f)_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), m));
  a = (v4f)_mm_cvtepi32_ps(_mm_srli_epi32(px, 24));
}

template <int Mode>
void closed_row_sse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  const v4f op = v4f{} + static_cast<float>(opacity) * kInv255;
  const bool scale = opacity != 255;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4f sr, sg, sb, sa, dr, dg, db, da;
    unpack4_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i)), sr, sg, sb, sa);
    unpack4_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i)), dr, dg, db, da);
    if (scale) sr *= op, sg *= op, sb *= op, sa *= op;
    closed_rule<Mode>(dr, dg, db, da, sr, sg, sb, sa);
    auto q = [](v4f x) { return _mm_cvttps_epi32((__m128)round_byte(x)); };
    const __m128i out = _mm_or_si128(_mm_or_si128(q(dr), _mm_slli_epi32(q(dg), 8)),
                                     _mm_or_si128(_mm_slli_epi32(q(db), 16), _mm_slli_epi32(q(da), 24)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), out);
  }
  closed_row_scalar<Mode>(dst + 4 * i, src + 4 * i, n - i, opacity);
}

template <int Mode>
constexpr BlendRowFn sse2_kernel() {
  if constexpr (Mode == 0 || Mode == 1 || Mode == 27) return &int_row_sse2<kNormal>;
  else if constexpr (Mode == 2) return &int_row_sse2<kMultiply>;
  else if constexpr (Mode == 3) return &int_row_sse2<kScreen>;
  else if constexpr (has_closed_form(Mode)) return &closed_row_sse2<Mode>;
  else return &float_row_sse2<Mode>;
}

template <std::size_t... I>
constexpr BlendKernels make_sse2(std::index_sequence<I...>) {
  return BlendKernels{{sse2_kernel<static_cast<int>(I)>()...}};
}

const BlendKernels kSse2 = make_sse2(std::make_index_sequence<kBlendCount>{});

// ---------------------------------------------------------------------------
// AVX2: the same rules at twice the width.
// ---------------------------------------------------------------------------

TESSEL_TARGET_AVX2 AI __m256i div255_epu16_avx2(__m256i x) {
  x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

TESSEL_TARGET_AVX2 AI __m256i alpha_bcast_avx2(__m256i x) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

template <IntRule R>
TESSEL_TARGET_AVX2 AI __m256i int_rule_avx2(__m256i s, __m256i d, __m256i op, bool scale) {
  if (scale) s = div255_epu16_avx2(_mm256_mullo_epi16(s, op));
  const __m256i k255 = _mm256_set1_epi16(255);
  const __m256i isa = _mm256_sub_epi16(k255, alpha_bcast_avx2(s));
  if constexpr (R == kNormal) {
    return _mm256_add_epi16(s, div255_epu16_avx2(_mm256_mullo_epi16(d, isa)));
  } else if constexpr (R == kMultiply) {
    const __m256i ida = _mm256_sub_epi16(k255, alpha_bcast_avx2(d));
    const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(s, ida), _mm256_mullo_epi16(d, isa)),
                                         _mm256_mullo_epi16(s, d));
    return div255_epu16_avx2(sum);
  } else {
    return _mm256_sub_epi16(_mm256_add_epi16(s, d), div255_epu16_avx2(_mm256_mullo_epi16(s, d)));
  }
}

template <IntRule R>
TESSEL_TARGET_AVX2 void int_row_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
                                     std::uint8_t opacity) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i op = _mm256_set1_epi16(opacity);
  const bool scale = opacity != 255;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // Layer rows come from tiles in main memory: ask for the row after next
    // while this one blends, since the prefetcher stops at each 4 KB page.
    _mm_prefetch(reinterpret_cast<const char*>(src + 4 * i) + 2048, _MM_HINT_T0);
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + 4 * i));
    const __m256i lo = int_rule_avx2<R>(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), op, scale);
    const __m256i hi = int_rule_avx2<R>(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), op, scale);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_packus_epi16(lo, hi));
  }
  int_row_sse2<R>(dst + 4 * i, src + 4 * i, n - i, opacity);
}

TESSEL_TARGET_AVX2 AI void unpack8(__m256i px, v8f& r, v8f& g, v8f& b, v8f& a) {
  const __m256i m = _mm256_set1_epi32(0xFF);
  const __m256 k = _mm256_set1_ps(kInv255);
  r = (v8f)_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(px, m)), k);
  g = (v8f)_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8), m)), k);
  b = (v8f)_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 16), m)), k);
  a = (v8f)_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(px, 24)), k);
}

TESSEL_TARGET_AVX2 AI __m256i to_bytes8(v8f x) {
  return _mm256_cvttps_epi32(
      _mm256_add_ps(_mm256_mul_ps((__m256)x, _mm256_set1_ps(255.f)), _mm256_set1_ps(0.5f)));
}

template <int Mode>
TESSEL_TARGET_AVX2 void float_row_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
                                       std::uint8_t opacity) {
  const float opf = static_cast<float>(opacity) * kInv255;
  const v8f op = v8f{} + opf;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm_prefetch(reinterpret_cast<const char*>(src + 4 * i) + 2048, _MM_HINT_T0);
    v8f sr, sg, sb, sa, dr, dg, db, da;
    unpack8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i)), sr, sg, sb, sa);
    unpack8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + 4 * i)), dr, dg, db, da);
    sr = sr * op;
    sg = sg * op;
    sb = sb * op;
    sa = sa * op;
    float_rule<Mode>(dr, dg, db, da, sr, sg, sb, sa);
    const __m256i out =
        _mm256_or_si256(_mm256_or_si256(to_bytes8(dr), _mm256_slli_epi32(to_bytes8(dg), 8)),
                        _mm256_or_si256(_mm256_slli_epi32(to_bytes8(db), 16), _mm256_slli_epi32(to_bytes8(da), 24)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), out);
  }
  float_row_sse2<Mode>(dst + 4 * i, src + 4 * i, n - i, opacity);
}

TESSEL_TARGET_AVX2 AI void unpack8_bytes(__m256i px, v8f& r, v8f& g, v8f& b, v8f& a) {
  const __m256i m = _mm256_set1_epi32(0xFF);
  r = (v8f)_mm256_cvtepi32_ps(_mm256_and_si256(px, m));
  g = (v8f)_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8), m));
  b = (v8f)_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 16), m));
  a = (v8f)_mm256_cvtepi32_ps(_mm256_srli_epi32(px, 24));
}

template <int Mode>
TESSEL_TARGET_AVX2 void closed_row_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
                                        std::uint8_t opacity) {
  const v8f op = v8f{} + static_cast<float>(opacity) * kInv255;
  const bool scale = opacity != 255;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm_prefetch(reinterpret_cast<const char*>(src + 4 * i) + 2048, _MM_HINT_T0);
    v8f sr, sg, sb, sa, dr, dg, db, da;
    unpack8_bytes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i)), sr, sg, sb, sa);
    unpack8_bytes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + 4 * i)), dr, dg, db, da);
    if (scale) sr *= op, sg *= op, sb *= op, sa *= op;
    closed_rule<Mode>(dr, dg, db, da, sr, sg, sb, sa);
    const __m256i r = _mm256_cvttps_epi32((__m256)round_byte(dr)), g = _mm256_cvttps_epi32((__m256)round_byte(dg));
    const __m256i b = _mm256_cvttps_epi32((__m256)round_byte(db)), a = _mm256_cvttps_epi32((__m256)round_byte(da));
    const __m256i out = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                                        _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_slli_epi32(a, 24)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), out);
  }
  closed_row_sse2<Mode>(dst + 4 * i, src + 4 * i, n - i, opacity);
}

template <int Mode>
constexpr BlendRowFn avx2_kernel() {
  if constexpr (Mode == 0 || Mode == 1 || Mode == 27) return &int_row_avx2<kNormal>;
  else if constexpr (Mode == 2) return &int_row_avx2<kMultiply>;
  else if constexpr (Mode == 3) return &int_row_avx2<kScreen>;
  else if constexpr (has_closed_form(Mode)) return &closed_row_avx2<Mode>;
  else return &float_row_avx2<Mode>;
}

template <std::size_t... I>
constexpr BlendKernels make_avx2(std::index_sequence<I...>) {
  return BlendKernels{{avx2_kernel<static_cast<int>(I)>()...}};
}

const BlendKernels kAvx2 = make_avx2(std::make_index_sequence<kBlendCount>{});

#endif

const BlendKernels* pick() {
  return tessel_simd_pick<BlendKernels>(&kScalar, TESSEL_X86_TABLES(kSse2, kAvx2), tessel_simd_level());
}

template <int Mode>
void function_of(const float b[3], const float s[3], float out[3]) {
  const RGB<float> r = blend_rgb<Mode, float>(RGB<float>{b[0], b[1], b[2]}, RGB<float>{s[0], s[1], s[2]});
  out[0] = r.r;
  out[1] = r.g;
  out[2] = r.b;
}

using FunctionFn = void (*)(const float*, const float*, float*);

template <std::size_t... I>
constexpr std::array<FunctionFn, kBlendCount> make_functions(std::index_sequence<I...>) {
  return {&function_of<static_cast<int>(I)>...};
}

}  // namespace

const BlendEntry& blend_entry(int index) { return kEntries[index >= 0 && index < kBlendCount ? index : 0]; }

gfx::BlendMode skia_blend_mode(int index) {
  if (index < 2 || index > 18) return gfx::BlendMode::kSrcOver;
  return kEntries[index].skia_mode;
}

int blend_index_for_key(const char* key) {
  if (!key) return -1;
  for (int i = 0; i < kBlendCount; ++i) {
    if (std::strcmp(kEntries[i].key, key) == 0) return i;
  }
  return -1;
}

void blend_row(int index, std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  if (n == 0 || opacity == 0) return;
  pick()->row[index >= 0 && index < kBlendCount ? index : 0](dst, src, n, opacity);
}

const BlendKernels* blend_kernels_at(int level) {
  return tessel_simd_table_at<BlendKernels>(level, &kScalar, TESSEL_X86_TABLES(kSse2, kAvx2));
}

void blend_function(int index, const float b[3], const float s[3], float out[3]) {
  static const auto table = make_functions(std::make_index_sequence<kBlendCount>{});
  table[index >= 0 && index < kBlendCount ? index : 0](b, s, out);
}

void source_atop_row(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  for (std::size_t i = 0; i < n; ++i, dst += 4, src += 4) {
    std::uint32_t s[4];
    for (int c = 0; c < 4; ++c) s[c] = opacity == 255 ? src[c] : div255(src[c] * opacity);
    const std::uint32_t da = dst[3], isa = 255 - s[3];
    for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>(div255(s[c] * da + dst[c] * isa));
    // alpha: sa·da + da·(1 − sa) = da
  }
}

void scale_by_coverage_row(std::uint8_t* dst, const std::uint8_t* coverage, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i, dst += 4) {
    const std::uint32_t c = coverage[i];
    if (c == 255) continue;
    for (int k = 0; k < 4; ++k) dst[k] = static_cast<std::uint8_t>(div255(dst[k] * c));
  }
}

void scale_row(std::uint8_t* dst, std::size_t n, std::uint8_t c) {
  if (c == 255) return;
  for (std::size_t i = 0; i < 4 * n; ++i) dst[i] = static_cast<std::uint8_t>(div255(dst[i] * c));
}

}  // namespace photodoc
