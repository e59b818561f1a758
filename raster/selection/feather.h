// Feather and fringe (Border): the selection becomes a document coverage
// plane, is blurred (feather) or replaced by a soft band along its edge
// (fringe), and is set again, directly or as a selection mask command.
//
// Both are built on the gaussian and select-fringe filters of raster/filters.
#pragma once

#include "raster/document/image_document.h"
#include "raster/selection/selection_mask_command.h"
#include <cstdint>

int tessel_image_document_feather_selection(TesselImageDocument* doc, int32_t radius);
int tessel_image_document_perform_feather_selection_command(TesselImageDocument* doc, int32_t radius,
                                                            TesselSelectionMaskCommand** out);
int tessel_image_document_perform_feather_selection_command_in_channel(TesselImageDocument* doc,
                                                                       int32_t radius, int32_t channel,
                                                                       TesselSelectionMaskCommand** out);
int tessel_image_document_select_fringe(TesselImageDocument* doc, int32_t width);
int tessel_image_document_perform_select_fringe_command(TesselImageDocument* doc, int32_t width,
                                                        TesselSelectionMaskCommand** out);
int tessel_image_document_perform_select_fringe_command_in_channel(TesselImageDocument* doc, int32_t width,
                                                                   int32_t channel,
                                                                   TesselSelectionMaskCommand** out);
// previous and previous_size may both be null; when given they are cleared
// first and receive the coverage before the change (only with an active,
// uncut float), released with tessel_free_bytes.
int tessel_image_document_build_feathered_selection(const TesselImageDocument* doc, int32_t radius,
                                                    int allow_float, uint8_t** previous,
                                                    uint64_t* previous_size, TesselVMArray** plane,
                                                    TesselRect* rectangle);
int tessel_image_document_build_fringe_selection(const TesselImageDocument* doc, int32_t width,
                                                 int allow_float, uint8_t** previous,
                                                 uint64_t* previous_size, TesselVMArray** plane,
                                                 TesselRect* rectangle);
