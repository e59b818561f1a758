/*
 * Row kernels for image filters: running column totals, weighted sums along a row or down a
 * column, box averages from prefix sums, 3x3 smoothing and sharpening, and gradient-based edge
 * operations. The scalar functions fix the arithmetic, and the SSE2 and AVX2 forms repeat it on
 * blocks of pixels, then pass the leftover columns to a narrower form. Each instruction set has
 * one table of function pointers, and the two accessors near the end choose a table by level. The
 * scalar and AVX2 edge code share one fixed-point gradient table, so a change to a rounding
 * constant or formula has to be made in each form.
 */
#include "raster/filters/filter_kernels.h"

#include <cmath>

#include "raster/document/simd.h"

#if TESSEL_HAVE_X86_KERNELS
#include <immintrin.h>
#endif

// ===========================================================================
// Scalar rules
// ===========================================================================

namespace {

// Totals wrap modulo 65536. A lane can hold 257 rows of 255 (257 * 255 = 65535) before it wraps,
// which bounds the height of a window summed this way.
void add_row_u16_scalar(std::uint16_t* totals, const std::uint8_t* row, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) totals[i] = static_cast<std::uint16_t>(totals[i] + row[i]);
}

// Exact inverse of the add for the same row, so a sliding window can drop its oldest row without
// summing again. Modular arithmetic makes the order of adds and subtracts irrelevant.
void sub_row_u16_scalar(std::uint16_t* totals, const std::uint8_t* row, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) totals[i] = static_cast<std::uint16_t>(totals[i] - row[i]);
}

// Weights are 16-bit fractions of 65536. Output x uses line[x] to line[x + taps - 1], so the line
// needs n + taps - 1 readable bytes and the caller decides which tap is the centre. Weights 16384,
// 32768, 16384 over 10, 20, 31 give 1327104 + 32768 = 1359872, and the shift leaves 20.
void weighted_row_scalar(std::uint8_t* out, const std::uint8_t* line, std::size_t n, std::size_t taps,
                         const std::uint16_t* w) {
  for (std::size_t x = 0; x < n; ++x) {
    // 32768 is one half in 16.16 fixed point, so the final shift rounds to nearest. It also lets a
    // single weight of 65535 copy a pixel p unchanged: p * 65535 + 32768 still has p in its upper
    // half.
    std::uint32_t sum = 32768;
    for (std::size_t k = 0; k < taps; ++k) sum += static_cast<std::uint32_t>(w[k]) * line[x + k];
    out[x] = static_cast<std::uint8_t>(sum >> 16);
  }
}

// The rule for columns [from, n): the vector forms finish their rows with it.
void weighted_column_from(std::uint8_t* out, const std::uint8_t* const* rows, std::size_t from, std::size_t n,
                          std::size_t taps, const std::uint16_t* w) {
  // Starting at an absolute column lets a vector form pass its row pointers untouched. They sit in
  // an array and could not be advanced with one addition.
  for (std::size_t x = from; x < n; ++x) {
    std::uint32_t sum = 32768;
    for (std::size_t k = 0; k < taps; ++k) sum += static_cast<std::uint32_t>(w[k]) * rows[k][x];
    out[x] = static_cast<std::uint8_t>(sum >> 16);
  }
}

void weighted_column_scalar(std::uint8_t* out, const std::uint8_t* const* rows, std::size_t n, std::size_t taps,
                            const std::uint16_t* w) {
  weighted_column_from(out, rows, 0, n, taps, w);
}

// The sum of a window is the difference of two prefix entries, so the cost per pixel does not
// depend on the span. The prefix array needs n + span entries and the divisor must not be zero.
void box_average_scalar(std::uint8_t* out, const std::uint32_t* prefix, std::size_t n, std::size_t span,
                        std::uint32_t divisor) {
  const std::uint32_t half = divisor / 2;
  for (std::size_t x = 0; x < n; ++x) {
    // Unsigned subtraction stays right even if the running prefix wrapped past 2^32, as long as
    // the window's own sum fits. Adding half rounds to nearest: with divisor 9, a sum of 40 gives
    // 44 / 9 = 4 and a sum of 41 gives 45 / 9 = 5.
    out[x] = static_cast<std::uint8_t>((prefix[x + span] - prefix[x] + half) / divisor);
  }
}

// floor(n / d) = (n * magic) >> shift for n < 2^24 and 1 <= d < 2^16, with
// shift = 24 + ceil(log2 d) and magic = floor(2^shift / d) + 1 (below 2^25).
struct Reciprocal {
  std::uint64_t magic;
  int shift;
};
// Finds the smallest l with 2^l >= d. For d = 9 that is l = 4, so shift is 28 and magic is
// 29826162; then 44 maps to 4 and 45 to 5, as true division does. The divisor must be at least 1,
// since it is also divided by here.
inline Reciprocal reciprocal_of(std::uint32_t d) {
  int l = 0;
  while ((std::uint32_t{1} << l) < d) ++l;
  const int shift = 24 + l;
  return Reciprocal{((std::uint64_t{1} << shift) / d) + 1, shift};
}

inline std::uint8_t clamp_u8(std::int32_t v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One output pixel from its 3x3 neighbourhood, reading one byte to the left and right in all three
// rows. Op 0 and op 1 are weighted means, while op 2 and any other value subtract neighbours from
// a boosted centre. In each case the weights add up to the divisor, so a flat area keeps its
// value.
inline std::uint8_t smooth_one(const std::uint8_t* a, const std::uint8_t* r, const std::uint8_t* b, int op) {
  const std::int32_t nw = a[-1], n = a[0], ne = a[1], w = r[-1], c = r[0], e = r[1], sw = b[-1], s = b[0],
                     se = b[1];
  const std::int32_t s4 = n + w + e + s;
  switch (op) {
    case 0:
      // Centre weight 4 and four side weights of 1 make 8, and the 4 added before the shift rounds
      // to nearest.
      return static_cast<std::uint8_t>((s4 + 4 * c + 4) >> 3);
    case 1:
      // Corners count once, sides and centre twice, 14 in total, and 4681 / 65536 stands in for 1
      // / 14. The bias of 32767 rounds exact halves down: a sum of 7 gives 65534 >> 16 = 0, while
      // 8 gives 70215 >> 16 = 1.
      return static_cast<std::uint8_t>(
          ((static_cast<std::uint32_t>(nw + ne + sw + se + 2 * (s4 + c))) * 4681u + 32767u) >> 16);
    case 2:
      // The result can run from below 0 to about 510, hence the clamp. A centre of 100 with four
      // sides of 50 gives (800 - 200 + 2) >> 2 = 150.
      return clamp_u8((8 * c - s4 + 2) >> 2);
    default:
      return clamp_u8((12 * c - (s4 + nw + ne + sw + se) + 2) >> 2);
  }
}

// The three row pointers address column 0, yet columns -1 and n are read too, so rows need one
// byte of padding at each end. The output must not be the middle row itself, because the pixel
// just written would be read as the next one's left neighbour.
void smooth3x3_scalar(std::uint8_t* out, const std::uint8_t* above, const std::uint8_t* row,
                      const std::uint8_t* below, std::size_t n, int op) {
  for (std::size_t x = 0; x < n; ++x) out[x] = smooth_one(above + x, row + x, below + x, op);
}

void edges3x3_scalar(std::uint8_t* out, const std::uint8_t* above, const std::uint8_t* row,
                     const std::uint8_t* below, std::size_t n, int op) {
  for (std::size_t x = 0; x < n; ++x) {
    const std::uint8_t *a = above + x, *r = row + x, *b = below + x;
    // Row-major order with the centre at index 4, the layout that tessel_filter_edge_value indexes
    // into.
    const std::int32_t s[9] = {a[-1], a[0], a[1], r[-1], r[0], r[1], b[-1], b[0], b[1]};
    out[x] = tessel_filter_edge_value(op, s);
  }
}

// The list is positional and must follow the field order of TesselFilterKernels. The add and
// subtract entries share a signature, as do the smoothing and edge entries, so swapping either
// pair would still compile.
const TesselFilterKernels kScalar = {
    add_row_u16_scalar, sub_row_u16_scalar, weighted_row_scalar, weighted_column_scalar, box_average_scalar,
    smooth3x3_scalar,   edges3x3_scalar,
};

}  // namespace

#if TESSEL_HAVE_X86_KERNELS

// ===========================================================================
// SSE2 (8 pixels a step in 16-bit lanes)
// ===========================================================================

namespace {

// Reads exactly 8 bytes at any alignment and interleaves them with zeros, which widens each to 16
// bits.
inline __m128i load8_u16(const std::uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

void add_row_u16_sse2(std::uint16_t* totals, const std::uint8_t* row, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i* t = reinterpret_cast<__m128i*>(totals + i);
    _mm_storeu_si128(t, _mm_add_epi16(_mm_loadu_si128(t), load8_u16(row + i)));
  }
  // The fewer than 8 columns left over go to the scalar form, which also handles a whole row that
  // is shorter than 8.
  add_row_u16_scalar(totals + i, row + i, n - i);
}

void sub_row_u16_sse2(std::uint16_t* totals, const std::uint8_t* row, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i* t = reinterpret_cast<__m128i*>(totals + i);
    _mm_storeu_si128(t, _mm_sub_epi16(_mm_loadu_si128(t), load8_u16(row + i)));
  }
  sub_row_u16_scalar(totals + i, row + i, n - i);
}

// w * p for 16-bit weights and byte pixels, widened to 32 bits exactly from
// the low and high halves of the 16 x 16 product.
inline void madd_u16(__m128i& lo, __m128i& hi, __m128i p, __m128i w) {
  // SSE2 has no direct 16 x 16 to 32-bit unsigned multiply, so the halves are computed apart and
  // interleaved. For 40000 * 200 = 8000000 the low half is 0x1200 and the high half 0x7A, which
  // join as 0x7A1200. The lo sum holds pixels 0 to 3 and hi pixels 4 to 7.
  const __m128i pl = _mm_mullo_epi16(p, w), ph = _mm_mulhi_epu16(p, w);
  lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(pl, ph));
  hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(pl, ph));
}

inline void store8_shifted(std::uint8_t* out, __m128i lo, __m128i hi) {
  // The scalar rule keeps the low byte of the shifted sum (real kernels sum
  // to at most 255 there); the mask keeps that for any weights.
  const __m128i v = _mm_and_si128(_mm_packs_epi32(_mm_srli_epi32(lo, 16), _mm_srli_epi32(hi, 16)),
                                  _mm_set1_epi16(0xFF));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
}

void weighted_row_sse2(std::uint8_t* out, const std::uint8_t* line, std::size_t n, std::size_t taps,
                       const std::uint16_t* w) {
  std::size_t x = 0;
  const __m128i bias = _mm_set1_epi32(32768);
  for (; x + 8 <= n; x += 8) {
    __m128i lo = bias, hi = bias;
    for (std::size_t k = 0; k < taps; ++k) {
      // The cast to short only satisfies the intrinsic. The bits stay the same and the high
      // product is taken as unsigned, so weights of 32768 and above work.
      madd_u16(lo, hi, load8_u16(line + x + k), _mm_set1_epi16(static_cast<short>(w[k])));
    }
    store8_shifted(out + x, lo, hi);
  }
  weighted_row_scalar(out + x, line + x, n - x, taps, w);
}

void weighted_column_sse2(std::uint8_t* out, const std::uint8_t* const* rows, std::size_t n, std::size_t taps,
                          const std::uint16_t* w) {
  std::size_t x = 0;
  const __m128i bias = _mm_set1_epi32(32768);
  for (; x + 8 <= n; x += 8) {
    __m128i lo = bias, hi = bias;
    for (std::size_t k = 0; k < taps; ++k) {
      madd_u16(lo, hi, load8_u16(rows[k] + x), _mm_set1_epi16(static_cast<short>(w[k])));
    }
    store8_shifted(out + x, lo, hi);
  }
  // Finishes by column index rather than by moved pointers, since each entry of rows still points
  // at column 0.
  weighted_column_from(out, rows, x, n, taps, w);
}

// (t * 4681 + 32767) >> 16 for t <= 3570, in 16-bit lanes: the high half of
// the product plus one when the low half reaches 32769.
inline __m128i blur_more_div_sse2(__m128i t) {
  const __m128i k = _mm_set1_epi16(4681);
  const __m128i hi = _mm_mulhi_epu16(t, k), lo = _mm_mullo_epi16(t, k);
  // SSE2 compares 16-bit lanes only as signed, so flipping the top bit turns the unsigned test lo
  // > 32768 into a signed test against zero. The mask is -1 where true, so subtracting it adds the
  // one. A sum of 8 gives lo = 37448 and result 1; a sum of 7 gives 32767 and result 0.
  const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(lo, _mm_set1_epi16(static_cast<short>(0x8000))),
                                        _mm_setzero_si128());
  return _mm_sub_epi16(hi, carry);
}

// Same formulas as smooth_one in 16-bit lanes. The intermediates run from -2038 to 3570, so
// nothing overflows a signed lane. The loads at x + 1 end at column n, the same one-byte margin
// the scalar form needs.
void smooth3x3_sse2(std::uint8_t* out, const std::uint8_t* above, const std::uint8_t* row,
                    const std::uint8_t* below, std::size_t n, int op) {
  std::size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m128i nw = load8_u16(above + x - 1), nn = load8_u16(above + x), ne = load8_u16(above + x + 1);
    const __m128i ww = load8_u16(row + x - 1), cc = load8_u16(row + x), ee = load8_u16(row + x + 1);
    const __m128i sw = load8_u16(below + x - 1), ss = load8_u16(below + x), se = load8_u16(below + x + 1);
    const __m128i s4 = _mm_add_epi16(_mm_add_epi16(nn, ww), _mm_add_epi16(ee, ss));
    __m128i v;
    if (op == 0) {
      v = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(s4, _mm_slli_epi16(cc, 2)), _mm_set1_epi16(4)), 3);
    } else if (op == 1) {
      const __m128i corners = _mm_add_epi16(_mm_add_epi16(nw, ne), _mm_add_epi16(sw, se));
      v = blur_more_div_sse2(_mm_add_epi16(corners, _mm_slli_epi16(_mm_add_epi16(s4, cc), 1)));
    } else if (op == 2) {
      v = _mm_srai_epi16(_mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(cc, 3), s4), _mm_set1_epi16(2)), 2);
    } else {
      const __m128i s8 = _mm_add_epi16(s4, _mm_add_epi16(_mm_add_epi16(nw, ne), _mm_add_epi16(sw, se)));
      const __m128i c12 = _mm_add_epi16(_mm_slli_epi16(cc, 3), _mm_slli_epi16(cc, 2));
      // The shift must be arithmetic, because c12 - s8 can be negative and has to stay so until
      // the pack.
      v = _mm_srai_epi16(_mm_add_epi16(_mm_sub_epi16(c12, s8), _mm_set1_epi16(2)), 2);
    }
    // The unsigned saturating pack takes the place of clamp_u8: negative lanes become 0 and lanes
    // above 255 become 255.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(v, v));
  }
  smooth3x3_scalar(out + x, above + x, row + x, below + x, n - x, op);
}

// Four sums a step: the 32 x 32 -> 64-bit products of the even and the odd
// lanes, shifted, then put back in order.
inline __m128i divide4_sse2(__m128i n, __m128i magic, __m128i shift) {
  // The multiply reads only the low 32 bits of each 64-bit lane, so this covers sums 0 and 2, and
  // the next line moves sums 1 and 3 down first. Magic is below 2^25 and n below 2^24, so products
  // stay under 2^49. Each quotient fits 32 bits, which lets the two results be joined with a plain
  // OR.
  const __m128i even = _mm_srl_epi64(_mm_mul_epu32(n, magic), shift);
  const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(n, 32), magic), shift);
  return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}

// Replaces the division with the reciprocal, so sum plus half must stay below 2^24 and the divisor
// below 2^16. A window sum of at most 255 times the divisor meets this: at divisor 65535 the
// largest value is 16711425 + 32767 = 16744192, under 16777216.
void box_average_sse2(std::uint8_t* out, const std::uint32_t* prefix, std::size_t n, std::size_t span,
                      std::uint32_t divisor) {
  const Reciprocal r = reciprocal_of(divisor);
  const __m128i magic = _mm_set1_epi64x(static_cast<long long>(r.magic));
  const __m128i shift = _mm_cvtsi32_si128(r.shift);
  const __m128i half = _mm_set1_epi32(static_cast<int>(divisor / 2));
  std::size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m128i* a = reinterpret_cast<const __m128i*>(prefix + x);
    const __m128i* b = reinterpret_cast<const __m128i*>(prefix + x + span);
    const __m128i n0 = _mm_add_epi32(_mm_sub_epi32(_mm_loadu_si128(b), _mm_loadu_si128(a)), half);
    const __m128i n1 = _mm_add_epi32(_mm_sub_epi32(_mm_loadu_si128(b + 1), _mm_loadu_si128(a + 1)), half);
    // Both packs saturate where the scalar form keeps the low byte, so the two agree while the
    // average is at most 255.
    const __m128i q = _mm_packs_epi32(divide4_sse2(n0, magic, shift), divide4_sse2(n1, magic, shift));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(q, q));
  }
  box_average_scalar(out + x, prefix + x, n - x, span, divisor);
}

// The edge slot keeps the scalar function at this level; the other six have SSE2 forms.
const TesselFilterKernels kSse2 = {
    add_row_u16_sse2, sub_row_u16_sse2, weighted_row_sse2, weighted_column_sse2, box_average_sse2, smooth3x3_sse2,
    edges3x3_scalar,
};

// ===========================================================================
// AVX2 (16 pixels a step in 16-bit lanes)
// ===========================================================================

TESSEL_TARGET_AVX2 inline __m256i load16_u16(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

TESSEL_TARGET_AVX2 void add_row_u16_avx2(std::uint16_t* totals, const std::uint8_t* row, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i* t = reinterpret_cast<__m256i*>(totals + i);
    _mm256_storeu_si256(t, _mm256_add_epi16(_mm256_loadu_si256(t), load16_u16(row + i)));
  }
  // Leftovers step down through the widths. A row of 45 takes 32 columns here, 8 in the SSE2 form
  // and 5 in the scalar loop.
  add_row_u16_sse2(totals + i, row + i, n - i);
}

TESSEL_TARGET_AVX2 void sub_row_u16_avx2(std::uint16_t* totals, const std::uint8_t* row, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i* t = reinterpret_cast<__m256i*>(totals + i);
    _mm256_storeu_si256(t, _mm256_sub_epi16(_mm256_loadu_si256(t), load16_u16(row + i)));
  }
  sub_row_u16_sse2(totals + i, row + i, n - i);
}

TESSEL_TARGET_AVX2 inline void madd_u16_avx2(__m256i& lo, __m256i& hi, __m256i p, __m256i w) {
  const __m256i pl = _mm256_mullo_epi16(p, w), ph = _mm256_mulhi_epu16(p, w);
  lo = _mm256_add_epi32(lo, _mm256_unpacklo_epi16(pl, ph));
  hi = _mm256_add_epi32(hi, _mm256_unpackhi_epi16(pl, ph));
}

// The unpacks work within 128-bit lanes and the pack undoes them lane by
// lane, so the 16 results come out in order.
TESSEL_TARGET_AVX2 inline void store16_shifted(std::uint8_t* out, __m256i lo, __m256i hi) {
  const __m256i v = _mm256_and_si256(_mm256_packs_epi32(_mm256_srli_epi32(lo, 16), _mm256_srli_epi32(hi, 16)),
                                     _mm256_set1_epi16(0xFF));
  // The lanes are already in order, so the two 128-bit halves are packed together directly. A
  // 256-bit pack would interleave them by lane and need a permute.
  const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}

TESSEL_TARGET_AVX2 void weighted_row_avx2(std::uint8_t* out, const std::uint8_t* line, std::size_t n,
                                          std::size_t taps, const std::uint16_t* w) {
  std::size_t x = 0;
  const __m256i bias = _mm256_set1_epi32(32768);
  for (; x + 16 <= n; x += 16) {
    __m256i lo = bias, hi = bias;
    for (std::size_t k = 0; k < taps; ++k) {
      madd_u16_avx2(lo, hi, load16_u16(line + x + k), _mm256_set1_epi16(static_cast<short>(w[k])));
    }
    store16_shifted(out + x, lo, hi);
  }
  weighted_row_sse2(out + x, line + x, n - x, taps, w);
}

TESSEL_TARGET_AVX2 void weighted_column_avx2(std::uint8_t* out, const std::uint8_t* const* rows, std::size_t n,
                                             std::size_t taps, const std::uint16_t* w) {
  std::size_t x = 0;
  const __m256i bias = _mm256_set1_epi32(32768);
  for (; x + 16 <= n; x += 16) {
    __m256i lo = bias, hi = bias;
    for (std::size_t k = 0; k < taps; ++k) {
      madd_u16_avx2(lo, hi, load16_u16(rows[k] + x), _mm256_set1_epi16(static_cast<short>(w[k])));
    }
    store16_shifted(out + x, lo, hi);
  }
  // Up to 15 columns finish in the scalar rule, because the SSE2 column form starts at column 0
  // and takes no offset.
  weighted_column_from(out, rows, x, n, taps, w);
}

// Same carry method as blur_more_div_sse2, and likewise valid only for sums up to 3570.
TESSEL_TARGET_AVX2 inline __m256i blur_more_div_avx2(__m256i t) {
  const __m256i k = _mm256_set1_epi16(4681);
  const __m256i hi = _mm256_mulhi_epu16(t, k), lo = _mm256_mullo_epi16(t, k);
  const __m256i carry = _mm256_cmpgt_epi16(
      _mm256_xor_si256(lo, _mm256_set1_epi16(static_cast<short>(0x8000))), _mm256_setzero_si256());
  return _mm256_sub_epi16(hi, carry);
}

TESSEL_TARGET_AVX2 void smooth3x3_avx2(std::uint8_t* out, const std::uint8_t* above, const std::uint8_t* row,
                                       const std::uint8_t* below, std::size_t n, int op) {
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m256i nw = load16_u16(above + x - 1), nn = load16_u16(above + x), ne = load16_u16(above + x + 1);
    const __m256i ww = load16_u16(row + x - 1), cc = load16_u16(row + x), ee = load16_u16(row + x + 1);
    const __m256i sw = load16_u16(below + x - 1), ss = load16_u16(below + x), se = load16_u16(below + x + 1);
    const __m256i s4 = _mm256_add_epi16(_mm256_add_epi16(nn, ww), _mm256_add_epi16(ee, ss));
    __m256i v;
    if (op == 0) {
      v = _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_add_epi16(s4, _mm256_slli_epi16(cc, 2)), _mm256_set1_epi16(4)), 3);
    } else if (op == 1) {
      const __m256i corners = _mm256_add_epi16(_mm256_add_epi16(nw, ne), _mm256_add_epi16(sw, se));
      v = blur_more_div_avx2(_mm256_add_epi16(corners, _mm256_slli_epi16(_mm256_add_epi16(s4, cc), 1)));
    } else if (op == 2) {
      v = _mm256_srai_epi16(
          _mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(cc, 3), s4), _mm256_set1_epi16(2)), 2);
    } else {
      const __m256i s8 =
          _mm256_add_epi16(s4, _mm256_add_epi16(_mm256_add_epi16(nw, ne), _mm256_add_epi16(sw, se)));
      const __m256i c12 = _mm256_add_epi16(_mm256_slli_epi16(cc, 3), _mm256_slli_epi16(cc, 2));
      v = _mm256_srai_epi16(_mm256_add_epi16(_mm256_sub_epi16(c12, s8), _mm256_set1_epi16(2)), 2);
    }
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), bytes);
  }
  smooth3x3_sse2(out + x, above + x, row + x, below + x, n - x, op);
}

// Eight-lane twin of divide4_sse2 with the same limits on n and magic. The 64-bit shifts stay
// inside their lanes, so the quotients land in the positions of their sums.
TESSEL_TARGET_AVX2 inline __m256i divide8_avx2(__m256i n, __m256i magic, __m128i shift) {
  const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(n, magic), shift);
  const __m256i odd = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), magic), shift);
  return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

TESSEL_TARGET_AVX2 void box_average_avx2(std::uint8_t* out, const std::uint32_t* prefix, std::size_t n,
                                         std::size_t span, std::uint32_t divisor) {
  const Reciprocal r = reciprocal_of(divisor);
  const __m256i magic = _mm256_set1_epi64x(static_cast<long long>(r.magic));
  const __m128i shift = _mm_cvtsi32_si128(r.shift);
  const __m256i half = _mm256_set1_epi32(static_cast<int>(divisor / 2));
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m256i* a = reinterpret_cast<const __m256i*>(prefix + x);
    const __m256i* b = reinterpret_cast<const __m256i*>(prefix + x + span);
    const __m256i n0 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_loadu_si256(b), _mm256_loadu_si256(a)), half);
    const __m256i n1 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_loadu_si256(b + 1), _mm256_loadu_si256(a + 1)), half);
    // packs works within 128-bit lanes: [q0 lo, q1 lo | q0 hi, q1 hi]; the
    // permute puts the four quarters back in order.
    const __m256i q = _mm256_permute4x64_epi64(
        _mm256_packs_epi32(divide8_avx2(n0, magic, shift), divide8_avx2(n1, magic, shift)), 0xD8);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), bytes);
  }
  box_average_sse2(out + x, prefix + x, n - x, span, divisor);
}

TESSEL_TARGET_AVX2 inline __m256i load8_i32(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Eight pixels a step in 32-bit lanes. The ratio index floor(256 b / a) and
// the edge weight floor((255 G - 16320) / 191) come from single-precision
// divisions: both numerators are below 2^24 and the exact quotients lie at
// least 1/1020 from the next integer, far more than the rounding can move
// them, so the floors are exact.
TESSEL_TARGET_AVX2 void edges3x3_avx2(std::uint8_t* out, const std::uint8_t* above, const std::uint8_t* row,
                                      const std::uint8_t* below, std::size_t n, int op) {
  // The gather reads 32-bit elements, so the 16-bit gradient table is widened once, on the first
  // call. Index 256 is needed, since it is reached when both gradient components are equal.
  alignas(32) static const auto table32 = [] {
    struct T {
      std::int32_t v[257];
    } t{};
    const std::uint16_t* g = tessel_filter_gradient_table();
    for (int i = 0; i <= 256; ++i) t.v[i] = g[i];
    return t;
  }();
  const __m256i zero = _mm256_setzero_si256(), c255 = _mm256_set1_epi32(255);
  std::size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i nw = load8_i32(above + x - 1), nn = load8_i32(above + x), ne = load8_i32(above + x + 1);
    const __m256i ww = load8_i32(row + x - 1), cc = load8_i32(row + x), ee = load8_i32(row + x + 1);
    const __m256i sw = load8_i32(below + x - 1), ss = load8_i32(below + x), se = load8_i32(below + x + 1);
    const __m256i gx = _mm256_sub_epi32(
        _mm256_add_epi32(_mm256_add_epi32(ne, se), _mm256_slli_epi32(_mm256_sub_epi32(ee, ww), 1)),
        _mm256_add_epi32(nw, sw));
    const __m256i gy = _mm256_sub_epi32(
        _mm256_add_epi32(_mm256_add_epi32(nw, ne), _mm256_slli_epi32(_mm256_sub_epi32(nn, ss), 1)),
        _mm256_add_epi32(sw, se));
    const __m256i ax = _mm256_abs_epi32(gx), ay = _mm256_abs_epi32(gy);
    const __m256i a = _mm256_max_epi32(ax, ay), b = _mm256_min_epi32(ax, ay);
    const __m256i none = _mm256_cmpeq_epi32(a, zero);
    // A zero gradient would divide by zero, so the divisor is raised to 1. The smaller component
    // is 0 there too, giving index 0 and a magnitude of 0.
    const __m256 af = _mm256_cvtepi32_ps(_mm256_max_epi32(a, _mm256_set1_epi32(1)));
    const __m256i idx = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_slli_epi32(b, 8)), af));
    const __m256i t = _mm256_i32gather_epi32(table32.v, idx, 4);
    // Capping at 255 after the shift matches the scalar test against 256 * 16384.
    const __m256i g = _mm256_min_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(a, t), 14), c255);
    __m256i v;
    if (op == 0) {
      v = _mm256_andnot_si256(none, g);
    } else {
      // Edge weight where G >= 65 and there is a gradient, else none.
      const __m256i strong = _mm256_andnot_si256(none, _mm256_cmpgt_epi32(g, _mm256_set1_epi32(64)));
      // Goes negative for g below 64. The quotient from such lanes is meaningless, but the strong
      // mask discards it when alpha is formed.
      const __m256i num = _mm256_sub_epi32(_mm256_mullo_epi32(g, c255), _mm256_set1_epi32(16320));
      const __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(num), _mm256_set1_ps(191.0f)));
      const __m256i s4 = _mm256_add_epi32(_mm256_add_epi32(nn, ww), _mm256_add_epi32(ee, ss));
      __m256i alpha, other;
      if (op == 1) {
        // Outside strong edges alpha is 255, which keeps the original pixel, so sharpening appears
        // only at edges. The other branch uses 0 there, which takes the blurred value and protects
        // the edges instead.
        alpha = _mm256_blendv_epi8(c255, _mm256_sub_epi32(c255, q), strong);
        const __m256i sh = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(cc, 3), s4), _mm256_set1_epi32(2)), 2);
        other = _mm256_min_epi32(_mm256_max_epi32(sh, zero), c255);
      } else {
        alpha = _mm256_and_si256(strong, q);
        const __m256i corners = _mm256_add_epi32(_mm256_add_epi32(nw, ne), _mm256_add_epi32(sw, se));
        const __m256i tsum = _mm256_add_epi32(corners, _mm256_slli_epi32(_mm256_add_epi32(s4, cc), 1));
        other = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(tsum, _mm256_set1_epi32(4681)), _mm256_set1_epi32(32767)), 16);
      }
      // Blend: base moves toward other by ((255 - alpha) |d| 257 + 32639) >> 16,
      // which is the whole distance at alpha 0 and nothing at alpha 255.
      const __m256i d = _mm256_sub_epi32(other, cc);
      const __m256i mag = _mm256_abs_epi32(d);
      const __m256i prod = _mm256_mullo_epi32(_mm256_sub_epi32(c255, alpha), mag);
      // Multiplies by 257 as 256 + 1. The largest total, 255 * 255 * 257 + 32639, is far below
      // 2^31, so the 32-bit lanes hold it.
      const __m256i step = _mm256_srli_epi32(
          _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(prod, 8), prod), _mm256_set1_epi32(32639)), 16);
      const __m256i neg = _mm256_cmpgt_epi32(zero, d);
      // Negates the step where the mask is -1 and leaves it alone where it is 0: a step of 5
      // becomes -6 after the XOR and -5 after the subtraction.
      const __m256i signed_step = _mm256_sub_epi32(_mm256_xor_si256(step, neg), neg);
      v = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(cc, signed_step), zero), c255);
    }
    // Packing with zero leaves four results at the bottom of each 128-bit lane. The permute brings
    // the two groups together in the low half, where the last pack reads them.
    const __m256i p16 = _mm256_permute4x64_epi64(_mm256_packs_epi32(v, zero), 0xD8);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(p16), _mm256_castsi256_si128(p16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), bytes);
  }
  edges3x3_scalar(out + x, above + x, row + x, below + x, n - x, op);
}

// These entries run AVX2 instructions, so the table may be used only on a processor that has them.
const TesselFilterKernels kAvx2 = {
    add_row_u16_avx2, sub_row_u16_avx2, weighted_row_avx2, weighted_column_avx2, box_average_avx2, smooth3x3_avx2,
    edges3x3_avx2,
};

}  // namespace

#endif

// Picks for a level given by the caller, while tessel_filter_kernels asks tessel_simd_level for
// it. The SSE2 and AVX2 tables exist only under TESSEL_HAVE_X86_KERNELS, which is why both
// functions name them inside the macro.
const TesselFilterKernels* tessel_filter_kernels_at(int level) {
  return tessel_simd_table_at(level, &kScalar, TESSEL_X86_TABLES(kSse2, kAvx2));
}

const TesselFilterKernels* tessel_filter_kernels() {
  return tessel_simd_pick(&kScalar, TESSEL_X86_TABLES(kSse2, kAvx2), tessel_simd_level());
}

// ===========================================================================
// Gradient rules
// ===========================================================================

const std::uint16_t* tessel_filter_gradient_table() {
  static const auto table = [] {
    struct T {
      std::uint16_t v[257];
    } t{};
    for (int i = 0; i <= 256; ++i) {
      const double x = static_cast<double>(i) / 256.0;
      t.v[i] = static_cast<std::uint16_t>(std::floor(16384.0 * std::sqrt(1.0 + x * x) + 0.5));
    }
    return t;
  }();
  return table.v;
}

// Takes nine pixels in row-major order. Op 0 returns the gradient magnitude, op 1 blends a
// sharpened value in at strong edges, and any other op blends a blur in everywhere except at
// strong edges.
std::uint8_t tessel_filter_edge_value(int op, const std::int32_t* s) {
  const std::int32_t gx = s[2] + 2 * (s[5] - s[3]) + s[8] - s[0] - s[6];
  const std::int32_t gy = s[0] + s[2] + 2 * (s[1] - s[7]) - s[6] - s[8];
  const std::int32_t ax = gx < 0 ? -gx : gx, ay = gy < 0 ? -gy : gy;
  const std::int32_t a = ax > ay ? ax : ay, b = ax > ay ? ay : ax;
  std::int32_t g = -1;  // no gradient
  if (a != 0) {
    // Since b <= a, the index stays within 0 to 256. Components 40 and 30 give index 192 and entry
    // 20480, and 40 * 20480 >> 14 = 50, the exact length.
    const std::uint32_t p = static_cast<std::uint32_t>(a) * tessel_filter_gradient_table()[(256 * b) / a];
    g = p >= 256u * 16384u ? 255 : static_cast<std::int32_t>(p >> 14);
  }
  if (op == 0) return static_cast<std::uint8_t>(g < 0 ? 0 : g);
  const std::int32_t c = s[4];
  const std::int32_t s4 = s[1] + s[3] + s[5] + s[7];
  std::int32_t alpha, other;
  if (op == 1) {
    // Maps magnitudes 64 to 255 onto weights 0 to 255: 65 gives 1, 160 gives 128 and 255 gives
    // 255. The -1 for no gradient falls under the same threshold as a weak one.
    alpha = g < 65 ? 255 : 255 - (255 * g - 16320) / 191;
    other = clamp_u8((8 * c - s4 + 2) >> 2);
  } else {
    alpha = g < 65 ? 0 : (255 * g - 16320) / 191;
    other = static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(s[0] + s[2] + s[6] + s[8] + 2 * (s4 + c)) * 4681u + 32767u) >> 16);
  }
  // Blend(alpha, base C, other).
  if (alpha == 0) return static_cast<std::uint8_t>(other);
  if (alpha == 255) return static_cast<std::uint8_t>(c);
  const std::int32_t diff = other - c;
  const std::int32_t mag = diff < 0 ? -diff : diff;
  // The numerator is never negative, so this division equals the logical shift in the AVX2 form.
  // With alpha 127 and a distance of 100 it is (128 * 100 * 257 + 32639) / 65536 = 50.
  const std::int32_t step = ((255 - alpha) * mag * 257 + 32639) / 65536;
  return clamp_u8(diff < 0 ? c - step : c + step);
}
