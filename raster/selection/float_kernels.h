// The row kernel of float compositing and its per-sample rule, one table per
// vector level like the plane kernels. The scalar table defines every result;
// the SSE2 and AVX2 tables must give the same bytes for every length and
// alignment. Internal to raster/selection (and its tests and benchmark).
#pragma once

#include <cstddef>
#include <cstdint>

// One sample: coverage a (after the opacity ramp), floating value f, image
// value c. Below full coverage the floating value moves towards the image
// value (or, with a matte, away from the matte it was composited against) by
// (255 - a) / 255 of their difference; then darken or lighten only.
inline std::uint8_t tessel_float_blend_below_scalar(std::uint8_t a, std::uint8_t f, std::uint8_t c,
                                                    std::int32_t blend_mode, std::int32_t matte) {
    if (a == 0) return c;
    std::int32_t fv = f;
    if (a < 255) {
        const std::int32_t diff = static_cast<std::int32_t>(c) - (matte < 0 ? static_cast<std::int32_t>(f) : matte);
        const std::int32_t ad = diff < 0 ? -diff : diff;
        const std::int32_t k = ((255 - a) * ad * 257 + 32639) >> 16;
        fv = diff < 0 ? (fv - k < 0 ? 0 : fv - k) : (fv + k > 255 ? 255 : fv + k);
    }
    if (blend_mode == 2) return static_cast<std::uint8_t>(fv < c ? fv : c);
    if (blend_mode == 3) return static_cast<std::uint8_t>(fv > c ? fv : c);
    return static_cast<std::uint8_t>(fv);
}

struct TesselFloatKernels {
    // image[i] = tessel_float_blend_below_scalar(coverage[i], floating[i],
    // image[i], blend_mode, matte) for i < n.
    void (*blend_row)(const std::uint8_t* coverage, const std::uint8_t* floating, std::uint8_t* image,
                      std::size_t n, std::int32_t blend_mode, std::int32_t matte);
};

// The table of the level in use (tessel_simd_level()).
const TesselFloatKernels* tessel_float_kernels();
// The table of one level; null when the build or the processor lacks it.
const TesselFloatKernels* tessel_float_kernels_at(int level);
