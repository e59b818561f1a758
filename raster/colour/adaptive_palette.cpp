/*
 * Reduces an RGB document to at most 2^depth indexed colours taken from its own pixels. The plain
 * and diffusion conversions share one route: a 32x32x32 histogram is split by median cut into a
 * palette, which an inverse map then applies. The pattern conversion instead looks for the finest
 * uniform grid whose dithered result fits the palette, then dithers again to write indexes.
 * Palettes are 768 bytes, with 256 reds, then 256 greens, then 256 blues. Both routes finish the
 * palette before the document is changed, so an error up to then leaves it as it was.
 */
#include "raster/colour/adaptive_palette.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "raster/colour/hsl.h"
#include "raster/colour/indexed.h"
#include "raster/document/alloc.h"
#include "raster/document/format_services.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"

namespace {

// Bounds are inclusive cell numbers from 0 to 31, in the order red, green, blue. extent is hi -
// lo, so 0 means one cell wide. median and extent are valid only after tessel_shrink_color_box.
struct ColorBox {
  std::int32_t lo[3], hi[3], median[3], extent[3];
};

const std::uint8_t* row_of(const TesselVMArray* a, std::int32_t r) {
  // Widened before the multiplication so that large images do not overflow 32 bits.
  return a->data + static_cast<std::ptrdiff_t>(r) * a->row_stride;
}

// Red takes the low five bits, green the next five and blue the top: (1, 2, 3) is 3072 + 64 + 1 =
// 3137. The histogram is filled through tessel_color_cell and read through this, so both must use
// one layout.
std::int32_t cell_of(int r, int g, int b) { return b * 1024 + g * 32 + r; }

// Tightens the box to its occupied cells and finds the median on each axis. Returns false, with
// the box unchanged, when it holds no pixels.
bool tessel_shrink_color_box(ColorBox& box, const std::uint64_t* hist) {
  std::uint64_t sums[3][32] = {};
  for (int b = box.lo[2]; b <= box.hi[2]; ++b)
    for (int g = box.lo[1]; g <= box.hi[1]; ++g)
      for (int r = box.lo[0]; r <= box.hi[0]; ++r) {
        const std::uint64_t v = hist[cell_of(r, g, b)];
        sums[0][r] += v;
        sums[1][g] += v;
        sums[2][b] += v;
      }
  std::uint64_t total = 0;
  for (int v = box.lo[0]; v <= box.hi[0]; ++v) total += sums[0][v];
  // The trimming loops below have no bounds check; a non-zero total guarantees that they meet an
  // occupied slab and stop.
  if (total == 0) return false;
  for (int axis = 0; axis < 3; ++axis) {
    while (sums[axis][box.lo[axis]] == 0) ++box.lo[axis];
    while (sums[axis][box.hi[axis]] == 0) --box.hi[axis];
    box.extent[axis] = box.hi[axis] - box.lo[axis];
    // Rounded up, so the median is the first value that reaches half the pixels. Counts of 1, 1
    // and 3 at 4, 5 and 6 give a half of 3, running sums of 1, 2 and 5, and a median of 6.
    const std::uint64_t half = (total + 1) >> 1;
    std::uint64_t run = 0;
    for (int v = box.lo[axis]; v <= box.hi[axis]; ++v) {
      run += sums[axis][v];
      if (run >= half) {
        box.median[axis] = v;
        break;
      }
    }
  }
  return true;
}

// The weight of a pixel inside the selection rectangle, when one applies.
bool tessel_selection_weight(const TesselImageDocument* doc, TesselRect* rect, std::uint64_t* weight) {
  const TesselPoint tl = doc->selection_top_left, br = doc->selection_bottom_right;
  if (tessel_rect_is_empty(tl, br) || !tessel_rect_is_valid_for_document(tl, br, doc)) return false;
  const std::int64_t w = tessel_rect_width(tl, br), h = tessel_rect_height(tl, br);
  if (w <= 0 || h <= 0) return false;
  // The smaller the selection, the more each of its pixels counts: 100x100 inside 1000x1000 gives
  // a ratio of 200 and a weight of 201. A selection of the whole document gives 3, and the cap
  // limits the weight to 32768.
  const std::int64_t ratio = 2LL * doc->rows * doc->cols / (w * h);
  *weight = 1 + static_cast<std::uint64_t>(std::min<std::int64_t>(32767, ratio));
  rect->top_left = tl;
  rect->bottom_right = br;
  return true;
}

// Packs hue, inverted saturation, inverted brightness and the index from the high byte down, so an
// ascending sort goes by hue, then vivid before dull, then light before dark. The index in the low
// byte makes each key unique and tells the caller where the entry came from.
std::uint32_t sort_key(const std::uint8_t* palette, int i) {
  const int r = palette[i], g = palette[256 + i], b = palette[512 + i];
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  int hue = 255, sat = 255;
  if (mx != mn && mx != 0) {
    sat = 255 * (mx - mn) / mx;
    if (sat == 0) {
      hue = 255;
    } else {
      std::int64_t x = static_cast<std::int64_t>(std::abs(2 * r - g - b)) * 65536;
      // 113512 / 65536 is about the square root of 3, which turns g - b into the vertical part of
      // the hue angle.
      std::int64_t y = static_cast<std::int64_t>(std::abs(g - b)) * 113512;
      // Scales both parts up until the larger divided by 65536 is at least 512, so the integer
      // ratio below keeps its precision. It ends because unequal channels leave x or y above zero.
      while (std::max(x, y) < (1LL << 25)) {
        x <<= 1;
        y <<= 1;
      }
      const std::int64_t big = std::max(x, y) / 65536, small = std::min(x, y) / 65536;
      const std::int64_t k = std::min<std::int64_t>(64, 64 * small / big);
      const int a = tessel_hsl_arctan_table()[k];
      // The table covers an eighth of a turn; these lines unfold it to the full circle of 256
      // steps. The mask wraps negative angles, so -40 becomes 216.
      int angle = x >= y ? a : 64 - a;
      if (2 * r < g + b) angle = 128 - angle;
      if (g < b) angle = -angle;
      hue = angle & 255;
    }
  }
  return static_cast<std::uint32_t>(hue) << 24 | static_cast<std::uint32_t>(255 - sat) << 16 |
         static_cast<std::uint32_t>(255 - mx) << 8 | static_cast<std::uint32_t>(i);
}

constexpr std::uint8_t kCorners[8][3] = {{255, 255, 255}, {255, 255, 0}, {255, 0, 255}, {255, 0, 0},
                                         {0, 255, 255},   {0, 255, 0},   {0, 0, 255},   {0, 0, 0}};

// Trial run of the pattern dither for one grid size: records the cells it uses and whether they
// fit the palette. marks is cleared on each call, and after a poor fit it is incomplete because
// the scan stops early.
TesselError tessel_mark_dithered_grid_cells(const TesselImageDocument* doc, std::int32_t depth, std::int32_t levels,
                                            std::uint8_t* marks, bool* fits) {
  std::memset(marks, 0, TESSEL_COLOR_CELLS);
  marks[0] = 1;
  // The darkest and lightest grid points are reserved in advance, which is why the budget is two
  // below the palette size: 14 at depth 4. With 32 levels the lightest cell is 31 * 1057 = 32767.
  marks[(levels - 1) * (1024 + 32 + 1)] = 1;
  std::uint8_t q[511], thresholds[8 * 16] = {};
  std::int32_t step = 0;
  tessel_make_quantize_table(levels, &step, q);
  tessel_make_threshold_matrix(step, thresholds);
  std::int32_t budget = (1 << depth) - 2;
  for (std::int32_t r = 0; r < doc->rows && budget >= 0; ++r) {
    const TesselError rc = tessel_dither_rgb_row_to_indexed_u8(
        row_of(doc->channel_arrays[0], r), row_of(doc->channel_arrays[1], r), row_of(doc->channel_arrays[2], r), r,
        doc->cols, nullptr, 8, thresholds, q, marks, &budget);
    if (rc != TESSEL_OK) return rc;
  }
  *fits = budget >= 0;
  return TESSEL_OK;
}

TesselError adaptive_with_map(TesselImageDocument* doc, std::int32_t depth, int diffuse) {
  if (!tessel_image_document_rgb_to_indexed_checks(doc, depth)) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint8_t palette[768];
  const TesselError rc = tessel_make_adaptive_palette(doc, depth, palette);
  if (rc != TESSEL_OK) return rc;
  if (!tessel_image_document_rgb_to_indexed_checks(doc, depth)) return TESSEL_ERROR_INVALID_ARGUMENT;
  return tessel_convert_rgb_with_inverse_map(doc, depth, palette, diffuse);
}

}  // namespace

TesselError tessel_do_5bit_histogram_u8(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                        std::uint32_t* histogram, std::uint32_t weight, std::int32_t count) {
  if (!histogram || count < 0 || (count > 0 && (!r || !g || !b))) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Adds to what is already there, so several rows can share one histogram; the caller has to
  // clear it first.
  for (std::int32_t i = 0; i < count; ++i) histogram[tessel_color_cell(r[i], g[i], b[i])] += weight;
  return TESSEL_OK;
}

// The sums are indexed by cell number, not by distance from the lower bound, and are added to
// rather than overwritten. All arguments are checked before anything is written.
TesselError tessel_do_project_hist_u32(std::int32_t r0, std::int32_t r1, std::int32_t g0, std::int32_t g1,
                                       std::int32_t b0, std::int32_t b1, std::uint32_t* red_sums,
                                       std::uint32_t* green_sums, std::uint32_t* blue_sums,
                                       const std::uint32_t* histogram) {
  const std::int32_t bounds[6] = {r0, r1, g0, g1, b0, b1};
  for (int i = 0; i < 6; i += 2)
    if (bounds[i] < 0 || bounds[i + 1] > 31 || bounds[i] > bounds[i + 1]) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (!red_sums || !green_sums || !blue_sums || !histogram) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int b = b0; b <= b1; ++b)
    for (int g = g0; g <= g1; ++g)
      for (int r = r0; r <= r1; ++r) {
        const std::uint32_t v = histogram[cell_of(r, g, b)];
        red_sums[r] += v;
        green_sums[g] += v;
        blue_sums[b] += v;
      }
  return TESSEL_OK;
}

// Does not check depth itself: it must be at most 8, as boxes has room for just the 248 colours
// that depth 8 asks for. Up to depth 3 the eight fixed corner colours are the whole result.
TesselError tessel_make_adaptive_palette(const TesselImageDocument* doc, std::int32_t depth, std::uint8_t* palette) {
  std::memset(palette, 0, 768);
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 3; ++c) palette[c * 256 + i] = kCorners[i][c];
  if (depth <= 3) return TESSEL_OK;
  auto* hist = static_cast<std::uint64_t*>(tessel_mem_calloc(TESSEL_COLOR_CELLS, sizeof(std::uint64_t)));
  if (!hist) return TESSEL_ERROR_ALLOCATION_FAILED;
  TesselRect sel{};
  std::uint64_t weight = 1;
  const bool weighted = tessel_selection_weight(doc, &sel, &weight);
  const std::int32_t top = tessel_point_v(sel.top_left), left = tessel_point_h(sel.top_left);
  const std::int32_t bottom = tessel_point_v(sel.bottom_right), right = tessel_point_h(sel.bottom_right);
  for (std::int32_t r = 0; r < doc->rows; ++r) {
    const std::uint8_t* src[3] = {row_of(doc->channel_arrays[0], r), row_of(doc->channel_arrays[1], r),
                                  row_of(doc->channel_arrays[2], r)};
    const bool row_in = weighted && r >= top && r < bottom;
    for (std::int32_t c = 0; c < doc->cols; ++c) {
      const std::uint64_t add = row_in && c >= left && c < right ? weight : 1;
      hist[tessel_color_cell(src[0][c], src[1][c], src[2][c])] += add;
    }
  }
  // The corner colours already have entries 0 to 7, so their cells are emptied to keep boxes from
  // being spent on them.
  for (const auto& corner : kCorners) hist[tessel_color_cell(corner[0], corner[1], corner[2])] = 0;

  const int wanted = (1 << depth) - 8;
  ColorBox boxes[248];
  int count = 0;
  boxes[0] = ColorBox{{0, 0, 0}, {31, 31, 31}, {0, 0, 0}, {0, 0, 0}};
  TesselError rc = TESSEL_OK;
  if (tessel_shrink_color_box(boxes[0], hist)) {
    count = 1;
    while (count < wanted) {
      // Picks the longest side of any box; on a tie the earlier box and axis win.
      int best_box = 0, best_axis = 0, best = -1;
      for (int n = 0; n < count; ++n)
        for (int axis = 0; axis < 3; ++axis)
          if (boxes[n].extent[axis] > best) {
            best = boxes[n].extent[axis];
            best_box = n;
            best_axis = axis;
          }
      // Each box is down to a single cell, so the image has fewer distinct cells than wanted and
      // the other entries stay black.
      if (best <= 0) break;
      ColorBox& old = boxes[best_box];
      ColorBox fresh = old;
      const std::int32_t m = old.median[best_axis];
      const std::int32_t mid = (old.lo[best_axis] + old.hi[best_axis]) / 2;
      // The median slab goes to the longer side. For 0 to 10 with median 8, mid is 5 and the parts
      // are 0..7 and 8..10; with median 3 they are 0..3 and 4..10. Each part keeps an end slab
      // that shrinking left occupied, so neither should be empty.
      if (m > mid) {
        old.hi[best_axis] = m - 1;
        fresh.lo[best_axis] = m;
      } else {
        old.hi[best_axis] = m;
        fresh.lo[best_axis] = m + 1;
      }
      if (!tessel_shrink_color_box(old, hist) || !tessel_shrink_color_box(fresh, hist)) {
        rc = TESSEL_ERROR_UNSUPPORTED_FORMAT;
        break;
      }
      boxes[count++] = fresh;
    }
  }
  tessel_mem_free(hist);
  if (rc != TESSEL_OK) return rc;
  for (int n = 0; n < count; ++n)
    for (int c = 0; c < 3; ++c) {
      const std::int32_t v = boxes[n].median[c];
      // Repeats the top bits at the bottom so that the range is filled: 0 stays 0, 16 becomes 132
      // and 31 becomes 255.
      palette[c * 256 + 8 + n] = static_cast<std::uint8_t>((v << 3) + (v >> 2));
    }
  // Entries 8..255 in hue order, greys and black last.
  std::uint32_t keys[248];
  for (int i = 8; i < 256; ++i) keys[i - 8] = sort_key(palette, i);
  std::sort(keys, keys + 248);
  // Sorted into a copy, since moving entries in place would overwrite colours still to be read.
  // Entries 0 to 7 keep their places.
  std::uint8_t sorted[768];
  std::memcpy(sorted, palette, 768);
  for (int n = 0; n < 248; ++n) {
    const int from = static_cast<int>(keys[n] & 255);
    for (int c = 0; c < 3; ++c) sorted[c * 256 + 8 + n] = palette[c * 256 + from];
  }
  std::memcpy(palette, sorted, 768);
  return TESSEL_OK;
}

TesselError tessel_image_document_convert_rgb_to_indexed_adaptive_none_depth(TesselImageDocument* doc,
                                                                             std::int32_t depth) {
  return adaptive_with_map(doc, depth, 0);
}

TesselError tessel_image_document_convert_rgb_to_indexed_adaptive_diffusion_depth(TesselImageDocument* doc,
                                                                                  std::int32_t depth) {
  return adaptive_with_map(doc, depth, 1);
}

TesselError tessel_image_document_convert_rgb_to_indexed_adaptive_pattern_depth(TesselImageDocument* doc,
                                                                                std::int32_t depth) {
  if (!tessel_image_document_rgb_to_indexed_checks(doc, depth)) return TESSEL_ERROR_INVALID_ARGUMENT;
  auto* marks = static_cast<std::uint8_t*>(tessel_mem_alloc(TESSEL_COLOR_CELLS));
  if (!marks) return TESSEL_ERROR_ALLOCATION_FAILED;
  bool fits = false;
  TesselError rc = tessel_mark_dithered_grid_cells(doc, depth, 32, marks, &fits);
  std::int32_t levels = 32;
  if (rc == TESSEL_OK && !fits) {
    // Binary search in which hi is known not to fit and lo is taken to fit. If lo starts at 6, the
    // first trial is 19; a failure there moves hi to 19 and the next trial is 13.
    std::int32_t lo = tessel_uniform_levels_for_depth(depth), hi = 32, last = -1;
    while (rc == TESSEL_OK && hi - lo > 1) {
      last = (lo + hi + 1) / 2;
      rc = tessel_mark_dithered_grid_cells(doc, depth, last, marks, &fits);
      if (fits) {
        lo = last;
      } else {
        hi = last;
      }
    }
    // When the last trial was not lo, marks describes another grid, so lo is run again. This also
    // tests the starting value if no trial succeeded.
    if (rc == TESSEL_OK && last != lo) {
      rc = tessel_mark_dithered_grid_cells(doc, depth, lo, marks, &fits);
      if (rc == TESSEL_OK && !fits) rc = TESSEL_ERROR_UNSUPPORTED_FORMAT;
    }
    levels = lo;
  }
  if (rc == TESSEL_OK) {
    rc = tessel_mark_dithered_grid_cells(doc, depth, levels, marks, &fits);
    if (rc == TESSEL_OK && !fits) rc = TESSEL_ERROR_UNSUPPORTED_FORMAT;
  }
  std::uint8_t* map = nullptr;
  std::uint8_t palette[768] = {};
  if (rc == TESSEL_OK) {
    map = static_cast<std::uint8_t*>(tessel_mem_calloc(TESSEL_COLOR_CELLS, 1));
    if (!map) rc = TESSEL_ERROR_ALLOCATION_FAILED;
  }
  if (rc == TESSEL_OK) {
    // Numbers the marked cells in ascending order and undoes cell_of to get each colour: 3137
    // gives 1, 2 and 3. The budget keeps n within the palette size.
    int n = 0;
    for (int cell = 0; cell < TESSEL_COLOR_CELLS; ++cell) {
      if (!marks[cell]) continue;
      const int idx[3] = {cell & 31, cell >> 5 & 31, cell >> 10};
      for (int c = 0; c < 3; ++c)
        palette[c * 256 + n] = static_cast<std::uint8_t>(tessel_uniform_level_value(levels, idx[c]));
      map[cell] = static_cast<std::uint8_t>(n);
      ++n;
    }
  }
  tessel_mem_free(marks);
  TesselVMArray* plane = nullptr;
  if (rc == TESSEL_OK) rc = tessel_vmarray_create(doc->rows, doc->cols, 1, &plane);
  if (rc == TESSEL_OK) {
    std::uint8_t q[511], thresholds[8 * 16] = {};
    std::int32_t step = 0;
    // Must use the same levels as the marking run, so that pixels land on marked cells; the map
    // holds 0 for the others.
    tessel_make_quantize_table(levels, &step, q);
    tessel_make_threshold_matrix(step, thresholds);
    for (std::int32_t r = 0; rc == TESSEL_OK && r < doc->rows; ++r) {
      rc = tessel_dither_rgb_row_to_indexed_u8(row_of(doc->channel_arrays[0], r), row_of(doc->channel_arrays[1], r),
                                               row_of(doc->channel_arrays[2], r), r, doc->cols,
                                               plane->data + static_cast<std::ptrdiff_t>(r) * plane->row_stride, 8,
                                               thresholds, q, map, nullptr);
    }
  }
  tessel_mem_free(map);
  if (rc != TESSEL_OK) {
    tessel_vmarray_free(plane);
    return rc;
  }
  // The document changes only here, once each row is written; from this point the plane is no
  // longer freed by this function.
  tessel_install_indexed_plane(doc, plane, depth, palette);
  return TESSEL_OK;
}
