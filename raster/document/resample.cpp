/*
 * Scales 8-bit planes, 1-bit halftone planes and whole documents. Each axis first gets a table
 * that says, for each target sample, which source samples feed it and with what weight. The row
 * table then combines source rows into intermediate byte rows, and the column table samples along
 * those. Values are rounded to bytes between the two passes, so their order is part of the result.
 * Target rows are made in bands that share only the read-only tables and the source. A document is
 * rebuilt beside the old one and replaces it only after all its channels have succeeded.
 */
#include "raster/document/resample.h"

#include <cstring>

#include "raster/document/alloc.h"
#include "raster/document/geometry_rebuild.h"
#include "raster/document/plane_kernels.h"
#include "raster/document/simd.h"
#include "raster/selection/float_state.h"

#if TESSEL_HAVE_X86_KERNELS
#include <immintrin.h>
#endif

// ===========================================================================
// The two rules
// ===========================================================================

std::uint8_t tessel_core_resize_interpolate_u8(std::uint32_t a, std::uint32_t b, std::uint32_t fraction) {
  // The fraction counts 256ths of the way from a to b, so b alone is never reached: 255 is the
  // largest step and the next position starts again at 0.
  const std::uint32_t f = fraction & 0xFFu;
  a &= 0xFFu;
  b &= 0xFFu;
  if (f == 0) return static_cast<std::uint8_t>(a);
  // The added 128 rounds to nearest. With a = 10, b = 20, f = 128 the sum is 1280 + 2560 + 128 =
  // 3968, and 3968 >> 8 gives 15. The largest sum is 256 * 255 + 128 = 65408, which is what lets
  // the vector kernels work in unsigned 16-bit lanes.
  return static_cast<std::uint8_t>((((256u - f) * a + f * b + 128u) >> 8) & 0xFFu);
}

// Cubic through p1 and p2 whose slopes at those points are (p2 - p0) / 2 and (p3 - p1) / 2, worked
// in whole numbers. The fraction is cut to 32 steps, so fractions 128 to 135 give the same result.
std::uint8_t tessel_core_resize_bicubic_u8(std::int32_t p0, std::int32_t p1, std::int32_t p2, std::int32_t p3,
                                           std::uint32_t fraction) {
  const std::uint32_t f = fraction & 0xFFu;
  // Below 8 the step t would be 0 and the formula would give p1 anyway; the clamp covers arguments
  // outside the byte range.
  if (f < 8) return static_cast<std::uint8_t>(tessel_clamp_u8_i32(p1));
  const std::int64_t t = f >> 3;
  const std::int64_t s = 32 - t;
  // a and b are the slope terms, halved with a shift that keeps the sign. The vector kernels halve
  // at this same point, and moving the shift into the final sum would change the low bits.
  const std::int64_t a = tessel_core_asr_i64(t * (static_cast<std::int64_t>(p0) - p2), 1);
  const std::int64_t b = tessel_core_asr_i64(s * (static_cast<std::int64_t>(p3) - p1), 1);
  // The weights of p1 and p2 add up to 32 * 32 * 32 = 32768 for each t, so a flat area keeps its
  // value.
  const std::int64_t r = s * s * (p1 * (2 * t + 32) - a) + t * t * (p2 * (96 - 2 * t) - b);
  // Doubling r brings the scale to 65536 and 32768 rounds to nearest. For 0, 0, 255, 255 at
  // fraction 128, t = s = 16, r = 4177920 and v = 8388608 >> 16 = 128.
  const std::int64_t v = tessel_core_asr_i64(2 * r + 32768, 16);
  // The curve can overshoot its middle samples: 0, 255, 255, 0 at fraction 128 gives v = 287,
  // which is cut to 255.
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// ===========================================================================
// Row kernels
// ===========================================================================

namespace {

// One fraction for the whole run, as when two rows are blended. The vector versions finish their
// tails through this function, so a sample's value does not depend on where it lies in the run.
void lerp_scalar(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n, std::uint32_t f) {
  for (std::size_t i = 0; i < n; ++i) out[i] = tessel_core_resize_interpolate_u8(a[i], b[i], f);
}

void cubic_scalar(std::uint8_t* out, const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2,
                  const std::uint8_t* p3, std::size_t n, std::uint32_t f) {
  for (std::size_t i = 0; i < n; ++i) out[i] = tessel_core_resize_bicubic_u8(p0[i], p1[i], p2[i], p3[i], f);
}

// Here each sample brings its own fraction. b[i] is read even where f[i] is 0, so b must be
// readable over all n bytes.
void lerp_each_scalar(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* f,
                      std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = tessel_core_resize_interpolate_u8(a[i], b[i], f[i]);
}

void cubic_each_scalar(std::uint8_t* out, const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2,
                       const std::uint8_t* p3, const std::uint8_t* f, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = tessel_core_resize_bicubic_u8(p0[i], p1[i], p2[i], p3[i], f[i]);
}

// The entries follow the member order of TesselResampleKernels, and the SSE2 and AVX2 tables must
// list theirs in the same order.
constexpr TesselResampleKernels kScalar = {lerp_scalar, cubic_scalar, lerp_each_scalar, cubic_each_scalar};

#if TESSEL_HAVE_X86_KERNELS

// 16-bit lanes: the linear rule's products stay below 65536 and the cubic
// rule's two bracketed terms below 32768, so both run exactly in 16 bits with
// the cubic's final weighted sum in 32 bits (madd).

inline __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The inputs are bytes widened to 16 bits with wa + wb = 256. A sum may pass 32767, so the shift
// has to be the logical one; an arithmetic shift would take such a sum for a negative number.
inline __m128i lerp16_sse2(__m128i a, __m128i b, __m128i wa, __m128i wb) {
  const __m128i round = _mm_set1_epi16(128);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)), round), 8);
}

// f must lie in 0 to 255: the scalar rule masks it, while the weights here are taken from it as it
// stands.
void lerp_sse2(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n, std::uint32_t f) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - f));
  const __m128i wb = _mm_set1_epi16(static_cast<short>(f));
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = load16(a + i), y = load16(b + i);
    // Interleaving with zero widens the low eight bytes to 16-bit lanes, and the unpackhi line
    // below does the same for the high eight. The pack then puts both halves back in order.
    const __m128i lo = lerp16_sse2(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero), wa, wb);
    const __m128i hi = lerp16_sse2(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero), wa, wb);
    store16(out + i, _mm_packus_epi16(lo, hi));
  }
  // Fewer than 16 samples are left here, possibly none. The scalar loop takes them, so nothing is
  // read or written past n.
  lerp_scalar(out + i, a + i, b + i, n - i, f);
}

// Weights of the cubic rule, spread over the lanes once for a run or worked out for each sample.
// sq is filled only when one fraction serves the whole run.
struct CubicWeights128 {
  __m128i t, s, w1, w2, sq;  // t, s, 2t + 32, 96 - 2t, (s*s, t*t) pairs
};

// Eight samples of the cubic rule. The products stay exact in signed 16 bits: the slope products
// reach at most 32 * 255 = 8160, and each term stays within 255 * 96 + 4080 = 28560.
inline __m128i cubic16_sse2(__m128i p0, __m128i p1, __m128i p2, __m128i p3, const CubicWeights128& w) {
  const __m128i a = _mm_srai_epi16(_mm_mullo_epi16(w.t, _mm_sub_epi16(p0, p2)), 1);
  const __m128i b = _mm_srai_epi16(_mm_mullo_epi16(w.s, _mm_sub_epi16(p3, p1)), 1);
  const __m128i term1 = _mm_sub_epi16(_mm_mullo_epi16(p1, w.w1), a);
  const __m128i term2 = _mm_sub_epi16(_mm_mullo_epi16(p2, w.w2), b);
  const __m128i round = _mm_set1_epi32(32768);
  // Interleaving puts term1 in the low and term2 in the high half of each 32-bit lane, matching
  // the s * s and t * t halves of sq. One madd therefore yields the whole weighted sum r for a
  // sample.
  __m128i rlo = _mm_madd_epi16(_mm_unpacklo_epi16(term1, term2), w.sq);
  __m128i rhi = _mm_madd_epi16(_mm_unpackhi_epi16(term1, term2), w.sq);
  rlo = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(rlo, rlo), round), 16);
  rhi = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(rhi, rhi), round), 16);
  // The results fit 16 bits with their overshoot kept. The clamp to 0..255 is made by the caller's
  // unsigned pack, so this value must not be narrowed in any other way.
  return _mm_packs_epi32(rlo, rhi);
}

// f must lie in 0 to 255. Values below 8 need no branch, because t = 0 turns the weighted sum into
// 65536 * p1 + 32768, whose upper half is p1.
void cubic_sse2(std::uint8_t* out, const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2,
                const std::uint8_t* p3, std::size_t n, std::uint32_t f) {
  const int t = static_cast<int>(f >> 3), s = 32 - t;
  // The last member packs t * t into the upper and s * s into the lower 16 bits. For f = 128 both
  // squares are 256, giving 0x01000100. Swapping the halves would weight p1's term with p2's
  // square.
  const CubicWeights128 w{_mm_set1_epi16(static_cast<short>(t)), _mm_set1_epi16(static_cast<short>(s)),
                          _mm_set1_epi16(static_cast<short>(2 * t + 32)),
                          _mm_set1_epi16(static_cast<short>(96 - 2 * t)),
                          _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(t * t) << 16) |
                                                          static_cast<unsigned>(s * s)))};
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i a = load16(p0 + i), b = load16(p1 + i), c = load16(p2 + i), d = load16(p3 + i);
    const __m128i lo = cubic16_sse2(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                    _mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero), w);
    const __m128i hi = cubic16_sse2(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                    _mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero), w);
    // The saturating pack does the rule's final clamp: -12 becomes 0 and 287 becomes 255.
    store16(out + i, _mm_packus_epi16(lo, hi));
  }
  cubic_scalar(out + i, p0 + i, p1 + i, p2 + i, p3 + i, n - i, f);
}

// Per-sample fractions: the weights become vectors. A fraction below 8 gives
// t = 0, for which the cubic formula returns p1 exactly, as the rule does.
inline CubicWeights128 cubic_weights_sse2(__m128i f16) {
  const __m128i t = _mm_srli_epi16(f16, 3);
  const __m128i s = _mm_sub_epi16(_mm_set1_epi16(32), t);
  const __m128i t2 = _mm_add_epi16(t, t);
  // sq stays zero because cubic16_each_sse2 builds the squares itself; handing these weights to
  // cubic16_sse2 would give 0 for each sample.
  return CubicWeights128{t, s, _mm_add_epi16(t2, _mm_set1_epi16(32)), _mm_sub_epi16(_mm_set1_epi16(96), t2),
                         _mm_setzero_si128()};
}

// Same steps as cubic16_sse2, except that each lane carries its own t and s, so the squares have
// to be worked out per lane.
inline __m128i cubic16_each_sse2(__m128i p0, __m128i p1, __m128i p2, __m128i p3, const CubicWeights128& w) {
  const __m128i a = _mm_srai_epi16(_mm_mullo_epi16(w.t, _mm_sub_epi16(p0, p2)), 1);
  const __m128i b = _mm_srai_epi16(_mm_mullo_epi16(w.s, _mm_sub_epi16(p3, p1)), 1);
  const __m128i term1 = _mm_sub_epi16(_mm_mullo_epi16(p1, w.w1), a);
  const __m128i term2 = _mm_sub_epi16(_mm_mullo_epi16(p2, w.w2), b);
  // The squares are at most 1024, so the low half of the product is exact. They are interleaved
  // below in the same way as the terms, which keeps each sample with its own weights.
  const __m128i ss = _mm_mullo_epi16(w.s, w.s), tt = _mm_mullo_epi16(w.t, w.t);
  const __m128i round = _mm_set1_epi32(32768);
  __m128i rlo = _mm_madd_epi16(_mm_unpacklo_epi16(term1, term2), _mm_unpacklo_epi16(ss, tt));
  __m128i rhi = _mm_madd_epi16(_mm_unpackhi_epi16(term1, term2), _mm_unpackhi_epi16(ss, tt));
  rlo = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(rlo, rlo), round), 16);
  rhi = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(rhi, rhi), round), 16);
  return _mm_packs_epi32(rlo, rhi);
}

// Blends four source runs with a fraction per sample. The fractions are widened and split into
// halves exactly like the samples, so lane k of the weights belongs to lane k of the pixels.
void cubic_each_sse2(std::uint8_t* out, const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2,
                     const std::uint8_t* p3, const std::uint8_t* f, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i a = load16(p0 + i), b = load16(p1 + i), c = load16(p2 + i), d = load16(p3 + i), g = load16(f + i);
    const __m128i lo = cubic16_each_sse2(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                         _mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero),
                                         cubic_weights_sse2(_mm_unpacklo_epi8(g, zero)));
    const __m128i hi = cubic16_each_sse2(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                         _mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero),
                                         cubic_weights_sse2(_mm_unpackhi_epi8(g, zero)));
    store16(out + i, _mm_packus_epi16(lo, hi));
  }
  // The fraction pointer moves along with the sample pointers; leaving it at f would give the tail
  // the fractions of the run's start.
  cubic_each_scalar(out + i, p0 + i, p1 + i, p2 + i, p3 + i, f + i, n - i);
}

void lerp_each_sse2(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* f,
                    std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  // 256 does not fit a byte, so the weight of a is formed after widening. A fraction of 0 gives
  // (256 * a + 128) >> 8, which is a unchanged.
  const __m128i full = _mm_set1_epi16(256);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = load16(a + i), y = load16(b + i), g = load16(f + i);
    const __m128i glo = _mm_unpacklo_epi8(g, zero), ghi = _mm_unpackhi_epi8(g, zero);
    const __m128i lo = lerp16_sse2(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero), _mm_sub_epi16(full, glo), glo);
    const __m128i hi = lerp16_sse2(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero), _mm_sub_epi16(full, ghi), ghi);
    store16(out + i, _mm_packus_epi16(lo, hi));
  }
  lerp_each_scalar(out + i, a + i, b + i, f + i, n - i);
}

constexpr TesselResampleKernels kSse2 = {lerp_sse2, cubic_sse2, lerp_each_sse2, cubic_each_sse2};

// AVX2: the same steps on 256-bit registers. Unpacking and packing both work
// within 128-bit lanes, so the bytes come back in their own order.

TESSEL_TARGET_AVX2 inline __m256i load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
TESSEL_TARGET_AVX2 inline void store32(std::uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Sixteen samples at once, under the same limits as lerp16_sse2: weights that add up to 256 and a
// logical shift of the unsigned sum.
TESSEL_TARGET_AVX2 inline __m256i lerp16_avx2(__m256i a, __m256i b, __m256i wa, __m256i wb) {
  const __m256i round = _mm256_set1_epi16(128);
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, wa), _mm256_mullo_epi16(b, wb)), round), 8);
}

TESSEL_TARGET_AVX2 void lerp_avx2(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
                                  std::uint32_t f) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i wa = _mm256_set1_epi16(static_cast<short>(256 - f));
  const __m256i wb = _mm256_set1_epi16(static_cast<short>(f));
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = load32(a + i), y = load32(b + i);
    const __m256i lo = lerp16_avx2(_mm256_unpacklo_epi8(x, zero), _mm256_unpacklo_epi8(y, zero), wa, wb);
    const __m256i hi = lerp16_avx2(_mm256_unpackhi_epi8(x, zero), _mm256_unpackhi_epi8(y, zero), wa, wb);
    store32(out + i, _mm256_packus_epi16(lo, hi));
  }
  // The remainder goes down one level at a time. For n = 55 this function does 32 samples,
  // lerp_sse2 the next 16 and the scalar loop the last 7.
  lerp_sse2(out + i, a + i, b + i, n - i, f);
}

// The 256-bit counterpart of CubicWeights128, with the same meaning and order of members; sq is
// again left zero when the fractions differ per sample.
struct CubicWeights256 {
  __m256i t, s, w1, w2, sq;
};

// Must keep step for step with cubic16_sse2, including where it halves and rounds, because a row's
// tail is finished by that code and a difference would show as a seam near the right edge.
TESSEL_TARGET_AVX2 inline __m256i cubic16_avx2(__m256i p0, __m256i p1, __m256i p2, __m256i p3,
                                               const CubicWeights256& w) {
  const __m256i a = _mm256_srai_epi16(_mm256_mullo_epi16(w.t, _mm256_sub_epi16(p0, p2)), 1);
  const __m256i b = _mm256_srai_epi16(_mm256_mullo_epi16(w.s, _mm256_sub_epi16(p3, p1)), 1);
  const __m256i term1 = _mm256_sub_epi16(_mm256_mullo_epi16(p1, w.w1), a);
  const __m256i term2 = _mm256_sub_epi16(_mm256_mullo_epi16(p2, w.w2), b);
  const __m256i round = _mm256_set1_epi32(32768);
  __m256i rlo = _mm256_madd_epi16(_mm256_unpacklo_epi16(term1, term2), w.sq);
  __m256i rhi = _mm256_madd_epi16(_mm256_unpackhi_epi16(term1, term2), w.sq);
  rlo = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(rlo, rlo), round), 16);
  rhi = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(rhi, rhi), round), 16);
  return _mm256_packs_epi32(rlo, rhi);
}

TESSEL_TARGET_AVX2 void cubic_avx2(std::uint8_t* out, const std::uint8_t* p0, const std::uint8_t* p1,
                                   const std::uint8_t* p2, const std::uint8_t* p3, std::size_t n, std::uint32_t f) {
  const int t = static_cast<int>(f >> 3), s = 32 - t;
  const CubicWeights256 w{_mm256_set1_epi16(static_cast<short>(t)), _mm256_set1_epi16(static_cast<short>(s)),
                          _mm256_set1_epi16(static_cast<short>(2 * t + 32)),
                          _mm256_set1_epi16(static_cast<short>(96 - 2 * t)),
                          _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(t * t) << 16) |
                                                             static_cast<unsigned>(s * s)))};
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i a = load32(p0 + i), b = load32(p1 + i), c = load32(p2 + i), d = load32(p3 + i);
    const __m256i lo = cubic16_avx2(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                    _mm256_unpacklo_epi8(c, zero), _mm256_unpacklo_epi8(d, zero), w);
    const __m256i hi = cubic16_avx2(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                                    _mm256_unpackhi_epi8(c, zero), _mm256_unpackhi_epi8(d, zero), w);
    store32(out + i, _mm256_packus_epi16(lo, hi));
  }
  cubic_sse2(out + i, p0 + i, p1 + i, p2 + i, p3 + i, n - i, f);
}

// A fraction of 255 gives t = 31 and s = 1, so s never reaches 0 and the weights of p1 and p2
// become 94 and 34.
TESSEL_TARGET_AVX2 inline CubicWeights256 cubic_weights_avx2(__m256i f16) {
  const __m256i t = _mm256_srli_epi16(f16, 3);
  const __m256i s = _mm256_sub_epi16(_mm256_set1_epi16(32), t);
  const __m256i t2 = _mm256_add_epi16(t, t);
  return CubicWeights256{t, s, _mm256_add_epi16(t2, _mm256_set1_epi16(32)),
                         _mm256_sub_epi16(_mm256_set1_epi16(96), t2), _mm256_setzero_si256()};
}

// Takes weights from cubic_weights_avx2, whose sq is zero, and so forms the squares per lane as
// the SSE2 version does.
TESSEL_TARGET_AVX2 inline __m256i cubic16_each_avx2(__m256i p0, __m256i p1, __m256i p2, __m256i p3,
                                                    const CubicWeights256& w) {
  const __m256i a = _mm256_srai_epi16(_mm256_mullo_epi16(w.t, _mm256_sub_epi16(p0, p2)), 1);
  const __m256i b = _mm256_srai_epi16(_mm256_mullo_epi16(w.s, _mm256_sub_epi16(p3, p1)), 1);
  const __m256i term1 = _mm256_sub_epi16(_mm256_mullo_epi16(p1, w.w1), a);
  const __m256i term2 = _mm256_sub_epi16(_mm256_mullo_epi16(p2, w.w2), b);
  const __m256i ss = _mm256_mullo_epi16(w.s, w.s), tt = _mm256_mullo_epi16(w.t, w.t);
  const __m256i round = _mm256_set1_epi32(32768);
  __m256i rlo = _mm256_madd_epi16(_mm256_unpacklo_epi16(term1, term2), _mm256_unpacklo_epi16(ss, tt));
  __m256i rhi = _mm256_madd_epi16(_mm256_unpackhi_epi16(term1, term2), _mm256_unpackhi_epi16(ss, tt));
  rlo = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(rlo, rlo), round), 16);
  rhi = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(rhi, rhi), round), 16);
  return _mm256_packs_epi32(rlo, rhi);
}

TESSEL_TARGET_AVX2 void cubic_each_avx2(std::uint8_t* out, const std::uint8_t* p0, const std::uint8_t* p1,
                                        const std::uint8_t* p2, const std::uint8_t* p3, const std::uint8_t* f,
                                        std::size_t n) {
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i a = load32(p0 + i), b = load32(p1 + i), c = load32(p2 + i), d = load32(p3 + i), g = load32(f + i);
    const __m256i lo = cubic16_each_avx2(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                         _mm256_unpacklo_epi8(c, zero), _mm256_unpacklo_epi8(d, zero),
                                         cubic_weights_avx2(_mm256_unpacklo_epi8(g, zero)));
    const __m256i hi = cubic16_each_avx2(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                                         _mm256_unpackhi_epi8(c, zero), _mm256_unpackhi_epi8(d, zero),
                                         cubic_weights_avx2(_mm256_unpackhi_epi8(g, zero)));
    store32(out + i, _mm256_packus_epi16(lo, hi));
  }
  cubic_each_sse2(out + i, p0 + i, p1 + i, p2 + i, p3 + i, f + i, n - i);
}

// Reads all of b, also under fractions of 0, so a caller gathering samples must supply a valid
// byte there even for the last source position.
TESSEL_TARGET_AVX2 void lerp_each_avx2(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b,
                                       const std::uint8_t* f, std::size_t n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i full = _mm256_set1_epi16(256);
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = load32(a + i), y = load32(b + i), g = load32(f + i);
    const __m256i glo = _mm256_unpacklo_epi8(g, zero), ghi = _mm256_unpackhi_epi8(g, zero);
    const __m256i lo = lerp16_avx2(_mm256_unpacklo_epi8(x, zero), _mm256_unpacklo_epi8(y, zero),
                                   _mm256_sub_epi16(full, glo), glo);
    const __m256i hi = lerp16_avx2(_mm256_unpackhi_epi8(x, zero), _mm256_unpackhi_epi8(y, zero),
                                   _mm256_sub_epi16(full, ghi), ghi);
    store32(out + i, _mm256_packus_epi16(lo, hi));
  }
  lerp_each_sse2(out + i, a + i, b + i, f + i, n - i);
}

constexpr TesselResampleKernels kAvx2 = {lerp_avx2, cubic_avx2, lerp_each_avx2, cubic_each_avx2};

#endif  // TESSEL_HAVE_X86_KERNELS

}  // namespace

const TesselResampleKernels* tessel_resample_kernels_at(int level) {
  // kSse2 and kAvx2 are declared only under TESSEL_HAVE_X86_KERNELS, so they are named inside the
  // macro and not directly.
  return tessel_simd_table_at(level, &kScalar, TESSEL_X86_TABLES(kSse2, kAvx2));
}

const TesselResampleKernels* tessel_resample_kernels() { return tessel_simd_pick(&kScalar, TESSEL_X86_TABLES(kSse2, kAvx2), tessel_simd_level()); }

// ===========================================================================
// Tables
// ===========================================================================

namespace {

// Picks the rule for one axis from source size s, target size t and method m; the tests depend on
// their order. For bilinear, 100 to 150 is linear, 100 to 50 is a span, 100 to 30 a weighted span,
// and 100 to 19 a span again because 95 < 100. Bicubic from 100 to 50 stays cubic, while 100 to 49
// becomes a weighted span.
std::int32_t choose_kind(std::int32_t s, std::int32_t t, std::int32_t m) {
  // A single source sample has no neighbour to blend with, so it is repeated whatever the method.
  // This also keeps s >= 2 for the linear and cubic kinds.
  if (s == t || s == 1 || m == TESSEL_RESIZE_NEAREST) return TESSEL_RESIZE_KIND_NEAREST;
  if (m == TESSEL_RESIZE_BILINEAR && s < t) return TESSEL_RESIZE_KIND_LINEAR;
  // t >= 2 matters beyond the choice itself: the table for this kind divides by t - 1.
  if (m == TESSEL_RESIZE_BICUBIC && t >= s / 2 && t >= 2) return TESSEL_RESIZE_KIND_CUBIC;
  // Whole-sample spans serve exact divisions and strong reductions, where spans differing by one
  // sample matter little. The 64-bit product keeps 5 * t from overflowing.
  if (std::int64_t{5} * t < s || s % t == 0) return TESSEL_RESIZE_KIND_SPAN;
  return TESSEL_RESIZE_KIND_WEIGHTED_SPAN;
}

// Whether every entry of the table stays inside the source.
bool table_is_sound(const TesselResizeTable* t) {
  // Guards resize_line_unchecked, which trusts each entry. Tables can reach tessel_resize_line
  // from outside, so the whole table is walked on each such call.
  if (!t || !t->positions || t->source_size <= 0 || t->target_size <= 0) return false;
  const std::int64_t s = t->source_size;
  switch (t->kind) {
    case TESSEL_RESIZE_KIND_NEAREST:
      for (std::int32_t i = 0; i < t->target_size; ++i) {
        if (t->positions[i] < 0 || t->positions[i] >= s) return false;
      }
      return true;
    case TESSEL_RESIZE_KIND_LINEAR:
    case TESSEL_RESIZE_KIND_CUBIC:
      if (!t->fractions) return false;
      for (std::int32_t i = 0; i < t->target_size; ++i) {
        const std::int64_t p = t->positions[i];
        // A nonzero fraction reads the sample after p, so the last source position is allowed only
        // with fraction 0. The cubic kind needs no more, since it turns linear near the ends.
        if (p < 0 || p >= s || (p == s - 1 && t->fractions[i] != 0)) return false;
      }
      return true;
    case TESSEL_RESIZE_KIND_SPAN: {
      std::int64_t used = 0;
      for (std::int32_t i = 0; i < t->target_size; ++i) {
        // For this kind positions holds span lengths, not indices. Each length is a divisor, so it
        // must be at least 1, and together they may not pass the source end.
        if (t->positions[i] < 1) return false;
        used += t->positions[i];
        if (used > s) return false;
      }
      return true;
    }
    case TESSEL_RESIZE_KIND_WEIGHTED_SPAN:
      if (!t->fractions || t->span_weight < 1) return false;
      for (std::int32_t i = 0; i < t->target_size; ++i) {
        const std::int64_t p = t->positions[i];
        // Start and extent are compared in 256ths of a source sample. With s = 5, p = 3, fraction
        // 85 and weight 426 the end is 768 + 85 + 426 = 1279, within 1280.
        if (p < 0 || p >= s || p * 256 + t->fractions[i] + t->span_weight > s * 256) return false;
      }
      return true;
    default:
      return false;
  }
}

// One line of a sound table, with the source and target `step` bytes apart
// (step 1 for a plain line).
void resize_line_unchecked(const std::uint8_t* src, std::uint8_t* dst, const TesselResizeTable* t) {
  const std::int32_t n = t->target_size;
  const std::int32_t s = t->source_size;
  const std::int32_t* pos = t->positions;
  const std::uint8_t* frac = t->fractions;
  switch (t->kind) {
    case TESSEL_RESIZE_KIND_NEAREST:
      for (std::int32_t i = 0; i < n; ++i) dst[i] = src[pos[i]];
      break;
    case TESSEL_RESIZE_KIND_LINEAR:
      for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t p = pos[i];
        // The test for 0 is needed for reading as well as for speed: at the last source position
        // src[p + 1] would lie outside the line.
        dst[i] = frac[i] == 0 ? src[p] : tessel_core_resize_interpolate_u8(src[p], src[p + 1], frac[i]);
      }
      break;
    case TESSEL_RESIZE_KIND_CUBIC:
      for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t p = pos[i];
        // Four samples, p - 1 to p + 2, must exist. At either end the linear rule takes over, so a
        // source of two or three samples is never sampled with the cubic.
        if (p > 0 && p < s - 2) {
          dst[i] = tessel_core_resize_bicubic_u8(src[p - 1], src[p], src[p + 1], src[p + 2], frac[i]);
        } else {
          dst[i] = frac[i] == 0 ? src[p] : tessel_core_resize_interpolate_u8(src[p], src[p + 1], frac[i]);
        }
      }
      break;
    case TESSEL_RESIZE_KIND_SPAN: {
      // Running start of the current span. It depends on all spans before it, so the samples of
      // this kind must be made in order from 0.
      std::int32_t at = 0;
      for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t span = pos[i];
        // Starting at half the divisor rounds the mean to nearest: 10 and 11 give (1 + 21) / 2 =
        // 11.
        std::uint64_t sum = static_cast<std::uint64_t>(span / 2);
        for (std::int32_t k = 0; k < span; ++k) sum += src[at + k];
        at += span;
        dst[i] = static_cast<std::uint8_t>(sum / static_cast<std::uint64_t>(span));
      }
      break;
    }
    case TESSEL_RESIZE_KIND_WEIGHTED_SPAN: {
      const std::uint32_t weight = static_cast<std::uint32_t>(t->span_weight);
      for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t p = pos[i];
        std::uint32_t left = weight;
        std::uint64_t sum = weight / 2;
        // The first sample counts only for the part right of the start. From 5 samples to 3 the
        // weight is 426; target 1 starts at 1 + 170/256, so samples 1, 2 and 3 count 86, 256 and
        // 84, together 426.
        std::uint32_t w = 256u - frac[i];
        // Tables built here for this kind have a weight of at least 256, so this applies only to a
        // table filled in elsewhere with a narrower span.
        if (w > left) w = left;
        sum += static_cast<std::uint64_t>(w) * src[p];
        left -= w;
        while (left > 0 && ++p < s) {
          w = left < 256u ? left : 256u;
          sum += static_cast<std::uint64_t>(w) * src[p];
          left -= w;
        }
        dst[i] = static_cast<std::uint8_t>(sum / weight);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Fills a table that tessel_resize_table_free must later release. Earlier contents are overwritten
// without being freed, so a table in use has to be freed first. After a failed allocation both
// pointers are null, and table_is_sound refuses such a table.
TesselError tessel_resize_table_init(TesselResizeTable* table, std::int32_t source_size, std::int32_t target_size,
                                     std::int32_t method) {
  if (!table || source_size <= 0 || target_size <= 0 || !tessel_resize_method_is_valid(static_cast<std::uint32_t>(method))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *table = TesselResizeTable{source_size, target_size, choose_kind(source_size, target_size, method), nullptr,
                             nullptr, 0};
  const std::uint64_t s = static_cast<std::uint64_t>(source_size);
  const std::uint64_t t = static_cast<std::uint64_t>(target_size);
  auto* positions = static_cast<std::int32_t*>(tessel_mem_alloc(sizeof(std::int32_t) * t));
  if (!positions) return TESSEL_ERROR_ALLOCATION_FAILED;
  std::uint8_t* fractions = nullptr;
  const std::int32_t kind = table->kind;
  // The nearest and span kinds use whole samples only, so their fractions stay null.
  if (kind != TESSEL_RESIZE_KIND_NEAREST && kind != TESSEL_RESIZE_KIND_SPAN) {
    fractions = static_cast<std::uint8_t*>(tessel_mem_alloc(t));
    if (!fractions) {
      tessel_mem_free(positions);
      return TESSEL_ERROR_ALLOCATION_FAILED;
    }
  }
  for (std::uint64_t i = 0; i < t; ++i) {
    switch (kind) {
      case TESSEL_RESIZE_KIND_NEAREST: {
        // When reducing, half a source step is added so that samples come from the middle of their
        // stretch: 10 to 5 picks 1, 3, 5, 7, 9. Enlarging starts at 0: 2 to 4 picks 0, 0, 1, 1.
        const std::uint64_t e = s < t ? 0 : s / 2;
        positions[i] = static_cast<std::int32_t>((e + i * s) / t);
        break;
      }
      case TESSEL_RESIZE_KIND_LINEAR:
      case TESSEL_RESIZE_KIND_CUBIC: {
        // The first and last target samples land exactly on the first and last source samples.
        // From 3 to 5, i = 1 gives position 0 with fraction 128, and i = 4 gives position 2 with
        // fraction 0, so the sample after the end is not needed.
        const std::uint64_t n = i * (s - 1);
        positions[i] = static_cast<std::int32_t>(n / (t - 1));
        fractions[i] = static_cast<std::uint8_t>((n % (t - 1)) * 256 / (t - 1));
        break;
      }
      case TESSEL_RESIZE_KIND_SPAN:
        // Differences of rounded-down boundaries, so the lengths add up to exactly s: 11 to 2
        // gives 5 and 6. Since s >= t for this kind, none of them is 0.
        positions[i] = static_cast<std::int32_t>((i + 1) * s / t - i * s / t);
        break;
      default: {
        // Here the start is i * s / t, not the end-to-end mapping of the linear kind, because each
        // target sample covers an equal stretch of the source.
        const std::uint64_t n = i * s;
        positions[i] = static_cast<std::int32_t>(n / t);
        fractions[i] = static_cast<std::uint8_t>((n % t) * 256 / t);
        break;
      }
    }
  }
  // The width of one target sample in 256ths of a source sample, rounded down so that the last
  // stretch cannot pass the source end. choose_kind leaves s <= 5 * t for this kind, so it is at
  // most 1280.
  if (kind == TESSEL_RESIZE_KIND_WEIGHTED_SPAN) table->span_weight = static_cast<std::int32_t>(s * 256 / t);
  table->positions = positions;
  table->fractions = fractions;
  return TESSEL_OK;
}

// Clearing the pointers keeps a second call from freeing the same memory again and makes
// table_is_sound refuse the table from then on.
void tessel_resize_table_free(TesselResizeTable* table) {
  if (!table) return;
  tessel_mem_free(table->positions);
  tessel_mem_free(table->fractions);
  table->positions = nullptr;
  table->fractions = nullptr;
}

// The table is checked, the buffers cannot be: source must hold source_size bytes and target
// target_size bytes, and the two should not overlap because source samples are read again after
// earlier ones were written.
TesselError tessel_resize_line(const std::uint8_t* source, std::uint8_t* target, const TesselResizeTable* table) {
  if (!source || !target || !table_is_sound(table)) return TESSEL_ERROR_INVALID_ARGUMENT;
  resize_line_unchecked(source, target, table);
  return TESSEL_OK;
}

// Adds to what sums already holds, so the caller clears it before the first row of a span. The
// weight is 1 for whole rows and up to 256 for weighted ones.
TesselError tessel_resize_accumulate_row(const std::uint8_t* row, std::uint64_t* sums, std::int32_t count,
                                         std::int32_t weight) {
  if (!row || !sums || count < 1 || weight < 1) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::uint64_t w = static_cast<std::uint64_t>(weight);
  for (std::int32_t i = 0; i < count; ++i) sums[i] += w * row[i];
  return TESSEL_OK;
}

// Turns sums into rounded means. The divisor must be the total of the weights given to
// tessel_resize_accumulate_row; rounding by half the divisor matches the span cases along a line.
// A divisor of 0 yields zeros.
void tessel_resize_divide_row(const std::uint64_t* sums, std::uint8_t* target, std::int32_t count,
                              std::uint64_t divisor) {
  if (!sums || !target || count < 1) return;
  for (std::int32_t i = 0; i < count; ++i) {
    target[i] = divisor == 0 ? 0 : static_cast<std::uint8_t>((sums[i] + divisor / 2) / divisor);
  }
}

// ===========================================================================
// Planes
// ===========================================================================

namespace {

// Rows of intermediate data turned at once for the sampling along rows: the
// row combinations then run down columns as whole vector rows.
constexpr std::int32_t kStrip = 64;

// Owns the scratch buffers of one resize_rows call, so each early return releases what was
// allocated so far. It must not be copied, since both copies would free the same buffers.
struct Work {
  std::uint8_t* strip = nullptr;    // kStrip intermediate rows of the source width
  std::uint8_t* turned = nullptr;   // the strip transposed: source width rows of kStrip bytes
  std::uint8_t* sampled = nullptr;  // target width rows of kStrip bytes
  std::uint64_t* sums = nullptr;    // one source-width row of sums
  ~Work() {
    tessel_mem_free(strip);
    tessel_mem_free(turned);
    tessel_mem_free(sampled);
    tessel_mem_free(sums);
  }
};

// Combines rows of a strided block for one target sample of a linear or
// cubic table, or copies the nearest row: out gets n bytes.
void combine_rows(const TesselResizeTable& t, std::int32_t i, const std::uint8_t* base, std::ptrdiff_t stride,
                  std::uint8_t* out, std::size_t n, const TesselResampleKernels* rk, const TesselPlaneKernels* pk) {
  auto row = [&](std::int32_t p) { return base + stride * p; };
  const std::int32_t p = t.positions[i];
  if (t.kind == TESSEL_RESIZE_KIND_NEAREST) {
    pk->copy(out, row(p), n);
    return;
  }
  const std::uint32_t f = t.fractions[i];
  // The same edge rule as along a line: cubic only where four source rows or columns exist,
  // otherwise linear.
  if (t.kind == TESSEL_RESIZE_KIND_CUBIC && p > 0 && p < t.source_size - 2) {
    // A shortcut with the same outcome, as the cubic kernel gives p1 for these fractions.
    if (f < 8) {
      pk->copy(out, row(p), n);
    } else {
      rk->cubic(out, row(p - 1), row(p), row(p + 1), row(p + 2), n, f);
    }
  } else if (f == 0) {
    // Needed at the last source position, where row(p + 1) would lie past the block and the lerp
    // kernel would still read it.
    pk->copy(out, row(p), n);
  } else {
    rk->lerp(out, row(p), row(p + 1), n, f);
  }
}

// Target rows [first_row, end_row) of the scale of src into dst. Rows of a
// span table start where the spans before them end, so a band may begin
// anywhere; a band's strips start at first_row.
TesselError resize_rows(const TesselPlane& src, const TesselPlane& dst, const TesselResizeTable& columns,
                        const TesselResizeTable& rows, std::int32_t first_row, std::int32_t end_row) {
  const std::size_t sw = static_cast<std::size_t>(src.width);
  const std::size_t tw = static_cast<std::size_t>(dst.width);
  // Only these kinds can be expressed as blends of whole rows by combine_rows with one fraction
  // each. The others are sampled straight along the row, one row at a time.
  const bool turned_columns = columns.kind == TESSEL_RESIZE_KIND_LINEAR || columns.kind == TESSEL_RESIZE_KIND_CUBIC;
  const std::size_t strip_rows = turned_columns ? kStrip : 1;
  Work work;
  work.strip = static_cast<std::uint8_t*>(tessel_mem_alloc(sw * strip_rows));
  if (!work.strip) return TESSEL_ERROR_ALLOCATION_FAILED;
  if (turned_columns) {
    work.turned = static_cast<std::uint8_t*>(tessel_mem_alloc(sw * kStrip));
    work.sampled = static_cast<std::uint8_t*>(tessel_mem_alloc(tw * kStrip));
    if (!work.turned || !work.sampled) return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  if (rows.kind == TESSEL_RESIZE_KIND_SPAN || rows.kind == TESSEL_RESIZE_KIND_WEIGHTED_SPAN) {
    // One 64-bit sum per source column, needed only when the row table averages spans.
    work.sums = static_cast<std::uint64_t*>(tessel_mem_alloc(sizeof(std::uint64_t) * sw));
    if (!work.sums) return TESSEL_ERROR_ALLOCATION_FAILED;
  }

  const TesselResampleKernels* rk = tessel_resample_kernels();
  const TesselPlaneKernels* pk = tessel_plane_kernels();
  const std::int32_t cols = src.width;
  std::int32_t next_row = 0;  // kind 3: where the next span of rows starts
  // Lets a band start anywhere: with spans 5 and 6, a band beginning at target row 1 reads from
  // source row 5.
  if (rows.kind == TESSEL_RESIZE_KIND_SPAN) {
    for (std::int32_t i = 0; i < first_row; ++i) next_row += rows.positions[i];
  }

  for (std::int32_t first = first_row; first < end_row; first += static_cast<std::int32_t>(strip_rows)) {
    // The last strip of a band may be shorter. The buffers keep their full kStrip spacing even
    // then, and only count rows or bytes of them are used.
    const std::int32_t count = tessel_core_min_i32(static_cast<std::int32_t>(strip_rows), end_row - first);
    // The intermediate rows of target rows first .. first + count - 1.
    for (std::int32_t k = 0; k < count; ++k) {
      const std::int32_t i = first + k;
      std::uint8_t* out = work.strip + sw * static_cast<std::size_t>(k);
      if (rows.kind == TESSEL_RESIZE_KIND_SPAN) {
        const std::int32_t span = rows.positions[i];
        // The accumulator only adds, so the sums of the previous target row have to be cleared.
        std::memset(work.sums, 0, sizeof(std::uint64_t) * sw);
        for (std::int32_t r = 0; r < span; ++r) {
          tessel_resize_accumulate_row(tessel_core_plane_const_row_ptr(src, next_row + r), work.sums, cols, 1);
        }
        // Moves on across strips as well, which is why a band's rows must be made in rising order.
        next_row += span;
        tessel_resize_divide_row(work.sums, out, cols, static_cast<std::uint64_t>(span));
      } else if (rows.kind == TESSEL_RESIZE_KIND_WEIGHTED_SPAN) {
        std::memset(work.sums, 0, sizeof(std::uint64_t) * sw);
        std::int32_t p = rows.positions[i];
        std::int32_t left = rows.span_weight;
        // The same split as along a line: the rest of the first row, then whole rows of 256, then
        // what remains. The parts add up to span_weight, the divisor used below.
        std::int32_t w = tessel_core_min_i32(256 - rows.fractions[i], left);
        tessel_resize_accumulate_row(tessel_core_plane_const_row_ptr(src, p), work.sums, cols, w);
        left -= w;
        while (left > 0 && ++p < src.height) {
          w = tessel_core_min_i32(left, 256);
          tessel_resize_accumulate_row(tessel_core_plane_const_row_ptr(src, p), work.sums, cols, w);
          left -= w;
        }
        tessel_resize_divide_row(work.sums, out, cols, static_cast<std::uint64_t>(rows.span_weight));
      } else {
        // The source stride is passed on, so the source rows may be padded; the result in strip is
        // packed at sw bytes a row.
        combine_rows(rows, i, src.data, src.stride, out, sw, rk, pk);
      }
    }
    if (turned_columns) {
      // Sampling along the rows as row combinations of the turned strip.
      pk->transpose(work.turned, kStrip, work.strip, static_cast<std::ptrdiff_t>(sw), static_cast<std::size_t>(count),
                    sw);
      // After turning, row j of sampled holds target column j for all rows of the strip. One
      // position and one fraction thus serve a whole vector run, where sampling along the row
      // would need new ones for each byte.
      for (std::int32_t j = 0; j < dst.width; ++j) {
        combine_rows(columns, j, work.turned, kStrip, work.sampled + static_cast<std::size_t>(j) * kStrip,
                     static_cast<std::size_t>(count), rk, pk);
      }
      // Turns the result back: tw rows of count bytes become count target rows of tw bytes,
      // beginning at row first.
      pk->transpose(tessel_core_plane_row_ptr(dst, first), dst.stride, work.sampled, kStrip, tw,
                    static_cast<std::size_t>(count));
    } else {
      // Reached with strips of a single row. The unchecked form suffices because resize_view built
      // the table for exactly these widths.
      resize_line_unchecked(work.strip, tessel_core_plane_row_ptr(dst, first), &columns);
    }
    tessel_core_move_hands();
  }
  return TESSEL_OK;
}

// Scales src into dst (views of whole planes), the target rows in bands.
TesselError resize_view(const TesselPlane& src, const TesselPlane& dst, std::int32_t method,
                        const TesselBandRunner* runner = nullptr) {
  TesselResizeTable columns{}, rows{};
  TesselError code = tessel_resize_table_init(&columns, src.width, dst.width, method);
  if (code != TESSEL_OK) return code;
  code = tessel_resize_table_init(&rows, src.height, dst.height, method);
  // The guard below does not exist yet, so the column table has to be released by hand.
  if (code != TESSEL_OK) {
    tessel_resize_table_free(&columns);
    return code;
  }
  // Releases both tables on leaving the function, after the bands have returned.
  struct Tables {
    TesselResizeTable *a, *b;
    ~Tables() {
      tessel_resize_table_free(a);
      tessel_resize_table_free(b);
    }
  } guard{&columns, &rows};
  tessel_core_start_task();
  // The lambda refers to locals of this function and so must not outlive the call. Each band has
  // its own Work and writes only its own target rows; source and tables are just read.
  code = tessel_run_row_bands(runner, dst.height, kStrip, [&](std::int32_t top, std::int32_t bottom) {
    return resize_rows(src, dst, columns, rows, top, bottom);
  });
  tessel_core_finish_task();
  return code;
}

}  // namespace

// The plain form passes no runner and otherwise behaves like the banded one.
TesselError tessel_vmarray_resize_u8(const TesselVMArray* source, TesselVMArray* target, std::int32_t method) {
  return tessel_vmarray_resize_banded_u8(source, target, method, nullptr);
}

// The scale follows from the sizes of the two arrays, with row_bytes counted as samples per row.
// The arrays must not share memory, because target rows are written while source rows are still to
// be read.
TesselError tessel_vmarray_resize_banded_u8(const TesselVMArray* source, TesselVMArray* target, std::int32_t method,
                                            const TesselBandRunner* runner) {
  if (!source || !target || !source->data || !target->data || source->rows <= 0 || source->row_bytes <= 0 ||
      target->rows <= 0 || target->row_bytes <= 0 || !tessel_resize_method_is_valid(static_cast<std::uint32_t>(method))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return resize_view(tessel_vmarray_plane8(source), tessel_vmarray_plane8(target), method, runner);
}

// ===========================================================================
// Documents
// ===========================================================================

namespace {

// A halftone plane scaled pixel by pixel: unpacked to a byte a pixel (255
// for a set bit), resampled, and packed again with bytes of 128 or more set.
TesselError resize_halftone(const TesselVMArray* source, std::int32_t source_cols, TesselVMArray* target,
                            std::int32_t target_cols, std::int32_t method) {
  // The factors are widened before multiplying, so large planes do not overflow 32 bits.
  const std::size_t in_bytes = static_cast<std::size_t>(source->rows) * static_cast<std::size_t>(source_cols);
  const std::size_t out_bytes = static_cast<std::size_t>(target->rows) * static_cast<std::size_t>(target_cols);
  auto* in = static_cast<std::uint8_t*>(tessel_mem_alloc(in_bytes));
  if (!in) return TESSEL_ERROR_ALLOCATION_FAILED;
  auto* out = static_cast<std::uint8_t*>(tessel_mem_alloc(out_bytes));
  if (!out) {
    tessel_mem_free(in);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  for (std::int32_t r = 0; r < source->rows; ++r) {
    std::uint8_t* row = in + static_cast<std::size_t>(r) * static_cast<std::size_t>(source_cols);
    for (std::int32_t c = 0; c < source_cols; ++c) row[c] = tessel_halftone_bit_is_set(source, r, c) ? 255 : 0;
  }
  // The byte copies are packed, so the stride equals the width in pixels, not the row_bytes of the
  // bit arrays.
  const TesselError code = resize_view(TesselPlane{in, source_cols, source->rows, source_cols},
                                       TesselPlane{out, target_cols, target->rows, target_cols}, method);
  // The target bits are written only after the whole plane was scaled; on failure they stay as
  // they were.
  if (code == TESSEL_OK) {
    for (std::int32_t r = 0; r < target->rows; ++r) {
      const std::uint8_t* row = out + static_cast<std::size_t>(r) * static_cast<std::size_t>(target_cols);
      // An even mix comes out set: one set and one clear pixel average to (1 + 255) / 2 = 128.
      for (std::int32_t c = 0; c < target_cols; ++c) tessel_halftone_set_bit(target, r, c, row[c] >= 128);
    }
  }
  tessel_mem_free(in);
  tessel_mem_free(out);
  return code;
}

}  // namespace

// Scales all channels of a document to rows by cols. Until the final take-over the channel data
// goes into a separate document, so a failed channel leaves no mix of old and new sizes.
TesselError tessel_image_document_resize(TesselImageDocument* d, std::int32_t rows, std::int32_t cols,
                                         std::int32_t method) {
  if (!d || rows < 1 || rows > TESSEL_MAX_SIDE || cols < 1 || cols > TESSEL_MAX_SIDE ||
      !tessel_image_document_valid_size(d) || !tessel_resize_method_is_valid(static_cast<std::uint32_t>(method))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (d->depth != 8 && d->depth != 1) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // Equal size is a success without any change; the selection is kept too, which
  // tessel_image_document_resample has to allow for.
  if (d->rows == rows && d->cols == cols) return TESSEL_OK;
  // All channels are checked before the document is touched. The row length must match exactly,
  // because the resize takes row_bytes as the picture width for 8-bit channels.
  for (std::int32_t i = 0; i < d->channels; ++i) {
    const TesselVMArray* a = d->channel_arrays[i];
    if (!a || !a->data || a->rows != d->rows || a->row_bytes != tessel_image_document_logical_size(d->cols, d->depth)) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  // Comes after the checks, so a refused call keeps its selection, and before the channel data is
  // read. A failure further down does not bring the selection back.
  tessel_image_document_deselect(d);
  TesselImageDocument* fresh = nullptr;
  TesselError code = tessel_image_document_new_geometry_like(d, rows, cols, &fresh);
  if (code != TESSEL_OK) return code;
  for (std::int32_t i = 0; i < d->channels && code == TESSEL_OK; ++i) {
    // Bit planes need the pixel width as well, since row_bytes counts packed bytes for them.
    code = d->depth == 1 ? resize_halftone(d->channel_arrays[i], d->cols, fresh->channel_arrays[i], cols, method)
                         : tessel_vmarray_resize_u8(d->channel_arrays[i], fresh->channel_arrays[i], method);
  }
  if (code != TESSEL_OK) {
    // The partly filled copy is dropped and d keeps its own channels.
    tessel_image_document_free(fresh);
    return code;
  }
  // From here on d stands for the result; fresh is neither used nor freed afterwards.
  tessel_image_document_take_over(d, fresh);
  return TESSEL_OK;
}

// Resizes and sets the resolution and units in one call. The style fields are written only once
// the resize has succeeded, so an error leaves them unchanged.
TesselError tessel_image_document_resample(TesselImageDocument* d, std::int32_t rows, std::int32_t cols,
                                           std::int32_t method, std::uint64_t resolution, std::int32_t width_unit,
                                           std::int32_t height_unit) {
  // resolution carries two numbers: the value in the low and the unit in the high 32 bits.
  // 0x0000000200000005 means value 5 in unit 2. A low half of 0x80000000 or more turns negative
  // and is refused.
  const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(resolution & 0xFFFFFFFFu));
  const auto unit = static_cast<std::int32_t>(static_cast<std::uint32_t>(resolution >> 32));
  if (!d || value <= 0 || (unit != 1 && unit != 2) || width_unit < 1 || width_unit > 5 || height_unit < 1 ||
      height_unit > 4 || !tessel_image_document_valid_size(d) ||
      !tessel_resize_method_is_valid(static_cast<std::uint32_t>(method))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const bool same_size = d->rows == rows && d->cols == cols;
  // Nothing would change, so the call succeeds without deselecting or marking the document dirty.
  if (same_size && d->style.resolution == static_cast<std::uint32_t>(value) && d->style.resolution_unit == unit &&
      d->style.width_unit == width_unit && d->style.height_unit == height_unit) {
    return TESSEL_OK;
  }
  // The resize below returns at once for an equal size and would leave the selection in place, so
  // it is dropped here.
  if (same_size) tessel_image_document_deselect(d);
  const TesselError code = tessel_image_document_resize(d, rows, cols, method);
  if (code != TESSEL_OK) return code;
  d->style.resolution = static_cast<std::uint32_t>(value);
  d->style.resolution_unit = unit;
  d->style.width_unit = width_unit;
  d->style.height_unit = height_unit;
  // Set here because a change of resolution or units alone does not go through a rebuild.
  d->dirty = 1;
  return TESSEL_OK;
}

// Returns the smaller of a multiple of frequency and a cap. With frequency 300 and limit 1200,
// quality 1 gives min(450, 300) = 300 and quality 2 gives min(600, 400) = 400. Quality 0 takes
// frequency itself and a fixed cap that ignores limit.
TesselError tessel_auto_resample_resolution(std::int32_t frequency, std::int32_t limit, std::int32_t quality,
                                            std::int32_t* out_resolution) {
  if (!out_resolution || quality < 0 || quality > 2) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Widened so that f * 3 and f * 2 cannot overflow. For inputs of 0 or more the smaller value
  // fits 32 bits again, because the cap does.
  const std::int64_t f = frequency, l = limit;
  std::int64_t a = 0, b = 0;
  if (quality == 0) {
    a = f;
    b = 0x00480000;
  } else if (quality == 1) {
    a = f * 3 / 2;
    b = l / 4;
  } else {
    a = f * 2;
    b = l / 3;
  }
  *out_resolution = static_cast<std::int32_t>(a < b ? a : b);
  return TESSEL_OK;
}
