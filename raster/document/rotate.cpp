/*
 * Turns, flips and skews 8-bit planes and whole image documents, with angles in tenths of a
 * degree. An angle is split into an exact flip or transpose and a residual of at most 45 degrees,
 * and two row skews with a transpose between them do the rest. Skewed rows are sampled by a
 * fixed-point walk along the source row. Document calls fill a fresh document channel by channel
 * and hand it over only after the last channel succeeds, so a failure on the way leaves the
 * caller's planes alone. Exact half and quarter turns of documents skip resampling.
 */
#include "raster/document/rotate.h"

#include <cmath>
#include <limits>

#include "raster/colour/grey.h"
#include "raster/document/geometry_rebuild.h"
#include "raster/document/resample.h"

namespace {

struct Reduction {
  std::int32_t residual;
  bool transpose;
  bool first;   // reverse rows (transpose) or horizontal (flip)
  bool second;  // reverse columns (transpose) or vertical (flip)
};

// The skew passes contain one transpose of their own, so a transpose here cancels it, while a flip
// here combines with it into a quarter turn. For angles from -1800 to 1800 the residual stays
// within -450 to 450: 300 stays 300, 1000 becomes 100 after a vertical flip, and 1351 becomes -449
// with both reversals. Nothing is rejected here, so the range test belongs to the caller.
Reduction reduce(std::int32_t a) {
  if (a >= -450 && a <= 450) return {a, true, false, false};
  if (a > 450 && a <= 1350) return {a - 900, false, false, true};
  if (a < -450 && a >= -1350) return {a + 900, false, true, false};
  if (a > 1350) return {a - 1800, true, true, true};
  return {a + 1800, true, true, true};
}

bool angle_in_range(std::int32_t a) { return a >= -1800 && a <= 1800; }

// Round half away from zero into 32 bits; false when it does not fit.
bool round_to_i32(double v, std::int32_t* out) {
  if (!std::isfinite(v)) return false;
  const double r = std::round(v);
  // The limits are tested on the rounded double because converting an out-of-range double to an
  // integer is undefined. 2147483647.4 rounds down and fits, while 2147483647.5 rounds to
  // 2147483648 and is refused.
  if (r < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
      r > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return false;
  }
  *out = static_cast<std::int32_t>(r);
  return true;
}

inline std::uint8_t* row_of(const TesselVMArray* a, std::int32_t r) {
  return a->data + static_cast<std::ptrdiff_t>(a->row_stride) * r;
}

bool plane_ok(const TesselVMArray* a) { return a && a->data && a->rows > 0 && a->row_bytes > 0; }

// The channel planes must exist with the document's geometry.
bool planes_match(const TesselImageDocument* d) {
  // The byte width follows from the depth and must match exactly, since the plane routines take
  // their lengths from row_bytes.
  const std::int32_t bytes = tessel_image_document_logical_size(d->cols, d->depth);
  for (std::int32_t i = 0; i < d->channels; ++i) {
    const TesselVMArray* a = d->channel_arrays[i];
    if (!a || !a->data || a->rows != d->rows || a->row_bytes != bytes) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Angles and sizes
// ---------------------------------------------------------------------------

std::uint64_t tessel_rotate_normalize_angle(std::int32_t angle) {
  const Reduction r = reduce(angle);
  // The residual goes through uint32_t so that the sign bits of a negative value do not spread
  // into the flag bytes. An angle of 1000 gives residual 100 and only the second flag, packed as
  // 0x0001000000000064.
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.residual)) |
         (static_cast<std::uint64_t>(r.transpose ? 1 : 0) << 32) | (static_cast<std::uint64_t>(r.first ? 1 : 0) << 40) |
         (static_cast<std::uint64_t>(r.second ? 1 : 0) << 48);
}

TesselError tessel_rotate_compute_size(std::int32_t rows, std::int32_t cols, std::int32_t angle,
                                       std::int32_t* out_rows, std::int32_t* out_cols) {
  if (rows <= 0 || cols <= 0 || !out_rows || !out_cols || !angle_in_range(angle)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const Reduction r = reduce(angle);
  const std::int32_t magnitude = angle < 0 ? -angle : angle;
  const bool quarter = magnitude > 450 && magnitude <= 1350;
  // Pixel centres span one less than the side. In the quarter-turn range the sides trade places,
  // so only the residual has to enter the sine and cosine.
  const double f = quarter ? cols - 1 : rows - 1;
  const double g = quarter ? rows - 1 : cols - 1;
  const double radians = (r.residual < 0 ? -r.residual : r.residual) * M_PI / 1800;
  const double c = std::cos(radians), s = std::sin(radians);
  // For 101 rows by 201 columns at 300, 86.6 + 100 is cut to 186 and gives 188 rows, and 50 +
  // 173.2 is cut to 223 and gives 225 columns.
  const double new_rows = std::trunc(f * c + g * s) + 2;
  const double new_cols = std::trunc(f * s + g * c) + 2;
  if (!(new_rows >= 1 && new_rows <= TESSEL_MAX_SIDE && new_cols >= 1 && new_cols <= TESSEL_MAX_SIDE)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *out_rows = static_cast<std::int32_t>(new_rows);
  *out_cols = static_cast<std::int32_t>(new_cols);
  return TESSEL_OK;
}

// The result is a stored channel value, so for an indexed document it is a palette index and not a
// colour.
std::int32_t tessel_image_document_background_value(const TesselImageDocument* d, std::int32_t channel) {
  if (!d) return 0;
  const std::int32_t white_grey = tessel_convert_to_gray(255, 255, 255);
  switch (d->mode) {
    case TESSEL_MODE_INDEXED: {
      std::int32_t best = 0, best_distance = std::numeric_limits<std::int32_t>::max();
      for (std::int32_t i = 0; i < 256; ++i) {
        // Distance to white is the sum of the three gaps: 250, 250, 240 scores 5 + 5 + 15 = 25.
        // The strict comparison below keeps the lowest index on a tie.
        const std::int32_t distance = (255 - d->color_table[0][i]) + (255 - d->color_table[1][i]) +
                                      (255 - d->color_table[2][i]);
        if (distance < best_distance) {
          best = i;
          best_distance = distance;
        }
      }
      return best;
    }
    case TESSEL_MODE_RGB:
      return channel >= 0 && channel <= 2 ? 255 : white_grey;
    case TESSEL_MODE_HALFTONE:
      return white_grey >= 128 ? 0 : 255;
    default:
      return white_grey;
  }
}

// ---------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------

TesselError tessel_do_skew_row_u8(const std::uint8_t* source, std::uint8_t* target, std::int32_t source_length,
                                  std::int32_t target_length, std::int32_t start, std::int32_t step,
                                  std::int32_t method, std::int32_t background) {
  if (!source || !target || source_length <= 0 || target_length <= 0 ||
      !tessel_resize_method_is_valid(static_cast<std::uint32_t>(method)) || background < -1 || background > 255) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The position is split into a whole pixel x and a 32-bit fraction acc, where 0x80000000 is half
  // a pixel. The shift keeps the sign: a start of -64 gives x = -1 and a top fraction byte of
  // 0xC0, together -0.25.
  std::int64_t x = tessel_core_asr_i64(start, 8);
  std::uint32_t acc = (static_cast<std::uint32_t>(start) & 0xFFu) << 24;
  // Nearest-pixel sampling adds half a pixel up front, so that dropping the fraction later rounds.
  // A start of 192, or 0.75, becomes x = 1 with a fraction of 0.25.
  if (method == 0) {
    if (static_cast<std::uint32_t>(start) & 0x80u) ++x;
    acc ^= 0x80000000u;
  }
  // A negative step becomes a whole part rounded down plus a positive fraction: -8388608, half a
  // pixel back, is -1 and 0x80000000. The fraction is therefore only added, and a wrap of acc,
  // seen as acc < before, is the carry into x.
  const std::uint32_t step_fraction = (static_cast<std::uint32_t>(step) & 0xFFFFFFu) << 8;
  const std::int64_t step_whole = tessel_core_asr_i64(step, 24);
  const std::int64_t length = source_length;
  auto sample = [&](std::int64_t at) -> std::uint32_t {
    if (at < 0) return background < 0 ? source[0] : static_cast<std::uint32_t>(background);
    if (at >= length) return background < 0 ? source[length - 1] : static_cast<std::uint32_t>(background);
    return source[at];
  };
  if (method == 0) {
    for (std::int32_t i = 0; i < target_length; ++i) {
      target[i] = static_cast<std::uint8_t>(sample(x));
      const std::uint32_t before = acc;
      acc += step_fraction;
      x += step_whole + (acc < before ? 1 : 0);
    }
    return TESSEL_OK;
  }
  // Positions two or more before the row or at or past its end sample only
  // the outside value (both of their neighbours are outside, and either rule
  // gives a value back for two equal inputs): those runs at the ends of the
  // row are filled without gathering.
  auto advance = [&] {
    const std::uint32_t before = acc;
    acc += step_fraction;
    x += step_whole + (acc < before ? 1 : 0);
  };
  // Position -1 is left out because it still blends with pixel 0 when the fraction is not zero.
  auto outside = [&](std::int64_t at) { return at <= -2 || at >= length; };
  auto fill_of = [&](std::int64_t at) {
    return static_cast<std::uint8_t>(sample(at < 0 ? -1 : length));
  };
  // Moving forward, positions past the end never come back; moving back,
  // positions before the start never do.
  const bool forward = step >= 0;
  // Only the end the walk moves towards counts here, because the leading fill has already dealt
  // with the other one.
  auto gone = [&](std::int64_t at) { return forward ? at >= length : at <= -2; };
  std::int32_t i = 0;
  for (; i < target_length && outside(x); ++i) {
    target[i] = fill_of(x);
    advance();
  }
  // The positions walk on in scalar steps; the samples they pick are
  // gathered a block at a time and run through the vector forms of the two
  // rules, which give the rules' bytes exactly.
  constexpr std::int32_t kBlock = 64;
  std::uint8_t p0[kBlock], p1[kBlock], p2[kBlock], p3[kBlock], fr[kBlock], cubic[kBlock], linear[kBlock];
  bool is_cubic[kBlock];
  const TesselResampleKernels* rk = tessel_resample_kernels();
  bool ended = false;
  for (std::int32_t first = i; first < target_length && !ended; first += kBlock) {
    std::int32_t count = tessel_core_min_i32(kBlock, target_length - first);
    bool any_cubic = false, any_linear = false;
    for (std::int32_t k = 0; k < count; ++k) {
      // The block is cut at k and x is not advanced, so the tail fill below still sees which end
      // was passed.
      if (gone(x)) {
        count = k;
        ended = true;
        break;
      }
      const std::uint32_t f = acc >> 24;
      fr[k] = static_cast<std::uint8_t>(f);
      // The cubic rule reads x - 1 to x + 2, which must all lie in the row. For length 10 that
      // holds for x from 1 to 7; other positions use the linear rule, where sample can supply the
      // outside value.
      if (method == 2 && x > 0 && x < length - 2) {
        p0[k] = source[x - 1];
        p1[k] = source[x];
        p2[k] = source[x + 1];
        p3[k] = source[x + 2];
        is_cubic[k] = true;
        any_cubic = true;
      } else {
        const std::uint32_t m = sample(x);
        const std::uint32_t n = f != 0 ? sample(x + 1) : m;
        // All four inputs are filled even for a linear position, because cubic_each runs over the
        // complete block and would otherwise read unset bytes.
        p0[k] = p1[k] = static_cast<std::uint8_t>(m);
        p2[k] = p3[k] = static_cast<std::uint8_t>(n);
        is_cubic[k] = false;
        any_linear = true;
      }
      advance();
    }
    const std::size_t n = static_cast<std::size_t>(count);
    if (any_cubic) rk->cubic_each(cubic, p0, p1, p2, p3, fr, n);
    if (any_linear) rk->lerp_each(linear, p1, p2, fr, n);
    for (std::int32_t k = 0; k < count; ++k) target[first + k] = is_cubic[k] ? cubic[k] : linear[k];
    if (ended) {
      for (std::int32_t k = first + count; k < target_length; ++k) target[k] = fill_of(x);
    }
  }
  return TESSEL_OK;
}

TesselError tessel_vmarray_skew_u8(const TesselVMArray* source, TesselVMArray* target, std::int32_t method,
                                   std::int32_t background, double first_offset, double last_offset,
                                   double first_scale, double last_scale) {
  return tessel_vmarray_skew_banded_u8(source, target, method, background, first_offset, last_offset, first_scale,
                                       last_scale, nullptr);
}

TesselError tessel_vmarray_skew_banded_u8(const TesselVMArray* source, TesselVMArray* target, std::int32_t method,
                                          std::int32_t background, double first_offset, double last_offset,
                                          double first_scale, double last_scale, const TesselBandRunner* runner) {
  if (!plane_ok(source) || !plane_ok(target) || source->rows != target->rows ||
      !tessel_resize_method_is_valid(static_cast<std::uint32_t>(method)) || background < -1 || background > 255) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t n = source->rows;
  auto scale_of = [&](std::int32_t i) {
    // A single row has no last row to run towards, and n - 1 would divide by zero.
    return n == 1 ? first_scale : first_scale + (last_scale - first_scale) * i / (n - 1);
  };
  auto offset_of = [&](std::int32_t i) {
    return n == 1 ? first_offset : first_offset + (last_offset - first_offset) * i / (n - 1);
  };
  auto plan = [&](std::int32_t i, std::int32_t* start, std::int32_t* step) {
    const double s = scale_of(i), o = offset_of(i);
    // This inverts target = source * s + o. A scale of 2 with an offset of 10 gives start -1280,
    // or -5 pixels, and step 8388608, or half a pixel, so target pixel 10 reads source pixel 0.
    return round_to_i32(-o * 256 / s, start) && round_to_i32(16777216 / s, step);
  };
  // Every row's start and step are checked before anything is written.
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t start = 0, step = 0;
    // An infinite scale must be caught here, as with a finite offset it would divide out to a
    // start and step of 0 and pass the plan.
    if (!std::isfinite(scale_of(i)) || !std::isfinite(offset_of(i))) return TESSEL_ERROR_INVALID_ARGUMENT;
    // A row shrunk this far is filled below, not sampled. The limit also keeps the step in range:
    // 16777216 / 0.01 is about 1.68e9, under the 32-bit maximum.
    if (std::fabs(scale_of(i)) < 0.01) continue;
    if (!plan(i, &start, &step)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Each row's plan depends only on its index, so no state passes from one band to another.
  return tessel_run_row_bands(runner, n, 1, [&](std::int32_t top, std::int32_t bottom) {
    for (std::int32_t i = top; i < bottom; ++i) {
      const std::uint8_t* in = row_of(source, i);
      std::uint8_t* out = row_of(target, i);
      if (std::fabs(scale_of(i)) < 0.01) {
        const std::uint8_t fill = background < 0 ? in[0] : static_cast<std::uint8_t>(background);
        for (std::int32_t k = 0; k < target->row_bytes; ++k) out[k] = fill;
        continue;
      }
      std::int32_t start = 0, step = 0;
      plan(i, &start, &step);
      tessel_do_skew_row_u8(in, out, source->row_bytes, target->row_bytes, start, step, method, background);
    }
    return TESSEL_OK;
  });
}


// ---------------------------------------------------------------------------
// Planes
// ---------------------------------------------------------------------------

TesselError tessel_vmarray_rotate_u8(const TesselVMArray* source, TesselVMArray* target, std::int32_t angle,
                                     std::int32_t method, std::int32_t background) {
  return tessel_vmarray_rotate_banded_u8(source, target, angle, method, background, nullptr);
}

TesselError tessel_vmarray_rotate_banded_u8(const TesselVMArray* source, TesselVMArray* target, std::int32_t angle,
                                            std::int32_t method, std::int32_t background,
                                            const TesselBandRunner* runner) {
  if (!plane_ok(source) || !plane_ok(target) || !tessel_resize_method_is_valid(static_cast<std::uint32_t>(method)) ||
      background < -1 || background > 255 || !angle_in_range(angle)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Reduction r = reduce(angle);
  TesselVMArray* p = nullptr;
  TesselVMArray* q = nullptr;
  TesselVMArray* p2 = nullptr;
  struct Planes {
    // The guard holds the addresses of the pointers because the planes are created later; each
    // return then frees what they hold by that time.
    TesselVMArray **a, **b, **c;
    ~Planes() {
      tessel_vmarray_free(*a);
      tessel_vmarray_free(*b);
      tessel_vmarray_free(*c);
    }
  } guard{&p, &q, &p2};
  TesselError code = TESSEL_OK;
  if (r.transpose) {
    code = tessel_vmarray_create(source->row_bytes, source->rows, 1, &p);
    if (code == TESSEL_OK) code = tessel_vmarray_transpose_banded_u8(source, p, r.first, r.second, runner);
  } else {
    code = tessel_vmarray_flip_u8_new(source, 1, r.first ? 1 : 0, r.second, &p);
  }
  if (code != TESSEL_OK) return code;
  // From here to the end errors travel in code instead of returning early, so that the finishing
  // call is reached on each path.
  tessel_core_start_task();
  const std::int32_t rows = p->rows, length = p->row_bytes;
  // With at most 45 degrees left, c is at least about 0.707, so dividing by it is sound and both
  // scales stay far from the skew's collapse limit.
  const double radians = (r.residual < 0 ? -r.residual : r.residual) * M_PI / 1800;
  const double c = std::cos(radians), s = std::sin(radians);
  code = tessel_vmarray_create(rows, target->rows, 1, &q);
  if (code == TESSEL_OK) {
    // The first pass shrinks rows by c and shifts row i by s * i, which brings pixels to their
    // final row. For a negative residual the ramp runs the other way, so the offsets stay at 0 or
    // above.
    const double far = s * (rows - 1);
    code = r.residual > 0 ? tessel_vmarray_skew_banded_u8(p, q, method, background, 0, far, c, c, runner)
                          : tessel_vmarray_skew_banded_u8(p, q, method, background, far, 0, c, c, runner);
  }
  tessel_core_move_hands();
  if (code == TESSEL_OK) code = tessel_vmarray_create(q->row_bytes, q->rows, 1, &p2);
  if (code == TESSEL_OK) code = tessel_vmarray_transpose_banded_u8(q, p2, false, false, runner);
  if (code == TESSEL_OK) {
    // The second pass stretches by 1 / c, undoing the shrink, while the offset changes by s / c a
    // row. For 101 by 201 pixels turned by 300 into 188 rows, far is 100, h is 50 and l is 50 -
    // 0.5 * 187 / 0.866, about -58.
    const double h = s * (length - 1);
    const double l = h - s * (target->rows - 1) / c;
    code = r.residual > 0 ? tessel_vmarray_skew_banded_u8(p2, target, method, background, h, l, 1 / c, 1 / c, runner)
                          : tessel_vmarray_skew_banded_u8(p2, target, method, background, l, h, 1 / c, 1 / c, runner);
  }
  tessel_core_finish_task();
  return code;
}

TesselError tessel_vmarray_flip_halftone(const TesselVMArray* source, TesselVMArray* destination, std::int32_t cols,
                                         int horizontal, int vertical) {
  // Working in place is refused because an output row is cleared before the source pixels are
  // read.
  if (!plane_ok(source) || !plane_ok(destination) || source == destination || cols <= 0 ||
      source->rows != destination->rows || source->row_bytes != destination->row_bytes ||
      source->row_bytes != tessel_image_document_logical_size(cols, 1)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Only the lowest bit of horizontal counts, so 2 does not mirror, whereas any nonzero vertical
  // does.
  const bool mirror = (horizontal & 1) != 0;
  for (std::int32_t i = 0; i < source->rows; ++i) {
    const std::int32_t from = vertical ? source->rows - 1 - i : i;
    std::uint8_t* out = row_of(destination, i);
    for (std::int32_t k = 0; k < destination->row_bytes; ++k) out[k] = 0;
    for (std::int32_t j = 0; j < cols; ++j) {
      if (tessel_halftone_bit_is_set(source, from, mirror ? cols - 1 - j : j)) tessel_halftone_set_bit(destination, i, j, true);
    }
  }
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Documents
// ---------------------------------------------------------------------------

TesselError tessel_image_document_flip(TesselImageDocument* d, int horizontal, int vertical) {
  if (!d || !tessel_image_document_valid_size(d)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (d->depth != 8 && d->depth != 1) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const bool h = (horizontal & 1) != 0, v = vertical != 0;
  if (!h && !v) return TESSEL_OK;
  if (!planes_match(d)) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselImageDocument* fresh = nullptr;
  TesselError code = tessel_image_document_new_geometry_like(d, d->rows, d->cols, &fresh);
  if (code != TESSEL_OK) return code;
  for (std::int32_t i = 0; i < d->channels && code == TESSEL_OK; ++i) {
    // Halftone rows are mirrored pixel by pixel: reversing their bytes would
    // leave the bits inside each byte in order and move the padding bits to
    // the start of the row.
    code = d->depth == 1 ? tessel_vmarray_flip_halftone(d->channel_arrays[i], fresh->channel_arrays[i], d->cols,
                                                         h ? 1 : 0, v ? 1 : 0)
                         : tessel_vmarray_flip_u8(d->channel_arrays[i], fresh->channel_arrays[i], h ? 1 : 0, v);
  }
  if (code != TESSEL_OK) {
    tessel_image_document_free(fresh);
    return code;
  }
  tessel_image_document_take_over(d, fresh);
  return TESSEL_OK;
}

TesselError tessel_image_document_rotate(TesselImageDocument* d, std::int32_t angle) {
  if (!d || !tessel_image_document_valid_size(d)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (angle == 0) return TESSEL_OK;
  // This comes before the depth test because a half turn is an exact flip, which handles 1-bit
  // planes too.
  if (angle == 1800 || angle == -1800) return tessel_image_document_flip(d, 1, 1);
  if (!angle_in_range(angle)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const bool quarter = angle == 900 || angle == -900;
  const bool halftone = d->depth == 1 && d->mode == TESSEL_MODE_HALFTONE;
  if (d->depth != 8 && !(halftone && quarter)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (!planes_match(d)) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::int32_t rows = d->cols, cols = d->rows;
  // Quarter turns keep the swapped sides, since the size formula would add a row and a column: 100
  // columns at 900 would give 99 + 2 = 101 rows.
  if (!quarter) {
    const TesselError code = tessel_rotate_compute_size(d->rows, d->cols, angle, &rows, &cols);
    if (code != TESSEL_OK) return code;
  }
  TesselImageDocument* fresh = nullptr;
  TesselError code = tessel_image_document_new_geometry_like(d, rows, cols, &fresh);
  if (code != TESSEL_OK) return code;
  // Indexed planes hold palette indices, and a blend of 3 and 9 would name an unrelated colour, so
  // they take the nearest pixel.
  const std::int32_t method = d->mode == TESSEL_MODE_INDEXED ? 0 : 2;
  for (std::int32_t i = 0; i < d->channels && code == TESSEL_OK; ++i) {
    const TesselVMArray* from = d->channel_arrays[i];
    TesselVMArray* to = fresh->channel_arrays[i];
    if (quarter && halftone) {
      code = tessel_vmarray_transpose_halftone(from, to, d->rows, d->cols, angle == 900, angle == -900);
    } else if (quarter) {
      code = tessel_vmarray_transpose_u8(from, to, angle == 900, angle == -900);
    } else {
      code = tessel_vmarray_rotate_u8(from, to, angle, method, tessel_image_document_background_value(d, i));
    }
  }
  // The document itself is still untouched here, so dropping the partial copy is enough to undo
  // the work.
  if (code != TESSEL_OK) {
    tessel_image_document_free(fresh);
    return code;
  }
  tessel_image_document_take_over(d, fresh);
  return TESSEL_OK;
}
