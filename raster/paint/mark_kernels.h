#pragma once
// What happens to the pixels at one mark: the compositing kernels that move
// image bytes toward a target colour under the tip mask (normal, darken only,
// lighten only, colour), the retouch passes that first compute the target of
// the blur, sharpen and smudge tools, the band dispatchers for one channel or
// the three colour channels, and the effective mask of a mark, limited by the
// stroke's coverage.
//
// The normal, darken and lighten kernels do 16 pixels a step (32 with AVX2)
// where image, mask and target do not overlap, with the bytes of the
// one-pixel rule; overlapping buffers take the one-pixel loop.
#include <cstddef>
#include <cstdint>

#include "raster/document/conventions.h"

// Row kernels of one vector level: x moves toward t by the mask m.
struct TesselTipKernels {
  void (*normal)(std::uint8_t* x, const std::uint8_t* m, const std::uint8_t* t, std::size_t n);
  void (*darken)(std::uint8_t* x, const std::uint8_t* m, const std::uint8_t* t, std::size_t n);
  void (*lighten)(std::uint8_t* x, const std::uint8_t* m, const std::uint8_t* t, std::size_t n);
};
const TesselTipKernels* tessel_tip_kernels();
const TesselTipKernels* tessel_tip_kernels_at(int level);

// The 3 x 3 retouch rows: out[x] from the source pixel x and its eight
// neighbours (source - stride and source + stride hold the rows around it).
// 16 pixels a step at the SSE2 level.
struct TesselRetouchKernels {
  void (*blur)(const std::uint8_t* source, std::ptrdiff_t stride, std::uint8_t* out, std::size_t n);
  void (*sharpen)(const std::uint8_t* source, std::ptrdiff_t stride, std::uint8_t* out, std::size_t n);
};
const TesselRetouchKernels* tessel_retouch_kernels();
const TesselRetouchKernels* tessel_retouch_kernels_at(int level);

TesselError tessel_draw_tip_u8(std::uint8_t* image, const std::uint8_t* mask, const std::uint8_t* target,
                               std::int32_t image_stride, std::int32_t mask_stride, std::int32_t rows,
                               std::int32_t columns);
TesselError tessel_draw_tip_darken_u8(std::uint8_t* image, const std::uint8_t* mask, const std::uint8_t* target,
                                      std::int32_t image_stride, std::int32_t mask_stride, std::int32_t rows,
                                      std::int32_t columns);
TesselError tessel_draw_tip_lighten_u8(std::uint8_t* image, const std::uint8_t* mask, const std::uint8_t* target,
                                       std::int32_t image_stride, std::int32_t mask_stride, std::int32_t rows,
                                       std::int32_t columns);
// strides: image stride low 32 bits, mask stride high; size: rows low, columns high.
TesselError tessel_draw_tip_color_u8(const std::uint8_t* grey_table, std::uint8_t* red, std::uint8_t* green,
                                     std::uint8_t* blue, const std::uint8_t* mask, const std::uint8_t* red_target,
                                     const std::uint8_t* green_target, const std::uint8_t* blue_target,
                                     std::uint64_t strides, std::uint64_t size);

// Retouch passes.
TesselError tessel_draw_get_blurred_u8(const std::uint8_t* source, std::uint8_t* destination,
                                       std::int32_t source_stride, std::int32_t destination_stride, std::int32_t rows,
                                       std::int32_t columns);
TesselError tessel_draw_get_sharpened_u8(const std::uint8_t* source, std::uint8_t* destination,
                                         std::int32_t source_stride, std::int32_t destination_stride,
                                         std::int32_t rows, std::int32_t columns);
TesselError tessel_draw_filter3x3_u8(const std::uint8_t* source, std::uint8_t* destination,
                                     std::int32_t source_stride, std::int32_t destination_stride, std::int32_t rows,
                                     std::int32_t columns, std::int32_t sharpen);
TesselError tessel_draw_blur_or_sharpen_band_u8(const std::uint8_t* rect_pixels, std::int32_t band_stride,
                                                std::int32_t band_rows, std::int32_t band_columns, TesselRect rect,
                                                std::int32_t sharpen, std::int32_t target_stride,
                                                std::int32_t target_offset, std::uint8_t* target);
TesselError tessel_draw_mix_bytes_u8(std::uint8_t* destination, const std::uint8_t* source,
                                     const std::uint8_t* smudge_map, std::int32_t length);
TesselError tessel_draw_smudge_band_u8(const std::uint8_t* rect_pixels, std::int32_t band_stride,
                                       std::int32_t rect_rows, std::int32_t rect_columns, std::int32_t buffer_stride,
                                       std::int32_t buffer_rows, std::int32_t offset, std::int32_t started,
                                       std::uint8_t finger_painting, const std::uint8_t* smudge_map,
                                       std::uint8_t* carry, std::uint8_t* target);

// Band dispatchers: the retouch pass of the tool, then the kernel of the mode.
// rect_pixels points at the rectangle's first pixel; rect is its place in the band.
TesselError tessel_draw_mark_band_u8(std::uint8_t* rect_pixels, std::int32_t band_stride, std::int32_t band_rows,
                                     std::int32_t band_columns, TesselRect rect, std::int32_t offset,
                                     std::int32_t tool_code, std::int32_t mode, std::int32_t mask_stride,
                                     std::int32_t mask_rows, std::int32_t smudge_started,
                                     std::uint8_t finger_painting, const std::uint8_t* smudge_map,
                                     const std::uint8_t* mask, std::uint8_t* carry, std::uint8_t* target);
TesselError tessel_draw_mark_rgb_u8(const std::uint8_t* grey_table, std::uint8_t* red, std::uint8_t* green,
                                    std::uint8_t* blue, std::int32_t band_stride, std::int32_t band_rows,
                                    std::int32_t band_columns, std::int32_t ignored, TesselRect rect,
                                    std::int32_t offset, std::int32_t tool_code, std::int32_t mode,
                                    std::int32_t mask_stride, std::int32_t mask_rows, std::int32_t smudge_started,
                                    std::uint8_t finger_painting, const std::uint8_t* smudge_map,
                                    const std::uint8_t* mask, std::uint8_t* carry, std::uint8_t* red_target,
                                    std::uint8_t* green_target, std::uint8_t* blue_target);

// Copies the tip mask and limits the rectangle at offset by the coverage.
TesselError tessel_draw_find_mask_u8(const std::uint8_t* mask, std::uint8_t* destination, std::int32_t columns,
                                     std::int32_t rows, std::int32_t offset, std::uint8_t* coverage,
                                     std::int32_t coverage_stride, std::int32_t rect_rows,
                                     std::int32_t rect_columns);
