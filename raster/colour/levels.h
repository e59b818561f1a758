#pragma once
// Levels: four bands of input and output limits (a master band, then red,
// green and blue) turned into one RGB lookup table, and the gamma curve that
// shapes the mid-tones (shared with the colour-balance tables).
#include <cstdint>

#include "raster/colour/lut.h"
#include "raster/document/conventions.h"

struct TesselLevelsBandValue {
  std::int32_t blackLevel;  // 0..253: input mapped to lowLevel
  std::int32_t grayLevel;   // strictly between blackLevel and whiteLevel (validated only)
  std::int32_t whiteLevel;  // blackLevel + 2 .. 255: input mapped to highLevel
  std::int32_t lowLevel;    // 0..255
  std::int32_t highLevel;   // lowLevel .. 255
  std::int32_t gamma;       // hundredths, 10..9999
};

static_assert(sizeof(TesselLevelsBandValue) == 24);

// 0, 128, 255, 0, 255, 100; returns the same pointer (null unchanged).
TesselLevelsBandValue* tessel_levels_band_default(TesselLevelsBandValue* band);
// Builds the table from bands 0..3 (count at least 4; further bands are
// ignored). On -1 the table is not written.
TesselError tessel_levels_make_rgb_lut(const TesselLevelsBandValue* bands, std::int32_t count,
                                       TesselRGBLookUpTable* table);
// The 256-byte gamma curve for gamma in hundredths (at least 1): a power curve,
// whose steep start is replaced by a matching cubic for gammas above 1.00.
void tessel_make_gamma_table_u8(std::uint8_t* table, std::int32_t gamma);
