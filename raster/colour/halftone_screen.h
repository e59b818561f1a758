#pragma once
// Halftone screens: the automatic cyan, magenta, yellow and black screens for
// an output resolution and a wanted frequency, and the threshold tile of one
// screen (a rational-tangent supercell: the screen angle approximated by an
// integer cell vector, the dot grown in the order of the spot shape, up to six
// extra bits of grey from an ordered-dither offset between cells).
//
// Resolutions and frequencies travel as one 64-bit value: the 16.16 number in
// the low 32 bits, the unit in the high 32 bits.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselHalftoneScreen;

inline constexpr std::int32_t TESSEL_SPOT_ROUND = 0;
inline constexpr std::int32_t TESSEL_SPOT_ELLIPTICAL = 1;
inline constexpr std::int32_t TESSEL_SPOT_LINE = 2;
inline constexpr std::int32_t TESSEL_SPOT_SQUARE = 3;
inline constexpr std::int32_t TESSEL_SPOT_CROSS = 4;

constexpr std::uint64_t tessel_fixed_with_unit(std::uint32_t value_16_16, std::uint32_t unit) {
  return static_cast<std::uint64_t>(unit) << 32 | value_16_16;
}

// screens: cyan, magenta, yellow, black.
TesselError tessel_halftone_screen_apply_auto_specs(TesselHalftoneScreen* screens, std::int32_t count,
                                                    std::uint64_t resolution, std::uint64_t frequency);
// angle_and_shape: low 32 bits the angle (16.16 degrees), bits 32..47 the
// shape. The tile (side x side bytes 1..255) is the caller's to free with
// tessel_free_bytes. -1 for bad arguments or an impossible cell, -2 for memory.
TesselError tessel_make_halftone_screen(std::int32_t max_side, std::uint32_t resolution, std::uint32_t frequency,
                                        std::uint64_t angle_and_shape, std::uint8_t** tile, std::int32_t* side);

std::int32_t tessel_halftone_spot_angle(std::int32_t x, std::int32_t y);
