#pragma once
// QuickDraw PICT pictures: the pixel content of version 1 and 2 pictures
// (bitmaps, indexed pixel maps, 16- and 32-bit direct pixel maps) read into a
// document, and documents written as pictures (version 1 for one-bit images
// at 72 pixels per inch, version 2 otherwise).
#include <cstdint>

struct TesselByteCursor;
struct TesselFormatWriter;
struct TesselImageDocument;

struct TesselPictRect {
  int32_t top, left, bottom, right;
};

// ---- reading. 0; -1 null arguments or fewer than 10 bytes; -3 an opcode,
// frame, pixel layout or rectangle this reader does not take, or a picture
// without pixels; -4 short data; -2 no memory. out is null on failure.

int tessel_read_pict_document(const char* path, TesselImageDocument** out);
int tessel_read_pict_document_from_bytes(const uint8_t* data, uint64_t size, int has_file_header,
                                         TesselImageDocument** out);
// The first "PICT" resource among the ids 256, 1000, 5000, 0, 1 and 128 of
// the file's resource fork; -3 when there is none.
int tessel_read_pict_resource_document(const char* path, TesselImageDocument** out);
int tessel_parse_pict_bytes(const uint8_t* data, uint64_t size, uint64_t start, TesselImageDocument** out);

int tessel_pict_read_rect(TesselByteCursor* cursor, TesselPictRect* out);
// Creates the document on first use; later calls must ask for the same
// depth, channels and mode (else -3).
int tessel_pict_ensure_document(TesselImageDocument** document, int32_t rows, int32_t cols, int32_t depth,
                                int32_t channels, int32_t mode);
// The 16-bit PackBits variant: count words into out.
int tessel_pict_unpack_words(TesselByteCursor* cursor, uint16_t* out, uint64_t count);

// ---- writing, at 1, 2, 4 or 8 bits through a colour table or 16 or 32 bits
// direct, the pixels made by the dither tables. By default bitmaps write
// 1-bit pixels, greyscale and multichannel documents 8 bits, indexed ones
// the fewest bits that hold their colours, RGB 32-bit direct pixels (with
// a fourth plane as a fourth component).

int tessel_pict_default_depth(const TesselImageDocument* document, int32_t* out_depth);
int tessel_pict_document_can_write_with_depth(const TesselImageDocument* document, int32_t depth);
int tessel_pict_document_can_write(const TesselImageDocument* document);
uint64_t tessel_pict_document_max_encoded_length_with_depth(const TesselImageDocument* document, int32_t depth,
                                                            int has_file_header);
uint64_t tessel_pict_document_max_encoded_length(const TesselImageDocument* document, int has_file_header);
int tessel_pict_document_write_bytes_with_depth(const TesselImageDocument* document, int32_t depth,
                                                int has_file_header, uint8_t* out, uint64_t capacity,
                                                uint64_t* written);
int tessel_pict_document_write_bytes(const TesselImageDocument* document, int has_file_header, uint8_t* out,
                                     uint64_t capacity, uint64_t* written);
// One byte in version 1; otherwise a pad byte at an odd position, then a word.
int tessel_pict_put_opcode(TesselFormatWriter* writer, uint32_t opcode, int version1);

// ---- the document's picture as a resource fork: "PICT" with the caller's
// id and name, and for 8-bit pictures "COLR" and "clut" 999 with its colours.

uint64_t tessel_pict_resource_fork_max_encoded_length_with_depth_and_name(const TesselImageDocument* document,
                                                                          int32_t depth, int16_t id,
                                                                          const uint8_t* name, uint64_t name_length);
uint64_t tessel_pict_resource_fork_max_encoded_length_with_depth(const TesselImageDocument* document, int32_t depth,
                                                                 int16_t id);
uint64_t tessel_pict_resource_fork_max_encoded_length_with_name(const TesselImageDocument* document, int16_t id,
                                                                const uint8_t* name, uint64_t name_length);
uint64_t tessel_pict_resource_fork_max_encoded_length(const TesselImageDocument* document, int16_t id);
int tessel_pict_document_write_resource_fork_bytes_with_depth_and_name(const TesselImageDocument* document,
                                                                      int32_t depth, int16_t id, const uint8_t* name,
                                                                      uint64_t name_length, uint8_t* out,
                                                                      uint64_t capacity, uint64_t* written);
int tessel_pict_document_write_resource_fork_bytes_with_depth(const TesselImageDocument* document, int32_t depth,
                                                             int16_t id, uint8_t* out, uint64_t capacity,
                                                             uint64_t* written);
int tessel_pict_document_write_resource_fork_bytes_with_name(const TesselImageDocument* document, int16_t id,
                                                            const uint8_t* name, uint64_t name_length, uint8_t* out,
                                                            uint64_t capacity, uint64_t* written);
int tessel_pict_document_write_resource_fork_bytes(const TesselImageDocument* document, int16_t id, uint8_t* out,
                                                   uint64_t capacity, uint64_t* written);
