/*
 * Maps 8-bit documents through an RGB table, either directly or with a record for undo. The
 * command functions start in begin, which refuses bad input and identity tables and makes the
 * record; they then save or prepare the old state, map, and hand out the record once all steps
 * have succeeded. Pixel work ends in map_rows, and indexed documents have their colour table
 * mapped instead. Undo and redo both pass the record to the same shared apply step.
 */
#include "raster/colour/lut_command.h"

#include <cstring>

#include "raster/colour/grey.h"
#include "raster/colour/table_command_internal.h"

// ---------------------------------------------------------------------------
// Shared steps
// ---------------------------------------------------------------------------

namespace {

// Mapping covers width bytes of each row and then jumps by row_stride, so bytes beyond width keep
// their values. The result of the byte kernel call needs no test, because its pointers and count
// were checked here. A plane with no rows succeeds unchanged.
TesselError map_rows(TesselVMArray* plane, std::int32_t width, const std::uint8_t* table, bool progress) {
  if (!plane || !plane->data || !table || width < 1 || plane->row_bytes < width) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t row = 0; row < plane->rows; ++row) {
    if (progress) tessel_core_update_progress(row, plane->rows);
    tessel_do_map_bytes_u8(plane->data + static_cast<std::size_t>(row) * static_cast<std::size_t>(plane->row_stride),
                           width, table);
  }
  return TESSEL_OK;
}

// Each entry is replaced by its mapped value: a red entry of 40 becomes red[40]. Two entries may
// end up equal, so the step cannot be reversed from the result; callers that need undo copy the
// table first.
void map_color_table(TesselImageDocument* d, const TesselRGBLookUpTable* t) {
  for (int i = 0; i < 256; ++i) {
    d->color_table[0][i] = t->red[d->color_table[0][i]];
    d->color_table[1][i] = t->green[d->color_table[1][i]];
    d->color_table[2][i] = t->blue[d->color_table[2][i]];
  }
  d->dirty = 1;
}

// The planes a whole-image application maps, all checked before any is mapped.
TesselError check_planes(const TesselImageDocument* d, std::int32_t channel) {
  // The composite looks at planes 0 to 2; further channels are neither checked nor mapped.
  if (channel == -1) {
    if (d->channels < 3) return TESSEL_ERROR_INVALID_ARGUMENT;
    for (int i = 0; i < 3; ++i) {
      if (!tessel_levels_plane_fits_document(d->channel_arrays[i], d)) return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    return TESSEL_OK;
  }
  if (channel < 0 || channel >= d->channels) return TESSEL_ERROR_INVALID_ARGUMENT;
  return tessel_levels_plane_fits_document(d->channel_arrays[channel], d) ? TESSEL_OK : TESSEL_ERROR_INVALID_ARGUMENT;
}

TesselError map_planes(TesselImageDocument* d, std::int32_t channel, const TesselRGBLookUpTable* t, bool progress) {
  // Testing the whole set up front means a bad third plane cannot leave the first two already
  // changed.
  const TesselError rc = check_planes(d, channel);
  if (rc != TESSEL_OK) return rc;
  if (channel == -1) {
    map_rows(d->channel_arrays[0], d->cols, t->red, progress);
    map_rows(d->channel_arrays[1], d->cols, t->green, progress);
    map_rows(d->channel_arrays[2], d->cols, t->blue, progress);
  } else {
    // One plane can take one table, so the three are reduced to their grey and that is used for
    // the channel.
    std::uint8_t grey[256];
    tessel_levels_make_gray_table(t, grey);
    map_rows(d->channel_arrays[channel], d->cols, grey, progress);
  }
  // The row loop last reports rows - 1 of rows, so this marks the end of the work.
  if (progress) tessel_core_update_progress(1, 1);
  d->dirty = 1;
  return TESSEL_OK;
}

using namespace tessel_table_command;

// Maps the planes of a float, as the callback of the two prepare steps below. The zeroed record
// starts with plane_count 0, which is refused here, so the count has to be set before the callback
// runs. All planes are checked before the first is mapped.
TesselError apply_to_float_planes(const TesselLevelsCommand* c, TesselVMArray* const* planes, TesselRect r,
                                  const TesselRGBLookUpTable* t) {
  if (c->plane_count < 1 || c->plane_count > 3 || rect_is_empty(r)) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int i = 0; i < c->plane_count; ++i) {
    if (!plane_fits_rect(planes[i], r)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t width = planes[0]->row_bytes;
  // A single-channel command maps plane 0 alone, whatever the plane count.
  if (!c->is_composite) {
    std::uint8_t grey[256];
    tessel_levels_make_gray_table(t, grey);
    return map_rows(planes[0], width, grey, false);
  }
  if (c->plane_count != 3) return TESSEL_ERROR_INVALID_ARGUMENT;
  map_rows(planes[0], width, t->red, false);
  map_rows(planes[1], width, t->green, false);
  map_rows(planes[2], width, t->blue, false);
  return TESSEL_OK;
}

// Common start of the command functions. The output is cleared before the other checks, so a
// caller sees null after any later error. An identity table is an error rather than a command that
// would change nothing. On failure no record exists, so the callers return at once without
// freeing.
TesselError begin(TesselImageDocument* document, std::int32_t channel, const TesselRGBLookUpTable* table,
                  TesselLevelsCommand** out_command, TesselLevelsCommand** record) {
  if (!out_command) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out_command = nullptr;
  if (!document || !table || tessel_rgb_lut_is_identity(table)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (document->depth != 8 || !tessel_image_document_valid_size(document)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Zeroed memory leaves the plane pointers null and the kind-specific fields 0 until a later step
  // sets them.
  auto* c = tessel_mem_new_zeroed<TesselLevelsCommand>();
  if (!c) return TESSEL_ERROR_ALLOCATION_FAILED;
  c->document = document;
  c->channel = channel;
  c->is_composite = channel == -1 ? 1 : 0;
  c->is_indexed = document->mode == TESSEL_MODE_INDEXED ? 1 : 0;
  *record = c;
  return TESSEL_OK;
}

}  // namespace

TesselError tessel_map_plane_rows_u8(TesselVMArray* plane, std::int32_t width, const std::uint8_t* table) {
  return map_rows(plane, width, table, false);
}

TesselError tessel_map_plane_rows_progress_u8(TesselVMArray* plane, std::int32_t width, const std::uint8_t* table) {
  return map_rows(plane, width, table, true);
}

void tessel_levels_make_gray_table(const TesselRGBLookUpTable* table, std::uint8_t* grey) {
  for (int i = 0; i < 256; ++i) grey[i] = tessel_convert_to_gray(table->red[i], table->green[i], table->blue[i]);
}

// A rectangle with no height or no width counts as no selection: rows 5 to 5 and columns 5 to 40
// gives 1. A null document gives 0, as does a float, even one that covers the whole image.
int tessel_image_document_selection_is_unrestricted(const TesselImageDocument* d) {
  if (!d || d->float_active || d->selection_mask) return 0;
  const TesselPoint tl = d->selection_top_left, br = d->selection_bottom_right;
  if (tessel_point_v(tl) == tessel_point_v(br) || tessel_point_h(tl) == tessel_point_h(br)) return 1;
  return tl == tessel_point_make(0, 0) && br == tessel_point_make(d->rows, d->cols);
}

int tessel_rgb_lut_is_identity(const TesselRGBLookUpTable* t) {
  for (int i = 0; i < 256; ++i) {
    if (t->red[i] != i || t->green[i] != i || t->blue[i] != i) return 0;
  }
  return 1;
}

// The plane may be wider than the document, since the mapping stops at cols. The plane may be
// null, but the document may not.
int tessel_levels_plane_fits_document(const TesselVMArray* plane, const TesselImageDocument* d) {
  return plane && plane->data && plane->rows == d->rows && plane->row_bytes >= d->cols;
}

// Changes the document without a record, so a caller that wants undo has to save the old planes
// first. A restricting selection is refused even for an indexed document, and the channel is
// ignored there.
TesselError tessel_image_document_apply_levels_lut_whole_image(TesselImageDocument* document, std::int32_t channel,
                                                               const TesselRGBLookUpTable* table) {
  if (!document || !table || document->depth != 8 || !tessel_image_document_valid_size(document) ||
      !tessel_image_document_selection_is_unrestricted(document)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (document->mode == TESSEL_MODE_INDEXED) {
    map_color_table(document, table);
    return TESSEL_OK;
  }
  return map_planes(document, channel, table, true);
}

TesselError tessel_image_document_perform_levels_lut_command(TesselImageDocument* document, std::int32_t channel,
                                                             const TesselRGBLookUpTable* table,
                                                             TesselLevelsCommand** out_command) {
  TesselLevelsCommand* c = nullptr;
  TesselError rc = begin(document, channel, table, out_command, &c);
  if (rc != TESSEL_OK) return rc;
  // The order of these tests decides the kind. Indexed comes first because the colour table
  // affects the pixels whatever the selection. A float that matches the channel comes next, then
  // the whole image, and what remains is a partial selection.
  if (c->is_indexed) {
    c->kind = TESSEL_LEVELS_KIND_COLOR_TABLE;
    // The copy has to precede the mapping, which overwrites the table in place.
    std::memcpy(c->saved_color_table, document->color_table, sizeof c->saved_color_table);
    map_color_table(document, table);
  } else if (tessel_image_document_float_command_matches_channel(document, channel)) {
    c->kind = TESSEL_LEVELS_KIND_EXISTING_FLOAT;
    // The callback captures the record and table by reference and is meant to run inside this
    // call, not to be kept.
    rc = prepare_float(document, c, 0, [&](TesselVMArray* const* planes, TesselRect r) {
      return apply_to_float_planes(c, planes, r, table);
    });
  } else if (tessel_image_document_selection_is_unrestricted(document)) {
    c->kind = TESSEL_LEVELS_KIND_PLANES;
    // A bad channel is found before any plane is saved, and saving comes before mapping because
    // the mapping works in place.
    rc = check_planes(document, channel);
    if (rc == TESSEL_OK) rc = save_planes(c);
    if (rc == TESSEL_OK) rc = tessel_image_document_apply_levels_lut_whole_image(document, channel, table);
  } else {
    c->kind = TESSEL_LEVELS_KIND_SELECTION_FLOAT;
    rc = prepare_selection(document, channel, c, 0, [&](TesselVMArray* const* planes, TesselRect r) {
      return apply_to_float_planes(c, planes, r, table);
    });
  }
  // One exit serves the failures of all four kinds; the caller's pointer is still the null that
  // begin stored.
  if (rc != TESSEL_OK) return fail(c, rc);
  *out_command = c;
  return TESSEL_OK;
}

TesselError tessel_image_document_perform_levels_lut_whole_image_command(TesselImageDocument* document,
                                                                         std::int32_t channel,
                                                                         const TesselRGBLookUpTable* table,
                                                                         TesselLevelsCommand** out_command) {
  // An indexed document passes with any selection. A null document falls through to the lines
  // below, which clear the output and report the error.
  if (document && (tessel_image_document_selection_is_unrestricted(document) ||
                   document->mode == TESSEL_MODE_INDEXED)) {
    return tessel_image_document_perform_levels_lut_command(document, channel, table, out_command);
  }
  if (out_command) *out_command = nullptr;
  return TESSEL_ERROR_INVALID_ARGUMENT;
}

TesselError tessel_image_document_perform_levels_lut_entire_image_command(TesselImageDocument* document,
                                                                          std::int32_t channel,
                                                                          const TesselRGBLookUpTable* table,
                                                                          TesselLevelsCommand** out_command) {
  TesselLevelsCommand* c = nullptr;
  TesselError rc = begin(document, channel, table, out_command, &c);
  if (rc != TESSEL_OK) return rc;
  // The kind is the same for an indexed document here, so is_indexed is what tells that the record
  // holds a colour table and not planes.
  c->kind = TESSEL_LEVELS_KIND_PLANES;
  if (c->is_indexed) {
    std::memcpy(c->saved_color_table, document->color_table, sizeof c->saved_color_table);
    map_color_table(document, table);
  } else {
    rc = check_planes(document, channel);
    if (rc == TESSEL_OK) rc = save_planes(c);
    // This calls map_planes directly, since the whole-image function would refuse a float or
    // partial selection. No progress is reported.
    if (rc == TESSEL_OK) rc = map_planes(document, channel, table, false);
    if (rc != TESSEL_OK) return fail(c, rc);
  }
  *out_command = c;
  return TESSEL_OK;
}

TesselError tessel_levels_command_undo(TesselLevelsCommand* command) { return tessel_table_command::apply(command); }

TesselError tessel_levels_command_redo(TesselLevelsCommand* command) { return tessel_levels_command_undo(command); }

void tessel_levels_command_free(TesselLevelsCommand* command) { free_record(command); }
