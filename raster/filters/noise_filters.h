/*
 * Declares five pixel filters at up to three levels: helpers that work on a run of values or a
 * single row, filters that go from a source plane to a destination plane inside a rectangle, and
 * entry points that take a whole document. The rectangle is passed down as a top-left and a
 * bottom-right point. The noise helpers and the noise plane filter share one generator state
 * through a pointer, while the document entry points start from a seed passed by value.
 */
#pragma once
// Add noise, mosaic, offset, diffuse and select fringe. Noise and diffuse
// draw on the minimal-standard generator (multiplier 16807, modulus
// 2^31 - 1; states 0 and 1 act as 1) and reuse one buffer of values a few
// thousand entries longer than a row at a random offset per row.
#include <cstdint>

#include "raster/document/conventions.h"

// Used through pointers alone here, so callers of the plane filters need not see the document's
// definition.
struct TesselImageDocument;

inline constexpr std::int32_t TESSEL_OFFSET_SET_TO_BACKGROUND = 0;
inline constexpr std::int32_t TESSEL_OFFSET_REPEAT_EDGE = 1;
inline constexpr std::int32_t TESSEL_OFFSET_WRAP_AROUND = 2;

inline constexpr std::int32_t TESSEL_DIFFUSE_NORMAL = 0;
inline constexpr std::int32_t TESSEL_DIFFUSE_DARKEN_ONLY = 1;
inline constexpr std::int32_t TESSEL_DIFFUSE_LIGHTEN_ONLY = 2;

// One step of the generator; returns the new state.
std::uint32_t tessel_random_step(std::uint32_t state);

// The state is passed by pointer so that one sequence can run on over several calls; a caller that
// reset it between planes would start the same sequence again.
TesselError tessel_make_uniform_noise_i16(std::int16_t* values, std::int32_t amount, std::int32_t count,
                                          std::uint32_t* state);
TesselError tessel_make_gaussian_noise_i16(std::int16_t* values, std::int32_t amount, std::int32_t count,
                                           std::uint32_t* state);
// The noise values are signed and wider than a sample, so they can darken as well as lighten.
void tessel_do_add_noise_u8(const std::uint8_t* source, std::uint8_t* out, const std::int16_t* noise,
                            std::int32_t width);
TesselError tessel_add_noise_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                       TesselPoint bottom_right, std::int32_t amount, int gaussian,
                                       std::uint32_t* state);
// The seed is a plain value, so the caller's copy does not change and a further call with it
// starts from the same point.
TesselError tessel_image_document_apply_add_noise_filter(TesselImageDocument* document, TesselPoint top_left,
                                                         TesselPoint bottom_right, std::int32_t amount, int gaussian,
                                                         std::uint32_t seed);

std::uint8_t* tessel_do_mosaic_row_u8(std::uint8_t* row, std::int32_t cell, std::int32_t width);
TesselError tessel_mosaic_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                    TesselPoint bottom_right, std::int32_t cell);
TesselError tessel_image_document_apply_mosaic_filter(TesselImageDocument* document, TesselPoint top_left,
                                                      TesselPoint bottom_right, std::int32_t cell);

// A plane takes one fill byte; the document form below takes an array of them with its count
// instead.
TesselError tessel_offset_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                    TesselPoint bottom_right, std::int32_t vertical, std::int32_t horizontal,
                                    std::int32_t mode, std::uint8_t fill);
TesselError tessel_image_document_apply_offset_filter(TesselImageDocument* document, TesselPoint top_left,
                                                      TesselPoint bottom_right, std::int32_t vertical,
                                                      std::int32_t horizontal, std::int32_t mode,
                                                      const std::uint8_t* fills, std::int32_t fill_count);

TesselError tessel_make_diffuse_noise_u8(std::uint8_t* codes, std::int32_t count, std::uint32_t* state);
TesselError tessel_diffuse_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                     TesselPoint bottom_right, std::int32_t mode, std::uint32_t seed);
TesselError tessel_image_document_apply_diffuse_filter(TesselImageDocument* document, TesselPoint top_left,
                                                       TesselPoint bottom_right, std::int32_t mode,
                                                       std::uint32_t seed);

TesselError tessel_select_fringe_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                           TesselPoint bottom_right, int both_sides);
