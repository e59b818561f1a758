#include "photodoc/composite/blend.h"

#include <algorithm>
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
    // Eight lanes are only ever used inside the AVX2 rows, so the AVX square
    // root is there; written as an instruction because this helper carries no
    // target of its own. Correctly rounded: the one-lane rule's bits.
    v8f r;
    __asm__("vsqrtps %1, %0" : "=x"(r) : "x"(x));
    return r;
#else
    v8f r;
    for (int i = 0; i < 8; ++i) r[i] = __builtin_sqrtf(x[i]);
    return r;
#endif
  }
};

#if TESSEL_HAVE_X86_KERNELS
typedef float v16f __attribute__((vector_size(64)));
typedef int v16i __attribute__((vector_size(64)));

// Sixteen lanes, used only inside the AVX-512 rows of the AVX2 level.
template <>
struct Lane<v16f> : VecLane<v16f, v16i> {
  static AI v16f sqrt(v16f x) {
    v16f r;
    __asm__("vsqrtps %1, %0" : "=v"(r) : "v"(x));
    return r;
  }
};
#endif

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

// The whole-colour helpers take the top of the range as `one`: 1 for colours
// in 0..1, P for colours scaled by P (all of them are homogeneous).
template <class T>
AI RGB<T> clip_color(RGB<T> c, T one) {
  using L = Lane<T>;
  const T l = lum(c);
  const T n = vmin(vmin(c.r, c.g), c.b);
  const T x = vmax(vmax(c.r, c.g), c.b);
  const auto low = n < L::k(0.f);
  const T fl = l / L::sel(low, l - n, L::k(1.f));
  c.r = L::sel(low, l + (c.r - l) * fl, c.r);
  c.g = L::sel(low, l + (c.g - l) * fl, c.g);
  c.b = L::sel(low, l + (c.b - l) * fl, c.b);
  const auto high = x > one;
  const T fh = (one - l) / L::sel(high, x - l, L::k(1.f));
  c.r = L::sel(high, l + (c.r - l) * fh, c.r);
  c.g = L::sel(high, l + (c.g - l) * fh, c.g);
  c.b = L::sel(high, l + (c.b - l) * fh, c.b);
  return c;
}

template <class T>
AI RGB<T> set_lum(RGB<T> c, T l, T one) {
  const T d = l - lum(c);
  c.r = c.r + d;
  c.g = c.g + d;
  c.b = c.b + d;
  return clip_color(c, one);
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
AI RGB<T> blend_rgb(const RGB<T>& b, const RGB<T>& s, T one = Lane<T>::k(1.f)) {
  using L = Lane<T>;
  const T zero = L::k(0.f);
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
    return set_lum(set_sat(s, sat(b)), lum(b), one);
  } else if constexpr (Mode == 14) {
    return set_lum(set_sat(b, sat(s)), lum(b), one);
  } else if constexpr (Mode == 15) {
    return set_lum(s, lum(b), one);
  } else if constexpr (Mode == 16) {
    return set_lum(b, lum(s), one);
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

// The remaining modes divide, take a square root or treat the colour as a
// whole. They too are written on the premultiplied values, in floats holding
// byte values: sa·da·B(d/da, s/sa) with the quotients folded into each mode's
// own division (one per channel, none to unpremultiply), and the whole-colour
// modes on S = s·da and D = d·sa with P = sa·da as the top of the range. As
// with the closed forms, B sees the unscaled source and only its term takes
// the opacity. Every lane width runs these same operations, each exact in
// IEEE single precision or correctly rounded, so all give the same bits.
template <int Mode>
inline constexpr bool kWholeColour = (Mode >= 13 && Mode <= 16) || Mode == 25 || Mode == 26;

// sa·da·B for one channel of a separable mode, in byte² units.
template <int Mode, class T>
AI T float_term(T s, T d, T sa, T da, T P, T rda) {
  using L = Lane<T>;
  const T zero = L::k(0.f), one = L::k(1.f);
  if constexpr (Mode == 7) {
    // colour dodge: min(1, cb / (1 − cs)) → min(P, d·sa² / (sa − s))
    // (A backdrop of 0 gives q = 0 where there is room.)
    const auto room = s < sa;
    const T q = vmin(P, d * sa * sa / L::sel(room, sa - s, one));
    return L::sel(room, q, L::sel(d > zero, P, zero));
  } else if constexpr (Mode == 8) {
    // colour burn: 1 − min(1, (1 − cb) / cs) → P − min(P, sa(da − d)·sa / s)
    const auto some = s > zero;
    const T q = vmin(P, sa * (da - d) * sa / L::sel(some, s, one));
    return L::sel(d >= da, P, L::sel(some, P - q, zero));
  } else if constexpr (Mode == 10) {
    // soft light: D + (2s − sa)·F, F = da·cb(1 − cb) below the middle,
    // da·(D(cb) − cb) above, where da·sqrt(cb) = sqrt(d·da). The D is left
    // to the recombination (see float_rule).
    const T cb = d * rda;
    const T below = cb * (da - d);
    const T poly = d * ((L::k(16.f) * cb - L::k(12.f)) * cb + L::k(3.f));
    const T above = L::sel(cb <= L::k(0.25f), poly, L::sqrt(d * da) - d);
    const T s2 = s + s;
    return (s2 - sa) * L::sel(s2 <= sa, below, above);
  } else if constexpr (Mode == 19) {
    // vivid light: burn with 2cs below the middle, dodge with 2cs − 1 above;
    // one division with the branch's numerator and denominator.
    // Burn gives P − q, dodge q. Where the denominator is 0 (no source for
    // burn, a full one for dodge) q is P, unless the numerator is 0 too (a full
    // backdrop for burn, none for dodge), where it is 0.
    const T s2 = s + s;
    const auto lower = s2 <= sa;
    const T num = L::sel(lower, da - d, d) * (sa * sa);
    const T den = L::sel(lower, s2, (sa - s) + (sa - s));
    const auto some = den > zero;
    const T q = L::sel(some, vmin(P, num / L::sel(some, den, one)), L::sel(num > zero, P, zero));
    return L::sel(lower, P - q, q);
  } else {
    // divide: min(1, cb / cs) → min(P, d·sa² / s); nothing over nothing is 0
    const auto some = s > zero;
    const T q = vmin(P, d * sa * sa / L::sel(some, s, one));
    return L::sel(some, q, L::sel(d <= zero, zero, P));
  }
}

// One group of lanes: byte values in, byte values out before rounding.
template <int Mode, class T>
AI void float_rule(T& dr, T& dg, T& db, T& da, T sr, T sg, T sb, T sa, T op, bool scale) {
  using L = Lane<T>;
  const T zero = L::k(0.f), one = L::k(1.f);
  const T P = sa * da;
  RGB<T> t;
  if constexpr (kWholeColour<Mode>) {
    const RGB<T> S{sr * da, sg * da, sb * da}, D{dr * sa, dg * sa, db * sa};
    t = blend_rgb<Mode>(D, S, P);
  } else {
    T rda = zero;
    if constexpr (Mode == 10) rda = L::sel(da > zero, one / L::sel(da > zero, da, one), zero);
    t = RGB<T>{float_term<Mode>(sr, dr, sa, da, P, rda), float_term<Mode>(sg, dg, sa, da, P, rda),
               float_term<Mode>(sb, db, sa, da, P, rda)};
  }
  if (scale) {
    t.r = t.r * op, t.g = t.g * op, t.b = t.b * op;
    sr = sr * op, sg = sg * op, sb = sb * op, sa = sa * op;
  }
  const T k255 = L::k(255.f), inv = L::k(kInv255);
  const T isa = k255 - sa, ida = k255 - da;
  if constexpr (Mode == 10) {
    // Soft light's term is D + t, and d·(255 − sa) + D = 255·d.
    dr = dr + (sr * ida + t.r) * inv;
    dg = dg + (sg * ida + t.g) * inv;
    db = db + (sb * ida + t.b) * inv;
  } else {
    dr = (sr * ida + dr * isa + t.r) * inv;
    dg = (sg * ida + dg * isa + t.g) * inv;
    db = (sb * ida + db * isa + t.b) * inv;
  }
  da = sa + da * isa * inv;
}

// A byte value to its byte: rounded half up, then limited to 0..255 (the
// vector forms truncate and saturate, which is the same for finite values).
inline std::uint8_t to_byte(float x) { return static_cast<std::uint8_t>(std::clamp(static_cast<int>(x + 0.5f), 0, 255)); }

template <int Mode>
void float_row_scalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  const float op = static_cast<float>(opacity) * kInv255;
  const bool scale = opacity != 255;
  for (std::size_t i = 0; i < n; ++i, dst += 4, src += 4) {
    float dr = dst[0], dg = dst[1], db = dst[2], da = dst[3];
    const float sr = src[0], sg = src[1], sb = src[2], sa = src[3];
    float_rule<Mode>(dr, dg, db, da, sr, sg, sb, sa, op, scale);
    dst[0] = to_byte(dr);
    dst[1] = to_byte(dg);
    dst[2] = to_byte(db);
    dst[3] = to_byte(da);
  }
}

// ---------------------------------------------------------------------------
// The closed forms. For the modes whose B(cb, cs) is piecewise linear or a
// product, sa·da·B(d/da, s/sa) can be written in the premultiplied bytes
// themselves (S = s·da, D = d·sa, P = sa·da, all below 2^16): no division to
// unpremultiply and nothing to undo afterwards. Colours are first limited to
// their alpha, and each rule is arranged so that every intermediate then
// stays within 0..65025: the rules run on unsigned 16-bit lanes, exactly, and
// round once (x / 255). Below full opacity B still sees the unscaled colours
// (opacity leaves s / sa alone, and a rounded scaled source would move hard
// mix's threshold); only its term is scaled. The scalar rule spells out the
// same 16-bit operations, so the vector forms give its bytes.
// ---------------------------------------------------------------------------

constexpr bool has_closed_form(int mode) {
  return mode == 4 || mode == 5 || mode == 6 || mode == 9 || mode == 11 || mode == 12 || mode == 17 ||
         mode == 18 || mode == 20 || mode == 21 || mode == 22 || mode == 23;
}
// Modes whose B(1, 1) is not 1: their alpha lane takes P, which makes the
// alpha sa + da·(1 − sa) like every other mode's.
constexpr bool alpha_from_p(int mode) { return mode == 11 || mode == 12 || mode == 23; }

struct ScalarOps {
  using V = std::uint16_t;
  using M = bool;
  static AI V add(V a, V b) { return static_cast<V>(a + b); }
  static AI V sub(V a, V b) { return static_cast<V>(a - b); }
  static AI V mul(V a, V b) { return static_cast<V>(static_cast<std::uint32_t>(a) * b); }
  static AI V adds(V a, V b) { return static_cast<V>(std::min<std::uint32_t>(std::uint32_t{a} + b, 65535u)); }
  static AI V subs(V a, V b) { return a > b ? static_cast<V>(a - b) : V{0}; }
  static AI V min(V a, V b) { return a < b ? a : b; }
  static AI V max(V a, V b) { return a > b ? a : b; }
  static AI M le(V a, V b) { return a <= b; }
  static AI V sel(M m, V a, V b) { return m ? a : b; }
  static AI V zero() { return 0; }
};

// sa·da·B for one channel, in byte² units.
template <int Mode, class O>
AI typename O::V closed_term(typename O::V s, typename O::V d, typename O::V sa, typename O::V da, typename O::V P) {
  using V = typename O::V;
  const V S = O::mul(s, da), D = O::mul(d, sa);
  if constexpr (Mode == 4 || Mode == 9) {
    // Overlay is hard light with the layers' roles exchanged. Below the
    // middle P·B = 2sd; above it P·screen(x, 2y − 1) = P − 2(sa − s)(da − d).
    const V sd = O::mul(s, d);
    const V m = O::mul(O::sub(sa, s), O::sub(da, d));
    const auto lower = Mode == 4 ? O::le(O::add(d, d), da) : O::le(O::add(s, s), sa);
    return O::sel(lower, O::add(sd, sd), O::sub(P, O::add(m, m)));
  } else if constexpr (Mode == 5) {
    return O::min(S, D);
  } else if constexpr (Mode == 6) {
    return O::max(S, D);
  } else if constexpr (Mode == 11) {
    return O::sub(O::max(S, D), O::min(S, D));
  } else if constexpr (Mode == 12) {
    // S + D − 2sd = s(da − d) + d(sa − s)
    return O::add(O::mul(s, O::sub(da, d)), O::mul(d, O::sub(sa, s)));
  } else if constexpr (Mode == 17) {
    // max(0, S + D − P), with P − D = sa(da − d)
    return O::subs(S, O::mul(sa, O::sub(da, d)));
  } else if constexpr (Mode == 18) {
    // min(P, S + D) = P − max(0, P − D − S)
    return O::sub(P, O::subs(O::mul(sa, O::sub(da, d)), S));
  } else if constexpr (Mode == 20) {
    // clamp(2S − (P − D), 0, P), one of the two differences being zero
    const V Q = O::mul(sa, O::sub(da, d));
    return O::min(P, O::subs(O::adds(S, O::subs(S, Q)), O::subs(Q, S)));
  } else if constexpr (Mode == 21) {
    // 2cs ≤ 1: min(D, 2S); above: max(D, 2S − P), with P − S = da(sa − s)
    const V above = O::max(D, O::subs(S, O::mul(da, O::sub(sa, s))));
    return O::sel(O::le(O::add(s, s), sa), O::min(D, O::adds(S, S)), above);
  } else if constexpr (Mode == 22) {
    // cb + cs ≥ 1 exactly: S ≥ P − D
    return O::sel(O::le(O::mul(sa, O::sub(da, d)), S), P, O::zero());
  } else {
    return O::subs(D, S);
  }
}

// x / 255 rounded, on 16-bit lanes.
AI std::uint16_t div255_u16(std::uint16_t x) {
  const auto t = static_cast<std::uint16_t>(x + 128u);
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(t + (t >> 8)) >> 8);
}

template <int Mode>
void closed_row_scalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  using O = ScalarOps;
  const bool scale = opacity != 255;
  const std::uint32_t op257 = 257u * opacity;
  for (std::size_t i = 0; i < n; ++i, dst += 4, src += 4) {
    const std::uint16_t sa = src[3], da = dst[3], P = O::mul(sa, da);
    std::uint16_t sc[4], s[4], d[4];
    for (int c = 0; c < 4; ++c) {
      s[c] = O::min(src[c], sa);
      d[c] = O::min(dst[c], da);
      sc[c] = scale ? div255_u16(O::mul(s[c], opacity)) : s[c];
    }
    const std::uint16_t sca = sc[3];
    for (int c = 0; c < 4; ++c) {
      std::uint16_t T = closed_term<Mode, O>(s[c], d[c], sa, da, P);
      if (scale) T = static_cast<std::uint16_t>((std::uint32_t{T} * op257) >> 16);
      if (c == 3 && (scale || alpha_from_p(Mode))) T = O::mul(sca, da);
      const std::uint16_t X = O::add(O::mul(sc[c], O::sub(255, da)), O::mul(d[c], O::sub(255, sca)));
      dst[c] = static_cast<std::uint8_t>(std::min<std::uint16_t>(div255_u16(O::add(X, T)), 255));
    }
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

// Rows whose rule works on 16-bit words, two pixels to each half register;
// the pixels after the last whole register are left to the caller. Returns
// how many were done.
using WordRuleSse2 = __m128i (*)(__m128i s, __m128i d, __m128i op, bool scale);
template <WordRuleSse2 Rule>
AI std::size_t word_rows_sse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i op = _mm_set1_epi16(opacity);
  const bool scale = opacity != 255;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
    const __m128i lo = Rule(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), op, scale);
    const __m128i hi = Rule(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), op, scale);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packus_epi16(lo, hi));
  }
  return i;
}

template <IntRule R>
void int_row_sse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  const std::size_t i = word_rows_sse2<&int_rule_sse2<R>>(dst, src, n, opacity);
  int_row_scalar<R>(dst + 4 * i, src + 4 * i, n - i, opacity);
}

AI void unpack4(__m128i px, v4f& r, v4f& g, v4f& b, v4f& a) {
  const __m128i m = _mm_set1_epi32(0xFF);
  r = (v4f)_mm_cvtepi32_ps(_mm_and_si128(px, m));
  g = (v4f)_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), m));
  b = (v4f)_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), m));
  a = (v4f)_mm_cvtepi32_ps(_mm_srli_epi32(px, 24));
}

// Four channels of byte values to four RGBA pixels: rounded half up, then
// saturated to 0..255 by the packs.
AI __m128i pack4(v4f r, v4f g, v4f b, v4f a) {
  const __m128 h = _mm_set1_ps(0.5f);
  const __m128i R = _mm_cvttps_epi32(_mm_add_ps((__m128)r, h)), G = _mm_cvttps_epi32(_mm_add_ps((__m128)g, h));
  const __m128i B = _mm_cvttps_epi32(_mm_add_ps((__m128)b, h)), A = _mm_cvttps_epi32(_mm_add_ps((__m128)a, h));
  // Bytes R0..R3 G0..G3 B0..B3 A0..A3, then interleaved by pixel.
  const __m128i x = _mm_packus_epi16(_mm_packs_epi32(R, G), _mm_packs_epi32(B, A));
  const __m128i rg = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 4));
  const __m128i ba = _mm_unpacklo_epi8(_mm_srli_si128(x, 8), _mm_srli_si128(x, 12));
  return _mm_unpacklo_epi16(rg, ba);
}

template <int Mode>
void float_row_sse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  const v4f op = v4f{} + static_cast<float>(opacity) * kInv255;
  const bool scale = opacity != 255;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4f sr, sg, sb, sa, dr, dg, db, da;
    unpack4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i)), sr, sg, sb, sa);
    unpack4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i)), dr, dg, db, da);
    float_rule<Mode>(dr, dg, db, da, sr, sg, sb, sa, op, scale);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), pack4(dr, dg, db, da));
  }
  float_row_scalar<Mode>(dst + 4 * i, src + 4 * i, n - i, opacity);
}

// The closed forms at SSE2 width. SSE2 has no unsigned 16-bit minimum or
// compare; saturating subtraction gives both.
struct Sse2Ops {
  using V = __m128i;
  using M = __m128i;
  static AI V add(V a, V b) { return _mm_add_epi16(a, b); }
  static AI V sub(V a, V b) { return _mm_sub_epi16(a, b); }
  static AI V mul(V a, V b) { return _mm_mullo_epi16(a, b); }
  static AI V adds(V a, V b) { return _mm_adds_epu16(a, b); }
  static AI V subs(V a, V b) { return _mm_subs_epu16(a, b); }
  static AI V min(V a, V b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }
  static AI V max(V a, V b) { return _mm_add_epi16(b, _mm_subs_epu16(a, b)); }
  static AI M le(V a, V b) { return _mm_cmpeq_epi16(_mm_subs_epu16(a, b), _mm_setzero_si128()); }
  static AI V sel(M m, V a, V b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
  static AI V zero() { return _mm_setzero_si128(); }
};

template <int Mode>
AI __m128i closed_sse2(__m128i s, __m128i d, __m128i op, bool scale) {
  using O = Sse2Ops;
  const __m128i sa = alpha_bcast(s), da = alpha_bcast(d);
  s = O::min(s, sa);
  d = O::min(d, da);
  const __m128i P = _mm_mullo_epi16(sa, da);
  __m128i T = closed_term<Mode, O>(s, d, sa, da, P);
  const __m128i am = _mm_set1_epi64x(static_cast<long long>(0xFFFF000000000000ull));
  __m128i sc = s, sca = sa;
  if (scale) {
    // B sees the unscaled colours (opacity leaves s / sa alone); its term and
    // the rest of the recombination take the scaled source.
    sc = div255_epu16(_mm_mullo_epi16(s, op));
    sca = alpha_bcast(sc);
    T = _mm_mulhi_epu16(T, _mm_mullo_epi16(op, _mm_set1_epi16(257)));
  }
  if (scale || alpha_from_p(Mode)) T = O::sel(am, _mm_mullo_epi16(sca, da), T);
  const __m128i k255 = _mm_set1_epi16(255);
  const __m128i X = _mm_add_epi16(_mm_mullo_epi16(sc, _mm_sub_epi16(k255, da)), _mm_mullo_epi16(d, _mm_sub_epi16(k255, sca)));
  return div255_epu16(_mm_add_epi16(X, T));
}

template <int Mode>
void closed_row_sse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity) {
  const std::size_t i = word_rows_sse2<&closed_sse2<Mode>>(dst, src, n, opacity);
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

using WordRuleAvx2 = __m256i (*)(__m256i s, __m256i d, __m256i op, bool scale);
template <WordRuleAvx2 Rule>
TESSEL_TARGET_AVX2 AI std::size_t word_rows_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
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
    const __m256i lo = Rule(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), op, scale);
    const __m256i hi = Rule(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), op, scale);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_packus_epi16(lo, hi));
  }
  return i;
}

template <IntRule R>
TESSEL_TARGET_AVX2 void int_row_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
                                     std::uint8_t opacity) {
  const std::size_t i = word_rows_avx2<&int_rule_avx2<R>>(dst, src, n, opacity);
  int_row_sse2<R>(dst + 4 * i, src + 4 * i, n - i, opacity);
}

TESSEL_TARGET_AVX2 AI void unpack8(__m256i px, v8f& r, v8f& g, v8f& b, v8f& a) {
  const __m256i m = _mm256_set1_epi32(0xFF);
  r = (v8f)_mm256_cvtepi32_ps(_mm256_and_si256(px, m));
  g = (v8f)_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8), m));
  b = (v8f)_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 16), m));
  a = (v8f)_mm256_cvtepi32_ps(_mm256_srli_epi32(px, 24));
}

TESSEL_TARGET_AVX2 AI __m256i pack8(v8f r, v8f g, v8f b, v8f a) {
  const __m256 h = _mm256_set1_ps(0.5f);
  const __m256i R = _mm256_cvttps_epi32(_mm256_add_ps((__m256)r, h));
  const __m256i G = _mm256_cvttps_epi32(_mm256_add_ps((__m256)g, h));
  const __m256i B = _mm256_cvttps_epi32(_mm256_add_ps((__m256)b, h));
  const __m256i A = _mm256_cvttps_epi32(_mm256_add_ps((__m256)a, h));
  // Per 128-bit half: bytes R G B A of four pixels, then interleaved by pixel.
  const __m256i x = _mm256_packus_epi16(_mm256_packs_epi32(R, G), _mm256_packs_epi32(B, A));
  const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                         13, 2, 6, 10, 14, 3, 7, 11, 15);
  return _mm256_shuffle_epi8(x, order);
}

// Where the processor has AVX-512 (with byte and word lanes), the float
// rules run sixteen pixels at a time: the same operations, so the same bits,
// in half the instructions and without spilling registers.
#define TESSEL_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl")))

bool has_avx512_rows() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
  return yes;
}

// (The masked forms with every lane set: GCC 12 warns about the undefined
// register the plain forms start from.)
TESSEL_TARGET_AVX512 AI void unpack16(__m512i px, v16f& r, v16f& g, v16f& b, v16f& a) {
  const __mmask16 all = 0xFFFF;
  const __m512i m = _mm512_set1_epi32(0xFF);
  r = (v16f)_mm512_maskz_cvtepi32_ps(all, _mm512_and_si512(px, m));
  g = (v16f)_mm512_maskz_cvtepi32_ps(all, _mm512_and_si512(_mm512_maskz_srli_epi32(all, px, 8), m));
  b = (v16f)_mm512_maskz_cvtepi32_ps(all, _mm512_and_si512(_mm512_maskz_srli_epi32(all, px, 16), m));
  a = (v16f)_mm512_maskz_cvtepi32_ps(all, _mm512_maskz_srli_epi32(all, px, 24));
}

TESSEL_TARGET_AVX512 AI __m512i pack16(v16f r, v16f g, v16f b, v16f a) {
  const __mmask16 all = 0xFFFF;
  const __m512 h = _mm512_set1_ps(0.5f);
  const __m512i R = _mm512_maskz_cvttps_epi32(all, _mm512_add_ps((__m512)r, h));
  const __m512i G = _mm512_maskz_cvttps_epi32(all, _mm512_add_ps((__m512)g, h));
  const __m512i B = _mm512_maskz_cvttps_epi32(all, _mm512_add_ps((__m512)b, h));
  const __m512i A = _mm512_maskz_cvttps_epi32(all, _mm512_add_ps((__m512)a, h));
  const __m512i x = _mm512_packus_epi16(_mm512_packs_epi32(R, G), _mm512_packs_epi32(B, A));
  const __m512i order =
      _mm512_maskz_broadcast_i32x4(all, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
  return _mm512_shuffle_epi8(x, order);
}

template <int Mode>
TESSEL_TARGET_AVX512 std::size_t float_rows_avx512(std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
                                                   std::uint8_t opacity) {
  const v16f op = v16f{} + static_cast<float>(opacity) * kInv255;
  const bool scale = opacity != 255;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    _mm_prefetch(reinterpret_cast<const char*>(src + 4 * i) + 2048, _MM_HINT_T0);
    v16f sr, sg, sb, sa, dr, dg, db, da;
    unpack16(_mm512_loadu_si512(src + 4 * i), sr, sg, sb, sa);
    unpack16(_mm512_loadu_si512(dst + 4 * i), dr, dg, db, da);
    float_rule<Mode>(dr, dg, db, da, sr, sg, sb, sa, op, scale);
    _mm512_storeu_si512(dst + 4 * i, pack16(dr, dg, db, da));
  }
  return i;
}

template <int Mode>
TESSEL_TARGET_AVX2 void float_row_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
                                       std::uint8_t opacity) {
  const v8f op = v8f{} + static_cast<float>(opacity) * kInv255;
  const bool scale = opacity != 255;
  std::size_t i = 0;
  if (n >= 16 && has_avx512_rows()) i = float_rows_avx512<Mode>(dst, src, n, opacity);
  for (; i + 8 <= n; i += 8) {
    _mm_prefetch(reinterpret_cast<const char*>(src + 4 * i) + 2048, _MM_HINT_T0);
    v8f sr, sg, sb, sa, dr, dg, db, da;
    unpack8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i)), sr, sg, sb, sa);
    unpack8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + 4 * i)), dr, dg, db, da);
    float_rule<Mode>(dr, dg, db, da, sr, sg, sb, sa, op, scale);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), pack8(dr, dg, db, da));
  }
  float_row_sse2<Mode>(dst + 4 * i, src + 4 * i, n - i, opacity);
}

// The closed forms at AVX2 width. The operations are written on GCC vectors,
// which carry no target of their own, so the shared rule can be inlined into
// the AVX2 row (intrinsic wrappers would need the AVX2 target themselves);
// GCC turns them into the native unsigned minimum, maximum and blends.
typedef unsigned short v16u __attribute__((vector_size(32)));
typedef short v16s __attribute__((vector_size(32)));
struct Avx2Ops {
  using V = v16u;
  using M = v16s;
  static AI V add(V a, V b) { return a + b; }
  static AI V sub(V a, V b) { return a - b; }
  static AI V mul(V a, V b) { return a * b; }
  static AI V min(V a, V b) { return a < b ? a : b; }
  static AI V max(V a, V b) { return a > b ? a : b; }
  static AI V subs(V a, V b) { return a - min(a, b); }
  static AI V adds(V a, V b) { return a + min(b, ~a); }
  static AI M le(V a, V b) { return a <= b; }
  static AI V sel(M m, V a, V b) { return m ? a : b; }
  static AI V zero() { return V{}; }
};

template <int Mode>
TESSEL_TARGET_AVX2 AI __m256i closed_avx2(__m256i s, __m256i d, __m256i op, bool scale) {
  const __m256i sa = alpha_bcast_avx2(s), da = alpha_bcast_avx2(d);
  s = _mm256_min_epu16(s, sa);
  d = _mm256_min_epu16(d, da);
  const __m256i P = _mm256_mullo_epi16(sa, da);
  __m256i T = (__m256i)closed_term<Mode, Avx2Ops>((v16u)s, (v16u)d, (v16u)sa, (v16u)da, (v16u)P);
  const __m256i am = _mm256_set1_epi64x(static_cast<long long>(0xFFFF000000000000ull));
  __m256i sc = s, sca = sa;
  if (scale) {
    sc = div255_epu16_avx2(_mm256_mullo_epi16(s, op));
    sca = alpha_bcast_avx2(sc);
    T = _mm256_mulhi_epu16(T, _mm256_mullo_epi16(op, _mm256_set1_epi16(257)));
  }
  if (scale || alpha_from_p(Mode)) T = _mm256_blendv_epi8(T, _mm256_mullo_epi16(sca, da), am);
  const __m256i k255 = _mm256_set1_epi16(255);
  const __m256i X = _mm256_add_epi16(_mm256_mullo_epi16(sc, _mm256_sub_epi16(k255, da)),
                                     _mm256_mullo_epi16(d, _mm256_sub_epi16(k255, sca)));
  return div255_epu16_avx2(_mm256_add_epi16(X, T));
}

template <int Mode>
TESSEL_TARGET_AVX2 void closed_row_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
                                        std::uint8_t opacity) {
  const std::size_t i = word_rows_avx2<&closed_avx2<Mode>>(dst, src, n, opacity);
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
