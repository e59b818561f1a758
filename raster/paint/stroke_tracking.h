/*
 * Each step of the tracking chain has a function that can be called alone and a record holding
 * what it decided. Two drivers take a whole event: one with stamp, auxiliary view and timer
 * inputs, and one for the eraser without them. Both report points through a TesselPointCallback,
 * whose data argument the caller supplies. State that outlives an event is passed to the drivers
 * by address, so a stroke needs the same variables handed in from press through drag to release.
 */
#pragma once
// Stroke tracking: the pointer events of one stroke (press 0, drag 1,
// release 2) become the document points that get marked. Each event is a
// fixed chain of small steps (start point, straight-line constraint, release
// point, stamp offset, auxiliary view and cursor, impressionist timer, the
// walk along the segment, cache flush), each writing its own sub-record so
// the host sees every decision. What must last between events lives in the
// tool state and in the caller's in/out variables.
//
// Zoom n >= 1: one document pixel covers n x n view pixels; -n: one view
// pixel covers n x n document pixels. 0 is invalid.
#include <cstdint>

#include "raster/document/conventions.h"
#include "raster/paint/mark_geometry.h"

inline constexpr std::int32_t TESSEL_EVENT_PRESS = 0;
inline constexpr std::int32_t TESSEL_EVENT_DRAG = 1;
inline constexpr std::int32_t TESSEL_EVENT_RELEASE = 2;

using TesselPointCallback = TesselError (*)(TesselPoint point, void* data);

struct TesselTrackStart {
  TesselPoint point;
  std::uint8_t adjusted;
};
// The two open flags travel back in this record because tessel_draw_track_constrain_state receives
// them by value. The drivers take them by address, and that is where they persist from one event
// to the next.
struct TesselTrackConstrain {
  TesselPoint point;
  std::uint8_t vertical_open, horizontal_open, snapped, locked_horizontal, locked_vertical;
};
struct TesselTrackRelease {
  TesselPoint point;
  std::uint8_t fixed;
};
// Each offset has its own set flag because (0, 0) is a possible offset and can't stand for
// "nothing was set".
struct TesselTrackPressStamp {
  TesselPoint offset;
  TesselPoint saved_offset;
  std::uint8_t offset_set, saved_offset_set, timer_reset;
  std::int32_t stamp_counter;
  std::int32_t stamp_time;
};
// found is separate from index because 0 is itself a usable position in the views array.
struct TesselTrackAuxView {
  std::uint8_t found, is_current;
  std::int32_t index;
};
struct TesselTrackAuxCursor {
  std::uint8_t visible;
  TesselPoint position;
  std::uint8_t in_view;
  std::int32_t view_point[2];  // v, h
  std::uint8_t first_draw;
  TesselPoint first_draw_position;
  std::uint8_t second_draw;
  TesselPoint second_draw_position;
};
struct TesselTrackImpress {
  std::int32_t stamp_counter, stamp_time;
  std::uint8_t reset;
};
struct TesselTrackPoints {
  std::int32_t from[2];  // v, h (document)
  std::int32_t to[2];
  std::int32_t mark_counter;
  std::int32_t last_mark_time;
  std::uint8_t marked, done, repeated;
};
struct TesselTrackResult {
  TesselTrackStart start;
  TesselTrackConstrain constrain;
  TesselTrackRelease release;
  TesselTrackPressStamp press_stamp;
  TesselTrackAuxView aux_view;
  TesselTrackAuxCursor aux_cursor;
  TesselTrackImpress impress;
  TesselTrackPoints points;
  TesselFlushCacheResult cache_flush;
  TesselPoint last_point;
};
// Has no stamp, auxiliary or timer records, and spells the cache flush out as a flag with its own
// rectangle instead of a TesselFlushCacheResult.
struct TesselEraserTrackResult {
  TesselTrackStart start;
  TesselTrackConstrain constrain;
  TesselTrackRelease release;
  TesselTrackPoints points;
  TesselRect cache_rect;
  std::uint8_t flush;
  TesselRect flush_rect;
  TesselPoint last_point;
  std::uint8_t valid;
  std::uint8_t released;
};

// Coordinate conversions of the zoom convention (no overflow check).
TesselPoint tessel_draw_view_to_document(TesselPoint view, std::int32_t zoom);
// A positive zoom enlarges coordinates on the way to the view, so the caller must keep them in
// range: document row 600,000,000 at zoom 4 would need view row 2,400,000,000, more than 32 bits
// can hold. A negative zoom has the same limit in the other direction.
TesselPoint tessel_draw_document_to_view(TesselPoint document, std::int32_t zoom);

// last_point comes in by value, so this step can't advance it; the drivers take it by address.
TesselError tessel_draw_track_start_point(std::int32_t kind, TesselPoint point, std::uint8_t continue_flag,
                                          TesselPoint last_point, std::int32_t zoom, TesselTrackStart* out);
// No event kind is among the arguments, so deciding that the event is a release is up to the
// caller.
TesselError tessel_draw_fix_release_point_state(TesselPoint point, TesselPoint view_top_left,
                                                TesselPoint view_bottom_right, std::int32_t zoom,
                                                TesselTrackRelease* out);
TesselError tessel_draw_track_constrain_state(TesselPoint anchor, TesselPoint ignored, TesselPoint point,
                                              std::int32_t zoom, std::uint8_t snap, std::uint8_t vertical_open,
                                              std::uint8_t horizontal_open, std::uint8_t apply, std::int32_t slack,
                                              TesselTrackConstrain* out);
TesselError tessel_draw_track_press_stamp_state(std::int32_t kind, std::int32_t stamp_type, TesselPoint point,
                                                std::uint8_t use_saved, TesselPoint source_point,
                                                TesselPoint source_top_left, TesselPoint source_bottom_right,
                                                std::int32_t now, TesselPoint* offset, TesselPoint* saved_offset,
                                                std::int32_t* stamp_counter, std::int32_t* stamp_time,
                                                TesselTrackPressStamp* out);
TesselError tessel_draw_track_aux_view_state(std::int32_t kind, std::int32_t stamp_type, std::uint8_t same_view,
                                             std::int32_t clicked_view, std::int32_t current_view,
                                             const std::int32_t* views, std::int32_t count, TesselTrackAuxView* out);
// visible and position are copies of the cursor state. A changed state can come back only through
// out, while the driver's cursor_visible and cursor_position carry it across events.
TesselError tessel_draw_track_aux_cursor_state(std::int32_t kind, std::uint8_t enable, TesselPoint point,
                                               TesselPoint offset, TesselPoint view_top_left,
                                               TesselPoint view_bottom_right, std::int32_t zoom,
                                               std::uint8_t visible, TesselPoint position, TesselTrackAuxCursor* out);
// Takes a counter and time by address just as the press stamp step does. The driver receives one
// such pair, so both steps share it within an event.
TesselError tessel_draw_track_impress_timer_state(std::int32_t stamp_type, std::int32_t now,
                                                  std::int32_t* stamp_counter, std::int32_t* stamp_time,
                                                  TesselTrackImpress* out);
// now, last_mark_time and repeat_ticks must use the same tick unit. The time is an argument, so a
// call can be repeated with chosen values.
TesselError tessel_draw_track_mouse_points(std::int32_t kind, TesselPoint from, TesselPoint to, std::int32_t zoom,
                                           std::int32_t interpolate, std::int32_t repeat_ticks, std::int32_t now,
                                           std::int32_t* last_mark_time, std::int32_t* mark_counter,
                                           TesselPointCallback callback, void* data, TesselTrackPoints* out);
// Two views are described: the painted one by view_top_left, view_bottom_right and zoom, the
// source one by the source_view arguments. Many neighbours share a type, so a swapped pair still
// compiles; check each call against this order.
TesselError tessel_draw_track_mouse_state(
    std::int32_t kind, TesselPoint start, TesselPoint current, std::uint8_t continue_flag, TesselPoint* last_point,
    TesselPoint view_top_left, TesselPoint view_bottom_right, std::int32_t zoom, std::int32_t interpolate,
    std::int32_t repeat_ticks, std::int32_t stamp_type, std::uint8_t use_saved_offset, TesselPoint source_point,
    TesselPoint source_top_left, TesselPoint source_bottom_right, std::uint8_t aux_view_enable,
    std::uint8_t same_view, std::int32_t clicked_view, std::int32_t current_view, const std::int32_t* views,
    std::int32_t view_count, std::uint8_t aux_cursor_enable, TesselPoint source_view_top_left,
    TesselPoint source_view_bottom_right, std::int32_t source_view_zoom, std::uint8_t* cursor_visible,
    TesselPoint* cursor_position, TesselRect* cache_rect, std::uint8_t cursor_in_view,
    std::uint8_t constrain_enable, TesselPoint constrain_anchor, std::uint8_t snap, std::uint8_t* vertical_open,
    std::uint8_t* horizontal_open, std::int32_t slack, std::int32_t now, std::int32_t* last_mark_time,
    std::int32_t* mark_counter, TesselPoint* stamp_offset, TesselPoint* saved_offset, std::int32_t* stamp_counter,
    std::int32_t* stamp_time, TesselPointCallback callback, void* data, TesselTrackResult* result);
// Takes no clock, repeat interval or interpolation setting, so marking can't depend on elapsed
// time here.
TesselError tessel_draw_eraser_track_mouse_state(
    std::int32_t kind, TesselPoint start, TesselPoint current, std::uint8_t mark, std::uint8_t continue_flag,
    TesselPoint* last_point, TesselPoint view_top_left, TesselPoint view_bottom_right, std::int32_t zoom,
    TesselRect* cache_rect, std::uint8_t constrain_enable, TesselPoint constrain_anchor, std::uint8_t snap,
    std::uint8_t* vertical_open, std::uint8_t* horizontal_open, std::int32_t slack, TesselPointCallback callback,
    void* data, TesselEraserTrackResult* result);

// Direction matters when the ranges overlap. Moving bytes up by 2 from the front would overwrite
// byte 2 with byte 0 before byte 2 is read, so such a move has to run from the end.
TesselError tessel_draw_copy_forward_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length);
TesselError tessel_draw_copy_backward_u8(const std::uint8_t* source_end, std::uint8_t* destination_end,
                                         std::int32_t length);
