#pragma once
// Targa images: reading colour-mapped, true-colour and greyscale images,
// uncompressed or run-length encoded, in any of the four pixel orders; writing
// uncompressed bottom-up images with the version-2 footer.
#include <cstdint>
#include <cstdio>

struct TesselImageDocument;

// 0; -1 for a null argument or a zero width or height; -3 for an image type,
// depth, colour-map type or entry size this reader does not take; -4 when the
// file cannot be opened or its data ends early; out is null on failure.
int tessel_read_targa_document(const char* path, TesselImageDocument** out);
// The same over an open stream positioned at the header (not closed here).
int tessel_read_targa_document_from_stream(std::FILE* stream, TesselImageDocument** out);

// 1 when the document can be written: modes 1, 2 and 7 write plane 0, mode 3
// writes three planes (and a fourth as alpha at 32 bits) at 16, 24 or 32 bits.
int tessel_targa_document_can_write(const TesselImageDocument* document, int bits);
// 0 when not writable or on overflow.
uint64_t tessel_targa_document_max_encoded_length(const TesselImageDocument* document, int bits);
int tessel_targa_document_write_bytes(const TesselImageDocument* document, int bits, uint8_t* out,
                                      uint64_t capacity, uint64_t* written);
