#include "raster/colour/lut_command.h"

#include <cstring>
#include <utility>

#include "raster/colour/grey.h"
#include "raster/document/alloc.h"
#include "raster/selection/float_composite.h"
#include "raster/selection/float_state.h"
#include "raster/selection/floating_selection.h"

// ---------------------------------------------------------------------------
// Shared steps
// ---------------------------------------------------------------------------

namespace {

TesselError map_rows(TesselVMArray* plane, std::int32_t width, const std::uint8_t* table, bool progress) {
  if (!plane || !plane->data || !table || width < 1 || plane->row_bytes < width) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t row = 0; row < plane->rows; ++row) {
    if (progress) tessel_core_update_progress(row, plane->rows);
    tessel_do_map_bytes_u8(plane->data + static_cast<std::size_t>(row) * static_cast<std::size_t>(plane->row_stride),
                           width, table);
  }
  return TESSEL_OK;
}

void map_color_table(TesselImageDocument* d, const TesselRGBLookUpTable* t) {
  for (int i = 0; i < 256; ++i) {
    d->color_table[0][i] = t->red[d->color_table[0][i]];
    d->color_table[1][i] = t->green[d->color_table[1][i]];
    d->color_table[2][i] = t->blue[d->color_table[2][i]];
  }
  d->dirty = 1;
}

int plane_fits_rect(const TesselVMArray* plane, TesselRect r) {
  return plane && plane->data && plane->rows == tessel_rect_height(r.top_left, r.bottom_right) &&
         plane->row_bytes == tessel_point_h(r.bottom_right) - tessel_point_h(r.top_left);
}

int rect_is_empty(TesselRect r) { return tessel_rect_is_empty(r.top_left, r.bottom_right); }

// The planes a whole-image application maps, all checked before any is mapped.
TesselError check_planes(const TesselImageDocument* d, std::int32_t channel) {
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
  const TesselError rc = check_planes(d, channel);
  if (rc != TESSEL_OK) return rc;
  if (channel == -1) {
    map_rows(d->channel_arrays[0], d->cols, t->red, progress);
    map_rows(d->channel_arrays[1], d->cols, t->green, progress);
    map_rows(d->channel_arrays[2], d->cols, t->blue, progress);
  } else {
    std::uint8_t grey[256];
    tessel_levels_make_gray_table(t, grey);
    map_rows(d->channel_arrays[channel], d->cols, grey, progress);
  }
  if (progress) tessel_core_update_progress(1, 1);
  d->dirty = 1;
  return TESSEL_OK;
}

void release_planes(TesselLevelsCommand* c) {
  for (int i = 0; i < 3; ++i) {
    c->saved_planes[i] = tessel_vmarray_free(c->saved_planes[i]);
    c->float_planes[i] = tessel_vmarray_free(c->float_planes[i]);
  }
}

TesselError fail(TesselLevelsCommand* c, TesselError rc) {
  release_planes(c);
  tessel_mem_free(c);
  return rc;
}

TesselError save_planes(TesselLevelsCommand* c) {
  const TesselImageDocument* d = c->document;
  const TesselError check = check_planes(d, c->channel);
  if (check != TESSEL_OK) return check;
  const int n = c->channel == -1 ? 3 : 1;
  for (int i = 0; i < n; ++i) {
    const TesselError rc = tessel_vmarray_clone(d->channel_arrays[c->channel == -1 ? i : c->channel], &c->saved_planes[i]);
    if (rc != TESSEL_OK) return rc;
  }
  return TESSEL_OK;
}

TesselError apply_to_float_planes(const TesselLevelsCommand* c, TesselVMArray* const* planes, TesselRect r,
                                  const TesselRGBLookUpTable* t) {
  if (c->plane_count < 1 || c->plane_count > 3 || rect_is_empty(r)) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int i = 0; i < c->plane_count; ++i) {
    if (!plane_fits_rect(planes[i], r)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t width = planes[0]->row_bytes;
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

TesselError swap_color_tables(TesselLevelsCommand* c) {
  TesselImageDocument* d = c->document;
  std::uint8_t held[3][256];
  std::memcpy(held, d->color_table, sizeof held);
  std::memcpy(d->color_table, c->saved_color_table, sizeof held);
  std::memcpy(c->saved_color_table, held, sizeof held);
  d->dirty = 1;
  return TESSEL_OK;
}

TesselError swap_planes(TesselLevelsCommand* c) {
  TesselImageDocument* d = c->document;
  if (!tessel_image_document_valid_size(d)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (c->is_indexed) return swap_color_tables(c);
  const int n = c->is_composite ? 3 : 1;
  const std::int32_t first = c->is_composite ? 0 : c->channel;
  if (first < 0 || first + n > d->channels) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int i = 0; i < n; ++i) {
    if (!tessel_levels_plane_fits_document(c->saved_planes[i], d) ||
        !tessel_levels_plane_fits_document(d->channel_arrays[first + i], d)) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  for (int i = 0; i < n; ++i) std::swap(c->saved_planes[i], d->channel_arrays[first + i]);
  d->dirty = 1;
  return TESSEL_OK;
}

TesselError toggle_selection_float(TesselLevelsCommand* c) {
  TesselImageDocument* d = c->document;
  if (!d || d->float_command_owner != c || !tessel_image_document_has_float_data(d) || d->depth != 8) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselError rc =
      c->is_blended ? tessel_image_document_copy_float_below(d, 0) : tessel_image_document_blend_float(d);
  if (rc != TESSEL_OK) return rc;
  c->is_blended = c->is_blended ? 0 : 1;
  tessel_image_document_select_float(d);
  d->float_active = 0;
  d->float_command_owner = c;
  d->dirty = 1;
  return TESSEL_OK;
}

TesselError swap_float(TesselLevelsCommand* c) {
  TesselImageDocument* d = c->document;
  if (!d || !tessel_image_document_has_float_data(d) || d->depth != 8 || c->plane_count < 1 || c->plane_count > 3 ||
      c->plane_count != tessel_image_document_float_plane_count(d) || rect_is_empty(c->float_rect)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselRect current = tessel_image_document_float_rect(d);
  for (int i = 0; i < c->plane_count; ++i) {
    if (!plane_fits_rect(c->float_planes[i], c->float_rect) || !plane_fits_rect(d->float_planes[i], current) ||
        !plane_fits_rect(d->float_below_planes[i], current)) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  TesselFloatState state{};
  state.cut = c->float_cut;
  state.top_left = c->float_rect.top_left;
  state.bottom_right = c->float_rect.bottom_right;
  for (int i = 0; i < c->plane_count; ++i) state.planes[i] = c->float_planes[i];
  tessel_image_document_swap_float_state(d, &state);
  c->float_cut = state.cut;
  c->float_rect = TesselRect{state.top_left, state.bottom_right};
  for (int i = 0; i < c->plane_count; ++i) c->float_planes[i] = state.planes[i];
  TesselError rc = tessel_image_document_copy_float_below(d, 0);
  if (rc == TESSEL_OK) rc = tessel_image_document_blend_float(d);
  if (rc == TESSEL_OK) rc = tessel_image_document_select_float(d);
  if (rc == TESSEL_OK) d->float_command_owner = c;
  d->dirty = 1;
  return rc;
}

TesselError apply(TesselLevelsCommand* c) {
  if (!c || !c->document) return TESSEL_ERROR_INVALID_ARGUMENT;
  switch (c->kind) {
    case TESSEL_LEVELS_KIND_COLOR_TABLE:
      if (!tessel_image_document_valid_size(c->document) || c->document->mode != TESSEL_MODE_INDEXED) {
        return TESSEL_ERROR_INVALID_ARGUMENT;
      }
      return swap_color_tables(c);
    case TESSEL_LEVELS_KIND_PLANES:
      return swap_planes(c);
    case TESSEL_LEVELS_KIND_SELECTION_FLOAT:
      return toggle_selection_float(c);
    case TESSEL_LEVELS_KIND_EXISTING_FLOAT:
      return swap_float(c);
    default:
      return TESSEL_ERROR_INVALID_ARGUMENT;
  }
}

TesselError prepare_float(TesselImageDocument* d, const TesselRGBLookUpTable* t, TesselLevelsCommand* c) {
  c->plane_count = tessel_image_document_float_plane_count(d);
  c->float_rect = tessel_image_document_float_rect(d);
  c->float_cut = 0;
  if (!tessel_image_document_has_float(d) || d->float_cut || c->plane_count < 1 || c->plane_count > 3) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (int i = 0; i < c->plane_count; ++i) {
    if (!plane_fits_rect(d->float_planes[i], c->float_rect)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (int i = 0; i < c->plane_count; ++i) {
    const TesselError rc = tessel_vmarray_clone(d->float_planes[i], &c->float_planes[i]);
    if (rc != TESSEL_OK) return rc;
  }
  if (apply_to_float_planes(c, c->float_planes, c->float_rect, t) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  return apply(c);
}

TesselError prepare_selection(TesselImageDocument* d, std::int32_t channel, const TesselRGBLookUpTable* t,
                              TesselLevelsCommand* c) {
  c->plane_count = tessel_image_document_float_plane_count_for_channel(d, channel);
  if (c->plane_count < 1 || !tessel_image_document_has_selection(d)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselError lifted = tessel_image_document_float_selection(d, channel, 1, nullptr, 0);
  if (lifted != TESSEL_OK) return lifted;
  d->float_active = 0;
  d->float_cut = 0;
  d->float_command_owner = c;
  c->float_rect = tessel_image_document_float_rect(d);
  TesselError rc = apply_to_float_planes(c, d->float_planes, c->float_rect, t);
  if (rc == TESSEL_OK) rc = apply(c);
  if (rc != TESSEL_OK) {
    // Nothing was blended yet: dropping the float leaves the pixels as they were.
    tessel_image_document_free_float(d);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return TESSEL_OK;
}

TesselError begin(TesselImageDocument* document, std::int32_t channel, const TesselRGBLookUpTable* table,
                  TesselLevelsCommand** out_command, TesselLevelsCommand** record) {
  if (!out_command) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out_command = nullptr;
  if (!document || !table || tessel_rgb_lut_is_identity(table)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (document->depth != 8 || !tessel_image_document_valid_size(document)) return TESSEL_ERROR_INVALID_ARGUMENT;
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

int tessel_levels_plane_fits_document(const TesselVMArray* plane, const TesselImageDocument* d) {
  return plane && plane->data && plane->rows == d->rows && plane->row_bytes >= d->cols;
}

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
  if (c->is_indexed) {
    c->kind = TESSEL_LEVELS_KIND_COLOR_TABLE;
    std::memcpy(c->saved_color_table, document->color_table, sizeof c->saved_color_table);
    map_color_table(document, table);
  } else if (tessel_image_document_float_command_matches_channel(document, channel)) {
    c->kind = TESSEL_LEVELS_KIND_EXISTING_FLOAT;
    rc = prepare_float(document, table, c);
  } else if (tessel_image_document_selection_is_unrestricted(document)) {
    c->kind = TESSEL_LEVELS_KIND_PLANES;
    rc = save_planes(c);
    if (rc == TESSEL_OK) rc = tessel_image_document_apply_levels_lut_whole_image(document, channel, table);
  } else {
    c->kind = TESSEL_LEVELS_KIND_SELECTION_FLOAT;
    rc = prepare_selection(document, channel, table, c);
  }
  if (rc != TESSEL_OK) return fail(c, rc);
  *out_command = c;
  return TESSEL_OK;
}

TesselError tessel_image_document_perform_levels_lut_whole_image_command(TesselImageDocument* document,
                                                                         std::int32_t channel,
                                                                         const TesselRGBLookUpTable* table,
                                                                         TesselLevelsCommand** out_command) {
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
  c->kind = TESSEL_LEVELS_KIND_PLANES;
  if (c->is_indexed) {
    std::memcpy(c->saved_color_table, document->color_table, sizeof c->saved_color_table);
    map_color_table(document, table);
  } else {
    rc = save_planes(c);
    if (rc == TESSEL_OK) rc = map_planes(document, channel, table, false);
    if (rc != TESSEL_OK) return fail(c, rc);
  }
  *out_command = c;
  return TESSEL_OK;
}

TesselError tessel_levels_command_undo(TesselLevelsCommand* command) { return apply(command); }

TesselError tessel_levels_command_redo(TesselLevelsCommand* command) { return tessel_levels_command_undo(command); }

void tessel_levels_command_free(TesselLevelsCommand* command) {
  if (!command) return;
  tessel_image_document_release_float_command_owner(command->document, command);
  release_planes(command);
  tessel_mem_free(command);
}
