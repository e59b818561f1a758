#pragma once
// The outside face of the historical formats: a file to an engine document
// and back, by file kind, by the name's extension, or (when reading a name
// whose extension says nothing) by trying the readers in turn.
#include <cstdint>

#include "raster/formats/read_options.h"

struct TesselImageDocument;

// File kinds (TesselReadOptions::kind and the kind argument of writing).
inline constexpr int32_t TESSEL_FILE_KIND_BY_EXTENSION = -1;
inline constexpr int32_t TESSEL_FILE_KIND_INTERNAL = 0;
inline constexpr int32_t TESSEL_FILE_KIND_IFF = 1;
inline constexpr int32_t TESSEL_FILE_KIND_GIF = 2;
inline constexpr int32_t TESSEL_FILE_KIND_EPS = 3;
inline constexpr int32_t TESSEL_FILE_KIND_MACPAINT = 4;
inline constexpr int32_t TESSEL_FILE_KIND_PICT = 5;
inline constexpr int32_t TESSEL_FILE_KIND_PICT_RESOURCE = 6;
inline constexpr int32_t TESSEL_FILE_KIND_PIXAR = 7;
inline constexpr int32_t TESSEL_FILE_KIND_PIXELPAINT = 8;
inline constexpr int32_t TESSEL_FILE_KIND_RAW = 9;
inline constexpr int32_t TESSEL_FILE_KIND_SCITEX = 10;
inline constexpr int32_t TESSEL_FILE_KIND_TARGA = 11;
inline constexpr int32_t TESSEL_FILE_KIND_THUNDERSCAN = 12;
inline constexpr int32_t TESSEL_FILE_KIND_TIFF = 13;

// 0 with a new document (free it with tessel_image_document_free) whose file
// state records the kind it was read as; -1 null path or out; -3 a kind
// outside the table or a file no reader recognises; otherwise the reader's
// error, or the error of reading the file's resource fork. out is null on
// every failure. options may be null (kind -1).
int tessel_read_document_from_file(const char* path, const TesselReadOptions* options, TesselImageDocument** out);

// 0 when the file is written whole (an existing file is replaced only then);
// -1 null path or document; -3 a kind outside the table, an extension no
// writer takes, or a document the format cannot encode; -2 no memory; -4 a
// writer that reports more bytes than it was given; otherwise the writer's or
// the file writer's error.
int tessel_write_document_to_file(const char* path, const TesselImageDocument* document, int32_t kind);

// The kind the dispatch writes for path's extension; -3 when none.
int32_t tessel_file_kind_for_write_path(const char* path);
