// Magic wand and grow: learn a seed's colours as value ranges, score every
// pixel of the document against them, take the pixels connected to the seed
// (or every matching pixel), add a one-pixel anti-aliased fringe, and hand the
// coverage to the selection combiner or to a selection mask command.
//
// Maps: six 256-byte maps (R, G, B and the halved differences R-G, G-B, B-R;
// a single channel uses the first only) of scores 0..127, 127 inside the band.
// The wand plane holds a score in bits 0..6 and a selected flag in bit 7
// while it is built, and ordinary coverage afterwards.
#pragma once

#include "raster/document/image_document.h"
#include "raster/selection/selection_mask_command.h"

#include <cstdint>

inline constexpr int TESSEL_WAND_MAP_BYTES = 1536;

int tessel_wand_options_are_valid(int32_t tolerance, int32_t fuzziness, int32_t percent);
// (((x - y) >> 1) & 255) ^ 128: the halved signed difference moved to 0..255.
uint8_t tessel_wand_half_difference(uint8_t x, uint8_t y);

int tessel_wand_build_maps_in_channel(const TesselImageDocument* doc, TesselPoint top_left,
                                      TesselPoint bottom_right, const TesselVMArray* seed_mask,
                                      int32_t channel, int32_t tolerance, int32_t fuzziness,
                                      int32_t percent, uint8_t* maps);
int tessel_wand_build_maps(const TesselImageDocument* doc, TesselPoint top_left,
                           TesselPoint bottom_right, const TesselVMArray* seed_mask,
                           int32_t tolerance, int32_t fuzziness, int32_t percent, uint8_t* maps);
int tessel_wand_prepare_line_in_channel(const TesselImageDocument* doc, const uint8_t* maps,
                                        TesselVMArray* plane, int32_t row, int32_t channel);
int tessel_wand_prepare_line(const TesselImageDocument* doc, const uint8_t* maps,
                             TesselVMArray* plane, int32_t row);
void tessel_wand_mark_region(TesselVMArray* plane, TesselPoint top_left, TesselPoint bottom_right,
                             const TesselVMArray* seed_mask);
// Breadth first from every selected pixel through 4-connected pixels of full
// score; a queue of 4-byte pixel indices.
int tessel_wand_grow_connected(TesselVMArray* plane);
void tessel_wand_select_all_candidates(TesselVMArray* plane);
int tessel_wand_dilate_fuzzy_edges(TesselVMArray* plane, const TesselImageDocument* doc);
void tessel_wand_map_grow_final(TesselVMArray* plane);
int tessel_wand_build_mask_in_channel(const TesselImageDocument* doc, TesselPoint top_left,
                                      TesselPoint bottom_right, const TesselVMArray* seed_mask,
                                      int contiguous, int32_t channel, int32_t tolerance,
                                      int32_t fuzziness, int32_t percent, TesselVMArray** out);
int tessel_wand_build_mask(const TesselImageDocument* doc, TesselPoint top_left,
                           TesselPoint bottom_right, const TesselVMArray* seed_mask, int contiguous,
                           int32_t tolerance, int32_t fuzziness, int32_t percent,
                           TesselVMArray** out);
int32_t tessel_wand_seed_radius_for_magnification(int32_t magnification, int single_pixel);

int tessel_image_document_build_grow_mask(const TesselImageDocument* doc, int contiguous,
                                          int32_t channel, int32_t tolerance, int32_t fuzziness,
                                          int32_t percent, int allow_float, TesselVMArray** out);
int tessel_image_document_build_wand_seed_mask(const TesselImageDocument* doc, int32_t row,
                                               int32_t column, int32_t radius, int32_t mode,
                                               int32_t channel, int32_t tolerance,
                                               int32_t fuzziness, int allow_float,
                                               TesselVMArray** out);

int tessel_image_document_select_grow(TesselImageDocument* doc, int contiguous);
int tessel_image_document_select_grow_with_options(TesselImageDocument* doc, int contiguous,
                                                   int32_t tolerance, int32_t fuzziness,
                                                   int32_t percent);
int tessel_image_document_perform_select_grow_command(TesselImageDocument* doc, int contiguous,
                                                      TesselSelectionMaskCommand** out);
int tessel_image_document_perform_select_grow_command_with_options(
    TesselImageDocument* doc, int contiguous, int32_t tolerance, int32_t fuzziness,
    int32_t percent, TesselSelectionMaskCommand** out);
int tessel_image_document_perform_select_grow_command_in_channel(TesselImageDocument* doc,
                                                                 int contiguous, int32_t channel,
                                                                 TesselSelectionMaskCommand** out);
int tessel_image_document_perform_select_grow_command_in_channel_with_options(
    TesselImageDocument* doc, int contiguous, int32_t channel, int32_t tolerance,
    int32_t fuzziness, int32_t percent, TesselSelectionMaskCommand** out);

int tessel_image_document_select_wand_seed(TesselImageDocument* doc, int32_t row, int32_t column,
                                           int32_t radius, int32_t mode);
int tessel_image_document_select_wand_seed_with_options(TesselImageDocument* doc, int32_t row,
                                                        int32_t column, int32_t radius,
                                                        int32_t mode, int32_t tolerance,
                                                        int32_t fuzziness);
int tessel_image_document_perform_select_wand_seed_command(TesselImageDocument* doc, int32_t row,
                                                           int32_t column, int32_t radius,
                                                           int32_t mode,
                                                           TesselSelectionMaskCommand** out);
int tessel_image_document_perform_select_wand_seed_command_with_options(
    TesselImageDocument* doc, int32_t row, int32_t column, int32_t radius, int32_t mode,
    int32_t tolerance, int32_t fuzziness, TesselSelectionMaskCommand** out);
int tessel_image_document_perform_select_wand_seed_command_in_channel(
    TesselImageDocument* doc, int32_t row, int32_t column, int32_t radius, int32_t mode,
    int32_t channel, TesselSelectionMaskCommand** out);
int tessel_image_document_perform_select_wand_seed_command_in_channel_with_options(
    TesselImageDocument* doc, int32_t row, int32_t column, int32_t radius, int32_t mode,
    int32_t channel, int32_t tolerance, int32_t fuzziness, TesselSelectionMaskCommand** out);
