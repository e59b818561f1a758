/*
 * Turns colour into grey, either one pixel at a time with a rounded weighting or by rows through a
 * table of three parts that are summed, and converts levels between 8 and 12 bits. The row
 * functions check their arguments and leave the loop to the byte kernels. The two level mappings
 * share one pair of density tables: a level becomes a density, the exponent scales it, and the
 * nearest entry of the other table gives the result.
 */
#include "raster/colour/grey.h"

#include <cmath>

#include "raster/colour/byte_kernels.h"

std::uint8_t tessel_convert_to_gray_u8(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // The weights add up to 100 and the 50 rounds to nearest, so the result never passes 255; (255,
  // 0, 0) gives 7700 / 100 = 77.
  return static_cast<std::uint8_t>((30u * r + 59u * g + 11u * b + 50u) / 100u);
}

std::uint8_t tessel_convert_to_gray(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return tessel_convert_to_gray_u8(r, g, b);
}

// Each level hands its one unit of grey to the part whose running remainder
// is largest (ties to red, then green), so the three parts add up exactly.
std::uint8_t* tessel_init_gray_lut(std::uint8_t* table) {
  if (!table) return table;
  // The remainders er, eg and eb add up to 0 after each level. Level 1 compares 30, 59 and 11, so
  // green gets the unit and keeps -41; level 2 compares 60, 18 and 22, so red gets it.
  std::int32_t nr = 0, ng = 0, nb = 0, er = 0, eg = 0, eb = 0;
  table[0] = table[256] = table[512] = 0;
  for (int v = 1; v < 256; ++v) {
    const std::int32_t a = er + 30, b = eg + 59, c = eb + 11;
    if (a >= b && a >= c) {
      ++nr;
      er = a - 100;
      eg = b;
      eb = c;
    } else if (b >= c) {
      ++ng;
      eg = b - 100;
      er = a;
      eb = c;
    } else {
      ++nb;
      eb = c - 100;
      er = a;
      eg = b;
    }
    table[v] = static_cast<std::uint8_t>(nr);
    table[256 + v] = static_cast<std::uint8_t>(ng);
    table[512 + v] = static_cast<std::uint8_t>(nb);
  }
  return table;
}

void tessel_do_make_monochrome_u8(const std::uint8_t* red_source, const std::uint8_t* red_table,
                                  const std::uint8_t* green_source, const std::uint8_t* green_table,
                                  const std::uint8_t* blue_source, const std::uint8_t* blue_table,
                                  std::uint8_t* destination, std::int32_t count) {
  // A negative count must stop here, because the cast to size_t below would turn it into a huge
  // length.
  if (!red_source || !red_table || !green_source || !green_table || !blue_source || !blue_table || !destination ||
      count < 1) {
    return;
  }
  tessel_byte_kernels()->monochrome(red_source, red_table, green_source, green_table, blue_source, blue_table,
                                    destination, static_cast<std::size_t>(count));
}

void tessel_do_cmyk_to_gray_u8(const std::uint8_t* plane0, const std::uint8_t* plane1, const std::uint8_t* plane2,
                               const std::uint8_t* plane3, std::uint8_t* destination,
                               const std::uint8_t* grey_table, std::int32_t count) {
  if (!plane0 || !plane1 || !plane2 || !plane3 || !destination || !grey_table || count < 1) return;
  tessel_byte_kernels()->cmyk_to_gray(plane0, plane1, plane2, plane3, destination, grey_table,
                                      static_cast<std::size_t>(count));
}

// ---------------------------------------------------------------------------
// Density tables and the 8/12-bit mappings
// ---------------------------------------------------------------------------

namespace {

struct DensityTables {
  std::uint16_t d8[256];
  std::uint16_t d12[4097];
  DensityTables() {
    d8[0] = 65535;
    for (int v = 1; v < 256; ++v) {
      // Densities fall from 56422 at level 1 to 0 at level 255; level 0 has no finite logarithm
      // and takes 65535. The factor 1.4 is absent from d12, so the mappings work with 140 instead
      // of 100.
      d8[v] = static_cast<std::uint16_t>(std::floor(1.4 * 65536.0 * std::log2(255.0 / v) / 13.0 + 0.5));
    }
    d12[0] = 65535;
    for (int v = 1; v <= 4096; ++v) {
      d12[v] = static_cast<std::uint16_t>(std::floor(65536.0 * std::log2(4096.0 / v) / 13.0 + 0.5));
    }
  }
};

const DensityTables& density() {
  static const DensityTables tables;  // read-only data, built once
  return tables;
}

}  // namespace

const std::uint16_t* tessel_density_table_8() { return density().d8; }
const std::uint16_t* tessel_density_table_12() { return density().d12; }

std::uint32_t tessel_map_8_to_12_bit(std::uint32_t level, std::uint32_t exponent_percent) {
  if (level == 0 || exponent_percent < 1) return 0;
  const DensityTables& t = density();
  // An 8-bit level above 255 has no density; it is read as 255.
  const std::uint32_t v = level > 255 ? 255 : level;
  // Level 128 at 100 percent has d8 = 7018, so x = 701870 and q = 5013, which is d12[2056]; the
  // result is 2056.
  const std::uint32_t x = exponent_percent * t.d8[v] + 70u;
  if ((x >> 18) > 34) return 0;
  if (x < 280) return 4096;
  const std::uint32_t q = x / 140;
  // 60495 is d12[1], so a very dense level that passed the test above ends at level 1, not 0.
  const std::uint32_t target = q < 60495 ? q : 60495;
  for (std::uint32_t i = 0; i < 4096; ++i) {
    // The table falls as i grows, so a pair of neighbours encloses the target; the nearer one wins
    // and a tie goes to i.
    if (t.d12[i] >= target && target >= t.d12[i + 1]) {
      return (target - t.d12[i + 1] < t.d12[i] - target) ? i + 1 : i;
    }
  }
  return 4096;
}

std::uint32_t tessel_map_12_to_8_bit(std::uint32_t level, std::uint32_t exponent_percent) {
  if (level == 0 || exponent_percent < 1) return 0;
  const DensityTables& t = density();
  // The product fits 32 bits even for density 65535. Level 2056 at 100 percent gives 5013 * 140 /
  // 100 = 7018, which is d8[128], so 128 comes back.
  const std::uint32_t x = static_cast<std::uint32_t>(t.d12[level > 4096 ? 4096 : level]) * 140u / exponent_percent;
  if (x > 63479) return 0;
  if (x < 21) return 255;
  const std::uint32_t target = x < 56422 ? x : 56422;
  for (std::uint32_t i = 1; i < 256; ++i) {
    if (t.d8[i - 1] >= target && target >= t.d8[i]) {
      return (t.d8[i - 1] - target > target - t.d8[i]) ? i : i - 1;
    }
  }
  return 255;
}
