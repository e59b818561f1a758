// Selection commands: set, move, invert and copy the selection, turn it into
// an alpha channel and back, and combine a new coverage with the current
// selection in one of four modes. With an active floating selection a new
// selection keeps the float, commits it, or trims it to the new selection.
#pragma once

#include "raster/document/image_document.h"

#include <cstddef>
#include <cstdint>

enum : int32_t {
    TESSEL_SELECTION_REPLACE = 0,
    TESSEL_SELECTION_ADD = 1,
    TESSEL_SELECTION_SUBTRACT = 2,
    TESSEL_SELECTION_INTERSECT = 3,
};

int tessel_selection_command_mask_mode_is_valid(uint32_t mode);

// Setting and reading the selection.
int tessel_image_document_select_rect(TesselImageDocument* doc, TesselPoint top_left,
                                      TesselPoint bottom_right);
int tessel_image_document_select_all(TesselImageDocument* doc);
int tessel_image_document_select_mask(TesselImageDocument* doc, TesselPoint top_left,
                                      TesselPoint bottom_right, const uint8_t* bytes,
                                      uint64_t length);
int tessel_image_document_move_selection(TesselImageDocument* doc, TesselPoint top_left,
                                         TesselPoint bottom_right);
int tessel_image_document_copy_selection_mask(const TesselImageDocument* doc, uint8_t* destination,
                                              uint64_t length);
int tessel_image_document_set_selection_from_plane(TesselImageDocument* doc,
                                                   const TesselVMArray* plane,
                                                   TesselPoint top_left, TesselPoint bottom_right,
                                                   int keep_float);
int tessel_image_document_commit_alpha_selection(TesselImageDocument* doc,
                                                 const TesselVMArray* plane, TesselPoint top_left,
                                                 TesselPoint bottom_right);
int tessel_image_document_commit_alpha_selection_preserving_float(TesselImageDocument* doc,
                                                                  const TesselVMArray* plane,
                                                                  TesselPoint top_left,
                                                                  TesselPoint bottom_right);
int tessel_image_document_select_inverse(TesselImageDocument* doc);
int tessel_image_document_make_alpha_channel_from_selection(TesselImageDocument* doc,
                                                            int32_t* index);
int tessel_image_document_select_alpha_channel(TesselImageDocument* doc, int32_t index);

// Combining a coverage (rows x cols bytes, unpadded) with the selection.
int tessel_image_document_apply_selection_plane(TesselImageDocument* doc, TesselVMArray* plane,
                                                int32_t mode, int options, int keep_float,
                                                int float_aware);
int tessel_image_document_update_selection_mask(TesselImageDocument* doc, const uint8_t* bytes,
                                                uint64_t length, int32_t mode);
int tessel_image_document_update_selection_mask_with_options(TesselImageDocument* doc,
                                                             const uint8_t* bytes,
                                                             uint64_t length, int32_t mode,
                                                             int options);
int tessel_image_document_update_selection_mask_in_channel_with_options(
    TesselImageDocument* doc, const uint8_t* bytes, uint64_t length, int32_t mode, int32_t channel,
    int options);
int tessel_image_document_update_selection_mask_with_options_preserving_float(
    TesselImageDocument* doc, const uint8_t* bytes, uint64_t length, int32_t mode, int options);
int tessel_image_document_commit_mask_command_selection(TesselImageDocument* doc,
                                                        TesselVMArray* plane, int32_t mode,
                                                        int options);
int tessel_image_document_trim_floating_selection(TesselImageDocument* doc,
                                                  const TesselVMArray* plane,
                                                  TesselPoint top_left, TesselPoint bottom_right,
                                                  int options);

// Rectangle and byte helpers.
TesselRect tessel_selection_edges_rect_inset(TesselPoint top_left, TesselPoint bottom_right,
                                             int32_t dv, int32_t dh);
int tessel_selection_edges_copy_document_mask_bytes(const TesselImageDocument* doc,
                                                    const TesselVMArray* plane, uint8_t** bytes,
                                                    uint64_t* size);
// A new document coverage plane holding rows x cols unpadded bytes.
int tessel_selection_command_plane_from_bytes(const TesselImageDocument* doc, const uint8_t* bytes,
                                              uint64_t length, TesselVMArray** out);
// The subtract or intersect part of combining a coverage plane with a float's
// selection, then the inner bounds of the result.
int tessel_selection_command_combine_for_trim(const TesselImageDocument* doc, TesselVMArray* plane,
                                              int32_t mode, TesselRect* bounds);
