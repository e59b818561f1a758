#pragma once
// MacPaint pages: 720 rows of 576 one-bit pixels (1 black), each row packed
// with PackBits after a 512-byte header the reader does not interpret.
#include <cstdint>

struct TesselImageDocument;

// 0 with a 720 x 576 bitmap document; -1 null argument; -3 a file of 512
// bytes or less; the file reader's or the PackBits decoder's error.
int tessel_read_macpaint_document(const char* path, TesselImageDocument** out);
int tessel_read_macpaint_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out);

// 1 for a valid one-bit bitmap of at most 720 rows and 576 columns.
int tessel_macpaint_document_can_write(const TesselImageDocument* document);
// 53072 (720 worst-case packed rows and the header); 0 when not writable.
uint64_t tessel_macpaint_document_max_encoded_length(const TesselImageDocument* document);
// centre non-zero places the image in the middle of the page, else at its
// top-left corner. -1 for bad arguments, a document that cannot be written or
// a capacity below the maximum length.
int tessel_macpaint_document_write_bytes(const TesselImageDocument* document, int centre, uint8_t* out,
                                         uint64_t capacity, uint64_t* written);
