/*
 * Builds 256-entry lookup tables for a levels adjustment from four bands of black, white, output
 * range and gamma settings. Each band is validated and turned into its own table, using a gamma
 * curve where the gamma is not 100. The first band's table is then chained in front of the other
 * three, which gives one table each for red, green and blue.
 */
#include "raster/colour/levels.h"

#include <cmath>
#include <cstring>

namespace {

// Rounds half away from zero, then truncates.
std::int64_t round_away(double v) { return static_cast<std::int64_t>(v < 0 ? v - 0.5 : v + 0.5); }

std::uint8_t clamp_byte(std::int64_t v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

std::int64_t shr16_round(std::int64_t v) { return tessel_core_asr_i64(v + 32768, 16); }

bool band_is_valid(const TesselLevelsBandValue& b) {
  // The unsigned cast also rejects negative levels. Testing the black level first keeps the + 2
  // below from overflowing and the divisor in band_table at 2 or more.
  if (static_cast<std::uint32_t>(b.blackLevel) > 253) return false;
  if (b.whiteLevel < b.blackLevel + 2 || b.whiteLevel > 255) return false;
  if (b.grayLevel <= b.blackLevel || b.grayLevel >= b.whiteLevel) return false;
  if (static_cast<std::uint32_t>(b.lowLevel) > 255) return false;
  if (b.highLevel < b.lowLevel || b.highLevel > 255) return false;
  return b.gamma >= 10 && b.gamma <= 9999;
}

void band_table(const TesselLevelsBandValue& band, std::uint8_t* out) {
  const std::int32_t b = band.blackLevel, w = band.whiteLevel, lo = band.lowLevel, hi = band.highLevel;
  const std::int32_t d = w - b;
  for (std::int32_t x = 0; x < b; ++x) out[x] = static_cast<std::uint8_t>(lo);
  for (std::int32_t x = w + 1; x < 256; ++x) out[x] = static_cast<std::uint8_t>(hi);
  if (band.gamma == 100 || lo == hi) {
    // Adding d / 2 rounds to nearest: black 50, white 150 and output 0..255 turn 100 into (255 *
    // 50 + 50) / 100 = 128.
    for (std::int32_t x = b; x <= w; ++x) out[x] = clamp_byte(lo + ((hi - lo) * (x - b) + d / 2) / d);
    return;
  }
  std::uint8_t g[256];
  tessel_make_gamma_table_u8(g, band.gamma);
  for (std::int32_t x = b; x <= w; ++x) {
    // Stretches the input range to 0..255 to index the gamma table. The ends give 0 and 255, so
    // black and white still land exactly on the output limits.
    const std::int32_t k = (255 * (x - b) + d / 2) / d;
    out[x] = clamp_byte(lo + ((hi - lo) * g[k] + 127) / 255);
  }
}

}  // namespace

TesselLevelsBandValue* tessel_levels_band_default(TesselLevelsBandValue* band) {
  if (band) *band = TesselLevelsBandValue{0, 128, 255, 0, 255, 100};
  return band;
}

// Gamma must be positive; band_is_valid ensures at least 10. Above 100 the exponent falls below 1
// and midtones brighten: gamma 200 turns 64 into 128.
void tessel_make_gamma_table_u8(std::uint8_t* table, std::int32_t gamma) {
  const double p = 100.0 / gamma;
  table[0] = 0;
  table[255] = 255;
  for (int i = 1; i < 255; ++i) table[i] = clamp_byte(round_away(255.0 * std::pow(i / 255.0, p)));
  if (gamma < 101) return;
  // The power curve starts with an unbounded slope; a Hermite cubic from
  // (0, 0) with slope 2^(1/p) to (n, G[n]) with the curve's own slope there
  // takes its place below n.
  const std::int64_t n = round_away(255.0 * std::pow(2.0, 1.0 + 1.0 / (p * (p - 1.0))));
  // Gammas just above 100 or very large give an n too small to hold a segment, so the plain power
  // curve stays.
  if (n < 2 || n > 255) return;
  const std::int64_t c = table[n];
  const std::int64_t big_d = n * static_cast<std::int64_t>(65536.0 * std::pow(2.0, 1.0 / p) + 0.5);
  const std::int64_t big_e = n * round_away(65536.0 * p * static_cast<double>(c) / static_cast<double>(n));
  // The weights h and l are the 16.16 distances to the two ends. For gamma 200, n is 32 and c is
  // 90, so k = 16 gives 16.0 from the start slope plus 39.375 from the end terms, or 55 where the
  // power curve had 64.
  for (std::int64_t k = 1; k < n; ++k) {
    const std::int64_t h = static_cast<std::int64_t>((static_cast<std::uint64_t>(n - k) * 65536u +
                                                       static_cast<std::uint64_t>(n / 2)) / static_cast<std::uint64_t>(n));
    const std::int64_t l = static_cast<std::int64_t>((static_cast<std::uint64_t>(k) * 65536u +
                                                       static_cast<std::uint64_t>(n / 2)) / static_cast<std::uint64_t>(n));
    const std::int64_t x = shr16_round(shr16_round(h * h) * shr16_round(big_d * l));
    const std::int64_t y = shr16_round(((h - l + 131072) * c - shr16_round(big_e * h)) * shr16_round(l * l));
    table[k] = clamp_byte(shr16_round(x + y));
  }
}

// All four bands are checked before anything is written, so a rejected call leaves the table
// unchanged. Bands after the fourth are ignored.
TesselError tessel_levels_make_rgb_lut(const TesselLevelsBandValue* bands, std::int32_t count,
                                       TesselRGBLookUpTable* table) {
  if (!bands || !table || count < 4) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int i = 0; i < 4; ++i) {
    if (!band_is_valid(bands[i])) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::uint8_t t[4][256];
  for (int i = 0; i < 4; ++i) band_table(bands[i], t[i]);
  for (int j = 0; j < 256; ++j) {
    const std::uint8_t m = t[0][j];
    // The first band runs first and its output indexes the channel's own table; swapping the two
    // would change the result whenever the curves differ.
    table->red[j] = t[1][m];
    table->green[j] = t[2][m];
    table->blue[j] = t[3][m];
  }
  return TESSEL_OK;
}
