#pragma once
// Single pixels between RGB and hue/saturation/lightness (HSL) or
// hue/saturation/brightness (HSB) in fixed point, and between RGB bytes and
// the colour picker's degree and percent fields.
//
// Hue runs in 256 steps a turn (0 red, 85 green; pure blue gives 171 and 170
// gives pure blue back); saturation, lightness and brightness are 0..255.
#include <cstdint>

#include "raster/document/conventions.h"

// The 65-entry arctangent table: entry k = round(atan(k / 64) * 128 / pi).
const std::uint8_t* tessel_hsl_arctan_table();
// The red share of the chroma at hue x (16384 = 1.0); green reads it at
// x - 85 and blue at x + 85, modulo 256.
std::uint16_t tessel_hsl_hue_weight(std::uint32_t hue);
// The hue of an RGB pixel in 256ths of a turn (0 for a neutral pixel).
std::uint8_t tessel_core_rgb_hue(std::uint8_t r, std::uint8_t g, std::uint8_t b);

void tessel_core_rgb_to_hsl_or_hsb_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, int use_hsb,
                                         std::uint8_t* out_hue, std::uint8_t* out_saturation,
                                         std::uint8_t* out_lightness);
void tessel_core_hsl_or_hsb_to_rgb_pixel(std::uint8_t hue, std::uint8_t saturation, std::uint8_t lightness,
                                         int use_hsb, std::uint8_t* out_r, std::uint8_t* out_g,
                                         std::uint8_t* out_b);

// Hue in degrees 0..360, saturation and brightness in percent 0..100; -1 for a
// value out of range or a null output.
TesselError tessel_color_picker_hsb_to_rgb(std::uint32_t hue, std::uint32_t saturation, std::uint32_t brightness,
                                           std::uint8_t* out_r, std::uint8_t* out_g, std::uint8_t* out_b);
// Degrees 0..359 and percents; 0 % only for 0 and 100 % only for 255.
TesselError tessel_color_picker_rgb_to_hsb_fields(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                                  std::int32_t* out_hue, std::int32_t* out_saturation,
                                                  std::int32_t* out_brightness);
