#pragma once
// The engine's own document files: the raw planes in the data fork and
// "8DOD" resources (image header, print-info blob, print style with custom
// spot functions, colour table, and for a document split over several files
// the piece of the set a file is) in the resource fork.
#include <cstdint>

struct TesselImageDocument;

struct TesselMultidiskOptions {
  const uint8_t* name;
  uint64_t name_length;  // at most 63
  uint32_t tag1;
  uint32_t tag2;
  uint64_t disk_bytes;   // data capacity of one file, non-zero
};

inline constexpr int16_t TESSEL_INTERNAL_HEADER_ID = 1000;
inline constexpr int16_t TESSEL_INTERNAL_PRINT_INFO_ID = 1001;
inline constexpr int16_t TESSEL_INTERNAL_STYLE_ID = 1002;
inline constexpr int16_t TESSEL_INTERNAL_COLOUR_TABLE_ID = 1003;
inline constexpr int16_t TESSEL_INTERNAL_DISK_INFO_ID = 1004;

// 0; -1 null path or a document whose fields the resources cannot hold; -3
// nothing to write; -2; the file writers' errors.
int tessel_internal_document_write_file(const char* path, const TesselImageDocument* document);
// The document's data over count files of at most disk_bytes each (whole
// rows); the first carries every resource. Files written before an error
// stay.
int tessel_internal_document_write_multidisk_files(const char* const* paths, uint64_t count,
                                                   const TesselImageDocument* document,
                                                   const TesselMultidiskOptions* options);
// 0; -1; -3 no resource fork or header resource, or a missing disk of a set;
// -4 short resources or a data fork of the wrong size; -2.
int tessel_read_internal_document(const char* path, TesselImageDocument** out);

uint64_t tessel_internal_document_data_fork_byte_count(const TesselImageDocument* document);
int tessel_internal_document_write_data_fork_bytes(const TesselImageDocument* document, uint8_t* out,
                                                   uint64_t capacity, uint64_t* written);
// 412 plus the custom spot-function texts; 0 when a field does not fit.
uint64_t tessel_internal_print_style_length(const TesselImageDocument* document);
