#pragma once
// Scitex CT continuous-tone files: a 2048-byte header whose numbers are
// fixed-width decimal text, then line-interleaved 8-bit channel rows, each
// padded to an even length.
#include <cstdint>

struct TesselImageDocument;

// 0; -1 null argument; -3 a file below 2048 bytes or a header rule broken; -4
// pixel data that ends early; the file reader's and creation's errors.
int tessel_read_scitex_document(const char* path, TesselImageDocument** out);
int tessel_read_scitex_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out);

// Greyscale and multichannel documents write one channel, CMYK four.
int tessel_scitex_document_can_write(const TesselImageDocument* document);
uint64_t tessel_scitex_document_max_encoded_length(const TesselImageDocument* document);
// name: the first 80 bytes go into the name field (null: none).
int tessel_scitex_document_write_bytes(const TesselImageDocument* document, const char* name, uint8_t* out,
                                       uint64_t capacity, uint64_t* written);

// The header's 14-character real, "+.ddddddddE+ee": 0 or -1 for a value
// that cannot be written in that form (out must hold 14 bytes).
int tessel_scitex_format_real(double value, char* out);
