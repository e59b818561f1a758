#pragma once
// The entries the host calls for every press, drag and release of a paint
// stroke. Each validates the document and the tool state, runs one tracked
// event with a per-point callback that marks the document, rolls the whole
// stroke back from the save planes when an event fails (so a failed stroke
// leaves the document exactly as before the press), and on release reports
// which planes the host must refresh.
#include <cstdint>

#include "raster/document/conventions.h"
#include "raster/paint/marking.h"
#include "raster/paint/stroke_tracking.h"

struct TesselImageDocument;
struct TesselDrawingToolState;
struct TesselEraserToolState;

struct TesselPaintTrackResult {
  TesselTrackResult track;
  TesselMarkRegion apply;  // the last visited point
  TesselMarkedAreaRecord marked_area;
  TesselCacheResult cache;
  std::uint8_t prepared;
  std::uint8_t point_marked;
  std::uint8_t completed;
  std::uint8_t flush;
  TesselFlushImageRecord flush_image;
  std::uint8_t recovering;
  TesselMarkingRecord recover;
  std::int32_t points_visited;
  std::int32_t points_marked;
};

struct TesselEraserDocTrackResult {
  TesselEraserTrackResult track;
  TesselEraserRects point_rects;
  TesselMarkedAreaRecord marked_area;
  TesselCacheResult update;
  std::uint8_t recovering;
  TesselMarkingRecord recover;
  TesselFlushImageRecord flush_image;
  TesselRect cache_rect;
  std::int32_t points_visited;
  std::int32_t rects_marked;
  std::int32_t rects_total;
};

// zoom_and_pressure: zoom in the low 32 bits, pressure (0..255) in the high.
inline constexpr std::uint64_t tessel_zoom_and_pressure(std::int32_t zoom, std::int32_t pressure) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pressure)) << 32) | static_cast<std::uint32_t>(zoom);
}

TesselError tessel_image_document_track_mouse_state_u8(
    TesselImageDocument* document, TesselDrawingToolState* state, std::int32_t kind, TesselPoint start,
    TesselPoint current, std::uint8_t continue_flag, TesselPoint view_top_left, TesselPoint view_bottom_right,
    std::uint64_t zoom_and_pressure, std::int32_t now, const std::uint8_t* foreground,
    const std::uint8_t* background, std::int32_t colour_count, const std::uint8_t* colour_table,
    TesselPoint constrain_anchor, std::int32_t constrain_slack, TesselPaintTrackResult* result);

// The eraser: every visited point clears the parts of its 16 x 16 view-pixel
// square not yet erased in this event, to the eraser colour (or back to the
// snapshot planes when they are given).
TesselError tessel_image_document_eraser_track_mouse_state_u8(
    TesselImageDocument* document, TesselEraserToolState* state, std::int32_t kind, TesselPoint start,
    TesselPoint current, std::uint8_t mark, std::uint8_t continue_flag, TesselPoint view_top_left,
    TesselPoint view_bottom_right, std::int32_t zoom, const std::uint8_t* colour, std::int32_t colour_count,
    TesselVMArray* const* snapshot_planes, std::int32_t snapshot_count, TesselPoint constrain_anchor,
    std::int32_t constrain_slack, TesselEraserDocTrackResult* result);

// The eraser on explicit planes: the caller keeps the marked rectangle and
// the saved page range between events.
TesselError tessel_draw_eraser_track_mouse_vmarrays_u8(
    std::int32_t kind, TesselPoint start, TesselPoint current, std::uint8_t mark, std::uint8_t continue_flag,
    TesselPoint* last_point, TesselPoint view_top_left, TesselPoint view_bottom_right, std::int32_t zoom,
    TesselRect* cache_rect, std::uint8_t constrain_enable, TesselPoint constrain_anchor, std::uint8_t snap,
    std::uint8_t* vertical_open, std::uint8_t* horizontal_open, std::int32_t slack, std::int32_t rows,
    std::int32_t columns, std::int32_t rows_per_page, std::int32_t channel, TesselVMArray* const* planes,
    std::int32_t plane_count, TesselVMArray* const* save_planes, TesselVMArray* const* snapshot_planes,
    std::int32_t snapshot_count, const std::uint8_t* colour, std::int32_t colour_count, TesselRect* marked_rect,
    std::int32_t* first_saved_page, std::int32_t* last_saved_page, TesselEraserDocTrackResult* result);
TesselError tessel_image_document_eraser_track_mouse_u8(
    TesselImageDocument* document, std::int32_t kind, TesselPoint start, TesselPoint current, std::uint8_t mark,
    std::uint8_t continue_flag, TesselPoint* last_point, TesselPoint view_top_left, TesselPoint view_bottom_right,
    std::int32_t zoom, TesselRect* cache_rect, std::uint8_t constrain_enable, TesselPoint constrain_anchor,
    std::uint8_t snap, std::uint8_t* vertical_open, std::uint8_t* horizontal_open, std::int32_t slack,
    std::int32_t channel, TesselVMArray* const* save_planes, TesselVMArray* const* snapshot_planes,
    std::int32_t snapshot_count, const std::uint8_t* colour, std::int32_t colour_count, TesselRect* marked_rect,
    std::int32_t* first_saved_page, std::int32_t* last_saved_page, TesselEraserDocTrackResult* result);

// A whole stroke along points with a built-in tip: a press at the first point,
// a drag to each later point and a release at the last.
TesselError tessel_image_document_paint_stroke_u8(TesselImageDocument* document, std::int32_t tip_number,
                                                  std::int32_t tool_code, std::int32_t mode, std::int32_t spacing,
                                                  std::int32_t fade, std::int32_t rate, const TesselPoint* points,
                                                  std::int32_t point_count, const std::uint8_t* colour,
                                                  std::int32_t colour_length, const std::uint8_t* background,
                                                  std::int32_t colour_count);
