#pragma once
// Classic resource forks: encoding a list of resources into fork bytes,
// finding one resource in fork bytes, and moving a file's fork between memory
// and disk. Linux file systems have no resource forks, so a file's fork lives
// in its AppleDouble companion "._" + name in the same folder.
//
// The document's miscellaneous resources (the "STR " resources that came with
// a file) are read out of a fork and merged into the fork a writer builds.
#include <cstdint>

#include "raster/formats/format_file.h"

struct TesselImageDocument;

// One resource handed to the fork writers. data may be null only when
// data_length is 0 (at most 2^32 - 5); name may be null only when
// name_length is 0 (at most 255; 0 means unnamed).
struct TesselResourceEntry {
  uint32_t type;
  int16_t id;
  uint8_t attributes;
  const uint8_t* data;
  uint64_t data_length;
  const uint8_t* name;
  uint64_t name_length;
};

// Found resource data, pointing into the fork bytes searched (no copy).
struct TesselResourceData {
  const uint8_t* data;
  uint64_t length;
};

// Bytes of the fork holding the entries (1 to 65536 of them); 0 when an entry
// or the layout breaks a rule of the fork format.
uint64_t tessel_resource_fork_max_encoded_length(const TesselResourceEntry* entries, uint64_t count);
// Types are listed once each in ascending order; references, data and names
// keep the order given. 0; -1 bad entries, no buffer or too little room; -2
// no memory; -4 the written size differs from the computed one.
int tessel_write_resource_fork_bytes(const TesselResourceEntry* entries, uint64_t count, uint8_t* out,
                                     uint64_t capacity, uint64_t* written);

// n + 310; 0 when n is 2^32 - 260 or more.
uint64_t tessel_single_resource_fork_max_encoded_length(uint64_t n);
int tessel_write_single_resource_fork_bytes(uint32_t type, int16_t id, uint8_t attributes, const uint8_t* data,
                                            uint64_t n, uint8_t* out, uint64_t capacity, uint64_t* written);

// 0 with out pointing into fork; -1 null argument; -3 a fork below 16 bytes
// or no such resource; -4 a damaged fork.
int tessel_resource_fork_find(const uint8_t* fork, uint64_t size, uint32_t type, int16_t id, TesselResourceData* out);

// A new string "<folder>/._<name>" for path; null for null or no memory.
char* tessel_appledouble_path_for_path(const char* path);

// The fork of the file at path, from its AppleDouble companion, in a new
// block the caller frees. -1 null argument; -2 no memory; -3 no companion, a
// companion that is not AppleDouble or that holds no fork; -4 a damaged
// companion or a read failure. out is {null, 0} on every failure.
int tessel_read_internal_resource_fork(const char* path, TesselByteBuffer* out);
// Writes n fork bytes (1 to 2^32 - 1) as the file's AppleDouble companion,
// replacing any earlier one whole. 0; -1; -2; the file writer's code.
int tessel_write_appledouble_resource_fork_for_file(const char* path, const uint8_t* fork, uint64_t n);
// The same with -1 for n = 0; the writers of every format call these.
int tessel_write_internal_resource_fork(const char* path, const uint8_t* fork, uint64_t n);
int tessel_write_resource_fork_for_file(const char* path, const uint8_t* fork, uint64_t n);

// ---- the document's miscellaneous resources and a fork

// Appends every "STR " resource of the fork to the document's list. 0 (also
// when there is none); -1 null argument or a fork below 16 bytes; -4 a
// damaged fork, after removing what this call appended; an append's error.
int tessel_image_document_read_misc_resources_from_resource_fork(TesselImageDocument* document, const uint8_t* fork,
                                                                 uint64_t size);
// Bytes of the fork holding the given fork's resources followed by the
// document's miscellaneous resources (unnamed, attributes 0); 0 on damage, an
// empty result or a list the fork layout cannot hold. fork may be null with
// size 0.
uint64_t tessel_image_document_resource_fork_with_misc_resources_byte_count(const TesselImageDocument* document,
                                                                            const uint8_t* fork, uint64_t size);
int tessel_image_document_write_resource_fork_with_misc_resources_bytes(const TesselImageDocument* document,
                                                                        const uint8_t* fork, uint64_t size,
                                                                        uint8_t* out, uint64_t capacity,
                                                                        uint64_t* written);
// The fork of the document's miscellaneous resources alone.
uint64_t tessel_image_document_misc_resources_byte_count(const TesselImageDocument* document);
int tessel_image_document_write_misc_resources_resource_fork_bytes(const TesselImageDocument* document, uint8_t* out,
                                                                   uint64_t capacity, uint64_t* written);
