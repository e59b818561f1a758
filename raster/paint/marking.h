/*
 * Declares the calls that draw one mark of a stroke and then finish, undo, redo or roll back the
 * stroke. Each mark takes its point by value and the rest from a TesselMarkPointContext, whose
 * pointer members carry the marked rectangle, saved page range, spacing countdown and fade on to
 * the next mark. The stroke-level calls work from that accumulated rectangle and, where they swap
 * pixels, the save planes filled while marking. Do-it, undo, redo and recovery each come in a form
 * with explicit arguments and one taking a TesselMarkingToolState, and both fill the same
 * TesselMarkingRecord.
 */
#pragma once
// One point of a stroke and the records that close, undo, redo and roll back
// a stroke. A mark is applied in place on the document's planes: the rows it
// reaches for the first time are saved page by page into the tool state's
// save planes first, so swapping the marked rectangle with the save planes
// undoes (and, again, redoes) the whole stroke.
#include <cstdint>

#include "raster/document/conventions.h"
#include "raster/paint/mark_geometry.h"
#include "raster/paint/save_lines.h"

// These types appear below only behind pointers, so a forward declaration is enough; types held by
// value, such as TesselRect, need the full definitions from the includes.
struct TesselTip;
struct TesselVMArray;
struct TesselImageDocument;
struct TesselDrawingToolState;
struct TesselMarkingToolState;

// Places the tip on the point, grows the marked area (saving new rows),
// builds the effective mask and draws. An invalid region (the mark misses
// the document) draws nothing and succeeds.
TesselError tessel_draw_apply_mark_point_vmarrays_u8(
    TesselPoint point, std::int32_t rows, std::int32_t columns, std::int32_t row_stride,
    TesselVMArray* const* document_planes, std::int32_t plane_count, std::int32_t channel, std::uint8_t composite,
    TesselTip* tip, std::int32_t tool_code, std::int32_t mode, std::int32_t fade_step, std::uint8_t finger_painting,
    const std::uint8_t* smudge_map, const std::uint8_t* grey_table, TesselRect* marked_rect,
    TesselVMArray* coverage_plane, TesselRect selection, const TesselVMArray* selection_mask,
    const std::uint8_t* coverage_map, TesselVMArray* const* planes_to_save, TesselVMArray* const* save_planes,
    std::int32_t save_count, std::int32_t* first_saved_page, std::int32_t* last_saved_page, TesselMarkRegion* region,
    TesselMarkedAreaRecord* record);

// Everything one mark needs besides the point; pointers are in/out where the
// stroke carries the value from mark to mark.
struct TesselMarkPointContext {
  std::int32_t rows, columns, row_stride;
  TesselVMArray* const* document_planes;
  std::int32_t plane_count;
  std::int32_t channel;
  std::uint8_t composite;
  TesselTip* tip;
  std::int32_t tool_code, mode;
  std::int32_t spacing;
  // Points at storage that must outlive the single mark, whereas spacing itself is passed by
  // value; the same integer has to be supplied for each point of the stroke.
  std::int32_t* spacing_countdown;
  std::int32_t pressure_mode, pressure;
  std::int32_t fade;
  const std::uint8_t* foreground;
  const std::uint8_t* background;
  std::int32_t colour_count;
  // The apply call takes fade_step by value and gets neither fade_from nor fade_to, so through
  // these pointers only the context-level call can advance the fade.
  std::uint8_t* fade_from;
  std::uint8_t* fade_to;
  std::int32_t* fade_step;
  std::uint8_t finger_painting;
  const std::uint8_t* smudge_map;
  const std::uint8_t* colour_table;
  const std::uint8_t* grey_table;
  TesselRect* marked_rect;
  TesselVMArray* coverage_plane;
  // The coverage builder in paint_masks.cpp takes a selection, mask and map of this shape: there a
  // zero-height selection without a mask means the whole plane, and a mask must have exactly the
  // selection's size.
  TesselRect selection;
  const TesselVMArray* selection_mask;
  const std::uint8_t* coverage_map;
  // Both arrays share save_count, so they must be equally long.
  TesselVMArray* const* planes_to_save;
  TesselVMArray* const* save_planes;
  std::int32_t save_count;
  // Range of pages already saved in this stroke. Saving a page again after it was marked would
  // replace the original pixels with painted ones, and undo could no longer bring them back.
  std::int32_t* first_saved_page;
  std::int32_t* last_saved_page;
  TesselRect* cache_rect;  // may be null
  TesselPoint mark_extent;
  std::int32_t zoom;
};

// The context is const only at its top level: the stroke's values still change through the
// pointers inside it, so two strokes must not share that storage.
TesselError tessel_draw_mark_point_vmarrays_u8(TesselPoint point, const TesselMarkPointContext* context,
                                               TesselMarkRegion* apply_result, TesselMarkedAreaRecord* marked_result,
                                               TesselCacheResult* cache_result, std::uint8_t* prepared,
                                               std::uint8_t* marked);

// Shared by do-it, undo, redo and recovery. The explicit do-it call receives no planes and so has
// nothing to swap, while the cursor values are arguments of the explicit recovery call alone.
struct TesselMarkingRecord {
  TesselRect rect;
  std::uint8_t has_coverage_plane;
  std::uint8_t has_selection;
  std::uint8_t done;
  std::uint8_t swap_attempted;
  std::uint8_t cursor_visible;
  TesselPoint cursor_position;
  std::uint8_t changed;
  TesselRect swap_rect;
  std::int32_t swap_channel;
  TesselSwapResult swap_result;
};

// Has one count and one flag for each array that tessel_draw_marking_flush_image_state accepts.
struct TesselFlushImageRecord {
  std::int32_t plane_count, snapshot_count, source_count, buffer_count;
  std::uint8_t has_planes, has_snapshot, has_source, has_buffers;
};

TesselError tessel_draw_marking_do_it_state(TesselRect marked_rect, std::uint8_t has_coverage_plane,
                                            std::uint8_t has_selection, std::int32_t count, std::int32_t channel,
                                            TesselMarkingRecord* out);
TesselError tessel_draw_marking_do_it_tool_state(TesselMarkingToolState* state, std::int32_t count,
                                                 TesselMarkingRecord* out);
// Undo and redo take the same arguments because a swap is its own inverse. If a pixel went from
// 200 to 40, the document holds 40 and the save plane 200; undo exchanges them and redo exchanges
// them back. The calls must therefore alternate, with rectangle and save planes left alone in
// between.
TesselError tessel_draw_marking_undo_vmarrays_u8(TesselRect marked_rect, std::int32_t channel,
                                                 TesselVMArray* const* document_planes, std::int32_t plane_count,
                                                 TesselVMArray* const* save_planes, std::int32_t save_count,
                                                 TesselMarkingRecord* out);
TesselError tessel_draw_marking_redo_vmarrays_u8(TesselRect marked_rect, std::int32_t channel,
                                                 TesselVMArray* const* document_planes, std::int32_t plane_count,
                                                 TesselVMArray* const* save_planes, std::int32_t save_count,
                                                 TesselMarkingRecord* out);
TesselError tessel_draw_marking_undo_tool_state_u8(TesselMarkingToolState* state, TesselMarkingRecord* out);
TesselError tessel_draw_marking_redo_tool_state_u8(TesselMarkingToolState* state, TesselMarkingRecord* out);
TesselError tessel_draw_marking_recover_failure_vmarrays_u8(TesselRect marked_rect, std::int32_t channel,
                                                            std::uint8_t cursor_visible, TesselPoint cursor_position,
                                                            TesselVMArray* const* document_planes,
                                                            std::int32_t plane_count,
                                                            TesselVMArray* const* save_planes,
                                                            std::int32_t save_count, TesselMarkingRecord* out);
TesselError tessel_draw_marking_recover_failure_tool_state_u8(TesselMarkingToolState* state,
                                                              TesselMarkingRecord* out);
TesselError tessel_draw_marking_flush_image_state(TesselVMArray* const* planes, std::int32_t plane_count,
                                                  TesselVMArray* const* snapshots, std::int32_t snapshot_count,
                                                  TesselVMArray* const* sources, std::int32_t source_count,
                                                  void* const* buffers, std::int32_t buffer_count,
                                                  TesselFlushImageRecord* out);
TesselError tessel_image_document_marking_flush_image_state(const TesselImageDocument* document,
                                                            const TesselImageDocument* source, void* const* buffers,
                                                            std::int32_t buffer_count, TesselFlushImageRecord* out);
TesselError tessel_draw_marking_flush_image_tool_state(const TesselMarkingToolState* state,
                                                       const TesselImageDocument* source, void* const* buffers,
                                                       std::int32_t buffer_count, TesselFlushImageRecord* out);
