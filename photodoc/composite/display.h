#pragma once
// Display conversion of layer pixels: every document mode to premultiplied
// RGBA8, honouring the visible-channel mask.
#include <cstddef>
#include <cstdint>

#include "photodoc/layers.h"
#include "photodoc/planes.h"

namespace photodoc {

// The raster engine's CMYK display data, built once per process from its
// default separation set-up: the byte-to-linear table and the linear-to-byte
// curve that apply the black in linear light, the 16 x 16 x 16 CMY-to-RGB
// grid and the interpolation table of the colour correction.
struct CmykTables {
  std::uint16_t black_table[256] = {};
  std::uint8_t black_curve[4097] = {};
  std::uint8_t colour_correction[12288] = {};
  std::int8_t fm_table[9216] = {};
  bool ready = false;  // set only when every build step succeeded
};

// Fills the tables from the engine's default separation set-up. False, with
// `ready` clear, when the engine could not build it.
bool build_cmyk_tables(CmykTables& tables);
const CmykTables& cmyk_tables();

// CMYK rows (255 no ink, 0 full ink) to RGB rows; nothing below 1 pixel.
// Through the engine's colour correction and black replacement; without
// ready tables the inks are multiplied by the black.
void cmyk_rows_to_rgb(const std::uint8_t* c, const std::uint8_t* m, const std::uint8_t* y, const std::uint8_t* k,
                      std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::ptrdiff_t count);

// Writes rows × width premultiplied RGBA pixels of the layer, starting at
// layer row `first_row` and column `first_col`, into `out` (rows
// `out_row_bytes` apart). Bit i of `visible` shows channel i; -1 shows all.
void layer_to_rgba(const PixelLayer& layer, Mode mode, const std::uint8_t* colour_table, std::int32_t first_row,
                   std::int32_t first_col, std::int32_t width, std::int32_t rows, std::uint8_t* out,
                   std::size_t out_row_bytes, std::int32_t visible);

}  // namespace photodoc
