#pragma once
// A 256-entry byte table looked up 32 bytes at a time with byte shuffles
// (AVX2), shared by the table map and the calculation blend.
//
// The table is held as sixteen 16-byte slices, each in both lanes. Every
// slice is shuffled by the low nibble of the bytes; bit 7 chooses between
// slice j and slice j + 8 through the shuffle's own zeroing, and bits 4..6
// pick the answer through a tree of seven byte blends.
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
  // A shuffle gives 0 where its control byte has bit 7 set, so the control
  // "low nibble with x's bit 7" reads slices 0..7 only for bytes below 128,
  // and the same with bit 7 flipped reads slices 8..15 only for the others:
  // OR joins each pair, and bits 4..6 pick among the eight results.
  const __m256i low = _mm256_and_si256(x, _mm256_set1_epi8(static_cast<char>(0x8F)));
  const __m256i high = _mm256_xor_si256(low, _mm256_set1_epi8(static_cast<char>(0x80)));
  __m256i level[8];
  for (int j = 0; j < 8; ++j) {
    level[j] = _mm256_or_si256(_mm256_shuffle_epi8(t.s[j], low), _mm256_shuffle_epi8(t.s[j + 8], high));
  }
  // Shifting 16-bit lanes left by 3, 2, 1 brings bit 4, 5, 6 of every byte
  // into that byte's top bit, which is what the blend reads.
  const __m256i select[3] = {_mm256_slli_epi16(x, 3), _mm256_slli_epi16(x, 2), _mm256_slli_epi16(x, 1)};
  int n = 8;
  for (int bit = 0; bit < 3; ++bit) {
    n /= 2;
    for (int k = 0; k < n; ++k) level[k] = _mm256_blendv_epi8(level[2 * k], level[2 * k + 1], select[bit]);
  }
  return level[0];
}

#endif  // TESSEL_HAVE_X86_KERNELS
