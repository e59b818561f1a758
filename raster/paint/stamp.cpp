/*
 * Paints with the stamp tools, whose marks take their colours from an image, a snapshot, a pattern
 * or noise. An init function fills the tool state, and an event entry hands mouse events to a
 * tracker that calls back with points of the stroke. For such a point the tip is prepared, its
 * colour planes are loaded according to the stamp type, and the mark is applied to the document.
 * Countdowns, clone offset, marked area and saved pages live in the state and carry over from
 * point to point, so points must be handled in stroke order. A failed event tries to restore the
 * marked area from the save planes. The stamp pad stands apart and only samples a small square
 * into tables.
 */
#include "raster/paint/stamp.h"

#include <cstring>

#include "raster/colour/grey.h"
#include "raster/colour/lut.h"
#include "raster/document/alloc.h"
#include "raster/document/channels.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/paint/paint_internal.h"
#include "raster/paint/paint_masks.h"
#include "raster/paint/tip.h"
#include "raster/selection/pattern.h"

using namespace tessel_paint;

// Types 0 and 1 are both clones. All other values except 2 end in the last code, including type 6,
// which reads the snapshot planes just as type 2 does, and values out of range, so the range has
// to be checked beforehand as the init functions do.
std::int32_t tessel_draw_stamp_tool_code(std::int32_t stamp_type) {
  if (stamp_type == 0 || stamp_type == 1) return TESSEL_TOOL_STAMP_CLONE;
  if (stamp_type == 2) return TESSEL_TOOL_STAMP_REVERT;
  return TESSEL_TOOL_STAMP_SOURCE;
}

// Types 0 and 1 share a code, and so do 4 and 5. A type outside 0 to 6 gives 0. The value
// 0x3E9001D is absent from the table because the stamp pad reports it itself.
std::int32_t tessel_draw_stamp_command_code(std::int32_t stamp_type) {
  static constexpr std::int32_t codes[7] = {0x3E90019, 0x3E90019, 0x3E9001A, 0x3E9001B,
                                            0x3E9001C, 0x3E9001C, 0x3E9001E};
  return stamp_type >= 0 && stamp_type <= 6 ? codes[stamp_type] : 0;
}

// Sets up the state for a stroke and takes the tip over only if everything succeeds. tip_taken,
// where given, is 1 exactly when the result is TESSEL_OK; after an error the caller still owns the
// tip. Type 3 needs a seed, since its noise is made here.
TesselError tessel_draw_stamp_tool_init_state_ex(TesselDrawingToolState* state, TesselImageDocument* document,
                                                 std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                                 std::int32_t spacing, std::int32_t opacity, std::int32_t stamp_type,
                                                 std::int32_t command_code, std::int32_t zoom,
                                                 std::uint32_t* texture_seed, TesselDrawingToolState* previous,
                                                 std::uint8_t take_over, TesselStampReport* report,
                                                 std::uint8_t* tip_taken) {
  if (tip_taken) *tip_taken = 0;
  if (!state || state == previous || !document || !tip || !report || opacity > 100 || mode < 0 || mode > 3 ||
      spacing < 0 || opacity < 0 || stamp_type < 0 || stamp_type > 6 || zoom == 0 || document->rows < 1 ||
      document->cols < 1 || !tessel_draw_channel_is_valid(document, channel) || tip_area(tip->size) < 0 ||
      !tip->mask || (stamp_type == 3 && !texture_seed)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *report = TesselStampReport{};
  const std::int32_t area = static_cast<std::int32_t>(tip_area(tip->size));
  if (stamp_type == 3) {
    // This changes the caller's mask in place and before the state is set up, so a later failure
    // hands the tip back with its mask already altered.
    tessel_draw_apply_binary_tip_mask_u8(tip->mask, area);
    report->tip_binarised = 1;
  }
  const std::int32_t tool = tessel_draw_stamp_tool_code(stamp_type), rate = stamp_type == 6 ? 60 : 0;
  TesselError code = tessel_draw_drawing_tool_init_state(state, document, tool, channel, tip, mode, spacing, 0, rate,
                                                         command_code, opacity != 100, zoom, previous, take_over,
                                                         &report->drawing);
  if (code != TESSEL_OK) return code;
  // The percentage becomes a level from 0 to 255 by integer division: 100 gives 255, 50 gives 127
  // and 1 gives 2. The ramp goes into the coverage map, from which the coverage of newly marked
  // rows is built, so it has to be in place before the first mark.
  report->ramp_level = opacity * 255 / 100;
  tessel_make_ramp_u8(state->marking.coverage_map, report->ramp_level);
  state->stamp_type = stamp_type;
  report->tool_code = tool;
  report->rate = rate;
  report->partial_opacity = opacity != 100;
  if (stamp_type == 3) {
    // The noise must cover the whole tip and also feed the map shuffle of load_texture_tip, which
    // reads 256 bytes from an offset of at most 15. That needs 271 bytes, so 272 is enough even
    // for a tip of a few pixels.
    const std::int32_t size = area > 272 ? area : 272;
    state->texture = static_cast<std::uint8_t*>(tessel_mem_alloc(static_cast<std::size_t>(size)));
    if (!state->texture) {
      // The drawing state is complete by now, so its planes have to be released by hand. Clearing
      // the state afterwards leaves no pointer to freed memory. The tip is not freed here, since
      // it still belongs to the caller.
      for (TesselVMArray*& p : state->marking.save_planes) p = tessel_vmarray_free(p);
      state->marking.coverage_plane = tessel_vmarray_free(state->marking.coverage_plane);
      std::memset(state, 0, sizeof *state);
      return TESSEL_ERROR_ALLOCATION_FAILED;
    }
    state->texture_size = size;
    tessel_draw_make_texture_noise_u8(state->texture, size, texture_seed);
    report->texture_size = size;
    report->texture_made = 1;
  }
  if (tip_taken) *tip_taken = 1;
  return TESSEL_OK;
}

// Passes no tip_taken flag, because the return code says the same: the tip is taken on TESSEL_OK
// and stays with the caller otherwise.
TesselError tessel_draw_stamp_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                              std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                              std::int32_t spacing, std::int32_t opacity, std::int32_t stamp_type,
                                              std::int32_t command_code, std::int32_t zoom, std::uint32_t* texture_seed,
                                              TesselDrawingToolState* previous, std::uint8_t take_over,
                                              TesselStampReport* report) {
  return tessel_draw_stamp_tool_init_state_ex(state, document, channel, tip, mode, spacing, opacity, stamp_type,
                                              command_code, zoom, texture_seed, previous, take_over, report, nullptr);
}

// Loads the tip from the options and then builds the state around it. TESSEL_OK alone does not
// mean that there is a state: an empty custom brush also returns it, with an alert code in the
// report and state_made at 0.
TesselError tessel_draw_stamp_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t channel,
    const TesselStampOptions* options, const TesselCustomBrush* custom, const std::uint8_t* colour,
    std::int32_t colour_length, std::int32_t zoom, std::uint32_t* texture_seed, TesselDrawingToolState* previous,
    std::uint8_t take_over, TesselOptionInitReport* report) {
  // The state and its predecessor must differ, because the state is cleared below while the
  // predecessor is still needed for the init call. Checking the options here too means that a bad
  // one is refused before a tip is loaded.
  if (!state || state == previous || !document || !options || !colour || !report ||
      !tessel_draw_channel_is_valid(document, channel) || options->mode < 0 || options->mode > 3 ||
      options->spacing < 0 || options->opacity < 0 || options->opacity > 100 || zoom == 0 ||
      options->stamp_type < 0 || options->stamp_type > 6 || (options->stamp_type == 3 && !texture_seed)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Whatever the state held is overwritten without being freed, so it must own nothing when it
  // comes in.
  std::memset(state, 0, sizeof *state);
  *report = TesselOptionInitReport{};
  TesselTip* tip = nullptr;
  TesselToolTipResult tip_result{};
  TesselError code =
      tessel_draw_load_tool_tip_u8(options->tip, custom, channel == -1, colour, colour_length, &tip, &tip_result);
  if (code != TESSEL_OK) return code;
  if (tip_result.custom_empty) {
    report->custom_tip_empty = 1;
    report->alert_code = tip_result.alert;
    return TESSEL_OK;
  }
  report->tip_loaded = 1;
  TesselStampReport stamp_report{};
  code = tessel_draw_stamp_tool_init_state(state, document, channel, tip, options->mode, options->spacing,
                                           options->opacity, options->stamp_type,
                                           tessel_draw_stamp_command_code(options->stamp_type), zoom, texture_seed,
                                           previous, take_over, &stamp_report);
  if (code != TESSEL_OK) {
    // The failed init did not take the tip, so it is released here, and the caller gets back an
    // empty state with nothing to free.
    tessel_draw_tip_free(tip);
    std::memset(state, 0, sizeof *state);
    return code;
  }
  report->state_made = 1;
  return TESSEL_OK;
}

// Returns 1 when a clone cannot read from this source. Channel -1 means the colour composite and
// asks for an RGB document, while a single channel may come from any mode except indexed. The
// source point is compared with the size of the source, so a document with 100 columns refuses
// column 100.
int tessel_draw_stamp_source_unusable(const TesselImageDocument* source, std::int32_t source_channel,
                                      TesselPoint source_point) {
  if (!source) return 1;
  if (source_channel == -1 && source->mode != TESSEL_MODE_RGB) return 1;
  if (source_channel != -1 && source->mode == TESSEL_MODE_INDEXED) return 1;
  if (source->depth != 8 || source_channel >= source->channels || source_channel < -1) return 1;
  return tessel_point_h(source_point) >= source->cols || tessel_point_v(source_point) >= source->rows;
}

// Finds out whether a stamp may start, without touching any pixels. A refusal is not an error: the
// function returns TESSEL_OK and puts the reason in alert_code, so callers must look at the alert
// field as well as the return code.
TesselError tessel_draw_stamp_tool_preflight_state(const TesselImageDocument* document, std::int32_t channel,
                                                   std::int32_t mode, std::int32_t stamp_type,
                                                   const TesselImageDocument* source, std::int32_t source_channel,
                                                   TesselPoint source_point, std::uint32_t texture_available,
                                                   TesselPoint pattern_top_left, TesselPoint pattern_bottom_right,
                                                   TesselStampPreflight* result) {
  if (stamp_type < 0 || stamp_type > 6 || mode < 0 || mode > 3 || !document || !result) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *result = TesselStampPreflight{};
  result->command_code = tessel_draw_stamp_command_code(stamp_type);
  result->checked = 1;
  // Alerts about the document or paint mode are recorded twice, in the general fields and in the
  // mode fields; alerts about a stamp's own source fill only the general ones.
  auto alert = [&](std::int32_t code, bool mode_alert) {
    result->alert = 1;
    result->alert_code = code;
    if (mode_alert) {
      result->mode_alert = 1;
      result->mode_alert_code = code;
    }
  };
  // The first match wins, and the mode tests come before those of the stamp type. A clone on an
  // indexed document therefore reports the indexed alert, and clone_checked stays 0 because its
  // source was never looked at.
  if (document->mode == TESSEL_MODE_HALFTONE) {
    alert(TESSEL_ALERT_HALFTONE, true);
  } else if (document->mode == TESSEL_MODE_INDEXED) {
    alert(TESSEL_ALERT_INDEXED_BLEND, true);
  } else if (channel != -1 && mode == TESSEL_PAINT_COLOR) {
    alert(TESSEL_ALERT_COLOR_ON_CHANNEL, true);
  } else if (stamp_type <= 1) {
    result->clone_checked = 1;
    if (tessel_draw_stamp_source_unusable(source, source_channel, source_point)) alert(TESSEL_ALERT_CLONE_SOURCE, false);
  } else if (stamp_type == 2) {
    result->uses_snapshot = result->uses_snapshot_again = 1;
  } else if (stamp_type == 3) {
    result->texture_checked = 1;
    // Only the lowest bit counts, so a value of 2 means no texture here.
    if (!(texture_available & 1u)) alert(TESSEL_ALERT_NO_TEXTURE, false);
  } else if (stamp_type <= 5) {
    result->pattern_checked = 1;
    if (tessel_rect_is_empty(pattern_top_left, pattern_bottom_right)) alert(TESSEL_ALERT_EMPTY_PATTERN, false);
  } else {
    result->uses_snapshot = 1;
  }
  return TESSEL_OK;
}

// Works out where the tip lands and which kind of colour source the mark needs. A type of -1 is
// allowed and sets no kind. A mark wholly off the document is not an error; it merely leaves
// visible at 0 and all the kind flags unset.
TesselError tessel_draw_mark_point_stamp_load_state(std::int32_t stamp_type, TesselPoint point, TesselPoint tip_size,
                                                    TesselPoint hot_spot, std::int32_t rows, std::int32_t columns,
                                                    TesselStampMark* mark) {
  if (rows < 1 || columns < 1 || !mark || tip_area(tip_size) < 0 || stamp_type < -1 || stamp_type > 6) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The hot spot is the place in the tip that lies on the point. A point at row 100 and column 50
  // with hot spot 8, 8 and a 16 by 16 tip gives rows 92 to 107 and columns 42 to 57. The sums are
  // made in 64 bits and checked before they are narrowed, so points near the integer limits are
  // refused instead of wrapping round.
  const std::int64_t t = static_cast<std::int64_t>(tessel_point_v(point)) - tessel_point_v(hot_spot);
  const std::int64_t l = static_cast<std::int64_t>(tessel_point_h(point)) - tessel_point_h(hot_spot);
  const std::int64_t b = t + tessel_point_v(tip_size), r = l + tessel_point_h(tip_size);
  if (!fits_i32(t) || !fits_i32(l) || !fits_i32(b) || !fits_i32(r)) return TESSEL_ERROR_INVALID_ARGUMENT;
  *mark = TesselStampMark{};
  mark->mark_rect = mark->tip_rect = tessel_rect_make(static_cast<std::int32_t>(t), static_cast<std::int32_t>(l),
                                                      static_cast<std::int32_t>(b), static_cast<std::int32_t>(r));
  mark->point = point;
  // One shared pixel is enough to be visible. The rectangle itself is not clipped and may reach
  // past the document's edges.
  if (b > 0 && t < rows && r > 0 && l < columns) {
    mark->visible = 1;
    switch (stamp_type) {
      case 0:
      case 1: mark->clone = 1; break;
      case 2: mark->revert = 1; break;
      case 3: mark->texture = 1; break;
      case 4:
      case 5: mark->pattern = 1; break;
      case 6: {
        // Type 6 fills the tip with the one snapshot pixel under the point, so the point itself
        // must be inside the document. A tip that only overlaps the edge from outside counts as
        // outside and makes no mark.
        const std::int32_t v = tessel_point_v(point), h = tessel_point_h(point);
        if (v >= 0 && v < rows && h >= 0 && h < columns) {
          mark->impressionist = 1;
        } else {
          mark->outside = 1;
        }
        break;
      }
      default: break;
    }
  }
  return TESSEL_OK;
}

namespace {

// Fails for a missing array, one without data, or one whose 8-bit view does not pass the plane
// check. The view borrows the array's memory and is good only as long as the array is.
bool view_of(const TesselVMArray* a, TesselPlane* out) {
  if (!a || !a->data) return false;
  *out = tessel_vmarray_plane8(a);
  return tessel_core_plane_is_valid(out) != 0;
}

// Turns a view that was never filled in into a null pointer, the form in which the tip loaders
// receive an absent plane. The result points at the argument, which therefore has to outlive it.
const TesselPlane* opt(const TesselPlane& p) { return p.data ? &p : nullptr; }

}  // namespace

// Gathers what the loader for the state's stamp type will read and checks that it is there. Only
// the views of that type are filled; the others stay empty and later reach the loaders as null.
// The result borrows everything, including pointers to the counter and time inside the state, so
// it must not outlive the state or the arrays.
TesselError tessel_draw_stamp_tip_load_context_from_vmarrays_u8(
    TesselDrawingToolState* state, std::int32_t now, TesselVMArray* const* revert_planes, std::int32_t revert_count,
    TesselVMArray* const* source_planes, std::int32_t source_count, std::int32_t source_channel,
    std::uint8_t source_is_target, TesselVMArray* const* pattern_planes, std::int32_t pattern_count,
    TesselRect pattern_rect, std::uint8_t* const* texture_maps, TesselStampSource* source) {
  if (!state || !source) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselImageDocument* d = state->marking.document;
  const std::int32_t channel = state->marking.channel;
  if (!d || !tessel_image_document_valid_size(d) || d->depth != 8 || !tessel_draw_channel_is_valid(d, channel) ||
      state->stamp_type > 6) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *source = TesselStampSource{};
  const bool composite = channel == -1;
  source->stamp_offset = state->stamp_offset;
  // A channel of -1 means the composite, which is stored as channel 0; the real distinction
  // travels in separate flags. The source channel is treated the same way, with source_composite
  // telling -1 from a true 0.
  source->target_channel = composite ? 0 : channel;
  source->source_channel = source_channel < 0 ? 0 : source_channel;
  source->spacing = state->spacing;
  source->now = now;
  source->stamp_counter_ref = &state->stamp_counter;
  source->stamp_time_ref = &state->stamp_time;
  source->pattern_rect = pattern_rect;
  source->texture = state->texture;
  source->texture_size = state->texture_size;
  if (texture_maps) {
    for (int k = 0; k < 4; ++k) source->texture_maps[k] = texture_maps[k];
  }
  const int n = composite ? 3 : 1;
  switch (state->stamp_type) {
    case 0:
    case 1: {
      for (int k = 0; k < n; ++k) {
        if (!view_of(d->channel_arrays[composite ? k : channel], &source->target[k])) return TESSEL_ERROR_INVALID_ARGUMENT;
      }
      if (!source_planes) return TESSEL_ERROR_INVALID_ARGUMENT;
      if (source_channel == -1) {
        if (source_count < 3) return TESSEL_ERROR_INVALID_ARGUMENT;
        for (int k = 0; k < 3; ++k) {
          if (!view_of(source_planes[k], &source->source[k])) return TESSEL_ERROR_INVALID_ARGUMENT;
        }
        source->source_composite = 1;
      } else {
        // A single source channel always lands in slot 0, whatever its number, and source_channel
        // keeps the number.
        if (source_channel < 0 || source_channel >= source_count ||
            !view_of(source_planes[source_channel], &source->source[0])) {
          return TESSEL_ERROR_INVALID_ARGUMENT;
        }
      }
      // When the source is the very image being painted, the save planes come along. They hold the
      // rows as they were before the stroke changed them, while the document may already contain
      // earlier marks of the same stroke.
      if (source_is_target) {
        source->source_is_target = 1;
        for (int k = 0; k < n; ++k) {
          if (!view_of(state->marking.save_planes[k], &source->saved[k])) return TESSEL_ERROR_INVALID_ARGUMENT;
        }
      }
      break;
    }
    case 2:
    case 6: {
      // Snapshot planes are indexed by the document's own channel numbers, so painting channel 2
      // alone still needs a list of three planes.
      if (!revert_planes || revert_count < (composite ? 3 : channel + 1)) return TESSEL_ERROR_INVALID_ARGUMENT;
      for (int k = 0; k < n; ++k) {
        if (!view_of(revert_planes[composite ? k : channel], &source->revert[k])) return TESSEL_ERROR_INVALID_ARGUMENT;
      }
      break;
    }
    case 3: {
      if (!state->texture || state->texture_size <= 0 || !texture_maps) return TESSEL_ERROR_INVALID_ARGUMENT;
      // Map 0 serves a single channel and maps 1 to 3 serve the composite. The texture loader
      // takes its maps in the same order.
      if (composite ? (!texture_maps[1] || !texture_maps[2] || !texture_maps[3]) : !texture_maps[0]) {
        return TESSEL_ERROR_INVALID_ARGUMENT;
      }
      break;
    }
    case 4:
    case 5: {
      if (!pattern_planes || pattern_count < 1 || !view_of(pattern_planes[0], &source->pattern[0])) {
        return TESSEL_ERROR_INVALID_ARGUMENT;
      }
      // The colour planes of a pattern are optional and follow the first plane in slots 1 to 3.
      // Once slot 1 is present all three are required. Without them the first plane is used for
      // each colour.
      if (composite && pattern_count >= 2 && pattern_planes[1]) {
        if (pattern_count < 4) return TESSEL_ERROR_INVALID_ARGUMENT;
        for (int k = 1; k < 4; ++k) {
          if (!view_of(pattern_planes[k], &source->pattern[k])) return TESSEL_ERROR_INVALID_ARGUMENT;
        }
      }
      break;
    }
    default: break;
  }
  return TESSEL_OK;
}

// Shuffles each map with the noise and then sends a copy of the noise through it to get the tip's
// colours. The maps are changed in place and stay shuffled, so the next call mixes them further
// and repeated marks differ even at the same phase.
TesselError tessel_draw_load_texture_tip_u8(const std::uint8_t* noise, std::int32_t noise_length, std::int32_t phase,
                                            std::uint8_t three_planes, std::uint8_t* one_map, std::uint8_t* red_map,
                                            std::uint8_t* green_map, std::uint8_t* blue_map, std::uint8_t* plane1,
                                            std::uint8_t* plane2, std::uint8_t* plane3, std::int32_t area) {
  if (!noise || area < 0 || noise_length < 0 || phase < 0 || noise_length < area ||
      noise_length < 256 + phase % 16) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::uint8_t* maps[3] = {three_planes ? red_map : one_map, green_map, blue_map};
  std::uint8_t* planes[3] = {plane1, plane2, plane3};
  const int n = three_planes ? 3 : 1;
  // All pointers are checked before the first shuffle, so a missing plane does not leave one
  // colour's map shuffled and the others not.
  for (int k = 0; k < n; ++k) {
    if (!maps[k] || !planes[k]) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The phase moves the start of the random bytes by 0 to 15. Phase 19 gives offset 3, so the
  // shuffle reads noise 3 to 258 and needs at least 259 bytes.
  const std::int32_t offset = phase % 16;
  for (int k = 0; k < n; ++k) {
    std::uint8_t* map = maps[k];
    // Swaps move entries but never change them, so the map keeps the same set of values. All maps
    // use the same noise bytes and hence the same swaps: entries that shared an index in the red,
    // green and blue maps still share one afterwards, and a pixel gets its three values from one
    // original colour.
    for (int i = 255; i >= 0; --i) {
      const std::uint8_t j = noise[offset + 255 - i];
      const std::uint8_t t = map[j];
      map[j] = map[i];
      map[i] = t;
    }
  }
  for (int k = 0; k < n; ++k) {
    std::memcpy(planes[k], noise, static_cast<std::size_t>(area));
    tessel_do_map_bytes_u8(planes[k], area, maps[k]);
  }
  return TESSEL_OK;
}

// Lays a repeating pattern into the tip. The starting row and column follow from where the mark
// lies in the document, less the stamp offset, so that overlapping marks of a stroke continue the
// same tiling instead of each starting the pattern anew.
TesselError tessel_draw_load_pattern_tip_u8(const TesselPlane* pattern, const TesselPlane* red,
                                            const TesselPlane* green, const TesselPlane* blue, TesselRect pattern_rect,
                                            TesselRect mark_rect, TesselPoint offset, std::uint8_t three_planes,
                                            const TesselPlane* destination1, const TesselPlane* destination2,
                                            const TesselPlane* destination3) {
  if (!rect_nonempty(pattern_rect) || !rect_nonempty(mark_rect)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int64_t ph = height64(pattern_rect), pw = width64(pattern_rect);
  // A remainder in C++ takes the sign of its left side, and marks may start above or left of the
  // document. With a period of 10, -3 gives -3, then 7 after adding the period, and the second
  // remainder brings positive inputs back below 10.
  auto nonneg_mod = [](std::int64_t a, std::int64_t m) { return ((a % m) + m) % m; };
  const std::int32_t r = static_cast<std::int32_t>(
      nonneg_mod(static_cast<std::int64_t>(top(pattern_rect)) + top(mark_rect) - tessel_point_v(offset), ph));
  const std::int32_t c = static_cast<std::int32_t>(
      nonneg_mod(static_cast<std::int64_t>(left(pattern_rect)) + left(mark_rect) - tessel_point_h(offset), pw));
  const std::int32_t mh = static_cast<std::int32_t>(height64(mark_rect)), mw = static_cast<std::int32_t>(width64(mark_rect));
  auto fits = [&](const TesselPlane* p) {
    return p && tessel_draw_pattern_block_fits(p, pattern_rect.top_left, pattern_rect.bottom_right, r, c, mh, mw);
  };
  auto dest_ok = [&](const TesselPlane* d) { return valid(d) && d->height >= mh && d->width >= mw; };
  if (!fits(pattern) || !dest_ok(destination1)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (!three_planes) return tessel_draw_copy_pattern_block(pattern, destination1, r, c, mh, mw);
  if (!dest_ok(destination2) || !dest_ok(destination3)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // With no colour planes the one pattern plane goes into all three destinations, which paints it
  // in grey. If any colour plane is given, all three must be present and fit.
  const TesselPlane* from[3] = {pattern, pattern, pattern};
  if (red || green || blue) {
    if (!fits(red) || !fits(green) || !fits(blue)) return TESSEL_ERROR_INVALID_ARGUMENT;
    from[0] = red;
    from[1] = green;
    from[2] = blue;
  }
  const TesselPlane* to[3] = {destination1, destination2, destination3};
  for (int k = 0; k < 3; ++k) {
    const TesselError code = tessel_draw_copy_pattern_block(from[k], to[k], r, c, mh, mw);
    if (code != TESSEL_OK) return code;
  }
  return TESSEL_OK;
}

// Fills the tip with the single snapshot colour under the point and can hold that colour for a
// while. While the counter is above 0 a call only counts down and leaves the tip planes as they
// were, with dabbed at 0, so the mark repeats the last colour.
TesselError tessel_draw_load_impress_tip_u8(const TesselPlane* revert, const TesselPlane* revert2,
                                            const TesselPlane* revert3, TesselPoint point, std::uint8_t three_planes,
                                            std::int32_t spacing, std::int32_t tip_columns, std::int32_t tip_rows,
                                            std::int32_t* counter, std::uint8_t* dabbed, std::uint8_t* destination1,
                                            std::uint8_t* destination2, std::uint8_t* destination3) {
  if (dabbed) *dabbed = 0;
  if (!counter || *counter == INT32_MIN || !dabbed) return TESSEL_ERROR_INVALID_ARGUMENT;
  // With spacing 1 a fresh colour sets the counter to the longer side of the tip. A tip of 12 by 8
  // thus keeps its colour for the next 12 calls and samples again on the 13th. Any other spacing
  // sets 0, and each call samples.
  if (*counter > 0) {
    --*counter;
    return TESSEL_OK;
  }
  if (spacing < 0 || tip_columns < 1 || tip_rows < 1 ||
      static_cast<std::int64_t>(tip_columns) * tip_rows >= (std::int64_t{1} << 31)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *counter = spacing == 1 ? (tip_columns > tip_rows ? tip_columns : tip_rows) : 0;
  // The test above keeps the product below 2^31, so this 32-bit multiplication cannot overflow.
  const std::int32_t area = tip_columns * tip_rows;
  const TesselPlane* views[3] = {revert, revert2, revert3};
  std::uint8_t* dests[3] = {destination1, destination2, destination3};
  const int n = three_planes ? 3 : 1;
  // Every plane is checked before any is filled, so a missing third plane does not leave a tip
  // with mixed colours.
  for (int k = 0; k < n; ++k) {
    if (!tessel_draw_point_in_plane(views[k], point) || !dests[k]) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (int k = 0; k < n; ++k) {
    const TesselError code = tessel_draw_fill_with_pixel(views[k], point, dests[k], area);
    if (code != TESSEL_OK) return code;
  }
  *dabbed = 1;
  return TESSEL_OK;
}

// Fills the tip's colour planes for one point by handing over to the loader of the stamp type. The
// mark's geometry is worked out again here, so the function does not depend on an earlier call
// having filled the mark.
TesselError tessel_draw_load_stamp_tip_for_mark_point_u8(std::int32_t stamp_type, TesselPoint point,
                                                         TesselPoint tip_size, TesselPoint hot_spot, std::int32_t rows,
                                                         std::int32_t columns, std::uint8_t composite,
                                                         std::int32_t phase, TesselTip* tip, TesselStampSource* source,
                                                         TesselStampMark* mark) {
  if (phase < 0 || !tip || !mark || tip_area(tip_size) < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (tessel_draw_mark_point_stamp_load_state(stamp_type, point, tip_size, hot_spot, rows, columns, mark) != TESSEL_OK) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // These cases need no colours and return before the source is looked at, which is why a null
  // source is fine for them and an error for all others.
  if (stamp_type == -1 || !mark->visible || mark->outside) return TESSEL_OK;
  if (!source) return TESSEL_ERROR_INVALID_ARGUMENT;
  mark->counter = source->stamp_counter_ref ? *source->stamp_counter_ref : 0;
  mark->time = source->stamp_time_ref ? *source->stamp_time_ref : 0;
  const std::int32_t tr = tessel_point_v(tip_size), tc = tessel_point_h(tip_size);
  const int n = composite ? 3 : 1;
  TesselPlane dest[3] = {};
  // The tip's planes are packed without padding, so the stride equals the tip's columns. A single
  // channel uses plane 0 only.
  for (int k = 0; k < n; ++k) {
    if (!tip->colour_planes[k]) return TESSEL_ERROR_INVALID_ARGUMENT;
    dest[k] = TesselPlane{tip->colour_planes[k], tc, tr, tc};
  }
  switch (stamp_type) {
    case 0:
    case 1: {
      const TesselPlane* targets[3] = {opt(source->target[0]), opt(source->target[1]), opt(source->target[2])};
      const TesselPlane* sources[3] = {opt(source->source[0]), opt(source->source[1]), opt(source->source[2])};
      const TesselPlane* saves[3] = {opt(source->saved[0]), opt(source->saved[1]), opt(source->saved[2])};
      const TesselPlane* dests[3] = {&dest[0], composite ? &dest[1] : nullptr, composite ? &dest[2] : nullptr};
      // The clone loader takes its switches packed in one number: bit 0 for a composite target,
      // bit 8 for a composite source, bit 16 for a source that is also the target, and the target
      // channel from bit 32 up. A composite clone within one document gives 0x10101. The channel
      // passes through an unsigned type first so that no sign bits spread.
      const std::uint64_t flags = (composite ? 1ull : 0ull) | (source->source_composite ? 0x100ull : 0ull) |
                                  (source->source_is_target ? 0x10000ull : 0ull) |
                                  (static_cast<std::uint64_t>(static_cast<std::uint32_t>(source->target_channel)) << 32);
      return tessel_draw_load_clone_tip_u8(targets, sources, saves, mark->mark_rect.top_left,
                                           mark->mark_rect.bottom_right, source->stamp_offset, flags,
                                           source->source_channel, dests);
    }
    case 2:
      return tessel_draw_load_revert_tip_u8(opt(source->revert[0]), opt(source->revert[1]), opt(source->revert[2]),
                                            mark->mark_rect.top_left, mark->mark_rect.bottom_right, composite,
                                            &dest[0], composite ? &dest[1] : nullptr, composite ? &dest[2] : nullptr);
    case 3:
      return tessel_draw_load_texture_tip_u8(source->texture, source->texture_size, phase, composite,
                                             source->texture_maps[0], source->texture_maps[1], source->texture_maps[2],
                                             source->texture_maps[3], tip->colour_planes[0], tip->colour_planes[1],
                                             tip->colour_planes[2], tr * tc);
    case 4:
    case 5:
      return tessel_draw_load_pattern_tip_u8(opt(source->pattern[0]), opt(source->pattern[1]), opt(source->pattern[2]),
                                             opt(source->pattern[3]), source->pattern_rect, mark->mark_rect,
                                             source->stamp_offset, composite, &dest[0], composite ? &dest[1] : nullptr,
                                             composite ? &dest[2] : nullptr);
    case 6: {
      // The loader works on a copy, since it may change the counter before it finds a bad plane.
      // The state's counter is updated only after success.
      std::int32_t counter = mark->counter;
      const TesselError code = tessel_draw_load_impress_tip_u8(
          opt(source->revert[0]), opt(source->revert[1]), opt(source->revert[2]), point, composite, source->spacing,
          tc, tr, &counter, &mark->dabbed, tip->colour_planes[0], tip->colour_planes[1], tip->colour_planes[2]);
      if (code != TESSEL_OK) return code;
      if (source->stamp_counter_ref) *source->stamp_counter_ref = counter;
      mark->counter = counter;
      // The time moves only when a new colour was really sampled. Marks that repeat the held
      // colour leave it alone, so it tells when the present colour was picked up.
      if (mark->dabbed && source->stamp_time_ref) {
        *source->stamp_time_ref = source->now;
        mark->time_set = 1;
      }
      mark->time = source->stamp_time_ref ? *source->stamp_time_ref : 0;
      return TESSEL_OK;
    }
    default: return TESSEL_OK;
  }
}

// Saves the rows a clone is about to read when it reads from the image it paints on, so that their
// state before the stroke stays available after later marks cover them. Only the saved page range
// grows, not the marked rectangle, so saved pages may reach beyond the painted area. Where nothing
// needs saving the record simply repeats the present range.
TesselError tessel_draw_stamp_clone_save_same_document_lines_vmarrays_u8(TesselDrawingToolState* state,
                                                                         TesselRect mark_rect,
                                                                         std::uint8_t source_is_target,
                                                                         std::int32_t source_channel,
                                                                         TesselSaveLinesRecord* record) {
  if (!state || !record) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselMarkingToolState& m = state->marking;
  const TesselImageDocument* d = m.document;
  if (!d || !tessel_image_document_valid_size(d) || d->depth != 8 || !tessel_draw_channel_is_valid(d, m.channel) ||
      (state->stamp_type != 0 && state->stamp_type != 1)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *record = TesselSaveLinesRecord{m.saved_first_page, m.saved_last_page, 0, 0, 0, 0, 0, 0};
  if (!source_is_target) return TESSEL_OK;
  // Tests whether the source channel is one the stroke changes. A composite target changes
  // channels 0 to 2. A single target matters if it is the source itself or, for a composite
  // source, one of the first three: painting channel 3 from the composite alters nothing that is
  // read, so nothing is saved.
  const bool among = m.channel == -1 ? (source_channel >= -1 && source_channel <= 2)
                                     : (source_channel == -1 ? (m.channel <= 2) : source_channel == m.channel);
  if (!among || !rect_nonempty(mark_rect)) return TESSEL_OK;
  TesselRect src{};
  if (tessel_draw_offset_rect(mark_rect, state->stamp_offset, &src) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselVMArray* first = d->channel_arrays[0];
  if (!first || !first->data) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The source rectangle is cut to the image, as the offset may push it over an edge. The columns
  // only decide whether anything is left to read, because saving works on whole rows. The bottom
  // is exclusive here and becomes b - 1 for the inclusive row range below.
  const std::int32_t t = top(src) < 0 ? 0 : top(src), b = bottom(src) > first->rows ? first->rows : bottom(src);
  const std::int32_t l = left(src) < 0 ? 0 : left(src), r = right(src) > first->row_bytes ? first->row_bytes : right(src);
  if (t >= b || l >= r) return TESSEL_OK;
  const int n = m.channel == -1 ? 3 : 1;
  TesselVMArray* planes[3] = {d->channel_arrays[m.channel == -1 ? 0 : m.channel],
                              m.channel == -1 ? d->channel_arrays[1] : nullptr,
                              m.channel == -1 ? d->channel_arrays[2] : nullptr};
  if (tessel_draw_save_lines_vmarrays_u8(planes, m.save_planes, n, t, b - 1, m.saved_first_page, m.saved_last_page,
                                         record) != TESSEL_OK) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  m.saved_first_page = record->first_page;
  m.saved_last_page = record->last_page;
  return TESSEL_OK;
}

// Makes one mark, in a fixed order: prepare the tip, place it, save the source rows of a clone,
// load the colours, then paint and extend the cache area. Painting has to come last, since it may
// overwrite rows that the earlier steps read or save. Success with marked at 0 means that the
// point left no mark.
TesselError tessel_draw_mark_point_stamp_state_vmarrays_u8(
    TesselDrawingToolState* state, TesselPoint point, std::int32_t pressure, std::int32_t now,
    TesselVMArray* const* revert_planes, std::int32_t revert_count, TesselVMArray* const* source_planes,
    std::int32_t source_count, std::int32_t source_channel, std::uint8_t source_is_target,
    TesselVMArray* const* pattern_planes, std::int32_t pattern_count, TesselRect pattern_rect,
    std::uint8_t* const* texture_maps, const std::uint8_t* foreground, const std::uint8_t* background,
    std::int32_t colour_count, const std::uint8_t* grey_table, std::int32_t zoom, TesselStampMarkResult* result) {
  if (!state || !result || zoom == 0 || !state->tip) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselMarkingToolState& m = state->marking;
  TesselImageDocument* d = m.document;
  if (!d || !tessel_image_document_valid_size(d) || d->depth != 8 || !tessel_draw_channel_is_valid(d, m.channel) ||
      !d->channel_arrays[0]) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *result = TesselStampMarkResult{};
  const bool composite = m.channel == -1;
  std::uint8_t keep = 0;
  TesselError code = tessel_draw_prepare_mark_tip_u8(state->tip, state->spacing, &state->spacing_countdown,
                                                     state->pressure_mode, pressure, state->fade, composite, foreground,
                                                     background, colour_count, state->fade_from, state->fade_to,
                                                     &state->fade_step, &result->tip_changed, &keep);
  if (code != TESSEL_OK) return code;
  // The point was passed over while the tip was prepared, for which the state's spacing countdown,
  // pressure and fade are consulted. That is a normal outcome, and nothing in the document has
  // been touched.
  if (!result->tip_changed || !keep) return TESSEL_OK;
  if (tessel_draw_mark_point_stamp_load_state(state->stamp_type, point, state->tip->size, state->tip->hot_spot, d->rows,
                                              d->cols, &result->mark) != TESSEL_OK) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  TesselStampSource source{};
  // The source is gathered only for marks that will use it. This is the opposite of the loader's
  // own early exits, so the null source passed below is never missed there.
  if (result->mark.visible && state->stamp_type >= 0 && !result->mark.outside) {
    // The clone's source rows are saved before the context is built, because the context takes
    // views of the save planes and the loader may read the rows from them.
    if (state->stamp_type <= 1 &&
        tessel_draw_stamp_clone_save_same_document_lines_vmarrays_u8(state, result->mark.mark_rect, source_is_target,
                                                                     source_channel, &result->source_lines) !=
            TESSEL_OK) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    if (tessel_draw_stamp_tip_load_context_from_vmarrays_u8(state, now, revert_planes, revert_count, source_planes,
                                                             source_count, source_channel, source_is_target,
                                                             pattern_planes, pattern_count, pattern_rect, texture_maps,
                                                             &source) != TESSEL_OK) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    result->source_loaded = 1;
  }
  code = tessel_draw_load_stamp_tip_for_mark_point_u8(state->stamp_type, point, state->tip->size, state->tip->hot_spot,
                                                      d->rows, d->cols, composite, state->fade_step, state->tip,
                                                      result->source_loaded ? &source : nullptr, &result->mark);
  if (code != TESSEL_OK) return code;
  if (result->mark.outside) return TESSEL_OK;  // an impressionist point off the document makes no mark
  TesselVMArray* to_save[3] = {d->channel_arrays[composite ? 0 : m.channel], composite ? d->channel_arrays[1] : nullptr,
                               composite ? d->channel_arrays[2] : nullptr};
  // Besides painting, this call receives the marked rectangle and the saved page range by pointer,
  // together with the save planes, so the rows under the mark can be saved as part of it. The
  // planes in to_save match the save planes one for one: three for the composite, one otherwise.
  code = tessel_draw_apply_mark_point_vmarrays_u8(
      point, d->rows, d->cols, d->channel_arrays[0]->row_stride, d->channel_arrays, d->channels,
      composite ? 0 : m.channel, composite, state->tip, m.tool_code, state->mode, state->fade_step - 1,
      state->finger_painting, state->smudge_map, grey_table, &m.marked_rect, m.coverage_plane,
      TesselRect{d->selection_top_left, d->selection_bottom_right}, d->selection_mask, m.coverage_map, to_save,
      m.save_planes, composite ? 3 : 1, &m.saved_first_page, &m.saved_last_page, &result->region,
      &result->marked_area);
  if (code != TESSEL_OK) return code;
  // Only a valid region counts as a mark and widens the cached area. A tip wholly off the document
  // gets this far as well, so the test is needed.
  if (result->region.valid) {
    result->marked = 1;
    const TesselRect mark = tessel_rect_make(result->region.top, result->region.left, result->region.bottom,
                                             result->region.right);
    if (tessel_draw_add_to_cache_area(m.cache_rect.top_left, m.cache_rect.bottom_right, mark.top_left,
                                      mark.bottom_right, m.mark_extent, zoom, &result->cache) != TESSEL_OK) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    m.cache_rect = result->cache.cache;
  }
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Stamp pad
// ---------------------------------------------------------------------------

namespace {

// Reads the square row by row into a table of 256 bytes and returns in count how many samples were
// real. The rectangle must already be clipped to the document; one that is empty or holds more
// than 256 pixels is refused.
TesselError pad_sample(const TesselImageDocument* d, std::int32_t channel, TesselRect r, std::uint8_t* table,
                       std::int32_t* count) {
  const TesselVMArray* a = channel >= 0 && channel < d->channels ? d->channel_arrays[channel] : nullptr;
  if (!a || !a->data || a->rows != d->rows || a->row_bytes < d->cols || a->row_stride < d->cols) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int64_t n = height64(r) * width64(r);
  if (n < 1 || n > 256) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::int32_t k = 0;
  for (std::int32_t y = top(r); y < bottom(r); ++y) {
    const std::uint8_t* row = a->data + static_cast<std::ptrdiff_t>(y) * a->row_stride;
    for (std::int32_t x = left(r); x < right(r); ++x) table[k++] = row[x];
  }
  // A square cut off by an edge yields fewer samples, and the rest of the table repeats them from
  // the start. The filled part is copied behind itself and so doubles each time: 64 samples grow
  // to 128 and 256, while 100 grow to 200 and then take the first 56 again. Source and target
  // never overlap.
  for (std::int32_t filled = k; filled < 256;) {
    const std::int32_t take = filled < 256 - filled ? filled : 256 - filled;
    std::memcpy(table + filled, table, static_cast<std::size_t>(take));
    filled += take;
  }
  *count = k;
  return TESSEL_OK;
}

}  // namespace

// Fills the pad with up to 256 samples around a point, as colour and as grey. A halftone or
// indexed document returns TESSEL_OK with an alert and no samples, so callers must check ready
// before using the tables.
TesselError tessel_draw_stamp_pad_tool_state(TesselStampPad* pad, TesselImageDocument* document, std::int32_t channel,
                                             TesselPoint point, std::int32_t requested_mode,
                                             TesselStampPadResult* result) {
  if (!pad || !document || !result) return TESSEL_ERROR_INVALID_ARGUMENT;
  *result = TesselStampPadResult{};
  result->command_code = 0x3E9001D;
  result->checked = 1;
  *pad = TesselStampPad{};
  pad->document = document;
  pad->channel = channel;
  pad->point = point;
  if (document->mode == TESSEL_MODE_HALFTONE || document->mode == TESSEL_MODE_INDEXED) {
    result->alert = result->alert_again = 1;
    result->alert_code = result->alert_code_again =
        document->mode == TESSEL_MODE_HALFTONE ? TESSEL_ALERT_HALFTONE : TESSEL_ALERT_INDEXED_BLEND;
    return TESSEL_OK;
  }
  if (!tessel_image_document_valid_size(document) || document->depth != 8) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The square covers 8 pixels before the point and 7 after it, since the lower right corner is
  // exclusive: 16 by 16, or 256 samples. At the document's top left corner only 8 by 8 remain.
  const std::int32_t v = tessel_point_v(point), h = tessel_point_h(point);
  result->sample_rect = tessel_rect_clamped(tessel_point_make(v - 8, h - 8), tessel_point_make(v + 8, h + 8),
                                            document->cols, document->rows);
  if (channel == -1) {
    if (document->mode != TESSEL_MODE_RGB || document->channels < 3) return TESSEL_ERROR_INVALID_ARGUMENT;
    std::uint8_t* tables[3] = {pad->red, pad->green, pad->blue};
    for (int k = 0; k < 3; ++k) {
      const TesselError code = pad_sample(document, k, result->sample_rect, tables[k], &result->sample_count);
      if (code != TESSEL_OK) return code;
    }
    // The table holds three parts of 256 bytes, one each for red, green and blue, which the
    // conversion uses to weigh the colours into grey.
    std::uint8_t lut[TESSEL_GRAY_LUT_BYTES];
    tessel_init_gray_lut(lut);
    tessel_do_make_monochrome_u8(pad->red, lut, pad->green, lut + 256, pad->blue, lut + 512, pad->grey, 256);
    result->grey_made = result->grey_made_again = 1;
  } else {
    const TesselError code = pad_sample(document, channel, result->sample_rect, pad->grey, &result->sample_count);
    if (code != TESSEL_OK) return code;
    // A single channel has no colours, so its samples serve as all three and the pad shows the
    // same grey in each table.
    std::memcpy(pad->red, pad->grey, 256);
    std::memcpy(pad->green, pad->grey, 256);
    std::memcpy(pad->blue, pad->grey, 256);
    result->single_channel = 1;
  }
  pad->ready = 1;
  // Modes 0, 1 and 3 are kept. Mode 2 and those above 3 fall back to 0 and set unsupported_mode,
  // so the caller can tell a fallback from a real request for 0.
  static constexpr std::int32_t modes[4] = {0, 1, 0, 3};
  pad->pad_mode = requested_mode >= 0 && requested_mode <= 3 ? modes[requested_mode] : 0;
  if (requested_mode == 2 || requested_mode > 3) result->unsupported_mode = 1;
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Stroke entries
// ---------------------------------------------------------------------------

namespace {

// Carries the arguments of one event through the tracker's untyped data pointer to the point
// callback. Everything is borrowed and lives on the stack of the event function, so it must not be
// kept after the tracker returns.
struct StampContext {
  TesselDrawingToolState* state;
  std::int32_t pressure, now, zoom;
  TesselVMArray* const* revert;
  std::int32_t revert_count;
  TesselVMArray* const* sources;
  std::int32_t source_count;
  std::uint8_t source_is_target;
  const TesselStampEventArgs* stamp;
  const std::uint8_t* foreground;
  const std::uint8_t* background;
  std::int32_t colour_count;
  const std::uint8_t* grey;
  TesselStampTrackResult* result;
};

// Called by the tracker for a point of the stroke. The mark result is overwritten each time, so
// after the event it describes the last point, while the counters cover the whole event. A visited
// point need not be marked, since spacing or the document's edge may rule it out.
TesselError stamp_track_point(TesselPoint point, void* data) {
  auto* c = static_cast<StampContext*>(data);
  if (!c) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselStampTrackResult* r = c->result;
  if (r->points_visited == INT32_MAX) return TESSEL_ERROR_INVALID_ARGUMENT;
  ++r->points_visited;
  const TesselStampEventArgs* s = c->stamp;
  const TesselError code = tessel_draw_mark_point_stamp_state_vmarrays_u8(
      c->state, point, c->pressure, c->now, c->revert, c->revert_count, c->sources, c->source_count, s->source_channel,
      c->source_is_target, s->pattern_planes, s->pattern_count, s->pattern_rect, s->texture_maps, c->foreground,
      c->background, c->colour_count, c->grey, c->zoom, &r->mark);
  if (code != TESSEL_OK) return code;
  if (r->mark.marked) {
    if (r->points_marked == INT32_MAX) return TESSEL_ERROR_INVALID_ARGUMENT;
    ++r->points_marked;
  }
  return TESSEL_OK;
}

// Compares the array pointers, not the pixels: two documents with equal contents are still
// different planes.
bool same_planes(TesselVMArray* const* a, TesselVMArray* const* b, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

// Handles one mouse event of a stamp stroke. The tracker receives pointers into the state for the
// last point, the clone offset, the countdowns and the cursor, so the state must be the same
// object for the whole stroke. On failure the stroke's changes are taken back as far as the save
// planes allow.
TesselError tessel_draw_track_mouse_stamp_state_vmarrays_u8(
    TesselDrawingToolState* state, std::int32_t kind, TesselPoint start, TesselPoint current,
    std::uint8_t continue_flag, TesselPoint view_top_left, TesselPoint view_bottom_right,
    std::uint64_t zoom_and_pressure, std::int32_t now, const std::uint8_t* foreground,
    const std::uint8_t* background, std::int32_t colour_count, TesselPoint constrain_anchor,
    std::int32_t constrain_slack, const TesselStampEventArgs* stamp, TesselVMArray* const* destination_planes,
    std::int32_t destination_count, TesselVMArray* const* source_planes, std::int32_t source_count,
    TesselVMArray* const* snapshot_planes, std::int32_t snapshot_count, void* const* resources,
    TesselStampTrackResult* result) {
  (void)resources;
  if (!state || !stamp || !stamp->saved_offset || !result || !destination_planes) return TESSEL_ERROR_INVALID_ARGUMENT;
  *result = TesselStampTrackResult{};
  TesselMarkingToolState& m = state->marking;
  if (!m.document || state->stamp_type < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint8_t grey[TESSEL_GRAY_LUT_BYTES];
  tessel_init_gray_lut(grey);
  // The low 32 bits hold the zoom and the high 32 bits the pressure: 0x0000006400000001 is
  // pressure 100 at zoom 1.
  const std::int32_t zoom = static_cast<std::int32_t>(zoom_and_pressure & 0xFFFFFFFFu);
  // Source and target count as the same image when the planes both lists have in common are the
  // same arrays; with 3 source and 4 destination planes the first 3 are compared. This switches on
  // the saving of source rows and the use of the save planes in the clone code.
  StampContext c{state,
                 static_cast<std::int32_t>(zoom_and_pressure >> 32),
                 now,
                 zoom,
                 snapshot_planes,
                 snapshot_count,
                 source_planes,
                 source_count,
                 static_cast<std::uint8_t>(source_planes && source_count > 0 && destination_count > 0 &&
                                           same_planes(source_planes, destination_planes,
                                                       source_count < destination_count ? source_count
                                                                                        : destination_count)),
                 stamp,
                 foreground,
                 background,
                 colour_count,
                 grey,
                 result};
  const TesselError code = tessel_draw_track_mouse_state(
      kind, start, current, continue_flag, &m.last_point, view_top_left, view_bottom_right, zoom, state->spacing,
      state->repeat_ticks, state->stamp_type, stamp->use_saved_offset, stamp->source_point, stamp->source_top_left,
      stamp->source_bottom_right, stamp->aux_view_enable, stamp->same_view, stamp->clicked_view, m.channel,
      stamp->views, stamp->view_count, m.aux_cursor_enabled, stamp->source_view_top_left,
      stamp->source_view_bottom_right, stamp->source_view_zoom, &m.aux_cursor_visible, &m.aux_cursor_position,
      &m.cache_rect, 0, m.constrain_enabled, constrain_anchor, m.snap_to_grid, &m.vertical_open, &m.horizontal_open,
      constrain_slack, now, &state->last_mark_time, &state->spacing_countdown, &state->stamp_offset,
      stamp->saved_offset, &state->stamp_counter, &state->stamp_time, stamp_track_point, &c, &result->track);
  // At most 16 destination planes are passed on, and a missing list goes with a count of 0,
  // whatever count the caller gave.
  auto flush = [&] {
    result->flush = 1;
    return tessel_draw_marking_flush_image_state(destination_planes, destination_count > 16 ? 16 : destination_count,
                                                 snapshot_planes, snapshot_planes ? snapshot_count : 0, source_planes,
                                                 source_planes ? source_count : 0, nullptr, 0, &result->flush_image);
  };
  if (code != TESSEL_OK) {
    result->recovering = 1;
    const std::int32_t n = m.channel == -1 ? 3 : 1;
    const TesselError recovered = tessel_draw_marking_recover_failure_vmarrays_u8(
        m.marked_rect, m.channel, m.aux_cursor_visible, m.aux_cursor_position, destination_planes, destination_count,
        m.save_planes, n, &result->recover);
    // After a successful recovery the stroke starts from nothing. Both resets belong together: an
    // old page range would make later saves skip pages that need fresh copies, and an old
    // rectangle would make rows count as marked already. If the recovery failed they are kept, as
    // the save planes still hold the only old pixels.
    if (recovered == TESSEL_OK) {
      m.marked_rect = TesselRect{};
      m.saved_first_page = m.saved_last_page = -1;
    }
    // The flush runs even if the recovery failed, since the planes may have changed either way. A
    // recovery error is reported first, then a flush error, and only then the error that started
    // it all.
    const TesselError flushed = flush();
    if (recovered != TESSEL_OK) return recovered;
    return flushed != TESSEL_OK ? flushed : code;
  }
  // The document becomes dirty only through an event that succeeded and left at least one mark; a
  // click that paints nothing does not change the flag. Without an error the flush waits for the
  // release of the button, so events during the drag skip it.
  if (result->points_marked > 0) m.document->dirty = 1;
  if (kind == TESSEL_EVENT_RELEASE && flush() != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  return TESSEL_OK;
}

// Runs a stamp event on a whole document: checks that the state belongs to it, chooses the source
// and the snapshot, and passes the document's channels on as the destination.
TesselError tessel_image_document_track_mouse_stamp_state_u8(
    TesselImageDocument* document, TesselDrawingToolState* state, std::int32_t kind, TesselPoint start,
    TesselPoint current, std::uint8_t continue_flag, TesselPoint view_top_left, TesselPoint view_bottom_right,
    std::uint64_t zoom_and_pressure, std::int32_t now, const std::uint8_t* foreground,
    const std::uint8_t* background, std::int32_t colour_count, TesselPoint constrain_anchor,
    std::int32_t constrain_slack, const TesselStampEventArgs* stamp, std::uint8_t own_source,
    TesselVMArray* const* source_planes, std::int32_t source_count, TesselVMArray* const* snapshot_planes,
    std::int32_t snapshot_count, TesselStampTrackResult* result) {
  if (!document || !state || state->marking.document != document || !tessel_image_document_valid_size(document) ||
      document->depth != 8 || document->channels < 1 || document->channels > 16) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int32_t i = 0; i < document->channels; ++i) {
    if (!document->channel_arrays[i]) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // With own_source the same array list serves as source and destination, which the plane
  // comparison in the event function then recognises as painting within one image.
  TesselVMArray* const* sources = own_source ? document->channel_arrays : source_planes;
  const std::int32_t count = own_source ? document->channels : source_count;
  TesselVMArray* const* snapshot = snapshot_planes;
  std::int32_t snaps = snapshot_count;
  // The document's own snapshot steps in only if the caller gave neither planes nor a count. One
  // that no longer matches the document is refused, because its planes are read at the document's
  // positions and channels. With no snapshot at all the event still goes on: types 2 and 6 fail
  // when they load their colours, and the others do without.
  if (!snapshot && snapshot_count == 0 && tessel_image_document_has_magic_data(document)) {
    if (!tessel_image_document_magic_data_matches_current(document)) return TESSEL_ERROR_INVALID_ARGUMENT;
    snapshot = document->magic_channel_arrays;
    snaps = document->saved_channels;
  }
  return tessel_draw_track_mouse_stamp_state_vmarrays_u8(
      state, kind, start, current, continue_flag, view_top_left, view_bottom_right, zoom_and_pressure, now, foreground,
      background, colour_count, constrain_anchor, constrain_slack, stamp, document->channel_arrays, document->channels,
      sources, count, snapshot, snaps, nullptr, result);
}
