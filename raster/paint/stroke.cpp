#include "raster/paint/stroke.h"

#include <cstring>

#include "raster/colour/grey.h"
#include "raster/document/channels.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/paint/paint_internal.h"
#include "raster/paint/tip.h"
#include "raster/paint/tool_state.h"

using namespace tessel_paint;

namespace {

struct PaintContext {
  TesselMarkPointContext mark;
  TesselPaintTrackResult* result;
};

TesselError paint_track_point(TesselPoint point, void* data) {
  auto* c = static_cast<PaintContext*>(data);
  if (!c) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselPaintTrackResult* r = c->result;
  if (r->points_visited == INT32_MAX) return TESSEL_ERROR_INVALID_ARGUMENT;
  ++r->points_visited;
  const TesselError code =
      tessel_draw_mark_point_vmarrays_u8(point, &c->mark, &r->apply, &r->marked_area, &r->cache, &r->prepared,
                                         &r->point_marked);
  if (code != TESSEL_OK) return code;
  if (r->point_marked) {
    if (r->points_marked == INT32_MAX) return TESSEL_ERROR_INVALID_ARGUMENT;
    ++r->points_marked;
  }
  return TESSEL_OK;
}

std::int32_t count_present(TesselVMArray* const* planes) {
  std::int32_t n = 0;
  for (int i = 0; i < TESSEL_MAX_CHANNELS; ++i) n += planes[i] != nullptr;
  return n;
}

// The whole stroke so far goes back from the save planes; the state then
// holds no marked area, so a later undo of this state changes nothing.
TesselError recover(TesselMarkingToolState* s, TesselImageDocument* d, TesselMarkingRecord* record,
                    TesselFlushImageRecord* flush_image) {
  const std::int32_t count = s->channel == -1 ? 3 : 1;
  const TesselError code = tessel_draw_marking_recover_failure_vmarrays_u8(
      s->marked_rect, s->channel, s->aux_cursor_visible, s->aux_cursor_position, d->channel_arrays,
      TESSEL_MAX_CHANNELS, s->save_planes, count, record);
  if (code == TESSEL_OK) {
    s->marked_rect = TesselRect{};
    s->saved_first_page = s->saved_last_page = -1;
  }
  *flush_image = TesselFlushImageRecord{};
  flush_image->plane_count = count_present(d->channel_arrays);
  flush_image->snapshot_count = count_present(d->magic_channel_arrays);
  flush_image->has_planes = flush_image->plane_count > 0;
  flush_image->has_snapshot = flush_image->snapshot_count > 0;
  return code;
}

bool document_ok(const TesselImageDocument* d) {
  return tessel_image_document_valid_size(d) && d->depth == 8 && d->channels >= 1 && d->channels <= 16;
}

}  // namespace

TesselError tessel_image_document_track_mouse_state_u8(
    TesselImageDocument* document, TesselDrawingToolState* state, std::int32_t kind, TesselPoint start,
    TesselPoint current, std::uint8_t continue_flag, TesselPoint view_top_left, TesselPoint view_bottom_right,
    std::uint64_t zoom_and_pressure, std::int32_t now, const std::uint8_t* foreground,
    const std::uint8_t* background, std::int32_t colour_count, const std::uint8_t* colour_table,
    TesselPoint constrain_anchor, std::int32_t constrain_slack, TesselPaintTrackResult* result) {
  if (!document || !state || !result) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselMarkingToolState& m = state->marking;
  if (m.document != document || !state->tip || state->stamp_type != -1 || !document_ok(document) ||
      !tessel_draw_channel_is_valid(document, m.channel)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *result = TesselPaintTrackResult{};
  for (std::int32_t i = 0; i < document->channels; ++i) {
    if (!document->channel_arrays[i]) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const bool composite = m.channel == -1;
  const std::int32_t save_count = composite ? 3 : 1;
  for (std::int32_t k = 0; k < save_count; ++k) {
    if (!m.save_planes[k]) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::uint8_t grey[TESSEL_GRAY_LUT_BYTES];
  tessel_init_gray_lut(grey);
  TesselVMArray* to_save[3] = {document->channel_arrays[composite ? 0 : m.channel],
                               composite ? document->channel_arrays[1] : nullptr,
                               composite ? document->channel_arrays[2] : nullptr};
  const std::int32_t zoom = static_cast<std::int32_t>(zoom_and_pressure & 0xFFFFFFFFu);
  PaintContext context{};
  TesselMarkPointContext& c = context.mark;
  c.rows = document->rows;
  c.columns = document->cols;
  c.row_stride = document->channel_arrays[0]->row_stride;
  c.document_planes = document->channel_arrays;
  c.plane_count = document->channels;
  c.channel = composite ? 0 : m.channel;
  c.composite = composite;
  c.tip = state->tip;
  c.tool_code = m.tool_code;
  c.mode = state->mode;
  c.spacing = state->spacing;
  c.spacing_countdown = &state->spacing_countdown;
  c.pressure_mode = state->pressure_mode;
  c.pressure = static_cast<std::int32_t>(zoom_and_pressure >> 32);
  c.fade = state->fade;
  c.foreground = foreground;
  c.background = background;
  c.colour_count = colour_count;
  c.fade_from = state->fade_from;
  c.fade_to = state->fade_to;
  c.fade_step = &state->fade_step;
  c.finger_painting = state->finger_painting;
  c.smudge_map = state->smudge_map;
  c.colour_table = colour_table;
  c.grey_table = grey;
  c.marked_rect = &m.marked_rect;
  c.coverage_plane = m.coverage_plane;
  c.selection = TesselRect{document->selection_top_left, document->selection_bottom_right};
  c.selection_mask = document->selection_mask;
  c.coverage_map = m.coverage_map;
  c.planes_to_save = to_save;
  c.save_planes = m.save_planes;
  c.save_count = save_count;
  c.first_saved_page = &m.saved_first_page;
  c.last_saved_page = &m.saved_last_page;
  c.cache_rect = &m.cache_rect;
  c.mark_extent = m.mark_extent;
  c.zoom = zoom;
  context.result = result;
  TesselPoint saved_offset = 0;
  const TesselError code = tessel_draw_track_mouse_state(
      kind, start, current, continue_flag, &m.last_point, view_top_left, view_bottom_right, zoom, state->spacing,
      state->repeat_ticks, state->stamp_type, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 1, nullptr, nullptr,
      &m.cache_rect, 0, m.constrain_enabled, constrain_anchor, m.snap_to_grid, &m.vertical_open, &m.horizontal_open,
      constrain_slack, now, &state->last_mark_time, &state->spacing_countdown, &state->stamp_offset, &saved_offset,
      &state->stamp_counter, &state->stamp_time, paint_track_point, &context, &result->track);
  if (code != TESSEL_OK) {
    result->recovering = 1;
    const TesselError recovered = recover(&m, document, &result->recover, &result->flush_image);
    return recovered != TESSEL_OK ? recovered : code;
  }
  if (result->points_marked > 0) document->dirty = 1;
  result->completed = 1;
  if (kind == TESSEL_EVENT_RELEASE) {
    result->flush = 1;
    if (tessel_draw_marking_flush_image_state(document->channel_arrays, TESSEL_MAX_CHANNELS,
                                              document->magic_channel_arrays, TESSEL_MAX_CHANNELS, nullptr, 0, nullptr,
                                              0, &result->flush_image) != TESSEL_OK) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Eraser
// ---------------------------------------------------------------------------

namespace {

struct EraserContext {
  TesselImageDocument* document;
  TesselEraserToolState* state;
  std::int32_t zoom;
  TesselVMArray* const* snapshot;  // by channel; erase back to these, or null
  std::int32_t snapshot_count;
  TesselVMArray* targets[3];  // the painted planes, for saving
  std::int32_t count;
  TesselEraserDocTrackResult* result;
};

TesselError eraser_track_point(TesselPoint point, void* data) {
  auto* c = static_cast<EraserContext*>(data);
  if (!c) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselEraserDocTrackResult* r = c->result;
  TesselMarkingToolState& m = c->state->marking;
  const TesselImageDocument* d = c->document;
  TesselError code = tessel_draw_eraser_point_rects(point, c->zoom, d->rows, d->cols, r->cache_rect.top_left,
                                                    r->cache_rect.bottom_right, &r->point_rects);
  if (code != TESSEL_OK) return code;
  if (r->points_visited == INT32_MAX) return TESSEL_ERROR_INVALID_ARGUMENT;
  ++r->points_visited;
  const TesselRect sq = r->point_rects.square;
  if (rect_nonempty(sq)) {
    if (bottom(r->cache_rect) == 0) {
      r->cache_rect = sq;
    } else {
      r->cache_rect = tessel_rect_make(top(sq) < top(r->cache_rect) ? top(sq) : top(r->cache_rect),
                                       left(sq) < left(r->cache_rect) ? left(sq) : left(r->cache_rect),
                                       bottom(sq) > bottom(r->cache_rect) ? bottom(sq) : bottom(r->cache_rect),
                                       right(sq) > right(r->cache_rect) ? right(sq) : right(r->cache_rect));
    }
  }
  for (std::int32_t i = 0; i < r->point_rects.count; ++i) {
    const TesselRect rect = r->point_rects.rects[i];
    code = tessel_draw_add_to_marked_vmarrays_u8(
        m.marked_rect, rect, m.coverage_plane, TesselRect{d->selection_top_left, d->selection_bottom_right},
        d->selection_mask, m.coverage_map, c->targets, m.save_planes, c->count, &m.saved_first_page,
        &m.saved_last_page, &r->marked_area);
    if (code != TESSEL_OK) return code;
    m.marked_rect = r->marked_area.rect;
    TesselMarkedAreaResult bookkeeping{};
    TesselEraserBandResult bands{};
    code = tessel_draw_eraser_update_rect_vmarrays_u8(
        rect.top_left, rect.bottom_right, d->channel_arrays[0]->blocks_per_page, m.channel, c->state->erase_colour,
        c->state->erase_colour_count, d->channel_arrays, d->channels, c->snapshot, c->snapshot_count,
        c->snapshot != nullptr, m.coverage_plane, &m.marked_rect, &m.cache_rect, m.mark_extent, c->zoom, &bookkeeping,
        &r->update, &bands);
    if (code != TESSEL_OK) return code;
    if (r->rects_marked == INT32_MAX || r->rects_total > INT32_MAX - r->point_rects.count) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    ++r->rects_marked;
  }
  r->rects_total += r->point_rects.count;
  return TESSEL_OK;
}

}  // namespace

TesselError tessel_image_document_eraser_track_mouse_state_u8(
    TesselImageDocument* document, TesselEraserToolState* state, std::int32_t kind, TesselPoint start,
    TesselPoint current, std::uint8_t mark, std::uint8_t continue_flag, TesselPoint view_top_left,
    TesselPoint view_bottom_right, std::int32_t zoom, const std::uint8_t* colour, std::int32_t colour_count,
    TesselVMArray* const* snapshot_planes, std::int32_t snapshot_count, TesselPoint constrain_anchor,
    std::int32_t constrain_slack, TesselEraserDocTrackResult* result) {
  if (!document || !state || !result) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselMarkingToolState& m = state->marking;
  if (m.document != document || m.tool_code != TESSEL_TOOL_ERASER || !document_ok(document) ||
      !document->channel_arrays[0] || !tessel_draw_channel_is_valid(document, m.channel)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const bool composite = m.channel == -1;
  const std::int32_t count = composite ? 3 : 1;
  EraserContext c{};
  c.document = document;
  c.state = state;
  c.zoom = zoom;
  c.count = count;
  c.result = result;
  for (std::int32_t k = 0; k < count; ++k) {
    c.targets[k] = document->channel_arrays[composite ? k : m.channel];
    const TesselVMArray* t = c.targets[k];
    if (!t || !t->data || t->rows != document->rows || t->row_bytes != document->cols || !m.save_planes[k]) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  TesselVMArray* const* snapshot = snapshot_planes;
  std::int32_t snaps = snapshot_count;
  if (!snapshot && snapshot_count == 0 && tessel_image_document_has_magic_data(document)) {
    if (!tessel_image_document_magic_data_matches_current(document)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (state->erase_mode && !snapshot && tessel_image_document_has_magic_data(document)) {
    snapshot = document->magic_channel_arrays;
    snaps = document->saved_channels;
  }
  if (snapshot) {
    for (std::int32_t k = 0; k < count; ++k) {
      const std::int32_t ch = composite ? k : m.channel;
      if (ch >= snaps || !snapshot[ch] || snapshot[ch]->rows != document->rows ||
          snapshot[ch]->row_bytes != document->cols ||
          snapshot[ch]->row_stride != document->channel_arrays[ch]->row_stride) {
        return TESSEL_ERROR_INVALID_ARGUMENT;
      }
    }
    c.snapshot = snapshot;
    c.snapshot_count = snaps > 16 ? 16 : snaps;
  }
  if (colour && colour_count >= count) {
    for (std::int32_t k = 0; k < count; ++k) state->erase_colour[k] = colour[k];
  }
  *result = TesselEraserDocTrackResult{};
  const TesselError code = tessel_draw_eraser_track_mouse_state(
      kind, start, current, mark, continue_flag, &m.last_point, view_top_left, view_bottom_right, zoom, &m.cache_rect,
      m.constrain_enabled, constrain_anchor, m.snap_to_grid, &m.vertical_open, &m.horizontal_open, constrain_slack,
      eraser_track_point, &c, &result->track);
  if (code != TESSEL_OK) {
    result->recovering = 1;
    const TesselError recovered = recover(&m, document, &result->recover, &result->flush_image);
    return recovered != TESSEL_OK ? recovered : code;
  }
  if (result->rects_marked > 0) document->dirty = 1;
  if (kind == TESSEL_EVENT_RELEASE &&
      tessel_draw_marking_flush_image_state(document->channel_arrays, TESSEL_MAX_CHANNELS,
                                            document->magic_channel_arrays, TESSEL_MAX_CHANNELS, nullptr, 0, nullptr, 0,
                                            &result->flush_image) != TESSEL_OK) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// A whole stroke
// ---------------------------------------------------------------------------

TesselError tessel_image_document_paint_stroke_u8(TesselImageDocument* document, std::int32_t tip_number,
                                                  std::int32_t tool_code, std::int32_t mode, std::int32_t spacing,
                                                  std::int32_t fade, std::int32_t rate, const TesselPoint* points,
                                                  std::int32_t point_count, const std::uint8_t* colour,
                                                  std::int32_t colour_length, const std::uint8_t* background,
                                                  std::int32_t colour_count) {
  if (!document || !points || point_count < 1 || !colour || colour_length < 1) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (document->depth != 8) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const bool rgb = document->mode == TESSEL_MODE_RGB;
  TesselTip* tip = nullptr;
  TesselError code = tessel_draw_load_builtin_tip_u8(tip_number, rgb, colour, colour_length, &tip);
  if (code != TESSEL_OK) return code;
  TesselDrawingToolState state{};
  TesselDrawingReport report{};
  code = tessel_draw_drawing_tool_init_state(&state, document, tool_code, rgb ? -1 : 0, tip, mode, spacing, fade, rate,
                                             0, 0, 1, nullptr, 0, &report);
  if (code != TESSEL_OK) {
    tessel_draw_tip_free(tip);
    return code;
  }
  const TesselPoint view_br = tessel_point_make(document->rows, document->cols);
  const std::uint64_t zp = tessel_zoom_and_pressure(1, 100);
  const std::int32_t count = colour_count > 0 ? colour_count : colour_length;
  const std::uint8_t* table = document->mode == TESSEL_MODE_INDEXED ? &document->color_table[0][0] : nullptr;
  const std::uint8_t* bg = background ? background : colour;
  TesselPaintTrackResult result{};
  code = tessel_image_document_track_mouse_state_u8(document, &state, TESSEL_EVENT_PRESS, points[0], points[0], 0, 0,
                                                    view_br, zp, 0, colour, bg, count, table, points[0], 0, &result);
  for (std::int32_t k = 1; code == TESSEL_OK && k < point_count; ++k) {
    code = tessel_image_document_track_mouse_state_u8(document, &state, TESSEL_EVENT_DRAG, points[k - 1], points[k], 0,
                                                      0, view_br, zp, k, colour, bg, count, table, points[0], 0,
                                                      &result);
  }
  if (code == TESSEL_OK) {
    const TesselPoint last = points[point_count - 1];
    code = tessel_image_document_track_mouse_state_u8(document, &state, TESSEL_EVENT_RELEASE, last, last, 0, 0,
                                                      view_br, zp, point_count, colour, bg, count, table, points[0], 0,
                                                      &result);
  }
  tessel_draw_drawing_tool_state_free(&state);
  return code;
}
