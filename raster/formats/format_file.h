#pragma once
// Whole-file reading and writing and the path helpers of the format readers.
#include <cstdint>

// A heap block owned by the caller after a successful read (released with free).
struct TesselByteBuffer {
  uint8_t* data;
  uint64_t size;
};

// Reads a whole file. 0 with out filled; -1 for a null argument; -3 when the
// file cannot be opened or is empty (callers take -3 as "no such file to
// read"); -4 when seeking or reading fails; -2 when the block cannot be
// allocated. out is {null, 0} on every failure.
int tessel_read_file_bytes(const char* path, TesselByteBuffer* out);

// Writes n bytes as the whole new content of path. The bytes go to a
// temporary file in the same folder, which is flushed to disk and then renamed
// over path, so a failure at any point leaves an existing file as it was.
// -1 for a null path or null data with n > 0; -4 when the file cannot be
// written.
int tessel_write_file_bytes(const char* path, const uint8_t* data, uint64_t n);

// True when path ends with extension, compared after lower-casing each byte.
int tessel_path_has_extension(const char* path, const char* extension);
// New string with the part of path before its last "/" ("/" for a file at the
// root, "." without a slash); null for a null path or no memory. Free it.
char* tessel_directory_path_for_path(const char* path);
// New string directory + "/" + name (no slash added after an empty folder or
// one ending in "/"); null for a null argument or no memory. Free it.
char* tessel_join_directory_name(const char* directory, const char* name);
