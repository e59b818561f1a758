/*
 * Builds brush tips, defines custom brushes from a selection, and fills tip-sized planes with
 * image pixels. A built-in number or a custom brush becomes a mask of rows x cols bytes, which
 * tessel_draw_make_tip_u8 copies into a tip that owns its buffers until tessel_draw_tip_free.
 * Defining a brush turns the selection into inverted grey, trims it and packs it into a
 * TesselCustomBrush, which tool number 0 later loads as a tip. The stamp loaders clip a rectangle
 * to its source plane and place the remainder at the matching spot in the destination. State lives
 * in the arguments, and results come back as error codes plus result records.
 */
#include "raster/paint/tip.h"

#include <cmath>
#include <cstring>

#include "raster/colour/grey.h"
#include "raster/colour/lut.h"
#include "raster/document/alloc.h"
#include "raster/document/image_document.h"
#include "raster/paint/paint_internal.h"

using namespace tessel_paint;

namespace {

struct BuiltinShape {
  std::int32_t rows, cols;
  bool square;
};

// Numbers 1 to 10 give round tips of side 1 to 19, 11 to 14 squares of side 7 to 13, 15 to 19
// columns of 3 to 11 pixels, and 20 to 24 rows of the same lengths. Sides are odd, so there is an
// exact centre pixel. Callers must check for 1 to 24 first, because the last line takes whatever
// is left: 0 would give -37 columns.
BuiltinShape builtin_shape(std::int32_t number) {
  if (number >= 1 && number <= 10) return {2 * number - 1, 2 * number - 1, false};
  if (number >= 11 && number <= 14) return {2 * (number - 11) + 7, 2 * (number - 11) + 7, true};
  if (number >= 15 && number <= 19) return {2 * (number - 15) + 3, 1, false};
  return {1, 2 * (number - 20) + 3, false};
}

// Nearest integer, halves away from zero, clamped to a byte.
std::uint8_t round_byte(double v) {
  const double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
  // The clamp works on the double because converting an out-of-range double to a byte is undefined
  // in C++.
  return static_cast<std::uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

}  // namespace

// Copies the template and the colour bytes, so the caller may release both after the call.
// *tip_out is written as the last step, and after a failure it is still null.
TesselError tessel_draw_make_tip_u8(TesselPoint size, TesselPoint hot_spot, const std::uint8_t* mask_template,
                                    std::uint8_t three_colours, const std::uint8_t* colour,
                                    std::int32_t colour_length, TesselTip** tip_out) {
  // *tip_out must be null on entry; otherwise a loaded tip would be overwritten and its buffers
  // lost.
  if (!tip_out || *tip_out) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int64_t area = tip_area(size);
  if (area < 0 || !colour || !mask_template || colour_length < (three_colours ? 3 : 1)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Zeroing leaves pointers not yet allocated as null, so tessel_draw_tip_free can be called on a
  // half-built tip.
  TesselTip* tip = tessel_mem_new_zeroed<TesselTip>();
  if (!tip) return TESSEL_ERROR_ALLOCATION_FAILED;
  const std::size_t n = static_cast<std::size_t>(area);
  tip->mask = static_cast<std::uint8_t*>(tessel_mem_alloc(n));
  // Each allocation is tried only if the one before it succeeded, so testing saved_mask alone
  // covers all three buffers.
  tip->scratch = tip->mask ? static_cast<std::uint8_t*>(tessel_mem_alloc(n)) : nullptr;
  tip->saved_mask = tip->scratch ? static_cast<std::uint8_t*>(tessel_mem_alloc(n)) : nullptr;
  const int planes = three_colours ? 3 : 1;
  bool ok = tip->saved_mask != nullptr;
  for (int k = 0; ok && k < planes; ++k) {
    tip->colour_planes[k] = static_cast<std::uint8_t*>(tessel_mem_alloc(n));
    ok = tip->colour_planes[k] != nullptr;
  }
  if (!ok) {
    tessel_draw_tip_free(tip);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  std::memcpy(tip->mask, mask_template, n);
  std::memset(tip->scratch, 0, n);
  std::memset(tip->saved_mask, 0, n);
  // A plane starts as one flat colour. With one plane just colour[0] is read, which is why the
  // length check asks for 1 or 3 bytes.
  for (int k = 0; k < planes; ++k) std::memset(tip->colour_planes[k], colour[k], n);
  tip->size = size;
  tip->hot_spot = hot_spot;
  *tip_out = tip;
  return TESSEL_OK;
}

TesselError tessel_draw_load_tip_from_template_u8(TesselPoint size, TesselPoint hot_spot,
                                                  const std::uint8_t* mask_template, std::uint8_t three_colours,
                                                  const std::uint8_t* colour, std::int32_t colour_length,
                                                  TesselTip** tip_out) {
  return tessel_draw_make_tip_u8(size, hot_spot, mask_template, three_colours, colour, colour_length, tip_out);
}

TesselError tessel_draw_load_custom_tip_u8(TesselPoint size, const std::uint8_t* mask_template,
                                           std::uint8_t three_colours, const std::uint8_t* colour,
                                           std::int32_t colour_length, TesselTip** tip_out) {
  // For even sizes the centre falls between pixels, and this rounds up in the row and down to the
  // right: a 4 x 4 tip gets hot spot row 1, column 2. tessel_draw_load_tool_tip_u8 uses the same
  // formula, so change both together.
  const TesselPoint hot = tessel_point_make((tessel_point_v(size) - 1) / 2, tessel_point_h(size) / 2);
  return tessel_draw_make_tip_u8(size, hot, mask_template, three_colours, colour, colour_length, tip_out);
}

// Both outputs are row first, then column. Number 15 is 3 x 1 and gives hot spot (1, 0).
TesselError tessel_draw_builtin_tip_info(std::int32_t number, std::int32_t* size_out, std::int32_t* hot_spot_out) {
  if (!size_out || !hot_spot_out || number < 1 || number > 24) return TESSEL_ERROR_INVALID_ARGUMENT;
  const BuiltinShape s = builtin_shape(number);
  size_out[0] = s.rows;
  size_out[1] = s.cols;
  hot_spot_out[0] = s.rows / 2;
  hot_spot_out[1] = s.cols / 2;
  return TESSEL_OK;
}

// Writes the mask row after row without padding, 255 being full strength. A longer buffer is
// accepted and its tail left untouched.
TesselError tessel_draw_builtin_tip_mask_u8(std::int32_t number, std::uint8_t* buffer, std::int32_t length) {
  if (number < 1 || number > 24 || !buffer) return TESSEL_ERROR_INVALID_ARGUMENT;
  const BuiltinShape s = builtin_shape(number);
  if (length < s.rows * s.cols) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t i = 0; i < s.rows; ++i) {
    for (std::int32_t j = 0; j < s.cols; ++j) {
      const std::int32_t dv = i - s.rows / 2, dh = j - s.cols / 2;
      std::uint8_t value;
      if (s.square) {
        const std::int32_t m = std::abs(dv) > std::abs(dh) ? std::abs(dv) : std::abs(dh);
        // k is one more than the largest distance from the centre, so the outer ring stays above
        // 0. Number 11 has side 7 and k = 4: its rings from the centre outwards are 255, 191, 128
        // and 64.
        const std::int32_t k = (s.cols + 1) / 2;
        value = round_byte((1.0 - static_cast<double>(m) / k) * 255.0);
      } else {
        // The radius follows the longer side, so one-pixel-wide tips fade along their length. For
        // the 3 x 3 tip r is 1.5: the centre is 255, a side neighbour at distance 1 gets 43, and a
        // corner at 1.41 gets 7. Beyond r the mask is 0.
        const double r = (s.rows > s.cols ? s.rows : s.cols) / 2.0;
        const double d = std::sqrt(static_cast<double>(dv * dv + dh * dh));
        if (d > r) {
          value = 0;
        } else {
          const double e = 2.0 * d / r;
          value = round_byte(std::exp(-(e * e)) * 255.0);
        }
      }
      buffer[i * s.cols + j] = value;
    }
  }
  return TESSEL_OK;
}

TesselError tessel_draw_load_builtin_tip_u8(std::int32_t number, std::uint8_t three_colours,
                                            const std::uint8_t* colour, std::int32_t colour_length,
                                            TesselTip** tip_out) {
  if (!tip_out || *tip_out || number < 1 || number > 24) return TESSEL_ERROR_INVALID_ARGUMENT;
  const BuiltinShape s = builtin_shape(number);
  auto* buffer = static_cast<std::uint8_t*>(tessel_mem_alloc(static_cast<std::size_t>(s.rows) * s.cols));
  if (!buffer) return TESSEL_ERROR_ALLOCATION_FAILED;
  // The result isn't tested because number, buffer and length already meet each condition the
  // function checks.
  tessel_draw_builtin_tip_mask_u8(number, buffer, s.rows * s.cols);
  const TesselError code = tessel_draw_make_tip_u8(tessel_point_make(s.rows, s.cols),
                                                   tessel_point_make(s.rows / 2, s.cols / 2), buffer,
                                                   three_colours, colour, colour_length, tip_out);
  // The tip holds its own copy of the mask, so the buffer is released on success and failure
  // alike.
  tessel_mem_free(buffer);
  return code;
}

// Number 0 selects the custom brush, and 1 or more a built-in tip; numbers above 24 are refused by
// the built-in loader. A TESSEL_OK return doesn't by itself mean a tip exists, so callers must
// also look at the loaded flags or the alert.
TesselError tessel_draw_load_tool_tip_u8(std::int32_t number, const TesselCustomBrush* custom,
                                         std::uint8_t three_colours, const std::uint8_t* colour,
                                         std::int32_t colour_length, TesselTip** tip_out,
                                         TesselToolTipResult* result) {
  if (number < 0 || !colour || colour_length < (three_colours ? 3 : 1) || !tip_out || *tip_out || !result ||
      (number == 0 && !custom)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *result = TesselToolTipResult{};
  if (number >= 1) {
    const TesselError code = tessel_draw_load_builtin_tip_u8(number, three_colours, colour, colour_length, tip_out);
    if (code != TESSEL_OK) return code;
    result->builtin_loaded = 1;
  } else {
    result->size = tessel_point_make(custom->rows, custom->cols);
    result->hot_spot = tessel_point_make((custom->rows - 1) / 2, custom->cols / 2);
    // An empty brush is a message for the user and not an error: the call succeeds with an alert,
    // and *tip_out stays null.
    if (custom->cols == 0) {
      result->custom_empty = 1;
      result->alert = TESSEL_ALERT_CUSTOM_TIP_EMPTY;
      return TESSEL_OK;
    }
    // Checked before tessel_draw_make_tip_u8 reads rows * cols bytes from custom->pixels. The
    // record is cleared again on refusal because size and hot spot have already been filled in.
    if (custom->cols > TESSEL_CUSTOM_BRUSH_SIDE || custom->cols < 0 || custom->rows < 1 ||
        custom->rows > TESSEL_CUSTOM_BRUSH_SIDE) {
      *result = TesselToolTipResult{};
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    const TesselError code = tessel_draw_make_tip_u8(result->size, result->hot_spot, custom->pixels, three_colours,
                                                     colour, colour_length, tip_out);
    if (code != TESSEL_OK) {
      *result = TesselToolTipResult{};
      return code;
    }
    result->custom_loaded = 1;
  }
  result->size = (*tip_out)->size;
  result->hot_spot = (*tip_out)->hot_spot;
  return TESSEL_OK;
}

// Also cleans up after a failed build. A one-colour tip keeps null in its unused planes, so the
// loop can cover the whole array.
void tessel_draw_tip_free(TesselTip* tip) {
  if (!tip) return;
  tessel_mem_free(tip->mask);
  tessel_mem_free(tip->scratch);
  tessel_mem_free(tip->saved_mask);
  for (std::uint8_t* p : tip->colour_planes) tessel_mem_free(p);
  tessel_mem_free(tip);
}

// ---------------------------------------------------------------------------
// Define Brush
// ---------------------------------------------------------------------------

namespace {

// Accepts rows longer than the document is wide, unlike tessel_image_document_channel_is_plane8,
// which wants the exact width. The index isn't range-checked here, so callers compare it with the
// channel count first.
bool plane_matches_document(const TesselImageDocument* d, std::int32_t channel) {
  const TesselVMArray* a = d->channel_arrays[channel];
  return a && a->data && a->rows == d->rows && a->row_bytes >= d->cols && a->row_stride >= d->cols;
}

}  // namespace

// Writes the selection as h * w packed bytes, so the buffer must be at least that large. The
// selection must already be non-empty and inside the document;
// tessel_draw_define_brush_custom_tip_state establishes this before calling.
TesselError tessel_draw_grab_brush_pixels_u8(const TesselImageDocument* document, std::int32_t channel,
                                             std::uint8_t* buffer, TesselDefineBrushResult* result) {
  if (!document || !buffer || !result) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselRect sel{document->selection_top_left, document->selection_bottom_right};
  const std::int32_t h = static_cast<std::int32_t>(height64(sel)), w = static_cast<std::int32_t>(width64(sel));
  // Channel -1 asks for the grey of the RGB composite. Other values name a single channel.
  if (channel == -1) {
    if (document->mode != TESSEL_MODE_RGB || document->channels < 3) return TESSEL_ERROR_INVALID_ARGUMENT;
    for (int c = 0; c < 3; ++c) {
      if (!plane_matches_document(document, c)) return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    std::uint8_t lut[TESSEL_GRAY_LUT_BYTES];
    tessel_init_gray_lut(lut);
    for (std::int32_t y = 0; y < h; ++y) {
      // Widened before it is multiplied by the stride, because the byte offset of a row can exceed
      // 32 bits even when the row number doesn't.
      const std::ptrdiff_t off = static_cast<std::ptrdiff_t>(top(sel) + y);
      const std::uint8_t* rows[3];
      for (int c = 0; c < 3; ++c) {
        const TesselVMArray* a = document->channel_arrays[c];
        rows[c] = a->data + off * a->row_stride + left(sel);
      }
      tessel_do_make_monochrome_u8(rows[0], lut, rows[1], lut + 256, rows[2], lut + 512, buffer + y * w, w);
    }
    result->composite_grey = result->composite_grey_again = 1;
    return TESSEL_OK;
  }
  if (channel < 0 || channel >= document->channels || !plane_matches_document(document, channel)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselVMArray* a = document->channel_arrays[channel];
  for (std::int32_t y = 0; y < h; ++y) {
    std::memcpy(buffer + static_cast<std::ptrdiff_t>(y) * w,
                a->data + static_cast<std::ptrdiff_t>(top(sel) + y) * a->row_stride + left(sel),
                static_cast<std::size_t>(w));
  }
  // Indexed pixels are colour table positions, not brightness, so a neighbouring index may be a
  // very different shade. Converting the 256 table entries once gives a map that turns each
  // position into its grey.
  if (document->mode == TESSEL_MODE_INDEXED) {
    std::uint8_t map[256];
    for (int i = 0; i < 256; ++i) {
      map[i] = tessel_convert_to_gray(document->color_table[0][i], document->color_table[1][i],
                                      document->color_table[2][i]);
    }
    tessel_do_map_bytes_u8(buffer, h * w, map);
    result->indexed_grey = 1;
  }
  return TESSEL_OK;
}

// The result is half-open: hits in rows 1 and 3 spanning columns 2 to 6 give top 1, left 2, bottom
// 4, right 7. With no hit, or with zero rows, the call still succeeds, with found 0 and a zero
// rectangle.
TesselError tessel_draw_find_brush_bounds_u8(const std::uint8_t* buffer, std::int32_t rows, std::int32_t cols,
                                             TesselRect* bounds, std::uint8_t* found) {
  if (!buffer || !bounds || !found || rows < 0 || cols < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  *bounds = TesselRect{0, 0};
  *found = 0;
  // The limits start inside out, so the first row with a hit replaces them all, and b still at -1
  // afterwards means there was none.
  std::int32_t t = rows, b = -1, l = cols, r = -1;
  for (std::int32_t y = 0; y < rows; ++y) {
    std::int32_t first = 0, last = 0;
    std::uint8_t any = 0;
    tessel_do_find_bounds_u8(buffer + static_cast<std::ptrdiff_t>(y) * cols, cols, &first, &last, &any);
    if (!any) continue;
    if (y < t) t = y;
    b = y;
    if (first < l) l = first;
    if (last > r) r = last;
  }
  if (b < 0) return TESSEL_OK;
  *bounds = tessel_rect_make(t, l, b + 1, r + 1);
  *found = 1;
  return TESSEL_OK;
}

// Draws the brush into a 32 x 32 one-bit image of 4 bytes a row, leftmost pixel in the highest
// bit. An axis shorter than 32 is centred, and a longer one shows its first 32 pixels.
void tessel_draw_make_brush_cursor(TesselCustomBrush* brush) {
  if (!brush) return;
  std::memset(brush->cursor, 0, sizeof brush->cursor);
  const std::int32_t row_offset = brush->rows < 32 ? (32 - brush->rows) / 2 : 0;
  const std::int32_t col_offset = brush->cols < 32 ? (32 - brush->cols) / 2 : 0;
  for (std::int32_t i = 0; i < brush->rows; ++i) {
    for (std::int32_t j = 0; j < brush->cols; ++j) {
      // Strength is ignored: a mask value of 1 sets the bit just as 255 does.
      if (!brush->pixels[i * brush->cols + j]) continue;
      const std::int32_t y = i + row_offset, x = j + col_offset;
      if (y >= 32 || x >= 32) continue;
      // In a brush 5 columns wide the offset is 13, so its column 0 lands on x = 13, which is byte
      // 1 of the row, bit value 4.
      brush->cursor[y * 4 + x / 8] |= static_cast<std::uint8_t>(1u << (7 - x % 8));
    }
  }
}

// The brush is cleared before the document is checked, so the previous brush is gone even if the
// call fails. The selection corners are also recorded first, and the caller can see them after a
// refusal.
TesselError tessel_draw_define_brush_custom_tip_state(const TesselImageDocument* document, std::int32_t channel,
                                                      TesselCustomBrush* brush, TesselDefineBrushResult* result) {
  if (!document || !brush || !result) return TESSEL_ERROR_INVALID_ARGUMENT;
  *result = TesselDefineBrushResult{};
  result->selection_top_left = document->selection_top_left;
  result->selection_bottom_right = document->selection_bottom_right;
  std::memset(brush, 0, sizeof *brush);
  const TesselRect sel{document->selection_top_left, document->selection_bottom_right};
  if (!tessel_image_document_valid_size(document) || document->depth != 8 ||
      !tessel_rect_is_valid_for_document(sel.top_left, sel.bottom_right, document) || !rect_nonempty(sel)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t h = static_cast<std::int32_t>(height64(sel)), w = static_cast<std::int32_t>(width64(sel));
  auto* buffer = static_cast<std::uint8_t*>(tessel_mem_alloc(static_cast<std::size_t>(h) * w));
  if (!buffer) return TESSEL_ERROR_ALLOCATION_FAILED;
  TesselError code = tessel_draw_grab_brush_pixels_u8(document, channel, buffer, result);
  if (code != TESSEL_OK) {
    tessel_mem_free(buffer);
    return code;
  }
  // Dark pixels must paint strongly: black 0 becomes mask 255, and white 255 becomes 0. This comes
  // before trimming, so the trim sees white paper as 0.
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(h) * w; ++i) buffer[i] = static_cast<std::uint8_t>(255 - buffer[i]);
  result->inverted = 1;
  TesselRect bounds{};
  std::uint8_t found = 0;
  tessel_draw_find_brush_bounds_u8(buffer, h, w, &bounds, &found);
  result->bounds_top_left = bounds.top_left;
  result->bounds_bottom_right = bounds.bottom_right;
  // Records that the trim step ran. If nothing was found the bounds are zero and the brush ends up
  // 0 x 0, which tessel_draw_load_tool_tip_u8 later reports as empty.
  result->bounds_found = 1;
  const std::int32_t bh = static_cast<std::int32_t>(height64(bounds)), bw = static_cast<std::int32_t>(width64(bounds));
  // The limit applies to the trimmed mark, so a large selection around a small mark is accepted.
  // Too large a mark returns TESSEL_OK with an alert and leaves the brush cleared.
  if (bh > TESSEL_CUSTOM_BRUSH_SIDE || bw > TESSEL_CUSTOM_BRUSH_SIDE) {
    result->too_large = 1;
    result->alert = TESSEL_ALERT_BRUSH_TOO_LARGE;
    tessel_mem_free(buffer);
    return TESSEL_OK;
  }
  brush->rows = bh;
  brush->cols = bw;
  for (std::int32_t y = 0; y < bh; ++y) {
    // Repacks rows from selection width w to brush width bw, because brush pixels are addressed as
    // i * cols + j.
    std::memcpy(brush->pixels + y * bw, buffer + static_cast<std::ptrdiff_t>(top(bounds) + y) * w + left(bounds),
                static_cast<std::size_t>(bw));
  }
  tessel_draw_make_brush_cursor(brush);
  result->defined = 1;
  tessel_mem_free(buffer);
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Mask shapers and row copies
// ---------------------------------------------------------------------------

namespace {
// Null pointers are accepted for a zero length, where nothing is read or written.
bool shaper_args_bad(const std::uint8_t* s, const std::uint8_t* d, std::int32_t length) {
  return length < 0 || (length > 0 && (!s || !d));
}
}  // namespace

// Scales the mask down as step approaches steps. The checks imply steps is at least 1, so the
// division is defined.
TesselError tessel_draw_fade_mask_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length,
                                     std::int32_t step, std::int32_t steps) {
  if (shaper_args_bad(source, destination, length)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (step < 0 || step >= steps || steps >= 65536) return TESSEL_ERROR_INVALID_ARGUMENT;
  // A 16-bit fraction that falls from 65535 at step 0 and stays at least 1 for the permitted
  // steps. Step 5 of 10 gives 32767, which turns 200 into 99. Even step 0 loses a little: 255
  // becomes 254. The product with step is taken in 64 bits because step * 65536 can exceed 32.
  const std::uint32_t f = 65535u - static_cast<std::uint32_t>(static_cast<std::int64_t>(step) * 65536 / steps);
  for (std::int32_t i = 0; i < length; ++i) destination[i] = static_cast<std::uint8_t>((f * source[i]) >> 16);
  return TESSEL_OK;
}

// A higher level lets more of the mask through at full strength. Level 100 puts the limit at 155,
// so 155 becomes 255 and 154 becomes 0. Level 0 keeps just the pixels at 255, and level 255 fills
// everything, zeros included.
TesselError tessel_draw_threshold_mask_u8(const std::uint8_t* source, std::uint8_t* destination,
                                          std::int32_t length, std::int32_t level) {
  if (level < 0 || level > 255) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (shaper_args_bad(source, destination, length)) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t i = 0; i < length; ++i) destination[i] = source[i] >= 255 - level ? 255 : 0;
  return TESSEL_OK;
}

// Shrinks a soft mask by lowering it and cutting off what falls below zero, so its edge slope is
// kept and its peak becomes at most level. Level 200 subtracts 55: 255 becomes 200, 100 becomes 45
// and 50 becomes 0. Level 255 changes nothing.
TesselError tessel_draw_narrow_mask_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length,
                                       std::int32_t level) {
  if (level < 0 || level > 255) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (shaper_args_bad(source, destination, length)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int32_t cut = 255 - level;
  for (std::int32_t i = 0; i < length; ++i) {
    destination[i] = source[i] >= cut ? static_cast<std::uint8_t>(source[i] - cut) : 0;
  }
  return TESSEL_OK;
}

TesselError tessel_draw_get_tip_u8(const std::uint8_t* source, std::uint8_t* destination,
                                   std::int32_t source_stride, std::int32_t destination_stride, std::int32_t rows,
                                   std::int32_t row_length) {
  if (rows < 0 || row_length < 0 || source_stride < row_length || destination_stride < row_length) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // An empty copy succeeds with null pointers, but the strides have already been checked by then.
  if (rows == 0 || row_length == 0) return TESSEL_OK;
  if (!source || !destination) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t y = 0; y < rows; ++y) {
    std::memmove(destination + static_cast<std::ptrdiff_t>(y) * destination_stride,
                 source + static_cast<std::ptrdiff_t>(y) * source_stride, static_cast<std::size_t>(row_length));
  }
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Plane helpers
// ---------------------------------------------------------------------------

TesselError tessel_plane_copy_rect_to(const TesselPlane* source, const TesselPlane* destination,
                                      TesselPoint top_left, TesselPoint bottom_right, std::int32_t destination_row,
                                      std::int32_t destination_column) {
  if (!valid(source)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselRect r{top_left, bottom_right};
  // An empty rectangle succeeds before the destination is looked at, so that may be null here. An
  // inverted one is an error, unlike in tessel_draw_copy_plane_rect_u8.
  if (height64(r) == 0 || width64(r) == 0) return TESSEL_OK;
  if (height64(r) < 0 || width64(r) < 0 || !destination) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int32_t w = static_cast<std::int32_t>(width64(r));
  if (source->stride < w || destination->stride < w || !destination->data) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (!tessel_core_rect_is_valid_for_plane(top_left, bottom_right, source)) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t y = 0; y < height64(r); ++y) {
    std::memmove(row_ptr(*destination, destination_row + y) + destination_column,
                 row_ptr(*source, top(r) + y) + left(r), static_cast<std::size_t>(w));
  }
  return TESSEL_OK;
}

// The width copied is row_length; the rectangle's right edge isn't consulted. Columns are limited
// by the source stride and not its width, so row padding may be included. The buffer receives
// packed rows.
TesselError tessel_plane_copy_rect_to_buffer(const TesselPlane* source, TesselPoint top_left,
                                             TesselPoint bottom_right, std::uint8_t* buffer,
                                             std::int32_t row_length) {
  if (!valid(source)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselRect r{top_left, bottom_right};
  if (height64(r) < 0 || row_length < 0 || source->stride < row_length) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (height64(r) > 0 && row_length > 0 && !buffer) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (height64(r) > 0 && (top(r) < 0 || bottom(r) > source->height || left(r) < 0 ||
                          static_cast<std::int64_t>(left(r)) + row_length > source->stride)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int32_t y = 0; y < height64(r); ++y) {
    std::memcpy(buffer + static_cast<std::ptrdiff_t>(y) * row_length, row_ptr(*source, top(r) + y) + left(r),
                static_cast<std::size_t>(row_length));
  }
  return TESSEL_OK;
}

// The index is compared with the array size as well as the document's channel count before it is
// used.
int tessel_image_document_channel_is_plane8(const TesselImageDocument* document, std::int32_t channel) {
  if (!document || channel < 0 || channel >= document->channels || channel >= TESSEL_MAX_CHANNELS) return 0;
  const TesselVMArray* a = document->channel_arrays[channel];
  return a && a->data && a->rows == document->rows && a->row_bytes == document->cols &&
         a->row_stride >= a->row_bytes;
}

// ---------------------------------------------------------------------------
// Stamp loaders
// ---------------------------------------------------------------------------

TesselError tessel_draw_copy_plane_rect_u8(const TesselPlane* source, const TesselPlane* destination,
                                           TesselPoint top_left, TesselPoint bottom_right, std::int32_t row,
                                           std::int32_t column) {
  if (!valid(source) || !valid(destination)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselRect r{top_left, bottom_right};
  const std::int64_t h = height64(r), w = width64(r);
  // Empty and inverted rectangles count as success, so a part that clip_to has shrunk to nothing
  // needs no special case in the loaders.
  if (h <= 0 || w <= 0) return TESSEL_OK;
  if (source->stride < w || destination->stride < w) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Both planes are checked in full before the first row is written. h and w are 64-bit, so the
  // sums with row and column can't wrap.
  if (top(r) < 0 || left(r) < 0 || bottom(r) > source->height || right(r) > source->width || row < 0 ||
      column < 0 || row + h > destination->height || column + w > destination->width) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int64_t y = 0; y < h; ++y) {
    std::memcpy(row_ptr(*destination, static_cast<std::int32_t>(row + y)) + column,
                row_ptr(*source, static_cast<std::int32_t>(top(r) + y)) + left(r), static_cast<std::size_t>(w));
  }
  return TESSEL_OK;
}

// Adds in 64 bits and refuses a result that doesn't fit in 32, leaving *out untouched, since a
// wrapped edge would look like a valid rectangle elsewhere.
TesselError tessel_draw_offset_rect(TesselRect rect, TesselPoint offset, TesselRect* out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int64_t dv = tessel_point_v(offset), dh = tessel_point_h(offset);
  const std::int64_t t = top(rect) + dv, l = left(rect) + dh, b = bottom(rect) + dv, r = right(rect) + dh;
  if (!fits_i32(t) || !fits_i32(l) || !fits_i32(b) || !fits_i32(r)) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = tessel_rect_make(static_cast<std::int32_t>(t), static_cast<std::int32_t>(l), static_cast<std::int32_t>(b),
                          static_cast<std::int32_t>(r));
  return TESSEL_OK;
}

namespace {

// The part of rect on a source of rows x cols, and where it lands in a
// destination whose (0,0) stands for rect's top-left.
struct Clip {
  TesselRect part;
  std::int32_t row, column;
};

// On a 10 x 12 source, rows -3 to 7 and columns 5 to 15 become rows 0 to 7 and columns 5 to 12,
// landing at row 3, column 0. A rectangle wholly outside gives a part with zero height or width,
// not a negative one.
Clip clip_to(TesselRect r, std::int32_t rows, std::int32_t cols) {
  std::int32_t t = top(r) < 0 ? 0 : top(r), l = left(r) < 0 ? 0 : left(r);
  std::int32_t b = bottom(r) > rows ? rows : bottom(r), rt = right(r) > cols ? cols : right(r);
  if (b < t) b = t;
  if (rt < l) rt = l;
  return Clip{tessel_rect_make(t, l, b, rt), top(r) < 0 ? -top(r) : 0, left(r) < 0 ? -left(r) : 0};
}

bool same_size(const TesselPlane* a, const TesselPlane* b) {
  return valid(a) && valid(b) && a->width == b->width && a->height == b->height;
}

}  // namespace

// Destination pixels that correspond to positions outside the source are left as they were, so the
// caller decides what they hold. A non-null source2 switches to three planes, and then the other
// planes are required too.
TesselError tessel_draw_load_overlap_tip_u8(const TesselPlane* source, const TesselPlane* source2,
                                            const TesselPlane* source3, TesselPoint top_left,
                                            TesselPoint bottom_right, const TesselPlane* destination,
                                            const TesselPlane* destination2, const TesselPlane* destination3) {
  const TesselRect r{top_left, bottom_right};
  // INT32_MIN is refused because clip_to negates a negative top or left, and that value has no
  // positive counterpart in 32 bits.
  if (!valid(source) || tessel_point_v(top_left) == INT32_MIN || tessel_point_h(top_left) == INT32_MIN ||
      height64(r) <= 0 || width64(r) <= 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Clip c = clip_to(r, source->height, source->width);
  // The destination must hold the whole rectangle, not just the clipped part, because its (0, 0)
  // stands for the unclipped corner.
  auto dest_ok = [&](const TesselPlane* d) {
    return valid(d) && d->height >= height64(r) && d->width >= width64(r) &&
           c.row + height64(c.part) <= d->height && c.column + width64(c.part) <= d->width;
  };
  if (!dest_ok(destination)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const bool three = source2 != nullptr;
  if (three && (!same_size(source, source2) || !same_size(source, source3) || !dest_ok(destination2) ||
                !dest_ok(destination3))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselPlane* sources[3] = {source, source2, source3};
  const TesselPlane* dests[3] = {destination, destination2, destination3};
  for (int k = 0; k < (three ? 3 : 1); ++k) {
    const TesselError code =
        tessel_draw_copy_plane_rect_u8(sources[k], dests[k], c.part.top_left, c.part.bottom_right, c.row, c.column);
    if (code != TESSEL_OK) return code;
  }
  return TESSEL_OK;
}

TesselError tessel_draw_load_revert_tip_u8(const TesselPlane* saved, const TesselPlane* saved2,
                                           const TesselPlane* saved3, TesselPoint top_left,
                                           TesselPoint bottom_right, std::uint32_t three_planes,
                                           const TesselPlane* destination, const TesselPlane* destination2,
                                           const TesselPlane* destination3) {
  // All six planes are demanded here because the overlap loader would take a null saved2 as a
  // request for one plane. With the bit clear, the extra planes are ignored.
  if (three_planes & 1u) {
    if (!saved || !saved2 || !saved3 || !destination || !destination2 || !destination3) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    return tessel_draw_load_overlap_tip_u8(saved, saved2, saved3, top_left, bottom_right, destination, destination2,
                                           destination3);
  }
  return tessel_draw_load_overlap_tip_u8(saved, nullptr, nullptr, top_left, bottom_right, destination, nullptr,
                                         nullptr);
}

// The rectangle is in target coordinates, and offset moves it to the source. After the checks, a
// stamp reaching past the source is first filled from the target, then the source pixels go on
// top, by one of three routes: three planes, one plane to one, or a composite reduced to grey.
TesselError tessel_draw_load_clone_tip_u8(const TesselPlane* const* targets, const TesselPlane* const* sources,
                                          const TesselPlane* const* saves, TesselPoint top_left,
                                          TesselPoint bottom_right, TesselPoint offset, std::uint64_t flags,
                                          std::int32_t source_channel, const TesselPlane* const* destinations) {
  // Four values are packed in flags: a byte each for three, composite and same_document, and the
  // target channel in the upper 32 bits. For example 0x200010000 means one plane, same document,
  // target channel 2.
  const bool three = (flags & 0xFF) != 0;
  const bool composite = ((flags >> 8) & 0xFF) != 0;
  const bool same_document = ((flags >> 16) & 0xFF) != 0;
  const std::int32_t target_channel = static_cast<std::int32_t>(flags >> 32);
  const TesselRect r{top_left, bottom_right};
  if (!targets || !sources || !destinations || !valid(targets[0]) || !valid(sources[0]) || source_channel < 0 ||
      target_channel < 0 || tessel_point_v(top_left) == INT32_MIN || tessel_point_h(top_left) == INT32_MIN ||
      height64(r) <= 0 || width64(r) <= 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const int nd = three ? 3 : 1;
  for (int k = 0; k < nd; ++k) {
    if (!valid(destinations[k]) || destinations[k]->height < height64(r) || destinations[k]->width < width64(r)) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  if (composite && (!same_size(sources[0], sources[1]) || !same_size(sources[0], sources[2]))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (three && (!same_size(targets[0], targets[1]) || !same_size(targets[0], targets[2]))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Within one document the plane being read may also be the one being painted. Reads of such a
  // plane go to saves instead, so saves is required in this case.
  if (same_document && (!saves || !valid(saves[0]) || (three && (!valid(saves[1]) || !valid(saves[2]))))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  TesselRect src{};
  if (tessel_draw_offset_rect(r, offset, &src) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselPlane* s0 = sources[0];
  std::int32_t drow = 0, dcol = 0;
  if (top(src) < 0 || left(src) < 0 || bottom(src) > s0->height || right(src) > s0->width) {
    // The part beyond the source keeps the target's own pixels.
    const TesselError code = tessel_draw_load_overlap_tip_u8(
        targets[0], three ? targets[1] : nullptr, three ? targets[2] : nullptr, top_left, bottom_right,
        destinations[0], three ? destinations[1] : nullptr, three ? destinations[2] : nullptr);
    if (code != TESSEL_OK) return code;
    // With rows 10 to 15 and a vertical offset of -12, the source rows are -2 to 3. They clip to 0
    // to 3 with drow 2, so the stamp's rows 0 and 1 keep the target and rows 2 to 4 get source
    // rows 0 to 2.
    const Clip c = clip_to(src, s0->height, s0->width);
    src = c.part;
    drow = c.row;
    dcol = c.column;
    // Nothing of the source is under the stamp, so the target pixels already loaded are the whole
    // result.
    if (!rect_nonempty(src)) return TESSEL_OK;
  }
  auto copy = [&](const TesselPlane* from, const TesselPlane* to) {
    return tessel_draw_copy_plane_rect_u8(from, to, src.top_left, src.bottom_right, drow, dcol);
  };
  if (three) {
    for (int k = 0; k < 3; ++k) {
      const TesselPlane* from;
      if (composite) {
        from = same_document ? saves[k] : sources[k];
      } else {
        // One source channel goes into all three planes, giving a grey stamp. Channels 0 to 2 are
        // the ones being painted and come from saves; a higher channel isn't painted here, so its
        // plane is read directly.
        from = (same_document && source_channel <= 2) ? saves[source_channel] : sources[0];
      }
      const TesselError code = copy(from, destinations[k]);
      if (code != TESSEL_OK) return code;
    }
    return TESSEL_OK;
  }
  if (!composite) {
    // The saved plane is needed only if the stroke paints the channel it reads from.
    const TesselPlane* from = (same_document && source_channel == target_channel) ? saves[0] : sources[0];
    return copy(from, destinations[0]);
  }
  // A composite source painted into one channel: its grey.
  const std::int32_t h = static_cast<std::int32_t>(height64(src)), w = static_cast<std::int32_t>(width64(src));
  const std::size_t n = static_cast<std::size_t>(h) * w;
  // As in tessel_draw_make_tip_u8, each buffer is tried only after the previous one succeeded, so
  // testing buf[2] covers all three.
  std::uint8_t* buf[3] = {static_cast<std::uint8_t*>(tessel_mem_alloc(n)), nullptr, nullptr};
  if (buf[0]) buf[1] = static_cast<std::uint8_t*>(tessel_mem_alloc(n));
  if (buf[1]) buf[2] = static_cast<std::uint8_t*>(tessel_mem_alloc(n));
  if (!buf[2]) {
    for (std::uint8_t* b : buf) tessel_mem_free(b);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  for (int k = 0; k < 3; ++k) {
    // saves[0] belongs to the single target channel, so it replaces just that component. With
    // target channel 1, components 0 and 2 come from sources; with target channel 4, all three do.
    const TesselPlane* from = (same_document && target_channel == k) ? saves[0] : sources[k];
    for (std::int32_t y = 0; y < h; ++y) {
      std::memcpy(buf[k] + static_cast<std::ptrdiff_t>(y) * w, row_ptr(*from, top(src) + y) + left(src),
                  static_cast<std::size_t>(w));
    }
  }
  std::uint8_t lut[TESSEL_GRAY_LUT_BYTES];
  tessel_init_gray_lut(lut);
  // The buffers are packed without gaps, so h * w pixels can be converted as one long row. The
  // grey replaces component 0 in buf[0], which saves a fourth buffer.
  tessel_do_make_monochrome_u8(buf[0], lut, buf[1], lut + 256, buf[2], lut + 512, buf[0], h * w);
  // Spreads the packed grey over the destination rows, shifted by drow and dcol so that target
  // pixels loaded earlier for the part beyond the source survive.
  for (std::int32_t y = 0; y < h; ++y) {
    std::memcpy(row_ptr(*destinations[0], drow + y) + dcol, buf[0] + static_cast<std::ptrdiff_t>(y) * w,
                static_cast<std::size_t>(w));
  }
  for (std::uint8_t* b : buf) tessel_mem_free(b);
  return TESSEL_OK;
}
