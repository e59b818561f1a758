#pragma once
// Hue/Saturation: a hue rotation table and a saturation table applied to each
// pixel's HSL form, directly or as an undoable command of the same four kinds
// as the lookup-table command (colour table, saved planes, lifted selection,
// existing float).
#include <cstdint>

#include "raster/document/image_document.h"

struct TesselHueSaturationParams {
  std::int32_t hue;         // degrees, -180..180
  std::int32_t saturation;  // -range..range; 0..range when colorizing
  std::int32_t range;       // at least 1
  std::uint8_t colorize;    // replace hue and saturation instead of shifting them
};

inline constexpr int TESSEL_HUE_SATURATION_TABLE_BYTES = 512;  // hue table, then saturation table

struct TesselHueSaturationCommand {
  TesselImageDocument* document;  // not owned
  std::int32_t kind;
  std::int32_t channel;  // -1 except on indexed documents
  std::uint8_t is_indexed;
  std::uint8_t is_blended;
  std::uint8_t float_cut;
  std::int32_t plane_count;
  TesselRect float_rect;
  std::uint8_t saved_color_table[3][256];
  TesselVMArray* saved_planes[3];  // owned
  TesselVMArray* float_planes[3];  // owned
};

TesselError tessel_hue_saturation_make_luts(TesselHueSaturationParams params, std::uint8_t* tables);
// Adjusts count pixels held in three byte arrays, in place.
void tessel_hue_saturation_pixels_u8(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue, std::int32_t count,
                                     const std::uint8_t* tables);
int tessel_hue_saturation_document_is_valid(const TesselImageDocument* document, std::int32_t channel);
TesselError tessel_image_document_apply_hue_saturation_whole_image(TesselImageDocument* document,
                                                                   std::int32_t channel,
                                                                   TesselHueSaturationParams params);
TesselError tessel_image_document_perform_hue_saturation_command(TesselImageDocument* document, std::int32_t channel,
                                                                 TesselHueSaturationParams params,
                                                                 TesselHueSaturationCommand** out_command);
TesselError tessel_hue_saturation_command_undo(TesselHueSaturationCommand* command);
TesselError tessel_hue_saturation_command_redo(TesselHueSaturationCommand* command);
void tessel_hue_saturation_command_free(TesselHueSaturationCommand* command);
