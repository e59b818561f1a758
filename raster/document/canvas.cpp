/*
 * Changes the size of a document by building complete new planes first and putting them in place
 * only when all of them succeeded. The plain resize and crops fill a fresh document and let the
 * old one take it over. The undoable crop instead keeps a record with a second set of planes,
 * which redo and undo exchange with the document's own. The record's applied flag and stored sizes
 * decide which of the two may run next.
 */
#include "raster/document/canvas.h"

#include <cstring>

#include "raster/document/alloc.h"
#include "raster/document/geometry_rebuild.h"
#include "raster/document/vmarray.h"
#include "raster/selection/float_state.h"
#include "raster/selection/selection_commands.h"

namespace {

struct Span {
  std::int32_t from, to, length;  // read offset, write offset, overlap
};

// Placement 1 anchors at the start, 2 at the centre, and the remaining value at the end. Since n
// is the smaller length, neither offset is negative and at least one is 0. Growing 5 to 10 centred
// gives {0, 2, 5}, leaving 2 new places before and 3 after; shrinking 10 to 5 centred gives {2, 0,
// 5}.
Span place(std::int32_t placement, std::int32_t old_length, std::int32_t new_length) {
  const std::int32_t n = tessel_core_min_i32(old_length, new_length);
  if (placement == 1) return {0, 0, n};
  if (placement == 2) return {(old_length - n) / 2, (new_length - n) / 2, n};
  return {old_length - n, new_length - n, n};
}

inline std::uint8_t* row_of(const TesselVMArray* a, std::int32_t r) {
  return a->data + static_cast<std::ptrdiff_t>(a->row_stride) * r;
}

// Checks the planes against the document's own size, because the copies below take their offsets
// from d->rows and d->cols and would leave a smaller plane.
bool planes_match(const TesselImageDocument* d) {
  const std::int32_t bytes = tessel_image_document_logical_size(d->cols, d->depth);
  for (std::int32_t i = 0; i < d->channels; ++i) {
    const TesselVMArray* a = d->channel_arrays[i];
    if (!a || !a->data || a->rows != d->rows || a->row_bytes != bytes) return false;
  }
  return true;
}

// Fills the new plane and copies the overlap of old and new by the placement
// rule, in pixels (bits for a halftone plane).
TesselError copy_placed(const TesselVMArray* from, std::int32_t from_cols, TesselVMArray* to, std::int32_t to_cols,
                        std::int32_t depth, std::int32_t vertical, std::int32_t horizontal, std::uint8_t fill) {
  // The pixel widths are passed apart from the planes, since a plane knows only its row bytes;
  // both must agree before offsets in pixels can be used.
  if (!from || !to || !from->data || !to->data || from->rows <= 0 || to->rows <= 0 || from_cols <= 0 || to_cols <= 0 ||
      !tessel_resize_placement_is_valid(static_cast<std::uint32_t>(vertical)) ||
      !tessel_resize_placement_is_valid(static_cast<std::uint32_t>(horizontal)) ||
      from->row_bytes != tessel_image_document_logical_size(from_cols, depth) ||
      to->row_bytes != tessel_image_document_logical_size(to_cols, depth)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The whole plane is filled first and the overlap written over it, so the margins need no pass
  // of their own.
  tessel_vmarray_set_u8(to, fill);
  const Span v = place(vertical, from->rows, to->rows);
  const Span h = place(horizontal, from_cols, to_cols);
  for (std::int32_t i = 0; i < v.length; ++i) {
    if (depth == 1) {
      for (std::int32_t j = 0; j < h.length; ++j) {
        // Source and target columns can sit at different bit positions within their bytes, so
        // halftone pixels move one at a time.
        tessel_halftone_set_bit(to, v.to + i, h.to + j, tessel_halftone_bit_is_set(from, v.from + i, h.from + j) != 0);
      }
    } else {
      // One pixel is one byte here, so the pixel offsets and the length serve as byte counts.
      std::memcpy(row_of(to, v.to + i) + h.to, row_of(from, v.from + i) + h.from, static_cast<std::size_t>(h.length));
    }
  }
  return TESSEL_OK;
}

// The rectangle of a channel plane as a new plane of the channel's interleave.
TesselError copy_rect_plane(const TesselImageDocument* d, std::int32_t channel, TesselPoint tl, TesselPoint br,
                            TesselVMArray** out) {
  const TesselVMArray* from = d->channel_arrays[channel];
  const std::int32_t interleave = tessel_image_document_interleave(d, channel);
  if (d->depth != 1) return tessel_vmarray_copy_u8_rect_new(from, tl, br, interleave, out);
  *out = nullptr;
  TesselVMArray* made = nullptr;
  const std::int32_t width = tessel_point_h(br) - tessel_point_h(tl);
  // The new row length is worked out from the width in pixels, as halftone rows are packed.
  TesselError code = tessel_vmarray_create(tessel_rect_height(tl, br), tessel_image_document_logical_size(width, 1),
                                           interleave, &made);
  if (code != TESSEL_OK) return code;
  code = tessel_vmarray_copy_halftone_rect(from, made, tl, br, d->cols);
  if (code != TESSEL_OK) {
    tessel_vmarray_free(made);
    return code;
  }
  *out = made;
  return TESSEL_OK;
}

}  // namespace

// Null fill_values goes with a fill_count of 0 and fills every channel with 0; otherwise there
// must be one value per channel.
TesselError tessel_image_document_resize_canvas(TesselImageDocument* d, std::int32_t rows, std::int32_t cols,
                                                std::int32_t vertical_placement, std::int32_t horizontal_placement,
                                                const std::uint8_t* fill_values, std::int32_t fill_count) {
  if (!d || !tessel_image_document_valid_size(d) || rows < 1 || rows > TESSEL_MAX_SIDE || cols < 1 ||
      cols > TESSEL_MAX_SIDE || !tessel_resize_placement_is_valid(static_cast<std::uint32_t>(vertical_placement)) ||
      !tessel_resize_placement_is_valid(static_cast<std::uint32_t>(horizontal_placement)) ||
      (fill_values && fill_count != d->channels) || (!fill_values && fill_count != 0)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (d->depth != 8 && d->depth != 1) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // An unchanged size returns before the planes are checked or the selection is dropped.
  if (d->rows == rows && d->cols == cols) return TESSEL_OK;
  if (!planes_match(d)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Placed after the argument checks, so a rejected call keeps its selection.
  tessel_image_document_deselect(d);
  TesselImageDocument* fresh = nullptr;
  TesselError code = tessel_image_document_new_geometry_like(d, rows, cols, &fresh);
  if (code != TESSEL_OK) return code;
  // The first error ends the loop. The document's planes are only read here, so freeing the fresh
  // document is the whole cleanup.
  for (std::int32_t i = 0; i < d->channels && code == TESSEL_OK; ++i) {
    code = copy_placed(d->channel_arrays[i], d->cols, fresh->channel_arrays[i], cols, d->depth, vertical_placement,
                       horizontal_placement, fill_values ? fill_values[i] : 0);
  }
  if (code != TESSEL_OK) {
    tessel_image_document_free(fresh);
    return code;
  }
  tessel_image_document_take_over(d, fresh);
  return TESSEL_OK;
}

// The new size is the difference of the corners: columns 10 to 50 give a width of 40. An empty
// rectangle is refused, since a document needs at least one row and one column.
TesselError tessel_image_document_crop_to_rect(TesselImageDocument* d, TesselPoint top_left,
                                               TesselPoint bottom_right) {
  if (!d || !tessel_image_document_valid_size(d) || !tessel_rect_is_valid_for_document(top_left, bottom_right, d) ||
      tessel_rect_is_empty(top_left, bottom_right) || !planes_match(d)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t rows = tessel_rect_height(top_left, bottom_right);
  const std::int32_t cols = tessel_point_h(bottom_right) - tessel_point_h(top_left);
  TesselImageDocument* fresh = nullptr;
  TesselError code = tessel_image_document_new_geometry_like(d, rows, cols, &fresh);
  if (code != TESSEL_OK) return code;
  for (std::int32_t i = 0; i < d->channels && code == TESSEL_OK; ++i) {
    // The fresh planes already have the cropped size, so the rectangle is copied into them; the
    // halftone copy also needs the source width in pixels.
    code = d->depth == 1 ? tessel_vmarray_copy_halftone_rect(d->channel_arrays[i], fresh->channel_arrays[i], top_left,
                                                             bottom_right, d->cols)
                         : tessel_vmarray_copy_u8_rect(d->channel_arrays[i], fresh->channel_arrays[i], top_left,
                                                       bottom_right);
  }
  if (code != TESSEL_OK) {
    tessel_image_document_free(fresh);
    return code;
  }
  tessel_image_document_take_over(d, fresh);
  return TESSEL_OK;
}

// Only the two corners of the selection count here; a selection mask is not consulted, whereas the
// undoable command refuses one.
TesselError tessel_image_document_crop_to_selection(TesselImageDocument* d) {
  if (!tessel_image_document_has_selection(d)) return TESSEL_ERROR_INVALID_ARGUMENT;
  return tessel_image_document_crop_to_rect(d, d->selection_top_left, d->selection_bottom_right);
}

// ---------------------------------------------------------------------------
// The crop command
// ---------------------------------------------------------------------------

namespace {

// Takes a bare plane array so that the same test serves the document's planes and those held in a
// record.
bool planes_have_size(TesselVMArray* const* planes, std::int32_t count, std::int32_t rows, std::int32_t cols,
                      std::int32_t depth) {
  const std::int32_t bytes = tessel_image_document_logical_size(cols, depth);
  for (std::int32_t i = 0; i < count; ++i) {
    if (!planes[i] || !planes[i]->data || planes[i]->rows != rows || planes[i]->row_bytes != bytes) return false;
  }
  return true;
}

// The record still fits its document, with the document at (rows, cols) and
// the record's planes at (other_rows, other_cols).
bool command_fits(const TesselCropCommand* c, std::int32_t applied, std::int32_t rows, std::int32_t cols,
                  std::int32_t other_rows, std::int32_t other_cols) {
  const TesselImageDocument* d = c->document;
  // The applied flag must match the direction, which rejects a second redo or a second undo in a
  // row. Depth, mode, channel count and size must also be as recorded, because exchanging planes
  // after another edit would leave the document's fields and planes in disagreement.
  if (!d || !tessel_image_document_valid_size(d) || c->applied != applied || c->channels < 1 ||
      c->channels > TESSEL_MAX_CHANNELS || d->depth != c->depth || d->channels != c->channels || d->mode != c->mode ||
      d->rows != rows || d->cols != cols) {
    return false;
  }
  return planes_have_size(d->channel_arrays, d->channels, rows, cols, d->depth) &&
         planes_have_size(c->planes, c->channels, other_rows, other_cols, c->depth);
}

// Swaps pointers only, so it cannot fail and copies no pixels. Ownership moves with the pointers,
// and a second call restores the first state, which is why redo and undo share it.
void exchange_planes(TesselCropCommand* c) {
  for (std::int32_t i = 0; i < c->channels; ++i) {
    TesselVMArray* t = c->document->channel_arrays[i];
    c->document->channel_arrays[i] = c->planes[i];
    c->planes[i] = t;
  }
}

}  // namespace

// Builds the record in its not yet applied state, with the cropped planes inside, and then lets
// redo put it into effect. Until that step the document is unchanged.
TesselError tessel_image_document_perform_crop_command(TesselImageDocument* d, TesselCropCommand** out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  if (!d || !tessel_image_document_valid_size(d) || !tessel_image_document_has_selection(d) || d->selection_mask ||
      !tessel_rect_is_valid_for_document(d->selection_top_left, d->selection_bottom_right, d) ||
      tessel_rect_is_empty(d->selection_top_left, d->selection_bottom_right) || !planes_match(d)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Redo drops the selection, so the corners are kept in the record for undo to select again.
  const TesselPoint tl = d->selection_top_left, br = d->selection_bottom_right;
  const std::int32_t rows = tessel_rect_height(tl, br);
  const std::int32_t cols = tessel_point_h(br) - tessel_point_h(tl);
  // A selection as large as the document would remove nothing, so no record is made for it.
  if (rows == d->rows && cols == d->cols) return TESSEL_ERROR_INVALID_ARGUMENT;
  auto* c = tessel_mem_new_zeroed<TesselCropCommand>();
  if (!c) return TESSEL_ERROR_ALLOCATION_FAILED;
  *c = TesselCropCommand{d, tl, br, d->rows, d->cols, rows, cols, d->depth, d->channels, d->mode, 0, {}};
  for (std::int32_t i = 0; i < d->channels; ++i) {
    const TesselError code = copy_rect_plane(d, i, tl, br, &c->planes[i]);
    if (code != TESSEL_OK) {
      // Planes not yet made are null in the record, so the same release works after a failure at
      // any channel.
      tessel_crop_command_free(c);
      return code;
    }
  }
  if (tessel_crop_command_redo(c) != TESSEL_OK) {
    tessel_crop_command_free(c);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *out = c;
  return TESSEL_OK;
}

// Expects the document at the old size and the record's planes at the new one. Everything is
// checked before the first change, so a refusal leaves both as they were.
TesselError tessel_crop_command_redo(TesselCropCommand* c) {
  if (!c || !command_fits(c, 0, c->old_rows, c->old_cols, c->new_rows, c->new_cols)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  TesselImageDocument* d = c->document;
  tessel_image_document_deselect(d);
  d->rows = c->new_rows;
  d->cols = c->new_cols;
  exchange_planes(c);
  d->dirty = 1;
  c->applied = 1;
  return TESSEL_OK;
}

// The mirror of redo: the document must have the new size and the record must hold the old planes.
TesselError tessel_crop_command_undo(TesselCropCommand* c) {
  if (!c || !command_fits(c, 1, c->new_rows, c->new_cols, c->old_rows, c->old_cols)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  TesselImageDocument* d = c->document;
  tessel_image_document_deselect(d);
  d->rows = c->old_rows;
  d->cols = c->old_cols;
  exchange_planes(c);
  d->dirty = 1;
  c->applied = 0;
  // The old planes and size are already back at this point, so an error from here concerns the
  // selection alone.
  return tessel_image_document_select_rect(d, c->selection_top_left, c->selection_bottom_right);
}

// Frees the set of planes not in use: the full ones while the crop is in effect, the cropped ones
// after an undo. The document itself is not touched.
void tessel_crop_command_free(TesselCropCommand* c) {
  if (!c) return;
  tessel_vmarray_free_all_channel_buffers(c->planes);
  tessel_mem_free(c);
}
