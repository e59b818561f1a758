#pragma once
// GIF images: reading (87a and 89a, every image block drawn onto one indexed
// screen, global and local colour tables, interlaced or sequential rows) and
// writing single-image GIF87a files from bitmap, greyscale, indexed and
// multichannel documents, and from RGB documents through the conversion to
// indexed colour (the exact palette when the colours fit, else an adaptive
// palette with error diffusion; 3 to 8 bits).
#include <cstdint>

struct TesselImageDocument;

// Reads a GIF file into a new 8-bit indexed document of the logical screen's
// size. -3 when the file is not a GIF (or holds no image), -4 when it is
// damaged, -2 when memory runs out; out is null on every failure.
int tessel_read_gif_document(const char* path, TesselImageDocument** out);
// The same over bytes already in memory.
int tessel_read_gif_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out);

// Decodes one image's LZW stream into plane 0 of the document at the
// rectangle (top, left, height, width).
int tessel_gif_decode_lzw(const uint8_t* data, uint64_t length, int minimum_code_size, TesselImageDocument* document,
                          int32_t top, int32_t left, int32_t height, int32_t width, int interlaced);

// Palette indices (rows x cols bytes, a new block the caller frees) and the
// colours they stand for, of a bitmap, greyscale, indexed or multichannel
// document at 1 to 8 bits: the colour reduction the palette writers share.
// -3 when an indexed document's colours need more bits.
int tessel_document_palette_indices(const TesselImageDocument* document, int bits, uint8_t** indices,
                                    uint8_t palette[3][256]);

int tessel_gif_document_can_write_with_depth(const TesselImageDocument* document, int bits);
int tessel_gif_document_can_write(const TesselImageDocument* document);
// 0 when the document cannot be written.
uint64_t tessel_gif_document_max_encoded_length_with_depth(const TesselImageDocument* document, int bits);
uint64_t tessel_gif_document_max_encoded_length(const TesselImageDocument* document);
// Writes a GIF87a file into out. written is 0 first, the file size on success.
// -1 for bad arguments or a document that cannot be written; -3 when the
// document's colours cannot be given in the requested bits; -2 for no memory.
int tessel_gif_document_write_bytes_with_depth(const TesselImageDocument* document, int bits, uint8_t* out,
                                               uint64_t capacity, uint64_t* written);
int tessel_gif_document_write_bytes(const TesselImageDocument* document, uint8_t* out, uint64_t capacity,
                                    uint64_t* written);
