/*
 * Byte-row and plane routines (copy, fill, transpose, per-byte arithmetic and a decaying spread),
 * written once as plain loops and again with SSE2 and AVX2 instructions. Each set fills one
 * constant table of function pointers, and the two functions at the end choose a table by SIMD
 * level, so callers reach the code through pointers. The plain loops define the result; the vector
 * routines must give the same bytes, and they finish ragged edges with the same byte-by-byte rule
 * or by calling the plain loops. There is no mutable shared state: the spread across rows keeps
 * its state in a carry row that the caller passes in.
 */
#include "raster/document/plane_kernels.h"

#include <cstring>

#include "raster/document/simd.h"

#if TESSEL_HAVE_X86_KERNELS
#include <immintrin.h>
#endif

// ===========================================================================
// Scalar rules
// ===========================================================================

namespace {

// Subtraction that stops at zero: 10 - 3 gives 7, 3 - 10 gives 0. The difference is cut to a byte,
// so a must be at most 255, while b may be larger than that and simply gives 0.
inline std::uint8_t sat_sub(std::uint32_t a, std::uint32_t b) { return a > b ? static_cast<std::uint8_t>(a - b) : 0; }

void copy_scalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
}

// The buffers may overlap, so the direction follows the addresses. With dst one byte above src, a
// forward walk would copy the first byte over the second before reading it and smear it along the
// run; the backward walk reads each byte before it is overwritten.
void move_scalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  if (reinterpret_cast<std::uintptr_t>(dst) <= reinterpret_cast<std::uintptr_t>(src)) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  } else {
    for (std::size_t i = n; i-- > 0;) dst[i] = src[i];
  }
}

void fill_scalar(std::uint8_t* dst, std::uint8_t value, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = value;
}

// The two buffers must not overlap. Reversing in place would, past the middle, read bytes that the
// first half of the loop had already replaced.
void reverse_copy_scalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[n - 1 - i];
}

// Source column c becomes destination row c, so the destination needs cols rows of rows bytes
// each. Strides are signed byte distances between row starts and may exceed the row length; bytes
// between the end of a row and the next row start are left untouched.
void transpose_scalar(std::uint8_t* dst, std::ptrdiff_t dst_stride, const std::uint8_t* src,
                      std::ptrdiff_t src_stride, std::size_t rows, std::size_t cols) {
  for (std::size_t c = 0; c < cols; ++c) {
    std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(c) * dst_stride;
    for (std::size_t r = 0; r < rows; ++r) out[r] = src[static_cast<std::ptrdiff_t>(r) * src_stride + c];
  }
}

void max_into_scalar(std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) a[i] = a[i] < b[i] ? b[i] : a[i];
}

void min_into_scalar(std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) a[i] = a[i] < b[i] ? a[i] : b[i];
}

void subtract_into_scalar(std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) a[i] = sat_sub(a[i], b[i]);
}

void invert_scalar(std::uint8_t* a, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<std::uint8_t>(255 - a[i]);
}

// The comparison is strict: with threshold 128, a byte of 127 becomes 255 and 128 becomes 0. A
// threshold of 0 clears the whole run and one above 255 sets it, and the vector versions have to
// reproduce both ends.
void inverse_threshold_scalar(std::uint8_t* a, std::size_t n, std::uint32_t threshold) {
  for (std::size_t i = 0; i < n; ++i) a[i] = a[i] < threshold ? 255 : 0;
}

// r is the value arriving at the current byte, already lowered by step. With step 10, the row 0 50
// 0 0 becomes 0 50 40 30: the 50 leaves 40 for its neighbour, which wins over 0 and leaves 30. A
// byte at least as large as r stays and starts a new slope. With step 0 the running maximum
// carries on to the end.
void spread_left_to_right_scalar(std::uint8_t* row, std::size_t n, std::uint32_t step) {
  std::uint32_t r = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (row[i] < r) {
      row[i] = static_cast<std::uint8_t>(r);
      r = sat_sub(r, step);
    } else {
      r = sat_sub(row[i], step);
    }
  }
}

// Mirror image of the left-to-right pass. Running both over the same row makes each byte slope
// down to both sides.
void spread_right_to_left_scalar(std::uint8_t* row, std::size_t n, std::uint32_t step) {
  std::uint32_t r = 0;
  for (std::size_t i = n; i-- > 0;) {
    if (row[i] < r) {
      row[i] = static_cast<std::uint8_t>(r);
      r = sat_sub(r, step);
    } else {
      r = sat_sub(row[i], step);
    }
  }
}

// The same rule turned by 90 degrees: carry[i] is what arrives at column i from the row before,
// already lowered by step. Handing the same carry array to successive rows spreads values along
// the columns; a carry of zeros leaves the first row unchanged. Both arrays need n bytes, and both
// are rewritten.
void spread_carry_scalar(std::uint8_t* row, std::uint8_t* carry, std::size_t n, std::uint32_t step) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t v = row[i] < carry[i] ? carry[i] : row[i];
    row[i] = v;
    carry[i] = sat_sub(v, step);
  }
}

// The entries are matched to the table's fields by position alone. Several share one signature
// (max, min and subtract; copy, move and reverse copy), so swapping two of them would still
// compile and give wrong pixels. All three tables must keep this order.
constexpr TesselPlaneKernels kScalar = {
    copy_scalar,     move_scalar,          fill_scalar,   reverse_copy_scalar,      transpose_scalar,
    max_into_scalar, min_into_scalar,      subtract_into_scalar, invert_scalar,     inverse_threshold_scalar,
    spread_left_to_right_scalar, spread_right_to_left_scalar, spread_carry_scalar,
};

}  // namespace

#if TESSEL_HAVE_X86_KERNELS

// ===========================================================================
// SSE2
// ===========================================================================

namespace {

// Unaligned forms, because rows and the chunks within them may start at any address.
inline __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// True when dst is at or below src: a forward walk then writes only at or below the bytes it has
// just read, never over source bytes still to come.
inline bool forward_is_safe(const std::uint8_t* dst, const std::uint8_t* src) {
  return reinterpret_cast<std::uintptr_t>(dst) <= reinterpret_cast<std::uintptr_t>(src);
}

void copy_sse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  std::size_t i = 0;
  // Three stages of shrinking size: a run of 100 bytes takes one round of 64, two of 16 and four
  // single bytes. No stage reads or writes past n.
  for (; i + 64 <= n; i += 64) {
    const __m128i a = load16(src + i), b = load16(src + i + 16), c = load16(src + i + 32), d = load16(src + i + 48);
    store16(dst + i, a);
    store16(dst + i + 16, b);
    store16(dst + i + 32, c);
    store16(dst + i + 48, d);
  }
  for (; i + 16 <= n; i += 16) store16(dst + i, load16(src + i));
  for (; i < n; ++i) dst[i] = src[i];
}

// Each chunk is loaded before it is stored, so walking away from the overlap
// (forward when the destination lies below the source, else backward) is safe.
void move_sse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  if (forward_is_safe(dst, src)) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) store16(dst + i, load16(src + i));
    for (; i < n; ++i) dst[i] = src[i];
  } else {
    // Here i counts the bytes still to move, so chunks come off the high end and the fewer than 16
    // left over lie at the start of the run. They have to go last, since moving them first could
    // overwrite source bytes that later chunks need.
    std::size_t i = n;
    for (; i >= 16; i -= 16) store16(dst + i - 16, load16(src + i - 16));
    while (i-- > 0) dst[i] = src[i];
  }
}

// Long runs go to the C library's fill: on processors with fast string
// stores it writes whole cache lines without reading them first, which a
// loop of vector stores cannot ask for.
constexpr std::size_t kLibraryFillMinimum = 1024;

void fill_sse2(std::uint8_t* dst, std::uint8_t value, std::size_t n) {
  if (n >= kLibraryFillMinimum) {
    std::memset(dst, value, n);
    return;
  }
  const __m128i v = _mm_set1_epi8(static_cast<char>(value));
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    store16(dst + i, v);
    store16(dst + i + 16, v);
    store16(dst + i + 32, v);
    store16(dst + i + 48, v);
  }
  for (; i + 16 <= n; i += 16) store16(dst + i, v);
  for (; i < n; ++i) dst[i] = value;
}

// Reverses the sixteen bytes of v with SSE2 alone: dwords, then words within
// dwords, then bytes within words.
inline __m128i reverse16_sse2(__m128i v) {
  // Traced on bytes 0 to 15: reversing the dwords gives 12 13 14 15 first, swapping the words in
  // each dword gives 14 15 12 13, and swapping the bytes in each word gives 15 14 13 12, and so on
  // down to 0.
  v = _mm_shuffle_epi32(v, 0x1B);
  // SSE2 shuffles words only within one half of the register, hence one call for the low four
  // words and one for the high four.
  v = _mm_shufflelo_epi16(v, 0xB1);
  v = _mm_shufflehi_epi16(v, 0xB1);
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

void reverse_copy_sse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  std::size_t i = 0;
  // The source is read from its end while the destination fills from its start. For n = 20 the one
  // chunk reads source bytes 4 to 19 into destination bytes 0 to 15, and the loop below puts
  // source bytes 3 to 0 into 16 to 19.
  for (; i + 16 <= n; i += 16) store16(dst + i, reverse16_sse2(load16(src + n - 16 - i)));
  for (; i < n; ++i) dst[i] = src[n - 1 - i];
}

// Transposes one 16 x 16 tile: four rounds of interleaving.
inline void transpose_tile16_sse2(std::uint8_t* dst, std::ptrdiff_t dst_stride, const std::uint8_t* src,
                                  std::ptrdiff_t src_stride) {
  __m128i r[16];
  // All sixteen rows are held in registers before the first store. Each load takes a full 16
  // bytes, so the caller may pass only whole tiles.
  for (int k = 0; k < 16; ++k) r[k] = load16(src + k * src_stride);
  __m128i t[16];
  for (int k = 0; k < 8; ++k) {
    // Interleaving puts the bytes of two neighbouring rows side by side for each column. Each
    // later round doubles the number of rows gathered per column: 2, 4, 8 and finally 16.
    t[2 * k] = _mm_unpacklo_epi8(r[2 * k], r[2 * k + 1]);
    t[2 * k + 1] = _mm_unpackhi_epi8(r[2 * k], r[2 * k + 1]);
  }
  // t[2k] holds byte pairs of rows 2k, 2k+1 for columns 0..7, t[2k+1] for 8..15.
  for (int k = 0; k < 4; ++k) {
    const int a = 4 * k;
    r[a + 0] = _mm_unpacklo_epi16(t[a + 0], t[a + 2]);
    r[a + 1] = _mm_unpackhi_epi16(t[a + 0], t[a + 2]);
    r[a + 2] = _mm_unpacklo_epi16(t[a + 1], t[a + 3]);
    r[a + 3] = _mm_unpackhi_epi16(t[a + 1], t[a + 3]);
  }
  // r[4k + q] holds rows 4k..4k+3 for columns 4q..4q+3.
  for (int k = 0; k < 2; ++k) {
    const int a = 8 * k;
    for (int q = 0; q < 4; ++q) {
      // Pairs the group of rows 8k to 8k+3 with the group 8k+4 to 8k+7 for the same four columns;
      // the low half of the result covers the first two of those columns, the high half the other
      // two.
      t[a + 2 * q] = _mm_unpacklo_epi32(r[a + q], r[a + 4 + q]);
      t[a + 2 * q + 1] = _mm_unpackhi_epi32(r[a + q], r[a + 4 + q]);
    }
  }
  // t[8k + m] holds rows 8k..8k+7 for columns 2m..2m+1.
  for (int m = 0; m < 8; ++m) {
    // t[m] has rows 0 to 7 and t[8 + m] rows 8 to 15 of the same two columns. Joining the low
    // halves completes column 2m and joining the high halves column 2m+1, each stored as one
    // destination row.
    store16(dst + (2 * m) * dst_stride, _mm_unpacklo_epi64(t[m], t[8 + m]));
    store16(dst + (2 * m + 1) * dst_stride, _mm_unpackhi_epi64(t[m], t[8 + m]));
  }
}

// Whole tiles in blocks of 64 x 64 (so each destination cache line is filled
// while it is still near), the blocks in squares of 256 x 256 (so the pages
// of both planes that one square touches stay in the TLB), the ragged right
// and bottom edges by the scalar rule. Tile(dst, ds, src, ss, width) turns
// the 16 rows at src, `width` (16 or 32) columns wide.
template <class Tiles>
inline void transpose_blocked(std::uint8_t* dst, std::ptrdiff_t dst_stride, const std::uint8_t* src,
                              std::ptrdiff_t src_stride, std::size_t rows, std::size_t cols, Tiles tiles) {
  // Rounded down to a multiple of 16: 70 rows give 64 here and leave 6 for the scalar strip. Below
  // 16 this is 0, the tile loops do not run, and the strips do the whole job.
  const std::size_t rows16 = rows & ~std::size_t{15};
  const std::size_t cols16 = cols & ~std::size_t{15};
  constexpr std::size_t kSquare = 256, kBlock = 64;
  for (std::size_t sr = 0; sr < rows16; sr += kSquare) {
    // The last square is cut at the tiled area. Since that limit, the square and the block are all
    // multiples of 16, the inner loops end exactly on a tile boundary.
    const std::size_t sr1 = sr + kSquare < rows16 ? sr + kSquare : rows16;
    for (std::size_t sc = 0; sc < cols16; sc += kSquare) {
      const std::size_t sc1 = sc + kSquare < cols16 ? sc + kSquare : cols16;
      for (std::size_t r0 = sr; r0 < sr1; r0 += kBlock) {
        const std::size_t r1 = r0 + kBlock < sr1 ? r0 + kBlock : sr1;
        for (std::size_t c0 = sc; c0 < sc1; c0 += kBlock) {
          const std::size_t c1 = c0 + kBlock < sc1 ? c0 + kBlock : sc1;
          for (std::size_t c = c0; c < c1;) {
            // A 32-wide tile is used only if it fits in what is left of the block. With 48 tiled
            // columns the widths are 32 and then 16; without the test, the wide tile would run
            // past the tiled area.
            const std::size_t width = tiles.wide && c + 32 <= c1 ? 32 : 16;
            for (std::size_t r = r0; r < r1; r += 16) {
              // Row and column change places in the address: the tile at source row r, column c
              // lands at destination row c, column r.
              tiles(dst + static_cast<std::ptrdiff_t>(c) * dst_stride + static_cast<std::ptrdiff_t>(r), dst_stride,
                    src + static_cast<std::ptrdiff_t>(r) * src_stride + static_cast<std::ptrdiff_t>(c), src_stride,
                    width);
            }
            c += width;
          }
        }
      }
    }
  }
  // The right strip takes all rows, including the corner below the tiles, so the bottom strip
  // stops at cols16 and no byte is done twice.
  if (cols16 < cols) {
    transpose_scalar(dst + static_cast<std::ptrdiff_t>(cols16) * dst_stride, dst_stride, src + cols16, src_stride, rows,
                     cols - cols16);
  }
  if (rows16 < rows) {
    transpose_scalar(dst + rows16, dst_stride, src + static_cast<std::ptrdiff_t>(rows16) * src_stride, src_stride,
                     rows - rows16, cols16);
  }
}

// With wide false the blocked loop passes a width of 16 each time, so the width argument can be
// ignored.
struct Sse2Tiles {
  static constexpr bool wide = false;
  void operator()(std::uint8_t* dst, std::ptrdiff_t ds, const std::uint8_t* src, std::ptrdiff_t ss, std::size_t) const {
    transpose_tile16_sse2(dst, ds, src, ss);
  }
};

void transpose_sse2(std::uint8_t* dst, std::ptrdiff_t dst_stride, const std::uint8_t* src, std::ptrdiff_t src_stride,
                    std::size_t rows, std::size_t cols) {
  transpose_blocked(dst, dst_stride, src, src_stride, rows, cols, Sse2Tiles{});
}

void max_into_sse2(std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) store16(a + i, _mm_max_epu8(load16(a + i), load16(b + i)));
  for (; i < n; ++i) a[i] = a[i] < b[i] ? b[i] : a[i];
}

void min_into_sse2(std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) store16(a + i, _mm_min_epu8(load16(a + i), load16(b + i)));
  for (; i < n; ++i) a[i] = a[i] < b[i] ? a[i] : b[i];
}

void subtract_into_sse2(std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) store16(a + i, _mm_subs_epu8(load16(a + i), load16(b + i)));
  for (; i < n; ++i) a[i] = sat_sub(a[i], b[i]);
}

void invert_sse2(std::uint8_t* a, std::size_t n) {
  const __m128i ones = _mm_set1_epi8(-1);
  std::size_t i = 0;
  // For a byte, 255 - x equals x with all its bits flipped, so an exclusive or replaces the
  // subtraction.
  for (; i + 16 <= n; i += 16) store16(a + i, _mm_xor_si128(load16(a + i), ones));
  for (; i < n; ++i) a[i] = static_cast<std::uint8_t>(255 - a[i]);
}

// x < t  <=>  min(x, t - 1) == x, for 1 <= t <= 255.
void inverse_threshold_sse2(std::uint8_t* a, std::size_t n, std::uint32_t threshold) {
  // These values do not fit the byte comparison below. For 0, threshold - 1 would wrap to 255 and
  // set the bytes instead of clearing them; for 300, the limit 299 would be cut to 43.
  if (threshold == 0 || threshold > 255) {
    fill_sse2(a, threshold == 0 ? 0 : 255, n);
    return;
  }
  const __m128i limit = _mm_set1_epi8(static_cast<char>(threshold - 1));
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = load16(a + i);
    // With threshold 128 the limit is 127: 127 is its own minimum, so the lane becomes 255, while
    // 128 is lowered to 127, differs, and becomes 0. The detour is needed because SSE2 compares
    // bytes for greater or less only as signed values.
    store16(a + i, _mm_cmpeq_epi8(_mm_min_epu8(x, limit), x));
  }
  for (; i < n; ++i) a[i] = a[i] < threshold ? 255 : 0;
}

// Subtracting 255 with saturation already takes a byte to 0, so larger steps can be held at 255.
// Simply cutting them to a byte would turn 256 into 0 and let values spread without loss. The
// argument is 64 bits wide so that multiples of a large step do not wrap first.
inline std::uint8_t clamp_step(std::uint64_t s) { return s > 255 ? 255 : static_cast<std::uint8_t>(s); }

// The spread along a row is out[i] = max(b[i], out[i-1] - step) (saturating),
// that is out[i] = max over j <= i of (b[j] - (i - j) * step). Within a chunk
// that is a prefix maximum in log2(16) rounds; the value carried in from the
// previous chunk reaches lane i reduced by (i + 1) * step.
void spread_left_to_right_sse2(std::uint8_t* row, std::size_t n, std::uint32_t step) {
  const __m128i s1 = _mm_set1_epi8(static_cast<char>(clamp_step(step)));
  const __m128i s2 = _mm_set1_epi8(static_cast<char>(clamp_step(2ull * step)));
  const __m128i s4 = _mm_set1_epi8(static_cast<char>(clamp_step(4ull * step)));
  const __m128i s8 = _mm_set1_epi8(static_cast<char>(clamp_step(8ull * step)));
  alignas(16) std::uint8_t offsets[16];
  // Lane 0 lies one step from the last byte of the previous chunk and lane 15 lies sixteen steps
  // away, hence k + 1.
  for (int k = 0; k < 16; ++k) offsets[k] = clamp_step(std::uint64_t(k + 1) * step);
  const __m128i carry_offsets = _mm_load_si128(reinterpret_cast<const __m128i*>(offsets));
  std::uint32_t carry = 0;  // output of the last byte before the chunk
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i x = load16(row + i);
    // After this round each lane knows itself and one neighbour to the left; the following rounds
    // widen that to 4, 8 and 16 lanes. With step 10 and a lone 200 in lane 0, lane 1 gets 190
    // here, and the next round gives lanes 2 and 3 their 180 and 170. The shift brings in zeros,
    // which cannot raise a lane.
    x = _mm_max_epu8(x, _mm_subs_epu8(_mm_slli_si128(x, 1), s1));
    x = _mm_max_epu8(x, _mm_subs_epu8(_mm_slli_si128(x, 2), s2));
    x = _mm_max_epu8(x, _mm_subs_epu8(_mm_slli_si128(x, 4), s4));
    x = _mm_max_epu8(x, _mm_subs_epu8(_mm_slli_si128(x, 8), s8));
    x = _mm_max_epu8(x, _mm_subs_epu8(_mm_set1_epi8(static_cast<char>(carry)), carry_offsets));
    store16(row + i, x);
    // The top word holds lanes 14 and 15, and the shift keeps lane 15. It is stored before being
    // lowered by step, as the offsets already contain that first step.
    carry = static_cast<std::uint32_t>(_mm_extract_epi16(x, 7)) >> 8;
  }
  // The scalar tail expects a value already lowered by step, so the carry is converted here. For n
  // below 16 the carry is still 0 and the loop is the whole scalar pass.
  std::uint32_t r = sat_sub(carry, step);
  for (; i < n; ++i) {
    if (row[i] < r) {
      row[i] = static_cast<std::uint8_t>(r);
      r = sat_sub(r, step);
    } else {
      r = sat_sub(row[i], step);
    }
  }
}

void spread_right_to_left_sse2(std::uint8_t* row, std::size_t n, std::uint32_t step) {
  // The ragged end first (it lies at the right), then whole chunks leftwards.
  const std::size_t tail = n & 15;
  std::uint32_t r = 0;
  // Runs from n - 1 down to n - tail and stops before the first whole chunk. For n = 20 it handles
  // bytes 19 to 16, leaving 0 to 15 for the vector loop.
  for (std::size_t i = n; i-- > n - tail;) {
    if (row[i] < r) {
      row[i] = static_cast<std::uint8_t>(r);
      r = sat_sub(r, step);
    } else {
      r = sat_sub(row[i], step);
    }
  }
  // r is the value arriving at the byte left of the tail; as a carry it is
  // the tail's first output (carry - step == r), rebuilt as a pre-step value.
  const __m128i s1 = _mm_set1_epi8(static_cast<char>(clamp_step(step)));
  const __m128i s2 = _mm_set1_epi8(static_cast<char>(clamp_step(2ull * step)));
  const __m128i s4 = _mm_set1_epi8(static_cast<char>(clamp_step(4ull * step)));
  const __m128i s8 = _mm_set1_epi8(static_cast<char>(clamp_step(8ull * step)));
  alignas(16) std::uint8_t offsets[16];
  // Lane 15 takes the arriving value as it is and lane 0 takes it fifteen steps lower. The
  // left-to-right pass uses k + 1 instead because its carry has not yet been lowered; mixing the
  // two conventions would shift the slope by one step at each chunk border.
  for (int k = 0; k < 16; ++k) offsets[k] = clamp_step(std::uint64_t(15 - k) * step);
  const __m128i arrive_offsets = _mm_load_si128(reinterpret_cast<const __m128i*>(offsets));
  std::uint32_t arriving = r;  // the value reaching lane 15 from the right, already reduced by one step
  for (std::size_t i = n - tail; i >= 16; i -= 16) {
    __m128i x = load16(row + i - 16);
    x = _mm_max_epu8(x, _mm_subs_epu8(_mm_srli_si128(x, 1), s1));
    x = _mm_max_epu8(x, _mm_subs_epu8(_mm_srli_si128(x, 2), s2));
    x = _mm_max_epu8(x, _mm_subs_epu8(_mm_srli_si128(x, 4), s4));
    x = _mm_max_epu8(x, _mm_subs_epu8(_mm_srli_si128(x, 8), s8));
    x = _mm_max_epu8(x, _mm_subs_epu8(_mm_set1_epi8(static_cast<char>(arriving)), arrive_offsets));
    store16(row + i - 16, x);
    // Lane 0, the lowest byte of the register, is the last output of this chunk in walking order.
    // Lowering it here keeps the meaning of arriving for the next chunk to the left.
    arriving = sat_sub(static_cast<std::uint32_t>(_mm_cvtsi128_si32(x)) & 0xFF, step);
  }
}

void spread_carry_sse2(std::uint8_t* row, std::uint8_t* carry, std::size_t n, std::uint32_t step) {
  const __m128i s = _mm_set1_epi8(static_cast<char>(clamp_step(step)));
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // The columns do not depend on one another, so no prefix rounds are needed: one maximum and
    // one subtraction settle sixteen columns.
    const __m128i v = _mm_max_epu8(load16(row + i), load16(carry + i));
    store16(row + i, v);
    store16(carry + i, _mm_subs_epu8(v, s));
  }
  for (; i < n; ++i) {
    const std::uint8_t v = row[i] < carry[i] ? carry[i] : row[i];
    row[i] = v;
    carry[i] = sat_sub(v, step);
  }
}

constexpr TesselPlaneKernels kSse2 = {
    copy_sse2,     move_sse2,     fill_sse2,          reverse_copy_sse2, transpose_sse2,
    max_into_sse2, min_into_sse2, subtract_into_sse2, invert_sse2,       inverse_threshold_sse2,
    spread_left_to_right_sse2, spread_right_to_left_sse2, spread_carry_sse2,
};

// ===========================================================================
// AVX2
// ===========================================================================

TESSEL_TARGET_AVX2 inline __m256i load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
TESSEL_TARGET_AVX2 inline void store32(std::uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Stores go to 32-byte aligned addresses (a store that straddles two cache
// lines costs twice); the unaligned first and last chunks overlap the body,
// which is harmless for a copy and a fill.
TESSEL_TARGET_AVX2 void copy_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  // The body below needs room for separate first and last chunks of 32 bytes; shorter runs are
  // left to the SSE2 copy, which has no such minimum.
  if (n < 64) {
    copy_sse2(dst, src, n);
    return;
  }
  store32(dst, load32(src));
  // Gives 1 to 32, the distance to the next aligned address after dst. If dst is 5 bytes past a
  // boundary, i starts at 27 and bytes 27 to 31 are written twice; if dst is aligned, i is 32 and
  // nothing overlaps.
  std::size_t i = 32 - (reinterpret_cast<std::uintptr_t>(dst) & 31);
  for (; i + 128 <= n; i += 128) {
    const __m256i a = load32(src + i), b = load32(src + i + 32), c = load32(src + i + 64), d = load32(src + i + 96);
    _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 32), b);
    _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 64), c);
    _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 96), d);
  }
  for (; i + 32 <= n; i += 32) _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), load32(src + i));
  // Covers what is left with one chunk ending exactly at n. For an aligned run of 100 bytes the
  // body stops at 96 and this store writes bytes 68 to 99. Reading source bytes a second time
  // requires that dst and src do not overlap.
  store32(dst + n - 32, load32(src + n - 32));
}

// Unlike the copy, this has no overlapping first and last chunks: when the buffers overlap, a
// second read could see source bytes that an earlier store had replaced. The remainder therefore
// goes byte by byte, each source byte being read once.
TESSEL_TARGET_AVX2 void move_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  if (forward_is_safe(dst, src)) {
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) store32(dst + i, load32(src + i));
    for (; i < n; ++i) dst[i] = src[i];
  } else {
    std::size_t i = n;
    for (; i >= 32; i -= 32) store32(dst + i - 32, load32(src + i - 32));
    while (i-- > 0) dst[i] = src[i];
  }
}

TESSEL_TARGET_AVX2 void fill_avx2(std::uint8_t* dst, std::uint8_t value, std::size_t n) {
  if (n >= kLibraryFillMinimum) {
    std::memset(dst, value, n);
    return;
  }
  // Only runs of 64 to 1023 bytes reach the code below, which relies on the lower bound for its
  // separate first and last stores.
  if (n < 64) {
    fill_sse2(dst, value, n);
    return;
  }
  const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
  store32(dst, v);
  std::size_t i = 32 - (reinterpret_cast<std::uintptr_t>(dst) & 31);
  for (; i + 128 <= n; i += 128) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 32), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 64), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 96), v);
  }
  for (; i + 32 <= n; i += 32) _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), v);
  store32(dst + n - 32, v);
}

TESSEL_TARGET_AVX2 inline __m256i reverse32_avx2(__m256i x) {
  const __m256i rev = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10,
                                       9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // The byte shuffle works within each 16-byte half, so it leaves both halves reversed but in
  // their old places; 0x4E then swaps the halves.
  return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(x, rev), 0x4E);
}

// Aligned stores as in the copy; the first and last chunks overlap the body.
TESSEL_TARGET_AVX2 void reverse_copy_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  if (n < 64) {
    reverse_copy_sse2(dst, src, n);
    return;
  }
  store32(dst, reverse32_avx2(load32(src + n - 32)));
  std::size_t i = 32 - (reinterpret_cast<std::uintptr_t>(dst) & 31);
  // Destination offset i takes the source chunk ending i bytes before the source end. The bound i
  // + 32 <= n also keeps the source offset n - 32 - i from going below zero.
  for (; i + 32 <= n; i += 32) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), reverse32_avx2(load32(src + n - 32 - i)));
  }
  store32(dst + n - 32, reverse32_avx2(load32(src)));
}

// The in-place kernels walk to a 32-byte boundary of the row they rewrite
// by the scalar rule, so every load and store of the body stays inside one
// cache line.
inline std::size_t head_to_boundary(const std::uint8_t* p, std::size_t n) {
  // The outer mask turns 32 into 0, so an aligned row has no head. A row 5 bytes past a boundary
  // gets a head of 27, which the next line cuts to n for rows that end sooner.
  const std::size_t head = (32 - (reinterpret_cast<std::uintptr_t>(p) & 31)) & 31;
  return head < n ? head : n;
}

// The address must be a multiple of 32, otherwise the instruction faults; the in-place kernels
// reach that state through head_to_boundary.
TESSEL_TARGET_AVX2 inline __m256i load_aligned32(const std::uint8_t* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}
TESSEL_TARGET_AVX2 inline void store_aligned32(std::uint8_t* p, __m256i v) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}

TESSEL_TARGET_AVX2 void max_into_avx2(std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = head_to_boundary(a, n);
  max_into_scalar(a, b, i);
  // Only a is brought to a boundary. The position of b relative to 32 is independent of it, so b
  // keeps the unaligned load.
  for (; i + 32 <= n; i += 32) store_aligned32(a + i, _mm256_max_epu8(load_aligned32(a + i), load32(b + i)));
  max_into_scalar(a + i, b + i, n - i);
}

TESSEL_TARGET_AVX2 void min_into_avx2(std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = head_to_boundary(a, n);
  min_into_scalar(a, b, i);
  for (; i + 32 <= n; i += 32) store_aligned32(a + i, _mm256_min_epu8(load_aligned32(a + i), load32(b + i)));
  min_into_scalar(a + i, b + i, n - i);
}

TESSEL_TARGET_AVX2 void subtract_into_avx2(std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = head_to_boundary(a, n);
  subtract_into_scalar(a, b, i);
  for (; i + 32 <= n; i += 32) store_aligned32(a + i, _mm256_subs_epu8(load_aligned32(a + i), load32(b + i)));
  subtract_into_scalar(a + i, b + i, n - i);
}

// Head, body and tail each cover their bytes exactly once. An overlapping last chunk, as used by
// the copy, would flip some bytes a second time and restore their old values; subtraction in place
// has the same limit.
TESSEL_TARGET_AVX2 void invert_avx2(std::uint8_t* a, std::size_t n) {
  const __m256i ones = _mm256_set1_epi8(-1);
  std::size_t i = head_to_boundary(a, n);
  invert_scalar(a, i);
  for (; i + 32 <= n; i += 32) store_aligned32(a + i, _mm256_xor_si256(load_aligned32(a + i), ones));
  invert_scalar(a + i, n - i);
}

TESSEL_TARGET_AVX2 void inverse_threshold_avx2(std::uint8_t* a, std::size_t n, std::uint32_t threshold) {
  // The same two ends as in the SSE2 version, taken out before threshold - 1 is cut to a byte.
  if (threshold == 0 || threshold > 255) {
    fill_avx2(a, threshold == 0 ? 0 : 255, n);
    return;
  }
  const __m256i limit = _mm256_set1_epi8(static_cast<char>(threshold - 1));
  std::size_t i = head_to_boundary(a, n);
  inverse_threshold_scalar(a, i, threshold);
  for (; i + 32 <= n; i += 32) {
    const __m256i x = load_aligned32(a + i);
    store_aligned32(a + i, _mm256_cmpeq_epi8(_mm256_min_epu8(x, limit), x));
  }
  inverse_threshold_scalar(a + i, n - i, threshold);
}

// Byte shifts across the whole 32-byte register (the plain AVX2 shifts stay
// within each 16-byte lane). Lane i receives lane i - K (zeros shift in).
template <int K>
TESSEL_TARGET_AVX2 inline __m256i shift_up(__m256i x) {
  // K must lie in 1 to 16. Placing the low half of x beside its high half gives the per-lane shift
  // below the bytes that have to cross the middle.
  const __m256i low_to_high = _mm256_permute2x128_si256(x, x, 0x08);  // [0, x.low]
  if constexpr (K == 16) {
    return low_to_high;
  } else {
    // For K = 1, byte 16 of the result is byte 15 of x and byte 0 is zero. A plain per-lane shift
    // would put zero into byte 16 as well and break the slope at the middle of the register.
    return _mm256_alignr_epi8(x, low_to_high, 16 - K);
  }
}
// Lane i receives lane i + K.
template <int K>
TESSEL_TARGET_AVX2 inline __m256i shift_down(__m256i x) {
  const __m256i high_to_low = _mm256_permute2x128_si256(x, x, 0x81);  // [x.high, 0]
  if constexpr (K == 16) {
    return high_to_low;
  } else {
    // For K = 1, byte 15 receives byte 16 of x and byte 31 becomes zero.
    return _mm256_alignr_epi8(high_to_low, x, K);
  }
}

TESSEL_TARGET_AVX2 void spread_left_to_right_avx2(std::uint8_t* row, std::size_t n, std::uint32_t step) {
  const __m256i s1 = _mm256_set1_epi8(static_cast<char>(clamp_step(step)));
  const __m256i s2 = _mm256_set1_epi8(static_cast<char>(clamp_step(2ull * step)));
  const __m256i s4 = _mm256_set1_epi8(static_cast<char>(clamp_step(4ull * step)));
  const __m256i s8 = _mm256_set1_epi8(static_cast<char>(clamp_step(8ull * step)));
  // Thirty-two lanes need a fifth round, reaching sixteen lanes back; without it a value in lane 0
  // would not get beyond lane 15 within the chunk.
  const __m256i s16 = _mm256_set1_epi8(static_cast<char>(clamp_step(16ull * step)));
  alignas(32) std::uint8_t offsets[32];
  for (int k = 0; k < 32; ++k) offsets[k] = clamp_step(std::uint64_t(k + 1) * step);
  const __m256i carry_offsets = _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets));
  std::uint32_t carry = 0;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i x = load32(row + i);
    x = _mm256_max_epu8(x, _mm256_subs_epu8(shift_up<1>(x), s1));
    x = _mm256_max_epu8(x, _mm256_subs_epu8(shift_up<2>(x), s2));
    x = _mm256_max_epu8(x, _mm256_subs_epu8(shift_up<4>(x), s4));
    x = _mm256_max_epu8(x, _mm256_subs_epu8(shift_up<8>(x), s8));
    x = _mm256_max_epu8(x, _mm256_subs_epu8(shift_up<16>(x), s16));
    x = _mm256_max_epu8(x, _mm256_subs_epu8(_mm256_set1_epi8(static_cast<char>(carry)), carry_offsets));
    store32(row + i, x);
    // Lane 31 is the last output in walking order. It is kept before lowering, to match the k + 1
    // offsets.
    carry = static_cast<std::uint32_t>(_mm256_extract_epi8(x, 31)) & 0xFF;
  }
  std::uint32_t r = sat_sub(carry, step);
  for (; i < n; ++i) {
    if (row[i] < r) {
      row[i] = static_cast<std::uint8_t>(r);
      r = sat_sub(r, step);
    } else {
      r = sat_sub(row[i], step);
    }
  }
}

TESSEL_TARGET_AVX2 void spread_right_to_left_avx2(std::uint8_t* row, std::size_t n, std::uint32_t step) {
  // Up to 31 bytes at the right go first, since the values they send leftwards have to be known
  // before the chunks are done. For n = 40, bytes 39 to 32 are handled here and 31 to 0 form the
  // one chunk.
  const std::size_t tail = n & 31;
  std::uint32_t r = 0;
  for (std::size_t i = n; i-- > n - tail;) {
    if (row[i] < r) {
      row[i] = static_cast<std::uint8_t>(r);
      r = sat_sub(r, step);
    } else {
      r = sat_sub(row[i], step);
    }
  }
  const __m256i s1 = _mm256_set1_epi8(static_cast<char>(clamp_step(step)));
  const __m256i s2 = _mm256_set1_epi8(static_cast<char>(clamp_step(2ull * step)));
  const __m256i s4 = _mm256_set1_epi8(static_cast<char>(clamp_step(4ull * step)));
  const __m256i s8 = _mm256_set1_epi8(static_cast<char>(clamp_step(8ull * step)));
  const __m256i s16 = _mm256_set1_epi8(static_cast<char>(clamp_step(16ull * step)));
  alignas(32) std::uint8_t offsets[32];
  // The arriving value is already one step lower, so lane 31 subtracts nothing and lane 0
  // subtracts 31 steps.
  for (int k = 0; k < 32; ++k) offsets[k] = clamp_step(std::uint64_t(31 - k) * step);
  const __m256i arrive_offsets = _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets));
  std::uint32_t arriving = r;
  for (std::size_t i = n - tail; i >= 32; i -= 32) {
    __m256i x = load32(row + i - 32);
    x = _mm256_max_epu8(x, _mm256_subs_epu8(shift_down<1>(x), s1));
    x = _mm256_max_epu8(x, _mm256_subs_epu8(shift_down<2>(x), s2));
    x = _mm256_max_epu8(x, _mm256_subs_epu8(shift_down<4>(x), s4));
    x = _mm256_max_epu8(x, _mm256_subs_epu8(shift_down<8>(x), s8));
    x = _mm256_max_epu8(x, _mm256_subs_epu8(shift_down<16>(x), s16));
    x = _mm256_max_epu8(x, _mm256_subs_epu8(_mm256_set1_epi8(static_cast<char>(arriving)), arrive_offsets));
    store32(row + i - 32, x);
    arriving = sat_sub(static_cast<std::uint32_t>(_mm256_extract_epi8(x, 0)) & 0xFF, step);
  }
}

TESSEL_TARGET_AVX2 void spread_carry_avx2(std::uint8_t* row, std::uint8_t* carry, std::size_t n, std::uint32_t step) {
  const __m256i s = _mm256_set1_epi8(static_cast<char>(clamp_step(step)));
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    // Both inputs are read before either array is written, and the value put into the row is the
    // one lowered for the carry, just as in the scalar rule.
    const __m256i v = _mm256_max_epu8(load32(row + i), load32(carry + i));
    store32(row + i, v);
    store32(carry + i, _mm256_subs_epu8(v, s));
  }
  for (; i < n; ++i) {
    const std::uint8_t v = row[i] < carry[i] ? carry[i] : row[i];
    row[i] = v;
    carry[i] = sat_sub(v, step);
  }
}

// Two 16 x 16 tiles side by side in one pass: the interleaving works within
// each 128-bit lane, so the low lanes turn columns 0..15 and the high lanes
// columns 16..31 with the same instructions.
TESSEL_TARGET_AVX2 void transpose_tile32x16_avx2(std::uint8_t* dst, std::ptrdiff_t dst_stride,
                                                 const std::uint8_t* src, std::ptrdiff_t src_stride) {
  __m256i r[16];
  // Each load takes 32 source columns, so the caller must have that many left in the tiled area.
  for (int k = 0; k < 16; ++k) r[k] = load32(src + k * src_stride);
  __m256i t[16];
  for (int k = 0; k < 8; ++k) {
    t[2 * k] = _mm256_unpacklo_epi8(r[2 * k], r[2 * k + 1]);
    t[2 * k + 1] = _mm256_unpackhi_epi8(r[2 * k], r[2 * k + 1]);
  }
  for (int k = 0; k < 4; ++k) {
    const int a = 4 * k;
    r[a + 0] = _mm256_unpacklo_epi16(t[a + 0], t[a + 2]);
    r[a + 1] = _mm256_unpackhi_epi16(t[a + 0], t[a + 2]);
    r[a + 2] = _mm256_unpacklo_epi16(t[a + 1], t[a + 3]);
    r[a + 3] = _mm256_unpackhi_epi16(t[a + 1], t[a + 3]);
  }
  for (int k = 0; k < 2; ++k) {
    const int a = 8 * k;
    for (int q = 0; q < 4; ++q) {
      t[a + 2 * q] = _mm256_unpacklo_epi32(r[a + q], r[a + 4 + q]);
      t[a + 2 * q + 1] = _mm256_unpackhi_epi32(r[a + q], r[a + 4 + q]);
    }
  }
  for (int m = 0; m < 8; ++m) {
    const __m256i even = _mm256_unpacklo_epi64(t[m], t[8 + m]);
    const __m256i odd = _mm256_unpackhi_epi64(t[m], t[8 + m]);
    // The low lanes give destination rows 2m and 2m+1, the high lanes the rows sixteen further on.
    // For m = 3 these are rows 6, 7, 22 and 23, each 16 bytes long.
    store16(dst + (2 * m) * dst_stride, _mm256_castsi256_si128(even));
    store16(dst + (2 * m + 1) * dst_stride, _mm256_castsi256_si128(odd));
    store16(dst + (16 + 2 * m) * dst_stride, _mm256_extracti128_si256(even, 1));
    store16(dst + (17 + 2 * m) * dst_stride, _mm256_extracti128_si256(odd, 1));
  }
}

struct Avx2Tiles {
  // Lets the blocked loop offer 32 columns at a time. A block whose width is an odd multiple of 16
  // still ends with one narrow tile, which the operator passes to the SSE2 routine.
  static constexpr bool wide = true;
  TESSEL_TARGET_AVX2 void operator()(std::uint8_t* dst, std::ptrdiff_t ds, const std::uint8_t* src, std::ptrdiff_t ss,
                                     std::size_t width) const {
    if (width == 32) {
      transpose_tile32x16_avx2(dst, ds, src, ss);
    } else {
      transpose_tile16_sse2(dst, ds, src, ss);
    }
  }
};

TESSEL_TARGET_AVX2 void transpose_avx2(std::uint8_t* dst, std::ptrdiff_t dst_stride, const std::uint8_t* src,
                                       std::ptrdiff_t src_stride, std::size_t rows, std::size_t cols) {
  transpose_blocked(dst, dst_stride, src, src_stride, rows, cols, Avx2Tiles{});
}

constexpr TesselPlaneKernels kAvx2 = {
    copy_avx2,     move_avx2,     fill_avx2,          reverse_copy_avx2, transpose_avx2,
    max_into_avx2, min_into_avx2, subtract_into_avx2, invert_avx2,       inverse_threshold_avx2,
    spread_left_to_right_avx2, spread_right_to_left_avx2, spread_carry_avx2,
};

}  // namespace

#endif  // TESSEL_HAVE_X86_KERNELS

// Takes the level from the caller, which allows one set to be used in place of another, for
// example to compare their results. The SSE2 and AVX2 tables are declared only when the x86
// kernels are built in, so they are named only inside the macro, while the scalar table exists in
// each build.
const TesselPlaneKernels* tessel_plane_kernels_at(int level) {
  return tessel_simd_table_at(level, &kScalar, TESSEL_X86_TABLES(kSse2, kAvx2));
}

// The usual entry: the level comes from tessel_simd_level() rather than from the caller. The
// tables are constants with static lifetime, so the returned pointer may be kept and must not be
// freed.
const TesselPlaneKernels* tessel_plane_kernels() { return tessel_simd_pick(&kScalar, TESSEL_X86_TABLES(kSse2, kAvx2), tessel_simd_level()); }
