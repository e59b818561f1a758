#pragma once
// The crop tool: crops to a quadrilateral the user may have turned, scaling
// the result to a requested width, height and resolution at the same time.
// An angled crop is two scanline passes of the row skew (each band row
// optionally box-reduced by a whole factor first) with a transpose between
// them; an axis-aligned rectangle is copied, or copied and resized.
#include <cstdint>

#include "raster/document/conventions.h"
#include "raster/document/image_document.h"

// Corner points in document pixels: top-left P0, top-right P1, bottom-right
// P2 and bottom-left P3 of the (possibly turned) crop rectangle.
struct TesselCropCorners {
  TesselPoint points[4];
};

// A requested dimension: a 16.16 amount in the low 32 bits (0 = not given),
// its unit (a width, height or resolution unit) in the high 32 bits.
using TesselDimensionSpec = std::uint64_t;

struct TesselCropToolState {
  TesselStyleInfo style;
  std::uint8_t style_valid;
  double aspect_ratio;
  std::uint8_t aspect_fixed;
  std::int32_t width;
  std::int32_t width_unit;
  std::int32_t height;
  std::int32_t height_unit;
  std::int32_t reserved;  // always 0
};

struct TesselSkewRowPlan {
  std::int32_t method;
  std::int32_t box_factor;     // 1 or more
  std::int32_t source_row;
  std::int32_t source_col;
  std::int32_t source_length;  // bytes of the row after box reduction
  std::int32_t start;          // 1/256 pixel
  std::int32_t step;           // 1/16777216 pixel
};

struct TesselCropToolCommand {
  TesselImageDocument* document;  // not owned
  std::int32_t rows;
  std::int32_t cols;
  std::int32_t depth;
  std::int32_t channels;
  std::int32_t mode;
  TesselStyleInfo style;
  TesselVMArray* planes[TESSEL_MAX_CHANNELS];  // owned
};

TesselError tessel_crop_tool_preflight(const TesselImageDocument* document, std::int32_t* out_value);
TesselError tessel_crop_tool_initial_state(const TesselImageDocument* document, TesselDimensionSpec width,
                                           TesselDimensionSpec height, TesselCropToolState* out_state);
TesselError tessel_crop_compute_new_size(const TesselCropCorners* corners, TesselDimensionSpec width,
                                         TesselDimensionSpec height, TesselDimensionSpec resolution,
                                         TesselStyleInfo* style, std::int32_t* out_rows, std::int32_t* out_cols);
TesselError tessel_crop_skew_array_row_plan(TesselPoint band_top_left, TesselPoint band_bottom_right,
                                            std::int32_t target_length, std::int32_t mode, std::int32_t method,
                                            std::int32_t row, TesselSkewRowPlan* out_plan, double first_offset,
                                            double last_offset, double span);
TesselError tessel_crop_scale_factor_row_u8(const std::uint8_t* source, std::int32_t length, std::int32_t factor,
                                            std::uint8_t* target, std::int32_t* out_count);
TesselError tessel_crop_skew_array_u8(const TesselVMArray* source, TesselVMArray* target,
                                      TesselPoint band_top_left, TesselPoint band_bottom_right, std::int32_t mode,
                                      std::int32_t method, double first_offset, double last_offset, double span);
TesselError tessel_crop_angled_crop_u8(const TesselVMArray* source, TesselVMArray* target,
                                       const TesselCropCorners* corners, std::int32_t mode, std::int32_t method);
TesselError tessel_image_document_perform_crop_tool_command_u8(TesselImageDocument* document,
                                                               const TesselCropCorners* corners, std::int32_t rows,
                                                               std::int32_t cols, const TesselStyleInfo* style,
                                                               std::int32_t method, TesselCropToolCommand** out);
TesselError tessel_crop_tool_command_undo(TesselCropToolCommand* record);
TesselError tessel_crop_tool_command_redo(TesselCropToolCommand* record);
void tessel_crop_tool_command_free(TesselCropToolCommand* record);
TesselError tessel_image_document_apply_crop_tool_u8(TesselImageDocument* document, const TesselCropCorners* corners,
                                                     std::int32_t rows, std::int32_t cols,
                                                     const TesselStyleInfo* style, std::int32_t method);
