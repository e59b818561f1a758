/*
 * Tests and edits selection masks held as planes of one byte per pixel. Part of the code passes
 * straight through to the shared rectangle and plane routines; the rest checks its rectangle,
 * turns it into row and column bounds, and runs a row kernel over those rows. The editing calls
 * change the plane in place, and they make their checks before the first write, so a refused call
 * leaves the mask as it was. Combining and subtracting take a second mask that covers just the
 * rectangle, with its first byte at the rectangle's top left.
 */
#include "raster/document/selection_mask.h"

#include "raster/document/alloc.h"
#include "raster/document/format_services.h"
#include "raster/document/image_document.h"
#include "raster/document/plane_kernels.h"

namespace {

// Bounds are half-open: bottom and right lie one past the last row and column, so left 10 and
// right 14 make a width of 4. A right below left would wrap to a huge size_t, so rectangles are
// validated before width is used.
struct Span {
  std::int32_t top, left, bottom, right;
  std::size_t width() const { return static_cast<std::size_t>(right - left); }
};

inline Span span_of(TesselPoint top_left, TesselPoint bottom_right) {
  return {tessel_point_v(top_left), tessel_point_h(top_left), tessel_point_v(bottom_right),
          tessel_point_h(bottom_right)};
}

inline std::uint8_t* row_ptr(const TesselVMArray* a, std::int32_t row) {
  return a->data + static_cast<std::ptrdiff_t>(a->row_stride) * row;
}

// The other mask of a combine or subtract: exactly the rectangle's size.
inline bool fits_rect(const TesselVMArray* other, const Span& s) {
  return other && other->data && other->rows == s.bottom - s.top && other->row_bytes == s.right - s.left;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tests
// ---------------------------------------------------------------------------

int tessel_selection_vmarray_matches_document(const TesselVMArray* plane, const TesselImageDocument* document) {
  // The row count must be equal, but rows may be wider than the document. At least one byte per
  // column is needed, so a packed plane with 13 bytes for 100 columns does not match.
  return (plane && plane->data && document && plane->rows == document->rows && plane->row_bytes >= document->cols)
             ? 1
             : 0;
}

int tessel_selection_uses_rgb(const TesselImageDocument* d) {
  // The channel count is tested first because the loop reads three entries. Channels after the
  // third are not looked at.
  if (!d || d->mode != TESSEL_MODE_RGB || d->channels <= 2) return 0;
  for (int i = 0; i < 3; ++i) {
    if (!tessel_selection_vmarray_matches_document(d->channel_arrays[i], d)) return 0;
  }
  return 1;
}

int tessel_selection_uses_single_channel(const TesselImageDocument* d) {
  // The mode is not tested, so an RGB document with a matching first plane passes as well; a
  // caller that treats the two kinds differently has to ask tessel_selection_uses_rgb too.
  return (d && d->channels >= 1 && tessel_selection_vmarray_matches_document(d->channel_arrays[0], d)) ? 1 : 0;
}

int tessel_selection_mask_mode_is_valid(std::uint32_t mode) { return mode <= 3 ? 1 : 0; }

std::int32_t tessel_selection_rect_width(TesselPoint top_left, TesselPoint bottom_right) {
  return tessel_rect_width(top_left, bottom_right);
}

std::int32_t tessel_selection_rect_height(TesselPoint top_left, TesselPoint bottom_right) {
  return tessel_rect_height(top_left, bottom_right);
}

int tessel_selection_rect_is_valid_for_document(TesselPoint top_left, TesselPoint bottom_right,
                                                const TesselImageDocument* document) {
  return tessel_rect_is_valid_for_document(top_left, bottom_right, document);
}

int tessel_selection_vmarray_rect_is_valid(const TesselVMArray* plane, TesselPoint top_left,
                                           TesselPoint bottom_right) {
  return tessel_vmarray_rect_is_valid(plane, top_left, bottom_right);
}

int tessel_selection_vmarray_rect_is_solid_value(const TesselVMArray* plane, TesselPoint top_left,
                                                 TesselPoint bottom_right, std::uint32_t value) {
  // An empty rectangle is answered with 0 here; otherwise the loops would find no mismatch and
  // report it as solid.
  if (!tessel_vmarray_rect_is_valid(plane, top_left, bottom_right) || tessel_rect_is_empty(top_left, bottom_right) ||
      value > 255) {
    return 0;
  }
  const Span s = span_of(top_left, bottom_right);
  for (std::int32_t r = s.top; r < s.bottom; ++r) {
    const std::uint8_t* p = row_ptr(plane, r);
    for (std::int32_t c = s.left; c < s.right; ++c) {
      if (p[c] != value) return 0;
    }
  }
  return 1;
}

int tessel_selection_vmarray_rect_has_byte_at_least(const TesselVMArray* plane, TesselPoint top_left,
                                                    TesselPoint bottom_right, std::uint32_t threshold) {
  return tessel_vmarray_rect_has_byte_at_least(plane, top_left, bottom_right, threshold);
}

TesselError tessel_selection_vmarray_find_inner_bounds(const TesselVMArray* plane, TesselPoint* rect) {
  return tessel_vmarray_find_inner_bounds(plane, rect);
}

// ---------------------------------------------------------------------------
// Changes
// ---------------------------------------------------------------------------

void tessel_selection_vmarray_set_u8(TesselVMArray* plane, std::int32_t value) { tessel_vmarray_set_u8(plane, value); }

TesselError tessel_selection_vmarray_set_u8_rect(TesselVMArray* plane, TesselPoint top_left,
                                                 TesselPoint bottom_right, std::int32_t value) {
  return tessel_vmarray_set_u8_rect(plane, top_left, bottom_right, value);
}

TesselError tessel_selection_vmarray_set_outside_rect(TesselVMArray* plane, TesselPoint top_left,
                                                      TesselPoint bottom_right, std::int32_t value) {
  if (!tessel_vmarray_rect_is_valid(plane, top_left, bottom_right)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const Span s = span_of(top_left, bottom_right);
  const TesselPlaneKernels* k = tessel_plane_kernels();
  // Only the low byte of value is kept, so 256 fills with 0 and -1 with 255.
  const auto v = static_cast<std::uint8_t>(value);
  const std::size_t row_bytes = static_cast<std::size_t>(plane->row_bytes);
  for (std::int32_t r = 0; r < plane->rows; ++r) {
    std::uint8_t* p = row_ptr(plane, r);
    if (r < s.top || r >= s.bottom) {
      k->fill(p, v, row_bytes);
    } else {
      // Rows that cross the rectangle are filled in two parts around it. With 100 bytes a row,
      // left 20 and right 50, that is 20 bytes before and 50 after. The second part runs to
      // row_bytes, so bytes beyond the document's last column are set too. When left equals right
      // the two parts cover the complete row.
      k->fill(p, v, static_cast<std::size_t>(s.left));
      k->fill(p + s.right, v, row_bytes - static_cast<std::size_t>(s.right));
    }
  }
  return TESSEL_OK;
}

TesselError tessel_selection_vmarray_invert_rect(TesselVMArray* plane, TesselPoint top_left,
                                                 TesselPoint bottom_right) {
  if (!tessel_vmarray_rect_is_valid(plane, top_left, bottom_right)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const Span s = span_of(top_left, bottom_right);
  const TesselPlaneKernels* k = tessel_plane_kernels();
  // Each row starts at the left bound and covers just the width, so bytes on both sides of the
  // rectangle keep their values.
  for (std::int32_t r = s.top; r < s.bottom; ++r) k->invert(row_ptr(plane, r) + s.left, s.width());
  return TESSEL_OK;
}

TesselError tessel_selection_vmarray_map_rect_inverse_threshold(TesselVMArray* plane, TesselPoint top_left,
                                                                TesselPoint bottom_right, std::uint32_t threshold) {
  if (!tessel_vmarray_rect_is_valid(plane, top_left, bottom_right)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const Span s = span_of(top_left, bottom_right);
  const TesselPlaneKernels* k = tessel_plane_kernels();
  for (std::int32_t r = s.top; r < s.bottom; ++r) k->inverse_threshold(row_ptr(plane, r) + s.left, s.width(), threshold);
  return TESSEL_OK;
}

TesselError tessel_selection_vmarray_combine_existing_selection(TesselVMArray* plane, TesselPoint top_left,
                                                                TesselPoint bottom_right,
                                                                const TesselVMArray* other, bool union_) {
  if (!tessel_vmarray_rect_is_valid(plane, top_left, bottom_right)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const Span s = span_of(top_left, bottom_right);
  // The kernels get one width for both masks, so the other one must have exactly the rectangle's
  // size or the row lookups below would leave it.
  if (!fits_rect(other, s)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselPlaneKernels* k = tessel_plane_kernels();
  for (std::int32_t r = s.top; r < s.bottom; ++r) {
    std::uint8_t* p = row_ptr(plane, r) + s.left;
    // The other mask counts its rows from the rectangle's top: with top 40, row 42 of the plane
    // pairs with row 2.
    const std::uint8_t* q = row_ptr(other, r - s.top);
    // A union keeps the larger of two bytes and an intersection the smaller, so 100 and 200 give
    // 200 or 100 and soft edges survive. Bytes outside the rectangle are not changed in either
    // case; an intersection that should clear them also needs
    // tessel_selection_vmarray_set_outside_rect.
    if (union_) {
      k->max_into(p, q, s.width());
    } else {
      k->min_into(p, q, s.width());
    }
  }
  return TESSEL_OK;
}

TesselError tessel_selection_vmarray_subtract_u8_rect(TesselVMArray* plane, const TesselVMArray* other,
                                                      TesselPoint top_left, TesselPoint bottom_right) {
  if (!tessel_vmarray_rect_is_valid(plane, top_left, bottom_right)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const Span s = span_of(top_left, bottom_right);
  if (!fits_rect(other, s)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselPlaneKernels* k = tessel_plane_kernels();
  // The plane is offset by the rectangle's left and top, while the other mask is read from its own
  // first row and column.
  for (std::int32_t r = s.top; r < s.bottom; ++r) k->subtract_into(row_ptr(plane, r) + s.left, row_ptr(other, r - s.top), s.width());
  return TESSEL_OK;
}

TesselError tessel_selection_vmarray_move_u8_rect(const TesselVMArray* source, TesselVMArray* destination,
                                                  TesselPoint source_top_left, TesselPoint source_bottom_right,
                                                  TesselPoint destination_top_left,
                                                  TesselPoint destination_bottom_right) {
  return tessel_vmarray_move_u8_rect(source, destination, source_top_left, source_bottom_right, destination_top_left,
                                     destination_bottom_right);
}

TesselError tessel_selection_vmarray_copy_u8_rect_new(const TesselVMArray* source, TesselPoint top_left,
                                                      TesselPoint bottom_right, std::int32_t interleave,
                                                      TesselVMArray** out) {
  return tessel_vmarray_copy_u8_rect_new(source, top_left, bottom_right, interleave, out);
}

TesselError tessel_selection_vmarray_clone(const TesselVMArray* plane, TesselVMArray** out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  // The output has already been set to null at this point, so a refused plane cannot leave a stale
  // pointer with the caller.
  if (!plane || !plane->data || plane->rows <= 0 || plane->row_bytes <= 0 || plane->interleave <= 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return tessel_vmarray_copy_all_u8_new(plane, plane->interleave, out);
}

TesselError tessel_selection_vmarray_find_taxi_cab(TesselVMArray* plane, TesselPoint top_left,
                                                   TesselPoint bottom_right, std::uint32_t step) {
  if (step == 0 || !tessel_vmarray_rect_is_valid(plane, top_left, bottom_right)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // An empty rectangle is a success with nothing to do, and leaving here avoids asking for a
  // buffer of zero bytes.
  if (tessel_rect_is_empty(top_left, bottom_right)) return TESSEL_OK;
  const Span s = span_of(top_left, bottom_right);
  const std::size_t w = s.width();
  // One byte per column, holding what a row hands on to the next. It starts at zero, so nothing
  // enters the top row from above the rectangle.
  auto* carry = static_cast<std::uint8_t*>(tessel_mem_calloc(1, w));
  if (!carry) return TESSEL_ERROR_ALLOCATION_FAILED;
  const TesselPlaneKernels* k = tessel_plane_kernels();
  // Every value first spreads along its own row, then is carried down and,
  // on the way back, up, column by column.
  for (std::int32_t r = s.top; r < s.bottom; ++r) {
    std::uint8_t* p = row_ptr(plane, r) + s.left;
    // Both sideways passes have to finish before the carry, so that the next row receives values
    // already spread along this one. Since values move only along rows and columns, a diagonal
    // neighbour is two steps away.
    k->spread_left_to_right(p, w, step);
    k->spread_right_to_left(p, w, step);
    k->spread_carry(p, carry, w, step);
  }
  // The way up starts at the second-last row, because carry still holds the state left by the last
  // one. It must not be cleared between the loops. A rectangle of one row skips this loop, as
  // bottom - 2 is then above top.
  for (std::int32_t r = s.bottom - 2; r >= s.top; --r) k->spread_carry(row_ptr(plane, r) + s.left, carry, w, step);
  tessel_mem_free(carry);
  return TESSEL_OK;
}
