/*
 * Combines two rows of bytes: blending through maps, adding and subtracting with scale and offset,
 * multiplying, screening, taking differences, the lighter or the darker value, and mixing under a
 * mask. The result replaces dst, or the mask in the composite, so the old content of that row is
 * an input and is lost. The scalar functions set the arithmetic; the SSE2 and AVX2 ones take whole
 * blocks and pass the tail to them. A block is loaded before it is stored, so two rows may be the
 * same one but must not overlap at an offset. Callers reach the functions through the tables
 * returned at the end.
 */
#include "raster/colour/calc_kernels.h"

#include "raster/colour/byte_lookup_internal.h"
#include "raster/document/simd.h"

#if TESSEL_HAVE_X86_KERNELS
#include <immintrin.h>
#endif

// ===========================================================================
// Scalar rules
// ===========================================================================

namespace {

// Sums from add and subtract can leave the byte range, and a plain cast would wrap 256 to 0 and -1
// to 255.
inline std::uint8_t clamp_byte(std::int32_t v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// x / 255 rounded to nearest, for 0 <= x <= 65025.
inline std::uint32_t div255(std::uint32_t x) { return (x * 257 + 32639) >> 16; }

// Each map has 256 entries. The sum is cut to a byte, so a pair of entries should not add up to
// more than 255. Maps built from the weights w and 255 - w keep to this, as their largest entries
// are w and 255 - w.
void blend_scalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, const std::uint8_t* dmap,
                  const std::uint8_t* smap) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(dmap[dst[i]] + smap[src[i]]);
}

// The blend maps are almost always the pair tessel_calculate_make_blend_maps_u8
// builds, (w i + 127) / 255 and ((255 - w) i + 127) / 255; the vector forms
// then compute them instead of looking them up. Returns w, or -1 for other maps.
int formula_weight(const std::uint8_t* dmap, const std::uint8_t* smap) {
  // Entry 255 reveals the weight, because (w * 255 + 127) / 255 is w itself. Both maps are then
  // checked in full, since other maps could share this one entry; the first mismatch ends the
  // scan.
  const std::uint32_t w = dmap[255];
  for (std::uint32_t i = 0; i < 256; ++i) {
    if (dmap[i] != (w * i + 127) / 255 || smap[i] != ((255 - w) * i + 127) / 255) return -1;
  }
  return static_cast<int>(w);
}

void add_scalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::int32_t scale, std::int32_t offset) {
  for (std::size_t i = 0; i < n; ++i) {
    std::int32_t t = src[i] + dst[i];
    // Multiplying before dividing keeps the precision: 100 + 200 at scale 2000 gives 300000 / 2000
    // = 150, and an offset of 10 makes it 160. Scale 1000 would change nothing, so it skips the
    // division. scale must not be 0.
    if (scale != 1000) t = t * 1000 / scale;
    dst[i] = clamp_byte(offset + t);
  }
}

void subtract_scalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::int32_t scale,
                     std::int32_t offset) {
  for (std::size_t i = 0; i < n; ++i) {
    // The difference can be negative, and C++ division truncates toward zero: -3 at scale 2000
    // becomes -1, not -2. scaled_signed16 has to match this.
    std::int32_t t = dst[i] - src[i];
    if (scale != 1000) t = t * 1000 / scale;
    dst[i] = clamp_byte(offset + t);
  }
}

void multiply_scalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  // 255 leaves the other value as it is and 0 gives 0. For 128 and 128 the product is 16384, and
  // div255 returns 64.
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(div255(static_cast<std::uint32_t>(dst[i]) * src[i]));
}

void screen_scalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // Multiplies the complements and complements the result, so 0 leaves the other value as it is
    // and 255 gives 255. For 128 and 128: 127 * 127 = 16129, div255 gives 63, and the byte becomes
    // 192.
    dst[i] = static_cast<std::uint8_t>(255 - div255(static_cast<std::uint32_t>(255 - dst[i]) * (255u - src[i])));
  }
}

void difference_scalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(dst[i] >= src[i] ? dst[i] - src[i] : src[i] - dst[i]);
}

void lighter_scalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = dst[i] >= src[i] ? dst[i] : src[i];
}

void darker_scalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = dst[i] <= src[i] ? dst[i] : src[i];
}

void composite_scalar(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* mask, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // Copied first, because mask[i] is both the weight and the place for the result. 255 yields
    // first and 0 yields second; 200 and 100 at weight 51 give 10200 + 20400 = 30600, which
    // becomes 120. The weights add up to 255, so the sum stays within the 65025 that div255
    // allows.
    const std::uint32_t m = mask[i];
    mask[i] = static_cast<std::uint8_t>(div255(first[i] * m + second[i] * (255 - m)));
  }
}

// Filled by position. multiply, screen, difference, lighter and darker share a signature, so a
// wrong order among them would still compile. The SSE2 and AVX2 tables must keep this same order.
constexpr TesselCalcKernels kScalar = {blend_scalar,    add_scalar,     subtract_scalar,
                                       multiply_scalar, screen_scalar,  difference_scalar,
                                       lighter_scalar,  darker_scalar,  composite_scalar};

}  // namespace

#if TESSEL_HAVE_X86_KERNELS

namespace {

// ===========================================================================
// SSE2
// ===========================================================================

inline __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// (x * 257 + 32639) >> 16 on 16-bit lanes (x <= 65025): the high half of
// (x + 127) * 257 gives the same value for every such x.
inline __m128i div255_16(__m128i x) {
  // 127 * 257 is 32639, so this is the scalar sum written as one product, and taking the high half
  // is the shift by 16. x + 127 is at most 65152 and fits the lane. The multiply has to be the
  // unsigned one, as values above 32767 would count as negative in the signed form.
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(127)), _mm_set1_epi16(257));
}

// Applies f to the 16-bit widened halves of a 16-byte block and packs back.
template <class F>
inline __m128i widen2(__m128i a, __m128i b, F f) {
  // f gets the halves in the order a, b and returns lanes that packus reads as signed: below 0
  // becomes 0, above 255 becomes 255. Add and subtract depend on that clamp. lo must stay the
  // first argument of packus, which fills the lower eight bytes from it.
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = f(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z));
  const __m128i hi = f(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z));
  return _mm_packus_epi16(lo, hi);
}

void multiply_sse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // The low 16 bits hold the whole product, since 255 * 255 = 65025 is below 65536.
    store16(dst + i, widen2(load16(dst + i), load16(src + i), [](__m128i d, __m128i s) {
              return div255_16(_mm_mullo_epi16(d, s));
            }));
  }
  multiply_scalar(src + i, dst + i, n - i);
}

void screen_sse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // Flipping all bits of a byte gives 255 minus its value, so the complement needs no widening.
    const __m128i d = _mm_xor_si128(load16(dst + i), ones), s = _mm_xor_si128(load16(src + i), ones);
    const __m128i p = widen2(d, s, [](__m128i x, __m128i y) { return div255_16(_mm_mullo_epi16(x, y)); });
    store16(dst + i, _mm_xor_si128(p, ones));
  }
  screen_scalar(src + i, dst + i, n - i);
}

void difference_sse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i d = load16(dst + i), s = load16(src + i);
    // Saturating subtraction stops at 0, so at least one of the two results is 0 and OR leaves the
    // absolute difference: for 40 and 100 they are 0 and 60.
    store16(dst + i, _mm_or_si128(_mm_subs_epu8(d, s), _mm_subs_epu8(s, d)));
  }
  difference_scalar(src + i, dst + i, n - i);
}

void lighter_sse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) store16(dst + i, _mm_max_epu8(load16(dst + i), load16(src + i)));
  lighter_scalar(src + i, dst + i, n - i);
}

void darker_sse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) store16(dst + i, _mm_min_epu8(load16(dst + i), load16(src + i)));
  darker_scalar(src + i, dst + i, n - i);
}

void composite_sse2(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* mask, std::size_t n) {
  const __m128i z = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i f = load16(first + i), s = load16(second + i), m = load16(mask + i);
    // The two weights add up to 255, so the sum of the products is at most 65025 and the 16-bit
    // addition does not overflow. m was loaded before the store replaces the mask.
    auto half = [&](__m128i fh, __m128i sh, __m128i mh) {
      return div255_16(_mm_add_epi16(_mm_mullo_epi16(fh, mh), _mm_mullo_epi16(sh, _mm_sub_epi16(full, mh))));
    };
    const __m128i lo = half(_mm_unpacklo_epi8(f, z), _mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(m, z));
    const __m128i hi = half(_mm_unpackhi_epi8(f, z), _mm_unpackhi_epi8(s, z), _mm_unpackhi_epi8(m, z));
    store16(mask + i, _mm_packus_epi16(lo, hi));
  }
  composite_scalar(first + i, second + i, mask + i, n - i);
}

// (w x + 127) / 255 on 16-bit lanes: the high half of (w x + 128) * 257.
inline __m128i weighted_16(__m128i x, __m128i w) {
  // The bias is 128 here and 127 in div255_16, and they cannot be exchanged: for a product of 128
  // this one gives 1, as (128 + 127) / 255 does, while div255_16 gives 0.
  return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(x, w), _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

void blend_sse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, const std::uint8_t* dmap,
                const std::uint8_t* smap) {
  std::size_t i = 0;
  // The check can read 512 map entries, so it is skipped when no full block fits. On -1 i stays 0
  // and blend_scalar does the whole row.
  const int w = n >= 16 ? formula_weight(dmap, smap) : -1;
  if (w >= 0) {
    const __m128i wd = _mm_set1_epi16(static_cast<short>(w)), ws = _mm_set1_epi16(static_cast<short>(255 - w));
    for (; i + 16 <= n; i += 16) {
      store16(dst + i, widen2(load16(dst + i), load16(src + i), [&](__m128i d, __m128i s) {
                // Each term is rounded on its own, as the map entries are. With w = 102, d = 1 and
                // s = 4 the terms are 0 and 2, giving 2, while rounding the sum once would give 3.
                // The total is at most 255, so packus does not clamp.
                return _mm_add_epi16(weighted_16(d, wd), weighted_16(s, ws));
              }));
    }
  }
  blend_scalar(src + i, dst + i, n - i, dmap, smap);
}

// Add and subtract at scale 1000 on 16-bit lanes; other scales keep the rule.
void add_sse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::int32_t scale, std::int32_t offset) {
  std::size_t i = 0;
  if (scale == 1000) {
    // offset is narrowed to 16 bits and the lane addition wraps, so both offset and its sum with
    // up to 510 must fit a signed 16-bit value to match add_scalar.
    const __m128i off = _mm_set1_epi16(static_cast<short>(offset));
    for (; i + 16 <= n; i += 16) {
      store16(dst + i, widen2(load16(dst + i), load16(src + i), [&](__m128i d, __m128i s) {
                return _mm_add_epi16(_mm_add_epi16(d, s), off);  // packus clamps to 0..255
              }));
    }
  }
  // At other scales the loop above is skipped and the whole row is done here.
  add_scalar(src + i, dst + i, n - i, scale, offset);
}

void subtract_sse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::int32_t scale,
                   std::int32_t offset) {
  std::size_t i = 0;
  if (scale == 1000) {
    const __m128i off = _mm_set1_epi16(static_cast<short>(offset));
    for (; i + 16 <= n; i += 16) {
      // d - s lies in -255..255, which a signed lane holds. For 40 - 100 + 20 the lane is -40, and
      // packus turns it into 0 as clamp_byte does.
      store16(dst + i, widen2(load16(dst + i), load16(src + i), [&](__m128i d, __m128i s) {
                return _mm_add_epi16(_mm_sub_epi16(d, s), off);
              }));
    }
  }
  subtract_scalar(src + i, dst + i, n - i, scale, offset);
}

constexpr TesselCalcKernels kSse2 = {blend_sse2,    add_sse2,       subtract_sse2,
                                     multiply_sse2,   screen_sse2,    difference_sse2,
                                     lighter_sse2,    darker_sse2,    composite_sse2};

// ===========================================================================
// AVX2
// ===========================================================================

TESSEL_TARGET_AVX2 inline __m256i load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
TESSEL_TARGET_AVX2 inline void store32(std::uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

TESSEL_TARGET_AVX2 inline __m256i div255_16x(__m256i x) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(127)), _mm256_set1_epi16(257));
}

// Widening to 16-bit lanes works within each 128-bit lane, and packus puts
// the halves back the same way, so lane order is kept.
TESSEL_TARGET_AVX2 inline __m256i lo16(__m256i a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
TESSEL_TARGET_AVX2 inline __m256i hi16(__m256i a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }

TESSEL_TARGET_AVX2 inline __m256i weighted_16x(__m256i x, __m256i w) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(x, w), _mm256_set1_epi16(128)),
                            _mm256_set1_epi16(257));
}

TESSEL_TARGET_AVX2 void blend_avx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n,
                                   const std::uint8_t* dmap, const std::uint8_t* smap) {
  std::size_t i = 0;
  // Three ways follow: maps that fit the formula are computed, other maps are looked up by
  // shuffles, and a row under 32 bytes goes to the scalar rule alone.
  const int w = n >= 32 ? formula_weight(dmap, smap) : -1;
  if (w >= 0) {
    const __m256i wd = _mm256_set1_epi16(static_cast<short>(w)), ws = _mm256_set1_epi16(static_cast<short>(255 - w));
    for (; i + 32 <= n; i += 32) {
      const __m256i d = load32(dst + i), s = load32(src + i);
      store32(dst + i, _mm256_packus_epi16(_mm256_add_epi16(weighted_16x(lo16(d), wd), weighted_16x(lo16(s), ws)),
                                           _mm256_add_epi16(weighted_16x(hi16(d), wd), weighted_16x(hi16(s), ws))));
    }
  } else if (n >= 32) {
    // The maps are copied into registers once, so dst must not lie over them. The byte addition
    // below wraps as the cast in blend_scalar does.
    TesselLookupSlices d, s;
    tessel_lookup_slices_load(d, dmap);
    tessel_lookup_slices_load(s, smap);
    for (; i + 32 <= n; i += 32) {
      store32(dst + i, _mm256_add_epi8(tessel_lookup32(d, load32(dst + i)), tessel_lookup32(s, load32(src + i))));
    }
  }
  blend_scalar(src + i, dst + i, n - i, dmap, smap);
}

// t * 1000 / scale for 0 <= t <= 510 on 32-bit lanes: (t * M) >> 22 with
// M = ceil(2^22 * 1000 / scale) is exact there (the error stays below
// 510 / 2^22, under the 1 / scale gap to the next integer).
TESSEL_TARGET_AVX2 inline __m256i scale16(__m256i t16, __m256i m) {
  // Lanes are widened with zeros, so t16 must not be negative. At scale 2000 m is 2097152, and 301
  // becomes (301 * 2097152) >> 22 = 150. The product has to fit 32 unsigned bits, which for t =
  // 510 holds down to scale 499; the error bound above holds up to scale 8224.
  const __m256i z = _mm256_setzero_si256();
  const __m256i lo = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_unpacklo_epi16(t16, z), m), 22);
  const __m256i hi = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_unpackhi_epi16(t16, z), m), 22);
  return _mm256_packus_epi32(lo, hi);
}

// Truncation toward zero: the magnitude is scaled, then the sign restored.
TESSEL_TARGET_AVX2 inline __m256i scaled_signed16(__m256i t, __m256i m) {
  // negative is -1 in lanes below zero and 0 elsewhere; XOR and then subtracting it negates just
  // those lanes. For t = -3 at scale 2000, q is 1, XOR gives -2, and minus -1 gives -1, as in
  // subtract_scalar.
  const __m256i negative = _mm256_cmpgt_epi16(_mm256_setzero_si256(), t);
  const __m256i q = scale16(_mm256_abs_epi16(t), m);
  return _mm256_sub_epi16(_mm256_xor_si256(q, negative), negative);
}

inline std::int32_t reciprocal22(std::int32_t scale) {
  // Rounding up is needed for exact multiples. At scale 1500 the result is 2796203, and t = 3
  // gives 8388609 >> 22 = 2; with 2796202 it would give 1. The 64-bit type is needed because 1000
  // << 22 exceeds a 32-bit int.
  return static_cast<std::int32_t>(((std::int64_t{1000} << 22) + scale - 1) / scale);
}

TESSEL_TARGET_AVX2 void add_avx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::int32_t scale,
                                 std::int32_t offset) {
  const __m256i off = _mm256_set1_epi16(static_cast<short>(offset));
  // Computed before the loop for any row length, so scale must be non-zero even when the row is
  // empty.
  const __m256i m = _mm256_set1_epi32(reciprocal22(scale));
  const bool unit = scale == 1000;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i d = load32(dst + i), s = load32(src + i);
    __m256i lo = _mm256_add_epi16(lo16(d), lo16(s)), hi = _mm256_add_epi16(hi16(d), hi16(s));
    // At scale 1000 m is exactly 2^22 and scaling would return the same lanes, so the work is left
    // out.
    if (!unit) {
      lo = scale16(lo, m);
      hi = scale16(hi, m);
    }
    // The offset is added after the scaling, as in add_scalar, and the signed clamp of packus
    // comes last.
    store32(dst + i, _mm256_packus_epi16(_mm256_add_epi16(lo, off), _mm256_add_epi16(hi, off)));
  }
  add_scalar(src + i, dst + i, n - i, scale, offset);
}

TESSEL_TARGET_AVX2 void subtract_avx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::int32_t scale,
                                      std::int32_t offset) {
  const __m256i off = _mm256_set1_epi16(static_cast<short>(offset));
  const __m256i m = _mm256_set1_epi32(reciprocal22(scale));
  const bool unit = scale == 1000;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i d = load32(dst + i), s = load32(src + i);
    __m256i lo = _mm256_sub_epi16(lo16(d), lo16(s)), hi = _mm256_sub_epi16(hi16(d), hi16(s));
    // These lanes can be negative, so the signed form is needed where add_avx2 uses scale16
    // directly.
    if (!unit) {
      lo = scaled_signed16(lo, m);
      hi = scaled_signed16(hi, m);
    }
    store32(dst + i, _mm256_packus_epi16(_mm256_add_epi16(lo, off), _mm256_add_epi16(hi, off)));
  }
  subtract_scalar(src + i, dst + i, n - i, scale, offset);
}

TESSEL_TARGET_AVX2 void multiply_avx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i d = load32(dst + i), s = load32(src + i);
    store32(dst + i, _mm256_packus_epi16(div255_16x(_mm256_mullo_epi16(lo16(d), lo16(s))),
                                         div255_16x(_mm256_mullo_epi16(hi16(d), hi16(s)))));
  }
  multiply_scalar(src + i, dst + i, n - i);
}

TESSEL_TARGET_AVX2 void screen_avx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  const __m256i ones = _mm256_set1_epi8(static_cast<char>(0xFF));
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i d = _mm256_xor_si256(load32(dst + i), ones), s = _mm256_xor_si256(load32(src + i), ones);
    // d and s are complements here, and the product is complemented again before the store.
    const __m256i p = _mm256_packus_epi16(div255_16x(_mm256_mullo_epi16(lo16(d), lo16(s))),
                                          div255_16x(_mm256_mullo_epi16(hi16(d), hi16(s))));
    store32(dst + i, _mm256_xor_si256(p, ones));
  }
  screen_scalar(src + i, dst + i, n - i);
}

TESSEL_TARGET_AVX2 void difference_avx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i d = load32(dst + i), s = load32(src + i);
    store32(dst + i, _mm256_or_si256(_mm256_subs_epu8(d, s), _mm256_subs_epu8(s, d)));
  }
  difference_scalar(src + i, dst + i, n - i);
}

TESSEL_TARGET_AVX2 void lighter_avx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) store32(dst + i, _mm256_max_epu8(load32(dst + i), load32(src + i)));
  lighter_scalar(src + i, dst + i, n - i);
}

TESSEL_TARGET_AVX2 void darker_avx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) store32(dst + i, _mm256_min_epu8(load32(dst + i), load32(src + i)));
  darker_scalar(src + i, dst + i, n - i);
}

TESSEL_TARGET_AVX2 inline __m256i mix16(__m256i f, __m256i s, __m256i m, __m256i full) {
  // f and s are bytes widened to 16 bits, and m + (full - m) is 255, so the sum stays within the
  // 65025 that div255_16x handles.
  return div255_16x(_mm256_add_epi16(_mm256_mullo_epi16(f, m), _mm256_mullo_epi16(s, _mm256_sub_epi16(full, m))));
}

TESSEL_TARGET_AVX2 void composite_avx2(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* mask,
                                       std::size_t n) {
  const __m256i full = _mm256_set1_epi16(255);
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i f = load32(first + i), s = load32(second + i), m = load32(mask + i);
    // All three rows are in registers by now, so replacing the mask does not disturb the second
    // half.
    store32(mask + i, _mm256_packus_epi16(mix16(lo16(f), lo16(s), lo16(m), full), mix16(hi16(f), hi16(s), hi16(m), full)));
  }
  composite_scalar(first + i, second + i, mask + i, n - i);
}

constexpr TesselCalcKernels kAvx2 = {blend_avx2,    add_avx2,       subtract_avx2,
                                     multiply_avx2, screen_avx2,    difference_avx2,
                                     lighter_avx2,  darker_avx2,    composite_avx2};

}  // namespace

#endif  // TESSEL_HAVE_X86_KERNELS

// Returns the table for a level the caller names, which lets the same row be run at different
// levels.
const TesselCalcKernels* tessel_calc_kernels_at(int level) {
  return tessel_simd_table_at(level, &kScalar, TESSEL_X86_TABLES(kSse2, kAvx2));
}

// Goes by tessel_simd_level() on each call. The returned table is constant, so it can be fetched
// once and used for many rows.
const TesselCalcKernels* tessel_calc_kernels() {
  return tessel_simd_pick(&kScalar, TESSEL_X86_TABLES(kSse2, kAvx2), tessel_simd_level());
}
