#pragma once
// Pixar picture files: a 512-byte little-endian header, a table of tile
// pointers and tiles of interleaved 8- or 12-bit pixels, dumped or run-length
// encoded. The writer produces one dumped 8-bit tile covering the image.
#include <cstdint>

struct TesselByteCursor;
struct TesselImageDocument;

// 0; -1 null argument; -3 not a Pixar file, header values out of range, an
// unknown storage kind or packet operation; -4 short or damaged data; -2 no
// memory; the file reader's and creation's errors.
int tessel_read_pixar_document(const char* path, TesselImageDocument** out);
int tessel_read_pixar_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out);

// Decodes one tile row of an encoded tile (row_size bytes) with samples of
// sample_size bytes, pixels of pixel_size bytes and packets that never cross
// a block of block_size bytes. 0; -1 bad arguments; -3 a packet operation
// above 4; -4 short data or a packet that overruns the row.
int tessel_pixar_decode_row(TesselByteCursor* cursor, uint8_t* row, uint64_t row_size, int sample_size,
                            int pixel_size, uint64_t block_size);

// Greyscale and multichannel write one channel, RGB three or four.
int tessel_pixar_document_can_write(const TesselImageDocument* document);
uint64_t tessel_pixar_document_max_encoded_length(const TesselImageDocument* document);
int tessel_pixar_document_write_bytes(const TesselImageDocument* document, uint8_t* out, uint64_t capacity,
                                      uint64_t* written);
