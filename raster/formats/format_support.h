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

// The pixels a file's header may claim: above the cap a reader refuses the
// file before it allocates anything for it (a 35-byte GIF can claim a
// 30000 x 30000 screen). The default is the program's export pixel cap,
// 2^28 pixels; a user who means it raises the cap (raster-convert
// --max-pixels N), for the whole process.
inline constexpr uint64_t TESSEL_DEFAULT_MAX_READ_PIXELS = uint64_t{1} << 28;
uint64_t tessel_max_read_pixels();
// 0 puts the default back.
void tessel_set_max_read_pixels(uint64_t pixels);

// The document a reader decodes a rows x cols file into, made only when the
// size is within the cap; above it nothing is allocated, the result is
// TESSEL_ERROR_INVALID_ARGUMENT and tessel_read_refusal() says why, with the
// size. Otherwise as tessel_image_document_create.
int tessel_format_create_read_document(int32_t rows, int32_t cols, int32_t depth, int32_t channels, int32_t mode,
                                       TesselImageDocument** out);

// Why the last read on this thread was refused for its size ("the file
// claims 30000 x 30000 pixels (900000000), above the cap of 268435456"), or
// "" when none was since tessel_clear_read_refusal.
const char* tessel_read_refusal();
void tessel_clear_read_refusal();

// The dither-tables options of the historical writers: ordered dithering
// with the 8 x 8 pattern wherever the tables reduce the values.
inline constexpr uint64_t TESSEL_FORMAT_DITHER_PATTERN = uint64_t{1} << 32;
