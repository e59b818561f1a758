#pragma once
// A 256-entry byte table looked up 32 bytes at a time with byte shuffles
// (AVX2), shared by the table map and the calculation blend.
//
// The table is held as sixteen 16-byte slices, each in both lanes. Every
// slice is shuffled by the low nibble of the bytes, and the high nibble picks
// the answer through a tree of byte blends on its four bits (bit 4 first):
// sixteen shuffles and fifteen blends a block.
//
// Internal to raster/colour.
#include <cstdint>

#include "raster/document/simd.h"

#if TESSEL_HAVE_X86_KERNELS
#include <immintrin.h>

struct TesselLookupSlices {
  __m256i s[16];
};

TESSEL_TARGET_AVX2 inline void tessel_lookup_slices_load(TesselLookupSlices& out, const std::uint8_t* table) {
  for (int j = 0; j < 16; ++j) {
    out.s[j] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * j)));
  }
}

TESSEL_TARGET_AVX2 inline __m256i tessel_lookup32(const TesselLookupSlices& t, __m256i x) {
  const __m256i lo = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
  __m256i level[16];
  for (int j = 0; j < 16; ++j) level[j] = _mm256_shuffle_epi8(t.s[j], lo);
  // Shifting 16-bit lanes left by 3, 2, 1, 0 brings bit 4, 5, 6, 7 of every
  // byte into that byte's top bit, which is what the blend reads.
  const __m256i select[4] = {_mm256_slli_epi16(x, 3), _mm256_slli_epi16(x, 2), _mm256_slli_epi16(x, 1), x};
  int n = 16;
  for (int bit = 0; bit < 4; ++bit) {
    n /= 2;
    for (int k = 0; k < n; ++k) level[k] = _mm256_blendv_epi8(level[2 * k], level[2 * k + 1], select[bit]);
  }
  return level[0];
}

#endif  // TESSEL_HAVE_X86_KERNELS
