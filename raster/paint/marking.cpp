/*
 * Applies one tip mark to the image planes and keeps the bookkeeping that lets a whole stroke be
 * undone, redone or backed out. The mark path prepares the tip, finds the region, extends the
 * marked area with its save planes, limits the mask by the coverage and only then lets the kernels
 * write pixels. The record path works on the same marked rectangle and save planes by swapping
 * them with the document, so it relies on the area being recorded before it was painted. The flush
 * functions at the end only count the arrays they are given.
 */
#include "raster/paint/marking.h"

#include <cstring>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/paint/mark_kernels.h"
#include "raster/paint/paint_internal.h"
#include "raster/paint/tip.h"
#include "raster/paint/tool_state.h"

using namespace tessel_paint;

namespace {

// Requires an exact match of rows, width and stride, because the kernels get one stride and one
// set of band dimensions for the image planes. A null plane or one without data does not fit.
bool plane_fits(const TesselVMArray* a, std::int32_t rows, std::int32_t columns, std::int32_t stride) {
  return a && a->data && a->rows == rows && a->row_bytes == columns && a->row_stride == stride;
}

}  // namespace

// Draws a single mark whose tip is already prepared. Success does not mean that pixels changed:
// region->valid tells whether the point gave a rectangle to paint. fade_step reaches the kernels
// as their smudge_started argument, so 0 stands for a mark with none before it.
TesselError tessel_draw_apply_mark_point_vmarrays_u8(
    TesselPoint point, std::int32_t rows, std::int32_t columns, std::int32_t row_stride,
    TesselVMArray* const* document_planes, std::int32_t plane_count, std::int32_t channel, std::uint8_t composite,
    TesselTip* tip, std::int32_t tool_code, std::int32_t mode, std::int32_t fade_step, std::uint8_t finger_painting,
    const std::uint8_t* smudge_map, const std::uint8_t* grey_table, TesselRect* marked_rect,
    TesselVMArray* coverage_plane, TesselRect selection, const TesselVMArray* selection_mask,
    const std::uint8_t* coverage_map, TesselVMArray* const* planes_to_save, TesselVMArray* const* save_planes,
    std::int32_t save_count, std::int32_t* first_saved_page, std::int32_t* last_saved_page, TesselMarkRegion* region,
    TesselMarkedAreaRecord* record) {
  if (columns < 1 || rows < 1 || !tip || !marked_rect || !first_saved_page || !last_saved_page || !region ||
      !record || row_stride < columns || fade_step < 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *record = TesselMarkedAreaRecord{};
  TesselError code =
      tessel_draw_mark_region_for_point(point, rows, columns, tip->size, tip->hot_spot, row_stride, tool_code, region);
  if (code != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  // A point that yields no region is a success that leaves marked_rect and the save planes alone.
  // The document planes are not even checked in that case.
  if (!region->valid) return TESSEL_OK;
  // A composite mark needs planes 0 to 2 and ignores channel; otherwise channel must index one of
  // the plane_count planes, so with four planes 0 to 3 pass.
  if (!document_planes || plane_count < 1 || (composite ? plane_count < 3 : (channel < 0 || channel >= plane_count))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselRect mark = tessel_rect_make(region->top, region->left, region->bottom, region->right);
  // Must come before the kernels: it is handed the planes to save and their save planes, which
  // undo later swaps back in. It also supplies the grown rectangle stored in marked_rect, so if a
  // later check fails, marked_rect already includes this mark.
  code = tessel_draw_add_to_marked_vmarrays_u8(*marked_rect, mark, coverage_plane, selection, selection_mask,
                                               coverage_map, planes_to_save, save_planes, save_count, first_saved_page,
                                               last_saved_page, record);
  if (code != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  *marked_rect = record->rect;
  // Without a coverage plane the pointer stays null and the stride 0, and both go to the mask step
  // as they are.
  std::uint8_t* coverage = nullptr;
  std::int32_t coverage_stride = 0;
  if (coverage_plane) {
    if (!coverage_plane->data || coverage_plane->rows != rows || coverage_plane->row_bytes != columns) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    // The coverage plane must match the image in rows and width, but may have its own stride, so
    // the offset uses that one. With top 10, left 20 and stride 64 the mark starts at byte 660.
    // The cast makes the product pointer-sized before it is added.
    coverage_stride = coverage_plane->row_stride;
    coverage = coverage_plane->data + static_cast<std::ptrdiff_t>(region->top) * coverage_stride + region->left;
  }
  const std::int32_t tr = tessel_point_v(tip->size), tc = tessel_point_h(tip->size);
  const std::int32_t h = region->bottom - region->top, w = region->right - region->left;
  // The limited mask goes into tip->scratch, which the kernels then read, so tip->mask keeps its
  // full shape for the next mark. Both are laid out with rows of tc bytes, hence tc as the mask
  // stride further down.
  code = tessel_draw_find_mask_u8(tip->mask, tip->scratch, tc, tr, region->tip_offset, coverage, coverage_stride, h, w);
  if (code != TESSEL_OK) return code;
  // Only the rows are shifted, since the band spans the full image width. With band_top 8, a
  // region from row 10 to 14 becomes band rows 2 to 6, while left and right stay the same.
  const TesselRect in_band = tessel_rect_make(region->top - region->band_top, region->left,
                                              region->bottom - region->band_top, region->right);
  const std::int32_t band_rows = region->band_bottom - region->band_top;
  // Points at the first pixel of the mark, not of the band; in_band tells the kernels how much of
  // the band lies around it.
  auto first_pixel = [&](const TesselVMArray* a) {
    return a->data + static_cast<std::ptrdiff_t>(region->top) * a->row_stride + region->left;
  };
  if (composite) {
    // All three planes are checked before the first is painted, so an unfit third plane cannot
    // leave the other two changed.
    for (int k = 0; k < 3; ++k) {
      if (!plane_fits(document_planes[k], rows, columns, row_stride)) return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    if (!tip->colour_planes[1] || !tip->colour_planes[2]) return TESSEL_ERROR_INVALID_ARGUMENT;
    // tip->saved_mask is passed as the carry buffer, which lives in the tip and so lasts from one
    // mark to the next. The colour planes of the tip serve as the targets.
    return tessel_draw_mark_rgb_u8(grey_table, first_pixel(document_planes[0]), first_pixel(document_planes[1]),
                                   first_pixel(document_planes[2]), row_stride, band_rows, columns, 0, in_band,
                                   region->tip_offset, tool_code, mode, tc, tr, fade_step, finger_painting, smudge_map,
                                   tip->scratch, tip->saved_mask, tip->colour_planes[0], tip->colour_planes[1],
                                   tip->colour_planes[2]);
  }
  const TesselVMArray* plane = document_planes[channel];
  if (!plane_fits(plane, rows, columns, row_stride)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Same arguments as the three-channel call, but with one image plane and only the first colour
  // plane as target.
  return tessel_draw_mark_band_u8(first_pixel(plane), row_stride, band_rows, columns, in_band, region->tip_offset,
                                  tool_code, mode, tc, tr, fade_step, finger_painting, smudge_map, tip->scratch,
                                  tip->saved_mask, tip->colour_planes[0]);
}

// Takes one point of a stroke through tip preparation, painting and the cache rectangle. Once the
// arguments are accepted, prepared and marked are cleared, so a caller can tell the outcomes
// apart: prepared 1 with marked 0 means the tip was ready but no mark was completed.
TesselError tessel_draw_mark_point_vmarrays_u8(TesselPoint point, const TesselMarkPointContext* c,
                                               TesselMarkRegion* apply_result, TesselMarkedAreaRecord* marked_result,
                                               TesselCacheResult* cache_result, std::uint8_t* prepared,
                                               std::uint8_t* marked) {
  if (!c || !apply_result || !marked_result || !c->fade_step || !prepared || !marked) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *prepared = 0;
  *marked = 0;
  *apply_result = TesselMarkRegion{};
  *marked_result = TesselMarkedAreaRecord{};
  if (cache_result) {
    *cache_result = TesselCacheResult{};
    // Seeded with the present rectangle, so a return without a mark still reports the cache area
    // unchanged.
    if (c->cache_rect) cache_result->cache = *c->cache_rect;
  }
  std::uint8_t keep = 0;
  // Has to precede the painting call, which reads the step counter through the same fade_step
  // pointer. The counter must be at least 1 by then, because one less is passed on and a negative
  // step is refused: 1 becomes 0, the first mark.
  TesselError code = tessel_draw_prepare_mark_tip_u8(c->tip, c->spacing, c->spacing_countdown, c->pressure_mode,
                                                     c->pressure, c->fade, c->composite, c->foreground, c->background,
                                                     c->colour_count, c->fade_from, c->fade_to, c->fade_step,
                                                     prepared, &keep);
  if (code != TESSEL_OK) return code;
  // Painting needs both flags; a point dropped here is a success, not an error.
  if (!*prepared || !keep) return TESSEL_OK;
  // The retouch passes count the marks made before this one.
  code = tessel_draw_apply_mark_point_vmarrays_u8(
      point, c->rows, c->columns, c->row_stride, c->document_planes, c->plane_count, c->channel, c->composite, c->tip,
      c->tool_code, c->mode, *c->fade_step - 1, c->finger_painting, c->smudge_map, c->grey_table, c->marked_rect,
      c->coverage_plane, c->selection, c->selection_mask, c->coverage_map, c->planes_to_save, c->save_planes,
      c->save_count, c->first_saved_page, c->last_saved_page, apply_result, marked_result);
  if (code != TESSEL_OK) return code;
  if (!apply_result->valid) return TESSEL_OK;
  *marked = 1;
  // The cache rectangle grows only after a mark was painted. If this step fails, marked is already
  // 1, because the pixels have changed, and cache_rect keeps its old value.
  if (c->cache_rect) {
    TesselCacheResult local{};
    // The local result stands in when the caller wants no report, so that cache_rect is still
    // updated.
    TesselCacheResult* out = cache_result ? cache_result : &local;
    const TesselRect mark =
        tessel_rect_make(apply_result->top, apply_result->left, apply_result->bottom, apply_result->right);
    if (tessel_draw_add_to_cache_area(c->cache_rect->top_left, c->cache_rect->bottom_right, mark.top_left,
                                      mark.bottom_right, c->mark_extent, c->zoom, out) != TESSEL_OK) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    *c->cache_rect = out->cache;
  }
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Marking records
// ---------------------------------------------------------------------------

TesselError tessel_draw_marking_do_it_state(TesselRect marked_rect, std::uint8_t has_coverage_plane,
                                            std::uint8_t has_selection, std::int32_t count, std::int32_t channel,
                                            TesselMarkingRecord* out) {
  // Fills the record for a finished stroke without touching pixels; swap_rect and swap_channel
  // name the area and channel an undo would swap.
  if (count < 1 || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = TesselMarkingRecord{};
  out->rect = marked_rect;
  out->has_coverage_plane = has_coverage_plane;
  out->has_selection = has_selection;
  out->done = 1;
  // A count of 1 leaves changed at 0, and 2 or more sets it.
  out->changed = count > 1;
  out->swap_rect = marked_rect;
  out->swap_channel = channel;
  return TESSEL_OK;
}

// Closes the stroke held in the tool state. The coverage plane is noted in the record first and
// freed afterwards; if the record cannot be made, the plane stays with the state.
TesselError tessel_draw_marking_do_it_tool_state(TesselMarkingToolState* state, std::int32_t count,
                                                 TesselMarkingRecord* out) {
  if (!state || !state->document) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselImageDocument* d = state->document;
  const TesselError code = tessel_draw_marking_do_it_state(
      state->marked_rect, state->coverage_plane != nullptr,
      !tessel_rect_is_empty(d->selection_top_left, d->selection_bottom_right), count, state->channel, out);
  if (code != TESSEL_OK) return code;
  state->coverage_plane = tessel_vmarray_free(state->coverage_plane);
  return TESSEL_OK;
}

namespace {

// Sets swap_attempted before the call and changed only after success, so a failed swap can be told
// from one that was never tried. Callers reset the record beforehand.
TesselError swap_record(TesselRect marked_rect, std::int32_t channel, TesselVMArray* const* document_planes,
                        std::int32_t plane_count, TesselVMArray* const* save_planes, std::int32_t save_count,
                        TesselMarkingRecord* out) {
  out->swap_attempted = 1;
  const TesselError code =
      tessel_draw_swap_marked_area_vmarrays_u8(marked_rect.top_left, marked_rect.bottom_right, channel, document_planes,
                                               plane_count, save_planes, save_count, &out->swap_result);
  if (code == TESSEL_OK) out->changed = 1;
  return code;
}

// Raises the dirty flag but never clears it, so an unchanged record leaves an earlier flag
// standing.
void mark_dirty(TesselImageDocument* d, const TesselMarkingRecord* r) {
  if (d && r->changed) d->dirty = 1;
}

}  // namespace

// Exchanges the marked area with the save planes instead of copying over it, so the save planes
// then hold the painted pixels that redo needs.
TesselError tessel_draw_marking_undo_vmarrays_u8(TesselRect marked_rect, std::int32_t channel,
                                                 TesselVMArray* const* document_planes, std::int32_t plane_count,
                                                 TesselVMArray* const* save_planes, std::int32_t save_count,
                                                 TesselMarkingRecord* out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = TesselMarkingRecord{};
  out->swap_rect = marked_rect;
  out->swap_channel = channel;
  return swap_record(marked_rect, channel, document_planes, plane_count, save_planes, save_count, out);
}

// The swap is its own inverse. If the document holds 200 and the save plane 10, undo leaves 10 and
// 200, and the same call again restores 200 and 10.
TesselError tessel_draw_marking_redo_vmarrays_u8(TesselRect marked_rect, std::int32_t channel,
                                                 TesselVMArray* const* document_planes, std::int32_t plane_count,
                                                 TesselVMArray* const* save_planes, std::int32_t save_count,
                                                 TesselMarkingRecord* out) {
  return tessel_draw_marking_undo_vmarrays_u8(marked_rect, channel, document_planes, plane_count, save_planes,
                                              save_count, out);
}

TesselError tessel_draw_marking_undo_tool_state_u8(TesselMarkingToolState* state, TesselMarkingRecord* out) {
  if (!state || !state->document || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselError code = tessel_draw_marking_undo_vmarrays_u8(state->marked_rect, state->channel,
                                                                state->document->channel_arrays, TESSEL_MAX_CHANNELS,
                                                                state->save_planes, 3, out);
  // Also correct after a failed swap: the record was reset, so changed is 0 and the document is
  // not marked.
  mark_dirty(state->document, out);
  return code;
}

TesselError tessel_draw_marking_redo_tool_state_u8(TesselMarkingToolState* state, TesselMarkingRecord* out) {
  return tessel_draw_marking_undo_tool_state_u8(state, out);
}

// Puts the saved pixels back after a stroke that failed, and stores the cursor state in the record
// for the caller.
TesselError tessel_draw_marking_recover_failure_vmarrays_u8(TesselRect marked_rect, std::int32_t channel,
                                                            std::uint8_t cursor_visible, TesselPoint cursor_position,
                                                            TesselVMArray* const* document_planes,
                                                            std::int32_t plane_count,
                                                            TesselVMArray* const* save_planes,
                                                            std::int32_t save_count, TesselMarkingRecord* out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = TesselMarkingRecord{};
  out->rect = marked_rect;
  out->cursor_visible = cursor_visible;
  out->cursor_position = cursor_position;
  out->swap_rect = marked_rect;
  out->swap_channel = channel;
  // With nothing marked there is nothing to swap, so a rectangle of all zeros returns success with
  // swap_attempted still 0.
  if (bottom(marked_rect) == 0 || !rect_nonempty(marked_rect)) return TESSEL_OK;
  return swap_record(marked_rect, channel, document_planes, plane_count, save_planes, save_count, out);
}

// Leaves the document's dirty flag as it is, unlike undo. A null out is caught by the call below.
TesselError tessel_draw_marking_recover_failure_tool_state_u8(TesselMarkingToolState* state,
                                                              TesselMarkingRecord* out) {
  if (!state || !state->document) return TESSEL_ERROR_INVALID_ARGUMENT;
  return tessel_draw_marking_recover_failure_vmarrays_u8(state->marked_rect, state->channel, state->aux_cursor_visible,
                                                         state->aux_cursor_position, state->document->channel_arrays,
                                                         TESSEL_MAX_CHANNELS, state->save_planes, 3, out);
}

// Writes only the record: no plane or buffer is changed or released. Null entries are skipped in
// the counts, so four plane pointers with one null give plane_count 3 and has_planes 1.
TesselError tessel_draw_marking_flush_image_state(TesselVMArray* const* planes, std::int32_t plane_count,
                                                  TesselVMArray* const* snapshots, std::int32_t snapshot_count,
                                                  TesselVMArray* const* sources, std::int32_t source_count,
                                                  void* const* buffers, std::int32_t buffer_count,
                                                  TesselFlushImageRecord* out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = TesselFlushImageRecord{};
  // An array pointer may be null only when its count is 0. The record is cleared before this test,
  // so a refused call leaves it empty.
  if (plane_count < 0 || plane_count > 16 || snapshot_count < 0 || snapshot_count > 16 || source_count < 0 ||
      source_count > 16 || buffer_count < 0 || buffer_count > 4 || (plane_count && !planes) ||
      (snapshot_count && !snapshots) || (source_count && !sources) || (buffer_count && !buffers)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int32_t i = 0; i < plane_count; ++i) out->plane_count += planes[i] != nullptr;
  for (std::int32_t i = 0; i < snapshot_count; ++i) out->snapshot_count += snapshots[i] != nullptr;
  for (std::int32_t i = 0; i < source_count; ++i) out->source_count += sources[i] != nullptr;
  for (std::int32_t i = 0; i < buffer_count; ++i) out->buffer_count += buffers[i] != nullptr;
  out->has_planes = out->plane_count > 0;
  out->has_snapshot = out->snapshot_count > 0;
  out->has_source = out->source_count > 0;
  out->has_buffers = out->buffer_count > 0;
  return TESSEL_OK;
}

// Uses the document's magic_channel_arrays as the snapshots. A missing source is allowed and is
// passed as a null array with count 0, which the range check accepts.
TesselError tessel_image_document_marking_flush_image_state(const TesselImageDocument* document,
                                                            const TesselImageDocument* source, void* const* buffers,
                                                            std::int32_t buffer_count, TesselFlushImageRecord* out) {
  if (!document) {
    if (out) *out = TesselFlushImageRecord{};
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return tessel_draw_marking_flush_image_state(document->channel_arrays, TESSEL_MAX_CHANNELS,
                                               document->magic_channel_arrays, TESSEL_MAX_CHANNELS,
                                               source ? source->channel_arrays : nullptr,
                                               source ? TESSEL_MAX_CHANNELS : 0, buffers, buffer_count, out);
}

TesselError tessel_draw_marking_flush_image_tool_state(const TesselMarkingToolState* state,
                                                       const TesselImageDocument* source, void* const* buffers,
                                                       std::int32_t buffer_count, TesselFlushImageRecord* out) {
  if (!state || !state->document) {
    // Clears the record here because the call that would otherwise do so is never reached.
    if (out) *out = TesselFlushImageRecord{};
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return tessel_image_document_marking_flush_image_state(state->document, source, buffers, buffer_count, out);
}
