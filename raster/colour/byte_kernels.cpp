/*
 * Runs simple operations on rows of bytes: table lookups, swaps, maxima, minima, comparisons, a
 * search for the non-zero ends, and grey values from three or four planes. The scalar functions
 * set the result; the vector ones take whole blocks and finish the row with scalar steps or, in
 * the 64-byte form, with masked ones. Where an output row overlaps an input row at an offset, they
 * fall back to the scalar order, because block order would then show in the bytes. Callers fetch a
 * table of function pointers from one of the two accessors at the end and call through it.
 */
#include "raster/colour/byte_kernels.h"

#include <cstring>

#include "raster/colour/byte_lookup_internal.h"
#include "raster/document/simd.h"

#if TESSEL_HAVE_X86_KERNELS
#include <immintrin.h>
#endif

// ===========================================================================
// Scalar rules
// ===========================================================================

namespace {

// The table needs 256 entries, since each byte value is an index. Entries are read after the
// earlier stores, so a table inside the run changes while the loop goes on.
void map_scalar(std::uint8_t* bytes, std::size_t n, const std::uint8_t* table) {
  for (std::size_t i = 0; i < n; ++i) bytes[i] = table[bytes[i]];
}

// Ascending order matters when the runs overlap: with b = a + 1 and n = 3, the bytes 1 2 3 4
// become 2 3 4 1, because each step carries on the value that the step before moved.
void swap_scalar(std::uint8_t* a, std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

void max_scalar(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = a[i] < b[i] ? b[i] : a[i];
}

void min_scalar(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = a[i] < b[i] ? a[i] : b[i];
}

// An empty run counts as equal. The vector forms end here with their tail, so they answer the same
// for n = 0.
int equal_scalar(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return 0;
  }
  return 1;
}

int find_bounds_scalar(const std::uint8_t* bytes, std::size_t n, std::size_t* first, std::size_t* last) {
  std::size_t i = 0;
  while (i < n && bytes[i] == 0) ++i;
  // Catches an all-zero run and an empty one, so n - 1 below cannot wrap and the backward loop has
  // a non-zero byte to stop at.
  if (i == n) return 0;
  std::size_t j = n - 1;
  while (bytes[j] == 0) --j;
  *first = i;
  *last = j;
  return 1;
}

void monochrome_scalar(const std::uint8_t* r, const std::uint8_t* rt, const std::uint8_t* g, const std::uint8_t* gt,
                       const std::uint8_t* b, const std::uint8_t* bt, std::uint8_t* out, std::size_t n) {
  // The entries are added as ints and cut to the low byte, so the tables have to be built for sums
  // of at most 255: 76 + 150 + 29 = 255 is kept, while 256 would turn into 0.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(rt[r[i]] + gt[g[i]] + bt[b[i]]);
}

inline std::uint8_t scale_by_black(std::uint32_t p3, std::uint32_t g) {
  // Multiplying by 257 and shifting by 16 stands in for a division by 255. With p3 = 128 and g =
  // 200 the product is 25600, then 25600 * 257 + 32639 = 6611839, and the shift gives 100. The
  // largest case, 255 * 255, reaches 16744064 before the shift, so 32 bits are enough and the
  // result fits a byte.
  return static_cast<std::uint8_t>((p3 * g * 257u + 32639u) >> 16);
}

void cmyk_to_gray_scalar(const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2,
                         const std::uint8_t* p3, std::uint8_t* out, const std::uint8_t* grey, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // grey holds three tables of 256 entries end to end, for p0, p1 and p2. The sum is cut to a
    // byte before the scaling; the SSE2 form cuts it at the same point, so both agree even for
    // sums above 255.
    const std::uint32_t g = static_cast<std::uint8_t>(grey[p0[i]] + grey[256 + p1[i]] + grey[512 + p2[i]]);
    out[i] = scale_by_black(p3[i], g);
  }
}

// Filled by position, so the order must follow the fields of TesselByteKernels. max and min share
// a signature: exchanging them would still compile.
constexpr TesselByteKernels kScalar = {
    map_scalar, swap_scalar, max_scalar, min_scalar, equal_scalar, find_bounds_scalar, monochrome_scalar,
    cmyk_to_gray_scalar,
};

// The vector forms load a chunk of every input before storing its output, so
// an output that is one of the inputs is fine; only runs that overlap at an
// offset need the element-by-element order of the scalar rule.
inline bool overlap_at_offset(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  // Compared as integers, because ordering pointers into different arrays with < is unspecified in
  // C++. Runs of 16 bytes at 100 and 108 overlap; at 100 and 116 they only touch, which gives
  // false.
  const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
  return x != y && x < y + n && y < x + n;
}

// A table lookup eight at a time: the eight bytes are read as one word before
// any result is stored, so the compiler need not reload after every store (a
// plain byte loop must, since a store might change the table). Used by the
// vector levels; equal to the scalar rule unless the table lies inside the
// run it maps, which falls back to that rule.
void map_words(std::uint8_t* bytes, std::size_t n, const std::uint8_t* table) {
  // Equal addresses need their own test, as overlap_at_offset returns false for them. Here the run
  // being written is the table itself, so later lookups must see the new entries.
  if (overlap_at_offset(bytes, table, n) || bytes == table) {
    map_scalar(bytes, n, table);
    return;
  }
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, bytes + i, 8);
    std::uint64_t o = 0;
    // Byte k of w goes back to byte k of o, so the byte order of the machine does not matter. The
    // entry is widened to 64 bits before the shift, which goes up to 56.
    for (int k = 0; k < 8; ++k) o |= static_cast<std::uint64_t>(table[(w >> (8 * k)) & 0xFF]) << (8 * k);
    std::memcpy(bytes + i, &o, 8);
  }
  map_scalar(bytes + i, n - i, table);
}

}  // namespace

#if TESSEL_HAVE_X86_KERNELS

// ===========================================================================
// SSE2
// ===========================================================================

namespace {

// The unaligned forms are needed because a row may start at any address.
inline __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

void swap_sse2(std::uint8_t* a, std::uint8_t* b, std::size_t n) {
  if (overlap_at_offset(a, b, n)) {
    swap_scalar(a, b, n);
    return;
  }
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = load16(a + i), y = load16(b + i);
    store16(a + i, y);
    store16(b + i, x);
  }
  swap_scalar(a + i, b + i, n - i);
}

void max_sse2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n) {
  // Only out is written, so a and b may overlap each other freely. With out = a + 1 the scalar
  // loop feeds each result into the next step, which a block loaded beforehand would miss.
  if (overlap_at_offset(a, out, n) || overlap_at_offset(b, out, n)) {
    max_scalar(a, b, out, n);
    return;
  }
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) store16(out + i, _mm_max_epu8(load16(a + i), load16(b + i)));
  max_scalar(a + i, b + i, out + i, n - i);
}

void min_sse2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n) {
  if (overlap_at_offset(a, out, n) || overlap_at_offset(b, out, n)) {
    min_scalar(a, b, out, n);
    return;
  }
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) store16(out + i, _mm_min_epu8(load16(a + i), load16(b + i)));
  min_scalar(a + i, b + i, out + i, n - i);
}

int equal_sse2(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // Matching bytes compare to 0xFF and movemask gathers their top bits, so 16 matches give
    // 0xFFFF. A single clear bit settles the answer.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(load16(a + i), load16(b + i))) != 0xFFFF) return 0;
  }
  return equal_scalar(a + i, b + i, n - i);
}

int find_bounds_sse2(const std::uint8_t* bytes, std::size_t n, std::size_t* first, std::size_t* last) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  // n means "none found", as valid indices are below it.
  std::size_t found_first = n;
  for (; i + 16 <= n; i += 16) {
    const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(bytes + i), zero)));
    if (zeros != 0xFFFF) {
      // The lowest clear bit of zeros marks the first non-zero byte: 0xFFF7 inverts to 0x0008, so
      // the index is i + 3. The mask drops the upper 16 bits, which the inversion sets.
      found_first = i + static_cast<std::size_t>(__builtin_ctz(~zeros & 0xFFFF));
      break;
    }
  }
  if (found_first == n) {
    // No full block held a non-zero byte, so i stands at the start of the incomplete block, or at
    // 0 for a run shorter than 16.
    for (; i < n; ++i) {
      if (bytes[i] != 0) {
        found_first = i;
        break;
      }
    }
    if (found_first == n) return 0;
  }
  // The last non-zero byte, from the end; it exists (found_first is one).
  std::size_t j = n;
  // Bytes from j onwards are known to be zero. The bound keeps the load from reaching below
  // found_first, and so below the run. A block starting right at found_first holds a non-zero byte
  // and returns, so j stays above found_first and the byte loop below stops there at the latest.
  while (j >= found_first + 16) {
    // This time the highest set bit of the inverted mask counts: zeros = 0xF7FF inverts to 0x0800,
    // clz is 20, and 31 - 20 = 11 gives the index j - 16 + 11.
    const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(bytes + j - 16), zero)));
    if (zeros != 0xFFFF) {
      *first = found_first;
      *last = j - 16 + static_cast<std::size_t>(31 - __builtin_clz(~zeros & 0xFFFF));
      return 1;
    }
    j -= 16;
  }
  while (bytes[j - 1] == 0) --j;
  *first = found_first;
  *last = j - 1;
  return 1;
}

// Lookups stay scalar; (p3 * g * 257 + 32639) >> 16 runs eight lanes at a time.
void cmyk_to_gray_sse2(const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2,
                       const std::uint8_t* p3, std::uint8_t* out, const std::uint8_t* grey, std::size_t n) {
  if (overlap_at_offset(p0, out, n) || overlap_at_offset(p1, out, n) || overlap_at_offset(p2, out, n) ||
      overlap_at_offset(p3, out, n)) {
    cmyk_to_gray_scalar(p0, p1, p2, p3, out, grey, n);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi32(32639);
  std::size_t i = 0;
  // _mm_load_si128 below requires 16-byte alignment.
  alignas(16) std::uint8_t g[16];
  for (; i + 16 <= n; i += 16) {
    for (int k = 0; k < 16; ++k) {
      g[k] = static_cast<std::uint8_t>(grey[p0[i + k]] + grey[256 + p1[i + k]] + grey[512 + p2[i + k]]);
    }
    const __m128i gv = _mm_load_si128(reinterpret_cast<const __m128i*>(g));
    // All four planes have been read for this block before out is stored, so out may be exactly
    // one of them.
    const __m128i kv = load16(p3 + i);
    __m128i halves[2];
    for (int h = 0; h < 2; ++h) {
      // Interleaving with zero widens bytes to 16 bits. h = 0 takes bytes 0..7 and h = 1 bytes
      // 8..15, the order in which packus joins them again.
      const __m128i g16 = h == 0 ? _mm_unpacklo_epi8(gv, zero) : _mm_unpackhi_epi8(gv, zero);
      const __m128i k16 = h == 0 ? _mm_unpacklo_epi8(kv, zero) : _mm_unpackhi_epi8(kv, zero);
      const __m128i x = _mm_mullo_epi16(g16, k16);  // at most 65025: exact in 16 bits unsigned
      __m128i lo = _mm_unpacklo_epi16(x, zero), hi = _mm_unpackhi_epi16(x, zero);
      // SSE2 has no multiply that keeps the low 32 bits, so x * 257 is built as (x << 8) + x: for
      // 25600 that is 6553600 + 25600 = 6579200.
      lo = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(lo, 8), lo), bias), 16);
      hi = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(hi, 8), hi), bias), 16);
      halves[h] = _mm_packs_epi32(lo, hi);  // each at most 255
    }
    store16(out + i, _mm_packus_epi16(halves[0], halves[1]));
  }
  cmyk_to_gray_scalar(p0 + i, p1 + i, p2 + i, p3 + i, out + i, grey, n - i);
}

constexpr TesselByteKernels kSse2 = {
    map_words, swap_sse2, max_sse2, min_sse2, equal_sse2, find_bounds_sse2, monochrome_scalar, cmyk_to_gray_sse2,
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

TESSEL_TARGET_AVX2 void swap_avx2(std::uint8_t* a, std::uint8_t* b, std::size_t n) {
  if (overlap_at_offset(a, b, n)) {
    swap_scalar(a, b, n);
    return;
  }
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = load32(a + i), y = load32(b + i);
    store32(a + i, y);
    store32(b + i, x);
  }
  swap_scalar(a + i, b + i, n - i);
}

TESSEL_TARGET_AVX2 void max_avx2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n) {
  if (overlap_at_offset(a, out, n) || overlap_at_offset(b, out, n)) {
    max_scalar(a, b, out, n);
    return;
  }
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) store32(out + i, _mm256_max_epu8(load32(a + i), load32(b + i)));
  max_scalar(a + i, b + i, out + i, n - i);
}

TESSEL_TARGET_AVX2 void min_avx2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n) {
  if (overlap_at_offset(a, out, n) || overlap_at_offset(b, out, n)) {
    min_scalar(a, b, out, n);
    return;
  }
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) store32(out + i, _mm256_min_epu8(load32(a + i), load32(b + i)));
  min_scalar(a + i, b + i, out + i, n - i);
}

TESSEL_TARGET_AVX2 int equal_avx2(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    if (static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load32(a + i), load32(b + i)))) != 0xFFFFFFFFu) {
      return 0;
    }
  }
  return equal_scalar(a + i, b + i, n - i);
}

TESSEL_TARGET_AVX2 int find_bounds_avx2(const std::uint8_t* bytes, std::size_t n, std::size_t* first,
                                        std::size_t* last) {
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  std::size_t found_first = n;
  for (; i + 32 <= n; i += 32) {
    const unsigned zeros = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load32(bytes + i), zero)));
    if (zeros != 0xFFFFFFFFu) {
      // The 32 compare bits fill the unsigned, so no mask is needed. The test above ensures that
      // ~zeros is not 0, for which ctz is undefined.
      found_first = i + static_cast<std::size_t>(__builtin_ctz(~zeros));
      break;
    }
  }
  if (found_first == n) {
    for (; i < n; ++i) {
      if (bytes[i] != 0) {
        found_first = i;
        break;
      }
    }
    if (found_first == n) return 0;
  }
  std::size_t j = n;
  while (j >= found_first + 32) {
    const unsigned zeros =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load32(bytes + j - 32), zero)));
    if (zeros != 0xFFFFFFFFu) {
      *first = found_first;
      *last = j - 32 + static_cast<std::size_t>(31 - __builtin_clz(~zeros));
      return 1;
    }
    j -= 32;
  }
  while (bytes[j - 1] == 0) --j;
  *first = found_first;
  *last = j - 1;
  return 1;
}

// The table map by byte shuffles (see byte_lookup_internal.h); a table that
// lies inside the run keeps the word form, which reads it as the rule does.
TESSEL_TARGET_AVX2 void map_avx2(std::uint8_t* bytes, std::size_t n, const std::uint8_t* table) {
  // Below 32 bytes there is no full block to make loading the sixteen slices worthwhile.
  if (n < 32 || overlap_at_offset(bytes, table, n) || bytes == table) {
    map_words(bytes, n, table);
    return;
  }
  TesselLookupSlices slices;
  tessel_lookup_slices_load(slices, table);
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    // Fetches 32 blocks ahead. Near the end the address lies past the run, but a prefetch is only
    // a hint and does not fault.
    _mm_prefetch(reinterpret_cast<const char*>(bytes + i + 1024), _MM_HINT_T0);
    store32(bytes + i, tessel_lookup32(slices, load32(bytes + i)));
  }
  map_scalar(bytes + i, n - i, table);
}

// The rule reads a table after the stores before it; the vector form holds
// the tables in registers, so an output over a table takes the rule.
inline bool writes_into_table(const std::uint8_t* out, std::size_t n, const std::uint8_t* table) {
  // A table is 256 bytes long whatever n is, so overlap_at_offset with its single length does not
  // fit. Equal starts count as an overlap here, since later lookups may still need the overwritten
  // entries.
  const auto x = reinterpret_cast<std::uintptr_t>(out), y = reinterpret_cast<std::uintptr_t>(table);
  return x < y + 256 && y < x + n;
}

#define TESSEL_TARGET_VBMI __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi")))

// A 256-entry table as two 128-entry halves in register pairs: one two-table
// byte permute reads each half by the low seven bits, bit 7 picks the half.
struct VbmiTable {
  __m512i lo0, lo1, hi0, hi1;
};

TESSEL_TARGET_VBMI inline VbmiTable vbmi_table(const std::uint8_t* t) {
  return {_mm512_loadu_si512(t), _mm512_loadu_si512(t + 64), _mm512_loadu_si512(t + 128),
          _mm512_loadu_si512(t + 192)};
}

TESSEL_TARGET_VBMI inline __m512i vbmi_lookup(const VbmiTable& t, __m512i x) {
  // Take x = 200: the low seven bits are 72, so the second permute reads hi1 at 72 - 64 = 8, which
  // is entry 128 + 64 + 8 = 200. Bit 7 is set, so the blend takes that one and drops the result
  // from the low half.
  const __m512i low = _mm512_permutex2var_epi8(t.lo0, x, t.lo1);
  const __m512i high = _mm512_permutex2var_epi8(t.hi0, x, t.hi1);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
}

TESSEL_TARGET_VBMI void monochrome_vbmi(const std::uint8_t* r, const std::uint8_t* rt, const std::uint8_t* g,
                                        const std::uint8_t* gt, const std::uint8_t* b, const std::uint8_t* bt,
                                        std::uint8_t* out, std::size_t n) {
  const VbmiTable tr = vbmi_table(rt), tg = vbmi_table(gt), tb = vbmi_table(bt);
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    // Byte addition wraps modulo 256, just as the cast in monochrome_scalar does.
    const __m512i sum = _mm512_add_epi8(
        _mm512_add_epi8(vbmi_lookup(tr, _mm512_loadu_si512(r + i)), vbmi_lookup(tg, _mm512_loadu_si512(g + i))),
        vbmi_lookup(tb, _mm512_loadu_si512(b + i)));
    _mm512_storeu_si512(out + i, sum);
  }
  // The guard also protects the shift: with nothing left it would be a shift by 64, which is
  // undefined. Five bytes left give ~0 >> 59 = 0x1F, one bit for each byte.
  if (i < n) {
    // The tail through masked loads and stores: nothing past the runs is
    // read or written.
    const __mmask64 m = ~0ULL >> (64 - (n - i));
    const __m512i sum = _mm512_add_epi8(_mm512_add_epi8(vbmi_lookup(tr, _mm512_maskz_loadu_epi8(m, r + i)),
                                                        vbmi_lookup(tg, _mm512_maskz_loadu_epi8(m, g + i))),
                                        vbmi_lookup(tb, _mm512_maskz_loadu_epi8(m, b + i)));
    _mm512_mask_storeu_epi8(out + i, m, sum);
  }
}

// Three 256-entry lookups a pixel: with AVX2 alone the shuffle tree costs
// more than the plain loop, so only processors with byte permutes
// (AVX-512 VBMI) take a vector form.
void monochrome_avx2(const std::uint8_t* r, const std::uint8_t* rt, const std::uint8_t* g, const std::uint8_t* gt,
                     const std::uint8_t* b, const std::uint8_t* bt, std::uint8_t* out, std::size_t n) {
  // The processor test must precede the call, as monochrome_vbmi uses instructions that a machine
  // with AVX2 may lack. out may be exactly r, g or b, since each block is loaded from all three
  // before it is stored.
  if (!tessel_simd_has_byte_permute() || overlap_at_offset(out, r, n) || overlap_at_offset(out, g, n) ||
      overlap_at_offset(out, b, n) || writes_into_table(out, n, rt) || writes_into_table(out, n, gt) ||
      writes_into_table(out, n, bt)) {
    monochrome_scalar(r, rt, g, gt, b, bt, out, n);
    return;
  }
  monochrome_vbmi(r, rt, g, gt, b, bt, out, n);
}

// cmyk_to_gray keeps the SSE2 function here, so a change to that function affects both tables.
constexpr TesselByteKernels kAvx2 = {
    map_avx2, swap_avx2, max_avx2, min_avx2, equal_avx2, find_bounds_avx2, monochrome_avx2, cmyk_to_gray_sse2,
};

}  // namespace

#endif  // TESSEL_HAVE_X86_KERNELS

// Lets the caller name the level. kSse2 and kAvx2 exist only with the x86 kernels, so they are
// passed through the macro and not named directly.
const TesselByteKernels* tessel_byte_kernels_at(int level) {
  return tessel_simd_table_at(level, &kScalar, TESSEL_X86_TABLES(kSse2, kAvx2));
}

// Asks for the level on each call. The tables are constants that live as long as the program, so a
// loop over rows can fetch the pointer once and keep it.
const TesselByteKernels* tessel_byte_kernels() { return tessel_simd_pick(&kScalar, TESSEL_X86_TABLES(kSse2, kAvx2), tessel_simd_level()); }
