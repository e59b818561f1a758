/*
 * Prepares the 8-bit masks used in painting and blends pixels through them: pen pressure becomes a
 * level, tip masks are scaled, texture noise is made, and pixels are moved toward an erase value
 * or a snapshot. The functions keep no state between calls; what must last, such as the noise seed
 * or the remaining coverage, lives in the caller's buffers. Erase and restore pick a kernel table
 * for the CPU and drop to the scalar one for rows whose buffers overlap. Coverage is first built
 * from the selection, then used up in place as tessel_draw_alpha_mask_u8 limits each tip mask by
 * it.
 */
#include "raster/paint/paint_masks.h"

#include <cstring>

#include "raster/colour/lut.h"
#include "raster/document/simd.h"
#include "raster/document/vmarray.h"
#include "raster/paint/paint_internal.h"

#if TESSEL_HAVE_X86_KERNELS
#include <immintrin.h>
#endif

using namespace tessel_paint;

namespace {

// Weights are 256 - a and a, so the division is a shift: x 100, a 128, v 200 gives 38528 >> 8 =
// 150. The 255 case has to be separate, since the formula would leave 1/256 of x: x 0 and v 255
// would give 254. At a 0 the formula already returns x.
inline std::uint8_t blend_toward(std::uint32_t x, std::uint32_t a, std::uint32_t v) {
  if (a == 0) return static_cast<std::uint8_t>(x);
  if (a == 255) return static_cast<std::uint8_t>(v);
  return static_cast<std::uint8_t>(((256 - a) * x + a * v + 128) >> 8);
}

void erase_scalar(std::uint8_t* x, const std::uint8_t* alpha, std::uint8_t value, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) x[i] = blend_toward(x[i], alpha[i], value);
}
void restore_scalar(std::uint8_t* x, const std::uint8_t* alpha, const std::uint8_t* snapshot, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) x[i] = blend_toward(x[i], alpha[i], snapshot[i]);
}

// Serves as the base table and also as the fallback for overlapping rows, where bytes must be
// handled strictly one after another.
constexpr TesselEraseKernels kEraseScalar{erase_scalar, restore_scalar};

#if TESSEL_HAVE_X86_KERNELS

// (256 - a) x + a v + 128 stays below 2^16 for bytes, so 16-bit lanes hold it.
inline __m128i blend16(__m128i x, __m128i a, __m128i v) {
  const __m128i zero = _mm_setzero_si128(), k256 = _mm_set1_epi16(256), round = _mm_set1_epi16(128);
  __m128i r[2];
  for (int h = 0; h < 2; ++h) {
    const __m128i xw = h == 0 ? _mm_unpacklo_epi8(x, zero) : _mm_unpackhi_epi8(x, zero);
    const __m128i aw = h == 0 ? _mm_unpacklo_epi8(a, zero) : _mm_unpackhi_epi8(a, zero);
    const __m128i vw = h == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero);
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(k256, aw), xw), _mm_mullo_epi16(aw, vw)), round);
    // The sum can reach 65408, above the signed 16-bit range, so the shift must be the logical
    // one. The result is at most 255 and the unsigned pack below never has to clamp it.
    r[h] = _mm_srli_epi16(sum, 8);
  }
  const __m128i blended = _mm_packus_epi16(r[0], r[1]);
  // Lanes with alpha 255 take v itself, matching the scalar shortcut; alpha 0 needs no such mask
  // because the formula gives back x exactly.
  const __m128i full = _mm_cmpeq_epi8(a, _mm_set1_epi8(static_cast<char>(-1)));
  return _mm_or_si128(_mm_and_si128(full, v), _mm_andnot_si128(full, blended));
}

void erase_sse2(std::uint8_t* x, const std::uint8_t* alpha, std::uint8_t value, std::size_t n) {
  const __m128i v = _mm_set1_epi8(static_cast<char>(value));
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(x + i), blend16(xv, av, v));
  }
  // The remaining 0 to 15 bytes go through the scalar code, which gives the same values as the
  // blocks, so the result does not depend on where a row is split.
  erase_scalar(x + i, alpha + i, value, n - i);
}

void restore_sse2(std::uint8_t* x, const std::uint8_t* alpha, const std::uint8_t* snapshot, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(snapshot + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(x + i), blend16(xv, av, sv));
  }
  restore_scalar(x + i, alpha + i, snapshot + i, n - i);
}

constexpr TesselEraseKernels kEraseSse2{erase_sse2, restore_sse2};
// The same SSE2 table fills both slots after the scalar one, as no wider kernels exist here.
#define TESSEL_ERASE_TABLES &kEraseSse2, &kEraseSse2
#else
#define TESSEL_ERASE_TABLES nullptr, nullptr
#endif

// Tests whether two n-byte ranges are disjoint; ranges that merely touch count as apart. With n
// 16, addresses 100 and 116 pass while 100 and 108 do not. The comparison uses integers because
// ordering pointers into unrelated arrays is not defined.
bool apart(const void* a, const void* b, std::size_t n) {
  const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
  return pa >= pb + n || pb >= pa + n;
}

}  // namespace

const TesselEraseKernels* tessel_erase_kernels() {
  return tessel_simd_pick(&kEraseScalar, TESSEL_ERASE_TABLES, tessel_simd_level());
}
const TesselEraseKernels* tessel_erase_kernels_at(int level) {
  return tessel_simd_table_at(level, &kEraseScalar, TESSEL_ERASE_TABLES);
}

// The limits are compared as unsigned, so a negative minimum turns into a huge number and the
// sample is refused.
int tessel_pressure_using_tablet(const TesselPressureSample* sample) {
  if (!sample) return 0;
  return sample->device == 1 && (sample->flags & 0x80) && sample->max_pressure >= 2 &&
         static_cast<std::uint32_t>(sample->min_pressure) < static_cast<std::uint32_t>(sample->max_pressure);
}

TesselError tessel_pressure_read(const TesselPressureSample* sample, std::int32_t* level) {
  if (!sample || !level) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (!(sample->flags & 0x80) || sample->pressure < sample->min_pressure) {
    *level = 0;
    return TESSEL_OK;
  }
  std::int64_t l;
  if (sample->pressure >= sample->max_pressure) {
    l = 255;
  } else {
    // Here min <= pressure < max, so the divisor is at least 1. Adding 255 counts the step being
    // pressed: for limits 0 and 1024, pressure 511 gives 512 * 255 / 1024 = 127, and 1023 already
    // gives 255.
    l = (static_cast<std::int64_t>(sample->pressure - static_cast<std::int64_t>(sample->min_pressure)) * 255 + 255) /
        (static_cast<std::int64_t>(sample->max_pressure) - sample->min_pressure);
  }
  if (l < 1) {
    *level = static_cast<std::int32_t>(l);
  } else {
    // Squaring softens light pressure: 127 becomes 63 while 255 stays 255. A nonzero level is kept
    // at 1 or more, so 15, whose square divides to 0, still registers.
    const std::uint64_t q = static_cast<std::uint64_t>(l) * static_cast<std::uint64_t>(l) / 255u;
    *level = static_cast<std::int32_t>(q < 1 ? 1 : q);
  }
  return TESSEL_OK;
}

TesselError tessel_draw_apply_pressure_tip_mask_u8(std::uint8_t* mask, std::int32_t size, std::int32_t strength) {
  if (strength < 0 || strength > 100 || size < 0 || (size > 0 && !mask)) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint8_t ramp[256];
  // Percent becomes a byte level, rounded down: 50 gives 127.
  tessel_make_ramp_u8(ramp, strength * 255 / 100);
  if (size > 0) tessel_do_map_bytes_u8(mask, size, ramp);
  return TESSEL_OK;
}

TesselError tessel_draw_make_texture_noise_u8(std::uint8_t* buffer, std::int32_t size, std::uint32_t* seed) {
  if (size < 0 || !seed || (size > 0 && !buffer)) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint64_t s = *seed;
  for (std::int32_t i = 0; i < size; ++i) {
    // Zero would stay zero under the multiplication, so it is lifted to 1. The test sits inside
    // the loop because a seed equal to the modulus also reduces to 0 after one step.
    if (s <= 1) s = 1;
    // This is the Lehmer generator with modulus 2^31 - 1; 64 bits hold the product. Seed 1 yields
    // 16807 and then 282475249, whose low bytes are 167 and 241. Writing the state back lets the
    // next call continue the sequence.
    s = (s * 16807u) % 2147483647u;
    buffer[i] = static_cast<std::uint8_t>(s & 0xFF);
  }
  *seed = static_cast<std::uint32_t>(s);
  return TESSEL_OK;
}

TesselError tessel_draw_scramble_texture_u8(std::uint8_t* buffer, const std::uint8_t* random) {
  if (!buffer || !random) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Each step only exchanges two bytes, so the buffer keeps the same set of values in a new order.
  // Both arrays need 256 bytes; a byte index cannot leave that range, and j equal to 255 - i
  // changes nothing.
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t j = random[i];
    const std::uint8_t t = buffer[j];
    buffer[j] = buffer[255 - i];
    buffer[255 - i] = t;
  }
  return TESSEL_OK;
}

// Returns the smaller of the heaviest row sum and the heaviest column sum, in mask units. A full
// tip 1 column wide and 3 rows high has sums 255 and 765 and gives 255. Rows are packed without
// padding, and an empty mask gives 0.
TesselError tessel_draw_tip_cross_section_u8(const std::uint8_t* mask, std::int32_t columns, std::int32_t rows,
                                             std::int32_t* out) {
  if (columns < 0 || rows < 0 || !out || (columns > 0 && rows > 0 && !mask)) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::int64_t best_row = 0, best_col = 0;
  for (std::int32_t y = 0; y < rows; ++y) {
    std::int64_t s = 0;
    for (std::int32_t x = 0; x < columns; ++x) s += mask[static_cast<std::ptrdiff_t>(y) * columns + x];
    if (s > best_row) best_row = s;
  }
  for (std::int32_t x = 0; x < columns; ++x) {
    std::int64_t s = 0;
    for (std::int32_t y = 0; y < rows; ++y) s += mask[static_cast<std::ptrdiff_t>(y) * columns + x];
    if (s > best_col) best_col = s;
  }
  const std::int64_t r = best_row < best_col ? best_row : best_col;
  if (r > INT32_MAX) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = static_cast<std::int32_t>(r);
  return TESSEL_OK;
}

TesselError tessel_draw_mask_binary_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count) {
  if (count < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (count == 0) return TESSEL_OK;
  if (!source || !destination) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t i = 0; i < count; ++i) {
    // Only clears bits, so the caller must set the destination bits beforehand. The leftmost pixel
    // is the highest bit: pixel 10 is bit 5 of byte 1.
    if (source[i] < 128) destination[i / 8] &= static_cast<std::uint8_t>(~(1u << (7 - i % 8)));
  }
  return TESSEL_OK;
}

namespace {
// Null buffers are accepted when the rectangle is empty. Since columns cannot be negative, the
// stride test also rules out negative strides.
bool rect_args_bad(std::int32_t stride, std::int32_t rows, std::int32_t columns, bool any_null) {
  return stride < columns || rows < 0 || columns < 0 || (rows > 0 && columns > 0 && any_null);
}
}  // namespace

TesselError tessel_draw_magic_rect_u8(const std::uint8_t* snapshot, std::uint8_t* destination, std::int32_t stride,
                                      std::int32_t rows, std::int32_t columns) {
  if (rect_args_bad(stride, rows, columns, !snapshot || !destination)) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t y = 0; y < rows && columns > 0; ++y) {
    const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * stride;
    // Copies only the columns, leaving row padding untouched; memmove allows the two rows to
    // overlap.
    std::memmove(destination + o, snapshot + o, static_cast<std::size_t>(columns));
  }
  return TESSEL_OK;
}

TesselError tessel_draw_alpha_erase_rect_u8(std::uint8_t* destination, const std::uint8_t* alpha,
                                            std::int32_t stride, std::int32_t rows, std::int32_t columns,
                                            std::int32_t erase_value) {
  if (erase_value < 0 || erase_value > 255 || rect_args_bad(stride, rows, columns, !destination || !alpha)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselEraseKernels* k = tessel_erase_kernels();
  const std::size_t n = static_cast<std::size_t>(columns);
  for (std::int32_t y = 0; y < rows && columns > 0; ++y) {
    const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * stride;
    // A block kernel loads 16 alpha bytes before it stores, so on overlapping buffers it would
    // miss changes the scalar loop sees. The choice is made per row.
    const TesselEraseKernels* use = apart(destination + o, alpha + o, n) ? k : &kEraseScalar;
    use->erase(destination + o, alpha + o, static_cast<std::uint8_t>(erase_value), n);
  }
  return TESSEL_OK;
}

TesselError tessel_draw_alpha_magic_rect_u8(const std::uint8_t* snapshot, std::uint8_t* destination,
                                            const std::uint8_t* alpha, std::int32_t stride, std::int32_t rows,
                                            std::int32_t columns) {
  if (rect_args_bad(stride, rows, columns, !snapshot || !destination || !alpha)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselEraseKernels* k = tessel_erase_kernels();
  const std::size_t n = static_cast<std::size_t>(columns);
  for (std::int32_t y = 0; y < rows && columns > 0; ++y) {
    const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * stride;
    // Restore reads two inputs, and the destination must be clear of both before blocks may be
    // used.
    const bool separate = apart(destination + o, alpha + o, n) && apart(destination + o, snapshot + o, n);
    (separate ? k : &kEraseScalar)->restore(destination + o, alpha + o, snapshot + o, n);
  }
  return TESSEL_OK;
}

// Limits the tip mask by the coverage still available and stores what is left for later marks, so
// repeated marks approach the coverage rather than build past it. Both buffers change, so running
// it twice for one mark would use up coverage twice. Coverage 255 means no limit and is never
// reduced.
TesselError tessel_draw_alpha_mask_u8(std::uint8_t* mask, std::uint8_t* coverage, std::int32_t mask_stride,
                                      std::int32_t coverage_stride, std::int32_t rows, std::int32_t columns) {
  if (mask_stride < columns || coverage_stride < columns || rows < 0 || columns < 0 ||
      (rows > 0 && columns > 0 && (!mask || !coverage))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int32_t y = 0; y < rows; ++y) {
    std::uint8_t* m = mask + static_cast<std::ptrdiff_t>(y) * mask_stride;
    std::uint8_t* c = coverage + static_cast<std::ptrdiff_t>(y) * coverage_stride;
    for (std::int32_t x = 0; x < columns; ++x) {
      const std::uint32_t a = c[x], mv = m[x];
      if (a == 255) continue;
      if (a == 0) {
        m[x] = 0;
        continue;
      }
      // An untouched pixel uses nothing, so its coverage stays whole for a later mark.
      if (mv == 0) continue;
      if (mv == 255) {
        m[x] = static_cast<std::uint8_t>(a);
        c[x] = 0;
        continue;
      }
      const std::uint32_t cv = (mv * a + 128) >> 8;
      m[x] = static_cast<std::uint8_t>(cv);
      const std::uint32_t q = 2 * (255 - cv);
      // The remainder is about 256 * (a - cv) / (255 - cv), rounded, less 1. For mask and coverage
      // 128, cv is 64 and d / q is 32959 / 382 = 86, leaving 85; laying 85 over 64 comes back to
      // about 128. As cv is at most 254 here, q is not zero.
      const std::uint32_t d = 512 * (a - cv) + (255 - cv);
      // When cv equals a, d is below q and subtracting 1 would wrap around, so the remainder is 0.
      c[x] = static_cast<std::uint8_t>(d >= q ? d / q - 1 : 0);
    }
  }
  return TESSEL_OK;
}

// Rewrites whole rows, first_row to last_row inclusive. That discards whatever
// tessel_draw_alpha_mask_u8 left in them, so rows already marked in a stroke should not be passed
// again.
TesselError tessel_draw_build_alpha_lines_u8(const TesselPlane* coverage, std::int32_t first_row,
                                             std::int32_t last_row, TesselPoint selection_top_left,
                                             TesselPoint selection_bottom_right, const TesselPlane* selection_mask,
                                             const std::uint8_t* coverage_map) {
  if (!coverage_map || !valid(coverage)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (last_row < first_row) return TESSEL_OK;
  if (first_row < 0 || last_row >= coverage->height) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselRect sel{selection_top_left, selection_bottom_right};
  TesselRect region;
  // Zero height stands for no selection, whatever the width, and opens the whole plane; a mask
  // would then have no rectangle to line up with.
  if (bottom(sel) == top(sel)) {
    if (selection_mask) return TESSEL_ERROR_INVALID_ARGUMENT;
    region = tessel_rect_make(0, 0, coverage->height, coverage->width);
  } else {
    if (top(sel) < 0 || left(sel) < 0 || bottom(sel) > coverage->height || right(sel) > coverage->width ||
        !rect_nonempty(sel)) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    region = sel;
    if (selection_mask && (!valid(selection_mask) || selection_mask->width != width64(sel) ||
                           selection_mask->height != height64(sel))) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  for (std::int32_t y = first_row; y <= last_row; ++y) {
    std::uint8_t* row = row_ptr(*coverage, y);
    std::memset(row, 0, static_cast<std::size_t>(coverage->width));
    if (y < top(region) || y >= bottom(region)) continue;
    if (!selection_mask) {
      std::memset(row + left(region), coverage_map[255], static_cast<std::size_t>(width64(region)));
    } else {
      // The mask starts at the selection's corner, not the plane's: with a region top of 10, plane
      // row 12 reads mask row 2.
      const std::uint8_t* m = row_ptr(*selection_mask, y - top(region));
      for (std::int32_t x = 0; x < width64(region); ++x) row[left(region) + x] = coverage_map[m[x]];
    }
  }
  return TESSEL_OK;
}

TesselError tessel_draw_build_alpha_vmarray_u8(TesselVMArray* coverage, std::int32_t first_row,
                                               std::int32_t last_row, TesselPoint selection_top_left,
                                               TesselPoint selection_bottom_right,
                                               const TesselVMArray* selection_mask,
                                               const std::uint8_t* coverage_map) {
  // Without a coverage plane there is nothing to build, and the call succeeds before looking at
  // the other arguments.
  if (!coverage) return TESSEL_OK;
  const TesselPlane c = tessel_vmarray_plane8(coverage);
  TesselPlane m{};
  if (selection_mask) m = tessel_vmarray_plane8(selection_mask);
  return tessel_draw_build_alpha_lines_u8(&c, first_row, last_row, selection_top_left, selection_bottom_right,
                                          selection_mask ? &m : nullptr, coverage_map);
}

int tessel_draw_point_in_plane(const TesselPlane* view, TesselPoint point) {
  if (!valid(view)) return 0;
  const std::int32_t v = tessel_point_v(point), h = tessel_point_h(point);
  return v >= 0 && v < view->height && h >= 0 && h < view->width;
}

TesselError tessel_draw_fill_with_pixel(const TesselPlane* view, TesselPoint point, std::uint8_t* buffer,
                                        std::int32_t length) {
  if (!tessel_draw_point_in_plane(view, point)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The pixel is read before the fill starts, so the buffer may even contain that pixel. The point
  // test must come first, as it also validates the view.
  return tessel_do_set_bytes_u8(buffer, length, row_ptr(*view, tessel_point_v(point))[tessel_point_h(point)]);
}
