// Floating selections: lifting the selected pixels of a channel (or of the
// RGB composite) into a float, moving it, giving it its own selection,
// writing it back, and the selection fill and clear built on it. The image
// always shows the float composited at its rectangle; the below planes hold
// what the image has under it.
#pragma once

#include "raster/document/image_document.h"

#include <cstdint>

int tessel_image_document_float_selection(TesselImageDocument* doc, int32_t channel,
                                          int keep_pixels, const uint8_t* values, int32_t count);
int tessel_float_fill_below_through_mask(const TesselImageDocument* doc, TesselVMArray* below,
                                         const TesselVMArray* floating, const TesselVMArray* mask,
                                         uint8_t value);
int tessel_image_document_float_selection_mask(const TesselImageDocument* doc, TesselRect* rect,
                                               TesselVMArray** mask);
void tessel_image_document_set_float_selection(TesselImageDocument* doc, TesselPoint top_left,
                                               TesselPoint bottom_right, TesselVMArray* mask);
int tessel_image_document_select_float(TesselImageDocument* doc);
int tessel_image_document_copy_float_below(TesselImageDocument* doc, int direction);
int tessel_image_document_move_float(TesselImageDocument* doc, TesselPoint top_left, int cut);
int tessel_image_document_drop_selection(TesselImageDocument* doc);
int tessel_image_document_undo_floating_paste(TesselImageDocument* doc);
int tessel_image_document_redo_floating_paste(TesselImageDocument* doc);
int tessel_image_document_set_float_alpha_from_selection(TesselImageDocument* doc, int invert);

int tessel_image_document_fill_float_planes(TesselImageDocument* doc, const uint8_t* values,
                                            int32_t count);
int tessel_image_document_fill_selection_core(TesselImageDocument* doc, int32_t channel,
                                              const uint8_t* values, int32_t count,
                                              const TesselPasteControls* controls);
int tessel_image_document_fill_selection(TesselImageDocument* doc, int32_t channel,
                                         const uint8_t* values, int32_t count);
int tessel_image_document_fill_selection_with_paste_controls(TesselImageDocument* doc,
                                                             int32_t channel,
                                                             const uint8_t* values, int32_t count,
                                                             const TesselPasteControls* controls);
int tessel_image_document_clear_selection(TesselImageDocument* doc, int32_t channel,
                                          const uint8_t* values, int32_t count);
