#pragma once
// Canvas size and crop: margins added or cut with the old image anchored at
// the start, centre or end of each axis (new areas take a fill value per
// channel), crops to a rectangle or to the selection rectangle, and the
// undoable crop to the selection.
#include <cstdint>

#include "raster/document/conventions.h"
#include "raster/document/image_document.h"

struct TesselCropCommand {
  TesselImageDocument* document;  // not owned
  TesselPoint selection_top_left;
  TesselPoint selection_bottom_right;
  std::int32_t old_rows;
  std::int32_t old_cols;
  std::int32_t new_rows;
  std::int32_t new_cols;
  std::int32_t depth;
  std::int32_t channels;
  std::int32_t mode;
  std::int32_t applied;  // 1 while the crop is in effect
  TesselVMArray* planes[TESSEL_MAX_CHANNELS];  // owned
};

TesselError tessel_image_document_resize_canvas(TesselImageDocument* document, std::int32_t rows, std::int32_t cols,
                                                std::int32_t vertical_placement, std::int32_t horizontal_placement,
                                                const std::uint8_t* fill_values, std::int32_t fill_count);
TesselError tessel_image_document_crop_to_rect(TesselImageDocument* document, TesselPoint top_left,
                                               TesselPoint bottom_right);
TesselError tessel_image_document_crop_to_selection(TesselImageDocument* document);
TesselError tessel_image_document_perform_crop_command(TesselImageDocument* document, TesselCropCommand** out);
TesselError tessel_crop_command_redo(TesselCropCommand* record);
TesselError tessel_crop_command_undo(TesselCropCommand* record);
void tessel_crop_command_free(TesselCropCommand* record);
