#pragma once
// Adaptive palettes for the conversion to indexed colour: a median-cut
// palette over a 5-bit colour histogram (for no dithering and for error
// diffusion), and for pattern dithering a grid palette holding exactly the
// grid colours an ordered dither of the image uses at the finest grid that
// fits. Pixels inside the selection rectangle weigh more in the histogram.
// Median cut runs serially in box creation order.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselImageDocument;

TesselError tessel_image_document_convert_rgb_to_indexed_adaptive_none_depth(TesselImageDocument* doc,
                                                                             std::int32_t depth);
TesselError tessel_image_document_convert_rgb_to_indexed_adaptive_diffusion_depth(TesselImageDocument* doc,
                                                                                  std::int32_t depth);
TesselError tessel_image_document_convert_rgb_to_indexed_adaptive_pattern_depth(TesselImageDocument* doc,
                                                                                std::int32_t depth);
// histogram: 32768 counters.
TesselError tessel_do_5bit_histogram_u8(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                        std::uint32_t* histogram, std::uint32_t weight, std::int32_t count);
// Adds the cells of the box (inclusive level bounds) to the three marginal sums.
TesselError tessel_do_project_hist_u32(std::int32_t r0, std::int32_t r1, std::int32_t g0, std::int32_t g1,
                                       std::int32_t b0, std::int32_t b1, std::uint32_t* red_sums,
                                       std::uint32_t* green_sums, std::uint32_t* blue_sums,
                                       const std::uint32_t* histogram);
// The median-cut palette (planar, 768 bytes).
TesselError tessel_make_adaptive_palette(const TesselImageDocument* doc, std::int32_t depth, std::uint8_t* palette);
