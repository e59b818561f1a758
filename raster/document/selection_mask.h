#pragma once
// Selection mask planes: 8-bit plane arrays in which 0 is unselected, 255
// fully selected and values between partly selected. Fills, copies and moves
// of rectangles, union and intersection with a second mask, saturating
// subtraction, inversion, thresholding, solid-value and bounds tests, and the
// taxi-cab (city-block) spread.
#include <cstdint>

#include "raster/document/conventions.h"
#include "raster/document/vmarray.h"

// ---------------------------------------------------------------------------
// Tests
// ---------------------------------------------------------------------------

// Mode 3, more than 2 channels, and planes 0, 1, 2 each match the document.
int tessel_selection_uses_rgb(const TesselImageDocument* document);
// At least one channel and plane 0 matches the document.
int tessel_selection_uses_single_channel(const TesselImageDocument* document);
int tessel_selection_mask_mode_is_valid(std::uint32_t mode);
std::int32_t tessel_selection_rect_width(TesselPoint top_left, TesselPoint bottom_right);
std::int32_t tessel_selection_rect_height(TesselPoint top_left, TesselPoint bottom_right);
int tessel_selection_rect_is_valid_for_document(TesselPoint top_left, TesselPoint bottom_right,
                                                const TesselImageDocument* document);
int tessel_selection_vmarray_rect_is_valid(const TesselVMArray* plane, TesselPoint top_left,
                                           TesselPoint bottom_right);
// The plane exists with data, has the document's rows and at least its cols as row bytes.
int tessel_selection_vmarray_matches_document(const TesselVMArray* plane, const TesselImageDocument* document);
int tessel_selection_vmarray_rect_is_solid_value(const TesselVMArray* plane, TesselPoint top_left,
                                                 TesselPoint bottom_right, std::uint32_t value);
int tessel_selection_vmarray_rect_has_byte_at_least(const TesselVMArray* plane, TesselPoint top_left,
                                                    TesselPoint bottom_right, std::uint32_t threshold);
// rect: two points, in and out.
TesselError tessel_selection_vmarray_find_inner_bounds(const TesselVMArray* plane, TesselPoint* rect);

// ---------------------------------------------------------------------------
// Changes: -1 without writing when a rectangle is not valid or a required
// plane or its data is missing, else 0.
// ---------------------------------------------------------------------------

void tessel_selection_vmarray_set_u8(TesselVMArray* plane, std::int32_t value);
TesselError tessel_selection_vmarray_set_u8_rect(TesselVMArray* plane, TesselPoint top_left,
                                                 TesselPoint bottom_right, std::int32_t value);
TesselError tessel_selection_vmarray_set_outside_rect(TesselVMArray* plane, TesselPoint top_left,
                                                      TesselPoint bottom_right, std::int32_t value);
TesselError tessel_selection_vmarray_invert_rect(TesselVMArray* plane, TesselPoint top_left,
                                                 TesselPoint bottom_right);
// Bytes below threshold become 255, the others 0.
TesselError tessel_selection_vmarray_map_rect_inverse_threshold(TesselVMArray* plane, TesselPoint top_left,
                                                                TesselPoint bottom_right, std::uint32_t threshold);
// The other mask has exactly the rectangle's size; each byte becomes the
// larger (union) or the smaller (intersection) of the two.
TesselError tessel_selection_vmarray_combine_existing_selection(TesselVMArray* plane, TesselPoint top_left,
                                                                TesselPoint bottom_right,
                                                                const TesselVMArray* other, bool union_);
// Each byte of the rectangle becomes max(0, byte - other byte).
TesselError tessel_selection_vmarray_subtract_u8_rect(TesselVMArray* plane, const TesselVMArray* other,
                                                      TesselPoint top_left, TesselPoint bottom_right);
TesselError tessel_selection_vmarray_move_u8_rect(const TesselVMArray* source, TesselVMArray* destination,
                                                  TesselPoint source_top_left, TesselPoint source_bottom_right,
                                                  TesselPoint destination_top_left,
                                                  TesselPoint destination_bottom_right);
TesselError tessel_selection_vmarray_copy_u8_rect_new(const TesselVMArray* source, TesselPoint top_left,
                                                      TesselPoint bottom_right, std::int32_t interleave,
                                                      TesselVMArray** out);
TesselError tessel_selection_vmarray_clone(const TesselVMArray* plane, TesselVMArray** out);
// Every byte of the rectangle becomes the largest (v - step * d) over the
// bytes v of the rectangle at city-block distance d, never below 0 nor below
// itself. -1 for step 0 or an invalid rectangle, -2 when the work row cannot
// be allocated.
TesselError tessel_selection_vmarray_find_taxi_cab(TesselVMArray* plane, TesselPoint top_left,
                                                   TesselPoint bottom_right, std::uint32_t step);
