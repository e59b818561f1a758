#pragma once
// The two halves of every operation that changes a document's geometry
// (resize, flip, rotate, canvas size, crop): a fresh document of the new size
// that carries the old one's colour table, rulers, file state and information
// blocks, and, once its planes are filled, the exchange that puts it in the
// old record's place so that the caller's pointer stays valid.
#include <cstdint>

#include "raster/document/image_document.h"

// A new document of rows x cols with the source's depth, channels and mode,
// holding copies of the colour table, ruler origin, native and foreign file
// flags, pending change count, file state, revert flag, style information
// with its spot data, print record and miscellaneous resources; `dirty` set.
// Selection, float, paste controls and snapshot start empty.
TesselError tessel_image_document_new_geometry_like(const TesselImageDocument* source, std::int32_t rows,
                                                    std::int32_t cols, TesselImageDocument** out);
// Releases what the document owns, copies the fresh record over it and frees
// the fresh record's shell.
void tessel_image_document_take_over(TesselImageDocument* document, TesselImageDocument* fresh);
