#pragma once
// Row kernels of the channel calculations, one table per vector level (see
// raster/document/simd.h). The scalar table defines every result; the SSE2 and
// AVX2 tables give the same bytes for every length and alignment. The blend
// computes the weighted maps of tessel_calculate_make_blend_maps_u8 when it is
// given them and looks other maps up by byte shuffles over 16-byte slices
// (AVX2); add and
// subtract divide by the scale through an exact 22-bit reciprocal (AVX2); the
// products divide by 255 with the exact rounding form.
//
// All kernels work in place on the destination; n may be 0. Add and subtract
// expect a scale of 1000..2000 and an offset of -255..255 (the public
// functions check them).
#include <cstddef>
#include <cstdint>

struct TesselCalcKernels {
  void (*blend)(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, const std::uint8_t* dmap,
                const std::uint8_t* smap);
  void (*add)(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::int32_t scale, std::int32_t offset);
  void (*subtract)(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::int32_t scale,
                   std::int32_t offset);
  void (*multiply)(const std::uint8_t* src, std::uint8_t* dst, std::size_t n);
  void (*screen)(const std::uint8_t* src, std::uint8_t* dst, std::size_t n);
  void (*difference)(const std::uint8_t* src, std::uint8_t* dst, std::size_t n);
  void (*lighter)(const std::uint8_t* src, std::uint8_t* dst, std::size_t n);
  void (*darker)(const std::uint8_t* src, std::uint8_t* dst, std::size_t n);
  // mask[i] = first where the mask is 255, second where it is 0.
  void (*composite)(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* mask, std::size_t n);
};

const TesselCalcKernels* tessel_calc_kernels();
const TesselCalcKernels* tessel_calc_kernels_at(int level);
