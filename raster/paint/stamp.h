/*
 * Declares the state records, pixel sources and entry points of a painting tool that takes its
 * tip's colour from other pixels. A tool state is set up once, from plain parameters or from an
 * options record, and mouse events are then passed to a tracking call until the button is
 * released. Below that level are calls that place one mark, choose its source and load the tip's
 * planes, so each stage can be run by itself. Values that must outlive a mark, such as the stamp
 * offset, counter and time, are kept in the drawing tool state or behind the caller's pointers.
 * Calls return a TesselError and write their findings through result pointers.
 */
#pragma once
// The rubber stamp paints with pixels taken from elsewhere: at every mark it
// refills the tip's colour planes from its source (another part of this or
// another document, the revert snapshot, a noise texture, a pattern, or one
// snapshot colour per dab) and then applies the tip like any painting tool.
// Types: 0 aligned clone, 1 non-aligned clone, 2 revert, 3 texture,
// 4 pattern aligned to the document, 5 pattern centred at the press,
// 6 impressionist.
#include <cstdint>

#include "raster/document/conventions.h"
#include "raster/paint/marking.h"
#include "raster/paint/stroke.h"
#include "raster/paint/tool_state.h"

// These two types are used here just through pointers, so a forward declaration is enough and
// their full definitions are left to the code that looks inside them.
struct TesselImageDocument;
struct TesselVMArray;

// Alert codes are plain 32 bit numbers, not TesselError values. An alert meant for the user and a
// failed call are thus reported separately: the preflight and pad results have alert_code fields
// beside the TesselError that the call returns.
inline constexpr std::int32_t TESSEL_ALERT_CLONE_SOURCE = -25420;
inline constexpr std::int32_t TESSEL_ALERT_NO_TEXTURE = -25430;
inline constexpr std::int32_t TESSEL_ALERT_EMPTY_PATTERN = -25440;

// Views with null data are absent.
struct TesselStampSource {
  // Three entries fit the widest case, a composite stroke on channel -1, which paints planes 0 to
  // 2; a stroke on a single channel needs one.
  TesselPlane target[3];
  TesselPlane source[3];
  TesselPlane saved[3];
  TesselPlane revert[3];
  // With grey in front, a colour plane k from 0 to 2 sits at index k + 1, so green is pattern[2].
  // The texture maps are laid out alike, with the one-channel map first.
  TesselPlane pattern[4];  // grey, red, green, blue
  TesselRect pattern_rect;
  std::uint8_t* texture;
  std::int32_t texture_size;
  std::uint8_t* texture_maps[4];  // one channel, red, green, blue
  TesselPoint stamp_offset;
  std::uint8_t source_composite;
  std::uint8_t source_is_target;
  std::int32_t target_channel;
  std::int32_t source_channel;
  std::int32_t spacing;
  std::int32_t now;
  // Both are pointers, so a value written while one mark is loaded reaches the variable itself and
  // is there for the next mark. The variables must outlive this structure.
  std::int32_t* stamp_counter_ref;
  std::int32_t* stamp_time_ref;
};

// No flag or number here has a default value. A mark declared without braces starts with
// indeterminate contents, so value-initialise it with {} before reading any flag.
struct TesselStampMark {
  TesselRect mark_rect;
  TesselRect tip_rect;
  TesselPoint point;
  std::int32_t counter;
  std::int32_t time;
  std::uint8_t visible, clone, revert, texture, pattern, impressionist, dabbed, time_set, outside;
};

// Each stage of a mark has its own record, so the saved source lines, the touched region, the
// marked area and the cache can be examined separately after one call.
struct TesselStampMarkResult {
  TesselSaveLinesRecord source_lines;
  TesselStampMark mark;
  TesselMarkRegion region;
  TesselMarkedAreaRecord marked_area;
  TesselCacheResult cache;
  std::uint8_t tip_changed, source_loaded, marked;
};

// The ordinary drawing report is embedded whole, so code that expects a TesselDrawingReport can be
// given the address of the drawing member.
struct TesselStampReport {
  TesselDrawingReport drawing;
  std::int32_t tool_code, ramp_level, rate, texture_size;
  std::uint8_t partial_opacity, tip_binarised, texture_made;
};

// The mode alert and the other alert each have their own flag and code, so one result can hold
// both without the second overwriting the first.
struct TesselStampPreflight {
  std::int32_t command_code;
  std::uint8_t checked;
  std::uint8_t mode_alert;
  std::int32_t mode_alert_code;
  std::int32_t alert_code;
  std::uint8_t alert;
  std::uint8_t clone_checked, texture_checked, pattern_checked, uses_snapshot, uses_snapshot_again;
};

// The document is held by plain pointer, so a pad that is kept between calls must not be used
// after its document has been freed.
struct TesselStampPad {
  TesselImageDocument* document;
  std::uint8_t zero[8];
  std::int32_t channel;
  TesselPoint point;
  std::int32_t pad_mode;
  std::uint8_t ready;
  std::uint8_t grey[256], red[256], green[256], blue[256];
};
struct TesselStampPadResult {
  std::int32_t command_code;
  std::uint8_t checked;
  std::uint8_t alert;
  std::int32_t alert_code;
  std::uint8_t alert_again;
  std::int32_t alert_code_again;
  TesselRect sample_rect;
  std::int32_t sample_count;
  std::uint8_t grey_made, grey_made_again, single_channel, unsupported_mode;
};

// Both calls start from the same stamp type, but tool code, command code and type are all int32
// values. The compiler will not notice if they are swapped in the argument lists below.
std::int32_t tessel_draw_stamp_tool_code(std::int32_t stamp_type);
std::int32_t tessel_draw_stamp_command_code(std::int32_t stamp_type);

// The seed is passed by pointer, which lets a changed seed carry over to the next tool that the
// caller sets up.
TesselError tessel_draw_stamp_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                              std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                              std::int32_t spacing, std::int32_t opacity, std::int32_t stamp_type,
                                              std::int32_t command_code, std::int32_t zoom, std::uint32_t* texture_seed,
                                              TesselDrawingToolState* previous, std::uint8_t take_over,
                                              TesselStampReport* report);
// Takes the arguments of the call above in the same order and adds the tip_taken output at the
// end.
TesselError tessel_draw_stamp_tool_init_state_ex(TesselDrawingToolState* state, TesselImageDocument* document,
                                                 std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                                 std::int32_t spacing, std::int32_t opacity, std::int32_t stamp_type,
                                                 std::int32_t command_code, std::int32_t zoom,
                                                 std::uint32_t* texture_seed, TesselDrawingToolState* previous,
                                                 std::uint8_t take_over, TesselStampReport* report,
                                                 std::uint8_t* tip_taken);
// No tip is passed in here. It has to come from the options or the custom brush, so the caller has
// no tip of its own to release if the call fails.
TesselError tessel_draw_stamp_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t channel,
    const TesselStampOptions* options, const TesselCustomBrush* custom, const std::uint8_t* colour,
    std::int32_t colour_length, std::int32_t zoom, std::uint32_t* texture_seed, TesselDrawingToolState* previous,
    std::uint8_t take_over, TesselOptionInitReport* report);
// Needs no tool state and takes both documents as const, so it can run before a tool is set up.
TesselError tessel_draw_stamp_tool_preflight_state(const TesselImageDocument* document, std::int32_t channel,
                                                   std::int32_t mode, std::int32_t stamp_type,
                                                   const TesselImageDocument* source, std::int32_t source_channel,
                                                   TesselPoint source_point, std::uint32_t texture_available,
                                                   TesselPoint pattern_top_left, TesselPoint pattern_bottom_right,
                                                   TesselStampPreflight* result);
// Answers with an int and not a TesselError, so do not feed the result into a comparison with
// TESSEL_OK.
int tessel_draw_stamp_source_unusable(const TesselImageDocument* source, std::int32_t source_channel,
                                      TesselPoint source_point);

// Works from geometry alone: it receives sizes and positions but no planes, so loading pixels is
// left to another step.
TesselError tessel_draw_mark_point_stamp_load_state(std::int32_t stamp_type, TesselPoint point, TesselPoint tip_size,
                                                    TesselPoint hot_spot, std::int32_t rows, std::int32_t columns,
                                                    TesselStampMark* mark);
TesselError tessel_draw_stamp_tip_load_context_from_vmarrays_u8(
    TesselDrawingToolState* state, std::int32_t now, TesselVMArray* const* revert_planes, std::int32_t revert_count,
    TesselVMArray* const* source_planes, std::int32_t source_count, std::int32_t source_channel,
    std::uint8_t source_is_target, TesselVMArray* const* pattern_planes, std::int32_t pattern_count,
    TesselRect pattern_rect, std::uint8_t* const* texture_maps, TesselStampSource* source);
// The tip is changed in place, so colours it held before the call cannot be relied on afterwards.
TesselError tessel_draw_load_stamp_tip_for_mark_point_u8(std::int32_t stamp_type, TesselPoint point,
                                                         TesselPoint tip_size, TesselPoint hot_spot, std::int32_t rows,
                                                         std::int32_t columns, std::uint8_t composite,
                                                         std::int32_t phase, TesselTip* tip, TesselStampSource* source,
                                                         TesselStampMark* mark);
// The planes come without a stride; area is the one extent given for them. They are therefore
// contiguous, and a tip of 20 by 10 pixels has an area of 200.
TesselError tessel_draw_load_texture_tip_u8(const std::uint8_t* noise, std::int32_t noise_length, std::int32_t phase,
                                            std::uint8_t three_planes, std::uint8_t* one_map, std::uint8_t* red_map,
                                            std::uint8_t* green_map, std::uint8_t* blue_map, std::uint8_t* plane1,
                                            std::uint8_t* plane2, std::uint8_t* plane3, std::int32_t area);
// The mark's position is needed because the pattern can be fixed to the document and not to the
// tip. With a pattern 8 pixels wide, marks starting at columns 3 and 11 begin on the same pattern
// column.
TesselError tessel_draw_load_pattern_tip_u8(const TesselPlane* pattern, const TesselPlane* red,
                                            const TesselPlane* green, const TesselPlane* blue, TesselRect pattern_rect,
                                            TesselRect mark_rect, TesselPoint offset, std::uint8_t three_planes,
                                            const TesselPlane* destination1, const TesselPlane* destination2,
                                            const TesselPlane* destination3);
// The counter is passed by pointer so that its value can carry over from one mark to the next.
TesselError tessel_draw_load_impress_tip_u8(const TesselPlane* revert, const TesselPlane* revert2,
                                            const TesselPlane* revert3, TesselPoint point, std::uint8_t three_planes,
                                            std::int32_t spacing, std::int32_t tip_columns, std::int32_t tip_rows,
                                            std::int32_t* counter, std::uint8_t* dabbed, std::uint8_t* destination1,
                                            std::uint8_t* destination2, std::uint8_t* destination3);
// When a document is cloned onto itself, a mark can cover pixels that a later mark reads as its
// source. Saving those lines first keeps their old contents available.
TesselError tessel_draw_stamp_clone_save_same_document_lines_vmarrays_u8(TesselDrawingToolState* state,
                                                                         TesselRect mark_rect,
                                                                         std::uint8_t source_is_target,
                                                                         std::int32_t source_channel,
                                                                         TesselSaveLinesRecord* record);
TesselError tessel_draw_mark_point_stamp_state_vmarrays_u8(
    TesselDrawingToolState* state, TesselPoint point, std::int32_t pressure, std::int32_t now,
    TesselVMArray* const* revert_planes, std::int32_t revert_count, TesselVMArray* const* source_planes,
    std::int32_t source_count, std::int32_t source_channel, std::uint8_t source_is_target,
    TesselVMArray* const* pattern_planes, std::int32_t pattern_count, TesselRect pattern_rect,
    std::uint8_t* const* texture_maps, const std::uint8_t* foreground, const std::uint8_t* background,
    std::int32_t colour_count, const std::uint8_t* grey_table, std::int32_t zoom, TesselStampMarkResult* result);

TesselError tessel_draw_stamp_pad_tool_state(TesselStampPad* pad, TesselImageDocument* document, std::int32_t channel,
                                             TesselPoint point, std::int32_t requested_mode,
                                             TesselStampPadResult* result);

// The stamp's event arguments beyond the paint tools' ones.
struct TesselStampEventArgs {
  std::uint8_t use_saved_offset;
  TesselPoint source_point;
  TesselPoint source_top_left;
  TesselPoint source_bottom_right;
  std::uint8_t aux_view_enable;
  std::uint8_t same_view;
  std::int32_t clicked_view;
  const std::int32_t* views;
  std::int32_t view_count;
  TesselPoint source_view_top_left;
  TesselPoint source_view_bottom_right;
  std::int32_t source_view_zoom;
  // The offset lives with the caller so that it can outlast a stroke, as an aligned clone needs.
  // If source point 40,60 was paired with a press at 100,100, a mark at 110,100 has to read around
  // 50,60, even in a later stroke.
  TesselPoint* saved_offset;  // required
  std::int32_t source_channel;
  TesselVMArray* const* pattern_planes;
  std::int32_t pattern_count;
  TesselRect pattern_rect;
  std::uint8_t* const* texture_maps;
};

// There is one mark record and not a list, so after a call that visits several points it can
// describe no more than one of them.
struct TesselStampTrackResult {
  TesselTrackResult track;
  TesselStampMarkResult mark;
  std::uint8_t flush;
  TesselFlushImageRecord flush_image;
  std::uint8_t recovering;
  TesselMarkingRecord recover;
  std::int32_t points_visited;
  std::int32_t points_marked;
};

// Stamp states need their own tracking call because the plain paint one refuses a state whose
// stamp_type is not -1.
TesselError tessel_draw_track_mouse_stamp_state_vmarrays_u8(
    TesselDrawingToolState* state, std::int32_t kind, TesselPoint start, TesselPoint current,
    std::uint8_t continue_flag, TesselPoint view_top_left, TesselPoint view_bottom_right,
    std::uint64_t zoom_and_pressure, std::int32_t now, const std::uint8_t* foreground,
    const std::uint8_t* background, std::int32_t colour_count, TesselPoint constrain_anchor,
    std::int32_t constrain_slack, const TesselStampEventArgs* stamp, TesselVMArray* const* destination_planes,
    std::int32_t destination_count, TesselVMArray* const* source_planes, std::int32_t source_count,
    TesselVMArray* const* snapshot_planes, std::int32_t snapshot_count, void* const* resources,
    TesselStampTrackResult* result);
// Unlike the call above, this one is not given destination planes, because the document supplies
// them.
TesselError tessel_image_document_track_mouse_stamp_state_u8(
    TesselImageDocument* document, TesselDrawingToolState* state, std::int32_t kind, TesselPoint start,
    TesselPoint current, std::uint8_t continue_flag, TesselPoint view_top_left, TesselPoint view_bottom_right,
    std::uint64_t zoom_and_pressure, std::int32_t now, const std::uint8_t* foreground,
    const std::uint8_t* background, std::int32_t colour_count, TesselPoint constrain_anchor,
    std::int32_t constrain_slack, const TesselStampEventArgs* stamp, std::uint8_t own_source,
    TesselVMArray* const* source_planes, std::int32_t source_count, TesselVMArray* const* snapshot_planes,
    std::int32_t snapshot_count, TesselStampTrackResult* result);
