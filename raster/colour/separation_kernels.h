#pragma once
// The per-pixel side of CMYK separation: row kernels that interpolate the
// sampled tables of a setup, so that separating or showing a whole image
// costs a few table reads per pixel and never runs the solver.
//
// - tessel_do_separate_colors_u8: RGB rows -> C, M, Y (in place) and K through
//   the separation table (hue x lightness x chroma, trilinear).
// - tessel_do_color_correct_u8: C, M, Y rows -> R, G, B (in place) through the
//   16 x 16 x 16 CMY-to-RGB table; tessel_do_replace_black_u8 then multiplies
//   them by the black plane in linear light.
// - the fraction-multiply tables that make every interpolation step a lookup.
//
// CMYK bytes are 255 for no ink. Each row kernel has a scalar rule and vector
// forms that give the same bytes (see raster/document/simd.h).
#include <cstddef>
#include <cstdint>

#include "raster/document/conventions.h"

// Returns the pointer just past the 9216-byte table (null for null).
std::int8_t* tessel_build_fm_table1_i8(std::int8_t* table);
void tessel_build_fm_table2_i8(std::int8_t* table);

void tessel_do_replace_black_u8(std::uint8_t* plane1, std::uint8_t* plane2, std::uint8_t* plane3,
                                const std::uint8_t* black, const std::uint16_t* to_linear,
                                const std::uint8_t* from_linear, std::int32_t length);
void tessel_do_color_correct_u8(std::uint8_t* c, std::uint8_t* m, std::uint8_t* y, const std::uint8_t* table,
                                const std::int8_t* fm_table1, std::int32_t length);
// The separation table needs no padding: a zero-weight neighbour is never read.
void tessel_do_separate_colors_u8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* k,
                                  const std::uint8_t* table, const std::int8_t* fm_table2, std::int32_t length);
TesselError tessel_cmyk_to_gray_u8(TesselPlane cyan, TesselPlane magenta, TesselPlane yellow, TesselPlane black,
                                   TesselPlane grey, std::int32_t progress);

// The built-in lightness index (256 entries, 0..992 in 1/32 cells).
const std::uint16_t* tessel_separation_lightness_index();

// One table per vector level; the scalar one defines the bytes.
struct TesselSeparationKernels {
  void (*separate)(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* k, const std::uint8_t* table,
                   const std::int8_t* fm2_centre, std::size_t n);
  void (*correct)(std::uint8_t* c, std::uint8_t* m, std::uint8_t* y, const std::uint8_t* table,
                  const std::int8_t* fm1_centre, std::size_t n);
  void (*replace_black)(std::uint8_t* p1, std::uint8_t* p2, std::uint8_t* p3, const std::uint8_t* black,
                        const std::uint16_t* to_linear, const std::uint8_t* from_linear, std::size_t n);
};
const TesselSeparationKernels* tessel_separation_kernels();
const TesselSeparationKernels* tessel_separation_kernels_at(int level);
