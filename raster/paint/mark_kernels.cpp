/*
 * Paints one mark onto 8-bit image planes by moving pixels toward a target buffer, weighted by a
 * mask. A band call checks that rectangle, mask and target fit, fills the target from the image
 * for blur, sharpen and smudge, then runs the mode's kernel over the image. The three-plane entry
 * repeats this per channel, except in colour mode, where it prepares three targets and blends the
 * channels together to hold the pixel's grey level. Row kernels sit in tables of scalar and vector
 * forms that must agree byte for byte. Smudging keeps state between marks in the caller's buffers,
 * so marks must run in stroke order.
 */
#include "raster/paint/mark_kernels.h"

#include <cstring>

#include "raster/document/alloc.h"
#include "raster/document/simd.h"
#include "raster/paint/paint_internal.h"
#include "raster/paint/paint_masks.h"
#include "raster/paint/tip.h"
#include "raster/paint/tool_state.h"

#if TESSEL_HAVE_X86_KERNELS
#include <immintrin.h>
#endif

using namespace tessel_paint;

namespace {

// The one-pixel rule: step = (|t - x| (m + 1) + 128) >> 8 toward t; m = 0 keeps x.
inline std::uint8_t step_of(std::uint32_t x, std::uint32_t m, std::uint32_t t) {
  // The values are unsigned, so the smaller is taken from the larger to avoid a wrap. With x =
  // 100, t = 200 and m = 127, d is 100 and the step is (12800 + 128) >> 8 = 50.
  const std::uint32_t d = t > x ? t - x : x - t;
  // A mask of 255 gives (256 d + 128) >> 8 = d, so the step can reach the target but not pass it.
  // A mask of 0 would still give 1 once d is 128 or more, so callers have to test for m = 0
  // themselves.
  return static_cast<std::uint8_t>((d * (m + 1) + 128) >> 8);
}

// Moves pixels in both directions. The scalar loops are the reference for the vector kernels,
// finish their row tails and handle overlapping buffers, so a change here must be repeated in
// step16 and step32.
void normal_scalar(std::uint8_t* x, const std::uint8_t* m, const std::uint8_t* t, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // The mask test is needed for the result; the equality test just saves work, since d = 0 gives
    // a step of 128 >> 8 = 0.
    if (m[i] == 0 || x[i] == t[i]) continue;
    const std::uint8_t s = step_of(x[i], m[i], t[i]);
    x[i] = static_cast<std::uint8_t>(t[i] > x[i] ? x[i] + s : x[i] - s);
  }
}
void darken_scalar(std::uint8_t* x, const std::uint8_t* m, const std::uint8_t* t, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // A target that is not darker leaves the pixel alone, so below this line t < x and the
    // subtraction cannot fall under t.
    if (m[i] == 0 || t[i] >= x[i]) continue;
    x[i] = static_cast<std::uint8_t>(x[i] - step_of(x[i], m[i], t[i]));
  }
}
void lighten_scalar(std::uint8_t* x, const std::uint8_t* m, const std::uint8_t* t, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // The mirror of the darken test: below this line t > x, so the sum cannot rise above t and
    // cannot overflow the byte.
    if (m[i] == 0 || t[i] <= x[i]) continue;
    x[i] = static_cast<std::uint8_t>(x[i] + step_of(x[i], m[i], t[i]));
  }
}

// The entries are positional: normal, darken, lighten. The vector tables list Kind 0, 1 and 2 in
// the same order.
constexpr TesselTipKernels kScalar{normal_scalar, darken_scalar, lighten_scalar};

#if TESSEL_HAVE_X86_KERNELS

// Which way the pixel moves and by how much, for 16 pixels: up = (x <= t),
// step zero where m = 0. d (m + 1) + 128 stays below 2^16, so 16-bit lanes
// hold it exactly.
inline void step16(__m128i x, __m128i m, __m128i t, __m128i* up, __m128i* step) {
  const __m128i zero = _mm_setzero_si128();
  // Saturating subtraction leaves zero in whichever direction is negative, so the OR of the two is
  // the absolute difference without widening. Equal bytes count as up, which is harmless because
  // their step is zero.
  const __m128i t_minus_x = _mm_subs_epu8(t, x), x_minus_t = _mm_subs_epu8(x, t);
  const __m128i d = _mm_or_si128(t_minus_x, x_minus_t);
  *up = _mm_cmpeq_epi8(x_minus_t, zero);
  const __m128i one = _mm_set1_epi16(1), round = _mm_set1_epi16(128);
  // A lane can reach 255 * 256 + 128 = 65408, which is negative as a signed 16-bit value, so the
  // shift must be the logical one.
  const __m128i lo = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_add_epi16(_mm_unpacklo_epi8(m, zero), one)), round),
      8);
  // After the shift both halves are at most 255, so the unsigned pack loses nothing. The mask
  // applied to the packed bytes clears those with m = 0, which the formula alone would move by 1
  // at large differences.
  const __m128i hi = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_add_epi16(_mm_unpackhi_epi8(m, zero), one)), round),
      8);
  *step = _mm_andnot_si128(_mm_cmpeq_epi8(m, zero), _mm_packus_epi16(lo, hi));
}

// Kind is a compile-time choice, so the tests on it inside the loop cost nothing per block. The
// inputs may be unaligned, but x must not overlap m or t within the row, because 16 pixels are
// read before the first is written back.
template <int Kind>  // 0 normal, 1 darken, 2 lighten
void tip_sse2(std::uint8_t* x, const std::uint8_t* m, const std::uint8_t* t, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
    const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    __m128i up, step;
    step16(xv, mv, tv, &up, &step);
    __m128i r = xv;
    // Normal and lighten add the step where the target is at or above the pixel. The step is at
    // most the distance to the target, so the byte addition cannot wrap.
    if (Kind != 1) r = _mm_add_epi8(r, _mm_and_si128(up, step));
    // Normal and darken subtract it in the remaining bytes. The two masks are complements, so
    // normal mode moves a byte in one direction at most.
    if (Kind != 2) r = _mm_sub_epi8(r, _mm_andnot_si128(up, step));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(x + i), r);
  }
  // Fewer than 16 pixels are left here, possibly none, and the scalar loop accepts a length of
  // zero.
  const TesselTipKernels& s = kScalar;
  (Kind == 0 ? s.normal : Kind == 1 ? s.darken : s.lighten)(x + i, m + i, t + i, n - i);
}

// The 32-pixel form of step16. The 256-bit unpack and pack instructions both work within 128-bit
// halves, so the bytes return to their original places and no permute is needed.
TESSEL_TARGET_AVX2 inline void step32(__m256i x, __m256i m, __m256i t, __m256i* up, __m256i* step) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i t_minus_x = _mm256_subs_epu8(t, x), x_minus_t = _mm256_subs_epu8(x, t);
  const __m256i d = _mm256_or_si256(t_minus_x, x_minus_t);
  *up = _mm256_cmpeq_epi8(x_minus_t, zero);
  const __m256i one = _mm256_set1_epi16(1), round = _mm256_set1_epi16(128);
  const __m256i lo = _mm256_srli_epi16(
      _mm256_add_epi16(
          _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_add_epi16(_mm256_unpacklo_epi8(m, zero), one)),
          round),
      8);
  const __m256i hi = _mm256_srli_epi16(
      _mm256_add_epi16(
          _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_add_epi16(_mm256_unpackhi_epi8(m, zero), one)),
          round),
      8);
  *step = _mm256_andnot_si256(_mm256_cmpeq_epi8(m, zero), _mm256_packus_epi16(lo, hi));
}

template <int Kind>
TESSEL_TARGET_AVX2 void tip_avx2(std::uint8_t* x, const std::uint8_t* m, const std::uint8_t* t, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i xv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
    const __m256i mv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + i));
    const __m256i tv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
    __m256i up, step;
    step32(xv, mv, tv, &up, &step);
    __m256i r = xv;
    if (Kind != 1) r = _mm256_add_epi8(r, _mm256_and_si256(up, step));
    if (Kind != 2) r = _mm256_sub_epi8(r, _mm256_andnot_si256(up, step));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + i), r);
  }
  // Up to 31 pixels remain. The SSE2 kernel takes one more block if it can and passes the rest on:
  // a row of 50 is split into 32, 16 and 2.
  tip_sse2<Kind>(x + i, m + i, t + i, n - i);
}

constexpr TesselTipKernels kSse2{tip_sse2<0>, tip_sse2<1>, tip_sse2<2>};
constexpr TesselTipKernels kAvx2{tip_avx2<0>, tip_avx2<1>, tip_avx2<2>};

#endif

// Weights 4 for the centre, 2 for the sides and 1 for the corners, which sum to 16. The row needs
// a readable border: c[-1], c[n] and the same span in the rows above and below.
void blur_scalar(const std::uint8_t* c, std::ptrdiff_t stride, std::uint8_t* out, std::size_t n) {
  const std::uint8_t* u = c - stride;
  const std::uint8_t* d = c + stride;
  for (std::size_t i = 0; i < n; ++i) {
    const std::ptrdiff_t x = static_cast<std::ptrdiff_t>(i);
    const std::int32_t edges = u[x] + d[x] + c[x - 1] + c[x + 1];
    const std::int32_t corners = u[x - 1] + u[x + 1] + d[x - 1] + d[x + 1];
    // Adding 8 rounds to nearest. A lone 160 among zeros becomes (640 + 8) >> 4 = 40, and nine
    // values of 255 give 4088 >> 4 = 255, so no clamp is needed.
    out[i] = static_cast<std::uint8_t>((4 * c[x] + 2 * edges + corners + 8) >> 4);
  }
}
// Subtracts the eight neighbours from 24 times the centre; the weights again sum to 16, so flat
// areas keep their value. It needs the same one-pixel border as the blur.
void sharpen_scalar(const std::uint8_t* c, std::ptrdiff_t stride, std::uint8_t* out, std::size_t n) {
  const std::uint8_t* u = c - stride;
  const std::uint8_t* d = c + stride;
  for (std::size_t i = 0; i < n; ++i) {
    const std::ptrdiff_t x = static_cast<std::ptrdiff_t>(i);
    const std::int32_t sum = u[x] + d[x] + c[x - 1] + c[x + 1] + u[x - 1] + u[x + 1] + d[x - 1] + d[x + 1];
    // A centre of 200 among neighbours of 100 gives 4800 - 800 + 7 = 4007, and 4007 >> 4 = 250. A
    // flat 100 gives 1607 >> 4 = 100.
    const std::int32_t v = 24 * c[x] - sum + 7;
    // The sum runs from -2033 to 6127, which after the shift exceeds a byte at both ends, so both
    // clamps are needed.
    out[i] = static_cast<std::uint8_t>(v < 0 ? 0 : ((v >> 4) > 255 ? 255 : (v >> 4)));
  }
}

constexpr TesselRetouchKernels kRetouchScalar{blur_scalar, sharpen_scalar};

#if TESSEL_HAVE_X86_KERNELS

// Nine neighbourhood loads of 16 pixels, widened to two 8-lane halves.
struct Neighbourhood16 {
  // Index 0 holds the first eight pixels and index 1 the last eight. Edges and corners are sums of
  // four bytes, at most 1020, so they fit their 16-bit lanes.
  __m128i centre[2], edges[2], corners[2];
};

// The loads span c - stride - 1 to c + stride + 16, which is exactly the border the scalar loop
// would touch for the same 16 pixels, so whole blocks read nothing extra.
inline Neighbourhood16 neighbourhood16(const std::uint8_t* c, std::ptrdiff_t stride) {
  const __m128i zero = _mm_setzero_si128();
  auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const __m128i cc = load(c), cl = load(c - 1), cr = load(c + 1);
  const __m128i uc = load(c - stride), ul = load(c - stride - 1), ur = load(c - stride + 1);
  const __m128i dc = load(c + stride), dl = load(c + stride - 1), dr = load(c + stride + 1);
  Neighbourhood16 n;
  for (int h = 0; h < 2; ++h) {
    auto wide = [&](__m128i v) { return h == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero); };
    n.centre[h] = wide(cc);
    n.edges[h] = _mm_add_epi16(_mm_add_epi16(wide(uc), wide(dc)), _mm_add_epi16(wide(cl), wide(cr)));
    n.corners[h] = _mm_add_epi16(_mm_add_epi16(wide(ul), wide(ur)), _mm_add_epi16(wide(dl), wide(dr)));
  }
  return n;
}

void blur_sse2(const std::uint8_t* c, std::ptrdiff_t stride, std::uint8_t* out, std::size_t n) {
  std::size_t i = 0;
  const __m128i eight = _mm_set1_epi16(8);
  for (; i + 16 <= n; i += 16) {
    const Neighbourhood16 nb = neighbourhood16(c + i, stride);
    __m128i r[2];
    for (int h = 0; h < 2; ++h) {
      // The largest lane is 1020 + 2040 + 1020 + 8 = 4088, so no lane overflows and the packed
      // result equals the scalar one.
      const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(nb.centre[h], 2), _mm_slli_epi16(nb.edges[h], 1)),
                                        _mm_add_epi16(nb.corners[h], eight));
      r[h] = _mm_srli_epi16(sum, 4);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(r[0], r[1]));
  }
  blur_scalar(c + i, stride, out + i, n - i);
}

void sharpen_sse2(const std::uint8_t* c, std::ptrdiff_t stride, std::uint8_t* out, std::size_t n) {
  std::size_t i = 0;
  const __m128i seven = _mm_set1_epi16(7), k24 = _mm_set1_epi16(24);
  for (; i + 16 <= n; i += 16) {
    const Neighbourhood16 nb = neighbourhood16(c + i, stride);
    __m128i r[2];
    for (int h = 0; h < 2; ++h) {
      // Lanes stay within -2033 to 6127 and so fit signed 16 bits.
      const __m128i v = _mm_add_epi16(
          _mm_sub_epi16(_mm_mullo_epi16(nb.centre[h], k24), _mm_add_epi16(nb.edges[h], nb.corners[h])), seven);
      // The shift must be arithmetic to keep the sign; a logical shift would turn negative sums
      // into large positive ones, which the pack would clamp to 255.
      r[h] = _mm_srai_epi16(v, 4);  // negative sums saturate to 0 in the pack
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(r[0], r[1]));
  }
  sharpen_scalar(c + i, stride, out + i, n - i);
}

constexpr TesselRetouchKernels kRetouchSse2{blur_sse2, sharpen_sse2};

#endif

// Compares two half-open ranges of the same length n. The addresses are compared as integers
// because ordering pointers into unrelated buffers is not defined by the language.
bool overlaps(const void* a, const void* b, std::size_t n) {
  const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
  return pa < pb + n && pb < pa + n;
}

// Shared body of the three tip entry points. The mask and the target use one stride, the image has
// its own.
template <int Kind>
TesselError run_tip(std::uint8_t* image, const std::uint8_t* mask, const std::uint8_t* target,
                    std::int32_t image_stride, std::int32_t mask_stride, std::int32_t rows, std::int32_t columns) {
  if (image_stride < columns || mask_stride < columns || rows < 0 || columns < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  // An empty area succeeds before the null checks, so callers may pass null buffers with zero rows
  // or columns.
  if (rows == 0 || columns == 0) return TESSEL_OK;
  if (!image || !mask || !target) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselTipKernels* k = tessel_tip_kernels();
  const std::size_t n = static_cast<std::size_t>(columns);
  for (std::int32_t y = 0; y < rows; ++y) {
    std::uint8_t* x = image + static_cast<std::ptrdiff_t>(y) * image_stride;
    const std::uint8_t* m = mask + static_cast<std::ptrdiff_t>(y) * mask_stride;
    const std::uint8_t* t = target + static_cast<std::ptrdiff_t>(y) * mask_stride;
    // The choice is made per row. Rows run one after another with either table, so overlap between
    // different rows gives the scalar result anyway and just the current row has to be tested.
    const TesselTipKernels* use = (overlaps(x, m, n) || overlaps(x, t, n)) ? &kScalar : k;
    (Kind == 0 ? use->normal : Kind == 1 ? use->darken : use->lighten)(x, m, t, n);
  }
  return TESSEL_OK;
}

}  // namespace

// The caller gets the table for the current SIMD level; the _at variant below takes the level as
// an argument instead, so a given table can be asked for directly.
const TesselTipKernels* tessel_tip_kernels() {
  return tessel_simd_pick(&kScalar, TESSEL_X86_TABLES(kSse2, kAvx2), tessel_simd_level());
}
const TesselTipKernels* tessel_tip_kernels_at(int level) {
  return tessel_simd_table_at(level, &kScalar, TESSEL_X86_TABLES(kSse2, kAvx2));
}

#if TESSEL_HAVE_X86_KERNELS
// There is no AVX2 retouch kernel, so the SSE2 table fills both vector slots.
#define TESSEL_RETOUCH_TABLES &kRetouchSse2, &kRetouchSse2
#else
#define TESSEL_RETOUCH_TABLES nullptr, nullptr
#endif

const TesselRetouchKernels* tessel_retouch_kernels() {
  return tessel_simd_pick(&kRetouchScalar, TESSEL_RETOUCH_TABLES, tessel_simd_level());
}
const TesselRetouchKernels* tessel_retouch_kernels_at(int level) {
  return tessel_simd_table_at(level, &kRetouchScalar, TESSEL_RETOUCH_TABLES);
}

TesselError tessel_draw_tip_u8(std::uint8_t* image, const std::uint8_t* mask, const std::uint8_t* target,
                               std::int32_t image_stride, std::int32_t mask_stride, std::int32_t rows,
                               std::int32_t columns) {
  return run_tip<0>(image, mask, target, image_stride, mask_stride, rows, columns);
}
TesselError tessel_draw_tip_darken_u8(std::uint8_t* image, const std::uint8_t* mask, const std::uint8_t* target,
                                      std::int32_t image_stride, std::int32_t mask_stride, std::int32_t rows,
                                      std::int32_t columns) {
  return run_tip<1>(image, mask, target, image_stride, mask_stride, rows, columns);
}
TesselError tessel_draw_tip_lighten_u8(std::uint8_t* image, const std::uint8_t* mask, const std::uint8_t* target,
                                       std::int32_t image_stride, std::int32_t mask_stride, std::int32_t rows,
                                       std::int32_t columns) {
  return run_tip<2>(image, mask, target, image_stride, mask_stride, rows, columns);
}

namespace {

// c + floor(((t - c)(m + 1) + 128) / 256), the colour kernel's blend.
inline std::uint32_t blend_floor(std::int32_t c, std::int32_t t, std::int32_t m) {
  // A shortcut that changes nothing: with c = t the sum is 128, which divides to 0.
  if (c == t) return static_cast<std::uint32_t>(c);
  const std::int64_t v = static_cast<std::int64_t>(t - c) * (m + 1) + 128;
  // C++ division truncates toward zero, so negative values are rearranged to get the floor: v =
  // -100 gives -(355 / 256) = -1. Halves therefore round upward: with m = 127, c = 10 moves to t =
  // 11, but c = 11 stays put for t = 10. step_of would move both, so the two are not
  // interchangeable.
  const std::int64_t q = v >= 0 ? v / 256 : -((-v + 255) / 256);
  return static_cast<std::uint32_t>(c + q);
}

}  // namespace

TesselError tessel_draw_tip_color_u8(const std::uint8_t* grey_table, std::uint8_t* red, std::uint8_t* green,
                                     std::uint8_t* blue, const std::uint8_t* mask, const std::uint8_t* red_target,
                                     const std::uint8_t* green_target, const std::uint8_t* blue_target,
                                     std::uint64_t strides, std::uint64_t size) {
  // Two sizes travel in each 64-bit argument: the image stride and the rows in the low halves, the
  // mask stride and the columns in the high halves. tessel_draw_mark_rgb_u8 packs them in this
  // order.
  const std::int32_t image_stride = static_cast<std::int32_t>(strides & 0xFFFFFFFFu);
  const std::int32_t mask_stride = static_cast<std::int32_t>(strides >> 32);
  const std::int32_t rows = static_cast<std::int32_t>(size & 0xFFFFFFFFu);
  const std::int32_t columns = static_cast<std::int32_t>(size >> 32);
  if (!grey_table || image_stride < columns || rows < 0 || columns < 0 || mask_stride < columns) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (rows == 0 || columns == 0) return TESSEL_OK;
  if (!red || !green || !blue || !mask || !red_target || !green_target || !blue_target) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The table is three runs of 256 entries, one per channel, whose looked-up values add up to a
  // pixel's grey level.
  const std::uint8_t* gr = grey_table;
  const std::uint8_t* gg = grey_table + 256;
  const std::uint8_t* gb = grey_table + 512;
  for (std::int32_t y = 0; y < rows; ++y) {
    std::uint8_t* r = red + static_cast<std::ptrdiff_t>(y) * image_stride;
    std::uint8_t* g = green + static_cast<std::ptrdiff_t>(y) * image_stride;
    std::uint8_t* b = blue + static_cast<std::ptrdiff_t>(y) * image_stride;
    const std::ptrdiff_t mo = static_cast<std::ptrdiff_t>(y) * mask_stride;
    for (std::int32_t x = 0; x < columns; ++x) {
      const std::int32_t m = mask[mo + x];
      // Needed as in the tip kernels: blend_floor with m = 0 would still move a channel by 1 when
      // its target is at least 128 higher.
      if (m == 0) continue;
      const std::uint32_t r1 = blend_floor(r[x], red_target[mo + x], m);
      const std::uint32_t g1 = blend_floor(g[x], green_target[mo + x], m);
      const std::uint32_t b1 = blend_floor(b[x], blue_target[mo + x], m);
      // L is the grey level before the blend and M the level after it. Both sums are cut to eight
      // bits, so the three entries looked up for a pixel must add to at most 255 or the level
      // wraps.
      const std::uint32_t L = static_cast<std::uint8_t>(gr[r[x]] + gg[g[x]] + gb[b[x]]);
      const std::uint32_t M = static_cast<std::uint8_t>(gr[r1] + gg[g1] + gb[b1]);
      // White has no room for colour, and M = 0 cannot be a divisor below. Both cases store a
      // neutral grey of level L.
      if (L == 255 || M == 0) {
        r[x] = g[x] = b[x] = static_cast<std::uint8_t>(L);
        continue;
      }
      // The blended colour already has the old grey level, so it is stored without the rounding
      // that scaling could bring.
      if (M == L) {
        r[x] = static_cast<std::uint8_t>(r1);
        g[x] = static_cast<std::uint8_t>(g1);
        b[x] = static_cast<std::uint8_t>(b1);
        continue;
      }
      const std::uint32_t h = M >> 1;
      // Scales the blended colour by L / M, with h = M / 2 added to round. For L = 100 and M = 50,
      // a channel of 60 becomes (6000 + 25) / 50 = 120. With L = 0 the results are zero, so black
      // stays black.
      const std::uint32_t R = (r1 * L + h) / M, G = (g1 * L + h) / M, B = (b1 * L + h) / M;
      const std::uint32_t top_value = R > G ? (R > B ? R : B) : (G > B ? G : B);
      if (top_value < 256) {
        r[x] = static_cast<std::uint8_t>(R);
        g[x] = static_cast<std::uint8_t>(G);
        b[x] = static_cast<std::uint8_t>(B);
        continue;
      }
      // A channel went past 255, so the colour is pulled toward grey L until its largest channel
      // is 255. Here L is at most 254 and top_value at least 256, so v is positive and the
      // divisions are defined.
      const std::uint32_t v = top_value - L, k = 255 - L;
      const std::uint32_t R2 = (k * R + (v >> 1)) / v, G2 = (k * G + (v >> 1)) / v, B2 = (k * B + (v >> 1)) / v;
      const std::uint32_t top2 = R2 > G2 ? (R2 > B2 ? R2 : B2) : (G2 > B2 ? G2 : B2);
      // The shift puts the largest channel at exactly 255. With L = 200 and scaled channels 400,
      // 160 and 80, v = 200 and k = 55, the R2, G2 and B2 are 110, 44 and 22, A is 145, and the
      // pixel becomes 255, 189, 167.
      const std::uint32_t A = 255 - top2;
      r[x] = static_cast<std::uint8_t>(A + R2);
      g[x] = static_cast<std::uint8_t>(A + G2);
      b[x] = static_cast<std::uint8_t>(A + B2);
    }
  }
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Retouch passes
// ---------------------------------------------------------------------------

TesselError tessel_draw_filter3x3_u8(const std::uint8_t* source, std::uint8_t* destination,
                                     std::int32_t source_stride, std::int32_t destination_stride, std::int32_t rows,
                                     std::int32_t columns, std::int32_t sharpen) {
  // The source must point at the rectangle's first pixel inside a buffer with a readable one-pixel
  // border on all four sides. That cannot be checked from these arguments, so it is left to the
  // caller.
  if (source_stride < columns || destination_stride < columns || rows < 0 || columns < 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (rows == 0 || columns == 0) return TESSEL_OK;
  if (!source || !destination) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselRetouchKernels* k = tessel_retouch_kernels();
  const std::size_t n = static_cast<std::size_t>(columns);
  for (std::int32_t y = 0; y < rows; ++y) {
    const std::uint8_t* c = source + static_cast<std::ptrdiff_t>(y) * source_stride;
    std::uint8_t* out = destination + static_cast<std::ptrdiff_t>(y) * destination_stride;
    // The vector rows read 16 neighbours at once; a destination inside the
    // source's three rows takes the one-pixel loop.
    const bool apart = !overlaps(out, c - source_stride - 1, static_cast<std::size_t>(2 * source_stride) + n + 2);
    const TesselRetouchKernels* use = apart ? k : &kRetouchScalar;
    (sharpen ? use->sharpen : use->blur)(c, source_stride, out, n);
  }
  return TESSEL_OK;
}

TesselError tessel_draw_get_blurred_u8(const std::uint8_t* source, std::uint8_t* destination,
                                       std::int32_t source_stride, std::int32_t destination_stride, std::int32_t rows,
                                       std::int32_t columns) {
  return tessel_draw_filter3x3_u8(source, destination, source_stride, destination_stride, rows, columns, 0);
}

TesselError tessel_draw_get_sharpened_u8(const std::uint8_t* source, std::uint8_t* destination,
                                         std::int32_t source_stride, std::int32_t destination_stride,
                                         std::int32_t rows, std::int32_t columns) {
  return tessel_draw_filter3x3_u8(source, destination, source_stride, destination_stride, rows, columns, 1);
}

// Filters one rectangle into the target, taking neighbours from the surrounding band where they
// exist and repeating the rectangle's edge pixels where the band ends. rect_pixels points at the
// rectangle's first pixel, not at the start of the band, and the target's capacity has to be
// checked by the caller.
TesselError tessel_draw_blur_or_sharpen_band_u8(const std::uint8_t* rect_pixels, std::int32_t band_stride,
                                                std::int32_t band_rows, std::int32_t band_columns, TesselRect rect,
                                                std::int32_t sharpen, std::int32_t target_stride,
                                                std::int32_t target_offset, std::uint8_t* target) {
  if (!rect_pixels || !target || band_rows < 1 || band_columns < 1 || band_stride < band_columns || top(rect) < 0 ||
      left(rect) < 0 || bottom(rect) > band_rows || right(rect) > band_columns || height64(rect) < 1 ||
      width64(rect) < 1 || target_offset < 0 || target_stride < width64(rect)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t h = static_cast<std::int32_t>(height64(rect)), w = static_cast<std::int32_t>(width64(rect));
  std::uint8_t* out = target + target_offset;
  // A rectangle clear of all four band edges has its border in place and is filtered without a
  // copy.
  if (top(rect) > 0 && bottom(rect) < band_rows && left(rect) > 0 && right(rect) < band_columns) {
    return tessel_draw_filter3x3_u8(rect_pixels, out, band_stride, target_stride, h, w, sharpen);
  }
  // The padded sizes are later passed as 32-bit values, so two must still fit on top of the height
  // and width.
  if (h > 2147483645 || w > 2147483645) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int64_t pw = static_cast<std::int64_t>(w) + 2, ph = static_cast<std::int64_t>(h) + 2;
  std::uint64_t bytes = 0;
  if (!tessel_core_mul_size(static_cast<std::uint64_t>(pw), static_cast<std::uint64_t>(ph), &bytes) ||
      bytes > static_cast<std::uint64_t>(INT32_MAX)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The copy is the rectangle plus one pixel on each side.
  auto* pad = static_cast<std::uint8_t*>(tessel_mem_alloc(static_cast<std::size_t>(bytes)));
  if (!pad) return TESSEL_ERROR_ALLOCATION_FAILED;
  // The rectangle and the neighbours that exist, at their place in the padded copy.
  const std::int32_t up = top(rect) > 0 ? 1 : 0, down = bottom(rect) < band_rows ? 1 : 0;
  const std::int32_t lft = left(rect) > 0 ? 1 : 0, rgt = right(rect) < band_columns ? 1 : 0;
  // Steps back by a row or a column just where that neighbour lies inside the band, so nothing
  // outside it is read.
  const std::uint8_t* from = rect_pixels - static_cast<std::ptrdiff_t>(up) * band_stride - lft;
  // Whatever neighbours exist, the rectangle's first pixel lands at row 1, column 1 of the copy.
  // At the band's top-left corner the write starts at pad + pw + 1; with both neighbours present
  // it starts at pad.
  std::uint8_t* to = pad + static_cast<std::ptrdiff_t>(1 - up) * pw + (1 - lft);
  TesselError code = tessel_draw_get_tip_u8(from, to, band_stride, static_cast<std::int32_t>(pw), h + up + down,
                                            w + lft + rgt);
  if (code != TESSEL_OK) {
    tessel_mem_free(pad);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  auto prow = [&](std::int64_t r) { return pad + r * pw; };
  // A missing row is filled by repeating the one next to it. The copied rows can still have unset
  // side cells, which the column loops fill next; they run over the added rows too and so complete
  // the corners. A single pixel of 100 alone in its band gives nine cells of 100 and blurs to 100.
  if (!up) std::memcpy(prow(0), prow(1), static_cast<std::size_t>(pw));
  if (!down) std::memcpy(prow(ph - 1), prow(ph - 2), static_cast<std::size_t>(pw));
  if (!lft) {
    for (std::int64_t r = 0; r < ph; ++r) prow(r)[0] = prow(r)[1];
  }
  if (!rgt) {
    for (std::int64_t r = 0; r < ph; ++r) prow(r)[pw - 1] = prow(r)[pw - 2];
  }
  // The filter starts at the rectangle's first pixel, one row and one column into the copy, and
  // the copy is released whether or not it succeeds.
  code = tessel_draw_filter3x3_u8(pad + pw + 1, out, static_cast<std::int32_t>(pw), target_stride, h, w, sharpen);
  tessel_mem_free(pad);
  return code;
}

// Moves destination bytes toward the source by an amount looked up from their distance, so the map
// needs 256 entries.
TesselError tessel_draw_mix_bytes_u8(std::uint8_t* destination, const std::uint8_t* source,
                                     const std::uint8_t* smudge_map, std::int32_t length) {
  if (length < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (length == 0) return TESSEL_OK;
  if (!destination || !source || !smudge_map) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t i = 0; i < length; ++i) {
    const std::uint8_t d = destination[i], s = source[i];
    // With d = 200, s = 120 and map[80] = 40 the result is 160. An entry must not exceed its
    // index, or the byte would pass the source and could wrap.
    destination[i] = s < d ? static_cast<std::uint8_t>(d - smudge_map[d - s]) : static_cast<std::uint8_t>(d + smudge_map[s - d]);
  }
  return TESSEL_OK;
}

// Picks up the image under the tip into carry and turns it into the target for this mark. carry
// and target are whole tip-sized buffers that persist between marks, and the rectangle sits in
// them at offset.
TesselError tessel_draw_smudge_band_u8(const std::uint8_t* rect_pixels, std::int32_t band_stride,
                                       std::int32_t rect_rows, std::int32_t rect_columns, std::int32_t buffer_stride,
                                       std::int32_t buffer_rows, std::int32_t offset, std::int32_t started,
                                       std::uint8_t finger_painting, const std::uint8_t* smudge_map,
                                       std::uint8_t* carry, std::uint8_t* target) {
  if (rect_columns > buffer_stride || rect_rows > buffer_rows || buffer_stride < 1 || buffer_rows < 1 ||
      rect_rows < 0 || rect_columns < 0 || offset < 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int64_t size = static_cast<std::int64_t>(buffer_stride) * buffer_rows;
  // The size must stay below 2^31 because it is passed on as a 32-bit length.
  if (size >= (std::int64_t{1} << 31) || offset > size) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Checks the end of the last row. For a 16 by 16 buffer, offset 34 and a rectangle of 10 rows by
  // 12 columns, the end is 34 + 144 + 12 = 190, within 256.
  if (rect_rows > 0 && rect_columns > 0 &&
      offset + static_cast<std::int64_t>(buffer_stride) * (rect_rows - 1) + rect_columns > size) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (!carry || !target || band_stride < rect_columns || (!rect_pixels && rect_rows > 0 && rect_columns > 0)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (started != 0 && !smudge_map) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Just the covered rectangle is refreshed; carry bytes outside it keep what earlier calls left
  // there.
  for (std::int32_t y = 0; y < rect_rows && rect_columns > 0; ++y) {
    std::memcpy(carry + offset + static_cast<std::ptrdiff_t>(y) * buffer_stride,
                rect_pixels + static_cast<std::ptrdiff_t>(y) * band_stride, static_cast<std::size_t>(rect_columns));
  }
  // Once a stroke is under way the whole target is mixed toward carry, so part of the earlier
  // pickup stays in it and drags along.
  if (started != 0) return tessel_draw_mix_bytes_u8(target, carry, smudge_map, static_cast<std::int32_t>(size));
  // On the first mark the target becomes a copy of carry, so it matches the image under the tip
  // and painting it changes nothing. Finger painting keeps the caller's target instead, so the
  // stroke begins with that.
  if (!finger_painting) std::memcpy(target, carry, static_cast<std::size_t>(size));
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Band dispatchers
// ---------------------------------------------------------------------------

namespace {

// Tells whether a rectangle starting at offset ends inside a buffer of stride * rows bytes. An
// empty rectangle passes without a buffer; otherwise the buffer must not be null.
bool fits(const std::uint8_t* buffer, std::int32_t stride, std::int32_t rows, std::int32_t offset,
          std::int32_t rect_rows, std::int32_t rect_columns) {
  if (stride < rect_columns || rows < rect_rows || stride < 1 || rows < 1 || offset < 0) return false;
  const std::int64_t size = static_cast<std::int64_t>(stride) * rows;
  if (size >= (std::int64_t{1} << 31) || offset > size) return false;
  if (rect_rows == 0 || rect_columns == 0) return true;
  return buffer && size >= static_cast<std::int64_t>(stride) * (rect_rows - 1) + offset + rect_columns;
}

// Validates one plane with its mask and targets before anything is written. The mask and the
// targets share one stride, row count and offset. An empty rectangle is reported through the flag
// with TESSEL_OK, so callers have to test both.
TesselError check_band(const std::uint8_t* px, std::int32_t band_stride, std::int32_t band_rows,
                       std::int32_t band_columns, TesselRect rect, std::int32_t offset, std::int32_t mode,
                       std::int32_t mask_stride, std::int32_t mask_rows, const std::uint8_t* mask,
                       const std::uint8_t* const* targets, int target_count, bool* empty) {
  *empty = false;
  if (band_rows < 1 || band_columns < 1 || mode < 0 || mode > 3 || band_stride < band_columns || top(rect) < 0 ||
      left(rect) < 0 || bottom(rect) > band_rows || right(rect) > band_columns || height64(rect) < 0 ||
      width64(rect) < 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t h = static_cast<std::int32_t>(height64(rect)), w = static_cast<std::int32_t>(width64(rect));
  if (h == 0 || w == 0) {
    *empty = true;
    return TESSEL_OK;
  }
  if (!px || band_stride < w || !fits(mask, mask_stride, mask_rows, offset, h, w) || !mask) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (int k = 0; k < target_count; ++k) {
    if (!targets[k] || !fits(targets[k], mask_stride, mask_rows, offset, h, w)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return TESSEL_OK;
}

// Builds the target for the tools that derive it from the image. It reads the plane and does not
// write it; other tool codes succeed at once and leave the caller's target to be painted as it is.
TesselError retouch(std::uint8_t* px, std::int32_t band_stride, std::int32_t band_rows, std::int32_t band_columns,
                    TesselRect rect, std::int32_t offset, std::int32_t tool_code, std::int32_t mask_stride,
                    std::int32_t mask_rows, std::int32_t started, std::uint8_t finger, const std::uint8_t* smudge_map,
                    std::uint8_t* carry, std::uint8_t* target) {
  if (tool_code == TESSEL_TOOL_BLUR || tool_code == TESSEL_TOOL_SHARPEN) {
    return tessel_draw_blur_or_sharpen_band_u8(px, band_stride, band_rows, band_columns, rect,
                                               tool_code == TESSEL_TOOL_SHARPEN, mask_stride, offset, target);
  }
  if (tool_code == TESSEL_TOOL_SMUDGE) {
    return tessel_draw_smudge_band_u8(px, band_stride, static_cast<std::int32_t>(height64(rect)),
                                      static_cast<std::int32_t>(width64(rect)), mask_stride, mask_rows, offset, started,
                                      finger, smudge_map, carry, target);
  }
  return TESSEL_OK;
}

}  // namespace

// Paints one mark on one plane. rect_pixels points at the rectangle's first pixel, while mask,
// carry and target point at the start of their tip-sized buffers and are advanced by offset.
TesselError tessel_draw_mark_band_u8(std::uint8_t* rect_pixels, std::int32_t band_stride, std::int32_t band_rows,
                                     std::int32_t band_columns, TesselRect rect, std::int32_t offset,
                                     std::int32_t tool_code, std::int32_t mode, std::int32_t mask_stride,
                                     std::int32_t mask_rows, std::int32_t smudge_started,
                                     std::uint8_t finger_painting, const std::uint8_t* smudge_map,
                                     const std::uint8_t* mask, std::uint8_t* carry, std::uint8_t* target) {
  bool empty = false;
  const std::uint8_t* targets[1] = {target};
  TesselError code = check_band(rect_pixels, band_stride, band_rows, band_columns, rect, offset, mode, mask_stride,
                                mask_rows, mask, targets, 1, &empty);
  if (code != TESSEL_OK || empty) return code;
  // This must come before the kernels below, since it samples the pixels they are about to
  // overwrite.
  code = retouch(rect_pixels, band_stride, band_rows, band_columns, rect, offset, tool_code, mask_stride, mask_rows,
                 smudge_started, finger_painting, smudge_map, carry, target);
  if (code != TESSEL_OK) return code;
  const std::int32_t h = static_cast<std::int32_t>(height64(rect)), w = static_cast<std::int32_t>(width64(rect));
  if (mode == TESSEL_PAINT_LIGHTEN) {
    return tessel_draw_tip_lighten_u8(rect_pixels, mask + offset, target + offset, band_stride, mask_stride, h, w);
  }
  if (mode == TESSEL_PAINT_DARKEN) {
    return tessel_draw_tip_darken_u8(rect_pixels, mask + offset, target + offset, band_stride, mask_stride, h, w);
  }
  // Accepted modes other than lighten and darken end here and move pixels both ways.
  return tessel_draw_tip_u8(rect_pixels, mask + offset, target + offset, band_stride, mask_stride, h, w);
}

TesselError tessel_draw_mark_rgb_u8(const std::uint8_t* grey_table, std::uint8_t* red, std::uint8_t* green,
                                    std::uint8_t* blue, std::int32_t band_stride, std::int32_t band_rows,
                                    std::int32_t band_columns, std::int32_t ignored, TesselRect rect,
                                    std::int32_t offset, std::int32_t tool_code, std::int32_t mode,
                                    std::int32_t mask_stride, std::int32_t mask_rows, std::int32_t smudge_started,
                                    std::uint8_t finger_painting, const std::uint8_t* smudge_map,
                                    const std::uint8_t* mask, std::uint8_t* carry, std::uint8_t* red_target,
                                    std::uint8_t* green_target, std::uint8_t* blue_target) {
  (void)ignored;
  if (mode < 0 || mode > 3) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Outside colour mode the channels are independent. An error stops the loop, so channels before
  // the failing one may already be painted.
  if (mode != TESSEL_PAINT_COLOR) {
    std::uint8_t* planes[3] = {red, green, blue};
    std::uint8_t* targets[3] = {red_target, green_target, blue_target};
    for (int k = 0; k < 3; ++k) {
      const TesselError code =
          tessel_draw_mark_band_u8(planes[k], band_stride, band_rows, band_columns, rect, offset, tool_code, mode,
                                   mask_stride, mask_rows, smudge_started, finger_painting, smudge_map, mask, carry,
                                   targets[k]);
      if (code != TESSEL_OK) return code;
    }
    return TESSEL_OK;
  }
  bool empty = false;
  const std::uint8_t* targets[3] = {red_target, green_target, blue_target};
  // The three planes are checked before any target is filled, so a bad plane is refused with
  // nothing written. The rectangle is the same for each, so an empty one ends the call on the
  // first pass.
  for (std::uint8_t* p : {red, green, blue}) {
    TesselError code = check_band(p, band_stride, band_rows, band_columns, rect, offset, mode, mask_stride, mask_rows,
                                  mask, targets, 3, &empty);
    if (code != TESSEL_OK || empty) return code;
  }
  std::uint8_t* planes[3] = {red, green, blue};
  std::uint8_t* outs[3] = {red_target, green_target, blue_target};
  // The colour kernel needs the three targets of a pixel at once, so they are completed here
  // before any image plane changes.
  for (int k = 0; k < 3; ++k) {
    const TesselError code = retouch(planes[k], band_stride, band_rows, band_columns, rect, offset, tool_code,
                                     mask_stride, mask_rows, smudge_started, finger_painting, smudge_map, carry, outs[k]);
    if (code != TESSEL_OK) return code;
  }
  // The casts to 32-bit unsigned keep a negative value from spreading its sign into the other
  // half. A rectangle 12 wide and 10 high gives (12 << 32) | 10.
  const std::uint64_t strides =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(mask_stride)) << 32) | static_cast<std::uint32_t>(band_stride);
  const std::uint64_t size = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(width64(rect))) << 32) |
                             static_cast<std::uint32_t>(height64(rect));
  return tessel_draw_tip_color_u8(grey_table, red, green, blue, mask + offset, red_target + offset,
                                  green_target + offset, blue_target + offset, strides, size);
}

// Copies the tip mask and applies the coverage plane to the copy, so the tip's own mask is left
// intact for the next mark. Without coverage it is a plain copy, and the rectangle arguments and
// the upper limit on offset are not checked.
TesselError tessel_draw_find_mask_u8(const std::uint8_t* mask, std::uint8_t* destination, std::int32_t columns,
                                     std::int32_t rows, std::int32_t offset, std::uint8_t* coverage,
                                     std::int32_t coverage_stride, std::int32_t rect_rows,
                                     std::int32_t rect_columns) {
  if (columns < 1 || rows < 1 || offset < 0 || !mask || !destination) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int64_t size = static_cast<std::int64_t>(columns) * rows;
  if (size >= (std::int64_t{1} << 31)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (coverage && (rect_rows < 0 || rect_columns < 0 || rect_rows > rows || rect_columns > columns ||
                   (rect_rows > 0 && rect_columns > 0 &&
                    static_cast<std::int64_t>(columns) * (rect_rows - 1) + offset + rect_columns > size))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The whole mask is copied, including the part outside the rectangle. The two buffers must not
  // overlap.
  std::memcpy(destination, mask, static_cast<std::size_t>(size));
  if (!coverage) return TESSEL_OK;
  // The copy is packed, so its row stride is the mask's column count; coverage starts at its own
  // first pixel, while the copy starts at offset.
  return tessel_draw_alpha_mask_u8(destination + offset, coverage, columns, coverage_stride, rect_rows, rect_columns);
}
