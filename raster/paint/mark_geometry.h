#pragma once
// Per-mark geometry: the spacing countdown, pressure and fade of the tip, the
// part of the plane one mark touches (and the band a retouch kernel reads),
// the eraser's square, the marked area undo must save, the cache area the
// host must redraw, and the swap of a marked rectangle between the document
// and the save planes that undoes and redoes a stroke. Nothing here allocates.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselTip;
struct TesselVMArray;

struct TesselMarkRegion {
  std::uint8_t valid;
  std::int32_t top, left, bottom, right;  // the clipped mark in the plane
  std::int32_t tip_offset;                // index in the tip of the first covered tip pixel
  std::int32_t band_top, band_bottom, band_offset;
};

struct TesselEraserRects {
  TesselRect square;
  TesselRect square_again;
  std::int32_t count;
  TesselRect rects[4];
};

struct TesselMarkedAreaResult {
  TesselRect rect;
  std::uint8_t band1;
  std::int32_t band1_first, band1_last;
  std::uint8_t band2;
  std::int32_t band2_first, band2_last;
};

struct TesselCacheResult {
  TesselRect cache;
  std::uint8_t flush;
  TesselRect flush_rect;
};

struct TesselFlushCacheResult {
  TesselRect rect;
  std::uint8_t flush;
  TesselRect flush_rect;
  std::uint8_t cursor_hide;
  std::uint8_t cursor_hide_again;
};

struct TesselSwapResult {
  TesselRect rect;
  std::uint8_t swapped;
  std::int32_t planes_swapped;
  std::uint8_t one_a, one_b;
};

struct TesselEraserBandResult {
  TesselRect rect;
  std::uint8_t done;
  std::int32_t band_calls;
};

// What the band function receives: one band of rows for one channel.
struct TesselEraserBand {
  std::int32_t top, left, bottom, right;
  std::int32_t channel;
  std::int32_t colour;
  std::uint8_t last_channel;
};
using TesselEraserBandFunction = TesselError (*)(const TesselEraserBand* band, void* context);

// The planes the eraser's band kernel works on; saved views are indexed like
// the targets (by channel).
struct TesselEraserBandContext {
  const TesselPlane* targets;
  std::int32_t target_count;
  const TesselPlane* saved;  // erase back to these when use_saved is set
  std::int32_t saved_count;
  std::uint8_t use_saved;
  const TesselPlane* coverage;  // may be null
};

TesselError tessel_draw_prepare_mark_tip_u8(TesselTip* tip, std::int32_t spacing_reset, std::int32_t* countdown,
                                            std::int32_t pressure_kind, std::int32_t pressure, std::int32_t fade,
                                            std::uint8_t three_colours, const std::uint8_t* colour_a,
                                            const std::uint8_t* colour_b, std::int32_t colour_count,
                                            std::uint8_t* fade_from, std::uint8_t* fade_to, std::int32_t* steps,
                                            std::uint8_t* tip_changed, std::uint8_t* keep_painting);
TesselError tessel_draw_mark_region_for_point(TesselPoint point, std::int32_t rows, std::int32_t columns,
                                              TesselPoint tip_size, TesselPoint hot_spot, std::int32_t row_stride,
                                              std::int32_t tool_code, TesselMarkRegion* region);
TesselError tessel_draw_eraser_point_rects(TesselPoint point, std::int32_t zoom, std::int32_t rows,
                                           std::int32_t columns, TesselPoint previous_top_left,
                                           TesselPoint previous_bottom_right, TesselEraserRects* result);
TesselError tessel_draw_add_to_marked_area(TesselPoint marked_top_left, TesselPoint marked_bottom_right,
                                           TesselPoint new_top_left, TesselPoint new_bottom_right,
                                           TesselMarkedAreaResult* result);
TesselError tessel_draw_add_to_cache_area(TesselPoint cache_top_left, TesselPoint cache_bottom_right,
                                          TesselPoint new_top_left, TesselPoint new_bottom_right, TesselPoint limit,
                                          std::int32_t zoom, TesselCacheResult* result);
TesselError tessel_draw_flush_cache_state(TesselPoint cache_top_left, TesselPoint cache_bottom_right,
                                          std::uint8_t cursor_shown, std::uint8_t cursor_tracking,
                                          TesselPoint cursor, TesselFlushCacheResult* result);
TesselError tessel_draw_eraser_update_rect_state(TesselPoint top_left, TesselPoint bottom_right, std::int32_t band_rows,
                                                std::int32_t channel, const std::uint8_t* colour,
                                                std::int32_t colour_count, TesselEraserBandFunction band,
                                                void* context, TesselEraserBandResult* result);
TesselError tessel_draw_eraser_band_u8(const TesselEraserBand* band, void* context);
TesselError tessel_draw_eraser_update_rect_planes_u8(
    TesselPoint top_left, TesselPoint bottom_right, std::int32_t band_rows, std::int32_t channel,
    const std::uint8_t* colour, std::int32_t colour_count, const TesselPlane* targets, std::int32_t target_count,
    const TesselPlane* saved, std::int32_t saved_count, std::uint8_t use_saved, const TesselPlane* coverage,
    TesselRect* marked_rect, TesselRect* cache_rect, TesselPoint cache_limit, std::int32_t zoom,
    TesselMarkedAreaResult* marked_result, TesselCacheResult* cache_result, TesselEraserBandResult* band_result);
TesselError tessel_draw_eraser_update_rect_vmarrays_u8(
    TesselPoint top_left, TesselPoint bottom_right, std::int32_t band_rows, std::int32_t channel,
    const std::uint8_t* colour, std::int32_t colour_count, TesselVMArray* const* targets, std::int32_t target_count,
    TesselVMArray* const* saved, std::int32_t saved_count, std::uint8_t use_saved, TesselVMArray* coverage,
    TesselRect* marked_rect, TesselRect* cache_rect, TesselPoint cache_limit, std::int32_t zoom,
    TesselMarkedAreaResult* marked_result, TesselCacheResult* cache_result, TesselEraserBandResult* band_result);
TesselError tessel_draw_swap_rect_vmarrays_u8(TesselPoint top_left, TesselPoint bottom_right, TesselVMArray* a,
                                              TesselVMArray* b, TesselSwapResult* result);
TesselError tessel_draw_swap_marked_area_vmarrays_u8(TesselPoint top_left, TesselPoint bottom_right,
                                                     std::int32_t channel, TesselVMArray* const* document_planes,
                                                     std::int32_t plane_count, TesselVMArray* const* save_planes,
                                                     std::int32_t save_plane_count, TesselSwapResult* result);
