/*
 * Separates RGB rows into four planes by interpolating in a three-dimensional table, corrects
 * three ink planes through a second such table, multiplies a black plane into three others, and
 * makes grey from CMYK planes. The row entry points check their arguments, move the fraction table
 * pointer to its centre and call the kernel set picked for the current SIMD level; they overwrite
 * their input planes. The scalar and AVX2 kernels must give identical bytes, since AVX2 leaves the
 * last n mod 8 pixels of a row to the scalar loop. The caller must have filled the fraction tables
 * with the matching builder first.
 */
#include "raster/colour/separation_kernels.h"

#include <algorithm>

#include "raster/colour/grey.h"
#include "raster/document/simd.h"

#if TESSEL_HAVE_X86_KERNELS
#include <immintrin.h>
#endif

namespace {

// Position of each byte value on the table's 32-node lightness axis, in 1/32 of a cell: the upper
// bits are the node, the low five the fraction, so values run from 0 to 992.
struct LightnessIndex {
  std::uint16_t v[256];
};

const LightnessIndex& lightness_index() {
  static const LightnessIndex index = [] {
    LightnessIndex t{};
    std::int32_t level[32];
    // The nodes are spread over 0..255 and rounded, giving 0, 8, 16 and so on up to 255, so cells
    // differ slightly in width and the fraction has to be scaled by each cell's own span.
    for (int g = 0; g < 32; ++g) level[g] = (255 * g + 15) / 31;
    for (int x = 0; x < 256; ++x) {
      for (int g = 0; g < 31; ++g) {
        // A value on a node matches the cell below it first, at full weight, which is the same
        // position: x = 8 gives 32 * 0 + 32 = 32, node 1 with fraction 0. x = 4 gives (128 + 4) /
        // 8 = 16, halfway. x = 255 ends at 992, node 31 with fraction 0.
        if (level[g] <= x && x <= level[g + 1]) {
          const std::int32_t span = level[g + 1] - level[g];
          t.v[x] = static_cast<std::uint16_t>(32 * g + (32 * (x - level[g]) + span / 2) / span);
          break;
        }
      }
    }
    return t;
  }();
  return index;
}

// Moves from a towards b by the tabulated step for weight f. fm must point 256 entries into its
// table, because b - a runs from -255 to 255. Steps beyond 127 wrap in the signed byte, and the
// cast wraps them back: f = 16 of 32 from 0 to 255 is step 128, stored as -128, and the result is
// 128.
inline std::uint8_t lerp(const std::int8_t* fm, std::int32_t f, std::uint8_t a, std::uint8_t b) {
  return static_cast<std::uint8_t>(a + fm[f * 512 + (static_cast<std::int32_t>(b) - a)]);
}

// Hue 0..1535 (256 a sextant), chroma 0..480 and the largest component.
inline void hue_chroma(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t* h, std::int32_t* d,
                       std::int32_t* top) {
  // The order of the cases settles ties, and the AVX2 masks repeat it. Example: (255, 128, 0)
  // gives hue (128 * 256 + 127) / 255 = 129 and chroma 480.
  if (r >= g && g >= b) {
    // In this case r == b means all three are equal, so grey, black included, gets hue 0 and
    // chroma 0 without a division by zero. The strict comparisons of the other cases keep their
    // divisors above zero.
    if (r == b) {
      *h = 0;
      *d = 0;
    } else {
      *h = ((g - b) * 256 + (r - b) / 2) / (r - b);
      *d = ((r - b) * 480 + r / 2) / r;
    }
    *top = r;
  } else if (g > r && r >= b) {
    *h = 512 - ((r - b) * 256 + (g - b) / 2) / (g - b);
    *d = ((g - b) * 480 + g / 2) / g;
    *top = g;
  } else if (g >= b && b > r) {
    *h = 512 + ((b - r) * 256 + (g - r) / 2) / (g - r);
    *d = ((g - r) * 480 + g / 2) / g;
    *top = g;
  } else if (b > g && g > r) {
    *h = 1024 - ((g - r) * 256 + (b - r) / 2) / (b - r);
    *d = ((b - r) * 480 + b / 2) / b;
    *top = b;
  } else if (b > r && r >= g) {
    *h = 1024 + ((r - g) * 256 + (b - g) / 2) / (b - g);
    *d = ((b - g) * 480 + b / 2) / b;
    *top = b;
  } else {  // r >= b > g
    *h = 1536 - ((b - g) * 256 + (r - g) / 2) / (r - g);
    *d = ((r - g) * 480 + r / 2) / r;
    *top = r;
  }
}

// Replaces r, g and b with table planes 0 to 2 and writes plane 3 to k. Each table plane holds 49
// hue by 32 lightness by 16 chroma nodes, 25088 bytes; the 49th hue node is the upper neighbour
// for hues above 1504.
void separate_scalar(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* k, const std::uint8_t* table,
                     const std::int8_t* fm, std::size_t n) {
  const std::uint16_t* li = lightness_index().v;
  for (std::size_t i = 0; i < n; ++i) {
    std::int32_t h, d, top;
    hue_chroma(r[i], g[i], b[i], &h, &d, &top);
    const std::int32_t l = li[top];
    // Hue, lightness and chroma all have 32 steps to a cell. For (255, 128, 0), hue 129 is node 4
    // with fraction 1, lightness 992 is node 31 and chroma 480 is node 15, so base is 2048 + 496 +
    // 15 = 2559.
    const std::int32_t base = (h >> 5) * 512 + (l >> 5) * 16 + (d >> 5);
    const std::int32_t fh = h & 31, fl = l & 31, fd = d & 31;
    // A neighbour of weight 0 is never read: the last cell's lies past the table.
    const std::int32_t nd = fd ? 1 : 0, nl = fl ? 16 : 0, nh = fh ? 512 : 0;
    std::uint8_t out[4];
    for (int p = 0; p < 4; ++p) {
      const std::uint8_t* P = table + p * 25088 + base;
      // Interpolates along chroma, then lightness, then hue. Every step rounds to a byte, so
      // another order could change the result and part from the AVX2 kernel.
      const std::uint8_t q00 = lerp(fm, fd, P[0], P[nd]);
      const std::uint8_t q01 = lerp(fm, fd, P[nl], P[nl + nd]);
      const std::uint8_t lo = lerp(fm, fl, q00, q01);
      const std::uint8_t q10 = lerp(fm, fd, P[nh], P[nh + nd]);
      const std::uint8_t q11 = lerp(fm, fd, P[nh + nl], P[nh + nl + nd]);
      const std::uint8_t hi = lerp(fm, fl, q10, q11);
      out[p] = lerp(fm, fh, lo, hi);
    }
    r[i] = out[0];
    g[i] = out[1];
    b[i] = out[2];
    k[i] = out[3];
  }
}

// Splits a byte over 16 nodes spaced 17 apart. 255 would be node 15 with fraction 0, whose upper
// neighbour lies outside the axis; it is taken as node 14 with fraction 17 instead, which gives
// the same value. The fraction table therefore needs a row for 17.
inline void node_fraction(std::int32_t v, std::int32_t* node, std::int32_t* frac) {
  if (v == 255) {
    *node = 14;
    *frac = 17;
  } else {
    *node = v / 17;
    *frac = v % 17;
  }
}

// Corrects the three planes together: each output depends on all three inputs through its own
// 4096-byte table plane, with c as the slowest axis and y as the fastest. Node 14 is the highest
// base, so the fixed neighbour offsets 1, 16 and 256 stay inside the plane.
void correct_scalar(std::uint8_t* c, std::uint8_t* m, std::uint8_t* y, const std::uint8_t* table,
                    const std::int8_t* fm, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::int32_t nc, fc, nm, fmf, ny, fy;
    node_fraction(c[i], &nc, &fc);
    node_fraction(m[i], &nm, &fmf);
    node_fraction(y[i], &ny, &fy);
    const std::int32_t base = nc * 256 + nm * 16 + ny;
    std::uint8_t out[3];
    for (int p = 0; p < 3; ++p) {
      const std::uint8_t* P = table + p * 4096 + base;
      const std::uint8_t p00 = lerp(fm, fy, P[0], P[1]);
      const std::uint8_t p01 = lerp(fm, fy, P[16], P[17]);
      const std::uint8_t lo = lerp(fm, fmf, p00, p01);
      const std::uint8_t p10 = lerp(fm, fy, P[256], P[257]);
      const std::uint8_t p11 = lerp(fm, fy, P[272], P[273]);
      const std::uint8_t hi = lerp(fm, fmf, p10, p11);
      out[p] = lerp(fm, fc, lo, hi);
    }
    c[i] = out[0];
    m[i] = out[1];
    y[i] = out[2];
  }
}

// Multiplies each of the three planes by the black plane in linear values, then converts back to
// bytes. to_linear needs 256 entries and from_linear 4097, since the clamp lets index 4096
// through.
void replace_black_scalar(std::uint8_t* p1, std::uint8_t* p2, std::uint8_t* p3, const std::uint8_t* black,
                          const std::uint16_t* to_linear, const std::uint8_t* from_linear, std::size_t n) {
  std::uint8_t* planes[3] = {p1, p2, p3};
  for (std::size_t i = 0; i < n; ++i) {
    // The factor 16 makes 4096 the full scale after the shift by 16: 4096 * 16 * 4096 is 2^28,
    // which shifts down to 4096, and 2048 against 4096 gives 2048. Adding 32768 rounds to nearest.
    const std::uint32_t k = static_cast<std::uint32_t>(to_linear[black[i]]) * 16u;
    for (std::uint8_t* p : planes) {
      const std::uint32_t v = std::min<std::uint32_t>((k * to_linear[p[i]] + 32768u) >> 16, 4096u);
      p[i] = from_linear[v];
    }
  }
}

constexpr TesselSeparationKernels kScalar{separate_scalar, correct_scalar, replace_black_scalar};

#if TESSEL_HAVE_X86_KERNELS
// AVX2: eight pixels at a time in 32-bit lanes. The two divisions of the hue
// and chroma are done in single precision, which is exact here: numerator
// and divisor are exact floats, and the rounding error of the quotient
// (below n / d x 2^-24 with n < 2^17) is smaller than its distance 1 / d to
// the next integer, so truncation gives the integer quotient. Table bytes
// come in pairs (a cell and its neighbour) from one 4-byte gather that never
// reaches past the byte it needs nor before the table. The fraction tables
// are the engine's own (tessel_build_fm_table1_i8 and 2), whose entries these
// forms compute instead of reading: floor((f d + 16) / 32) and
// f d / 17 rounded half away from zero, both taken modulo 256 like the
// tables' signed bytes.

struct LightnessIndex32 {
  // Same values as the 16-bit index, widened so that a 4-byte gather reads exactly one entry and
  // cannot run past the last.
  std::int32_t v[256];
};

const LightnessIndex32& lightness_index32() {
  static const LightnessIndex32 index = [] {
    LightnessIndex32 t{};
    for (int i = 0; i < 256; ++i) t.v[i] = lightness_index().v[i];
    return t;
  }();
  return index;
}

TESSEL_TARGET_AVX2 inline __m256i load8(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

TESSEL_TARGET_AVX2 inline void store8(std::uint8_t* p, __m256i v) {
  // The shuffle works within each 128-bit half, so it leaves four result bytes at the bottom of
  // either half; the permute then puts the two groups side by side. Exactly 8 bytes are stored, so
  // a row's end is not overrun.
  const __m256i pick = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1,
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pick), _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
}

// The bytes at idx and idx + step (step 0 or 1) of a table of at least 4 bytes.
TESSEL_TARGET_AVX2 inline void pair_at(const std::uint8_t* table, __m256i idx, __m256i step, __m256i* a, __m256i* b) {
  // The gather ends on the later byte of the pair, or starts at 0 near the front of the table.
  // Example: idx 10 with step 1 reads bytes 8 to 11 and shifts by 16 and 24; idx 0 reads bytes 0
  // to 3 and shifts by 0 and 8.
  const __m256i addr = _mm256_max_epi32(_mm256_sub_epi32(_mm256_add_epi32(idx, step), _mm256_set1_epi32(3)),
                                        _mm256_setzero_si256());
  const __m256i word = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), addr, 1);
  const __m256i shift_a = _mm256_slli_epi32(_mm256_sub_epi32(idx, addr), 3);
  const __m256i shift_b = _mm256_slli_epi32(_mm256_sub_epi32(_mm256_add_epi32(idx, step), addr), 3);
  const __m256i mask = _mm256_set1_epi32(255);
  *a = _mm256_and_si256(_mm256_srlv_epi32(word, shift_a), mask);
  *b = _mm256_and_si256(_mm256_srlv_epi32(word, shift_b), mask);
}

TESSEL_TARGET_AVX2 inline __m256i lerp32(__m256i f, __m256i a, __m256i b) {
  const __m256i prod = _mm256_mullo_epi32(f, _mm256_sub_epi32(b, a));
  // The arithmetic shift rounds down for negative products too, as the second fraction table does;
  // a truncating division would differ there.
  const __m256i step = _mm256_srai_epi32(_mm256_add_epi32(prod, _mm256_set1_epi32(16)), 5);
  return _mm256_and_si256(_mm256_add_epi32(a, step), _mm256_set1_epi32(255));
}

TESSEL_TARGET_AVX2 inline __m256i lerp17(__m256i f, __m256i a, __m256i b) {
  const __m256i prod = _mm256_mullo_epi32(f, _mm256_sub_epi32(b, a));
  const __m256i mag = _mm256_add_epi32(_mm256_abs_epi32(prod), _mm256_set1_epi32(8));
  // Divides by 17 without a division: 61681 * 17 is 2^20 + 1, and the largest magnitude, 17 * 255
  // + 8 = 4343, is small enough for the quotient to be exact and the product to fit in 32 bits.
  const __m256i q = _mm256_srli_epi32(_mm256_mullo_epi32(mag, _mm256_set1_epi32(61681)), 20);
  const __m256i step = _mm256_sign_epi32(q, prod);  // prod 0 gives q 0 anyway
  return _mm256_and_si256(_mm256_add_epi32(a, step), _mm256_set1_epi32(255));
}

TESSEL_TARGET_AVX2 inline __m256i ge32(__m256i a, __m256i b) {
  return _mm256_xor_si256(_mm256_cmpgt_epi32(b, a), _mm256_set1_epi32(-1));
}

// Vector form of separate_scalar. The fraction table fm is passed on for the leftover pixels only;
// the eight-pixel loop computes those steps itself.
TESSEL_TARGET_AVX2 void separate_avx2(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* k,
                                      const std::uint8_t* table, const std::int8_t* fm, std::size_t n) {
  const std::int32_t* li = lightness_index32().v;
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1), c31 = _mm256_set1_epi32(31);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i R = load8(r + i), G = load8(g + i), B = load8(b + i);
    const __m256i mx = _mm256_max_epi32(_mm256_max_epi32(R, G), B);
    const __m256i mn = _mm256_min_epi32(_mm256_min_epi32(R, G), B);
    // The sum less the largest and smallest leaves the middle component. In all six cases the hue
    // numerator is middle minus smallest, so one division serves every lane.
    const __m256i mid = _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(R, G), B), _mm256_add_epi32(mx, mn));
    const __m256i span = _mm256_sub_epi32(mx, mn);
    const __m256i num = _mm256_add_epi32(_mm256_slli_epi32(_mm256_sub_epi32(mid, mn), 8), _mm256_srli_epi32(span, 1));
    // Raising the divisor to at least 1 covers grey pixels: the numerator is then 0, so the
    // quotient is 0 and the first case gives hue 0.
    const __m256i q = _mm256_cvttps_epi32(
        _mm256_div_ps(_mm256_cvtepi32_ps(num), _mm256_cvtepi32_ps(_mm256_max_epi32(span, one))));
    // The six cases in their precedence; each gives a base and a sign.
    const __m256i c1 = _mm256_and_si256(ge32(R, G), ge32(G, B));
    // Each mask leaves out lanes already taken, which stands in for the scalar else-if chain and
    // lets the masks be combined without overlap.
    const __m256i c2 = _mm256_andnot_si256(c1, _mm256_and_si256(_mm256_cmpgt_epi32(G, R), ge32(R, B)));
    __m256i taken = _mm256_or_si256(c1, c2);
    const __m256i c3 = _mm256_andnot_si256(taken, _mm256_and_si256(ge32(G, B), _mm256_cmpgt_epi32(B, R)));
    taken = _mm256_or_si256(taken, c3);
    const __m256i c4 = _mm256_andnot_si256(taken, _mm256_and_si256(_mm256_cmpgt_epi32(B, G), _mm256_cmpgt_epi32(G, R)));
    taken = _mm256_or_si256(taken, c4);
    const __m256i c5 = _mm256_andnot_si256(taken, _mm256_and_si256(_mm256_cmpgt_epi32(B, R), ge32(R, G)));
    taken = _mm256_or_si256(taken, c5);
    const __m256i c6 = _mm256_andnot_si256(taken, _mm256_set1_epi32(-1));
    const __m256i base = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(_mm256_or_si256(c2, c3), _mm256_set1_epi32(512)),
                        _mm256_and_si256(_mm256_or_si256(c4, c5), _mm256_set1_epi32(1024))),
        _mm256_and_si256(c6, _mm256_set1_epi32(1536)));
    // The second, fourth and sixth cases count hue down from their base, the others up. The sixth
    // cannot reach 1536, because its quotient is at least 1.
    const __m256i negative = _mm256_or_si256(_mm256_or_si256(c2, c4), c6);
    const __m256i h = _mm256_blendv_epi8(_mm256_add_epi32(base, q), _mm256_sub_epi32(base, q), negative);
    const __m256i dnum = _mm256_add_epi32(_mm256_mullo_epi32(span, _mm256_set1_epi32(480)), _mm256_srli_epi32(mx, 1));
    const __m256i d = _mm256_cvttps_epi32(
        _mm256_div_ps(_mm256_cvtepi32_ps(dnum), _mm256_cvtepi32_ps(_mm256_max_epi32(mx, one))));
    const __m256i l = _mm256_i32gather_epi32(li, mx, 4);
    const __m256i cell = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(h, 5), 9), _mm256_slli_epi32(_mm256_srli_epi32(l, 5), 4)),
        _mm256_srli_epi32(d, 5));
    const __m256i fh = _mm256_and_si256(h, c31), fl = _mm256_and_si256(l, c31), fd = _mm256_and_si256(d, c31);
    // Offsets become 0 where the fraction is 0, lane by lane, so the gathers stay inside the table
    // at the top chroma, lightness and hue nodes, as in the scalar loop.
    const __m256i nd = _mm256_andnot_si256(_mm256_cmpeq_epi32(fd, zero), one);
    const __m256i nl = _mm256_andnot_si256(_mm256_cmpeq_epi32(fl, zero), _mm256_set1_epi32(16));
    const __m256i nh = _mm256_andnot_si256(_mm256_cmpeq_epi32(fh, zero), _mm256_set1_epi32(512));
    std::uint8_t* outs[4] = {r + i, g + i, b + i, k + i};
    __m256i results[4];
    for (int p = 0; p < 4; ++p) {
      const __m256i at = _mm256_add_epi32(cell, _mm256_set1_epi32(p * 25088));
      __m256i a0, b0, a1, b1, a2, b2, a3, b3;
      pair_at(table, at, nd, &a0, &b0);
      pair_at(table, _mm256_add_epi32(at, nl), nd, &a1, &b1);
      pair_at(table, _mm256_add_epi32(at, nh), nd, &a2, &b2);
      pair_at(table, _mm256_add_epi32(_mm256_add_epi32(at, nh), nl), nd, &a3, &b3);
      const __m256i lo = lerp32(fl, lerp32(fd, a0, b0), lerp32(fd, a1, b1));
      const __m256i hi = lerp32(fl, lerp32(fd, a2, b2), lerp32(fd, a3, b3));
      results[p] = lerp32(fh, lo, hi);
    }
    // Stored after all four planes are computed, because the outputs overwrite the three input
    // rows.
    for (int p = 0; p < 4; ++p) store8(outs[p], results[p]);
  }
  // Up to seven pixels are left; a row shorter than eight is done wholly here.
  if (i < n) separate_scalar(r + i, g + i, b + i, k + i, table, fm, n - i);
}

TESSEL_TARGET_AVX2 void correct_avx2(std::uint8_t* c, std::uint8_t* m, std::uint8_t* y, const std::uint8_t* table,
                                     const std::int8_t* fm, std::size_t n) {
  const __m256i one = _mm256_set1_epi32(1), c255 = _mm256_set1_epi32(255), c17 = _mm256_set1_epi32(17);
  auto node_fraction = [&](__m256i v, __m256i* node, __m256i* frac) TESSEL_TARGET_AVX2 {
    const __m256i top = _mm256_cmpeq_epi32(v, c255);
    // 3856 / 65536 is just above 1 / 17, close enough to give the exact quotient for every byte:
    // 254 * 3856 >> 16 is 14, remainder 16. The blends below then replace node 15 for 255.
    const __m256i nd = _mm256_srli_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(3856)), 16);
    const __m256i fr = _mm256_sub_epi32(v, _mm256_mullo_epi32(nd, c17));
    *node = _mm256_blendv_epi8(nd, _mm256_set1_epi32(14), top);
    *frac = _mm256_blendv_epi8(fr, c17, top);
  };
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i nc, fc, nm, fmf, ny, fy;
    node_fraction(load8(c + i), &nc, &fc);
    node_fraction(load8(m + i), &nm, &fmf);
    node_fraction(load8(y + i), &ny, &fy);
    const __m256i cell = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(nc, 8), _mm256_slli_epi32(nm, 4)), ny);
    __m256i results[3];
    for (int p = 0; p < 3; ++p) {
      const __m256i at = _mm256_add_epi32(cell, _mm256_set1_epi32(p * 4096));
      __m256i a0, b0, a1, b1, a2, b2, a3, b3;
      // A step of 1 needs no mask here, since no node exceeds 14. The order y, m, c matches the
      // scalar nesting and its rounding.
      pair_at(table, at, one, &a0, &b0);
      pair_at(table, _mm256_add_epi32(at, _mm256_set1_epi32(16)), one, &a1, &b1);
      pair_at(table, _mm256_add_epi32(at, _mm256_set1_epi32(256)), one, &a2, &b2);
      pair_at(table, _mm256_add_epi32(at, _mm256_set1_epi32(272)), one, &a3, &b3);
      const __m256i lo = lerp17(fmf, lerp17(fy, a0, b0), lerp17(fy, a1, b1));
      const __m256i hi = lerp17(fmf, lerp17(fy, a2, b2), lerp17(fy, a3, b3));
      results[p] = lerp17(fc, lo, hi);
    }
    store8(c + i, results[0]);
    store8(m + i, results[1]);
    store8(y + i, results[2]);
  }
  if (i < n) correct_scalar(c + i, m + i, y + i, table, fm, n - i);
}

// Entry idx of a table of 16-bit values, read as the top half of a 4-byte
// gather that ends at the entry (the bottom half for entry 0).
TESSEL_TARGET_AVX2 inline __m256i u16_at(const std::uint16_t* table, __m256i idx) {
  const __m256i twice = _mm256_slli_epi32(idx, 1);
  // Example: entry 5 occupies bytes 10 and 11, so the gather starts at byte 8 and the value is
  // shifted down by 16. Ending on the entry keeps the read of the last one inside the table.
  const __m256i addr = _mm256_max_epi32(_mm256_sub_epi32(twice, _mm256_set1_epi32(2)), _mm256_setzero_si256());
  const __m256i word = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), addr, 1);
  return _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_slli_epi32(_mm256_sub_epi32(twice, addr), 3)),
                          _mm256_set1_epi32(0xFFFF));
}

TESSEL_TARGET_AVX2 void replace_black_avx2(std::uint8_t* p1, std::uint8_t* p2, std::uint8_t* p3,
                                           const std::uint8_t* black, const std::uint16_t* to_linear,
                                           const std::uint8_t* from_linear, std::size_t n) {
  std::uint8_t* planes[3] = {p1, p2, p3};
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i k = _mm256_slli_epi32(u16_at(to_linear, load8(black + i)), 4);
    for (std::uint8_t* p : planes) {
      const __m256i lin = u16_at(to_linear, load8(p + i));
      const __m256i v = _mm256_min_epu32(
          _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(k, lin), _mm256_set1_epi32(32768)), 16),
          _mm256_set1_epi32(4096));
      __m256i out, unused;
      // With step 0 both results are the same byte, so the second is dropped. For index 4096 the
      // gather covers bytes 4093 to 4096 and stays within from_linear.
      pair_at(from_linear, v, zero, &out, &unused);
      store8(p + i, out);
    }
  }
  if (i < n) replace_black_scalar(p1 + i, p2 + i, p3 + i, black + i, to_linear, from_linear, n - i);
}

constexpr TesselSeparationKernels kAvx2{separate_avx2, correct_avx2, replace_black_avx2};
#endif  // TESSEL_HAVE_X86_KERNELS

}  // namespace

// SSE2 has no gathers: that level runs the scalar loop.
#if TESSEL_HAVE_X86_KERNELS
#define TESSEL_AVX2_TABLE &kAvx2
#else
#define TESSEL_AVX2_TABLE nullptr
#endif

// The 256 entries belong to a static built on first use; the caller must not free them.
const std::uint16_t* tessel_separation_lightness_index() { return lightness_index().v; }

const TesselSeparationKernels* tessel_separation_kernels_at(int level) {
  return tessel_simd_table_at<TesselSeparationKernels>(level, &kScalar, &kScalar, TESSEL_AVX2_TABLE);
}

const TesselSeparationKernels* tessel_separation_kernels() {
  return tessel_simd_pick<TesselSeparationKernels>(&kScalar, &kScalar, TESSEL_AVX2_TABLE, tessel_simd_level());
}

// Fills 18 rows of 512 steps, f * d / 17 for d = j - 256, and returns the address just past them,
// 9216 bytes on, or null for a null table. Row 17 yields the full difference, which the 255 case
// of node_fraction relies on.
std::int8_t* tessel_build_fm_table1_i8(std::int8_t* table) {
  if (!table) return nullptr;
  for (int f = 0; f < 18; ++f) {
    for (int j = 0; j < 512; ++j) {
      const std::int32_t p = f * (j - 256);
      // Division truncates towards zero, so the 8 is added with the sign of p to round to nearest:
      // f = 5 and d = 10 give 58 / 17 = 3, and d = -10 gives -3. The cast keeps the step modulo
      // 256.
      table[f * 512 + j] = static_cast<std::int8_t>((p + (p >= 0 ? 8 : -8)) / 17);
    }
  }
  return table + 18 * 512;
}

// Fills 32 rows of 512 steps, 16384 bytes, for the fractions 0 to 31 of the separation.
void tessel_build_fm_table2_i8(std::int8_t* table) {
  if (!table) return;
  for (int f = 0; f < 32; ++f) {
    for (int j = 0; j < 512; ++j) {
      const std::int32_t p = f * (j - 256) + 16;
      // Negative values are negated and rounded up so that the result is a floor: f = 1 and d =
      // -20 give p = -4 and a step of -1, where plain division would give 0.
      table[f * 512 + j] = static_cast<std::int8_t>(p >= 0 ? p / 32 : -((-p + 31) / 32));
    }
  }
}

void tessel_do_replace_black_u8(std::uint8_t* p1, std::uint8_t* p2, std::uint8_t* p3, const std::uint8_t* black,
                                const std::uint16_t* to_linear, const std::uint8_t* from_linear,
                                std::int32_t length) {
  // A null pointer or a length below 1 makes the call do nothing, and the caller gets no sign of
  // it. The two entry points below behave alike.
  if (!p1 || !p2 || !p3 || !black || !to_linear || !from_linear || length < 1) return;
  tessel_separation_kernels()->replace_black(p1, p2, p3, black, to_linear, from_linear,
                                             static_cast<std::size_t>(length));
}

void tessel_do_color_correct_u8(std::uint8_t* c, std::uint8_t* m, std::uint8_t* y, const std::uint8_t* table,
                                const std::int8_t* fm_table1, std::int32_t length) {
  if (!c || !m || !y || !table || !fm_table1 || length < 1) return;
  // Callers pass the start of the fraction table; the offset of 256 puts difference 0 at the
  // pointer, as lerp expects. This needs the 17-step table, the separation the 32-step one.
  tessel_separation_kernels()->correct(c, m, y, table, fm_table1 + 256, static_cast<std::size_t>(length));
}

void tessel_do_separate_colors_u8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* k,
                                  const std::uint8_t* table, const std::int8_t* fm_table2, std::int32_t length) {
  if (!r || !g || !b || !k || !table || !fm_table2 || length < 1) return;
  tessel_separation_kernels()->separate(r, g, b, k, table, fm_table2 + 256, static_cast<std::size_t>(length));
}

// Makes one grey plane from four ink planes, a row at a time, through the same grey table that the
// RGB conversion uses.
TesselError tessel_cmyk_to_gray_u8(TesselPlane cyan, TesselPlane magenta, TesselPlane yellow, TesselPlane black,
                                   TesselPlane grey, std::int32_t progress) {
  (void)progress;
  const TesselPlane* planes[5] = {&cyan, &magenta, &yellow, &black, &grey};
  for (const TesselPlane* p : planes) {
    // The five views are checked against grey's size before the first write, so a mismatch leaves
    // grey unchanged and the row loop can use grey's width and height throughout.
    if (!tessel_core_plane_is_valid(p) || p->width != grey.width || p->height != grey.height)
      return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::uint8_t lut[768];
  tessel_init_gray_lut(lut);
  for (std::int32_t r = 0; r < grey.height; ++r) {
    tessel_core_move_hands();
    tessel_core_update_progress(r, grey.height);
    tessel_do_cmyk_to_gray_u8(tessel_core_plane_const_row_ptr(cyan, r), tessel_core_plane_const_row_ptr(magenta, r),
                              tessel_core_plane_const_row_ptr(yellow, r), tessel_core_plane_const_row_ptr(black, r),
                              tessel_core_plane_row_ptr(grey, r), lut, grey.width);
  }
  tessel_core_update_progress(1, 1);
  return TESSEL_OK;
}
