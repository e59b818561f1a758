// Defringe: the pixels of the edge band of a selection (or of a floating
// selection) take the colours of the nearest pixels deeper inside. A label
// plane marks the interior (255); the colour passes then carry interior
// colours outwards, row by row in both directions and then down and up.
#pragma once

#include "raster/document/image_document.h"
#include <cstdint>

int tessel_image_document_defringe_selection(TesselImageDocument* doc, int32_t width);
int tessel_image_document_defringe_selection_in_channel(TesselImageDocument* doc, int32_t width,
                                                        int32_t channel);
int tessel_image_document_defringe_float(TesselImageDocument* doc, int32_t width);
int tessel_defringe_selection_mask(const TesselImageDocument* doc, int32_t width, TesselVMArray** plane);
int tessel_defringe_float_mask(const TesselImageDocument* doc, int32_t width, TesselVMArray** plane);
int tessel_defringe_data(TesselVMArray* labels, TesselVMArray* plane0, TesselVMArray* plane1,
                         TesselVMArray* plane2);
