#pragma once
// Raw files: bare 8-bit samples after an optional header, plane after plane or
// pixel-interleaved. The caller describes the file (TesselReadOptions).
#include <cstdint>

struct TesselImageDocument;
struct TesselReadOptions;

// 0 with a new 8-bit document; -1 for a null argument or options out of
// range; -2 for no memory; -4 when the file cannot be opened, the header cannot
// be skipped or the file is shorter than the options say.
int tessel_read_raw_document(const char* path, const TesselReadOptions* options, TesselImageDocument** out);

int tessel_raw_document_can_write(const TesselImageDocument* document);
// header bytes + rows x cols x channels; 0 when not writable or on overflow.
uint64_t tessel_raw_document_data_fork_byte_count(const TesselImageDocument* document, int64_t header_bytes);
// Bit 0 of interleaved chooses pixel-interleaved samples.
int tessel_raw_document_write_bytes(const TesselImageDocument* document, int64_t header_bytes, int interleaved,
                                    uint8_t* out, uint64_t capacity, uint64_t* written);
