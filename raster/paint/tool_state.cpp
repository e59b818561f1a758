/*
 * Builds, hands over and frees the state of the painting tools, from default options to a state
 * ready for the first mark. An options-based entry point loads a brush tip, then calls the tool's
 * own initialiser, which adjusts the tip and goes through the drawing initialiser to the marking
 * initialiser; the eraser has no tip and calls the marking initialiser directly. The marking layer
 * owns the save planes and the optional coverage plane, and can move save planes out of a previous
 * state on the same document. On success a drawing state also owns its tip, while after a failure
 * the tip still belongs to the caller. The preflights stand apart: they report an alert in a
 * result struct and still return TESSEL_OK, so callers must read the result as well as the code.
 */
#include "raster/paint/tool_state.h"

#include <cstring>

#include "raster/colour/lut.h"
#include "raster/document/alloc.h"
#include "raster/document/channels.h"
#include "raster/document/image_document.h"
#include "raster/paint/paint_internal.h"
#include "raster/paint/paint_masks.h"
#include "raster/paint/tip.h"
#include "raster/selection/float_state.h"

using namespace tessel_paint;

// Resets the whole options struct, then fills the tools by position, so the order of the numbers
// must follow the field order of each options struct. The pressure argument is reduced to 0 or 1
// before it is stored.
TesselError tessel_draw_default_tool_options(std::uint8_t use_pressure, TesselToolOptions* options) {
  if (!options) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::uint8_t p = use_pressure ? 1 : 0;
  *options = TesselToolOptions{};
  options->pencil = {1, 0, 1, 100, p, 0, {0, 0}};
  options->brush = {4, 0, 1, 0, 0, 100, p, {0, 0, 0}};
  // With pressure input the airbrush starts at full pressure, 100, and without it at 50. The other
  // tools keep the same level either way.
  options->airbrush = {8, 0, 1, 0, 10, p ? 100 : 50, p, {0, 0, 0}};
  options->blur = {4, 0, 1, 10, 50};
  options->sharpen = {8, 0, 5, 0, 50};
  options->smudge = {4, 0, 1, 0, 50};
  options->stamp = {8, 0, 1, 100, 0};
  return TESSEL_OK;
}

// Writes the same defaults as a flat table of seven tools by nine slots. The rows follow the order
// used above: pencil, brush, airbrush, blur, sharpen, smudge, stamp. A default changed in one
// function has to be changed in the other to keep them in step.
TesselError tessel_draw_historical_default_tool_options(std::uint8_t use_pressure,
                                                        TesselHistoricalToolOptions* options) {
  if (!options) return TESSEL_ERROR_INVALID_ARGUMENT;
  // X marks a slot the tool has no option for, so a reader can tell a missing option from a real
  // 0. Blur, for example, has X in its last slot, where the brush has the pressure flag.
  const std::int32_t P = use_pressure ? 1 : 0, X = TESSEL_OPTION_ABSENT;
  const std::int32_t slots[7][9] = {
      {1, 0, 1, X, X, 100, X, 0, P},  {4, 0, 1, 0, 0, 100, X, X, P},    {8, 0, 1, 0, 10, P ? 100 : 50, X, X, P},
      {4, 0, 1, X, 10, 50, X, X, X},  {8, 0, 5, X, 0, 50, X, X, X},     {4, 0, 1, X, 0, 50, X, X, X},
      {8, 0, 1, X, X, 100, 0, X, X}};
  // The copy takes its length from the local table, so options->slots must have room for all 63
  // values.
  std::memcpy(options->slots, slots, sizeof slots);
  return TESSEL_OK;
}

// Channel -1 stands for the three colour planes painted together and needs a document with at
// least three channels. Any other value is a plane index, which must lie below both the document's
// channel count and TESSEL_MAX_CHANNELS. With three channels, -1, 0, 1 and 2 pass; with one
// channel only 0 does.
int tessel_draw_channel_is_valid(const TesselImageDocument* document, std::int32_t channel) {
  if (!document) return 0;
  if (channel == -1) return document->channels > 2;
  return channel >= 0 && channel < document->channels && channel < TESSEL_MAX_CHANNELS;
}

// ---------------------------------------------------------------------------
// Marking state
// ---------------------------------------------------------------------------

namespace {

// Releases the planes a marking state owns and stores what the free call returns back into each
// field. The rest of the state is left alone, so callers clear it themselves.
void free_marking_planes(TesselMarkingToolState* s) {
  for (TesselVMArray*& p : s->save_planes) p = tessel_vmarray_free(p);
  s->coverage_plane = tessel_vmarray_free(s->coverage_plane);
}

}  // namespace

// Prepares what every marking tool shares: the fields for the tool, channel and command, one save
// plane per painted channel, and a coverage plane when a selection or the caller calls for one.
// Save planes may be moved from a previous state instead of being allocated. The document changes
// too, since its pending marks are reset and its float is freed.
TesselError tessel_draw_marking_tool_init_state(TesselMarkingToolState* state, TesselImageDocument* document,
                                                std::int32_t tool_code, std::int32_t channel,
                                                TesselPoint mark_extent, std::int32_t command_code,
                                                std::uint8_t force_coverage, TesselMarkingToolState* previous,
                                                std::uint8_t take_over_planes, TesselMarkingReport* report) {
  // A state may not be its own previous state: the memset below would wipe the plane pointers
  // before they could be taken over. Nothing is written before these checks pass, so a rejected
  // call leaves state, report and document as they were.
  if (!state || state == previous || !document || !report || document->rows < 1 || document->cols < 1 ||
      !tessel_draw_channel_is_valid(document, channel)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *report = TesselMarkingReport{};
  report->always_one = 1;
  // Pointers already in the state are overwritten, not freed, so a state that owns planes must go
  // through its free function before it is initialised again.
  std::memset(state, 0, sizeof *state);
  state->document = document;
  state->tool_code = tool_code;
  state->channel = channel;
  state->mark_extent = mark_extent;
  // -1 marks the saved page range and the last point as not set yet. Zero would not do, because it
  // is a valid index and coordinate.
  state->saved_last_page = -1;
  state->saved_first_page = -1;
  state->last_point = tessel_point_make(-1, -1);
  state->command_code = command_code;
  state->constrain_enabled = state->snap_to_grid = state->vertical_open = state->horizontal_open = 1;
  // Planes are taken over only from a state on the same document, because they hold data for that
  // document. Each pointer is moved and then nulled in the previous state, so it has one owner and
  // freeing both states later cannot free a plane twice. The previous coverage plane is not moved
  // and stays with its state.
  if (take_over_planes && previous && previous->document == document) {
    state->last_point = previous->last_point;
    for (int k = 0; k < 3; ++k) {
      state->save_planes[k] = previous->save_planes[k];
      previous->save_planes[k] = nullptr;
      if (state->save_planes[k]) ++report->planes_taken;
    }
    // Set whenever the hand-over was allowed, even if the previous state had no planes to give;
    // planes_taken has the real number.
    report->planes_taken_over = 1;
  }
  // The old value is noted before it is cleared, as the report is the only trace of it left. The
  // resets here and the freeing of the float below are not undone if a plane allocation fails
  // later.
  report->pending_marks_were_set = document->pending_marks != 0;
  document->pending_marks = 0;
  document->pending_marks_aux = 0;
  // Whether a float existed has to be read before the next line frees it.
  report->float_existed = tessel_image_document_has_float(document) || tessel_image_document_has_float_data(document);
  tessel_image_document_free_float(document);
  // Painting on all colour planes needs three save planes, painting on one channel needs one. If
  // three were taken over and now one channel is painted, two are freed and one is kept; in the
  // other direction one is kept and two are created, provided the sizes still match.
  const int count = channel == -1 ? 3 : 1;
  report->save_plane_count = count;
  for (int k = 0; k < 3; ++k) {
    if (k >= count) {
      if (state->save_planes[k]) {
        state->save_planes[k] = tessel_vmarray_free(state->save_planes[k]);
        ++report->planes_freed;
      }
      continue;
    }
    // A reference, so that freeing a plane of the wrong size or creating a new one updates the
    // state directly. A plane freed here leaves the slot to the create call further down.
    TesselVMArray*& p = state->save_planes[k];
    if (p && (p->rows != document->rows || p->row_bytes != document->cols)) {
      p = tessel_vmarray_free(p);  // a taken-over plane of another geometry cannot hold this document
      ++report->planes_freed;
    }
    if (p) {
      ++report->planes_kept;
      continue;
    }
    const TesselError code = tessel_vmarray_create(document->rows, document->cols, 1, &p);
    if (code != TESSEL_OK) {
      // Frees all planes held so far, including any taken over. The previous state has already
      // given those up, so after this failure neither state has them.
      free_marking_planes(state);
      std::memset(state, 0, sizeof *state);
      *report = TesselMarkingReport{};
      return code;
    }
    ++report->planes_created;
  }
  // Slot 0 is filled at this point for either channel count, being either kept or just created.
  state->save_row_stride = state->save_planes[0]->row_stride;
  const TesselRect sel{document->selection_top_left, document->selection_bottom_right};
  // With no selection and no request from the caller there is nothing to limit or scale the paint,
  // so no coverage plane is made. The coverage map then stays all zero, and a null coverage_plane
  // is the sign that the state has none.
  if (!force_coverage && tessel_rect_is_empty(sel.top_left, sel.bottom_right)) return TESSEL_OK;
  const TesselError code = tessel_vmarray_create(document->rows, document->cols, 1, &state->coverage_plane);
  if (code != TESSEL_OK) {
    free_marking_planes(state);
    std::memset(state, 0, sizeof *state);
    *report = TesselMarkingReport{};
    return code;
  }
  report->coverage_created = 1;
  // The map starts as the identity, so coverage passes through unchanged. Indexed pixels are
  // palette numbers and cannot be mixed, so there it becomes a hard threshold: 127 maps to 0 and
  // 128 to 255. The pencil and brush may later replace it with an opacity ramp.
  for (int i = 0; i < 256; ++i) {
    state->coverage_map[i] = document->mode == TESSEL_MODE_INDEXED ? (i < 128 ? 0 : 255) : static_cast<std::uint8_t>(i);
  }
  report->threshold_map = document->mode == TESSEL_MODE_INDEXED;
  return TESSEL_OK;
}

// Frees the planes and then zeroes the struct, so no stale pointer stays behind. A null state is
// ignored.
void tessel_draw_marking_tool_state_free(TesselMarkingToolState* state) {
  if (!state) return;
  free_marking_planes(state);
  std::memset(state, 0, sizeof *state);
}

// ---------------------------------------------------------------------------
// Drawing state
// ---------------------------------------------------------------------------

namespace {

// The drawing initialiser refuses a code that is not listed here, before it touches the state or
// the report. A new tool built on the drawing state has to be added.
bool accepted_tool_code(std::int32_t code) {
  return (code >= 2005 && code <= 2010) || code == 2023 || code == 2030 || code == 2034 || code == 2039;
}

}  // namespace

// Works out how much ground a mark can cover from tip size, spacing and zoom, runs the marking
// initialiser with that extent, and then fills in the drawing fields. The tip is stored only after
// everything has succeeded, so on any error the caller still owns it and must free it.
TesselError tessel_draw_drawing_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                                std::int32_t tool_code, std::int32_t channel, TesselTip* tip,
                                                std::int32_t mode, std::int32_t spacing, std::int32_t fade,
                                                std::int32_t rate, std::int32_t command_code,
                                                std::uint8_t force_coverage, std::int32_t zoom,
                                                TesselDrawingToolState* previous, std::uint8_t take_over_planes,
                                                TesselDrawingReport* report) {
  if (!state || !document || !tip || !report || state == previous || !accepted_tool_code(tool_code) || mode < 0 ||
      mode > 3 || spacing < 0 || rate < 0 || zoom == 0 || tip_area(tip->size) < 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::memset(state, 0, sizeof *state);
  *report = TesselDrawingReport{};
  const std::int32_t rows = tessel_point_v(tip->size), cols = tessel_point_h(tip->size);
  // Spacing 0 counts as 1. Together with the range check on the next lines this keeps u at 1 or
  // more, so the division by u squared below cannot be by zero.
  const std::int64_t u = scale_extent(spacing > 1 ? spacing : 1, zoom);
  const std::int64_t t = scale_extent(rows > cols ? rows : cols, zoom);
  if (u < 1 || u > INT32_MAX || t < 1 || t > INT32_MAX) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The difference is taken larger minus smaller so that it fits an unsigned value. It stays below
  // 2^31, so its square plus 200 fits 64 bits.
  const std::uint64_t diff = static_cast<std::uint64_t>(t > u ? t - u : u - t);
  // Measures how far the longer tip side differs from the spacing, as a squared ratio. With t = 8
  // and u = 1 it is (49 + 200) / 1 = 249; with t = u = 8 it is 200 / 64 = 3.
  const std::uint64_t A = (diff * diff + 200) / (static_cast<std::uint64_t>(u) * static_cast<std::uint64_t>(u));
  // Bounds the square root loop below to about 46,000 rounds and lets the ratio fit the 32-bit
  // report field.
  if (A >= (1ull << 31)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Finds the smallest j of at least 2 whose square exceeds A, which makes j - 1 the whole square
  // root of A, or 1 when A is below 4. For A = 249 the loop stops at 16, since 15 * 15 = 225 still
  // fits and 256 does not.
  std::uint64_t j = 2;
  while (j * j <= A) ++j;
  // The extent is the tip side plus j - 2, then scaled by the zoom. An 8 pixel side with j = 16
  // gives 22 before scaling, and with j = 2 the extent is just the tip itself. The sum is done in
  // 64 bits so a large tip cannot overflow.
  const std::int64_t er = scale_extent(static_cast<std::int64_t>(rows) + static_cast<std::int64_t>(j) - 2, zoom);
  const std::int64_t ec = scale_extent(static_cast<std::int64_t>(cols) + static_cast<std::int64_t>(j) - 2, zoom);
  if (er < 1 || er > INT32_MAX || ec < 1 || ec > INT32_MAX) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselPoint extent = tessel_point_make(static_cast<std::int32_t>(er), static_cast<std::int32_t>(ec));
  // Only the marking part of the previous state is handed down. Its tip and texture are never
  // taken over and stay with that state.
  const TesselError code = tessel_draw_marking_tool_init_state(
      &state->marking, document, tool_code, channel, extent, command_code, force_coverage,
      previous ? &previous->marking : nullptr, take_over_planes, &report->marking);
  if (code != TESSEL_OK) {
    std::memset(state, 0, sizeof *state);
    *report = TesselDrawingReport{};
    return code;
  }
  state->tip = tip;
  state->mode = mode;
  state->spacing = spacing;
  state->fade = fade;
  // Whole ticks between repeats, from 60 divided by the rate: a rate of 10 gives 6 and a rate of 7
  // gives 8. Rate 0 gives 0 without dividing, and a rate above 60 also rounds down to 0.
  state->repeat_ticks = rate > 0 ? 60 / rate : 0;
  // Left at 0 here for every tool; the pencil, brush and airbrush set 1, 2 or 3 afterwards when
  // pressure is used, so those assignments must come after this call.
  state->pressure_mode = 0;
  state->stamp_type = -1;
  state->spacing_countdown = 1;
  state->fade_step = 0;
  report->mark_extent = extent;
  report->repeat_ticks = state->repeat_ticks;
  report->scaled_spacing = static_cast<std::int32_t>(u);
  report->scaled_tip = static_cast<std::int32_t>(t);
  report->overlap_ratio = static_cast<std::int32_t>(A);
  // Reports the whole square root found by the loop, not j itself: 15 in the example where A is
  // 249.
  report->overlap_steps = static_cast<std::int32_t>(j - 1);
  return TESSEL_OK;
}

// The drawing state owns its tip and texture as well as its planes, so a tip given to a successful
// initialiser must not be freed separately. The final memset removes the pointers just released.
void tessel_draw_drawing_tool_state_free(TesselDrawingToolState* state) {
  if (!state) return;
  tessel_draw_tip_free(state->tip);
  tessel_mem_free(state->texture);
  free_marking_planes(&state->marking);
  std::memset(state, 0, sizeof *state);
}

namespace {

// Makes the same document tests as the marking initialiser, but early. The pencil, airbrush and
// retouch tools change the tip before they reach that function, and a bad document should be
// refused while the tip is still untouched.
bool document_paintable(const TesselImageDocument* d, std::int32_t channel) {
  return d && d->rows >= 1 && d->cols >= 1 && tessel_draw_channel_is_valid(d, channel);
}

}  // namespace

// ---------------------------------------------------------------------------
// Eraser
// ---------------------------------------------------------------------------

TesselError tessel_draw_eraser_tool_init_state(TesselEraserToolState* state, TesselImageDocument* document,
                                               std::int32_t channel, std::uint8_t erase_mode,
                                               const std::uint8_t* colour, std::int32_t colour_count,
                                               std::int32_t command_code, TesselEraserToolState* previous,
                                               std::uint8_t take_over_planes, TesselEraserReport* report) {
  // Painting on all colour planes needs three colour bytes, a single channel just one. The state
  // may not be its own previous state, for the same reason as in the marking initialiser.
  if (!state || state == previous || !document || !colour || !report || colour_count < 1 ||
      (channel == -1 && colour_count < 3)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::memset(state, 0, sizeof *state);
  *report = TesselEraserReport{};
  // The eraser's mark is a fixed 32 by 32 with no tip, so no extent is computed. Coverage is not
  // forced, so a coverage plane exists only when the document has a selection.
  const TesselError code = tessel_draw_marking_tool_init_state(
      &state->marking, document, TESSEL_TOOL_ERASER, channel, tessel_point_make(32, 32), command_code, 0,
      previous ? &previous->marking : nullptr, take_over_planes, &report->marking);
  if (code != TESSEL_OK) {
    std::memset(state, 0, sizeof *state);
    *report = TesselEraserReport{};
    return code;
  }
  state->erase_mode = erase_mode;
  state->erase_colour_count = channel == -1 ? 3 : 1;
  // Copies just the bytes in use. For a single channel the other two stay 0 from the memset, so
  // the three-byte copy into the report below still reads defined values.
  for (int k = 0; k < state->erase_colour_count; ++k) state->erase_colour[k] = colour[k];
  // The marking initialiser turns grid snapping on for every tool, so the eraser can switch it off
  // only after that call.
  state->marking.snap_to_grid = 0;
  report->mark_extent = state->marking.mark_extent;
  report->erase_mode = erase_mode;
  std::memcpy(report->colour, state->erase_colour, 3);
  report->colour_count = state->erase_colour_count;
  report->one = 1;
  return TESSEL_OK;
}

void tessel_draw_eraser_tool_state_free(TesselEraserToolState* state) {
  if (!state) return;
  free_marking_planes(&state->marking);
  std::memset(state, 0, sizeof *state);
}

// ---------------------------------------------------------------------------
// Tool initialisers
// ---------------------------------------------------------------------------

TesselError tessel_draw_apply_binary_tip_mask_u8(std::uint8_t* mask, std::int32_t length) {
  if (length < 0 || (length > 0 && !mask)) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t i = 0; i < length; ++i) mask[i] = mask[i] ? 255 : 0;
  return TESSEL_OK;
}

namespace {

// Tells whether the stroke starts on a pixel that already has the painting colour. On all colour
// planes the three bytes are compared directly; in an indexed document the pixel is a palette
// number, so its table entry is compared instead; any other single channel compares one byte. The
// colour needs three bytes in every case, the pixel three only for channel -1.
TesselError start_colour_matches(const TesselImageDocument* d, std::int32_t channel, const std::uint8_t* colour,
                                 std::int32_t colour_length, const std::uint8_t* pixel, std::int32_t pixel_length,
                                 bool* matches) {
  if (!colour || !pixel || colour_length < 3 || pixel_length < (channel == -1 ? 3 : 1)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (channel == -1) {
    *matches = colour[0] == pixel[0] && colour[1] == pixel[1] && colour[2] == pixel[2];
  } else if (d->mode == TESSEL_MODE_INDEXED) {
    *matches = d->color_table[0][pixel[0]] == colour[0] && d->color_table[1][pixel[0]] == colour[1] &&
               d->color_table[2][pixel[0]] == colour[2];
  } else {
    *matches = colour[0] == pixel[0];
  }
  return TESSEL_OK;
}

}  // namespace

// Decides whether the stroke erases, adapts the tip to that, and then sets up the drawing state.
// Two arguments carry two flags each: the low byte of auto_erase turns the feature on and the low
// byte of take_over moves the save planes, while the second byte of both asks to continue the
// earlier decision.
TesselError tessel_draw_pencil_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                               std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                               std::int32_t spacing, std::int32_t opacity,
                                               std::uint32_t use_pressure, std::uint32_t auto_erase,
                                               const std::uint8_t* colour, std::int32_t colour_length,
                                               const std::uint8_t* start_pixel, std::int32_t start_pixel_length,
                                               const std::uint8_t* background, std::int32_t background_length,
                                               std::int32_t command_code, std::int32_t zoom,
                                               TesselDrawingToolState* previous, std::uint32_t take_over,
                                               TesselPencilReport* report) {
  // Much of this is tested again by the drawing initialiser, but the tip is recoloured and
  // hardened before that call, so bad arguments are caught first. The last test demands that the
  // second and third colour planes are both present or both null, which lets the code below look
  // at the second alone.
  if (!state || !document || !report || !tip || opacity < 0 || opacity > 100 || state == previous || mode < 0 ||
      mode > 3 || spacing < 0 || zoom == 0 || !document_paintable(document, channel) || tip_area(tip->size) < 0 ||
      !tip->mask || !tip->colour_planes[0] || (!tip->colour_planes[1]) != (!tip->colour_planes[2])) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *report = TesselPencilReport{};
  const std::int64_t area = tip_area(tip->size);
  bool erase = false;
  if (auto_erase & 0xFF) {
    // The earlier decision is reused only if both arguments ask for it and the previous state is
    // on the same document. Comparing again in a continued stroke could flip between painting and
    // erasing, because the new start pixel may already have been changed.
    const bool cont = ((auto_erase >> 8) & 0xFF) && ((take_over >> 8) & 0xFF);
    if (cont && previous && previous->marking.document == document) {
      erase = previous->auto_erase != 0;
      report->decision_taken_over = 1;
    } else {
      bool matches = false;
      if (start_colour_matches(document, channel, colour, colour_length, start_pixel, start_pixel_length, &matches) !=
          TESSEL_OK) {
        return TESSEL_ERROR_INVALID_ARGUMENT;
      }
      report->colours_compared = 1;
      erase = matches;
    }
    // Erasing is ordinary painting with the background colour: each colour plane of the tip is
    // filled with one background byte, and the mask keeps the shape. The background is required
    // only in this case, so a stroke that does not erase may pass null.
    if (erase) {
      const int planes = tip->colour_planes[1] ? 3 : 1;
      if (!background || background_length < planes) return TESSEL_ERROR_INVALID_ARGUMENT;
      for (int k = 0; k < planes; ++k) std::memset(tip->colour_planes[k], background[k], static_cast<std::size_t>(area));
      report->tip_recoloured = 1;
    }
  }
  // Without pressure the pencil paints hard edges, so the mask is reduced to 0 and 255. With
  // pressure the grey levels are kept in the mask. Only bit 0 counts, so callers must pass 0 or 1.
  if (!(use_pressure & 1u)) {
    tessel_draw_apply_binary_tip_mask_u8(tip->mask, static_cast<std::int32_t>(area));
    report->tip_binarised = 1;
  }
  // Indexed pixels cannot be blended, so opacity is ignored there and the pencil paints in full.
  // Otherwise any opacity below 100 forces a coverage plane, even with no selection.
  const bool partial = opacity < 100 && document->mode != TESSEL_MODE_INDEXED;
  // The pencil has neither fade nor repeat rate, hence the two zeros. Only the low byte of
  // take_over goes on, as the byte above it concerns the erase decision and not the planes.
  const TesselError code =
      tessel_draw_drawing_tool_init_state(state, document, TESSEL_TOOL_PENCIL, channel, tip, mode, spacing, 0, 0,
                                          command_code, partial, zoom, previous, take_over & 0xFF, &report->drawing);
  if (code != TESSEL_OK) return code;
  state->auto_erase = erase;
  report->auto_erase = erase;
  report->partial_opacity = partial;
  if (partial) {
    // Scales percent to the 0 to 255 range, rounding down: opacity 50 gives 12750 / 100 = 127. The
    // ramp replaces the map set by the marking initialiser, so it has to be written after that
    // call.
    report->ramp_level = opacity * 255 / 100;
    tessel_make_ramp_u8(state->marking.coverage_map, report->ramp_level);
  }
  if (use_pressure & 1u) {
    state->pressure_mode = 1;
    report->pressure_set = 1;
  }
  return TESSEL_OK;
}

// Adds opacity and pressure on top of the drawing state. Only the opacity and the report are
// checked here; the remaining arguments are left to the drawing initialiser, which is possible
// because nothing is changed in the tip beforehand.
TesselError tessel_draw_brush_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                              std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                              std::int32_t spacing, std::int32_t fade, std::int32_t rate,
                                              std::int32_t opacity, std::uint8_t use_pressure,
                                              std::int32_t command_code, std::int32_t zoom,
                                              TesselDrawingToolState* previous, std::uint8_t take_over,
                                              TesselBrushReport* report) {
  if (opacity < 0 || opacity > 100 || !report) return TESSEL_ERROR_INVALID_ARGUMENT;
  *report = TesselBrushReport{};
  // Any opacity other than 100 forces a coverage plane; at 100 one is made only for a selection.
  const TesselError code =
      tessel_draw_drawing_tool_init_state(state, document, TESSEL_TOOL_BRUSH, channel, tip, mode, spacing, fade, rate,
                                          command_code, opacity != 100, zoom, previous, take_over, &report->drawing);
  if (code != TESSEL_OK) return code;
  report->ramp_level = opacity * 255 / 100;
  // Written for every opacity, unlike in the pencil. Opacity 100 gives level 255 and opacity 50
  // gives 127.
  tessel_make_ramp_u8(state->marking.coverage_map, report->ramp_level);
  report->partial_opacity = opacity != 100;
  if (use_pressure) {
    state->pressure_mode = 2;
    report->pressure_set = 1;
  }
  return TESSEL_OK;
}

// Weakens a tip mask in place so that overlapping marks do not build up too quickly. The tip's
// cross section, reduced by the spacing, estimates the build-up; the requested pressure is divided
// by it to get a level, and the mask is mapped through a ramp of that level. The mapping adds up,
// so a given mask should go through this once.
TesselError tessel_draw_prepare_airbrush_mask_u8(std::uint8_t* mask, std::int32_t columns, std::int32_t rows,
                                                 std::int32_t spacing, std::int32_t pressure,
                                                 std::int32_t* level_out) {
  if (pressure > 100 || pressure < 0 || columns < 0 || rows < 0 || spacing < 0 || !level_out) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Computed in 64 bits, as two large 32-bit sides could overflow before the limit is tested. An
  // area of zero is accepted and skips the mask, which may then be null.
  const std::int64_t area = static_cast<std::int64_t>(columns) * rows;
  if (area >= (std::int64_t{1} << 31) || (area > 0 && !mask)) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::int32_t c = 0;
  if (area > 0 && tessel_draw_tip_cross_section_u8(mask, columns, rows, &c) != TESSEL_OK) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Wider spacing means fewer overlapping marks, so the cross section is divided by it, by 5 at
  // most. Spacing 0 or 1 leaves it whole.
  if (spacing > 1) c /= spacing < 5 ? spacing : 5;
  // The lower limit of 255 keeps the level from rising above the requested pressure and also rules
  // out division by zero for an empty mask. The upper limit of 2048 keeps large tips from fading
  // away.
  if (c < 255) c = 255;
  if (c > 2048) c = 2048;
  // The division by 100 comes first and rounds down. Pressure 50 gives 127, times 255 is 32385;
  // divided by 255 that is level 127, and by 2048 it is 15. Pressure 0 gives 0 and is raised to 1
  // by the next line.
  std::int32_t level = (pressure * 255 / 100 * 255) / c;
  if (level < 1) level = 1;
  std::uint8_t ramp[256];
  tessel_make_ramp_u8(ramp, level);
  if (area > 0) tessel_do_map_bytes_u8(mask, static_cast<std::int32_t>(area), ramp);
  *level_out = level;
  return TESSEL_OK;
}

// Scales the tip mask for the flow first and then builds the drawing state. Since the mask is
// changed before the second step, a tip from a failed call should be thrown away, not tried again,
// or the flow would be applied twice.
TesselError tessel_draw_airbrush_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                                 std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                                 std::int32_t spacing, std::int32_t fade, std::int32_t rate,
                                                 std::int32_t pressure, std::uint8_t use_pressure,
                                                 std::int32_t command_code, std::int32_t zoom,
                                                 TesselDrawingToolState* previous, std::uint8_t take_over,
                                                 TesselAirbrushReport* report) {
  if (!state || !document || !tip || !report || state == previous || pressure > 100 || mode < 0 || mode > 3 ||
      spacing < 0 || rate < 0 || pressure < 0 || zoom == 0 || !document_paintable(document, channel) ||
      !tip->mask || tip_area(tip->size) < 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *report = TesselAirbrushReport{};
  std::int32_t level = 0;
  // The mask shaper takes columns before rows, the reverse of a TesselPoint's order, so h is
  // passed ahead of v.
  TesselError code = tessel_draw_prepare_airbrush_mask_u8(tip->mask, tessel_point_h(tip->size),
                                                          tessel_point_v(tip->size), spacing, pressure, &level);
  if (code != TESSEL_OK) return code;
  // Coverage is not forced because the flow already sits in the mask; a coverage plane appears
  // only for a selection.
  code = tessel_draw_drawing_tool_init_state(state, document, TESSEL_TOOL_AIRBRUSH, channel, tip, mode, spacing, fade,
                                             rate, command_code, 0, zoom, previous, take_over, &report->drawing);
  if (code != TESSEL_OK) return code;
  report->flow_level = level;
  if (use_pressure) {
    state->pressure_mode = 3;
    report->pressure_set = 1;
  }
  return TESSEL_OK;
}

// Shared by blur and sharpen, which differ here only in tool code. Strength is worked into the tip
// mask before the drawing state is built, so the checks come first and, as with the airbrush, a
// tip from a failed call should not be reused. There is no fade, so 0 is passed for it.
TesselError tessel_draw_retouch_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                                std::int32_t tool_code, std::int32_t channel, TesselTip* tip,
                                                std::int32_t mode, std::int32_t spacing, std::int32_t rate,
                                                std::int32_t strength, std::int32_t command_code,
                                                std::int32_t zoom, TesselDrawingToolState* previous,
                                                std::uint8_t take_over, TesselRetouchReport* report) {
  if (!state || !document || !tip || !report || state == previous || zoom == 0 || strength < 0 || strength > 100 ||
      mode < 0 || mode > 3 || spacing < 0 || rate < 0 || !document_paintable(document, channel) || !tip->mask ||
      tip_area(tip->size) < 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *report = TesselRetouchReport{};
  tessel_draw_apply_pressure_tip_mask_u8(tip->mask, static_cast<std::int32_t>(tip_area(tip->size)), strength);
  const TesselError code = tessel_draw_drawing_tool_init_state(state, document, tool_code, channel, tip, mode,
                                                               spacing, 0, rate, command_code, 0, zoom, previous,
                                                               take_over, &report->drawing);
  if (code != TESSEL_OK) return code;
  // For the report only: strength 50 gives 127. The mask was already shaped from the percentage
  // itself.
  report->strength_level = strength * 255 / 100;
  return TESSEL_OK;
}

TesselError tessel_draw_blur_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                             std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                             std::int32_t spacing, std::int32_t rate, std::int32_t strength,
                                             std::int32_t command_code, std::int32_t zoom,
                                             TesselDrawingToolState* previous, std::uint8_t take_over,
                                             TesselRetouchReport* report) {
  return tessel_draw_retouch_tool_init_state(state, document, TESSEL_TOOL_BLUR, channel, tip, mode, spacing, rate,
                                             strength, command_code, zoom, previous, take_over, report);
}

TesselError tessel_draw_sharpen_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                                std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                                std::int32_t spacing, std::int32_t rate, std::int32_t strength,
                                                std::int32_t command_code, std::int32_t zoom,
                                                TesselDrawingToolState* previous, std::uint8_t take_over,
                                                TesselRetouchReport* report) {
  return tessel_draw_retouch_tool_init_state(state, document, TESSEL_TOOL_SHARPEN, channel, tip, mode, spacing, rate,
                                             strength, command_code, zoom, previous, take_over, report);
}

// Fills a 256-entry table with what is left of each value after the strength's ramp is taken away.
// A higher strength makes a higher ramp and so smaller entries.
TesselError tessel_draw_make_smudge_mix_map_u8(std::uint8_t* map, std::int32_t strength) {
  if (!map || strength < 0 || strength > 100) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint8_t ramp[256];
  tessel_make_ramp_u8(ramp, strength * 255 / 100);
  for (int i = 0; i < 256; ++i) {
    map[i] = static_cast<std::uint8_t>(i - ramp[i]);
    // Below full strength a value of 1 or more may not drop to 0. If the ramp maps 1 to 1, for
    // instance, the remainder is 0 and is raised to 1. At strength 100 zeros are allowed to stand.
    if (strength < 100 && i >= 1 && map[i] == 0) map[i] = 1;
  }
  return TESSEL_OK;
}

// Unlike blur and sharpen, the smudge leaves the tip mask alone and keeps its strength in a map
// inside the state. That map can be written only after the drawing initialiser has run, because it
// clears the whole state.
TesselError tessel_draw_smudge_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                               std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                               std::int32_t spacing, std::int32_t rate, std::int32_t strength,
                                               std::uint8_t finger_painting, std::int32_t command_code,
                                               std::int32_t zoom, TesselDrawingToolState* previous,
                                               std::uint8_t take_over, TesselSmudgeReport* report) {
  if (strength < 0 || strength > 100 || !report) return TESSEL_ERROR_INVALID_ARGUMENT;
  *report = TesselSmudgeReport{};
  const TesselError code = tessel_draw_drawing_tool_init_state(state, document, TESSEL_TOOL_SMUDGE, channel, tip,
                                                               mode, spacing, 0, rate, command_code, 0, zoom, previous,
                                                               take_over, &report->drawing);
  if (code != TESSEL_OK) return code;
  // The result can be ignored: the map is a member of the state and the strength was checked at
  // the top, so none of its error conditions can occur.
  tessel_draw_make_smudge_mix_map_u8(state->smudge_map, strength);
  state->finger_painting = finger_painting;
  report->strength_level = strength * 255 / 100;
  report->finger_painting = finger_painting;
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// From options
// ---------------------------------------------------------------------------

namespace {

// Common path of the options-based entry points: clear the outputs, load the tip, then hand it to
// the tool's initialiser through the callable. The callers must already have checked the pointers,
// since state and report are written at once. The tip is loaded afresh for each call, which
// matters for initialisers that reshape its mask.
template <class Init>
TesselError init_from_options(TesselDrawingToolState* state, std::int32_t channel,
                              std::int32_t tip_number, const TesselCustomBrush* custom, const std::uint8_t* colour,
                              std::int32_t colour_length, TesselOptionInitReport* report, Init init) {
  std::memset(state, 0, sizeof *state);
  *report = TesselOptionInitReport{};
  TesselTip* tip = nullptr;
  TesselToolTipResult tip_result{};
  // The tip gets three colour planes exactly when all colour planes are painted, to match the save
  // planes made later.
  TesselError code = tessel_draw_load_tool_tip_u8(tip_number, custom, channel == -1, colour, colour_length, &tip,
                                                  &tip_result);
  if (code != TESSEL_OK) return code;
  // An empty custom brush is something to tell the user and not an error: the call returns
  // TESSEL_OK with an alert code and a zeroed state. Callers must therefore test state_made before
  // they paint.
  if (tip_result.custom_empty) {
    report->custom_tip_empty = 1;
    report->alert_code = tip_result.alert;
    return TESSEL_OK;
  }
  report->tip_loaded = 1;
  code = init(tip);
  if (code != TESSEL_OK) {
    // A failed initialiser has not kept the tip, so it is freed here. After success the state owns
    // it and frees it with the rest.
    tessel_draw_tip_free(tip);
    std::memset(state, 0, sizeof *state);
    return code;
  }
  report->state_made = 1;
  return TESSEL_OK;
}

}  // namespace

// Checks the options, then loads the tip and runs the brush initialiser. The detailed brush report
// is dropped; callers get only the shorter option report.
TesselError tessel_draw_brush_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t channel,
    const TesselBrushOptions* options, const TesselCustomBrush* custom, std::uint8_t pressure_available,
    const std::uint8_t* colour, std::int32_t colour_length, std::int32_t zoom, TesselDrawingToolState* previous,
    std::uint8_t take_over, TesselOptionInitReport* report) {
  if (!state || state == previous || !document || !options || !colour || !report ||
      !tessel_draw_channel_is_valid(document, channel) || options->mode < 0 || options->mode > 3 ||
      options->spacing < 0 || options->rate < 0 || options->opacity < 0 || options->opacity > 100 || zoom == 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Pressure is used only if the option asks for it and the device offers it. The && also reduces
  // the value to 0 or 1.
  const std::uint8_t pressure = options->use_pressure && pressure_available;
  const TesselError code = init_from_options(state, channel, options->tip, custom, colour, colour_length,
                                             report, [&](TesselTip* tip) {
                                               TesselBrushReport r{};
                                               return tessel_draw_brush_tool_init_state(
                                                   state, document, channel, tip, options->mode, options->spacing,
                                                   options->fade, options->rate, options->opacity, pressure,
                                                   (1001 << 16) + 7, zoom, previous, take_over, &r);
                                             });
  // Filled in only when a state exists, so it stays 0 after an empty custom tip.
  if (code == TESSEL_OK && report->state_made) report->pressure_used = pressure;
  return code;
}

// As for the brush, with the start pixel and background added for the erase decision. Those are
// not checked here, because whether they are needed is known only inside the pencil initialiser.
TesselError tessel_draw_pencil_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t channel,
    const TesselPencilOptions* options, const TesselCustomBrush* custom, std::uint8_t pressure_available,
    std::uint8_t continue_decision, const std::uint8_t* colour, std::int32_t colour_length,
    const std::uint8_t* start_pixel, std::int32_t start_pixel_length, const std::uint8_t* background,
    std::int32_t background_length, std::int32_t zoom, TesselDrawingToolState* previous, std::uint8_t take_over,
    TesselOptionInitReport* report) {
  if (!state || state == previous || !document || !options || !colour || !report ||
      !tessel_draw_channel_is_valid(document, channel) || options->mode < 0 || options->mode > 3 ||
      options->spacing < 0 || options->opacity < 0 || options->opacity > 100 || zoom == 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Must be exactly 0 or 1: the pencil tests bit 0 alone and would miss an option stored as 2.
  const std::uint8_t pressure = options->use_pressure && pressure_available;
  // The pencil continues an earlier decision only if the second byte of both packed arguments is
  // set, so the same bit is put into auto_erase and take_over. The low bytes are unaffected: with
  // take_over 0 the decision can continue while the save planes are not moved.
  const std::uint32_t cont = continue_decision ? 0x100u : 0u;
  const TesselError code = init_from_options(state, channel, options->tip, custom, colour, colour_length, report,
                                             [&](TesselTip* tip) {
                                               TesselPencilReport r{};
                                               return tessel_draw_pencil_tool_init_state(
                                                   state, document, channel, tip, options->mode, options->spacing,
                                                   options->opacity, pressure, options->auto_erase | cont, colour,
                                                   colour_length, start_pixel, start_pixel_length, background,
                                                   background_length, (1001 << 16) + 6, zoom, previous,
                                                   take_over | cont, &r);
                                             });
  if (code == TESSEL_OK && report->state_made) report->pressure_used = pressure;
  return code;
}

// As for the brush, except that the level is a pressure percentage which the airbrush initialiser
// works into the freshly loaded tip mask.
TesselError tessel_draw_airbrush_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t channel,
    const TesselAirbrushOptions* options, const TesselCustomBrush* custom, std::uint8_t pressure_available,
    const std::uint8_t* colour, std::int32_t colour_length, std::int32_t zoom, TesselDrawingToolState* previous,
    std::uint8_t take_over, TesselOptionInitReport* report) {
  if (!state || state == previous || !document || !options || !colour || !report ||
      !tessel_draw_channel_is_valid(document, channel) || options->mode < 0 || options->mode > 3 ||
      options->spacing < 0 || options->rate < 0 || options->pressure < 0 || options->pressure > 100 || zoom == 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::uint8_t pressure = options->use_pressure && pressure_available;
  const TesselError code = init_from_options(state, channel, options->tip, custom, colour, colour_length, report,
                                             [&](TesselTip* tip) {
                                               TesselAirbrushReport r{};
                                               return tessel_draw_airbrush_tool_init_state(
                                                   state, document, channel, tip, options->mode, options->spacing,
                                                   options->fade, options->rate, options->pressure, pressure,
                                                   (1001 << 16) + 8, zoom, previous, take_over, &r);
                                             });
  if (code == TESSEL_OK && report->state_made) report->pressure_used = pressure;
  return code;
}

// Accepts blur and sharpen only. The smudge uses the same options struct but has its own entry
// point, because it also needs the finger painting flag and builds a mix map.
TesselError tessel_draw_retouch_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t tool_code, std::int32_t channel,
    const TesselRetouchOptions* options, const TesselCustomBrush* custom, const std::uint8_t* colour,
    std::int32_t colour_length, std::int32_t zoom, TesselDrawingToolState* previous, std::uint8_t take_over,
    TesselOptionInitReport* report) {
  if (!state || state == previous || !document || !options || !colour || !report ||
      (tool_code != TESSEL_TOOL_BLUR && tool_code != TESSEL_TOOL_SHARPEN) ||
      !tessel_draw_channel_is_valid(document, channel) || options->mode < 0 || options->mode > 3 ||
      options->spacing < 0 || options->rate < 0 || options->strength < 0 || options->strength > 100 || zoom == 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The command code has 1001 in its high half and the tool's number in the low half, 9 for blur
  // and 11 for sharpen. The preflights build the same values, so the two places must agree.
  const std::int32_t command = (1001 << 16) + (tool_code == TESSEL_TOOL_BLUR ? 9 : 11);
  return init_from_options(state, channel, options->tip, custom, colour, colour_length, report, [&](TesselTip* tip) {
    TesselRetouchReport r{};
    return tessel_draw_retouch_tool_init_state(state, document, tool_code, channel, tip, options->mode,
                                               options->spacing, options->rate, options->strength, command, zoom,
                                               previous, take_over, &r);
  });
}

TesselError tessel_draw_blur_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t channel,
    const TesselRetouchOptions* options, const TesselCustomBrush* custom, const std::uint8_t* colour,
    std::int32_t colour_length, std::int32_t zoom, TesselDrawingToolState* previous, std::uint8_t take_over,
    TesselOptionInitReport* report) {
  return tessel_draw_retouch_tool_init_from_options_state(state, document, TESSEL_TOOL_BLUR, channel, options, custom,
                                                          colour, colour_length, zoom, previous, take_over, report);
}

TesselError tessel_draw_sharpen_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t channel,
    const TesselRetouchOptions* options, const TesselCustomBrush* custom, const std::uint8_t* colour,
    std::int32_t colour_length, std::int32_t zoom, TesselDrawingToolState* previous, std::uint8_t take_over,
    TesselOptionInitReport* report) {
  return tessel_draw_retouch_tool_init_from_options_state(state, document, TESSEL_TOOL_SHARPEN, channel, options,
                                                          custom, colour, colour_length, zoom, previous, take_over,
                                                          report);
}

// Passes the strength on for the mix map. The options have no pressure flag in use here, so
// pressure_used stays 0 in the report.
TesselError tessel_draw_smudge_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t channel,
    const TesselRetouchOptions* options, const TesselCustomBrush* custom, std::uint8_t finger_painting,
    const std::uint8_t* colour, std::int32_t colour_length, std::int32_t zoom, TesselDrawingToolState* previous,
    std::uint8_t take_over, TesselOptionInitReport* report) {
  if (!state || state == previous || !document || !options || !colour || !report ||
      !tessel_draw_channel_is_valid(document, channel) || options->mode < 0 || options->mode > 3 ||
      options->spacing < 0 || options->rate < 0 || options->strength < 0 || options->strength > 100 || zoom == 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return init_from_options(state, channel, options->tip, custom, colour, colour_length, report,
                           [&](TesselTip* tip) {
                             TesselSmudgeReport r{};
                             return tessel_draw_smudge_tool_init_state(
                                 state, document, channel, tip, options->mode, options->spacing, options->rate,
                                 options->strength, finger_painting, (1001 << 16) + 10, zoom, previous, take_over, &r);
                           });
}

// ---------------------------------------------------------------------------
// Preflights
// ---------------------------------------------------------------------------

namespace {

// Writes the alert into both pairs of fields, which keeps them equal. The result must have been
// cleared before, since nothing resets these fields when there is no alert.
void set_alert(TesselToolPreflight* r, std::int32_t code) {
  r->alert = r->alert_again = 1;
  r->alert_code = r->alert_code_again = code;
}

// Shared check for the tools that blend: brush, airbrush, blur, sharpen and smudge. At most one
// alert is set and the order decides which: halftone first, then indexed, then the colour mode on
// a single channel. An indexed document is refused in any painting mode. The channel is not
// validated here.
TesselError blend_preflight(const TesselImageDocument* d, std::int32_t channel, std::int32_t mode, std::int32_t k,
                            TesselToolPreflight* result) {
  if (!d || !result || mode < 0 || mode > 3) return TESSEL_ERROR_INVALID_ARGUMENT;
  *result = TesselToolPreflight{};
  // k is the tool's number in the low half of the command code, so 7 gives the same code the brush
  // initialiser receives.
  result->command_code = (1001 << 16) + k;
  result->checked = 1;
  if (d->mode == TESSEL_MODE_HALFTONE) {
    set_alert(result, TESSEL_ALERT_HALFTONE);
  } else if (d->mode == TESSEL_MODE_INDEXED) {
    set_alert(result, TESSEL_ALERT_INDEXED_BLEND);
  } else if (channel != -1 && mode == TESSEL_PAINT_COLOR) {
    set_alert(result, TESSEL_ALERT_COLOR_ON_CHANNEL);
  }
  return TESSEL_OK;
}

}  // namespace

TesselError tessel_draw_brush_tool_preflight_state(const TesselImageDocument* d, std::int32_t c, std::int32_t m,
                                                   TesselToolPreflight* r) {
  return blend_preflight(d, c, m, 7, r);
}
TesselError tessel_draw_airbrush_tool_preflight_state(const TesselImageDocument* d, std::int32_t c, std::int32_t m,
                                                      TesselToolPreflight* r) {
  return blend_preflight(d, c, m, 8, r);
}
TesselError tessel_draw_blur_tool_preflight_state(const TesselImageDocument* d, std::int32_t c, std::int32_t m,
                                                  TesselToolPreflight* r) {
  return blend_preflight(d, c, m, 9, r);
}
TesselError tessel_draw_sharpen_tool_preflight_state(const TesselImageDocument* d, std::int32_t c, std::int32_t m,
                                                     TesselToolPreflight* r) {
  return blend_preflight(d, c, m, 11, r);
}
TesselError tessel_draw_smudge_tool_preflight_state(const TesselImageDocument* d, std::int32_t c, std::int32_t m,
                                                    TesselToolPreflight* r) {
  return blend_preflight(d, c, m, 10, r);
}

// Milder than the blending check, since the pencil can paint whole palette entries: an indexed
// document is refused only for darken and lighten, which would have to compare or mix colours.
// Colour mode on a single channel is refused here as well, including in an indexed document.
TesselError tessel_draw_pencil_tool_preflight_state(const TesselImageDocument* d, std::int32_t channel,
                                                    std::int32_t mode, TesselToolPreflight* result) {
  if (!d || !result || mode < 0 || mode > 3) return TESSEL_ERROR_INVALID_ARGUMENT;
  *result = TesselToolPreflight{};
  result->command_code = (1001 << 16) + 6;
  result->checked = 1;
  if (d->mode == TESSEL_MODE_HALFTONE) {
    set_alert(result, TESSEL_ALERT_HALFTONE);
  } else if (d->mode == TESSEL_MODE_INDEXED && mode == TESSEL_PAINT_DARKEN) {
    set_alert(result, TESSEL_ALERT_INDEXED_DARKEN);
  } else if (d->mode == TESSEL_MODE_INDEXED && mode == TESSEL_PAINT_LIGHTEN) {
    set_alert(result, TESSEL_ALERT_INDEXED_LIGHTEN);
  } else if (channel != -1 && mode == TESSEL_PAINT_COLOR) {
    set_alert(result, TESSEL_ALERT_COLOR_ON_CHANNEL);
  }
  return TESSEL_OK;
}

// The same rules without a document: bit 0 of needs_blending selects the strict indexed rule, and
// without it only darken and lighten are refused, as for the pencil. For an indexed document in
// darken mode, a set bit gives the blend alert and a clear one the darken alert. The order of the
// tests must stay in step with the preflights above.
TesselError tessel_draw_fail_bad_mode_state(std::int32_t document_mode, std::int32_t channel,
                                            std::uint32_t needs_blending, std::int32_t painting_mode,
                                            TesselBadModeResult* result) {
  if (!result || painting_mode < 0 || painting_mode > 3) return TESSEL_ERROR_INVALID_ARGUMENT;
  *result = TesselBadModeResult{};
  std::int32_t code = 0;
  if (document_mode == TESSEL_MODE_HALFTONE) {
    code = TESSEL_ALERT_HALFTONE;
  } else if (document_mode == TESSEL_MODE_INDEXED && (needs_blending & 1u)) {
    code = TESSEL_ALERT_INDEXED_BLEND;
  } else if (document_mode == TESSEL_MODE_INDEXED && painting_mode == TESSEL_PAINT_DARKEN) {
    code = TESSEL_ALERT_INDEXED_DARKEN;
  } else if (document_mode == TESSEL_MODE_INDEXED && painting_mode == TESSEL_PAINT_LIGHTEN) {
    code = TESSEL_ALERT_INDEXED_LIGHTEN;
  } else if (channel != -1 && painting_mode == TESSEL_PAINT_COLOR) {
    code = TESSEL_ALERT_COLOR_ON_CHANNEL;
  }
  if (code) {
    result->alert = 1;
    result->alert_code = code;
  }
  return TESSEL_OK;
}

// Plain erasing is refused only for halftone documents. Erasing back to saved data also asks the
// document whether that data can be used, and turns its verdict into an alert code.
TesselError tessel_draw_eraser_tool_preflight_state(const TesselImageDocument* d, std::int32_t channel,
                                                    std::uint8_t revert, TesselEraserPreflight* result) {
  if (!d || !result) return TESSEL_ERROR_INVALID_ARGUMENT;
  *result = TesselEraserPreflight{};
  // The same packing as the other tools, written in hexadecimal: 0x3E9 is 1001, with 5 in the low
  // half for erasing and 0x14, or 20, for reverting.
  result->command_code = revert ? 0x3E90014 : 0x3E90005;
  result->checked = 1;
  if (d->mode == TESSEL_MODE_HALFTONE) {
    result->alert = result->alert_again = 1;
    result->alert_code = result->alert_code_again = TESSEL_ALERT_HALFTONE;
    return TESSEL_OK;
  }
  // Returning here leaves revert_checked at 0, which tells a caller that the revert fields were
  // not filled in.
  if (!revert) return TESSEL_OK;
  TesselRevertPreflight check{};
  const TesselError code = tessel_image_document_preflight_magic_data(d, channel, 0, &check);
  // If the check itself fails, its error is returned and the result keeps the command code but has
  // neither an alert nor revert_checked set.
  if (code != TESSEL_OK) return code;
  result->revert_checked = 1;
  result->revert_values[0] = check.verdict;
  // Both forms are kept: the raw verdict in slot 0 and the alert code derived from it in slot 1. A
  // zero in slot 1 means there is nothing to report.
  result->revert_values[1] = tessel_image_document_magic_data_preflight_historical_error(check.verdict);
  result->revert_flag = check.use_snapshot;
  if (result->revert_values[1] != 0) {
    result->alert = result->alert_again = 1;
    result->alert_code = result->alert_code_again = result->revert_values[1];
  }
  return TESSEL_OK;
}
