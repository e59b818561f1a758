/*
 * Runs brush and eraser strokes on 8 bit documents, one mouse event per call, and puts the pixels
 * back when tracking fails. A track call checks its inputs, gathers parameters and pointers in a
 * context on its stack and gives a tracker a callback, which then handles the points the tracker
 * produces. Many context fields point into the tool state or at the caller's variables, so the
 * marked rectangle, the saved page range and the last point carry over from press to drag to
 * release. Old rows go into save planes before they are overwritten, and recovery depends on that
 * order. The last function drives a complete paint stroke through the same path by making up the
 * events itself.
 */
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

// Reaches the callback through the tracker's void pointer. It lives on the stack of the track
// call, so nothing may keep its address after that call returns.
struct PaintContext {
  TesselMarkPointContext mark;
  TesselPaintTrackResult* result;
};

TesselError paint_track_point(TesselPoint point, void* data) {
  auto* c = static_cast<PaintContext*>(data);
  if (!c) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselPaintTrackResult* r = c->result;
  // Tested before the increment because signed overflow is undefined. The visit is counted before
  // the mark is attempted, so a point that fails still shows up in points_visited but not in
  // points_marked.
  if (r->points_visited == INT32_MAX) return TESSEL_ERROR_INVALID_ARGUMENT;
  ++r->points_visited;
  const TesselError code =
      tessel_draw_mark_point_vmarrays_u8(point, &c->mark, &r->apply, &r->marked_area, &r->cache, &r->prepared,
                                         &r->point_marked);
  if (code != TESSEL_OK) return code;
  // A visited point need not leave a mark. The two counters differ by the points that were passed
  // over, and the caller uses points_marked to decide whether the document has changed.
  if (r->point_marked) {
    if (r->points_marked == INT32_MAX) return TESSEL_ERROR_INVALID_ARGUMENT;
    ++r->points_marked;
  }
  return TESSEL_OK;
}

// Reads all TESSEL_MAX_CHANNELS slots whatever the number of channels in use, so the list must be
// that long, with null in the unused slots.
std::int32_t count_present(TesselVMArray* const* planes) {
  std::int32_t n = 0;
  for (int i = 0; i < TESSEL_MAX_CHANNELS; ++i) n += planes[i] != nullptr;
  return n;
}

// The whole stroke so far goes back from the save planes; the state then
// holds no marked area, so a later undo of this state changes nothing.
TesselError recover(TesselMarkingToolState* s, TesselImageDocument* d, TesselMarkingRecord* record,
                    TesselFlushImageRecord* flush_image) {
  // Save planes are numbered by painted plane and not by channel. A composite stroke uses slots 0
  // to 2, while a stroke on channel 5 uses slot 0 alone.
  const std::int32_t count = s->channel == -1 ? 3 : 1;
  const TesselError code = tessel_draw_marking_recover_failure_vmarrays_u8(
      s->marked_rect, s->channel, s->aux_cursor_visible, s->aux_cursor_position, d->channel_arrays,
      TESSEL_MAX_CHANNELS, s->save_planes, count, record);
  // Cleared just when the restore worked. After a failed restore the rectangle and the page range
  // still tell which area was changed. Page numbers start at 0, so -1 stands for no saved page.
  if (code == TESSEL_OK) {
    s->marked_rect = TesselRect{};
    s->saved_first_page = s->saved_last_page = -1;
  }
  *flush_image = TesselFlushImageRecord{};
  // Filled in whether or not the restore succeeded, so the caller gets the plane counts in both
  // cases.
  flush_image->plane_count = count_present(d->channel_arrays);
  flush_image->snapshot_count = count_present(d->magic_channel_arrays);
  flush_image->has_planes = flush_image->plane_count > 0;
  flush_image->has_snapshot = flush_image->snapshot_count > 0;
  return code;
}

// Callers check for a null document first. The limit of 16 channels bounds the loops over
// channel_arrays, and a depth of 8 lets the rest of the code treat one byte as one pixel.
bool document_ok(const TesselImageDocument* d) {
  return tessel_image_document_valid_size(d) && d->depth == 8 && d->channels >= 1 && d->channels <= 16;
}

}  // namespace

// Handles a single event; the state carries the stroke from one call to the next. Errors found by
// the checks before tracking return at once without a rollback, whereas an error from the tracker
// undoes the stroke.
TesselError tessel_image_document_track_mouse_state_u8(
    TesselImageDocument* document, TesselDrawingToolState* state, std::int32_t kind, TesselPoint start,
    TesselPoint current, std::uint8_t continue_flag, TesselPoint view_top_left, TesselPoint view_bottom_right,
    std::uint64_t zoom_and_pressure, std::int32_t now, const std::uint8_t* foreground,
    const std::uint8_t* background, std::int32_t colour_count, const std::uint8_t* colour_table,
    TesselPoint constrain_anchor, std::int32_t constrain_slack, TesselPaintTrackResult* result) {
  if (!document || !state || !result) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselMarkingToolState& m = state->marking;
  // The state must belong to this very document, since its save planes and marked rectangle
  // describe that document's pixels. Stamp types start at 0, so -1 is the value for a tool that is
  // not a stamp.
  if (m.document != document || !state->tip || state->stamp_type != -1 || !document_ok(document) ||
      !tessel_draw_channel_is_valid(document, m.channel)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *result = TesselPaintTrackResult{};
  // Every channel must be present even when one is painted, because the marking code receives the
  // whole list together with its count. The result has already been reset here, unlike on the
  // errors above.
  for (std::int32_t i = 0; i < document->channels; ++i) {
    if (!document->channel_arrays[i]) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const bool composite = m.channel == -1;
  const std::int32_t save_count = composite ? 3 : 1;
  // Without a save plane for each painted plane the old rows would have nowhere to go, and a
  // failed stroke could not be rolled back.
  for (std::int32_t k = 0; k < save_count; ++k) {
    if (!m.save_planes[k]) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The context points at this local table, which is one more reason why it cannot outlive the
  // call.
  std::uint8_t grey[TESSEL_GRAY_LUT_BYTES];
  tessel_init_gray_lut(grey);
  // Packed to match the save planes slot by slot: for channel 4, slot 0 holds channel_arrays[4]
  // and is saved into save_planes[0], while the other two slots stay null.
  TesselVMArray* to_save[3] = {document->channel_arrays[composite ? 0 : m.channel],
                               composite ? document->channel_arrays[1] : nullptr,
                               composite ? document->channel_arrays[2] : nullptr};
  // Zoom is in the low 32 bits and pressure in the high 32. A packed value of 0x0000006400000001
  // gives zoom 1 and, in the shift further down, pressure 100.
  const std::int32_t zoom = static_cast<std::int32_t>(zoom_and_pressure & 0xFFFFFFFFu);
  PaintContext context{};
  TesselMarkPointContext& c = context.mark;
  c.rows = document->rows;
  c.columns = document->cols;
  // One stride is passed for all planes, taken from plane 0, so the document's planes have to
  // share the same stride.
  c.row_stride = document->channel_arrays[0]->row_stride;
  c.document_planes = document->channel_arrays;
  c.plane_count = document->channels;
  // The marking code gets plane 0 plus a composite flag, because -1 could not be used as an index
  // into the planes.
  c.channel = composite ? 0 : m.channel;
  c.composite = composite;
  c.tip = state->tip;
  c.tool_code = m.tool_code;
  c.mode = state->mode;
  c.spacing = state->spacing;
  // Passed by address, as are the fade step, the marked rectangle and the saved page range. These
  // change during a stroke and must keep their values for the next event, whereas settings such as
  // spacing are copied.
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
  // The tracker wants somewhere to put a stamp offset. A paint tool has no use for one, so this
  // local is dropped on return.
  TesselPoint saved_offset = 0;
  // The tracker turns the event into points and calls paint_track_point with the context. It also
  // gets the addresses of the last point and the spacing countdown, so a drag can continue where
  // the previous event stopped.
  const TesselError code = tessel_draw_track_mouse_state(
      kind, start, current, continue_flag, &m.last_point, view_top_left, view_bottom_right, zoom, state->spacing,
      state->repeat_ticks, state->stamp_type, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 1, nullptr, nullptr,
      &m.cache_rect, 0, m.constrain_enabled, constrain_anchor, m.snap_to_grid, &m.vertical_open, &m.horizontal_open,
      constrain_slack, now, &state->last_mark_time, &state->spacing_countdown, &state->stamp_offset, &saved_offset,
      &state->stamp_counter, &state->stamp_time, paint_track_point, &context, &result->track);
  // The rollback covers the stroke since the press and not just this event, because the marked
  // rectangle has been growing all along. If the restore fails too, its error is the one returned,
  // since the document may then still hold part of the stroke.
  if (code != TESSEL_OK) {
    result->recovering = 1;
    const TesselError recovered = recover(&m, document, &result->recover, &result->flush_image);
    return recovered != TESSEL_OK ? recovered : code;
  }
  // An event that visits points without marking any leaves the flag as it was, so a drag shorter
  // than the spacing does not by itself make the document dirty.
  if (result->points_marked > 0) document->dirty = 1;
  result->completed = 1;
  // Flushing waits for the end of the stroke. If it fails, the painted pixels stay and the state
  // keeps its marked rectangle, since this path does no rollback.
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

// The painted planes are listed apart from the document's channel planes because saving works on
// the packed list, whereas erasing takes the full list and a channel number.
struct EraserContext {
  std::int32_t rows, cols, page_rows, channel, zoom;
  TesselVMArray* const* planes;  // the document's channel planes
  std::int32_t plane_count;
  TesselVMArray* to_save[3];  // the painted ones
  std::int32_t count;
  TesselVMArray* const* save_planes;
  TesselVMArray* coverage;
  // Stays empty, with a null mask and null coverage, when the eraser is driven from bare arrays;
  // the document variant copies the selection from the document.
  TesselRect selection;
  const TesselVMArray* selection_mask;
  const std::uint8_t* coverage_map;
  TesselRect* marked_rect;
  std::int32_t* first_saved_page;
  std::int32_t* last_saved_page;
  TesselRect* cache_rect;
  TesselPoint mark_extent;
  const std::uint8_t* colour;
  std::int32_t colour_count;
  TesselVMArray* const* snapshot;  // by channel; erase back to these, or null
  std::int32_t snapshot_count;
  TesselEraserDocTrackResult* result;
};

// Erases at one tracked point: it turns the point into rectangles, then saves and erases them one
// after another. An error ends the loop at once, and the rectangles already done are left for the
// track call to restore.
TesselError eraser_track_point(TesselPoint point, void* data) {
  auto* c = static_cast<EraserContext*>(data);
  if (!c) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselEraserDocTrackResult* r = c->result;
  // This cache rectangle is the result's own, the union of the squares seen so far in this event,
  // and not the state's one. The call must see it before the current square is merged in below.
  TesselError code = tessel_draw_eraser_point_rects(point, c->zoom, c->rows, c->cols, r->cache_rect.top_left,
                                                    r->cache_rect.bottom_right, &r->point_rects);
  if (code != TESSEL_OK) return code;
  if (r->points_visited == INT32_MAX) return TESSEL_ERROR_INVALID_ARGUMENT;
  ++r->points_visited;
  const TesselRect sq = r->point_rects.square;
  if (rect_nonempty(sq)) {
    // The result starts zeroed, so a bottom of 0 means that no square has been added. Without this
    // case, a first square covering rows 40 to 56 would be merged with the zero rectangle and give
    // rows 0 to 56.
    if (bottom(r->cache_rect) == 0) {
      r->cache_rect = sq;
    } else {
      r->cache_rect = tessel_rect_make(top(sq) < top(r->cache_rect) ? top(sq) : top(r->cache_rect),
                                       left(sq) < left(r->cache_rect) ? left(sq) : left(r->cache_rect),
                                       bottom(sq) > bottom(r->cache_rect) ? bottom(sq) : bottom(r->cache_rect),
                                       right(sq) > right(r->cache_rect) ? right(sq) : right(r->cache_rect));
    }
  }
  // Written as a subtraction so that the test cannot overflow itself. With a total of INT32_MAX -
  // 3 and 4 new rectangles it refuses, before a pixel of this point is touched.
  if (r->rects_total > INT32_MAX - r->point_rects.count) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t i = 0; i < r->point_rects.count; ++i) {
    const TesselRect rect = r->point_rects.rects[i];
    // The rows are saved before they are erased, so the stroke can be undone
    // and a failed one rolled back.
    code = tessel_draw_add_to_marked_vmarrays_u8(*c->marked_rect, rect, c->coverage, c->selection, c->selection_mask,
                                                 c->coverage_map, c->to_save, c->save_planes, c->count,
                                                 c->first_saved_page, c->last_saved_page, &r->marked_area);
    // A failed save returns before this rectangle is erased. After a good save the marked
    // rectangle grows first and the pixels change second, so an erase that stops half way still
    // lies inside the area that recovery puts back.
    if (code != TESSEL_OK) return code;
    *c->marked_rect = r->marked_area.rect;
    // Scratch outputs that the erase call requires; neither is read afterwards.
    TesselMarkedAreaResult bookkeeping{};
    TesselEraserBandResult bands{};
    // With a snapshot list the pixels go back to the snapshot, otherwise they get the erase
    // colour. The flag is derived from the pointer, so the two cannot disagree.
    code = tessel_draw_eraser_update_rect_vmarrays_u8(
        rect.top_left, rect.bottom_right, c->page_rows, c->channel, c->colour, c->colour_count, c->planes,
        c->plane_count, c->snapshot, c->snapshot_count, c->snapshot != nullptr, c->coverage, c->marked_rect,
        c->cache_rect, c->mark_extent, c->zoom, &bookkeeping, &r->update, &bands);
    if (code != TESSEL_OK) return code;
    if (r->rects_marked == INT32_MAX) return TESSEL_ERROR_INVALID_ARGUMENT;
    ++r->rects_marked;
  }
  r->rects_total += r->point_rects.count;
  return TESSEL_OK;
}

// Checks the painted channels alone, so a snapshot that lacks other channels is accepted. Sizes
// and strides must equal those of the live planes. With channel 2 and a snapshot of 2 channels the
// test 2 >= 2 fails it. The planes themselves must be non-null, which the callers make sure of
// first.
TesselError check_snapshot(TesselVMArray* const* snapshot, std::int32_t snaps, std::int32_t channel,
                           TesselVMArray* const* planes, std::int32_t rows, std::int32_t cols) {
  const std::int32_t count = channel == -1 ? 3 : 1;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t ch = channel == -1 ? k : channel;
    if (ch >= snaps || !snapshot[ch] || snapshot[ch]->rows != rows || snapshot[ch]->row_bytes != cols ||
        snapshot[ch]->row_stride != planes[ch]->row_stride) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  return TESSEL_OK;
}

// Unlike the counting in recover, this accepts a null list and counts it as zero planes, since an
// erase to colour has no snapshot.
void count_planes(TesselVMArray* const* planes, TesselVMArray* const* snapshot, TesselFlushImageRecord* out) {
  *out = TesselFlushImageRecord{};
  out->plane_count = planes ? count_present(planes) : 0;
  out->snapshot_count = snapshot ? count_present(snapshot) : 0;
  out->has_planes = out->plane_count > 0;
  out->has_snapshot = out->snapshot_count > 0;
}

}  // namespace

// Drives the eraser without a document or tool state. The stroke's memory belongs to the caller,
// who must pass the same last point, marked rectangle, page range and save planes for each event
// of a stroke.
TesselError tessel_draw_eraser_track_mouse_vmarrays_u8(
    std::int32_t kind, TesselPoint start, TesselPoint current, std::uint8_t mark, std::uint8_t continue_flag,
    TesselPoint* last_point, TesselPoint view_top_left, TesselPoint view_bottom_right, std::int32_t zoom,
    TesselRect* cache_rect, std::uint8_t constrain_enable, TesselPoint constrain_anchor, std::uint8_t snap,
    std::uint8_t* vertical_open, std::uint8_t* horizontal_open, std::int32_t slack, std::int32_t rows,
    std::int32_t columns, std::int32_t rows_per_page, std::int32_t channel, TesselVMArray* const* planes,
    std::int32_t plane_count, TesselVMArray* const* save_planes, TesselVMArray* const* snapshot_planes,
    std::int32_t snapshot_count, const std::uint8_t* colour, std::int32_t colour_count, TesselRect* marked_rect,
    std::int32_t* first_saved_page, std::int32_t* last_saved_page, TesselEraserDocTrackResult* result) {
  // A composite erase needs at least three planes and three colour bytes. For a single channel one
  // colour byte is enough, but the channel number must lie below plane_count.
  if (rows < 1 || columns < 1 || rows_per_page < 1 || !marked_rect || !cache_rect || !result || !planes ||
      plane_count < 1 || plane_count > TESSEL_MAX_CHANNELS || !save_planes || !first_saved_page || !last_saved_page ||
      !colour || channel < -1 || channel >= plane_count || (channel == -1 && (plane_count < 3 || colour_count < 3)) ||
      colour_count < 1) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t count = channel == -1 ? 3 : 1;
  EraserContext c{};
  c.rows = rows;
  c.cols = columns;
  c.page_rows = rows_per_page;
  c.channel = channel;
  c.zoom = zoom;
  c.planes = planes;
  c.plane_count = plane_count;
  c.count = count;
  for (std::int32_t k = 0; k < count; ++k) {
    c.to_save[k] = planes[channel == -1 ? k : channel];
    const TesselVMArray* t = c.to_save[k];
    if (!t || !t->data || t->rows != rows || t->row_bytes != columns || !save_planes[k]) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  if (snapshot_planes && check_snapshot(snapshot_planes, snapshot_count, channel, planes, rows, columns) != TESSEL_OK) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  c.save_planes = save_planes;
  c.marked_rect = marked_rect;
  c.first_saved_page = first_saved_page;
  c.last_saved_page = last_saved_page;
  c.cache_rect = cache_rect;
  // A fixed extent, as there is no tool state here to supply one; the document variant takes it
  // from the state.
  c.mark_extent = tessel_point_make(32, 32);
  c.colour = colour;
  c.colour_count = colour_count;
  c.snapshot = snapshot_planes;
  c.snapshot_count = snapshot_planes ? (snapshot_count > 16 ? 16 : snapshot_count) : 0;
  c.result = result;
  *result = TesselEraserDocTrackResult{};
  std::uint8_t vo = 1, ho = 1;
  const TesselError code = tessel_draw_eraser_track_mouse_state(
      kind, start, current, mark, continue_flag, last_point, view_top_left, view_bottom_right, zoom, cache_rect,
      constrain_enable, constrain_anchor, snap, vertical_open ? vertical_open : &vo,
      horizontal_open ? horizontal_open : &ho, slack, eraser_track_point, &c, &result->track);
  if (code != TESSEL_OK) {
    // Recovery here works directly on the caller's variables: rectangle and page range are emptied
    // after a good restore and left untouched after a failed one, so the caller can still find the
    // area.
    result->recovering = 1;
    const TesselError recovered = tessel_draw_marking_recover_failure_vmarrays_u8(
        *marked_rect, channel, 0, 0, planes, plane_count, save_planes, count, &result->recover);
    if (recovered == TESSEL_OK) {
      *marked_rect = TesselRect{};
      *first_saved_page = *last_saved_page = -1;
    }
    count_planes(planes, snapshot_planes, &result->flush_image);
    return recovered != TESSEL_OK ? recovered : code;
  }
  if (kind == TESSEL_EVENT_RELEASE) count_planes(planes, snapshot_planes, &result->flush_image);
  return TESSEL_OK;
}

// The eraser event for a document with a tool state. The state supplies the selection coverage,
// the save planes and the remembered colour, and the document supplies the planes, the selection
// and possibly a snapshot.
TesselError tessel_image_document_eraser_track_mouse_state_u8(
    TesselImageDocument* document, TesselEraserToolState* state, std::int32_t kind, TesselPoint start,
    TesselPoint current, std::uint8_t mark, std::uint8_t continue_flag, TesselPoint view_top_left,
    TesselPoint view_bottom_right, std::int32_t zoom, const std::uint8_t* colour, std::int32_t colour_count,
    TesselVMArray* const* snapshot_planes, std::int32_t snapshot_count, TesselPoint constrain_anchor,
    std::int32_t constrain_slack, TesselEraserDocTrackResult* result) {
  if (!document || !state || !result) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselMarkingToolState& m = state->marking;
  // The tool code is checked as well as the document, so a state that was set up for another
  // marking tool is turned away.
  if (m.document != document || m.tool_code != TESSEL_TOOL_ERASER || !document_ok(document) ||
      !document->channel_arrays[0] || !tessel_draw_channel_is_valid(document, m.channel)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const bool composite = m.channel == -1;
  const std::int32_t count = composite ? 3 : 1;
  EraserContext c{};
  c.rows = document->rows;
  c.cols = document->cols;
  c.page_rows = document->channel_arrays[0]->blocks_per_page;
  c.channel = m.channel;
  c.zoom = zoom;
  c.planes = document->channel_arrays;
  c.plane_count = document->channels;
  c.count = count;
  // Each painted plane must have data and exactly one byte per column, and needs a save plane in
  // the slot with the same number k.
  for (std::int32_t k = 0; k < count; ++k) {
    c.to_save[k] = document->channel_arrays[composite ? k : m.channel];
    const TesselVMArray* t = c.to_save[k];
    if (!t || !t->data || t->rows != document->rows || t->row_bytes != document->cols || !m.save_planes[k]) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  TesselVMArray* const* snapshot = snapshot_planes;
  std::int32_t snaps = snapshot_count;
  // The caller's snapshot list takes precedence. The document's own snapshot is considered when
  // the list is null and its count is 0, and is used when erase_mode is set. A snapshot that no
  // longer matches the document stops the call even when erase_mode is off.
  if (!snapshot && snapshot_count == 0 && tessel_image_document_has_magic_data(document)) {
    if (!tessel_image_document_magic_data_matches_current(document)) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (state->erase_mode) {
      snapshot = document->magic_channel_arrays;
      snaps = document->saved_channels;
    }
  }
  if (snapshot && check_snapshot(snapshot, snaps, m.channel, document->channel_arrays, document->rows,
                                 document->cols) != TESSEL_OK) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The colour is remembered in the state, so later events of the stroke may pass null. A colour
  // that is too short, such as one byte for a composite erase, is ignored and the remembered one
  // stays in use.
  if (colour && colour_count >= count) {
    for (std::int32_t k = 0; k < count; ++k) state->erase_colour[k] = colour[k];
  }
  c.save_planes = m.save_planes;
  c.coverage = m.coverage_plane;
  c.selection = TesselRect{document->selection_top_left, document->selection_bottom_right};
  c.selection_mask = document->selection_mask;
  c.coverage_map = m.coverage_map;
  c.marked_rect = &m.marked_rect;
  c.first_saved_page = &m.saved_first_page;
  c.last_saved_page = &m.saved_last_page;
  c.cache_rect = &m.cache_rect;
  c.mark_extent = m.mark_extent;
  c.colour = state->erase_colour;
  c.colour_count = state->erase_colour_count;
  c.snapshot = snapshot;
  // The list may be longer than a document can have channels, so its count is cut to 16; without a
  // list the count is zero.
  c.snapshot_count = snapshot ? (snaps > 16 ? 16 : snaps) : 0;
  c.result = result;
  *result = TesselEraserDocTrackResult{};
  // Tracking starts after every check has passed and the result has been cleared. An argument
  // error above therefore leaves the caller's previous result as it was.
  const TesselError code = tessel_draw_eraser_track_mouse_state(
      kind, start, current, mark, continue_flag, &m.last_point, view_top_left, view_bottom_right, zoom, &m.cache_rect,
      m.constrain_enabled, constrain_anchor, m.snap_to_grid, &m.vertical_open, &m.horizontal_open, constrain_slack,
      eraser_track_point, &c, &result->track);
  if (code != TESSEL_OK) {
    result->recovering = 1;
    const TesselError recovered = recover(&m, document, &result->recover, &result->flush_image);
    return recovered != TESSEL_OK ? recovered : code;
  }
  // Counts erased rectangles and not visited points, so an event whose points give no rectangles
  // does not mark the document dirty.
  if (result->rects_marked > 0) document->dirty = 1;
  if (kind == TESSEL_EVENT_RELEASE &&
      tessel_draw_marking_flush_image_state(document->channel_arrays, TESSEL_MAX_CHANNELS,
                                            document->magic_channel_arrays, TESSEL_MAX_CHANNELS, nullptr, 0, nullptr, 0,
                                            &result->flush_image) != TESSEL_OK) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return TESSEL_OK;
}

// Takes planes and sizes from a document but leaves the stroke's memory with the caller, then
// hands over to the variant for bare arrays.
TesselError tessel_image_document_eraser_track_mouse_u8(
    TesselImageDocument* document, std::int32_t kind, TesselPoint start, TesselPoint current, std::uint8_t mark,
    std::uint8_t continue_flag, TesselPoint* last_point, TesselPoint view_top_left, TesselPoint view_bottom_right,
    std::int32_t zoom, TesselRect* cache_rect, std::uint8_t constrain_enable, TesselPoint constrain_anchor,
    std::uint8_t snap, std::uint8_t* vertical_open, std::uint8_t* horizontal_open, std::int32_t slack,
    std::int32_t channel, TesselVMArray* const* save_planes, TesselVMArray* const* snapshot_planes,
    std::int32_t snapshot_count, const std::uint8_t* colour, std::int32_t colour_count, TesselRect* marked_rect,
    std::int32_t* first_saved_page, std::int32_t* last_saved_page, TesselEraserDocTrackResult* result) {
  if (!document || !document_ok(document) || !document->channel_arrays[0]) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Copied into a zeroed list of full length, because the plane count taken on release or failure
  // reads every slot up to TESSEL_MAX_CHANNELS and must find null beyond the last channel.
  TesselVMArray* planes[TESSEL_MAX_CHANNELS] = {};
  for (std::int32_t i = 0; i < document->channels; ++i) planes[i] = document->channel_arrays[i];
  TesselVMArray* const* snapshot = snapshot_planes;
  std::int32_t snaps = snapshot_count;
  if (!snapshot && snapshot_count == 0 && tessel_image_document_has_magic_data(document)) {
    if (!tessel_image_document_magic_data_matches_current(document)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return tessel_draw_eraser_track_mouse_vmarrays_u8(
      kind, start, current, mark, continue_flag, last_point, view_top_left, view_bottom_right, zoom, cache_rect,
      constrain_enable, constrain_anchor, snap, vertical_open, horizontal_open, slack, document->rows, document->cols,
      document->channel_arrays[0]->blocks_per_page, channel, planes, document->channels, save_planes, snapshot, snaps,
      colour, colour_count, marked_rect, first_saved_page, last_saved_page, result);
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
  // RGB documents are painted on all three colour planes through channel -1, with a tip loaded to
  // match. Other modes are painted on channel 0.
  const bool rgb = document->mode == TESSEL_MODE_RGB;
  TesselTip* tip = nullptr;
  TesselError code = tessel_draw_load_builtin_tip_u8(tip_number, rgb, colour, colour_length, &tip);
  if (code != TESSEL_OK) return code;
  TesselDrawingToolState state{};
  TesselDrawingReport report{};
  code = tessel_draw_drawing_tool_init_state(&state, document, tool_code, rgb ? -1 : 0, tip, mode, spacing, fade, rate,
                                             0, 0, 1, nullptr, 0, &report);
  // While the state is not set up the tip still belongs to this function and is freed here. After
  // a successful setup it goes with the state, which is released at the end.
  if (code != TESSEL_OK) {
    tessel_draw_tip_free(tip);
    return code;
  }
  // The view spans the entire document at zoom 1. Points are built with the row first and the
  // column second, and the stroke's points must follow that order.
  const TesselPoint view_br = tessel_point_make(document->rows, document->cols);
  const std::uint64_t zp = tessel_zoom_and_pressure(1, 100);
  // A count of zero or less falls back to the colour's length: a colour of 3 bytes with a count of
  // 0 gives 3.
  const std::int32_t count = colour_count > 0 ? colour_count : colour_length;
  const std::uint8_t* table = document->mode == TESSEL_MODE_INDEXED ? &document->color_table[0][0] : nullptr;
  // Without a background the foreground colour serves for both, so the tracker is never given a
  // null background.
  const std::uint8_t* bg = background ? background : colour;
  TesselPaintTrackResult result{};
  code = tessel_image_document_track_mouse_state_u8(document, &state, TESSEL_EVENT_PRESS, points[0], points[0], 0, 0,
                                                    view_br, zp, 0, colour, bg, count, table, points[0], 0, &result);
  // The point's index stands in for the clock. Four points give a press at time 0, drags at 1, 2
  // and 3, and a release at 4. With a single point the loop does not run and the release follows
  // the press directly.
  for (std::int32_t k = 1; code == TESSEL_OK && k < point_count; ++k) {
    code = tessel_image_document_track_mouse_state_u8(document, &state, TESSEL_EVENT_DRAG, points[k - 1], points[k], 0,
                                                      0, view_br, zp, k, colour, bg, count, table, points[0], 0,
                                                      &result);
  }
  // Skipped after an error, as the event that failed in tracking has already rolled the stroke
  // back and there is nothing left to finish.
  if (code == TESSEL_OK) {
    const TesselPoint last = points[point_count - 1];
    code = tessel_image_document_track_mouse_state_u8(document, &state, TESSEL_EVENT_RELEASE, last, last, 0, 0,
                                                      view_br, zp, point_count, colour, bg, count, table, points[0], 0,
                                                      &result);
  }
  // Reached after success and after a failed event alike, so the state is released on both paths.
  tessel_draw_drawing_tool_state_free(&state);
  return code;
}
