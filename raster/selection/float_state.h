// Floating-selection state: the queries on the float fields of a document,
// exchanging the float with a saved copy, deselecting, clearing the selection
// while the float survives, the selection as a coverage plane, freeing the
// float, a command's ownership of it, and the document's paste controls.
#pragma once

#include "raster/document/image_document.h"

#include <cstdint>

// The exchange record of tessel_image_document_swap_float_state: a float's
// cut flag, rectangle, mask and planes held outside the document.
struct TesselFloatState {
    uint8_t cut;
    TesselPoint top_left;
    TesselPoint bottom_right;
    uint8_t swap_mask;
    TesselVMArray* mask;
    TesselVMArray* planes[3];
    TesselVMArray* below_planes[3];
};

// Queries (0, or an empty rectangle, for a null document).
int tessel_image_document_has_float_data(const TesselImageDocument* doc);
int tessel_image_document_has_float(const TesselImageDocument* doc);
int tessel_image_document_has_float_mask(const TesselImageDocument* doc);
int tessel_image_document_has_float_alpha(const TesselImageDocument* doc);
int32_t tessel_image_document_float_plane_count(const TesselImageDocument* doc);
int32_t tessel_image_document_float_plane_count_for_channel(const TesselImageDocument* doc,
                                                            int32_t channel);
int tessel_image_document_float_command_matches_channel(const TesselImageDocument* doc,
                                                        int32_t channel);
int32_t tessel_image_document_float_source_channel(int32_t source, int32_t i);
TesselRect tessel_image_document_float_rect(const TesselImageDocument* doc);
TesselRect tessel_image_document_float_overlap_rect(const TesselImageDocument* doc);

int tessel_image_document_swap_float_state(TesselImageDocument* doc, TesselFloatState* state);
void tessel_image_document_deselect(TesselImageDocument* doc);
void tessel_image_document_free_float(TesselImageDocument* doc);
void tessel_image_document_release_float_command_owner(TesselImageDocument* doc,
                                                       const void* command);
int tessel_image_document_copy_alpha_channel(const TesselImageDocument* doc, TesselVMArray* plane);
void tessel_image_document_clear_selection_preserving_float(TesselImageDocument* doc);

// Paste-control settings.
int tessel_paste_controls_are_valid(const TesselPasteControls* controls);
int tessel_image_document_has_paste_controls(const TesselImageDocument* doc);
int tessel_image_document_set_paste_controls(TesselImageDocument* doc,
                                             const TesselPasteControls* controls);
void tessel_image_document_clear_paste_controls(TesselImageDocument* doc);
