#pragma once
// What the format readers and writers share beyond the byte primitives: the
// engine's document record and plane views, its allocation path, and the file
// state a reader leaves on the document it made.
#include <cstdint>

#include "raster/document/alloc.h"
#include "raster/document/conventions.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"

inline void* tessel_format_alloc(uint64_t n) { return tessel_mem_alloc(static_cast<std::size_t>(n)); }
inline void* tessel_format_realloc(void* p, uint64_t n) { return tessel_mem_realloc(p, static_cast<std::size_t>(n)); }
inline void tessel_format_free(void* p) { tessel_mem_free(p); }

// Records on a freshly read document which historical format its file is in:
// the format number, the native or foreign mark, and the saved geometry that
// the revert checks compare with.
void tessel_format_mark_read(TesselImageDocument* document, int32_t format);

// The dither-tables options of the historical writers: ordered dithering
// with the 8 x 8 pattern wherever the tables reduce the values.
inline constexpr uint64_t TESSEL_FORMAT_DITHER_PATTERN = uint64_t{1} << 32;
