/*
 * Blends rows of floating samples into the image, with a scalar loop, a 16-byte SSE2 loop and a
 * 32-byte AVX2 loop that follow the same rule. Each vector loop passes its leftover samples to the
 * next narrower one, ending in the scalar loop, so rows of any length work. Each form is wrapped
 * in a one-entry table, and the two functions at the end select a table by a given SIMD level or
 * by that of the machine.
 */
#include "raster/selection/float_kernels.h"

#include "raster/document/simd.h"

#if TESSEL_HAVE_X86_KERNELS
#include <immintrin.h>
#endif

// The vector forms compute k = ((255 - a) * |diff| * 257 + 32639) >> 16 in
// 16-bit lanes as ((x + 127) + ((x + 125) >> 8)) >> 8, with x = (255 - a) *
// |diff| <= 65025: the two agree for every such x (the tests check all of
// them), and no intermediate value needs more than 16 bits.

namespace {

// Reads and writes image in place, one sample at a time. It finishes the tails of the vector
// loops, so any change to the rule has to be made in all three forms.
void blend_row_scalar(const std::uint8_t* coverage, const std::uint8_t* floating, std::uint8_t* image,
                      std::size_t n, std::int32_t blend_mode, std::int32_t matte) {
    for (std::size_t i = 0; i < n; ++i)
        image[i] = tessel_float_blend_below_scalar(coverage[i], floating[i], image[i], blend_mode, matte);
}

constexpr TesselFloatKernels kScalar = {blend_row_scalar};

}  // namespace

#if TESSEL_HAVE_X86_KERNELS
namespace {

void blend_row_sse2(const std::uint8_t* coverage, const std::uint8_t* floating, std::uint8_t* image,
                    std::size_t n, std::int32_t blend_mode, std::int32_t matte) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i c127 = _mm_set1_epi16(127);
    const __m128i c125 = _mm_set1_epi16(125);
    const __m128i matte_v = _mm_set1_epi8(static_cast<char>(matte < 0 ? 0 : matte));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        // Unaligned loads, because a row piece can begin at any column of its plane.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + i));
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(floating + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + i));
        // The difference is measured from the matte, or from the floating sample itself when matte
        // is negative.
        const __m128i ref = matte < 0 ? f : matte_v;
        // Saturating subtraction gives 0 in the direction that would go negative, so OR-ing both
        // directions yields |c - ref|. It also stands in for an unsigned byte comparison, which
        // SSE2 lacks.
        const __m128i below = _mm_subs_epu8(ref, c);  // non-zero where c < ref
        const __m128i ad = _mm_or_si128(_mm_subs_epu8(c, ref), below);
        const __m128i neg = _mm_xor_si128(_mm_cmpeq_epi8(below, zero), ones);
        const __m128i inv = _mm_xor_si128(a, ones);
        // Bytes are widened with zeros to 16-bit lanes; the low half of the product is the whole
        // product, as it is at most 65025.
        const __m128i xl = _mm_mullo_epi16(_mm_unpacklo_epi8(inv, zero), _mm_unpacklo_epi8(ad, zero));
        const __m128i xh = _mm_mullo_epi16(_mm_unpackhi_epi8(inv, zero), _mm_unpackhi_epi8(ad, zero));
        // The shifts must be logical, since lanes can exceed 32767. For coverage 128, float 200,
        // image 100 and no matte, x = 127 * 100 = 12700, and (12827 + (12825 >> 8)) >> 8 = 50.
        const __m128i kl =
            _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(xl, c127), _mm_srli_epi16(_mm_add_epi16(xl, c125), 8)), 8);
        const __m128i kh =
            _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(xh, c127), _mm_srli_epi16(_mm_add_epi16(xh, c125), 8)), 8);
        const __m128i k = _mm_packus_epi16(kl, kh);
        // Moves from f towards the side of ref on which the image lies: in the example 200 - 50 =
        // 150. With a matte the result can leave the byte range, so it saturates: f 50, image 0,
        // matte 255, coverage 100 gives 50 - 155, held at 0.
        __m128i moved =
            _mm_or_si128(_mm_and_si128(neg, _mm_subs_epu8(f, k)), _mm_andnot_si128(neg, _mm_adds_epu8(f, k)));
        if (blend_mode == 2) moved = _mm_min_epu8(moved, c);
        else if (blend_mode == 3) moved = _mm_max_epu8(moved, c);
        // Zero coverage must keep the image, which the formula does not ensure with a matte: f
        // 200, image 100, matte 255 would give 200 - 155 = 45.
        const __m128i none = _mm_cmpeq_epi8(a, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(image + i),
                         _mm_or_si128(_mm_and_si128(none, c), _mm_andnot_si128(none, moved)));
    }
    blend_row_scalar(coverage + i, floating + i, image + i, n - i, blend_mode, matte);
}

// Unpack and pack both work within 128-bit lanes, so the bytes come back in
// their own order.
TESSEL_TARGET_AVX2 void blend_row_avx2(const std::uint8_t* coverage, const std::uint8_t* floating,
                                       std::uint8_t* image, std::size_t n, std::int32_t blend_mode,
                                       std::int32_t matte) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi8(static_cast<char>(0xFF));
    const __m256i c127 = _mm256_set1_epi16(127);
    const __m256i c125 = _mm256_set1_epi16(125);
    const __m256i matte_v = _mm256_set1_epi8(static_cast<char>(matte < 0 ? 0 : matte));
    std::size_t i = 0;
    // A row of 61 samples takes one step of 32 here, then one of 16 in the SSE2 loop and 13 scalar
    // ones.
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coverage + i));
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(floating + i));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(image + i));
        const __m256i ref = matte < 0 ? f : matte_v;
        const __m256i below = _mm256_subs_epu8(ref, c);
        const __m256i ad = _mm256_or_si256(_mm256_subs_epu8(c, ref), below);
        const __m256i neg = _mm256_xor_si256(_mm256_cmpeq_epi8(below, zero), ones);
        const __m256i inv = _mm256_xor_si256(a, ones);
        const __m256i xl = _mm256_mullo_epi16(_mm256_unpacklo_epi8(inv, zero), _mm256_unpacklo_epi8(ad, zero));
        const __m256i xh = _mm256_mullo_epi16(_mm256_unpackhi_epi8(inv, zero), _mm256_unpackhi_epi8(ad, zero));
        const __m256i kl = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(xl, c127), _mm256_srli_epi16(_mm256_add_epi16(xl, c125), 8)), 8);
        const __m256i kh = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(xh, c127), _mm256_srli_epi16(_mm256_add_epi16(xh, c125), 8)), 8);
        const __m256i k = _mm256_packus_epi16(kl, kh);
        // blendv takes the second operand where the mask byte has its top bit set; neg and none
        // are all ones or all zeros per byte, so they fit directly.
        __m256i moved = _mm256_blendv_epi8(_mm256_adds_epu8(f, k), _mm256_subs_epu8(f, k), neg);
        if (blend_mode == 2) moved = _mm256_min_epu8(moved, c);
        else if (blend_mode == 3) moved = _mm256_max_epu8(moved, c);
        const __m256i none = _mm256_cmpeq_epi8(a, zero);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(image + i), _mm256_blendv_epi8(moved, c, none));
    }
    blend_row_sse2(coverage + i, floating + i, image + i, n - i, blend_mode, matte);
}

constexpr TesselFloatKernels kSse2 = {blend_row_sse2};
constexpr TesselFloatKernels kAvx2 = {blend_row_avx2};

}  // namespace
#endif  // TESSEL_HAVE_X86_KERNELS

// Takes the level from the caller, so a particular form can be requested and compared with the
// others.
const TesselFloatKernels* tessel_float_kernels_at(int level) {
  return tessel_simd_table_at(level, &kScalar, TESSEL_X86_TABLES(kSse2, kAvx2));
}

const TesselFloatKernels* tessel_float_kernels() { return tessel_simd_pick(&kScalar, TESSEL_X86_TABLES(kSse2, kAvx2), tessel_simd_level()); }
