// Compositing a floating selection into the image through the paste
// controls: the opacity ramp, the value-range tables with their fuzziness,
// the per-sample blend with its matte, the colour-only correction, and the
// composite entry point with its single-channel and RGB pixel loops.
#pragma once

#include "raster/document/image_document.h"

#include <cstdint>

// Range tables of a composite: floating grey, red, green, blue, then
// underlying grey, red, green, blue. A restrict flag is 1 when its table can
// lower coverage. One-channel floats use entries 0 and 4 only.
struct TesselPasteMasks {
    uint8_t restricts[8];
    uint8_t luts[8][256];
};

// Composite entry points.
int tessel_image_document_blend_float(TesselImageDocument* doc);
int tessel_image_document_copy_float_planes_to_image(TesselImageDocument* doc,
                                                     TesselVMArray* const planes[3]);
const TesselPasteControls* tessel_image_document_paste_controls(const TesselImageDocument* doc,
                                                                TesselPasteControls* scratch);

// Kernels.
void tessel_float_make_ramp(uint8_t map[256], int32_t opacity255);
void tessel_float_make_map_legal(const TesselImageDocument* doc, uint8_t map[256]);
int tessel_float_make_map_legal_u8(const TesselImageDocument* doc, uint8_t* map);
int tessel_float_make_range_lut(uint8_t lut[256], int32_t low, int32_t high, int32_t fuzziness);
int tessel_float_build_mask_lut_u8(uint8_t* lut, uint32_t low, uint32_t high, uint32_t fuzziness,
                                   uint8_t* restricts);
int tessel_float_prepare_rgb_paste_masks(const TesselPasteControls* controls,
                                         TesselPasteMasks* masks);
int tessel_float_prepare_single_paste_masks(const TesselImageDocument* doc,
                                            const TesselPasteControls* controls,
                                            TesselPasteMasks* masks);
uint8_t tessel_float_gray_lut_value(const uint8_t* table, uint8_t r, uint8_t g, uint8_t b);
uint8_t tessel_float_blend_below_u8(uint8_t a, uint8_t float_value, uint8_t image_value,
                                    int32_t blend_mode, int32_t matte);
void tessel_float_blend_color_only_pixel(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t target_grey,
                                         const uint8_t* grey_table);
int tessel_image_document_blend_float_rgb(TesselImageDocument* doc,
                                          const TesselPasteControls* controls,
                                          const uint8_t ramp[256], TesselPoint overlap_top_left,
                                          TesselPoint overlap_bottom_right,
                                          TesselPoint rel_top_left, TesselPoint rel_bottom_right);
int tessel_image_document_blend_float_single(TesselImageDocument* doc,
                                             const TesselPasteControls* controls,
                                             const uint8_t ramp[256],
                                             TesselPoint overlap_top_left,
                                             TesselPoint overlap_bottom_right,
                                             TesselPoint rel_top_left,
                                             TesselPoint rel_bottom_right);
int tessel_draw_zap_mask_lut_u8(const uint8_t* values, uint8_t* mask, int32_t length,
                                const uint8_t* lut);
int tessel_draw_zap_mask_rgb_u8(const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                const uint8_t* grey_table, uint8_t* mask, int32_t length,
                                const uint8_t* lut);

// A row of samples at once: image[i] = tessel_float_blend_below_u8(
// coverage[i], floating[i], image[i], blend_mode, matte) for i < length.
// Vectorised where the machine allows; equal to the per-sample rule bit for
// bit.
void tessel_float_blend_below_row_u8(const uint8_t* coverage, const uint8_t* floating,
                                     uint8_t* image, int32_t length, int32_t blend_mode,
                                     int32_t matte);
