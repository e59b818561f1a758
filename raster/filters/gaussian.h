#pragma once
// Gaussian blur (an exact separable kernel for radii up to 2 pixels, summed
// box passes above), high pass and unsharp mask. Radii are tenths of a pixel.
#include <cstdint>

#include "raster/document/bands.h"
#include "raster/document/conventions.h"

struct TesselImageDocument;

// rect: two points (top_left, bottom_right), in and out: replaced by the
// rectangle grown by (radius + 1) >> 1, clamped to the plane.
TesselError tessel_gaussian_filter_u8(TesselPlane plane, TesselPoint* rect, std::int32_t radius,
                                      std::int32_t method, std::int32_t progress);
// The same blur with its rows spread over a host's threads: the same bytes
// for every band count (bands read the plane before any of them writes it).
TesselError tessel_gaussian_filter_banded_u8(TesselPlane plane, TesselPoint* rect, std::int32_t radius,
                                             std::int32_t method, const TesselBandRunner* runner);
TesselError tessel_weighted_filter_u8(TesselPlane plane, TesselPoint top_left, TesselPoint bottom_right,
                                      std::int32_t half_width, std::int32_t radius, std::int32_t progress);
TesselError tessel_weighted_filter_row_u8(TesselPlane plane, TesselPoint top_left, TesselPoint bottom_right,
                                          std::int32_t source_row, std::uint8_t* line, std::uint8_t* out,
                                          std::int32_t half_width, const std::uint16_t* weights,
                                          std::int32_t progress);
const std::uint8_t* tessel_do_weighted_filter_u8(const std::uint8_t* in, std::uint8_t* out, std::int32_t step,
                                                 std::int32_t count, std::int32_t half_width,
                                                 const std::uint16_t* weights);
// The weights of the exact kernel for a radius, trimmed of zero ends: fills
// up to 21 weights and the trimmed half-width (0: the blur changes nothing).
TesselError tessel_gaussian_weights(std::int32_t half_width, std::int32_t radius, std::uint16_t* weights,
                                    std::int32_t* trimmed_half_width);
// The box radii the variance budget gives (at most six); returns their count.
std::int32_t tessel_gaussian_box_radii(std::int32_t radius, std::int32_t method, std::int32_t* radii);

TesselError tessel_image_document_apply_gaussian_filter(TesselImageDocument* document, TesselPoint* rect,
                                                        std::int32_t radius, std::int32_t method,
                                                        std::int32_t progress);
// Blurs every channel straight from the document into one temporary each
// and writes them back when all succeeded.
TesselError tessel_image_document_apply_gaussian_filter_banded(TesselImageDocument* document, TesselPoint* rect,
                                                               std::int32_t radius, std::int32_t method,
                                                               const TesselBandRunner* runner);
TesselError tessel_gaussian_blur_copy_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                         TesselPoint bottom_right, std::int32_t radius);
TesselError tessel_high_pass_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                       TesselPoint bottom_right, std::int32_t radius);
TesselError tessel_unsharp_mask_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                          TesselPoint bottom_right, std::int32_t amount, std::int32_t radius);
TesselError tessel_high_pass_filter_banded_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                              TesselPoint bottom_right, std::int32_t radius,
                                              const TesselBandRunner* runner);
TesselError tessel_unsharp_mask_filter_banded_u8(TesselPlane source, TesselPlane destination,
                                                 TesselPoint top_left, TesselPoint bottom_right,
                                                 std::int32_t amount, std::int32_t radius,
                                                 const TesselBandRunner* runner);
void tessel_do_high_pass_line_u8(const std::uint8_t* source, std::uint8_t* io, std::int32_t width);
void tessel_do_unsharp_mask_line_u8(const std::uint8_t* source, std::uint8_t* io, std::int32_t amount,
                                    std::int32_t width);
TesselError tessel_image_document_apply_high_pass_filter(TesselImageDocument* document, TesselPoint top_left,
                                                         TesselPoint bottom_right, std::int32_t radius);
TesselError tessel_image_document_apply_unsharp_mask_filter(TesselImageDocument* document, TesselPoint top_left,
                                                            TesselPoint bottom_right, std::int32_t amount,
                                                            std::int32_t radius);
TesselError tessel_image_document_apply_high_pass_or_unsharp_filter(TesselImageDocument* document,
                                                                    TesselPoint top_left, TesselPoint bottom_right,
                                                                    std::int32_t amount, std::int32_t radius,
                                                                    int unsharp);
