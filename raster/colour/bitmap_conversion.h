#pragma once
// Conversions between monochrome (8-bit grey) and halftone (1 bit a pixel, a
// set bit ink): dehalftoning averages n x n blocks of bits and shrinks the
// image by n; the conversions to halftone resample the grey image from an
// input to an output resolution (nearest neighbour) and then threshold it by
// error diffusion, a fixed threshold, the 8 x 8 pattern, a halftone screen or
// a user pattern. Error diffusion runs serially and is the same on every run
// (its noise has a fixed seed).
//
// Resolutions: the 16.16 number in the low 32 bits, the unit (1 per inch,
// 2 per centimetre) in the high 32 bits.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselImageDocument;
struct TesselVMArray;

TesselError tessel_image_document_convert_halftone_to_monochrome(TesselImageDocument* doc, std::int32_t ratio);
TesselError tessel_image_document_convert_monochrome_to_halftone_diffusion(TesselImageDocument* doc,
                                                                           std::uint64_t input_resolution,
                                                                           std::uint64_t output_resolution);
TesselError tessel_image_document_convert_monochrome_to_halftone_threshold(TesselImageDocument* doc,
                                                                           std::uint64_t input_resolution,
                                                                           std::uint64_t output_resolution);
TesselError tessel_image_document_convert_monochrome_to_halftone_pattern(TesselImageDocument* doc,
                                                                         std::uint64_t input_resolution,
                                                                         std::uint64_t output_resolution);
// frequency: 16.16 with its unit; angle_and_shape: 16.16 degrees low, shape high.
TesselError tessel_image_document_convert_monochrome_to_halftone_screen_spec(TesselImageDocument* doc,
                                                                             std::uint64_t input_resolution,
                                                                             std::uint64_t output_resolution,
                                                                             std::uint64_t frequency,
                                                                             std::uint64_t angle_and_shape);
TesselError tessel_image_document_convert_monochrome_to_halftone_custom_pattern(
    TesselImageDocument* doc, std::uint64_t input_resolution, std::uint64_t output_resolution,
    const std::uint8_t* pattern, std::int32_t pattern_rows, std::int32_t pattern_cols);

TesselError tessel_dehalftone_to_monochrome_plane(const TesselImageDocument* doc, std::int32_t ratio,
                                                  TesselVMArray** out);
TesselError tessel_dehalftone_row_u8(const std::uint8_t* bits, std::uint8_t* out, std::int32_t bits_row_stride,
                                     std::int32_t count, std::int32_t ratio, const std::uint8_t* table);
TesselError tessel_diffusion_monochrome_plane_to_halftone(const TesselVMArray* grey, std::int32_t rows,
                                                          std::int32_t cols, TesselVMArray** out);
