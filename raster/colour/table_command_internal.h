#pragma once
// The machinery shared by the commands that map pixels through per-pixel
// tables (the lookup-table command and the hue/saturation command): the four
// kinds (colour table, saved planes, lifted selection, existing float), their
// one exchange for undo and redo, and the perform steps that lift a partial
// selection or clone an existing float. A Record has the fields document,
// kind, channel, is_indexed, is_blended, float_cut, plane_count, float_rect,
// saved_color_table, saved_planes[3] and float_planes[3]; composite(record)
// says whether it maps the three colour planes.
//
// Internal to raster/colour.
#include <cstring>
#include <utility>

#include "raster/colour/lut_command.h"
#include "raster/document/alloc.h"
#include "raster/selection/float_composite.h"
#include "raster/selection/float_state.h"
#include "raster/selection/floating_selection.h"

namespace tessel_table_command {

inline constexpr std::int32_t kColorTable = 0;
inline constexpr std::int32_t kPlanes = 1;
inline constexpr std::int32_t kSelectionFloat = 2;
inline constexpr std::int32_t kExistingFloat = 3;

// Whether a record maps the three colour planes: the lookup-table command
// decides per channel, the hue/saturation command always does.
inline int composite(const TesselLevelsCommand* c) { return c->is_composite; }
inline int composite(const struct TesselHueSaturationCommand*) { return 1; }

inline int plane_fits_rect(const TesselVMArray* plane, TesselRect r) {
  return plane && plane->data && plane->rows == tessel_rect_height(r.top_left, r.bottom_right) &&
         plane->row_bytes == tessel_point_h(r.bottom_right) - tessel_point_h(r.top_left);
}

inline int rect_is_empty(TesselRect r) { return tessel_rect_is_empty(r.top_left, r.bottom_right); }

template <class Record>
void release_planes(Record* c) {
  for (int i = 0; i < 3; ++i) {
    c->saved_planes[i] = tessel_vmarray_free(c->saved_planes[i]);
    c->float_planes[i] = tessel_vmarray_free(c->float_planes[i]);
  }
}

template <class Record>
TesselError fail(Record* c, TesselError rc) {
  release_planes(c);
  tessel_mem_free(c);
  return rc;
}

template <class Record>
void free_record(Record* c) {
  if (!c) return;
  tessel_image_document_release_float_command_owner(c->document, c);
  release_planes(c);
  tessel_mem_free(c);
}

template <class Record>
TesselError swap_color_tables(Record* c) {
  TesselImageDocument* d = c->document;
  std::uint8_t held[3][256];
  std::memcpy(held, d->color_table, sizeof held);
  std::memcpy(d->color_table, c->saved_color_table, sizeof held);
  std::memcpy(c->saved_color_table, held, sizeof held);
  d->dirty = 1;
  return TESSEL_OK;
}

// Kind 1: pointer exchanges only, every pair checked first.
template <class Record>
TesselError swap_planes(Record* c) {
  TesselImageDocument* d = c->document;
  if (!tessel_image_document_valid_size(d)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (c->is_indexed) return swap_color_tables(c);
  const bool all = composite(c);
  const int n = all ? 3 : 1;
  const std::int32_t first = all ? 0 : c->channel;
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

// Kind 2: the adjusted float is blended in, or the pixels under it put back.
template <class Record>
TesselError toggle_selection_float(Record* c) {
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

// Kind 3: the record's float planes take the place of the document's.
template <class Record>
TesselError swap_float(Record* c) {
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

// The first application, undo and redo alike.
template <class Record>
TesselError apply(Record* c) {
  if (!c || !c->document) return TESSEL_ERROR_INVALID_ARGUMENT;
  switch (c->kind) {
    case kColorTable:
      if (!tessel_image_document_valid_size(c->document) || c->document->mode != TESSEL_MODE_INDEXED) {
        return TESSEL_ERROR_INVALID_ARGUMENT;
      }
      return swap_color_tables(c);
    case kPlanes:
      return swap_planes(c);
    case kSelectionFloat:
      return toggle_selection_float(c);
    case kExistingFloat:
      return swap_float(c);
    default:
      return TESSEL_ERROR_INVALID_ARGUMENT;
  }
}

// Clones the planes a kind 1 record keeps (after check() passed).
template <class Record>
TesselError save_planes(Record* c) {
  const TesselImageDocument* d = c->document;
  const bool all = composite(c);
  const int n = all ? 3 : 1;
  for (int i = 0; i < n; ++i) {
    const TesselError rc = tessel_vmarray_clone(d->channel_arrays[all ? i : c->channel], &c->saved_planes[i]);
    if (rc != TESSEL_OK) return rc;
  }
  return TESSEL_OK;
}

// Kind 3: clones the document's float planes, maps the clones and swaps them in.
// map_float(planes, rect) maps plane_count planes of the rectangle's size.
template <class Record, class MapFloat>
TesselError prepare_float(TesselImageDocument* d, Record* c, std::int32_t required_planes, MapFloat map_float) {
  c->plane_count = tessel_image_document_float_plane_count(d);
  c->float_rect = tessel_image_document_float_rect(d);
  c->float_cut = 0;
  if (!tessel_image_document_has_float(d) || d->float_cut || c->plane_count < 1 || c->plane_count > 3 ||
      (required_planes && c->plane_count != required_planes)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (int i = 0; i < c->plane_count; ++i) {
    if (!plane_fits_rect(d->float_planes[i], c->float_rect)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (int i = 0; i < c->plane_count; ++i) {
    const TesselError rc = tessel_vmarray_clone(d->float_planes[i], &c->float_planes[i]);
    if (rc != TESSEL_OK) return rc;
  }
  if (map_float(c->float_planes, c->float_rect) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  return apply(c);
}

// Kind 2: lifts the selection into a float owned by the record, maps it and
// blends it back.
template <class Record, class MapFloat>
TesselError prepare_selection(TesselImageDocument* d, std::int32_t channel, Record* c, std::int32_t required_planes,
                              MapFloat map_float) {
  c->plane_count = tessel_image_document_float_plane_count_for_channel(d, channel);
  if (c->plane_count < 1 || (required_planes && c->plane_count != required_planes) ||
      !tessel_image_document_has_selection(d)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselError lifted = tessel_image_document_float_selection(d, channel, 1, nullptr, 0);
  if (lifted != TESSEL_OK) return lifted;
  d->float_active = 0;
  d->float_cut = 0;
  d->float_command_owner = c;
  c->float_rect = tessel_image_document_float_rect(d);
  TesselError rc = map_float(d->float_planes, c->float_rect);
  if (rc == TESSEL_OK) rc = apply(c);
  if (rc != TESSEL_OK) {
    // Nothing was blended yet: dropping the float leaves the pixels as they were.
    tessel_image_document_free_float(d);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return TESSEL_OK;
}

}  // namespace tessel_table_command
