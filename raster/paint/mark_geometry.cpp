/*
 * Does the bookkeeping around brush marks and eraser strokes: when a mark is due, which part of a
 * tip lands on the image, which rows are newly touched and which screen area needs flushing. For
 * the eraser, a point becomes up to four rectangles; each rectangle is merged into the marked
 * area, erased band by band through a callback, and then merged into the cache area. The swap
 * functions at the end exchange the marked area with saved planes. Running state such as the
 * countdown and the marked and cache rectangles belongs to the caller, who passes it in again on
 * the next call. Rectangles exclude their bottom and right edges.
 */
#include "raster/paint/mark_geometry.h"

#include <cstring>

#include "raster/colour/lut.h"
#include "raster/document/vmarray.h"
#include "raster/paint/paint_internal.h"
#include "raster/paint/paint_masks.h"
#include "raster/paint/tip.h"
#include "raster/paint/tool_state.h"

using namespace tessel_paint;

// Called once for each candidate point of a stroke. Until the countdown runs out it returns OK
// with both flags at 0; then it reshapes the tip for pressure and fade and advances steps.
// keep_painting left at 0 while tip_changed is 1 means that the fade has used up the stroke.
TesselError tessel_draw_prepare_mark_tip_u8(TesselTip* tip, std::int32_t spacing_reset, std::int32_t* countdown,
                                            std::int32_t pressure_kind, std::int32_t pressure, std::int32_t fade,
                                            std::uint8_t three_colours, const std::uint8_t* colour_a,
                                            const std::uint8_t* colour_b, std::int32_t colour_count,
                                            std::uint8_t* fade_from, std::uint8_t* fade_to, std::int32_t* steps,
                                            std::uint8_t* tip_changed, std::uint8_t* keep_painting) {
  if (!countdown || !steps || !tip_changed || !keep_painting) return TESSEL_ERROR_INVALID_ARGUMENT;
  *tip_changed = 0;
  *keep_painting = 0;
  // INT32_MIN is refused because the countdown is decremented and a negative fade is negated, and
  // either would overflow.
  if (!tip || tip_area(tip->size) < 0 || !tip->mask || !tip->saved_mask || spacing_reset < 0 || pressure > 255 ||
      pressure_kind < 0 || pressure < 0 || *steps < 0 || fade == INT32_MIN || *countdown == INT32_MIN) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const int planes = three_colours ? 3 : 1;
  if (fade < 0 && (!colour_a || !colour_b || !fade_from || !fade_to || colour_count < planes ||
                   !tip->colour_planes[0] || (three_colours && (!tip->colour_planes[1] || !tip->colour_planes[2])))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *countdown -= 1;
  // With spacing_reset 3 the countdown goes 2, 1, 0, so every third call prepares a mark. With 0,
  // every call does.
  if (*countdown > 0) return TESSEL_OK;
  *countdown = spacing_reset;
  *tip_changed = 1;
  const std::int32_t area = static_cast<std::int32_t>(tip_area(tip->size));
  // The mask is saved at the first mark, and later marks are shaped from that copy, so pressure
  // and fade do not build up from mark to mark. The save is skipped when neither of them will
  // alter the mask.
  if (*steps == 0 && !(pressure_kind == 0 && fade <= 0)) std::memcpy(tip->saved_mask, tip->mask, static_cast<std::size_t>(area));
  bool shaped = false;
  if (pressure_kind != 0) {
    shaped = true;
    if (pressure == 0) {
      std::memset(tip->mask, 0, static_cast<std::size_t>(area));
    } else if (pressure_kind == 2) {
      tessel_draw_narrow_mask_u8(tip->saved_mask, tip->mask, area, pressure);
    } else if (pressure_kind == 1) {
      tessel_draw_threshold_mask_u8(tip->saved_mask, tip->mask, area, pressure);
    } else {
      // Kinds above 2 fade the mask by the missing pressure: 255 gives fade step 0 of 255, and 55
      // gives step 200.
      tessel_draw_fade_mask_u8(tip->saved_mask, tip->mask, area, 255 - pressure, 255);
    }
  }
  if (fade > 0) {
    // With fade 10, steps 0 to 9 paint, and the next mark leaves keep_painting at 0.
    if (*steps < fade) {
      // After pressure shaping the mask is its own source, so both effects combine; otherwise the
      // saved copy is the source.
      tessel_draw_fade_mask_u8(shaped ? tip->mask : tip->saved_mask, tip->mask, area, *steps, fade);
      *keep_painting = 1;
    }
  } else if (fade < 0) {
    const std::int32_t k = -fade;
    // A negative fade blends colours instead of thinning the mask. Step 0 only records the two end
    // colours and leaves the colour planes as they are.
    if (*steps == 0) {
      for (int p = 0; p < planes; ++p) {
        fade_from[p] = colour_a[p];
        fade_to[p] = colour_b[p];
      }
    } else if (*steps <= k) {
      for (int p = 0; p < planes; ++p) {
        // With k = 4, from 0 to 200, step 1 gives (3 * 0 + 1 * 200) / 4 = 50 and step 4 gives 200.
        // Later steps skip the fill, so the planes stay at the final colour.
        const std::int32_t v = ((k - *steps) * fade_from[p] + *steps * fade_to[p]) / k;
        std::memset(tip->colour_planes[p], v, static_cast<std::size_t>(area));
      }
    }
    *keep_painting = 1;
  } else {
    *keep_painting = 1;
  }
  *steps += 1;
  return TESSEL_OK;
}

// Places the tip so that its hot spot lies on the point, then clips it to the image. A tip wholly
// outside is no error: the result is OK with valid at 0, so callers must test that field.
TesselError tessel_draw_mark_region_for_point(TesselPoint point, std::int32_t rows, std::int32_t columns,
                                              TesselPoint tip_size, TesselPoint hot_spot, std::int32_t row_stride,
                                              std::int32_t tool_code, TesselMarkRegion* region) {
  if (!region) return TESSEL_ERROR_INVALID_ARGUMENT;
  *region = TesselMarkRegion{};
  if (rows < 1 || columns < 1 || row_stride < columns || tip_area(tip_size) < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int64_t tr = tessel_point_v(tip_size), tc = tessel_point_h(tip_size);
  // Row and column of the tip's top left corner, which may be negative. 64 bits keep the
  // subtraction from overflowing.
  const std::int64_t dv = static_cast<std::int64_t>(tessel_point_v(point)) - tessel_point_v(hot_spot);
  const std::int64_t dh = static_cast<std::int64_t>(tessel_point_h(point)) - tessel_point_h(hot_spot);
  if (dv + tr <= 0 || dv >= rows || dh + tc <= 0 || dh >= columns) return TESSEL_OK;
  const std::int64_t t = dv > 0 ? dv : 0, l = dh > 0 ? dh : 0;
  const std::int64_t b = dv + tr < rows ? dv + tr : rows, r = dh + tc < columns ? dh + tc : columns;
  // Index of the first visible byte in the tip's mask. A tip 10 columns wide, placed 2 rows above
  // and 3 columns left of the image, starts at 2 * 10 + 3 = 23.
  const std::int64_t tip_offset = (dv < 0 ? -dv * tc : 0) + (dh < 0 ? -dh : 0);
  std::int64_t band_top = t, band_bottom = b, band_offset = l;
  // Blur and sharpen get one extra row above and below the mark where the image has one. For a tip
  // of 10 rows at row 5 of 100, the band is rows 4 to 16, end excluded, and band_offset moves down
  // one stride to reach the first marked pixel.
  if (tool_code == TESSEL_TOOL_BLUR || tool_code == TESSEL_TOOL_SHARPEN) {
    band_top = dv > 0 ? t - 1 : 0;
    band_bottom = dv + tr < rows ? b + 1 : rows;
    band_offset = dv > 0 ? l + row_stride : l;
  }
  if (tip_offset > INT32_MAX || band_offset > INT32_MAX) return TESSEL_ERROR_INVALID_ARGUMENT;
  region->valid = 1;
  region->top = static_cast<std::int32_t>(t);
  region->left = static_cast<std::int32_t>(l);
  region->bottom = static_cast<std::int32_t>(b);
  region->right = static_cast<std::int32_t>(r);
  region->tip_offset = static_cast<std::int32_t>(tip_offset);
  region->band_top = static_cast<std::int32_t>(band_top);
  region->band_bottom = static_cast<std::int32_t>(band_bottom);
  region->band_offset = static_cast<std::int32_t>(band_offset);
  return TESSEL_OK;
}

// Builds the 16 by 16 eraser square around a view point, converts it to image coordinates, and
// lists only those parts that the previous square did not cover.
TesselError tessel_draw_eraser_point_rects(TesselPoint point, std::int32_t zoom, std::int32_t rows,
                                           std::int32_t columns, TesselPoint previous_top_left,
                                           TesselPoint previous_bottom_right, TesselEraserRects* result) {
  if (zoom == 0 || rows < 0 || columns < 0 || !result) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int32_t pv = tessel_point_v(point), ph = tessel_point_h(point);
  // The margins keep the additions and subtractions of 8 below within 32 bits.
  if (pv < INT32_MIN + 8 || pv > INT32_MAX - 9 || ph < INT32_MIN + 8 || ph > INT32_MAX - 9) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Zoom 2 and above divides with rounding: at zoom 4, 10 becomes (10 + 2) / 4 = 3. Negative zoom
  // multiplies: at -2, 10 becomes 20. Only the multiplication can leave the 32-bit range, so only
  // it is checked.
  auto convert = [&](std::int64_t x, std::int64_t* out) {
    if (zoom >= 2) {
      *out = (x + zoom / 2) / zoom;
    } else if (zoom <= -1) {
      *out = x * -static_cast<std::int64_t>(zoom);
      if (!fits_i32(*out)) return false;
    } else {
      *out = x;
    }
    return true;
  };
  std::int64_t t, l, b, r;
  if (!convert(pv - 8, &t) || !convert(ph - 8, &l) || !convert(pv + 8, &b) || !convert(ph + 8, &r)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (t < 0) t = 0;
  if (l < 0) l = 0;
  if (b > rows) b = rows;
  if (r > columns) r = columns;
  // A square wholly past an edge would end up with its end before its start after clamping; this
  // makes it empty instead.
  if (b < t) b = t;
  if (r < l) r = l;
  *result = TesselEraserRects{};
  const TesselRect sq = tessel_rect_make(static_cast<std::int32_t>(t), static_cast<std::int32_t>(l),
                                         static_cast<std::int32_t>(b), static_cast<std::int32_t>(r));
  result->square = result->square_again = sq;
  // Takes top, left, bottom, right and drops empty pieces, so count covers only rectangles with
  // pixels in them.
  auto add = [&](std::int32_t a, std::int32_t c, std::int32_t d, std::int32_t e) {
    if (d > a && e > c) result->rects[result->count++] = tessel_rect_make(a, c, d, e);
  };
  const TesselRect prev{previous_top_left, previous_bottom_right};
  // Strict comparisons: squares that merely touch do not overlap, and the whole new square is then
  // listed.
  const bool overlap = rect_nonempty(prev) && rect_nonempty(sq) && top(sq) < bottom(prev) && bottom(sq) > top(prev) &&
                       left(sq) < right(prev) && right(sq) > left(prev);
  if (!overlap) {
    add(top(sq), left(sq), bottom(sq), right(sq));
    return TESSEL_OK;
  }
  // rt and rb narrow to the rows shared with the previous square. The top and bottom strips take
  // the full width and the side strips only the shared rows, so no pixel is listed twice. Moving
  // from 0..16 to 4..20 on both axes gives rows 16..20 across columns 4..20, and rows 4..16 across
  // columns 16..20.
  std::int32_t rt = top(sq), rb = bottom(sq);
  if (top(sq) < top(prev)) {
    add(top(sq), left(sq), top(prev), right(sq));
    rt = top(prev);
  }
  if (bottom(sq) > bottom(prev)) {
    add(bottom(prev), left(sq), bottom(sq), right(sq));
    rb = bottom(prev);
  }
  if (left(sq) < left(prev)) add(rt, left(sq), rb, left(prev));
  if (right(sq) > right(prev)) add(rt, right(prev), rb, right(sq));
  return TESSEL_OK;
}

// Grows the marked rectangle to include a new one and reports which rows were added, as up to two
// bands with inclusive last rows. Growth in columns alone gives no band.
TesselError tessel_draw_add_to_marked_area(TesselPoint marked_top_left, TesselPoint marked_bottom_right,
                                           TesselPoint new_top_left, TesselPoint new_bottom_right,
                                           TesselMarkedAreaResult* result) {
  const TesselRect m{marked_top_left, marked_bottom_right}, n{new_top_left, new_bottom_right};
  if (!result || !rect_nonempty(n)) return TESSEL_ERROR_INVALID_ARGUMENT;
  *result = TesselMarkedAreaResult{};
  // A bottom of 0 stands for nothing marked yet, so the new rectangle becomes the whole area and
  // all its rows are new.
  if (bottom(m) == 0) {
    result->rect = n;
    result->band1 = 1;
    result->band1_first = top(n);
    result->band1_last = bottom(n) - 1;
    return TESSEL_OK;
  }
  if (!rect_nonempty(m)) return TESSEL_ERROR_INVALID_ARGUMENT;
  result->rect = tessel_rect_make(top(n) < top(m) ? top(n) : top(m), left(n) < left(m) ? left(n) : left(m),
                                  bottom(n) > bottom(m) ? bottom(n) : bottom(m), right(n) > right(m) ? right(n) : right(m));
  // With rows 10..20 marked and 5..25 added, band 1 is rows 5 to 9 and band 2 is rows 20 to 24.
  if (top(n) < top(m)) {
    result->band1 = 1;
    result->band1_first = top(n);
    result->band1_last = top(m) - 1;
  }
  if (bottom(n) > bottom(m)) {
    const std::int32_t first = bottom(m), last = bottom(n) - 1;
    // Growth at the bottom alone goes into band 1, so band 2 is set only when band 1 is.
    if (!result->band1) {
      result->band1 = 1;
      result->band1_first = first;
      result->band1_last = last;
    } else {
      result->band2 = 1;
      result->band2_first = first;
      result->band2_last = last;
    }
  }
  return TESSEL_OK;
}

// Converts an image rectangle to view coordinates and merges it into the cached area. When the
// union would exceed the limit, the old area is handed back for flushing and the new rectangle
// starts a fresh one. The caller has to store result->cache for the next call.
TesselError tessel_draw_add_to_cache_area(TesselPoint cache_top_left, TesselPoint cache_bottom_right,
                                          TesselPoint new_top_left, TesselPoint new_bottom_right, TesselPoint limit,
                                          std::int32_t zoom, TesselCacheResult* result) {
  if (zoom == 0 || !result || tessel_point_v(limit) < 1 || tessel_point_h(limit) < 1) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselRect cache{cache_top_left, cache_bottom_right};
  const TesselRect n{new_top_left, new_bottom_right};
  std::int64_t c[4] = {top(n), left(n), bottom(n), right(n)};
  for (std::int64_t& x : c) {
    if (zoom >= 2) {
      x *= zoom;
      if (!fits_i32(x)) return TESSEL_ERROR_INVALID_ARGUMENT;
    } else if (zoom <= -1) {
      const std::int64_t k = -static_cast<std::int64_t>(zoom);
      // Rounds up for either sign: with k = 2, 5 becomes 3 and -5 becomes -2. Both edges round the
      // same way, so neighbouring rectangles still meet without overlap.
      x = x >= 0 ? (x + k - 1) / k : -((-x) / k);
    }
  }
  const TesselRect v = tessel_rect_make(static_cast<std::int32_t>(c[0]), static_cast<std::int32_t>(c[1]),
                                        static_cast<std::int32_t>(c[2]), static_cast<std::int32_t>(c[3]));
  *result = TesselCacheResult{cache, 0, TesselRect{}};
  // Shrinking can leave nothing: columns 1 to 2 at k = 2 become 1 to 1. The cache is then returned
  // unchanged.
  if (!rect_nonempty(v)) return TESSEL_OK;
  // As with the marked area, a bottom of 0 means that the cache is empty.
  if (bottom(cache) == 0) {
    result->cache = v;
    return TESSEL_OK;
  }
  if (!rect_nonempty(cache)) {
    *result = TesselCacheResult{};
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselRect u =
      tessel_rect_make(top(v) < top(cache) ? top(v) : top(cache), left(v) < left(cache) ? left(v) : left(cache),
                       bottom(v) > bottom(cache) ? bottom(v) : bottom(cache),
                       right(v) > right(cache) ? right(v) : right(cache));
  // The union is measured, not the two parts, so two small rectangles far apart also cause a
  // flush. A union exactly at the limit is kept.
  if (height64(u) > tessel_point_v(limit) || width64(u) > tessel_point_h(limit)) {
    result->flush = 1;
    result->flush_rect = cache;
    result->cache = v;
  } else {
    result->cache = u;
  }
  return TESSEL_OK;
}

// Decides what flushing the cached area involves. An empty cache needs no flush; otherwise its
// rectangle is returned in flush_rect and rect stays zeroed.
TesselError tessel_draw_flush_cache_state(TesselPoint cache_top_left, TesselPoint cache_bottom_right,
                                          std::uint8_t cursor_shown, std::uint8_t cursor_tracking,
                                          TesselPoint cursor, TesselFlushCacheResult* result) {
  if (!result) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselRect cache{cache_top_left, cache_bottom_right};
  *result = TesselFlushCacheResult{};
  if (bottom(cache) == 0) {
    result->rect = cache;
    return TESSEL_OK;
  }
  if (!rect_nonempty(cache)) return TESSEL_ERROR_INVALID_ARGUMENT;
  result->flush = 1;
  result->flush_rect = cache;
  if (cursor_shown && cursor_tracking) {
    const std::int64_t cv = tessel_point_v(cursor), ch = tessel_point_h(cursor);
    // The cursor is treated as a box reaching 8 units each way from its point. It is hidden only
    // if that box overlaps the area to be flushed.
    if (cv - 8 < bottom(cache) && cv + 8 > top(cache) && ch - 8 < right(cache) && ch + 8 > left(cache)) {
      result->cursor_hide = result->cursor_hide_again = 1;
    }
  }
  return TESSEL_OK;
}

// Cuts the rectangle into row bands and calls the callback for each plane of each band. An empty
// rectangle returns OK with done at 0. If a callback fails, band_calls tells how many calls
// succeeded, and their effects remain.
TesselError tessel_draw_eraser_update_rect_state(TesselPoint top_left, TesselPoint bottom_right, std::int32_t band_rows,
                                                std::int32_t channel, const std::uint8_t* colour,
                                                std::int32_t colour_count, TesselEraserBandFunction band,
                                                void* context, TesselEraserBandResult* result) {
  if (!result) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselRect r{top_left, bottom_right};
  *result = TesselEraserBandResult{r, 0, 0};
  if (height64(r) <= 0 || width64(r) <= 0) return TESSEL_OK;
  if (top(r) < 0 || left(r) < 0 || !colour || !band || band_rows < 1 || (channel == -1 && colour_count < 3) ||
      colour_count < 1 || channel < -1) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const int n = channel == -1 ? 3 : 1;
  for (std::int32_t y = top(r); y < bottom(r);) {
    // Bands end at multiples of band_rows counted from row 0, not from the rectangle's top. With
    // 64 rows per band, rows 50 to 150 split into 50..64, 64..128 and 128..150.
    const std::int64_t next = (static_cast<std::int64_t>(y) / band_rows + 1) * band_rows;
    const std::int32_t end = next < bottom(r) ? static_cast<std::int32_t>(next) : bottom(r);
    for (int k = 0; k < n; ++k) {
      if (result->band_calls == INT32_MAX) return TESSEL_ERROR_INVALID_ARGUMENT;
      // All planes of a band are done before the next band, and the final flag marks the last
      // plane. With a single channel, the colour is read from index 0 whatever the channel number.
      const TesselEraserBand b{y, left(r), end, right(r), channel == -1 ? k : channel, colour[channel == -1 ? k : 0],
                               static_cast<std::uint8_t>(k == n - 1)};
      const TesselError code = band(&b, context);
      if (code != TESSEL_OK) return code;
      ++result->band_calls;
    }
    y = end;
  }
  result->done = 1;
  return TESSEL_OK;
}

// Callback that erases one plane of one band, writing either saved pixels or the flat colour,
// through a coverage mask if there is one. It does not check the band's rectangle against the
// planes; tessel_draw_eraser_update_rect_planes_u8 does that before it starts the bands.
TesselError tessel_draw_eraser_band_u8(const TesselEraserBand* band, void* context) {
  auto* c = static_cast<const TesselEraserBandContext*>(context);
  if (!band || !c || band->channel < 0 || band->channel >= c->target_count || band->colour < 0 || band->colour > 255) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselPlane& t = c->targets[band->channel];
  // A channel without a saved plane yields null and is refused below, instead of falling back to
  // the colour.
  const TesselPlane* s = c->use_saved ? (band->channel < c->saved_count ? &c->saved[band->channel] : nullptr) : nullptr;
  if (c->use_saved && (!s || !s->data)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::size_t w = static_cast<std::size_t>(band->right - band->left);
  for (std::int32_t y = band->top; y < band->bottom; ++y) {
    std::uint8_t* px = row_ptr(t, y) + band->left;
    const std::uint8_t* from = s ? row_ptr(*s, y) + band->left : nullptr;
    if (!c->coverage) {
      if (from) {
        std::memcpy(px, from, w);
      } else {
        std::memset(px, band->colour, w);
      }
      continue;
    }
    const std::uint8_t* cov = row_ptr(*c->coverage, y) + band->left;
    if (from) {
      tessel_draw_alpha_magic_rect_u8(from, px, cov, static_cast<std::int32_t>(w), 1, static_cast<std::int32_t>(w));
    } else {
      tessel_draw_alpha_erase_rect_u8(px, cov, static_cast<std::int32_t>(w), 1, static_cast<std::int32_t>(w),
                                      band->colour);
    }
  }
  // Coverage is shared by all planes of the band, so it can be cleared only after the last one has
  // used it. Clearing it earlier would leave the remaining planes unerased.
  if (c->coverage && band->last_channel) {
    for (std::int32_t y = band->top; y < band->bottom; ++y) std::memset(row_ptr(*c->coverage, y) + band->left, 0, w);
  }
  return TESSEL_OK;
}

// Runs one rectangle through the whole sequence of marked area, pixels and cache area. An empty
// rectangle returns OK with zeroed results and leaves marked_rect and cache_rect alone.
TesselError tessel_draw_eraser_update_rect_planes_u8(
    TesselPoint top_left, TesselPoint bottom_right, std::int32_t band_rows, std::int32_t channel,
    const std::uint8_t* colour, std::int32_t colour_count, const TesselPlane* targets, std::int32_t target_count,
    const TesselPlane* saved, std::int32_t saved_count, std::uint8_t use_saved, const TesselPlane* coverage,
    TesselRect* marked_rect, TesselRect* cache_rect, TesselPoint cache_limit, std::int32_t zoom,
    TesselMarkedAreaResult* marked_result, TesselCacheResult* cache_result, TesselEraserBandResult* band_result) {
  if (!targets || target_count < 1 || !marked_rect || !cache_rect || !marked_result || !cache_result || !band_result ||
      (use_saved && (!saved || saved_count < 1))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *marked_result = TesselMarkedAreaResult{};
  *cache_result = TesselCacheResult{};
  *band_result = TesselEraserBandResult{};
  const TesselRect r{top_left, bottom_right};
  if (height64(r) <= 0 || width64(r) <= 0) return TESSEL_OK;
  auto inside = [&](const TesselPlane& p) {
    return valid(&p) && top(r) >= 0 && left(r) >= 0 && bottom(r) <= p.height && right(r) <= p.width;
  };
  const int first = channel == -1 ? 0 : channel, n = channel == -1 ? 3 : 1;
  if (channel < -1 || first + n > target_count) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Only the planes about to be erased are checked, and all of them before any pixel changes.
  // Saved planes use the document's channel number as their index, and strides must match those of
  // the targets.
  for (int k = first; k < first + n; ++k) {
    if (!inside(targets[k])) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (use_saved && (k >= saved_count || !inside(saved[k]) || saved[k].stride != targets[k].stride)) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    if (coverage && (!inside(*coverage) || coverage->stride != targets[k].stride)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  TesselError code = tessel_draw_add_to_marked_area(marked_rect->top_left, marked_rect->bottom_right, top_left,
                                                    bottom_right, marked_result);
  if (code != TESSEL_OK) return code;
  TesselEraserBandContext context{targets, target_count, saved, saved_count, use_saved, coverage};
  // marked_rect is stored only after every band has succeeded, so a failure here leaves it at its
  // former value even though earlier bands may have been written.
  code = tessel_draw_eraser_update_rect_state(top_left, bottom_right, band_rows, channel, colour, colour_count,
                                              tessel_draw_eraser_band_u8, &context, band_result);
  if (code != TESSEL_OK) return code;
  *marked_rect = marked_result->rect;
  // The pixels have changed by now, so marked_rect keeps its new value even if this step fails;
  // cache_rect then stays as it was.
  code = tessel_draw_add_to_cache_area(cache_rect->top_left, cache_rect->bottom_right, top_left, bottom_right,
                                       cache_limit, zoom, cache_result);
  if (code != TESSEL_OK) return code;
  *cache_rect = cache_result->cache;
  return TESSEL_OK;
}

// Wraps up to 16 arrays on each side as plane views and passes them on. The views live on the
// stack for this call only.
TesselError tessel_draw_eraser_update_rect_vmarrays_u8(
    TesselPoint top_left, TesselPoint bottom_right, std::int32_t band_rows, std::int32_t channel,
    const std::uint8_t* colour, std::int32_t colour_count, TesselVMArray* const* targets, std::int32_t target_count,
    TesselVMArray* const* saved, std::int32_t saved_count, std::uint8_t use_saved, TesselVMArray* coverage,
    TesselRect* marked_rect, TesselRect* cache_rect, TesselPoint cache_limit, std::int32_t zoom,
    TesselMarkedAreaResult* marked_result, TesselCacheResult* cache_result, TesselEraserBandResult* band_result) {
  if (!targets || target_count < 1 || target_count > 16 || (use_saved && (!saved || saved_count < 1 || saved_count > 16))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  TesselPlane t[16] = {}, s[16] = {}, c{};
  // A null entry keeps a zeroed view. That matters only if its channel is to be erased, since the
  // other channels are not examined.
  for (std::int32_t i = 0; i < target_count; ++i) {
    if (targets[i]) t[i] = tessel_vmarray_plane8(targets[i]);
  }
  for (std::int32_t i = 0; use_saved && i < saved_count; ++i) {
    if (saved[i]) s[i] = tessel_vmarray_plane8(saved[i]);
  }
  if (coverage) c = tessel_vmarray_plane8(coverage);
  return tessel_draw_eraser_update_rect_planes_u8(top_left, bottom_right, band_rows, channel, colour, colour_count, t,
                                                  target_count, use_saved ? s : nullptr, use_saved ? saved_count : 0,
                                                  use_saved, coverage ? &c : nullptr, marked_rect, cache_rect,
                                                  cache_limit, zoom, marked_result, cache_result, band_result);
}

namespace {

// row_bytes serves as the column limit, so one byte per pixel is assumed and stride padding lies
// outside.
bool contains(const TesselVMArray* a, TesselRect r) {
  return a && a->data && top(r) >= 0 && left(r) >= 0 && bottom(r) <= a->rows && right(r) <= a->row_bytes;
}

// Each array is stepped by its own stride, so the two may be padded differently. The caller has
// already checked the rectangle against both.
void swap_bytes(TesselVMArray* a, TesselVMArray* b, TesselRect r) {
  const std::size_t w = static_cast<std::size_t>(width64(r));
  for (std::int32_t y = top(r); y < bottom(r); ++y) {
    tessel_do_swap_bytes_u8(a->data + static_cast<std::ptrdiff_t>(y) * a->row_stride + left(r),
                            b->data + static_cast<std::ptrdiff_t>(y) * b->row_stride + left(r),
                            static_cast<std::int32_t>(w));
  }
}

}  // namespace

// Exchanges one rectangle between two arrays of equal size; running it again restores both. An
// empty rectangle returns OK with swapped at 0, before the arrays are looked at.
TesselError tessel_draw_swap_rect_vmarrays_u8(TesselPoint top_left, TesselPoint bottom_right, TesselVMArray* a,
                                              TesselVMArray* b, TesselSwapResult* result) {
  if (!result) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselRect r{top_left, bottom_right};
  *result = TesselSwapResult{r, 0, 0, 1, 1};
  if (height64(r) <= 0 || width64(r) <= 0) return TESSEL_OK;
  if (!a || !b || a->rows != b->rows || a->row_bytes != b->row_bytes || !contains(a, r) || !contains(b, r)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  swap_bytes(a, b, r);
  result->swapped = 1;
  result->planes_swapped = 1;
  return TESSEL_OK;
}

// Exchanges the marked rectangle between the document and the saved planes, so one call undoes a
// stroke and the next one redoes it.
TesselError tessel_draw_swap_marked_area_vmarrays_u8(TesselPoint top_left, TesselPoint bottom_right,
                                                     std::int32_t channel, TesselVMArray* const* document_planes,
                                                     std::int32_t plane_count, TesselVMArray* const* save_planes,
                                                     std::int32_t save_plane_count, TesselSwapResult* result) {
  if (!result) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselRect r{top_left, bottom_right};
  *result = TesselSwapResult{r, 0, 0, 1, 1};
  if (channel < -1 || !document_planes || !save_planes) return TESSEL_ERROR_INVALID_ARGUMENT;
  const int n = channel == -1 ? 3 : 1;
  // Channel 2 needs at least three document planes but just one saved plane, because a single
  // channel is saved at index 0. Channel -1 needs three of each.
  if (plane_count < (channel == -1 ? 3 : channel + 1) || save_plane_count < n) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (height64(r) <= 0 || width64(r) <= 0) return TESSEL_OK;
  // All pairs are checked before the first exchange, so a bad third plane cannot leave the first
  // two already swapped.
  for (int k = 0; k < n; ++k) {
    const TesselVMArray* d = document_planes[channel == -1 ? k : channel];
    const TesselVMArray* s = save_planes[k];
    if (!d || !s || d->rows != s->rows || d->row_bytes != s->row_bytes || !contains(d, r) || !contains(s, r)) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  for (int k = 0; k < n; ++k) swap_bytes(document_planes[channel == -1 ? k : channel], save_planes[k], r);
  result->swapped = 1;
  result->planes_swapped = n;
  return TESSEL_OK;
}
