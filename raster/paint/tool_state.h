/*
 * Lays out the records a painting stroke works from and the C-style functions that fill, check and
 * release them. Control runs from an option record, or from explicit settings, through a tool's
 * initialiser into a caller-supplied state, with details of the outcome in a separate report. Each
 * initialiser also takes a previous state and a take-over argument, so a new stroke can reuse
 * planes instead of making its own. The drawing and eraser states each embed the marking state by
 * value, and the reports nest in the same way. States own memory and need the free function of
 * their own type, while reports and preflight results hold plain values and need no release.
 */
#pragma once
// The tool state records of the painting tools and their initialisers: the
// marking state every marking tool shares (save planes for undo, coverage
// plane for opacity, the marked and cache rectangles, the straight-line
// flags), the drawing state that adds a tip and its painting parameters, and
// the eraser state. Preflights tell the host which alert a document calls
// for; the alert codes are numbers only, their texts belong to the host.
#include <cstdint>

#include "raster/document/conventions.h"

// Pointers suffice for these types here, so their definitions stay out of this header. A source
// file that reads their members or deletes them must include the full definitions itself.
struct TesselImageDocument;
struct TesselVMArray;
struct TesselTip;
struct TesselCustomBrush;

// These values go into the tool_code field and parameters. The numbers are not contiguous, so they
// cannot index a table directly: eraser to smudge run from 2005 to 2010, and the next one is 2023.
inline constexpr std::int32_t TESSEL_TOOL_ERASER = 2005;
inline constexpr std::int32_t TESSEL_TOOL_PENCIL = 2006;
inline constexpr std::int32_t TESSEL_TOOL_BRUSH = 2007;
inline constexpr std::int32_t TESSEL_TOOL_BLUR = 2008;
inline constexpr std::int32_t TESSEL_TOOL_SHARPEN = 2009;
inline constexpr std::int32_t TESSEL_TOOL_SMUDGE = 2010;
inline constexpr std::int32_t TESSEL_TOOL_STAMP_SOURCE = 2023;  // texture, pattern, impressionist
inline constexpr std::int32_t TESSEL_TOOL_STAMP_REVERT = 2030;
inline constexpr std::int32_t TESSEL_TOOL_STAMP_CLONE = 2034;
inline constexpr std::int32_t TESSEL_TOOL_AIRBRUSH = 2039;

// Values for the mode fields and parameters of the painting tools. NORMAL is 0, so a zero-filled
// mode already means a real choice and cannot stand for "not set".
inline constexpr std::int32_t TESSEL_PAINT_NORMAL = 0;
inline constexpr std::int32_t TESSEL_PAINT_COLOR = 1;
inline constexpr std::int32_t TESSEL_PAINT_DARKEN = 2;
inline constexpr std::int32_t TESSEL_PAINT_LIGHTEN = 3;

// These travel in the alert_code fields of the result records, apart from the TesselError a
// function returns. A caller therefore has two answers to look at: whether the call failed, and
// whether the user must be told something.
inline constexpr std::int32_t TESSEL_ALERT_HALFTONE = -25120;
inline constexpr std::int32_t TESSEL_ALERT_INDEXED_BLEND = -25130;
inline constexpr std::int32_t TESSEL_ALERT_COLOR_ON_CHANNEL = -25140;
inline constexpr std::int32_t TESSEL_ALERT_INDEXED_DARKEN = -25150;
inline constexpr std::int32_t TESSEL_ALERT_INDEXED_LIGHTEN = -25160;

// Holds owning raw pointers, so a plain struct copy leaves two states pointing at the same planes,
// and freeing both would release them twice. The document is borrowed and must outlive the state.
// Zero-filling does not give a neutral state: channel 0 is a real channel rather than the
// composite, and last_point (0,0) is a real point rather than "none".
struct TesselMarkingToolState {
  TesselImageDocument* document;  // not owned
  std::int32_t tool_code;
  std::int32_t channel;   // -1 the colour composite
  // Emptiness is read from the bottom row alone, so the other three edges mean nothing while it is
  // 0. Code that grows this rectangle must first replace an empty one instead of forming a union
  // with its stale edges.
  TesselRect marked_rect;  // bottom row 0: nothing marked yet
  TesselRect cache_rect;   // view pixels
  // The marking initialiser has no zoom parameter, so the extent handed to it must already be in
  // view pixels. Rows come first, as v, which is the reverse of the common x, y order.
  TesselPoint mark_extent;  // v rows, h columns (view pixels)
  // The last page stands before the first one, so a positional initialiser must give them in that
  // order.
  std::int32_t saved_last_page;
  std::int32_t saved_first_page;
  // The "none" value has to be outside the image because (0,0) is a valid position. Test for it
  // before drawing a connecting line, or the line would start at (-1,-1).
  TesselPoint last_point;  // (-1,-1): none
  std::uint8_t aux_cursor_enabled;
  std::uint8_t aux_cursor_visible;
  TesselPoint aux_cursor_position;
  std::int32_t command_code;
  std::uint8_t aux_flag;
  std::uint8_t constrain_enabled;
  std::uint8_t snap_to_grid;
  // Two independent bytes rather than one direction value, so both, one or neither can be set. Do
  // not derive one by negating the other.
  std::uint8_t vertical_open;
  std::uint8_t horizontal_open;
  // One stride serves the whole state, so the save planes have to share the same row layout.
  std::int32_t save_row_stride;
  // There is room for three planes, and save_plane_count in the marking report gives the count for
  // a particular start. When planes pass from a previous state to a new one, exactly one of the
  // two may go on owning them.
  TesselVMArray* save_planes[3];  // owned
  TesselVMArray* coverage_plane;  // owned, may be null
  // One entry for each possible byte value, so any std::uint8_t can index it without a range
  // check.
  std::uint8_t coverage_map[256];
};

// Adds a tip and a texture to what the embedded marking state owns. Releasing just the marking
// part would leak both, so a drawing state goes to its own free function.
struct TesselDrawingToolState {
  TesselMarkingToolState marking;
  // Ownership turns on the result of the initialiser. After success the state frees the tip and
  // the caller must not; after a failure the tip is still the caller's to free.
  TesselTip* tip;  // owned once an initialiser succeeded
  std::int32_t mode;
  std::int32_t spacing;
  std::int32_t fade;
  // Initialisers that repeat take a rate, while the state keeps an interval in ticks; the drawing
  // report returns the same quantity. Do not store a rate here unconverted.
  std::int32_t repeat_ticks;
  std::int32_t pressure_mode;  // 0 none, 1 threshold, 2 narrow, 3 scale
  // Because -1 marks the paint tools, 0 does not mean "no stamp", and a zero-filled state would
  // not read as a paint tool.
  std::int32_t stamp_type;     // -1 for the paint tools
  std::int32_t stamp_counter;
  std::int32_t stamp_time;
  // The pointer and texture_size describe one buffer and must be replaced together.
  std::uint8_t* texture;  // owned
  std::int32_t texture_size;
  TesselPoint stamp_offset;
  std::uint8_t fade_from[3];
  std::uint8_t fade_to[3];
  // Has the shape filled by tessel_draw_make_smudge_mix_map_u8: one output byte for each of the
  // 256 input values.
  std::uint8_t smudge_map[256];
  std::int32_t fade_step;
  std::int32_t last_mark_time;
  std::int32_t spacing_countdown;
  std::uint8_t auto_erase;
  std::uint8_t finger_painting;
};

// Builds on the marking state directly, so it has no tip, spacing or painting mode. The erase
// colour is kept in an array inside the state, with no pointer back to the caller's buffer; the
// array limits erase_colour_count to 3.
struct TesselEraserToolState {
  TesselMarkingToolState marking;
  std::uint8_t erase_mode;
  std::uint8_t erase_colour[3];
  std::int32_t erase_colour_count;
};

// Separates planes taken, created, kept and freed, which lets a caller see how a take-over went
// without comparing pointers in the two states. The fields are copies of values, so the report
// stays readable after the state has been freed.
struct TesselMarkingReport {
  std::uint8_t planes_taken_over;
  std::uint8_t always_one;
  std::uint8_t pending_marks_were_set;
  std::uint8_t float_existed;
  std::int32_t save_plane_count;
  std::int32_t planes_taken;
  std::int32_t planes_created;
  std::int32_t planes_kept;
  std::int32_t planes_freed;
  std::uint8_t coverage_created;
  std::uint8_t threshold_map;
};

// The scaled values belong to one zoom and go stale when the zoom changes. They are reported
// beside the marking details, which a caller reaches one level down through marking.
struct TesselDrawingReport {
  TesselPoint mark_extent;
  std::int32_t repeat_ticks;
  std::int32_t scaled_spacing;
  std::int32_t scaled_tip;
  std::int32_t overlap_ratio;
  std::int32_t overlap_steps;
  TesselMarkingReport marking;
};

// Plane details sit two levels down, as drawing.marking.planes_taken for example. The byte flags
// record choices made during the start, which the returned error code cannot express.
struct TesselPencilReport {
  TesselDrawingReport drawing;
  std::int32_t ramp_level;
  std::uint8_t auto_erase, decision_taken_over, colours_compared, tip_recoloured, tip_binarised, pressure_set,
      partial_opacity;
};
struct TesselBrushReport {
  TesselDrawingReport drawing;
  std::int32_t ramp_level;
  std::uint8_t pressure_set, partial_opacity;
};
// Carries a flow level and no partial_opacity flag, in line with an initialiser that takes a
// pressure setting where the brush takes an opacity.
struct TesselAirbrushReport {
  TesselDrawingReport drawing;
  std::int32_t flow_level;
  std::uint8_t pressure_set;
};
struct TesselRetouchReport {
  TesselDrawingReport drawing;
  std::int32_t strength_level;
};
struct TesselSmudgeReport {
  TesselDrawingReport drawing;
  std::int32_t strength_level;
  std::uint8_t finger_painting;
};
// Nests the marking report without a drawing report between, as the eraser state does, so its
// mark_extent has to be a field of its own.
struct TesselEraserReport {
  TesselMarkingReport marking;
  TesselPoint mark_extent;
  std::uint8_t erase_mode;
  std::uint8_t colour[3];
  std::int32_t colour_count;
  std::uint8_t one;
};

// Has room for two alerts, each a flag followed by its code. Test the flag before using the code,
// and look at the second pair as well as the first.
struct TesselToolPreflight {
  std::int32_t command_code;
  std::uint8_t checked;
  std::uint8_t alert;
  std::int32_t alert_code;
  std::uint8_t alert_again;
  std::int32_t alert_code_again;
};
struct TesselBadModeResult {
  std::uint8_t alert;
  std::int32_t alert_code;
};
// Differs from the other tools' record by the revert fields, which go with the revert argument of
// the eraser preflight.
struct TesselEraserPreflight {
  std::int32_t command_code;
  std::uint8_t checked;
  std::uint8_t alert;
  std::int32_t alert_code;
  std::uint8_t revert_checked;
  std::int32_t revert_values[2];
  std::uint8_t revert_flag;
  std::uint8_t alert_again;
  std::int32_t alert_code_again;
};

// Option records (fields signed 32-bit unless a byte).
struct TesselPencilOptions {
  // Four 32-bit fields take 16 bytes, and the two flags with zero[2] fill four more, so the record
  // is 20 bytes with no hidden padding. Keep the zero bytes when adding a flag, or shrink them to
  // match.
  std::int32_t tip, mode, spacing, opacity;
  std::uint8_t use_pressure, auto_erase, zero[2];
};
// Six 32-bit fields and four bytes make 28 bytes. The tail is spelled out as zero[3], so the bytes
// after the flag are named fields that can be cleared and compared.
struct TesselBrushOptions {
  std::int32_t tip, mode, spacing, fade, rate, opacity;
  std::uint8_t use_pressure, zero[3];
};
struct TesselAirbrushOptions {
  std::int32_t tip, mode, spacing, fade, rate, pressure;
  std::uint8_t use_pressure, zero[3];
};
// Shared by blur, sharpen and smudge. It has no pressure flag and no finger painting flag, so the
// smudge starter receives the latter as a separate argument.
struct TesselRetouchOptions {
  std::int32_t tip, mode, spacing, rate, strength;
};
struct TesselStampOptions {
  std::int32_t tip, mode, spacing, opacity, stamp_type;
};
// The tools stand in the same order as the rows of the historical table. The sizes add up to 20 +
// 28 + 28 + 3 * 20 + 20 = 156 bytes, so inserting a field moves every record behind it.
struct TesselToolOptions {
  TesselPencilOptions pencil;
  TesselBrushOptions brush;
  TesselAirbrushOptions airbrush;
  TesselRetouchOptions blur;
  TesselRetouchOptions sharpen;
  TesselRetouchOptions smudge;
  TesselStampOptions stamp;
};
// Marks a setting as absent. Zero could not do this, since TESSEL_PAINT_NORMAL is 0, and neither
// could -1, which is a meaningful stamp type.
inline constexpr std::int32_t TESSEL_OPTION_ABSENT = -32768;
// The row is the tool and the column the setting, both counted from 0. Brush opacity, an amount,
// is slots[1][5], and the pencil's auto erase is slots[0][7]. Every tool has the same nine
// columns, including ones its own option record lacks, such as fade for the pencil.
struct TesselHistoricalToolOptions {
  // pencil, brush, airbrush, blur, sharpen, smudge, stamp; each: tip, mode,
  // spacing, fade, rate, amount, stamp type, auto erase, use pressure.
  std::int32_t slots[7][9];
};

TesselError tessel_draw_default_tool_options(std::uint8_t use_pressure, TesselToolOptions* options);
TesselError tessel_draw_historical_default_tool_options(std::uint8_t use_pressure,
                                                        TesselHistoricalToolOptions* options);

// 1 when channel is -1 on a document with more than two channels, or 0..channels-1 (and <= 15).
int tessel_draw_channel_is_valid(const TesselImageDocument* document, std::int32_t channel);

// previous is not const, so a take-over may change it as well as state. force_coverage asks for
// the coverage plane, which may otherwise be null, so code using the state must test that pointer.
TesselError tessel_draw_marking_tool_init_state(TesselMarkingToolState* state, TesselImageDocument* document,
                                                std::int32_t tool_code, std::int32_t channel,
                                                TesselPoint mark_extent, std::int32_t command_code,
                                                std::uint8_t force_coverage, TesselMarkingToolState* previous,
                                                std::uint8_t take_over_planes, TesselMarkingReport* report);
// Releases what the state owns. The document is borrowed and is not part of that, and the state
// record itself belongs to the caller.
void tessel_draw_marking_tool_state_free(TesselMarkingToolState* state);

// Takes an unscaled spacing together with the zoom, and a rate instead of ticks; the derived
// values come back in the report. tip follows the ownership rule given at the state's tip field,
// so check the returned error before deciding who frees it.
TesselError tessel_draw_drawing_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                                std::int32_t tool_code, std::int32_t channel, TesselTip* tip,
                                                std::int32_t mode, std::int32_t spacing, std::int32_t fade,
                                                std::int32_t rate, std::int32_t command_code,
                                                std::uint8_t force_coverage, std::int32_t zoom,
                                                TesselDrawingToolState* previous, std::uint8_t take_over_planes,
                                                TesselDrawingReport* report);
void tessel_draw_drawing_tool_state_free(TesselDrawingToolState* state);

// colour_count tells how many bytes colour points to. It must fit the three bytes the state has
// for the colour.
TesselError tessel_draw_eraser_tool_init_state(TesselEraserToolState* state, TesselImageDocument* document,
                                               std::int32_t channel, std::uint8_t erase_mode,
                                               const std::uint8_t* colour, std::int32_t colour_count,
                                               std::int32_t command_code, TesselEraserToolState* previous,
                                               std::uint8_t take_over_planes, TesselEraserReport* report);
void tessel_draw_eraser_tool_state_free(TesselEraserToolState* state);

// auto_erase and take_over: low byte the flag, second byte "continue the previous decision".
TesselError tessel_draw_pencil_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                               std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                               std::int32_t spacing, std::int32_t opacity,
                                               std::uint32_t use_pressure, std::uint32_t auto_erase,
                                               const std::uint8_t* colour, std::int32_t colour_length,
                                               const std::uint8_t* start_pixel, std::int32_t start_pixel_length,
                                               const std::uint8_t* background, std::int32_t background_length,
                                               std::int32_t command_code, std::int32_t zoom,
                                               TesselDrawingToolState* previous, std::uint32_t take_over,
                                               TesselPencilReport* report);
// take_over is a single byte here, unlike the pencil's 32-bit argument, so there is no second byte
// to carry a continued decision. Many neighbouring parameters are plain 32-bit integers; swapping
// fade and rate, for instance, compiles without a complaint.
TesselError tessel_draw_brush_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                              std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                              std::int32_t spacing, std::int32_t fade, std::int32_t rate,
                                              std::int32_t opacity, std::uint8_t use_pressure,
                                              std::int32_t command_code, std::int32_t zoom,
                                              TesselDrawingToolState* previous, std::uint8_t take_over,
                                              TesselBrushReport* report);
// pressure is the tool's amount setting, while use_pressure is a flag. Both are integers and stand
// side by side, so a swapped pair would convert silently.
TesselError tessel_draw_airbrush_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                                 std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                                 std::int32_t spacing, std::int32_t fade, std::int32_t rate,
                                                 std::int32_t pressure, std::uint8_t use_pressure,
                                                 std::int32_t command_code, std::int32_t zoom,
                                                 TesselDrawingToolState* previous, std::uint8_t take_over,
                                                 TesselAirbrushReport* report);
// The form with an explicit tool_code. Its remaining parameters match those of the blur and
// sharpen initialisers, which leave the code out because each serves one tool.
TesselError tessel_draw_retouch_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                                std::int32_t tool_code, std::int32_t channel, TesselTip* tip,
                                                std::int32_t mode, std::int32_t spacing, std::int32_t rate,
                                                std::int32_t strength, std::int32_t command_code,
                                                std::int32_t zoom, TesselDrawingToolState* previous,
                                                std::uint8_t take_over, TesselRetouchReport* report);
TesselError tessel_draw_blur_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                             std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                             std::int32_t spacing, std::int32_t rate, std::int32_t strength,
                                             std::int32_t command_code, std::int32_t zoom,
                                             TesselDrawingToolState* previous, std::uint8_t take_over,
                                             TesselRetouchReport* report);
TesselError tessel_draw_sharpen_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                                std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                                std::int32_t spacing, std::int32_t rate, std::int32_t strength,
                                                std::int32_t command_code, std::int32_t zoom,
                                                TesselDrawingToolState* previous, std::uint8_t take_over,
                                                TesselRetouchReport* report);
// Adds finger_painting between strength and command_code, so an argument list copied from blur or
// sharpen does not fit.
TesselError tessel_draw_smudge_tool_init_state(TesselDrawingToolState* state, TesselImageDocument* document,
                                               std::int32_t channel, TesselTip* tip, std::int32_t mode,
                                               std::int32_t spacing, std::int32_t rate, std::int32_t strength,
                                               std::uint8_t finger_painting, std::int32_t command_code,
                                               std::int32_t zoom, TesselDrawingToolState* previous,
                                               std::uint8_t take_over, TesselSmudgeReport* report);

// Starting a tool from its option record: the tip is loaded here.
struct TesselToolTipResult;
// Loading the tip and making the state are recorded separately, so a failure between the two steps
// can be told apart from a failure to load. There is no alert flag here, just the code.
struct TesselOptionInitReport {
  std::uint8_t tip_loaded, state_made, pressure_used, custom_tip_empty;
  std::int32_t alert_code;
};
// The options say whether pressure is wanted and pressure_available whether it can be had;
// pressure_used in the report gives the outcome. No tip is passed in, so the caller has none to
// free after a failure.
TesselError tessel_draw_brush_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t channel,
    const TesselBrushOptions* options, const TesselCustomBrush* custom, std::uint8_t pressure_available,
    const std::uint8_t* colour, std::int32_t colour_length, std::int32_t zoom, TesselDrawingToolState* previous,
    std::uint8_t take_over, TesselOptionInitReport* report);
// continue_decision is a byte of its own here, whereas the pencil initialiser packs it above the
// flag. With that packing, flag 1 alone is 0x0001, and flag 1 with continuation is 0x0101, or 257.
// Narrowing the packed value to a byte would drop the continuation.
TesselError tessel_draw_pencil_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t channel,
    const TesselPencilOptions* options, const TesselCustomBrush* custom, std::uint8_t pressure_available,
    std::uint8_t continue_decision, const std::uint8_t* colour, std::int32_t colour_length,
    const std::uint8_t* start_pixel, std::int32_t start_pixel_length, const std::uint8_t* background,
    std::int32_t background_length, std::int32_t zoom, TesselDrawingToolState* previous, std::uint8_t take_over,
    TesselOptionInitReport* report);
TesselError tessel_draw_airbrush_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t channel,
    const TesselAirbrushOptions* options, const TesselCustomBrush* custom, std::uint8_t pressure_available,
    const std::uint8_t* colour, std::int32_t colour_length, std::int32_t zoom, TesselDrawingToolState* previous,
    std::uint8_t take_over, TesselOptionInitReport* report);
// Has no pressure_available parameter because the retouch options have no pressure flag to combine
// it with.
TesselError tessel_draw_retouch_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t tool_code, std::int32_t channel,
    const TesselRetouchOptions* options, const TesselCustomBrush* custom, const std::uint8_t* colour,
    std::int32_t colour_length, std::int32_t zoom, TesselDrawingToolState* previous, std::uint8_t take_over,
    TesselOptionInitReport* report);
TesselError tessel_draw_blur_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t channel,
    const TesselRetouchOptions* options, const TesselCustomBrush* custom, const std::uint8_t* colour,
    std::int32_t colour_length, std::int32_t zoom, TesselDrawingToolState* previous, std::uint8_t take_over,
    TesselOptionInitReport* report);
TesselError tessel_draw_sharpen_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t channel,
    const TesselRetouchOptions* options, const TesselCustomBrush* custom, const std::uint8_t* colour,
    std::int32_t colour_length, std::int32_t zoom, TesselDrawingToolState* previous, std::uint8_t take_over,
    TesselOptionInitReport* report);
// finger_painting comes from the caller, since the shared retouch options have no field for it.
TesselError tessel_draw_smudge_tool_init_from_options_state(
    TesselDrawingToolState* state, TesselImageDocument* document, std::int32_t channel,
    const TesselRetouchOptions* options, const TesselCustomBrush* custom, std::uint8_t finger_painting,
    const std::uint8_t* colour, std::int32_t colour_length, std::int32_t zoom, TesselDrawingToolState* previous,
    std::uint8_t take_over, TesselOptionInitReport* report);

// Preflights.
TesselError tessel_draw_brush_tool_preflight_state(const TesselImageDocument* document, std::int32_t channel,
                                                   std::int32_t mode, TesselToolPreflight* result);
// The document is const, so a preflight can run before any state exists and without disturbing a
// previous one.
TesselError tessel_draw_airbrush_tool_preflight_state(const TesselImageDocument* document, std::int32_t channel,
                                                      std::int32_t mode, TesselToolPreflight* result);
TesselError tessel_draw_blur_tool_preflight_state(const TesselImageDocument* document, std::int32_t channel,
                                                  std::int32_t mode, TesselToolPreflight* result);
TesselError tessel_draw_sharpen_tool_preflight_state(const TesselImageDocument* document, std::int32_t channel,
                                                     std::int32_t mode, TesselToolPreflight* result);
TesselError tessel_draw_smudge_tool_preflight_state(const TesselImageDocument* document, std::int32_t channel,
                                                    std::int32_t mode, TesselToolPreflight* result);
TesselError tessel_draw_pencil_tool_preflight_state(const TesselImageDocument* document, std::int32_t channel,
                                                    std::int32_t mode, TesselToolPreflight* result);
// Takes revert in place of a painting mode, which the eraser does not have.
TesselError tessel_draw_eraser_tool_preflight_state(const TesselImageDocument* document, std::int32_t channel,
                                                    std::uint8_t revert, TesselEraserPreflight* result);
// Works from a document mode number instead of a document, so the mode must be read out before the
// call.
TesselError tessel_draw_fail_bad_mode_state(std::int32_t document_mode, std::int32_t channel,
                                            std::uint32_t needs_blending, std::int32_t painting_mode,
                                            TesselBadModeResult* result);

// Tip functions.
TesselError tessel_draw_apply_binary_tip_mask_u8(std::uint8_t* mask, std::int32_t length);
// Changes the mask in place. No stride is passed, so rows must follow one another without gaps: 16
// columns by 16 rows means 256 bytes. The level comes back through level_out, apart from the error
// code.
TesselError tessel_draw_prepare_airbrush_mask_u8(std::uint8_t* mask, std::int32_t columns, std::int32_t rows,
                                                 std::int32_t spacing, std::int32_t pressure,
                                                 std::int32_t* level_out);
// No length is passed, so map must have room for a full byte table of 256 entries, as smudge_map
// has.
TesselError tessel_draw_make_smudge_mix_map_u8(std::uint8_t* map, std::int32_t strength);
