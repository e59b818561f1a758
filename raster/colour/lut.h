#pragma once
// Arbitrary-map (curves) tables and the small byte-array kernels the rest of
// the engine builds on: fill, map through a table, histogram, swap, maximum,
// minimum, compare, non-zero span, strided copy, linear ramp, and two sort
// comparators. Byte counts are signed 32-bit; a negative count is an invalid
// argument, and a count of 0 succeeds without touching any pointer unless
// stated.
#include <cstdint>

#include "raster/document/conventions.h"

// Four 256-byte curves, master first; entry i is the output for input i.
struct TesselArbitraryMaps {
  std::uint8_t master[256];
  std::uint8_t red[256];
  std::uint8_t green[256];
  std::uint8_t blue[256];
};

// Three 256-byte tables; entry i is the new value of an old value i.
struct TesselRGBLookUpTable {
  std::uint8_t red[256];
  std::uint8_t green[256];
  std::uint8_t blue[256];
};

static_assert(sizeof(TesselArbitraryMaps) == 1024);
static_assert(sizeof(TesselRGBLookUpTable) == 768);

// ---------------------------------------------------------------------------
// Arbitrary maps
// ---------------------------------------------------------------------------

// Sets all four curves to the identity; returns the same pointer (null unchanged).
TesselArbitraryMaps* tessel_arbitrary_maps_identity(TesselArbitraryMaps* maps);
// The master curve first, then each colour curve: R[i] = red[master[i]], ...
TesselError tessel_arbitrary_make_rgb_lut(const TesselArbitraryMaps* maps, TesselRGBLookUpTable* table);
// Box-filters one 256-byte curve in place, passes times, over a window of
// 2 * radius + 1 entries; without wrap the ends are reflected through the end
// points (straight lines stay straight) and the sum rounds to nearest, with
// wrap the indices wrap modulo 256 and the sum truncates.
TesselError tessel_arbitrary_smooth_lut(std::uint8_t* curve, std::int32_t size, std::int32_t radius,
                                        std::int32_t passes, std::int32_t wrap);

// ---------------------------------------------------------------------------
// Byte kernels
// ---------------------------------------------------------------------------

TesselError tessel_do_set_bytes_u8(std::uint8_t* bytes, std::int32_t count, std::int32_t value);
TesselError tessel_do_map_bytes_u8(std::uint8_t* bytes, std::int32_t count, const std::uint8_t* table);
// Counts bytes[i] where mask is null or mask[i] >= 128; the histogram (256
// counters) is not cleared first.
TesselError tessel_do_hist_bytes_u8(const std::uint8_t* bytes, const std::uint8_t* mask, std::int32_t count,
                                    std::int32_t* histogram);
TesselError tessel_do_swap_bytes_u8(std::uint8_t* a, std::uint8_t* b, std::int32_t count);
TesselError tessel_do_max_bytes_u8(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                                   std::int32_t count);
TesselError tessel_do_min_bytes_u8(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                                   std::int32_t count);
// out_equal = 1 when the runs are equal (count 0 too), 0 at the first difference.
TesselError tessel_equal_bytes_u8(const std::uint8_t* a, const std::uint8_t* b, std::int32_t count,
                                  std::uint8_t* out_equal);
// out_found = 1 and the first and last non-zero indices, or out_found = 0
// with the indices left as they were.
TesselError tessel_do_find_bounds_u8(const std::uint8_t* bytes, std::int32_t count, std::int32_t* out_first,
                                     std::int32_t* out_last, std::uint8_t* out_found);
// destination[k * destination_step] = source[k * source_step], k ascending.
TesselError tessel_do_step_copy_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count,
                                         std::int32_t source_step, std::int32_t destination_step);
// table[i] = (i * top + 127) / 255: a ramp from 0 to top (top taken as unsigned, at most 255).
TesselError tessel_make_ramp_u8(std::uint8_t* table, std::int32_t top);

// ---------------------------------------------------------------------------
// Sort comparators for qsort: -1, 0, 1
// ---------------------------------------------------------------------------

int tessel_compare_words_i16(const void* a, const void* b);
// Two 32-bit values stored most significant byte first, compared unsigned.
int tessel_compare_unsigned_longs_be_u32(const void* a, const void* b);
