#pragma once
// IFF interleaved bitmaps (FORM ILBM): indexed images of 1 to 8 planes,
// raw or ByteRun1 rows, 6-plane hold-and-modify images expanded to RGB; and
// single-image files written from bitmap, greyscale, indexed and
// multichannel documents.
#include <cstdint>

struct TesselImageDocument;

// 0; -1 null argument; -3 no FORM ILBM, a malformed BMHD or CMAP, a missing
// BODY, BMHD or CMAP; -4 a chunk larger than the file or a short body; -2.
int tessel_read_iff_document(const char* path, TesselImageDocument** out);
int tessel_read_iff_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out);

int tessel_iff_document_can_write_with_depth(const TesselImageDocument* document, int planes);
int tessel_iff_document_can_write(const TesselImageDocument* document);
uint64_t tessel_iff_document_max_encoded_length_with_depth(const TesselImageDocument* document, int planes);
uint64_t tessel_iff_document_max_encoded_length(const TesselImageDocument* document);
int tessel_iff_document_write_bytes_with_depth(const TesselImageDocument* document, int planes, uint8_t* out,
                                               uint64_t capacity, uint64_t* written);
int tessel_iff_document_write_bytes(const TesselImageDocument* document, uint8_t* out, uint64_t capacity,
                                    uint64_t* written);
