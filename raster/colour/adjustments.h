#pragma once
// Brightness/contrast, colour balance, invert, posterize, equalize and the
// arbitrary map: each a table builder, and a perform operation that hands the
// table to the lookup-table command (undone, redone and freed as one).
#include <cstdint>

#include "raster/colour/lut.h"
#include "raster/colour/lut_command.h"

struct TesselBrightnessContrastParams {
  std::int32_t pivot;       // 0..255
  std::int32_t brightness;  // -range..range
  std::int32_t contrast;    // -range..range; positive steepens
  std::int32_t range;       // at least 1
};

// Posterize returns its command in a cell of its own.
struct TesselPosterizeCommand {
  TesselLevelsCommand* command;
};

TesselError tessel_brightness_make_rgb_lut(TesselBrightnessContrastParams params, TesselRGBLookUpTable* table);
TesselError tessel_image_document_perform_brightness_contrast_command(TesselImageDocument* document,
                                                                      std::int32_t channel,
                                                                      TesselBrightnessContrastParams params,
                                                                      TesselLevelsCommand** out_command);
// levels: shadows (r, g, b), midtones (r, g, b), highlights (r, g, b).
TesselError tessel_color_balance_make_rgb_lut(const std::int32_t* levels, std::int32_t count, std::int32_t range,
                                              TesselRGBLookUpTable* table);
TesselError tessel_image_document_perform_color_balance_command(TesselImageDocument* document, std::int32_t channel,
                                                                const std::int32_t* levels, std::int32_t count,
                                                                std::int32_t range, TesselLevelsCommand** out_command);
TesselError tessel_invert_make_rgb_lut(TesselRGBLookUpTable* table);
TesselError tessel_image_document_perform_invert_command(TesselImageDocument* document, std::int32_t channel,
                                                         TesselLevelsCommand** out_command);
TesselError tessel_posterize_make_rgb_lut(std::int32_t levels, TesselRGBLookUpTable* table);
TesselError tessel_image_document_perform_posterize_command(TesselImageDocument* document, std::int32_t channel,
                                                            std::int32_t levels, TesselPosterizeCommand** out_cell);
TesselError tessel_image_document_perform_posterize_whole_image_command(TesselImageDocument* document,
                                                                        std::int32_t channel, std::int32_t levels,
                                                                        TesselPosterizeCommand** out_cell);
void tessel_posterize_command_free(TesselPosterizeCommand* cell);
TesselError tessel_posterize_command_undo(TesselPosterizeCommand* cell);
TesselError tessel_posterize_command_redo(TesselPosterizeCommand* cell);
// histogram: at least 256 counts.
TesselError tessel_equalize_make_rgb_lut(const std::int64_t* histogram, std::int32_t count,
                                         TesselRGBLookUpTable* table);
TesselError tessel_image_document_perform_equalize_command(TesselImageDocument* document, std::int32_t channel,
                                                           int entire_image, TesselLevelsCommand** out_command);
TesselError tessel_image_document_perform_arbitrary_map_command(TesselImageDocument* document, std::int32_t channel,
                                                                const TesselArbitraryMaps* maps,
                                                                TesselLevelsCommand** out_command);
