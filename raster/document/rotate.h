#pragma once
// Flip, quarter and half turns, rotation by any angle in tenths of a degree
// (positive clockwise), and the row skew both the rotation and the angled crop
// are built from. Rotation reduces the angle to at most 45 degrees with a
// flip or a transpose, then shears and scales every row twice with a
// transpose between the passes; pixels from outside the source take a
// background value (-1: the nearest edge pixel).
#include <cstdint>

#include "raster/document/bands.h"
#include "raster/document/conventions.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"

TesselError tessel_image_document_flip(TesselImageDocument* document, int horizontal, int vertical);
TesselError tessel_image_document_rotate(TesselImageDocument* document, std::int32_t angle);
TesselError tessel_rotate_compute_size(std::int32_t rows, std::int32_t cols, std::int32_t angle,
                                       std::int32_t* out_rows, std::int32_t* out_cols);
// The residual angle in the low 32 bits, then a byte that is 1 for a
// transpose pre-step (0 for a flip), the first reversal flag (rows, or
// horizontal) and the second (columns, or vertical).
std::uint64_t tessel_rotate_normalize_angle(std::int32_t angle);
// The value a channel shows where a turned image has no source pixel.
std::int32_t tessel_image_document_background_value(const TesselImageDocument* document, std::int32_t channel);
TesselError tessel_vmarray_rotate_u8(const TesselVMArray* source, TesselVMArray* target, std::int32_t angle,
                                     std::int32_t method, std::int32_t background);
TesselError tessel_vmarray_skew_u8(const TesselVMArray* source, TesselVMArray* target, std::int32_t method,
                                   std::int32_t background, double first_offset, double last_offset,
                                   double first_scale, double last_scale);
// The same turn and skew with their rows spread over a host's threads.
TesselError tessel_vmarray_rotate_banded_u8(const TesselVMArray* source, TesselVMArray* target, std::int32_t angle,
                                            std::int32_t method, std::int32_t background,
                                            const TesselBandRunner* runner);
TesselError tessel_vmarray_skew_banded_u8(const TesselVMArray* source, TesselVMArray* target, std::int32_t method,
                                          std::int32_t background, double first_offset, double last_offset,
                                          double first_scale, double last_scale, const TesselBandRunner* runner);
// start in 1/256 pixel, step in 1/16777216 pixel.
TesselError tessel_do_skew_row_u8(const std::uint8_t* source, std::uint8_t* target, std::int32_t source_length,
                                  std::int32_t target_length, std::int32_t start, std::int32_t step,
                                  std::int32_t method, std::int32_t background);
// Mirrors a halftone plane of `cols` pixels a row pixel by pixel (the padding
// bits stay clear), and/or its rows.
TesselError tessel_vmarray_flip_halftone(const TesselVMArray* source, TesselVMArray* destination, std::int32_t cols,
                                         int horizontal, int vertical);
