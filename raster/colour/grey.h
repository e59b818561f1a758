#pragma once
// The engine's one definition of grey: a rounded 30/59/11 percent weighting of
// red, green and blue, as a single-pixel function and as a 768-byte table of
// three 256-byte parts R, G, B with R[v] + G[v] + B[v] = v exactly (so a
// neutral pixel keeps its value and the grey of (r, g, b) is R[r] + G[g] +
// B[b]), two row kernels on such tables, and the mappings between 8-bit and
// 12-bit levels through density tables.
#include <cstdint>

inline constexpr int TESSEL_GRAY_LUT_BYTES = 768;

std::uint8_t tessel_convert_to_gray_u8(std::uint8_t r, std::uint8_t g, std::uint8_t b);
std::uint8_t tessel_convert_to_gray(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Fills the 768-byte grey table; returns the same pointer (null unchanged).
std::uint8_t* tessel_init_gray_lut(std::uint8_t* table);

// destination[i] = red_table[red_source[i]] + green_table[green_source[i]] +
// blue_table[blue_source[i]] modulo 256. Nothing for a null pointer or count < 1.
void tessel_do_make_monochrome_u8(const std::uint8_t* red_source, const std::uint8_t* red_table,
                                  const std::uint8_t* green_source, const std::uint8_t* green_table,
                                  const std::uint8_t* blue_source, const std::uint8_t* blue_table,
                                  std::uint8_t* destination, std::int32_t count);
// g = (R[plane0] + G[plane1] + B[plane2]) mod 256 through the grey table, then
// destination = plane3 * g / 255 rounded ((plane3 * g * 257 + 32639) >> 16).
void tessel_do_cmyk_to_gray_u8(const std::uint8_t* plane0, const std::uint8_t* plane1, const std::uint8_t* plane2,
                               const std::uint8_t* plane3, std::uint8_t* destination,
                               const std::uint8_t* grey_table, std::int32_t count);

// An 8-bit level to the 12-bit level (0..4096) whose density is
// exponent_percent / 100 times that of the level, and back.
std::uint32_t tessel_map_8_to_12_bit(std::uint32_t level, std::uint32_t exponent_percent);
std::uint32_t tessel_map_12_to_8_bit(std::uint32_t level, std::uint32_t exponent_percent);

// The density tables (65536 / 13 units per halving of the level), exposed for tests.
const std::uint16_t* tessel_density_table_8();   // 256 entries
const std::uint16_t* tessel_density_table_12();  // 4097 entries
