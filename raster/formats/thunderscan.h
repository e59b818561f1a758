#pragma once
// ThunderScan scans: a 512-byte big-endian header, then either one-bit rows
// (kind 1) or 5-bit grey row records followed by a one-bit copy (kind 5).
#include <cstdint>

struct TesselImageDocument;

// 0; -1 null argument; -3 a file below 512 bytes or a header that is not a
// scan's; -4 data that ends early; the file reader's and creation's errors.
int tessel_read_thunderscan_document(const char* path, TesselImageDocument** out);
int tessel_read_thunderscan_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out);

// Kind 1 writes one-bit bitmap documents; kinds 4 (16 grey levels) and 5
// (32) write greyscale and multichannel plane 0 as a kind-5 file. The
// dispatch offers kind 1 only.
int tessel_thunderscan_document_can_write(const TesselImageDocument* document, int kind);
uint64_t tessel_thunderscan_document_max_encoded_length(const TesselImageDocument* document, int kind);
int tessel_thunderscan_document_write_bytes(const TesselImageDocument* document, int kind, uint8_t* out,
                                            uint64_t capacity, uint64_t* written);
