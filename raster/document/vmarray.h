#pragma once
// Plane arrays: every plane of pixels in the engine (a document channel, a
// selection mask, a float plane, an undo copy) is a rectangular block of bytes
// laid out in 30720-byte pages of whole rows. The stride depends on the row
// length alone, so two arrays of equal rows and row bytes share one layout and
// can be duplicated with one block copy of rows * row_stride bytes.
//
// Halftone planes hold 1 bit per pixel, most significant bit first, a set bit
// black; a row of w pixels uses whole 16-bit words
// (tessel_image_document_logical_size(w, 1) bytes).
#include <cstdint>

#include "raster/document/bands.h"
#include "raster/document/conventions.h"

// Heap record, zero-filled at creation.
struct TesselVMArray {
  std::int32_t rows;             // >= 1
  std::int32_t row_bytes;        // bytes used in each row, 1..30720
  std::int32_t row_stride;       // 30720 / blocks_per_page
  std::int32_t blocks_per_page;  // rows that fill one page exactly
  std::int32_t interleave;       // >= 1; planes of a colour group that start here (kept, never used for addressing)
  std::uint8_t* data;            // rows * row_stride bytes, owned
};

// ---------------------------------------------------------------------------
// Creation and access
// ---------------------------------------------------------------------------

// Rows of row_bytes bytes that fill one page; 0 outside 1..30720.
std::int32_t tessel_vmarray_blocks_per_page_for_size(std::uint32_t row_bytes);
TesselError tessel_vmarray_create(std::int32_t rows, std::int32_t row_bytes, std::int32_t interleave,
                                  TesselVMArray** out);
// Frees data and record; null allowed; returns null for chaining.
TesselVMArray* tessel_vmarray_free(TesselVMArray* array);
// Releases a block that the engine handed to the caller.
void tessel_free_bytes(void* bytes);
std::uint8_t* tessel_vmarray_need_ptr(TesselVMArray* array, std::int32_t first_row, std::int32_t last_row);
void tessel_vmarray_done_with_ptr(TesselVMArray* array, std::int32_t first_row, std::int32_t last_row);
// Row bytes of a channel plane: for depth 1 ((cols + 15) >> 3) with the
// lowest bit cleared, otherwise cols.
std::int32_t tessel_image_document_logical_size(std::int32_t cols, std::int32_t depth);
TesselPlane tessel_vmarray_plane8(const TesselVMArray* array);

// ---------------------------------------------------------------------------
// Rectangles of 8-bit planes
// ---------------------------------------------------------------------------

int tessel_vmarray_rect_is_valid(const TesselVMArray* array, TesselPoint top_left, TesselPoint bottom_right);
TesselError tessel_vmarray_copy_u8_rect(const TesselVMArray* source, TesselVMArray* destination,
                                        TesselPoint top_left, TesselPoint bottom_right);
TesselError tessel_vmarray_copy_u8_rect_new(const TesselVMArray* source, TesselPoint top_left,
                                            TesselPoint bottom_right, std::int32_t interleave, TesselVMArray** out);
TesselError tessel_vmarray_set_u8_rect(TesselVMArray* array, TesselPoint top_left, TesselPoint bottom_right,
                                       std::int32_t value);
TesselError tessel_vmarray_move_u8_rect(const TesselVMArray* source, TesselVMArray* destination,
                                        TesselPoint source_top_left, TesselPoint source_bottom_right,
                                        TesselPoint destination_top_left, TesselPoint destination_bottom_right);
int tessel_vmarray_rect_has_byte_at_least(const TesselVMArray* array, TesselPoint top_left,
                                          TesselPoint bottom_right, std::uint32_t threshold);
// rect: two points, in and out.
TesselError tessel_vmarray_find_inner_bounds(const TesselVMArray* array, TesselPoint* rect);

// ---------------------------------------------------------------------------
// Whole planes
// ---------------------------------------------------------------------------

TesselError tessel_vmarray_copy_all_u8(const TesselVMArray* source, TesselVMArray* destination);
TesselError tessel_vmarray_copy_all_u8_new(const TesselVMArray* source, std::int32_t interleave,
                                           TesselVMArray** out);
// A null source succeeds with null (optional planes clone to null).
TesselError tessel_vmarray_clone(const TesselVMArray* source, TesselVMArray** out);
void tessel_vmarray_set_u8(TesselVMArray* array, std::int32_t value);
// Packs the rows without padding, top row first; size must be rows * row_bytes.
TesselError tessel_vmarray_copy_bytes(const TesselVMArray* array, std::uint8_t* buffer, std::int32_t size);
TesselError tessel_vmarray_flip_u8(const TesselVMArray* source, TesselVMArray* destination, int horizontal,
                                   bool vertical);
TesselError tessel_vmarray_flip_u8_new(const TesselVMArray* source, std::int32_t interleave, int horizontal,
                                       bool vertical, TesselVMArray** out);
// Destination row i is source column i (or row_bytes - 1 - i with
// reverse_columns) read top down, reversed afterwards with reverse_rows.
// reverse_rows alone is a quarter turn clockwise, reverse_columns alone one
// counter-clockwise.
TesselError tessel_vmarray_transpose_u8(const TesselVMArray* source, TesselVMArray* destination,
                                        bool reverse_rows, bool reverse_columns);
// The same with the destination rows spread over a host's threads.
TesselError tessel_vmarray_transpose_banded_u8(const TesselVMArray* source, TesselVMArray* destination,
                                               bool reverse_rows, bool reverse_columns,
                                               const TesselBandRunner* runner);

// ---------------------------------------------------------------------------
// Halftone (1-bit) planes
// ---------------------------------------------------------------------------

int tessel_halftone_bit_is_set(const TesselVMArray* array, std::int32_t row, std::int32_t column);
void tessel_halftone_set_bit(TesselVMArray* array, std::int32_t row, std::int32_t column, bool on);
TesselError tessel_vmarray_copy_halftone_rect(const TesselVMArray* source, TesselVMArray* destination,
                                              TesselPoint top_left, TesselPoint bottom_right,
                                              std::int32_t source_width);
TesselError tessel_vmarray_copy_halftone_rect_to_u8(const TesselVMArray* source, TesselVMArray* destination,
                                                    TesselPoint top_left, TesselPoint bottom_right,
                                                    std::int32_t source_width);
TesselError tessel_vmarray_transpose_halftone(const TesselVMArray* source, TesselVMArray* destination,
                                              std::int32_t source_height, std::int32_t source_width,
                                              bool reverse_rows, bool reverse_columns);
