#pragma once
// The variable-width LZW coder shared by GIF and TIFF.
//
// Compression writes the GIF flavour (codes least significant bit first, the
// width growing when the next code reaches 2^width) or the TIFF flavour
// (codes most significant bit first, "early change": the width grows one code
// sooner). Decoding here is the GIF flavour, straight into 8-bit rows.
#include <cstdint>

// 2n + 16, or 0 when n is 2^63 - 8 or more.
uint64_t tessel_lzw_max_encoded_length(uint64_t n);

// Compresses n bytes (each below 2^minimum_code_size). minimum_code_size
// 2..8; early_change and msb_first 0 or 1; capacity at least
// tessel_lzw_max_encoded_length(n). The output is zeroed over that bound
// first. 0 with written set, or -1.
int tessel_lzw_compress_bytes(const uint8_t* data, uint64_t n, int minimum_code_size, int early_change,
                              int msb_first, uint8_t* out, uint64_t capacity, uint64_t* written);

// A destination for decoded indices: rows of cols bytes, stride apart.
struct TesselLzwTarget {
  uint8_t* base;
  int64_t stride;
  int32_t rows;
  int32_t cols;
};

// Decodes one GIF image's code stream into the rectangle (top, left, height,
// width) of the target, rows in interlace order when interlaced. 0 once every
// pixel is decoded (the rest of the stream is not looked at); -1 for a bad
// minimum code size or null pointers; -4 for a stream that ends early, a bad
// code or a rectangle outside the target.
int tessel_lzw_decode_gif_into(const uint8_t* data, uint64_t length, int minimum_code_size,
                               const TesselLzwTarget& target, int32_t top, int32_t left, int32_t height,
                               int32_t width, bool interlaced);

// The file row of the k-th decoded row of an image of the given height in
// GIF interlace order (0, 8, 16, ..., 4, 12, ..., 2, 6, ..., 1, 3, ...).
int32_t tessel_gif_interlaced_row(int32_t k, int32_t height);
