/*
 * Turns one press, drag or release of the mouse into document points handed to a callback for
 * marking. A paint event settles its ends first, then the stamp offset, the auxiliary cursor and
 * the stamp timer, then visits the points, and last handles the cache rectangle; later steps use
 * values the earlier ones wrote. An eraser event shares the handling of the ends but has no stamp,
 * cursor or timing steps. Nothing is kept here between events: the caller holds the stroke's
 * state, passes it by pointer and gets a record of the steps in a result struct. Mouse positions
 * are in view pixels, while last_point and the visited points are in document pixels.
 */
#include "raster/paint/stroke_tracking.h"

#include "raster/paint/paint_internal.h"

using namespace tessel_paint;

namespace {

// A positive zoom is the number of view pixels per document pixel, a negative one the number of
// document pixels per view pixel. View 10 gives 2 at zoom 4 and 20 at zoom -2. The division drops
// the fraction toward zero, so view -3 at zoom 4 gives 0, not -1.
std::int32_t to_doc(std::int32_t c, std::int32_t zoom) {
  if (zoom >= 1) return c / zoom;
  return static_cast<std::int32_t>(static_cast<std::int64_t>(c) * -static_cast<std::int64_t>(zoom));
}
// The reverse of to_doc: document 5 gives view 20 at zoom 4, and view 2 at zoom -2. Zoom 0 would
// divide by zero here, so the functions that take a zoom from outside must turn it away first.
std::int32_t to_view(std::int32_t c, std::int32_t zoom) {
  if (zoom >= 1) return static_cast<std::int32_t>(static_cast<std::int64_t>(c) * zoom);
  return c / -zoom;
}

// A release outside the view stores (-1, -1) as the last point, and this test is what tells that
// marker from a real point. Only the horizontal part is looked at.
bool known(TesselPoint p) { return tessel_point_h(p) >= 0; }

// Context for track_point_relay: the caller's callback with its data, and the record whose marked
// flag is set once a point succeeds. It lives on the stack of the tracking call, so it must not be
// kept beyond the interpolation.
struct Relay {
  TesselPointCallback callback;
  void* data;
  TesselTrackPoints* points;
};

}  // namespace

TesselPoint tessel_draw_view_to_document(TesselPoint view, std::int32_t zoom) {
  return tessel_point_make(to_doc(tessel_point_v(view), zoom), to_doc(tessel_point_h(view), zoom));
}
TesselPoint tessel_draw_document_to_view(TesselPoint document, std::int32_t zoom) {
  return tessel_point_make(to_view(tessel_point_v(document), zoom), to_view(tessel_point_h(document), zoom));
}

// Lets a continued press begin where the last stroke ended. last_point is in document pixels but
// the tracker converts its start from view pixels later, so the point is turned back into view
// pixels here: document 5 at zoom 4 becomes view 20, which converts to 5 again. Without a known
// last point the press starts at its own position.
TesselError tessel_draw_track_start_point(std::int32_t kind, TesselPoint point, std::uint8_t continue_flag,
                                          TesselPoint last_point, std::int32_t zoom, TesselTrackStart* out) {
  if (kind < 0 || kind > 2 || zoom == 0 || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = TesselTrackStart{point, 0};
  if (kind == TESSEL_EVENT_PRESS && continue_flag && known(last_point)) {
    out->point = tessel_draw_document_to_view(last_point, zoom);
    out->adjusted = 1;
  }
  return TESSEL_OK;
}

// Gives the point a later continued press may start from. A release inside the view is returned in
// document pixels with fixed set; one outside returns (-1, -1), which known() rejects. The lower
// right edges are outside: with a view from 0 to 100, 99 is in and 100 is not.
TesselError tessel_draw_fix_release_point_state(TesselPoint point, TesselPoint view_top_left,
                                                TesselPoint view_bottom_right, std::int32_t zoom,
                                                TesselTrackRelease* out) {
  if (zoom == 0 || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = TesselTrackRelease{tessel_point_make(-1, -1), 0};
  const std::int32_t v = tessel_point_v(point), h = tessel_point_h(point);
  if (tessel_point_v(view_top_left) <= v && v < tessel_point_v(view_bottom_right) && tessel_point_h(view_top_left) <= h &&
      h < tessel_point_h(view_bottom_right)) {
    out->point = tessel_draw_view_to_document(point, zoom);
    out->fixed = 1;
  }
  return TESSEL_OK;
}

// Optionally snaps the point to the zoomed pixel grid, closes one axis when the movement from the
// anchor is clear enough, and with apply set pins the point to the anchor. An open flag means that
// direction is still undecided or is the one chosen; the caller carries both flags to the next
// call.
TesselError tessel_draw_track_constrain_state(TesselPoint anchor, TesselPoint ignored, TesselPoint point,
                                              std::int32_t zoom, std::uint8_t snap, std::uint8_t vertical_open,
                                              std::uint8_t horizontal_open, std::uint8_t apply, std::int32_t slack,
                                              TesselTrackConstrain* out) {
  (void)ignored;
  if (zoom == 0 || slack < 0 || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = TesselTrackConstrain{point, vertical_open, horizontal_open, 0, 0, 0};
  const bool both = vertical_open && horizontal_open;
  std::int64_t pv = tessel_point_v(point), ph = tessel_point_h(point);
  std::int64_t av = tessel_point_v(anchor), ah = tessel_point_h(anchor);
  if (zoom >= 2 && snap) {
    // Adding 64 zoomed pixels before dividing makes the truncating division round down for
    // coordinates as low as -64 * zoom. At zoom 4, 10 becomes 8 and -3 becomes -4; plain division
    // would move -3 up to 0.
    auto grid = [&](std::int64_t c) { return ((c + 64 * static_cast<std::int64_t>(zoom)) / zoom) * zoom - 64 * static_cast<std::int64_t>(zoom); };
    pv = grid(pv);
    ph = grid(ph);
    if (!fits_i32(pv) || !fits_i32(ph)) return TESSEL_ERROR_INVALID_ARGUMENT;
    // The anchor is snapped only while the axis is undecided, so that both distances below are
    // measured between grid positions. Once a flag is closed, the anchor is used as passed.
    if (both) {
      av = grid(av);
      ah = grid(ah);
      if (!fits_i32(av) || !fits_i32(ah)) return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    out->snapped = 1;
  }
  if (both) {
    // The longer distance must beat the other by more than slack to win. With anchor v 10, h 10,
    // point v 12, h 20 and slack 3, dh is 10 and dv is 2; 10 > 5, so vertical closes and the line
    // is horizontal. The 64-bit values keep the differences and the sum from overflowing.
    const std::int64_t dh = ph > ah ? ph - ah : ah - ph, dv = pv > av ? pv - av : av - pv;
    if (dh > dv + slack) {
      out->vertical_open = 0;
      out->locked_horizontal = 1;
    } else if (dv > dh + slack) {
      out->horizontal_open = 0;
      out->locked_vertical = 1;
    }
  }
  // The open direction pins the opposite coordinate: in the example above v goes back to 10 and h
  // stays 20. While both flags are open, both coordinates are pinned, so the point rests on the
  // anchor until the movement exceeds slack. With both closed it passes through unpinned.
  if (apply) {
    if (out->vertical_open) ph = ah;
    if (out->horizontal_open) pv = av;
  }
  out->point = tessel_point_make(static_cast<std::int32_t>(pv), static_cast<std::int32_t>(ph));
  return TESSEL_OK;
}

// Settles, on a press, the offset that the following drags reuse; other events only report the
// stored values. Types 0 and 1 store source minus press point, so adding the offset to a painted
// point gives its source point: source (50, 60) and press (20, 10) give (30, 50).
TesselError tessel_draw_track_press_stamp_state(std::int32_t kind, std::int32_t stamp_type, TesselPoint point,
                                                std::uint8_t use_saved, TesselPoint source_point,
                                                TesselPoint source_top_left, TesselPoint source_bottom_right,
                                                std::int32_t now, TesselPoint* offset, TesselPoint* saved_offset,
                                                std::int32_t* stamp_counter, std::int32_t* stamp_time,
                                                TesselTrackPressStamp* out) {
  if (kind < 0 || kind > 2 || !offset || !saved_offset || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = TesselTrackPressStamp{*offset, *saved_offset, 0, 0, 0, stamp_counter ? *stamp_counter : 0,
                               stamp_time ? *stamp_time : 0};
  if (kind != TESSEL_EVENT_PRESS) return TESSEL_OK;
  auto sub = [](TesselPoint a, TesselPoint b) {
    return tessel_point_make(tessel_point_v(a) - tessel_point_v(b), tessel_point_h(a) - tessel_point_h(b));
  };
  // Type 0 with use_saved takes up the offset of an earlier press again, so the source keeps its
  // distance to the painted point across strokes. Type 1 ignores use_saved and measures afresh on
  // each press.
  if (stamp_type == 0 && use_saved) {
    *offset = *saved_offset;
  } else if (stamp_type == 0 || stamp_type == 1) {
    *offset = sub(source_point, point);
    *saved_offset = *offset;
    out->offset_set = out->saved_offset_set = 1;
  } else if (stamp_type == 5) {
    // Type 5 stores a corner rather than a distance: the press point less half the source extent,
    // which centres the source on the press. A 16 x 16 source pressed at (100, 100) gives (92,
    // 92).
    const std::int32_t hv = (tessel_point_v(source_bottom_right) - tessel_point_v(source_top_left)) >> 1;
    const std::int32_t hh = (tessel_point_h(source_bottom_right) - tessel_point_h(source_top_left)) >> 1;
    *offset = tessel_point_make(tessel_point_v(point) - hv, tessel_point_h(point) - hh);
  } else if (stamp_type == 6) {
    // Type 6 needs both timer pointers and fails before changing either value. It leaves the two
    // offsets as they were.
    if (!stamp_counter || !stamp_time) return TESSEL_ERROR_INVALID_ARGUMENT;
    *stamp_counter = 0;
    *stamp_time = now;
    out->timer_reset = 1;
  } else {
    *offset = tessel_point_make(0, 0);
  }
  out->offset = *offset;
  out->saved_offset = *saved_offset;
  out->stamp_counter = stamp_counter ? *stamp_counter : 0;
  out->stamp_time = stamp_time ? *stamp_time : 0;
  return TESSEL_OK;
}

// Finds which view was clicked when a press of type 0 or 1 sets up its source. The current view is
// reported through is_current with index -1, not looked up in the list. Drags and releases report
// found as 0, so the caller must keep the outcome itself.
TesselError tessel_draw_track_aux_view_state(std::int32_t kind, std::int32_t stamp_type, std::uint8_t same_view,
                                             std::int32_t clicked_view, std::int32_t current_view,
                                             const std::int32_t* views, std::int32_t count, TesselTrackAuxView* out) {
  if (kind < 0 || kind > 2 || count < 0 || (count > 0 && !views) || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = TesselTrackAuxView{0, 0, -1};
  if (kind != TESSEL_EVENT_PRESS || (stamp_type != 0 && stamp_type != 1)) return TESSEL_OK;
  if (same_view && clicked_view == current_view) {
    out->found = out->is_current = 1;
    return TESSEL_OK;
  }
  // The loop runs on after a match, so for a view listed twice the last index is reported.
  for (std::int32_t i = 0; i < count; ++i) {
    if (views[i] == clicked_view) {
      out->found = 1;
      out->index = i;
    }
  }
  return TESSEL_OK;
}

// Works out which cursor draws the host needs as the source point, point plus offset, moves. A
// draw is treated as a toggle: drawing at the place of a shown cursor takes it away. The visible
// and position results are the state to pass to the next event.
TesselError tessel_draw_track_aux_cursor_state(std::int32_t kind, std::uint8_t enable, TesselPoint point,
                                               TesselPoint offset, TesselPoint view_top_left,
                                               TesselPoint view_bottom_right, std::int32_t zoom,
                                               std::uint8_t visible, TesselPoint position, TesselTrackAuxCursor* out) {
  if (kind < 0 || kind > 2 || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = TesselTrackAuxCursor{};
  out->visible = visible;
  out->position = position;
  // A disabled cursor returns its old state before the zoom and view bounds are checked, so those
  // may be unset in that case.
  if (!enable) return TESSEL_OK;
  if (zoom == 0 || tessel_point_v(view_bottom_right) < tessel_point_v(view_top_left) ||
      tessel_point_h(view_bottom_right) < tessel_point_h(view_top_left)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int64_t sv = static_cast<std::int64_t>(tessel_point_v(point)) + tessel_point_v(offset);
  const std::int64_t sh = static_cast<std::int64_t>(tessel_point_h(point)) + tessel_point_h(offset);
  const bool inside = sv >= tessel_point_v(view_top_left) && sv < tessel_point_v(view_bottom_right) &&
                      sh >= tessel_point_h(view_top_left) && sh < tessel_point_h(view_bottom_right);
  if (inside && kind != TESSEL_EVENT_RELEASE) {
    // Half a zoomed pixel moves the cursor from the pixel's corner to its middle: document 5 at
    // zoom 8 gives 40 + 4 = 44. Below zoom 2 there is nothing to halve.
    const std::int32_t r = zoom >= 2 ? zoom >> 1 : 0;
    const std::int32_t vv = to_view(static_cast<std::int32_t>(sv), zoom) + r;
    const std::int32_t vh = to_view(static_cast<std::int32_t>(sh), zoom) + r;
    const TesselPoint np = tessel_point_make(vv, vh);
    out->in_view = 1;
    out->view_point[0] = vv;
    out->view_point[1] = vh;
    if (kind == TESSEL_EVENT_PRESS) {
      out->first_draw = 1;
      out->first_draw_position = np;
      out->visible = !visible;
      out->position = np;
    } else {
      // A shown cursor that has not moved needs no draw, and two toggles at one place would cancel
      // out anyway. When it has moved, the first draw removes it from the old position and the
      // second shows it at the new one.
      if (visible && np == position) return TESSEL_OK;
      if (visible) {
        out->first_draw = 1;
        out->first_draw_position = position;
        out->second_draw = 1;
        out->second_draw_position = np;
      } else {
        out->first_draw = 1;
        out->first_draw_position = np;
        out->visible = 1;
      }
      out->position = np;
    }
    return TESSEL_OK;
  }
  // Only a release gets here with the point inside. The view point is still reported, although the
  // cursor is about to be hidden.
  if (inside) {
    const std::int32_t r = zoom >= 2 ? zoom >> 1 : 0;
    out->in_view = 1;
    out->view_point[0] = to_view(static_cast<std::int32_t>(sv), zoom) + r;
    out->view_point[1] = to_view(static_cast<std::int32_t>(sh), zoom) + r;
  }
  // On a release, or when the source point leaves the view, one more draw at the old position
  // takes a shown cursor away. A hidden one needs nothing.
  if (visible) {
    out->first_draw = 1;
    out->first_draw_position = position;
    out->visible = 0;
  }
  return TESSEL_OK;
}

// Restarts the type 6 counter once 15 units of now have passed since the stored time: stored 100
// stays at 114 and restarts at 115. A press has just set the time to now, so this does not fire
// again in the same event. The 64-bit difference cannot overflow.
TesselError tessel_draw_track_impress_timer_state(std::int32_t stamp_type, std::int32_t now,
                                                  std::int32_t* stamp_counter, std::int32_t* stamp_time,
                                                  TesselTrackImpress* out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = TesselTrackImpress{stamp_counter ? *stamp_counter : 0, stamp_time ? *stamp_time : 0, 0};
  if (stamp_type != 6) return TESSEL_OK;
  if (!stamp_counter || !stamp_time) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (static_cast<std::int64_t>(now) - *stamp_time >= 15) {
    *stamp_counter = 0;
    *stamp_time = now;
    out->reset = 1;
  }
  out->stamp_counter = *stamp_counter;
  out->stamp_time = *stamp_time;
  return TESSEL_OK;
}

namespace {

// Sits between the interpolation and the caller's callback to note that at least one point was
// marked. The flag is set only after success, and the callback's error code is passed on
// unchanged.
TesselError track_point_relay(TesselPoint point, void* context) {
  auto* relay = static_cast<Relay*>(context);
  if (!relay) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselError code = relay->callback(point, relay->data);
  if (code == TESSEL_OK) relay->points->marked = 1;
  return code;
}

}  // namespace

// Chooses which document points an event visits. A press goes through the interpolation even when
// both ends are the same point, which also lets a continued press draw its joining line. Other
// events visit the whole line, only its end when interpolate is 0, or the same point again when
// the repeat time is up.
TesselError tessel_draw_track_mouse_points(std::int32_t kind, TesselPoint from, TesselPoint to, std::int32_t zoom,
                                           std::int32_t interpolate, std::int32_t repeat_ticks, std::int32_t now,
                                           std::int32_t* last_mark_time, std::int32_t* mark_counter,
                                           TesselPointCallback callback, void* data, TesselTrackPoints* out) {
  if (kind < 0 || kind > 2 || zoom == 0 || interpolate < 0 || repeat_ticks < 0 || !last_mark_time || !mark_counter ||
      !callback || !out) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *out = TesselTrackPoints{};
  const TesselPoint df = tessel_draw_view_to_document(from, zoom), dt = tessel_draw_view_to_document(to, zoom);
  out->from[0] = tessel_point_v(df);
  out->from[1] = tessel_point_h(df);
  out->to[0] = tessel_point_v(dt);
  out->to[1] = tessel_point_h(dt);
  out->mark_counter = *mark_counter;
  out->last_mark_time = *last_mark_time;
  TesselError code = TESSEL_OK;
  if (kind != TESSEL_EVENT_PRESS && df == dt) {
    // The comparison is in document pixels, so at zoom 8 a move from view 16 to 23 stays on pixel
    // 2 and counts as resting. Such an event succeeds with done left at 0, which tells the caller
    // that no point was visited. A repeat_ticks of 0 turns repeating off.
    if (!(repeat_ticks >= 1 && static_cast<std::int64_t>(now) - *last_mark_time >= repeat_ticks)) return TESSEL_OK;
    *mark_counter = 1;
    out->repeated = 1;
    code = callback(dt, data);
    if (code != TESSEL_OK) return code;
    out->marked = 1;
  } else if (kind != TESSEL_EVENT_PRESS && interpolate == 0) {
    code = callback(dt, data);
    if (code != TESSEL_OK) return code;
    out->marked = 1;
  } else {
    Relay relay{callback, data, out};
    code = tessel_interpolate_points(df, dt, track_point_relay, &relay);
    if (code != TESSEL_OK) return code;
  }
  *last_mark_time = now;
  // Reached only when every callback succeeded; after a failure last_mark_time keeps its old
  // value. The counter is read again so that the record shows its value after the callbacks.
  out->done = 1;
  out->mark_counter = *mark_counter;
  out->last_mark_time = *last_mark_time;
  return TESSEL_OK;
}

namespace {

// The start of a continued press, and on release the constraint and the
// release point kept inside the view: what tracking a stroke and tracking the
// eraser share. `current` becomes the constrained point.
TesselError track_ends(std::int32_t kind, TesselPoint start, TesselPoint& current, std::uint8_t continue_flag,
                       TesselPoint* last_point, TesselPoint view_top_left, TesselPoint view_bottom_right,
                       std::int32_t zoom, std::uint8_t constrain_enable, TesselPoint constrain_anchor,
                       std::uint8_t snap, std::uint8_t* vertical_open, std::uint8_t* horizontal_open,
                       std::int32_t slack, TesselTrackStart& start_out, TesselTrackConstrain& constrain_out,
                       TesselTrackRelease& release_out) {
  // A drag, or a press that is not continued, takes neither branch below and keeps its points as
  // passed.
  start_out = TesselTrackStart{start, 0};
  release_out.point = *last_point;
  TesselError code;
  if (kind == TESSEL_EVENT_PRESS && continue_flag && known(*last_point)) {
    code = tessel_draw_track_start_point(kind, start, continue_flag, *last_point, zoom, &start_out);
    if (code != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  } else if (kind == TESSEL_EVENT_RELEASE) {
    if (constrain_enable) {
      // The continue flag serves as apply here: without it the release may still be snapped and an
      // axis may close, but the point is not pinned to the anchor.
      code = tessel_draw_track_constrain_state(constrain_anchor, current, current, zoom, snap, *vertical_open,
                                               *horizontal_open, continue_flag, slack, &constrain_out);
      if (code != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
      *vertical_open = constrain_out.vertical_open;
      *horizontal_open = constrain_out.horizontal_open;
      current = constrain_out.point;
    }
    // This must follow the constraint, so that the stored last point is the end of the constrained
    // line and not the raw mouse position.
    code = tessel_draw_fix_release_point_state(current, view_top_left, view_bottom_right, zoom, &release_out);
    if (code != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
    *last_point = release_out.point;
  }
  return TESSEL_OK;
}

}  // namespace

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
    std::int32_t* stamp_time, TesselPointCallback callback, void* data, TesselTrackResult* result) {
  // The pointers needed depend on the enabled features: the axis flags only with the constraint,
  // the cursor state only with a cursor. The stamp timer pointers are left to the steps for type 6
  // to check.
  if (!last_point || kind < 0 || kind > 2 || zoom == 0 || !last_mark_time || !mark_counter || !stamp_offset ||
      !saved_offset || ((aux_cursor_enable || cursor_in_view) && (!cursor_visible || !cursor_position)) ||
      (constrain_enable && (!vertical_open || !horizontal_open)) || !callback || !result) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *result = TesselTrackResult{};
  if (cache_rect) result->cache_flush.rect = *cache_rect;
  result->constrain.point = current;
  result->constrain.vertical_open = vertical_open ? *vertical_open : 0;
  result->constrain.horizontal_open = horizontal_open ? *horizontal_open : 0;
  if (track_ends(kind, start, current, continue_flag, last_point, view_top_left, view_bottom_right, zoom,
                 constrain_enable, constrain_anchor, snap, vertical_open, horizontal_open, slack, result->start,
                 result->constrain, result->release) != TESSEL_OK) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  result->last_point = *last_point;
  TesselError code;
  // The stamp offset is measured from the settled start, so for a continued press it belongs to
  // the end of the previous stroke, not to the mouse position. It must come before the cursor
  // step, which adds the offset.
  code = tessel_draw_track_press_stamp_state(kind, stamp_type, tessel_draw_view_to_document(result->start.point, zoom),
                                             use_saved_offset, source_point, source_top_left, source_bottom_right, now,
                                             stamp_offset, saved_offset, stamp_counter, stamp_time,
                                             &result->press_stamp);
  if (code != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint8_t cursor_enabled = aux_cursor_enable;
  if (aux_view_enable) {
    code = tessel_draw_track_aux_view_state(kind, stamp_type, same_view, clicked_view, current_view, views, view_count,
                                            &result->aux_view);
    if (code != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
    // A match can occur only on a press. On later events the caller's own aux_cursor_enable and
    // cursor_in_view decide.
    if (result->aux_view.found) {
      cursor_enabled = 1;
      cursor_in_view = result->aux_view.is_current;
    }
  }
  if (cursor_enabled) {
    // Checked again because a found view can switch the cursor on after the test at the top
    // allowed null pointers.
    if (!cursor_visible || !cursor_position) return TESSEL_ERROR_INVALID_ARGUMENT;
    code = tessel_draw_track_aux_cursor_state(kind, 1, tessel_draw_view_to_document(current, zoom), *stamp_offset,
                                              source_view_top_left, source_view_bottom_right, source_view_zoom,
                                              *cursor_visible, *cursor_position, &result->aux_cursor);
    if (code != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
    *cursor_visible = result->aux_cursor.visible;
    *cursor_position = result->aux_cursor.position;
  } else if (cursor_visible && cursor_position) {
    result->aux_cursor.visible = *cursor_visible;
    result->aux_cursor.position = *cursor_position;
  }
  code = tessel_draw_track_impress_timer_state(stamp_type, now, stamp_counter, stamp_time, &result->impress);
  if (code != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  code = tessel_draw_track_mouse_points(kind, result->start.point, current, zoom, interpolate, repeat_ticks, now,
                                        last_mark_time, mark_counter, callback, data, &result->points);
  // The callback's own error goes back to the caller, unlike the failures above, which become an
  // invalid argument. By now last_point, the axis flags, the offsets and the cursor state may have
  // changed, and they are not put back.
  if (code != TESSEL_OK) return code;
  // The rectangle is passed on after the points, so changes made to it during the callbacks are
  // included. An event that visited nothing leaves it alone.
  if (cache_rect && result->points.done) {
    code = tessel_draw_flush_cache_state(cache_rect->top_left, cache_rect->bottom_right, cursor_in_view,
                                         cursor_visible ? *cursor_visible : 0,
                                         cursor_position ? *cursor_position : TesselPoint{0}, &result->cache_flush);
    if (code != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
    *cache_rect = result->cache_flush.rect;
  }
  return TESSEL_OK;
}

// Unlike the paint tracker, this visits the line for every marking event, even when the mouse has
// rested on one pixel, with no repeat time. A callback is required only when mark is set.
TesselError tessel_draw_eraser_track_mouse_state(
    std::int32_t kind, TesselPoint start, TesselPoint current, std::uint8_t mark, std::uint8_t continue_flag,
    TesselPoint* last_point, TesselPoint view_top_left, TesselPoint view_bottom_right, std::int32_t zoom,
    TesselRect* cache_rect, std::uint8_t constrain_enable, TesselPoint constrain_anchor, std::uint8_t snap,
    std::uint8_t* vertical_open, std::uint8_t* horizontal_open, std::int32_t slack, TesselPointCallback callback,
    void* data, TesselEraserTrackResult* result) {
  if (!last_point || kind < 0 || kind > 2 || zoom == 0 || (mark && !callback) ||
      (constrain_enable && (!vertical_open || !horizontal_open)) || !result) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *result = TesselEraserTrackResult{};
  result->valid = 1;
  if (cache_rect) result->cache_rect = *cache_rect;
  result->constrain.point = current;
  if (track_ends(kind, start, current, continue_flag, last_point, view_top_left, view_bottom_right, zoom,
                 constrain_enable, constrain_anchor, snap, vertical_open, horizontal_open, slack, result->start,
                 result->constrain, result->release) != TESSEL_OK) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  result->last_point = *last_point;
  TesselError code;
  // Without marking, the ends are still settled, so a release updates last_point and the axis
  // flags; the cache rectangle is not touched.
  if (!mark) {
    if (kind == TESSEL_EVENT_RELEASE) result->released = 1;
    return TESSEL_OK;
  }
  const TesselPoint df = tessel_draw_view_to_document(result->start.point, zoom);
  const TesselPoint dt = tessel_draw_view_to_document(current, zoom);
  result->points.from[0] = tessel_point_v(df);
  result->points.from[1] = tessel_point_h(df);
  result->points.to[0] = tessel_point_v(dt);
  result->points.to[1] = tessel_point_h(dt);
  Relay relay{callback, data, &result->points};
  code = tessel_interpolate_points(df, dt, track_point_relay, &relay);
  if (code != TESSEL_OK) return code;
  result->points.done = 1;
  if (cache_rect) {
    result->cache_rect = *cache_rect;
    // A bottom of 0 stands for an empty rectangle and asks for no flush. Any other bottom must
    // belong to a rectangle with an area, or the call fails. The pending area moves to flush_rect
    // and the caller's copy is cleared, so the next event starts with nothing pending.
    if (bottom(result->cache_rect) != 0) {
      if (!rect_nonempty(result->cache_rect)) return TESSEL_ERROR_INVALID_ARGUMENT;
      result->flush = 1;
      result->flush_rect = result->cache_rect;
      result->cache_rect = TesselRect{};
    }
    *cache_rect = result->cache_rect;
  }
  if (kind == TESSEL_EVENT_RELEASE) result->released = 1;
  return TESSEL_OK;
}

// Copies from the lowest byte up, which suits overlapping ranges whose destination lies below the
// source. With the destination one byte above the source in 1 2 3 4 and length 3, the first byte
// would spread and give 1 1 1 1. Null pointers are accepted for length 0.
TesselError tessel_draw_copy_forward_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length) {
  if (length < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (length == 0) return TESSEL_OK;
  if (!source || !destination) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t i = 0; i < length; ++i) destination[i] = source[i];
  return TESSEL_OK;
}

// Copies from the highest byte down, for an overlapping destination above the source: the same
// shift of 1 2 3 4 gives 1 1 2 3. Both pointers are one past the last byte, so the index starts at
// 1.
TesselError tessel_draw_copy_backward_u8(const std::uint8_t* source_end, std::uint8_t* destination_end,
                                         std::int32_t length) {
  if (length < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (length == 0) return TESSEL_OK;
  if (!source_end || !destination_end) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t i = 1; i <= length; ++i) destination_end[-i] = source_end[-i];
  return TESSEL_OK;
}
