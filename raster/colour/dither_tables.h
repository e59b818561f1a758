#pragma once
// Pixels for the historical formats, which store 1, 2, 4, 8, 16 or 32 bits a
// pixel with a colour table of their own: tessel_dither_tables_comp_tables
// looks at the document and the requested output and chooses a method with
// its tables (per-value maps, threshold matrix, level tables, output colour
// table); tessel_dither_tables_dither_rect writes any rectangle of the
// document, optionally scaled by a whole factor, as packed rows of whole
// 16-bit words (1 to 8 bits) or plain 16- and 32-bit pixels.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselImageDocument;

struct TesselDitherTables {
  std::int32_t kind;  // method 0..8
  std::uint8_t depth_flag;
  std::uint8_t gray_requested;
  std::int32_t out_bits;
  std::int32_t depth;
  std::int32_t period;
  std::int32_t color_count;
  std::uint8_t maps[3][256];
  std::uint8_t thresholds[16][16];
  std::uint8_t level_table[511];
  std::uint8_t green_steps[511];
  std::uint8_t blue_steps[511];
  std::uint8_t palette[3][256];
};

struct TesselDitheredRectInfo {
  std::int32_t row_bytes;
  std::uint64_t buffer_size;
  std::int32_t color_count;
  std::uint8_t palette[768];
  std::uint8_t depth_flag;
  std::uint8_t gray_requested;
  std::int32_t out_bits;
  std::int32_t depth;
};

// options: the reduce-depth flag in the low byte, the threshold kind (0 none,
// 1 the 8 x 8 pattern) in the high 32 bits. channel -1: the colour composite.
TesselError tessel_dither_tables_comp_tables(TesselDitherTables* tables, const TesselImageDocument* doc,
                                             std::int32_t channel, int gray, int four_bit_gray,
                                             std::int32_t out_bits, std::int32_t depth, int reduce_bits,
                                             std::uint64_t options);
std::int32_t tessel_dither_tables_comp_row_bytes(const TesselDitherTables* tables, std::int32_t width);
std::uint64_t tessel_dither_tables_buffer_size(const TesselDitherTables* tables, TesselPoint top_left,
                                               TesselPoint bottom_right);
// scale >= 1 repeats every source pixel scale times; scale <= -1 takes every -scale-th one.
TesselError tessel_dither_tables_dither_rect(const TesselDitherTables* tables, const TesselImageDocument* doc,
                                             std::int32_t channel, std::int32_t scale, TesselPoint top_left,
                                             TesselPoint bottom_right, std::uint8_t* buffer, std::uint64_t size);
// threshold_and_scale: the threshold kind in the low 32 bits, the scale in the high 32 bits.
TesselError tessel_image_document_copy_dithered_rect(const TesselImageDocument* doc, std::int32_t channel, int gray,
                                                     int four_bit_gray, std::int32_t out_bits, std::int32_t depth,
                                                     int reduce_bits, int reduce_depth,
                                                     std::uint64_t threshold_and_scale, TesselPoint top_left,
                                                     TesselPoint bottom_right, std::uint8_t* buffer,
                                                     std::uint64_t size, TesselDitheredRectInfo* info);

int tessel_image_document_rgb_planes_usable(const TesselImageDocument* doc);
int tessel_image_document_channel_usable(const TesselImageDocument* doc, std::int32_t channel);
int tessel_image_document_gray_channel_usable(const TesselImageDocument* doc, std::int32_t channel);
int tessel_scaled_rect_fits_document(const TesselImageDocument* doc, std::int32_t scale, TesselPoint top_left,
                                     TesselPoint bottom_right);
