// Add noise, mosaic, offset, diffuse and select fringe.
#include "raster/filters/noise_filters.h"

#include "raster/document/plane_kernels.h"
#include "raster/filters/filter_framework.h"
#include "raster/filters/filters_internal.h"

using namespace tessel_filters;

// ===========================================================================
// Generator
// ===========================================================================

std::uint32_t tessel_random_step(std::uint32_t state) {
  // States 0 and 1 both step from 1. Zero would otherwise stay zero forever, since the step only
  // multiplies. An incoming state equal to the modulus yields 0, and this line recovers from that
  // on the next call.
  const std::uint64_t s = state < 2 ? 1u : state;
  // The product needs 64 bits: a 32-bit state times 16807 would wrap and break the sequence. From
  // state 1 the results run 16807, then 282475249. The result is below 2147483647.
  return static_cast<std::uint32_t>((s * 16807u) % 2147483647u);
}

namespace {

std::int32_t sample16(std::uint32_t state) {
  const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(state & 0xFFFFu));
  // Dropping -32768 makes the range symmetric, -32767 to 32767, so neither sign reaches further
  // than the other.
  return v == -32768 ? 0 : v;
}

std::int32_t magnitude16(std::uint32_t state) {
  const std::int32_t v = sample16(state);
  return v < 0 ? -v : v;
}

std::uint8_t direction_code(std::uint32_t state) {
  // The three low bits pick the entry. The table is the identity except that index 4 yields 8, so
  // code 4 is never produced.
  static constexpr std::uint8_t kCodes[8] = {0, 1, 2, 3, 8, 5, 6, 7};
  return kCodes[state & 7u];
}

// Steps a copy of the state until the masked magnitude lies at least 32 away
// from the previous row's offset; stores the state back.
std::int32_t next_row_offset(std::uint32_t* state, std::int32_t previous, std::int32_t mask) {
  std::uint32_t s = *state;
  std::int32_t idx = 0;
  do {
    s = tessel_random_step(s);
    // The mask bounds the offset, so a caller's table must hold at least mask more entries than a
    // row is wide. With previous at 100, a draw of 120 is only 20 away and is repeated, while 132
    // is accepted. The mask must leave some value 32 or more away from previous, or the loop
    // cannot end.
    idx = magnitude16(s) & mask;
  } while ((idx > previous ? idx - previous : previous - idx) < 32);
  *state = s;
  return idx;
}

}  // namespace

// ===========================================================================
// Add noise
// ===========================================================================

TesselError tessel_make_uniform_noise_i16(std::int16_t* values, std::int32_t amount, std::int32_t count,
                                          std::uint32_t* state) {
  if (!values || !state || count < 0 || amount < 1 || amount > 999) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Finds the smallest power of two above amount, so that the mask 2b - 1 covers the whole span 0
  // to 2 * amount. For amount 5, b is 8 and the mask is 15. The largest amount, 999, gives mask
  // 2047, well inside the 16 bits drawn.
  std::uint32_t b = 1;
  while (b <= static_cast<std::uint32_t>(amount)) b <<= 1;
  const std::uint32_t mask = 2 * b - 1;
  std::uint32_t s = *state;
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint32_t c = 0;
    // Draws beyond the span are thrown away instead of folded back, which would favour some
    // values. With amount 5, draws 11 to 15 are repeated and 0 to 10 become -5 to 5. The number of
    // steps per value therefore varies, and the state has to be written back for a following call
    // to continue the sequence.
    do {
      s = tessel_random_step(s);
      c = mask & (s & 0xFFFFu);
    } while (c > 2u * static_cast<std::uint32_t>(amount));
    values[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(c) - amount);
  }
  if (count > 0) *state = s;
  return TESSEL_OK;
}

// Approximates a normal distribution by summing six uniform samples. The two scalings are chosen
// so that amount comes out as the standard deviation, so single values can exceed amount, unlike
// in the uniform version.
TesselError tessel_make_gaussian_noise_i16(std::int16_t* values, std::int32_t amount, std::int32_t count,
                                           std::uint32_t* state) {
  if (!values || !state || count < 0 || amount < 1 || amount > 999) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint32_t s = *state;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int64_t e = 0;
    for (int d = 0; d < 6; ++d) {
      s = tessel_random_step(s);
      // Each sample is reduced to about -2048 to 2047, so six of them sum to a spread of roughly
      // 4096 divided by the square root of two.
      e += tessel_core_asr_i64(sample16(s), 4);
    }
    // 92680 / 65536 is about the square root of two, which brings the standard deviation to 4096.
    // Adding 32768 before the shift rounds to nearest. A sum of 4096 gives t = 5793.
    const std::int64_t t = tessel_core_asr_i64(e * 92680 + 32768, 16);
    // Equals amount * t / 4096, rounded. With amount 10 and t = 5793 the result is 14. Even at
    // amount 999 the extreme is near 4240, so the narrowing to 16 bits loses nothing.
    values[i] = static_cast<std::int16_t>(tessel_core_asr_i64(static_cast<std::int64_t>(amount) * 16 * t + 32768, 16));
    *state = s;
  }
  return TESSEL_OK;
}

void tessel_do_add_noise_u8(const std::uint8_t* source, std::uint8_t* out, const std::int16_t* noise,
                            std::int32_t width) {
  if (!source || !out || !noise || width <= 0) return;
  // Noise can be far larger than a byte in either direction, so the sum is formed in 32 bits and
  // clamped instead of wrapping.
  for (std::int32_t i = 0; i < width; ++i) out[i] = clamp_u8(static_cast<std::int32_t>(source[i]) + noise[i]);
}

TesselError tessel_add_noise_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                       TesselPoint bottom_right, std::int32_t amount, int gaussian,
                                       std::uint32_t* state) {
  if (!plane_filter_args_ok(source, destination, top_left, bottom_right) || amount < 1 || amount > 999 || !state) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box b = box_of(top_left, bottom_right);
  // Keeps width + 4096 within a signed 32-bit integer: 2147479551 + 4096 is exactly 2147483647.
  if (b.width() > 2147479551) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Noise is generated once, and each row reads a window of it at its own offset. Offsets reach
  // 4095, so the extra 4096 entries keep the last window inside the table. This length and the
  // mask in the row loop must change together.
  const std::size_t count = static_cast<std::size_t>(b.width()) + 4096u;
  auto* noise = static_cast<std::int16_t*>(tessel_mem_alloc(count * sizeof(std::int16_t)));
  if (!noise) return TESSEL_ERROR_ALLOCATION_FAILED;
  // The table is filled in pieces of up to 256 values. The state carries over from piece to piece,
  // so the sequence is unbroken.
  for (std::size_t at = 0; at < count; at += 256) {
    const auto chunk = static_cast<std::int32_t>(count - at < 256 ? count - at : 256);
    const TesselError code = gaussian ? tessel_make_gaussian_noise_i16(noise + at, amount, chunk, state)
                                      : tessel_make_uniform_noise_i16(noise + at, amount, chunk, state);
    if (code != TESSEL_OK) {
      tessel_mem_free(noise);
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  std::int32_t previous = 0;
  for (std::int32_t i = 0; i < b.height(); ++i) {
    // Neighbouring rows start at least 32 entries apart, so the shared table does not show as
    // near-identical adjacent rows. The state continues from where the table generation stopped.
    previous = next_row_offset(state, previous, 4095);
    // Source rows are addressed in plane coordinates, destination rows from zero at the area's
    // corner.
    tessel_do_add_noise_u8(crow(source, b.top + i) + b.left, row(destination, i), noise + previous, b.width());
  }
  tessel_mem_free(noise);
  return TESSEL_OK;
}

TesselError tessel_image_document_apply_add_noise_filter(TesselImageDocument* document, TesselPoint top_left,
                                                         TesselPoint bottom_right, std::int32_t amount, int gaussian,
                                                         std::uint32_t seed) {
  if (amount < 1 || amount > 999) return TESSEL_ERROR_INVALID_ARGUMENT;
  // One state runs through all channels: each continues the sequence.
  std::uint32_t state = seed < 2 ? 1u : seed;
  // The state is captured by reference, so a channel's noise depends on how many draws the earlier
  // channels used.
  return run_document_filter(document, top_left, bottom_right, [&](TesselPlane src, TesselPlane dst, std::int32_t) {
    return tessel_add_noise_filter_u8(src, dst, top_left, bottom_right, amount, gaussian, &state);
  });
}

// ===========================================================================
// Mosaic
// ===========================================================================

std::uint8_t* tessel_do_mosaic_row_u8(std::uint8_t* line, std::int32_t cell, std::int32_t width) {
  if (!line || cell <= 0 || width <= 0) return line;
  for (std::int32_t at = 0; at < width; at += cell) {
    // The last cell may be narrower and is averaged over its real size: width 10 with cell 4 gives
    // cells of 4, 4 and 2.
    const std::int32_t n = width - at < cell ? width - at : cell;
    std::uint64_t sum = 0;
    for (std::int32_t k = 0; k < n; ++k) sum += line[at + k];
    // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
    const auto v = static_cast<std::uint8_t>((sum + static_cast<std::uint64_t>(n / 2)) / static_cast<std::uint64_t>(n));
    for (std::int32_t k = 0; k < n; ++k) line[at + k] = v;
  }
  return line;
}

TesselError tessel_mosaic_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                    TesselPoint bottom_right, std::int32_t cell) {
  if (cell < 2 || cell > 64 || !plane_filter_args_ok(source, destination, top_left, bottom_right)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box b = box_of(top_left, bottom_right);
  const std::size_t w = static_cast<std::size_t>(b.width());
  auto* totals = static_cast<std::uint64_t*>(tessel_mem_alloc(w * sizeof(std::uint64_t)));
  auto* averages = static_cast<std::uint8_t*>(tessel_mem_alloc(w));
  if (!totals || !averages) {
    tessel_mem_free(totals);
    tessel_mem_free(averages);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  const TesselPlaneKernels* k = tessel_plane_kernels();
  // Each band is averaged down its columns first, then the row of averages is averaged across.
  // Bands and cells start at the area's corner, not the plane's, so moving the selection moves the
  // grid.
  for (std::int32_t band = b.top; band < b.bottom; band += cell) {
    const std::int32_t d = b.bottom - band < cell ? b.bottom - band : cell;
    for (std::size_t x = 0; x < w; ++x) totals[x] = 0;
    for (std::int32_t r = 0; r < d; ++r) {
      const std::uint8_t* src = crow(source, band + r) + b.left;
      for (std::size_t x = 0; x < w; ++x) totals[x] += src[x];
    }
    for (std::size_t x = 0; x < w; ++x) {
      // Rounding happens here and again across the row, so the result can differ from a direct
      // block mean. In a 2 by 2 block holding a single 1, the columns average to 1 and 0, and the
      // cell becomes 1 although its mean is 0.25.
      averages[x] = static_cast<std::uint8_t>((totals[x] + static_cast<std::uint64_t>(d / 2)) / static_cast<std::uint64_t>(d));
    }
    tessel_do_mosaic_row_u8(averages, cell, b.width());
    // All d rows of the band receive the same finished line.
    for (std::int32_t r = 0; r < d; ++r) k->copy(row(destination, band - b.top + r), averages, w);
  }
  tessel_mem_free(totals);
  tessel_mem_free(averages);
  return TESSEL_OK;
}

TesselError tessel_image_document_apply_mosaic_filter(TesselImageDocument* document, TesselPoint top_left,
                                                      TesselPoint bottom_right, std::int32_t cell) {
  if (cell < 2 || cell > 64) return TESSEL_ERROR_INVALID_ARGUMENT;
  return run_document_filter(document, top_left, bottom_right, [&](TesselPlane src, TesselPlane dst, std::int32_t) {
    return tessel_mosaic_filter_u8(src, dst, top_left, bottom_right, cell);
  });
}

// ===========================================================================
// Offset
// ===========================================================================

namespace {

std::int64_t modulo(std::int64_t a, std::int64_t n) {
  // The remainder takes the sign of a in C++, so -1 % 10 is -1, which the next line turns into 9.
  const std::int64_t r = a % n;
  return r < 0 ? r + n : r;
}

}  // namespace

TesselError tessel_offset_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                    TesselPoint bottom_right, std::int32_t vertical, std::int32_t horizontal,
                                    std::int32_t mode, std::uint8_t fill) {
  if (static_cast<std::uint32_t>(mode) > 2u || !plane_filter_args_ok(source, destination, top_left, bottom_right)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box b = box_of(top_left, bottom_right);
  const std::int64_t rows_n = source.height, cols_n = source.width, w = b.width();
  const TesselPlaneKernels* k = tessel_plane_kernels();
  for (std::int32_t j = 0; j < b.height(); ++j) {
    std::uint8_t* out = row(destination, j);
    // Works backwards from output to source: a positive vertical shift moves the image down. The
    // 64-bit arithmetic keeps extreme shifts from overflowing. Source rows may come from anywhere
    // in the plane, not just the selected area.
    const std::int64_t i = static_cast<std::int64_t>(b.top) + j - vertical;
    std::int64_t r = i;
    if (mode == TESSEL_OFFSET_REPEAT_EDGE) {
      r = i < 0 ? 0 : (i > rows_n - 1 ? rows_n - 1 : i);
    } else if (mode == TESSEL_OFFSET_WRAP_AROUND) {
      r = modulo(i, rows_n);
    } else if (r < 0 || r >= rows_n) {
      // The whole source row lies outside the plane, so no horizontal work remains.
      k->fill(out, fill, static_cast<std::size_t>(w));
      continue;
    }
    const std::uint8_t* src = crow(source, static_cast<std::int32_t>(r));
    std::int64_t p = static_cast<std::int64_t>(b.left) - horizontal;
    if (mode == TESSEL_OFFSET_WRAP_AROUND) {
      const std::int64_t t = modulo(p, cols_n);
      // A wrapped row is at most two runs, provided w does not exceed the plane width. With 10
      // columns, left 0, w 10 and a shift of 3, p is -3 and t is 7: columns 7 to 9 come first,
      // then 0 to 6.
      const std::int64_t first = w < cols_n - t ? w : cols_n - t;
      k->copy(out, src + t, static_cast<std::size_t>(first));
      k->copy(out + first, src, static_cast<std::size_t>(w - first));
      continue;
    }
    const std::uint8_t left_fill = mode == TESSEL_OFFSET_SET_TO_BACKGROUND ? fill : src[0];
    const std::uint8_t right_fill = mode == TESSEL_OFFSET_SET_TO_BACKGROUND ? fill : src[cols_n - 1];
    std::int64_t o = 0;
    if (p < 0) {
      // Pixels left of the plane, capped at the row width for shifts that push the image out
      // entirely. After this, reading resumes at column 0.
      const std::int64_t n = w < -p ? w : -p;
      k->fill(out, left_fill, static_cast<std::size_t>(n));
      o = n;
      p = 0;
    }
    const std::int64_t remaining = w - o;
    const std::int64_t avail = cols_n - p;
    // avail drops to zero or below when the start lies past the right edge. With 10 columns and p
    // = 12 it is -2, nothing is copied and the entire row takes the right fill.
    const std::int64_t copied = avail < 1 ? 0 : (remaining < avail ? remaining : avail);
    if (copied > 0) k->copy(out + o, src + p, static_cast<std::size_t>(copied));
    if (remaining - copied > 0) k->fill(out + o + copied, right_fill, static_cast<std::size_t>(remaining - copied));
  }
  return TESSEL_OK;
}

TesselError tessel_image_document_apply_offset_filter(TesselImageDocument* document, TesselPoint top_left,
                                                      TesselPoint bottom_right, std::int32_t vertical,
                                                      std::int32_t horizontal, std::int32_t mode,
                                                      const std::uint8_t* fills, std::int32_t fill_count) {
  // The document is checked here because its channel count is read just below.
  if (!document || !tessel_rect_is_valid_for_document(top_left, bottom_right, document) ||
      static_cast<std::uint32_t>(mode) > 2u) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (mode == TESSEL_OFFSET_SET_TO_BACKGROUND && (!fills || fill_count < document->channels)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return run_document_filter(document, top_left, bottom_right, [&](TesselPlane src, TesselPlane dst, std::int32_t i) {
    // fills may be null in the other modes, so it is read only when the background is wanted.
    const std::uint8_t fill = mode == TESSEL_OFFSET_SET_TO_BACKGROUND ? fills[i] : 0;
    return tessel_offset_filter_u8(src, dst, top_left, bottom_right, vertical, horizontal, mode, fill);
  });
}

// ===========================================================================
// Diffuse and select fringe
// ===========================================================================

TesselError tessel_make_diffuse_noise_u8(std::uint8_t* codes, std::int32_t count, std::uint32_t* state) {
  if (!codes || !state || count < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint32_t s = *state;
  for (std::int32_t i = 0; i < count; ++i) {
    s = tessel_random_step(s);
    codes[i] = direction_code(s);
  }
  *state = s;
  return TESSEL_OK;
}

TesselError tessel_diffuse_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                     TesselPoint bottom_right, std::int32_t mode, std::uint32_t seed) {
  if (static_cast<std::uint32_t>(mode) > 2u || !plane_filter_args_ok(source, destination, top_left, bottom_right)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box b = box_of(top_left, bottom_right);
  if (b.width() > 2147481599) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Offsets are masked with 2047, so 2048 spare codes keep every row's window inside the table.
  const std::size_t count = static_cast<std::size_t>(b.width()) + 2048u;
  auto* codes = static_cast<std::uint8_t*>(tessel_mem_alloc(count));
  if (!codes) return TESSEL_ERROR_ALLOCATION_FAILED;
  std::uint32_t state = seed < 2 ? 1u : seed;
  (void)tessel_make_diffuse_noise_u8(codes, static_cast<std::int32_t>(count), &state);
  const TesselPlaneKernels* k = tessel_plane_kernels();
  std::int32_t previous = 0;
  for (std::int32_t i = 0; i < b.height(); ++i) {
    previous = next_row_offset(&state, previous, 2047);
    // The destination is filled with direction codes before the core call below, which receives it
    // together with the source.
    k->copy(row(destination, i), codes + previous, static_cast<std::size_t>(b.width()));
  }
  tessel_mem_free(codes);
  // Modes 0, 1 and 2 become core selectors -4, -5 and -6. Select fringe uses -7 and -8, so another
  // diffuse mode would collide with them.
  return tessel_3by3_filter_core(source, destination, top_left, bottom_right, -4 - mode, nullptr, 1);
}

TesselError tessel_image_document_apply_diffuse_filter(TesselImageDocument* document, TesselPoint top_left,
                                                       TesselPoint bottom_right, std::int32_t mode,
                                                       std::uint32_t seed) {
  if (static_cast<std::uint32_t>(mode) > 2u) return TESSEL_ERROR_INVALID_ARGUMENT;
  return run_document_filter(document, top_left, bottom_right, [&](TesselPlane src, TesselPlane dst, std::int32_t) {
    // The seed is passed by value, so each channel restarts the same sequence and gets the same
    // codes, in contrast to add noise.
    return tessel_diffuse_filter_u8(src, dst, top_left, bottom_right, mode, seed);
  });
}

TesselError tessel_select_fringe_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                           TesselPoint bottom_right, int both_sides) {
  // No codes are prepared here: unlike diffuse, the destination is handed over as it is.
  return tessel_3by3_filter_core(source, destination, top_left, bottom_right, both_sides ? -8 : -7, nullptr, 1);
}
