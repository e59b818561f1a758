/*
 * Builds 256-entry tone tables from adjustment settings and passes them to the lookup-table
 * command, which does the work on the document. The builders here check their arguments and fill
 * local arrays first, so a rejected setting leaves the caller's table as it was. The perform
 * functions build their table on the stack before calling the command, so bad settings fail before
 * the document changes. Equalize first reads the document's histogram, and posterize keeps its
 * command in a heap cell with its own free, undo and redo.
 */
#include "raster/colour/adjustments.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/colour/histogram.h"
#include "raster/colour/levels.h"
#include "raster/document/alloc.h"

namespace {

std::uint8_t clamp_byte(std::int64_t v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

void same_in_all(TesselRGBLookUpTable* t, const std::uint8_t* one) {
  std::memcpy(t->red, one, 256);
  std::memcpy(t->green, one, 256);
  std::memcpy(t->blue, one, 256);
}

}  // namespace

// The curve turns about the pivot. From zero contrast up, the slope is 255 / (255 - c) and
// brightness moves the input level that maps to the pivot. Below zero, the slope is f / 255 and
// brightness is added to the output.
TesselError tessel_brightness_make_rgb_lut(TesselBrightnessContrastParams q, TesselRGBLookUpTable* table) {
  if (!table || static_cast<std::uint32_t>(q.pivot) > 255 || q.range < 1 || q.brightness < -q.range ||
      q.brightness > q.range || q.contrast < -q.range || q.contrast > q.range) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int64_t p = q.pivot, br = q.brightness;
  std::uint8_t t[256];
  if (q.contrast >= 0) {
    // Contrast scaled to 0..255. With range 100 and contrast 50, c is 127 and e is 128, so at
    // pivot 128 and brightness 0 level 138 becomes 128 + (255 * 10 + 64) / 128 = 148.
    const std::int64_t c = static_cast<std::int64_t>(q.contrast) * 255 / q.range;
    const std::int64_t e = 255 - c, th = p - br;
    for (std::int64_t i = 0; i < 256; ++i) {
      // Full contrast makes e zero, so the table becomes a hard step instead of dividing by it.
      if (c == 255) {
        t[i] = i < th ? 0 : 255;
      } else if (i < th) {
        // The distance from th stays positive on both sides, because integer division drops
        // towards zero and would round a negative distance differently.
        t[i] = clamp_byte(p - (255 * (th - i) + e / 2) / e);
      } else {
        t[i] = clamp_byte(p + (255 * (i - th) + e / 2) / e);
      }
    }
  } else {
    // f falls from 255 to 0 at contrast -range, where the table goes flat. With range 100 and
    // contrast -50, f is 128 and a level 100 above the pivot ends up 50 above it.
    const std::int64_t f = 255 + static_cast<std::int64_t>(q.contrast) * 255 / q.range;
    for (std::int64_t i = 0; i < 256; ++i) {
      t[i] = i < p ? clamp_byte(p + br - (f * (p - i) + 127) / 255) : clamp_byte(p + br + (f * (i - p) + 127) / 255);
    }
  }
  same_in_all(table, t);
  return TESSEL_OK;
}

TesselError tessel_image_document_perform_brightness_contrast_command(TesselImageDocument* document,
                                                                      std::int32_t channel,
                                                                      TesselBrightnessContrastParams params,
                                                                      TesselLevelsCommand** out_command) {
  TesselRGBLookUpTable t;
  if (tessel_brightness_make_rgb_lut(params, &t) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  return tessel_image_document_perform_levels_lut_command(document, channel, &t, out_command);
}

// Each channel gets a black point x0, a white point x1 and a gamma g between them. Shadows and
// highlights count only relative to the other channels, so moving all three shadows by the same
// amount changes nothing.
TesselError tessel_color_balance_make_rgb_lut(const std::int32_t* levels, std::int32_t count, std::int32_t range,
                                              TesselRGBLookUpTable* table) {
  if (!levels || !table || count != 9 || range < 1) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int i = 0; i < 9; ++i) {
    if (levels[i] < -range || levels[i] > range) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t* s = levels;
  const std::int32_t* m = levels + 3;
  const std::int32_t* h = levels + 6;
  // The channel with the largest shadow setting keeps its black point at 0: shadows 20, 0, -10
  // give x0 of 0, 20 and 30. Highlights mirror this, with the smallest setting keeping 255.
  const std::int32_t s_max = std::max({s[0], s[1], s[2]});
  const std::int32_t h_min = std::min({h[0], h[1], h[2]});
  const std::int32_t m_avg = (std::min({m[0], m[1], m[2]}) + std::max({m[0], m[1], m[2]})) / 2;
  std::uint8_t* out[3] = {table->red, table->green, table->blue};
  std::uint8_t built[3][256];
  for (int k = 0; k < 3; ++k) {
    std::uint8_t* t = built[k];
    std::memset(t, 0, 256);
    const std::int32_t x0 = s_max - s[k];
    const std::int32_t x1 = 255 + h_min - h[k];
    // Every 100 steps away from m_avg double or halve the gamma. Midtones 100, 0, 0 give an m_avg
    // of 50, so red gets 141 and the other two 71.
    const std::int32_t g =
        m[k] == m_avg ? 100 : static_cast<std::int32_t>(100.0 * std::pow(2.0, (m[k] - m_avg) / 100.0) + 0.5);
    for (std::int32_t i = 0; i <= std::min(x0, 255); ++i) t[i] = 0;
    // With a gap of one or less there is no ramp to draw and d could be zero or negative; the
    // fills alone then make a hard step.
    if (x1 > x0 + 1) {
      const std::int32_t d = x1 - x0;
      std::uint8_t gamma[256];
      if (g != 100) tessel_make_gamma_table_u8(gamma, g);
      for (std::int32_t i = x0; i <= x1; ++i) {
        // i stays inside the table, as x0 is never below 0 and x1 never above 255. With x0 20 and
        // x1 255, level 137 gives (255 * 117 + 117) / 235 = 127.
        const std::int32_t k2 = (255 * (i - x0) + d / 2) / d;
        t[i] = g == 100 ? clamp_byte(k2) : gamma[std::clamp(k2, 0, 255)];
      }
    }
    // Runs last, so white wins where the two points cross. A wide range can push x1 below 0, hence
    // the lower bound.
    for (std::int32_t i = std::max(x1, 0); i < 256; ++i) t[i] = 255;
  }
  for (int k = 0; k < 3; ++k) std::memcpy(out[k], built[k], 256);
  return TESSEL_OK;
}

TesselError tessel_image_document_perform_color_balance_command(TesselImageDocument* document, std::int32_t channel,
                                                                const std::int32_t* levels, std::int32_t count,
                                                                std::int32_t range, TesselLevelsCommand** out_command) {
  TesselRGBLookUpTable t;
  if (tessel_color_balance_make_rgb_lut(levels, count, range, &t) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  return tessel_image_document_perform_levels_lut_command(document, channel, &t, out_command);
}

TesselError tessel_invert_make_rgb_lut(TesselRGBLookUpTable* table) {
  if (!table) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint8_t t[256];
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(255 - i);
  same_in_all(table, t);
  return TESSEL_OK;
}

TesselError tessel_image_document_perform_invert_command(TesselImageDocument* document, std::int32_t channel,
                                                         TesselLevelsCommand** out_command) {
  TesselRGBLookUpTable t;
  tessel_invert_make_rgb_lut(&t);
  return tessel_image_document_perform_levels_lut_command(document, channel, &t, out_command);
}

TesselError tessel_posterize_make_rgb_lut(std::int32_t levels, TesselRGBLookUpTable* table) {
  if (!table || levels < 2 || levels > 255) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::uint32_t n = static_cast<std::uint32_t>(levels);
  std::uint8_t t[256];
  // The shift sorts the level into a band 0..n-1, which is then spread over 0..255. With 4 levels,
  // input 100 falls in band 400 >> 8 = 1 and becomes 85. One level would make the divisor zero.
  for (std::uint32_t i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(((i * n) >> 8) * 255 / (n - 1));
  same_in_all(table, t);
  return TESSEL_OK;
}

namespace {

using LutCommandFn = TesselError (*)(TesselImageDocument*, std::int32_t, const TesselRGBLookUpTable*,
                                     TesselLevelsCommand**);

// Both posterize commands come through here and differ only in perform. The caller owns the cell
// on success; on failure *out_cell stays null and the cell is freed here.
TesselError posterize(TesselImageDocument* document, std::int32_t channel, std::int32_t levels,
                      TesselPosterizeCommand** out_cell, LutCommandFn perform) {
  if (!out_cell) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out_cell = nullptr;
  if (!document || levels < 2 || levels > 255) return TESSEL_ERROR_INVALID_ARGUMENT;
  auto* cell = tessel_mem_new_zeroed<TesselPosterizeCommand>();
  if (!cell) return TESSEL_ERROR_ALLOCATION_FAILED;
  TesselRGBLookUpTable t;
  tessel_posterize_make_rgb_lut(levels, &t);
  const TesselError rc = perform(document, channel, &t, &cell->command);
  if (rc != TESSEL_OK) {
    tessel_mem_free(cell);
    return rc;
  }
  *out_cell = cell;
  return TESSEL_OK;
}

}  // namespace

TesselError tessel_image_document_perform_posterize_command(TesselImageDocument* document, std::int32_t channel,
                                                            std::int32_t levels, TesselPosterizeCommand** out_cell) {
  return posterize(document, channel, levels, out_cell, tessel_image_document_perform_levels_lut_command);
}

TesselError tessel_image_document_perform_posterize_whole_image_command(TesselImageDocument* document,
                                                                        std::int32_t channel, std::int32_t levels,
                                                                        TesselPosterizeCommand** out_cell) {
  return posterize(document, channel, levels, out_cell, tessel_image_document_perform_levels_lut_whole_image_command);
}

void tessel_posterize_command_free(TesselPosterizeCommand* cell) {
  if (!cell) return;
  tessel_levels_command_free(cell->command);
  tessel_mem_free(cell);
}

TesselError tessel_posterize_command_undo(TesselPosterizeCommand* cell) {
  if (!cell || !cell->command) return TESSEL_ERROR_INVALID_ARGUMENT;
  return tessel_levels_command_undo(cell->command);
}

TesselError tessel_posterize_command_redo(TesselPosterizeCommand* cell) {
  if (!cell || !cell->command) return TESSEL_ERROR_INVALID_ARGUMENT;
  return tessel_levels_command_redo(cell->command);
}

// A level maps to the counts below it plus half its own, scaled so that the lowest occupied level
// lands on 0 and the highest on 255. With counts 4, 2 and 4 at levels 10, 20 and 30, big_b is 10 -
// 2 - 2 = 6 and level 20 becomes (3 + 255 * 3) / 6 = 128. The empty levels 11..19 become 85.
TesselError tessel_equalize_make_rgb_lut(const std::int64_t* h, std::int32_t count, TesselRGBLookUpTable* table) {
  if (!h || !table || count < 256) return TESSEL_ERROR_INVALID_ARGUMENT;
  int lo = -1, hi = -1;
  for (int i = 0; i < 256; ++i) {
    if (h[i] != 0) {
      if (lo < 0) lo = i;
      hi = i;
    }
  }
  if (lo < 0 || lo == hi) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::int64_t sum = 0;
  for (int i = lo; i <= hi; ++i) {
    if (h[i] < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (__builtin_add_overflow(sum, h[i], &sum)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Halves of non-negative counts: floor(h / 2) and floor((h + 1) / 2) = h - floor(h / 2).
  const std::int64_t big_b = sum - h[lo] / 2 - (h[hi] - h[hi] / 2);
  if (big_b < 1) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint8_t t[256];
  for (int i = 0; i < lo; ++i) t[i] = 0;
  for (int i = hi + 1; i < 256; ++i) t[i] = 255;
  t[lo] = static_cast<std::uint8_t>((big_b / 2) / big_b);
  // The odd unit of a count goes to its second half here as in big_b, so c equals big_b at hi and
  // that entry is exactly 255.
  std::int64_t c = h[lo] - h[lo] / 2;
  for (int j = lo + 1; j <= hi; ++j) {
    c += h[j] / 2;
    // 255 * C stays below 2^63: C is at most the sum, itself below 2^63 / 255
    // for any histogram of real pixels; larger sums are computed in 128 bits.
    const __int128 v = (static_cast<__int128>(big_b / 2) + static_cast<__int128>(255) * c) / big_b;
    t[j] = v > 255 ? 255 : static_cast<std::uint8_t>(v < 0 ? 0 : static_cast<int>(v));
    c += h[j] - h[j] / 2;
  }
  same_in_all(table, t);
  return TESSEL_OK;
}

// entire_image only chooses which command applies the table; the histogram is requested the same
// way in both cases.
TesselError tessel_image_document_perform_equalize_command(TesselImageDocument* document, std::int32_t channel,
                                                           int entire_image, TesselLevelsCommand** out_command) {
  std::int64_t h[TESSEL_HISTOGRAM_COUNTERS];
  const TesselError rc = tessel_image_document_get_histograms(document, channel, 0, h, TESSEL_HISTOGRAM_COUNTERS);
  if (rc != TESSEL_OK) return rc;
  TesselRGBLookUpTable t;
  // An image with a single occupied level stops here as an invalid argument, before any command is
  // made.
  if (tessel_equalize_make_rgb_lut(h, 256, &t) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  return entire_image ? tessel_image_document_perform_levels_lut_entire_image_command(document, channel, &t, out_command)
                      : tessel_image_document_perform_levels_lut_command(document, channel, &t, out_command);
}

TesselError tessel_image_document_perform_arbitrary_map_command(TesselImageDocument* document, std::int32_t channel,
                                                                const TesselArbitraryMaps* maps,
                                                                TesselLevelsCommand** out_command) {
  if (!maps) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselRGBLookUpTable t;
  tessel_arbitrary_make_rgb_lut(maps, &t);
  return tessel_image_document_perform_levels_lut_command(document, channel, &t, out_command);
}
