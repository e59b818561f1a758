#pragma once
// The raster engine's own small TIFF reader and writer: the first image of a
// baseline file (bilevel, grey of 1 to 8 bits, palette, 8-bit RGB and CMYK;
// strips uncompressed, CCITT modified Huffman, LZW with or without the
// horizontal predictor, or PackBits; chunky or planar), and single-image
// files in either byte order, uncompressed or LZW.
#include <cstdint>

struct TesselImageDocument;

// The values of the first image file directory the reader uses.
struct TesselTiffDirectory {
  int32_t width;
  int32_t height;
  int32_t compression;
  int32_t photometric;
  int32_t samples_per_pixel;
  uint32_t rows_per_strip;
  int32_t planar_configuration;
  int32_t predictor;
  uint32_t* bits_per_sample;
  uint32_t bits_per_sample_count;
  uint32_t* strip_offsets;
  uint32_t strip_offset_count;
  uint32_t* strip_byte_counts;
  uint32_t strip_byte_count_count;
  uint32_t* color_map;
  uint32_t color_map_count;
};

void tessel_tiff_directory_init(TesselTiffDirectory* directory);
void tessel_tiff_directory_release(TesselTiffDirectory* directory);

// 0; -1 null argument; -3 not TIFF or a feature outside what is read; -4 a
// structure or strip outside the file or damaged data; -2 no memory.
int tessel_read_tiff_document(const char* path, TesselImageDocument** out);
int tessel_read_tiff_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out);

int tessel_tiff_read_directory(const uint8_t* file, uint64_t size, uint64_t offset, int big_endian,
                               TesselTiffDirectory* out);
// The values of one entry (type 3 SHORT or 4 LONG, count 1..1000000) as a new
// array; values longer than 4 bytes in all lie at the offset in the value
// field. -3 for another type or count, -4 outside the file, -2 no memory.
int tessel_tiff_read_u32_values(const uint8_t* file, uint64_t size, uint64_t value_field, int big_endian,
                                uint32_t type, uint32_t count, uint32_t** out);
int tessel_tiff_prepare_directory(TesselTiffDirectory* directory);
int tessel_tiff_document_layout(const TesselTiffDirectory* directory, int32_t* mode, int32_t* channels,
                                int32_t* depth, int32_t* bits);
// Fills exactly buffer_size bytes of strip rows. 0, -1, -3 (compression not
// 1, 2, 5 or 32773) or -4.
int tessel_tiff_decode_strip(const uint8_t* data, uint64_t length, int32_t compression, uint8_t* buffer,
                             uint64_t buffer_size, int32_t rows, int32_t row_bytes, int32_t width);
// TIFF LZW (codes most significant bit first, early change). 0 when exactly
// buffer_size bytes were produced.
int tessel_tiff_decode_lzw(const uint8_t* data, uint64_t length, uint8_t* buffer, uint64_t buffer_size);
// CCITT modified Huffman rows (T.4 one-dimensional, no end-of-line codes,
// each row starting on a byte); black bits set.
int tessel_tiff_decode_ccitt_mh(const uint8_t* data, uint64_t length, uint8_t* buffer, uint64_t buffer_size,
                                int32_t rows, int32_t row_bytes, int32_t width);

// ---- writing

int tessel_tiff_document_can_write(const TesselImageDocument* document);
// rows x row bytes of an uncompressed body; 0 when bit 0 of flags
// (compression) is set, for other modes, or on overflow.
uint64_t tessel_tiff_document_data_fork_byte_count(const TesselImageDocument* document, uint32_t flags);
uint64_t tessel_tiff_document_max_encoded_length(const TesselImageDocument* document, int lzw);
int tessel_tiff_document_write_bytes(const TesselImageDocument* document, int big_endian, int lzw, uint8_t* out,
                                     uint64_t capacity, uint64_t* written);
