/*
 * Composes curve maps into an RGB table, smooths a curve, and runs small operations over byte
 * arrays. Fill, map, swap, maximum, minimum, compare and bounds check their arguments and pass the
 * run to the kernels that tessel_plane_kernels and tessel_byte_kernels return; the histogram,
 * strided copy and ramp loop here. The functions that return a TesselError test their arguments
 * before the first write, so a refused call leaves the caller's buffers as they were. No state is
 * kept here between calls.
 */
#include "raster/colour/lut.h"

#include <cstring>

#include "raster/colour/byte_kernels.h"
#include "raster/document/plane_kernels.h"

// ---------------------------------------------------------------------------
// Arbitrary maps
// ---------------------------------------------------------------------------

TesselArbitraryMaps* tessel_arbitrary_maps_identity(TesselArbitraryMaps* maps) {
  if (!maps) return maps;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    maps->master[i] = v;
    maps->red[i] = v;
    maps->green[i] = v;
    maps->blue[i] = v;
  }
  return maps;
}

TesselError tessel_arbitrary_make_rgb_lut(const TesselArbitraryMaps* maps, TesselRGBLookUpTable* table) {
  if (!maps || !table) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int i = 0; i < 256; ++i) {
    // The master output is the index into the colour curves, so the order matters: with master[10]
    // = 20 and red[20] = 35, red[10] of the table becomes 35.
    const std::uint8_t m = maps->master[i];
    table->red[i] = maps->red[m];
    table->green[i] = maps->green[m];
    table->blue[i] = maps->blue[m];
  }
  return TESSEL_OK;
}

namespace {

// Sample k of a curve extended beyond 0..255: wrapped, or reflected through
// the end points (so a straight line stays straight).
std::int64_t extended_sample(const std::uint8_t* curve, std::int64_t k, bool wrap) {
  // The remainder of a negative number is negative or zero in C++, hence the added 256 and second
  // remainder: k = -3 gives -3, then 253.
  if (wrap) return curve[((k % 256) + 256) % 256];
  // With curve[0] = 10 and curve[2] = 14, k = -2 gives 20 - 14 = 6, which continues the slope. The
  // result may be negative or above 255, so it is not narrowed to a byte here.
  if (k < 0) return 2 * static_cast<std::int64_t>(curve[0]) - curve[-k];
  // The index is 510 - k: k = 257 reads curve[253].
  if (k > 255) return 2 * static_cast<std::int64_t>(curve[255]) - curve[255 - (k - 255)];
  return curve[k];
}

}  // namespace

TesselError tessel_arbitrary_smooth_lut(std::uint8_t* curve, std::int32_t size, std::int32_t radius,
                                        std::int32_t passes, std::int32_t wrap) {
  // The unsigned cast turns a negative radius into a huge one, so one comparison rejects both
  // ends. The limit of 255 also keeps the reflected index of extended_sample inside the curve.
  if (!curve || size != 256 || static_cast<std::uint32_t>(radius) > 255 || passes < 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (radius == 0 || passes == 0) return TESSEL_OK;
  const bool wraps = wrap != 0;
  const std::int64_t r = radius;
  const std::int64_t w = 2 * r + 1;
  // Adding r, half of w rounded down, rounds to nearest: for r = 1 and a sum of 5, (5 + 1) / 3 is
  // 2, while the wrapped form gives 5 / 3 = 1.
  const std::int64_t bias = wraps ? 0 : r;
  // Results collect here because the sliding sum still needs the old entries behind j; writing
  // straight into the curve would mix filtered values into the window.
  std::uint8_t next[256];
  for (std::int32_t pass = 0; pass < passes; ++pass) {
    std::int64_t sum = 0;
    // The full window is summed once, for entry 0. Without wrap its reflected pairs cancel to w *
    // curve[0], so the first entry survives each pass, and the last does likewise.
    for (std::int64_t k = -r; k <= r; ++k) sum += extended_sample(curve, k, wraps);
    for (std::int64_t j = 0; j < 256; ++j) {
      std::int64_t v = (sum + bias) / w;
      // The window sums stay within 0..255 * w; the clamp only guards the byte.
      v = v < 0 ? 0 : (v > 255 ? 255 : v);
      next[j] = static_cast<std::uint8_t>(v);
      // Moves the window from j to j + 1 by adding the entry that comes in and removing the one
      // that drops out, so the cost of a pass after the first sum does not grow with the radius.
      if (j < 255) sum += extended_sample(curve, j + 1 + r, wraps) - extended_sample(curve, j - r, wraps);
    }
    std::memcpy(curve, next, sizeof next);
  }
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Byte kernels
// ---------------------------------------------------------------------------

TesselError tessel_do_set_bytes_u8(std::uint8_t* bytes, std::int32_t count, std::int32_t value) {
  if (count < 0 || (!bytes && count > 0)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The value keeps its low 8 bits: 300 fills with 44.
  if (count > 0) tessel_plane_kernels()->fill(bytes, static_cast<std::uint8_t>(value), static_cast<std::size_t>(count));
  return TESSEL_OK;
}

TesselError tessel_do_map_bytes_u8(std::uint8_t* bytes, std::int32_t count, const std::uint8_t* table) {
  if (count < 0 || (count > 0 && (!bytes || !table))) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (count > 0) tessel_byte_kernels()->map(bytes, static_cast<std::size_t>(count), table);
  return TESSEL_OK;
}

TesselError tessel_do_hist_bytes_u8(const std::uint8_t* bytes, const std::uint8_t* mask, std::int32_t count,
                                    std::int32_t* histogram) {
  // The histogram is required even for a count of 0, unlike the byte pointer.
  if (count < 0 || !histogram || (!bytes && count > 0)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (mask) {
    for (std::int32_t i = 0; i < count; ++i) {
      // The mask is a yes or no test, not a weight: 127 counts nothing and 128 counts one whole
      // pixel.
      if (mask[i] >= 128) ++histogram[bytes[i]];
    }
  } else {
    for (std::int32_t i = 0; i < count; ++i) ++histogram[bytes[i]];
  }
  return TESSEL_OK;
}

TesselError tessel_do_swap_bytes_u8(std::uint8_t* a, std::uint8_t* b, std::int32_t count) {
  if (count < 0 || (count > 0 && (!a || !b))) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (count > 0) tessel_byte_kernels()->swap(a, b, static_cast<std::size_t>(count));
  return TESSEL_OK;
}

TesselError tessel_do_max_bytes_u8(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                                   std::int32_t count) {
  if (count < 0 || (count > 0 && (!a || !b || !out))) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (count > 0) tessel_byte_kernels()->max(a, b, out, static_cast<std::size_t>(count));
  return TESSEL_OK;
}

TesselError tessel_do_min_bytes_u8(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                                   std::int32_t count) {
  if (count < 0 || (count > 0 && (!a || !b || !out))) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (count > 0) tessel_byte_kernels()->min(a, b, out, static_cast<std::size_t>(count));
  return TESSEL_OK;
}

TesselError tessel_equal_bytes_u8(const std::uint8_t* a, const std::uint8_t* b, std::int32_t count,
                                  std::uint8_t* out_equal) {
  // out_equal is written for an empty run too, so it may not be null even then.
  if (count < 0 || !out_equal || (count > 0 && (!a || !b))) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out_equal = count == 0 ? 1 : static_cast<std::uint8_t>(tessel_byte_kernels()->equal(a, b, static_cast<std::size_t>(count)));
  return TESSEL_OK;
}

TesselError tessel_do_find_bounds_u8(const std::uint8_t* bytes, std::int32_t count, std::int32_t* out_first,
                                     std::int32_t* out_last, std::uint8_t* out_found) {
  if (count < 0 || !out_first || !out_last || !out_found || (!bytes && count > 0)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The kernel reports into locals, and the caller's indices are assigned after a hit, which is
  // what leaves them alone when nothing is found.
  std::size_t first = 0, last = 0;
  if (count > 0 && tessel_byte_kernels()->find_bounds(bytes, static_cast<std::size_t>(count), &first, &last)) {
    *out_first = static_cast<std::int32_t>(first);
    *out_last = static_cast<std::int32_t>(last);
    *out_found = 1;
  } else {
    *out_found = 0;
  }
  return TESSEL_OK;
}

TesselError tessel_do_step_copy_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count,
                                         std::int32_t source_step, std::int32_t destination_step) {
  if (count < 0 || (count > 0 && (!source || !destination))) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t k = 0; k < count; ++k) {
    // Widening k before the multiplication keeps large offsets out of 32-bit overflow. A negative
    // step walks backwards from the pointer given, and a source step of 0 repeats one byte.
    destination[static_cast<std::ptrdiff_t>(k) * destination_step] = source[static_cast<std::ptrdiff_t>(k) * source_step];
  }
  return TESSEL_OK;
}

TesselError tessel_make_ramp_u8(std::uint8_t* table, std::int32_t top) {
  // A negative top becomes a large unsigned number and fails the range test below.
  const auto t = static_cast<std::uint32_t>(top);
  if (!table || t > 255) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Adding 127 rounds to nearest: for top = 100, i = 128 gives 12927 / 255 = 50. For top = 255 the
  // table is the identity.
  for (std::uint32_t i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>((i * t + 127) / 255);
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Sort comparators
// ---------------------------------------------------------------------------

int tessel_compare_words_i16(const void* a, const void* b) {
  // Copying the bytes out lets the elements sit at any alignment; they are read in the machine's
  // own byte order.
  std::int16_t x = 0, y = 0;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x < y ? -1 : (x > y ? 1 : 0);
}

int tessel_compare_unsigned_longs_be_u32(const void* a, const void* b) {
  const auto* p = static_cast<const std::uint8_t*>(a);
  const auto* q = static_cast<const std::uint8_t*>(b);
  // Building the value from bytes gives the same order on any machine. The leading bytes are
  // widened to unsigned first, so a top byte of 128 or more does not shift into a sign bit.
  const std::uint32_t x = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  const std::uint32_t y = (std::uint32_t{q[0]} << 24) | (std::uint32_t{q[1]} << 16) | (std::uint32_t{q[2]} << 8) | q[3];
  return x < y ? -1 : (x > y ? 1 : 0);
}
