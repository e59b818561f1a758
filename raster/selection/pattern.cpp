/*
 * Builds a repeating pattern from the selected rectangle of an 8-bit document and tiles planes or
 * byte runs with patterns. tessel_draw_define_pattern_state drives the building: it searches the
 * chosen channels for the repeat, copies one period of each into a padded buffer, and derives a
 * grey plane from the colours, or colour planes through the colour table for an indexed document.
 * The planes belong to the definition, and an error while they are being built frees those already
 * made. The fill and block functions work only on what is passed to them and keep no state between
 * calls.
 */
#include "raster/selection/pattern.h"

#include <cstring>

#include "raster/colour/lut.h"
#include "raster/colour/monochrome.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"

namespace {

std::int32_t v_of(TesselPoint p) { return tessel_point_v(p); }
std::int32_t h_of(TesselPoint p) { return tessel_point_h(p); }

// A plane passes only if it has one byte per pixel and exactly the document's size, so later code
// can index it with document coordinates. The stride may be wider than a row.
bool plane_ok(const TesselImageDocument* d, std::int32_t channel) {
  if (channel < 0 || channel >= d->channels) return false;
  const TesselVMArray* a = d->channel_arrays[channel];
  return a && a->data && a->rows == d->rows && a->row_bytes == d->cols && a->row_stride >= d->cols;
}

// eq starts at 0, so two runs count as different unless the comparison reports them equal.
bool equal_bytes(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  std::uint8_t eq = 0;
  tessel_equal_bytes_u8(a, b, n, &eq);
  return eq != 0;
}

}  // namespace

// Also zeroes the tile corners, so that no tile rectangle outlives the planes it describes. A null
// definition is ignored.
void tessel_draw_pattern_definition_state_free(TesselPatternDefinition* definition) {
  if (!definition) return;
  definition->grey = tessel_vmarray_free(definition->grey);
  definition->red = tessel_vmarray_free(definition->red);
  definition->green = tessel_vmarray_free(definition->green);
  definition->blue = tessel_vmarray_free(definition->blue);
  definition->tile_top_left = definition->tile_bottom_right = 0;
}

void tessel_draw_pattern_definition_state_reset(TesselPatternDefinition* definition) {
  tessel_draw_pattern_definition_state_free(definition);
}

// Finds the repeat by comparing the rectangle with shifted copies of itself. Both periods are
// input as well as output: they must start between 1 and the rectangle's size, and the search goes
// up in multiples of them. Calling it for several planes with the same two variables therefore
// yields a period that suits them all: row period 2 from one plane and 3 from the next give 6 in a
// rectangle 9 rows high.
TesselError tessel_draw_auto_repeat_detect_u8(const std::uint8_t* bytes, std::int32_t row_stride, std::int32_t rows,
                                              TesselPoint top_left, TesselPoint bottom_right,
                                              std::int32_t* period_columns, std::int32_t* period_rows) {
  const std::int32_t top = v_of(top_left), left = h_of(top_left), bottom = v_of(bottom_right),
                     right = h_of(bottom_right);
  // The sizes are taken in 64 bits so that extreme corners cannot overflow before the checks below
  // reject them.
  const std::int64_t W = static_cast<std::int64_t>(right) - left, H = static_cast<std::int64_t>(bottom) - top;
  if (row_stride < 0 || rows < 0 || top < 0 || left < 0 || W <= 0 || H <= 0 || bottom > rows || !period_columns ||
      !period_rows || row_stride < right || *period_columns < 1 || *period_rows < 1 || *period_columns > W ||
      *period_rows > H || !bytes) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  auto row = [&](std::int64_t r) { return bytes + r * row_stride + left; };
  const std::int32_t w = static_cast<std::int32_t>(W);
  // Rows: multiples of the current period, and always the full height.
  const std::int64_t Q = *period_rows;
  // A height of 10 with a current period of 4 tries 4, 8 and 10. At t equal to H there is no row
  // left to compare and ok stays true, so the search cannot end without a result.
  for (std::int64_t t = Q; t <= H; ++t) {
    if (t != H && t % Q != 0) continue;
    bool ok = true;
    // Each row is compared with the one t below it, which lets the last copy of the tile be cut
    // off: 10 rows can have period 4, with the final 2 rows starting a third copy.
    for (std::int64_t r = top; ok && r <= bottom - t - 1; ++r) ok = equal_bytes(row(r), row(r + t), w);
    if (ok) {
      *period_rows = static_cast<std::int32_t>(t);
      break;
    }
  }
  // Columns: each row refines the period to a multiple that repeats it.
  for (std::int64_t r = top; r < bottom && *period_columns < W; ++r) {
    // The rows above already repeat at p and hence at its multiples, so one downward pass is
    // enough and no earlier row needs another look.
    const std::int64_t p = *period_columns;
    std::int64_t found = 0;
    for (std::int64_t c = p; c < W; c += p) {
      // Comparing the row from c onwards with its own start tests a shift by c. For abcabcab, c =
      // 3 compares abcab with abcab and succeeds.
      if (equal_bytes(row(r) + c, row(r), static_cast<std::int32_t>(W - c))) {
        found = c;
        break;
      }
    }
    // No shift below the full width repeats this row, so the tile becomes as wide as the
    // rectangle, and the remaining rows cannot change that.
    if (found == 0) {
      *period_columns = w;
      break;
    }
    *period_columns = static_cast<std::int32_t>(found);
  }
  return TESSEL_OK;
}

// Copies the source rectangle into the tile and repeats it outwards into the margins. The buffer
// size must be the sum of the tile's corners, which makes opposite margins equal: a tile at
// columns 63 to 71 needs 63 + 71 = 134 columns. The sides are filled before the top and bottom, so
// that copying whole rows afterwards fills the corners of the buffer too.
TesselError tessel_draw_copy_pattern_band_u8(const std::uint8_t* source, std::int32_t source_stride,
                                             std::int32_t source_rows, TesselPoint source_top_left,
                                             TesselPoint source_bottom_right, std::uint8_t* pattern,
                                             std::int32_t pattern_stride, std::int32_t pattern_rows,
                                             std::int32_t pattern_columns, TesselPoint tile_top_left,
                                             TesselPoint tile_bottom_right) {
  const std::int32_t st = v_of(source_top_left), sl = h_of(source_top_left), sb = v_of(source_bottom_right),
                     sr = h_of(source_bottom_right);
  const std::int32_t tt = v_of(tile_top_left), tl = h_of(tile_top_left), tb = v_of(tile_bottom_right),
                     tr = h_of(tile_bottom_right);
  const std::int32_t h = tb - tt, w = tr - tl;
  if (!source || !pattern || st < 0 || sl < 0 || sb > source_rows || h <= 0 || w <= 0 || sb - st != h ||
      sr - sl != w || pattern_columns != tl + tr || pattern_rows != tt + tb || pattern_stride < pattern_columns || source_stride < sr || tt < 0 || tl < 0 ||
      source_rows < 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t margin_h = tl, margin_v = tt;
  auto prow = [&](std::int32_t r) { return pattern + static_cast<std::ptrdiff_t>(r) * pattern_stride; };
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* p = prow(tt + y);
    std::memcpy(p + tl, source + static_cast<std::ptrdiff_t>(st + y) * source_stride + sl, static_cast<std::size_t>(w));
    // Forward after the tile, backward before it: a margin wider than the tile repeats it.
    for (std::int32_t i = 0; i < margin_h; ++i) p[tr + i] = p[tl + i];
    // The order of i matters. For a tile 4 wide starting at column 63, i = 5 writes column 58 from
    // column 62, which i = 1 has just filled from column 66.
    for (std::int32_t i = 1; i <= margin_h; ++i) p[tl - i] = p[tr - i];
  }
  // When the tile is lower than the margin, row tt + i can itself be a margin row written earlier
  // in this loop, so i must ascend. Source and target are at least one row apart, so the memcpy
  // never overlaps.
  for (std::int32_t i = 0; i < margin_v; ++i) {
    std::memcpy(prow(tb + i), prow(tt + i), static_cast<std::size_t>(pattern_columns));
  }
  // The top margin grows upwards from the tile. With 5 tile rows, i = 5 copies the row that i = 0
  // filled.
  for (std::int32_t i = 0; i < margin_v; ++i) {
    std::memcpy(prow(tt - 1 - i), prow(tb - 1 - i), static_cast<std::size_t>(pattern_columns));
  }
  return TESSEL_OK;
}

// Creates one padded plane and fills it from a document channel. On success the caller owns
// *plane. If the copy rejects the rectangles, the new plane is freed before the error is returned.
TesselError tessel_draw_make_pattern_plane(const TesselImageDocument* document, std::int32_t channel,
                                           TesselPoint source_top_left, TesselPoint source_bottom_right,
                                           TesselPoint tile_top_left, TesselPoint tile_bottom_right, std::int32_t rows,
                                           std::int32_t columns, std::int32_t interleave, TesselVMArray** plane) {
  if (!document || !plane || !plane_ok(document, channel)) return TESSEL_ERROR_INVALID_ARGUMENT;
  *plane = nullptr;
  const TesselError code = tessel_vmarray_create(rows, columns, interleave, plane);
  if (code != TESSEL_OK) return code;
  const TesselVMArray* s = document->channel_arrays[channel];
  TesselVMArray* p = *plane;
  if (tessel_draw_copy_pattern_band_u8(s->data, s->row_stride, s->rows, source_top_left, source_bottom_right, p->data,
                                       p->row_stride, p->rows, p->row_bytes, tile_top_left, tile_bottom_right) !=
      TESSEL_OK) {
    *plane = tessel_vmarray_free(p);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return TESSEL_OK;
}

// The conversion runs over whole buffers, margins included, so the grey plane needs no margin fill
// of its own. The caller owns the result.
TesselError tessel_draw_make_pattern_grey_plane(const TesselVMArray* red, const TesselVMArray* green,
                                                const TesselVMArray* blue, std::int32_t rows, std::int32_t columns,
                                                TesselVMArray** plane) {
  if (!red || !green || !blue || !plane) return TESSEL_ERROR_INVALID_ARGUMENT;
  *plane = nullptr;
  const TesselError code = tessel_vmarray_create(rows, columns, 1, plane);
  if (code != TESSEL_OK) return code;
  const TesselError mono = tessel_make_monochrome_u8(tessel_vmarray_plane8(red), tessel_vmarray_plane8(green),
                                                     tessel_vmarray_plane8(blue), tessel_vmarray_plane8(*plane), 1);
  if (mono != TESSEL_OK) {
    *plane = tessel_vmarray_free(*plane);
    return mono;
  }
  return TESSEL_OK;
}

// Turns a plane of colour indices into one colour component through table. *plane is cleared
// before the other arguments are checked, so a rejected call does not leave an old pointer there.
TesselError tessel_draw_map_pattern_plane(const TesselVMArray* index_plane, std::int32_t interleave,
                                          const std::uint8_t* table, TesselVMArray** plane) {
  if (!plane) return TESSEL_ERROR_INVALID_ARGUMENT;
  *plane = nullptr;
  if (!index_plane || !index_plane->data || !table || index_plane->rows < 1 || index_plane->row_bytes < 1) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselError code = tessel_vmarray_create(index_plane->rows, index_plane->row_bytes, interleave, plane);
  if (code != TESSEL_OK) return code;
  TesselVMArray* p = *plane;
  for (std::int32_t r = 0; r < p->rows; ++r) {
    std::uint8_t* row = p->data + static_cast<std::ptrdiff_t>(r) * p->row_stride;
    // The row is copied first and mapped in place, which leaves the index plane unchanged for the
    // next component.
    std::memcpy(row, index_plane->data + static_cast<std::ptrdiff_t>(r) * index_plane->row_stride,
                static_cast<std::size_t>(p->row_bytes));
    const TesselError mapped = tessel_do_map_bytes_u8(row, p->row_bytes, table);
    if (mapped != TESSEL_OK) {
      *plane = tessel_vmarray_free(p);
      return mapped;
    }
  }
  return TESSEL_OK;
}

// With channel -1 the three planes of an RGB document form the pattern together; any other value
// names a single channel. On entry the definition's pointers must be null or own their planes,
// because they are freed before the document is checked, so a call that then fails still loses the
// previous pattern. info shows how far a call got: started is set before the document checks and
// detected after the period search.
TesselError tessel_draw_define_pattern_state(TesselPatternDefinition* definition, const TesselImageDocument* document,
                                             std::int32_t channel, TesselPatternInfo* info) {
  if (!definition || !document || !info) return TESSEL_ERROR_INVALID_ARGUMENT;
  tessel_draw_pattern_definition_state_free(definition);
  *info = TesselPatternInfo{};
  info->selection_top_left = document->selection_top_left;
  info->selection_bottom_right = document->selection_bottom_right;
  info->started = 1;
  const TesselPoint stl = document->selection_top_left, sbr = document->selection_bottom_right;
  // The selection must be a non-empty rectangle. Its mask plays no part here: the pattern is taken
  // from the full rectangle.
  if (!tessel_image_document_valid_size(document) || document->depth != 8 ||
      !tessel_rect_is_valid_for_document(stl, sbr, document) || tessel_rect_is_empty(stl, sbr)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The search starts at a single pixel, which is also the result for an area of one flat value.
  std::int32_t period_rows = 1, period_cols = 1;
  if (channel == -1) {
    if (document->mode != TESSEL_MODE_RGB || document->channels <= 2) return TESSEL_ERROR_INVALID_ARGUMENT;
    for (int k = 0; k < 3; ++k) {
      if (!plane_ok(document, k)) return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    // The periods carry over from one plane to the next, so the final tile repeats in red, green
    // and blue alike.
    for (int k = 0; k < 3; ++k) {
      const TesselVMArray* a = document->channel_arrays[k];
      const TesselError code =
          tessel_draw_auto_repeat_detect_u8(a->data, a->row_stride, a->rows, stl, sbr, &period_cols, &period_rows);
      if (code != TESSEL_OK) return code;
    }
  } else {
    if (!plane_ok(document, channel)) return TESSEL_ERROR_INVALID_ARGUMENT;
    const TesselVMArray* a = document->channel_arrays[channel];
    const TesselError code =
        tessel_draw_auto_repeat_detect_u8(a->data, a->row_stride, a->rows, stl, sbr, &period_cols, &period_rows);
    if (code != TESSEL_OK) return code;
  }
  const std::int32_t m = TESSEL_PATTERN_MARGIN;
  info->detected = 1;
  info->period = tessel_point_make(period_rows, period_cols);
  info->origin_top_left = stl;
  // One period at the selection's top left corner becomes the tile; the rest of the selection only
  // served to find the period.
  info->origin_bottom_right = tessel_point_make(v_of(stl) + period_rows, h_of(stl) + period_cols);
  info->tile_top_left = tessel_point_make(m, m);
  // A period of 5 rows and 8 columns puts the tile at (63, 63) to (68, 71) in a buffer of 131 by
  // 134.
  info->tile_bottom_right = tessel_point_make(m + period_rows, m + period_cols);
  info->buffer_rows = period_rows + 2 * m;
  info->buffer_cols = period_cols + 2 * m;
  // From here on the definition may hold planes, so errors must leave through fail, which frees
  // them. The returns above need no cleanup, as nothing had been built yet.
  auto fail = [&](TesselError code) {
    tessel_draw_pattern_definition_state_reset(definition);
    return code;
  };
  auto make = [&](std::int32_t ch, std::int32_t interleave, TesselVMArray** out) {
    return tessel_draw_make_pattern_plane(document, ch, info->origin_top_left, info->origin_bottom_right,
                                          info->tile_top_left, info->tile_bottom_right, info->buffer_rows,
                                          info->buffer_cols, interleave, out);
  };
  TesselError code;
  if (channel == -1) {
    if ((code = make(0, 3, &definition->red)) != TESSEL_OK) return fail(code);
    if ((code = make(1, 2, &definition->green)) != TESSEL_OK) return fail(code);
    if ((code = make(2, 1, &definition->blue)) != TESSEL_OK) return fail(code);
    if ((code = tessel_draw_make_pattern_grey_plane(definition->red, definition->green, definition->blue,
                                                    info->buffer_rows, info->buffer_cols, &definition->grey)) !=
        TESSEL_OK) {
      return fail(code);
    }
    info->rgb_planes = info->has_colour = 1;
  } else {
    // For an indexed document this plane holds colour indices at first, not grey values, and the
    // branch below replaces it.
    if ((code = make(channel, 1, &definition->grey)) != TESSEL_OK) return fail(code);
    info->single_plane = 1;
    if (document->mode == TESSEL_MODE_INDEXED) {
      if ((code = tessel_draw_map_pattern_plane(definition->grey, 3, document->color_table[0], &definition->red)) !=
              TESSEL_OK ||
          (code = tessel_draw_map_pattern_plane(definition->grey, 2, document->color_table[1], &definition->green)) !=
              TESSEL_OK ||
          (code = tessel_draw_map_pattern_plane(definition->grey, 1, document->color_table[2], &definition->blue)) !=
              TESSEL_OK) {
        return fail(code);
      }
      // The three mappings above read the index plane, so it can go only now. It must go before
      // the next call, which clears the slot first and would lose the only pointer to it.
      definition->grey = tessel_vmarray_free(definition->grey);
      if ((code = tessel_draw_make_pattern_grey_plane(definition->red, definition->green, definition->blue,
                                                      info->buffer_rows, info->buffer_cols, &definition->grey)) !=
          TESSEL_OK) {
        return fail(code);
      }
      info->from_indexed = info->has_colour = 1;
    }
  }
  // The corners are set only on success; after a failure they stay zero from the free on entry.
  definition->tile_top_left = info->tile_top_left;
  definition->tile_bottom_right = info->tile_bottom_right;
  return TESSEL_OK;
}

// The pattern starts at its first byte: with length 3, seven destination bytes take pattern bytes
// 0 1 2 0 1 2 0. A count of zero succeeds even with null pointers, provided the length is at least
// 1.
TesselError tessel_draw_pattern_fill_u8(const std::uint8_t* pattern, std::uint8_t* destination,
                                        std::int32_t pattern_length, std::int32_t count) {
  if (pattern_length < 1 || count < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (count == 0) return TESSEL_OK;
  if (!pattern || !destination) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t i = 0; i < count; ++i) destination[i] = pattern[i % pattern_length];
  return TESSEL_OK;
}

// Tiles from the destination's top left corner and reads only inside the tile rectangle, not its
// margins. With a tile 5 rows high, destination row 12 reads tile row 2.
TesselError tessel_draw_pattern_fill_plane_u8(const TesselPlane* pattern, TesselPoint tile_top_left,
                                              TesselPoint tile_bottom_right, const TesselPlane* destination) {
  if (!pattern || !destination || !tessel_core_plane_is_valid(pattern) || !tessel_core_plane_is_valid(destination) ||
      !tessel_core_rect_is_valid_for_plane(tile_top_left, tile_bottom_right, pattern)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t h = v_of(tile_bottom_right) - v_of(tile_top_left);
  const std::int32_t w = h_of(tile_bottom_right) - h_of(tile_top_left);
  if (h <= 0 || w <= 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t i = 0; i < destination->height; ++i) {
    tessel_core_move_hands();
    const std::uint8_t* prow = tessel_core_plane_const_row_ptr(*pattern, v_of(tile_top_left) + i % h);
    std::uint8_t* drow = tessel_core_plane_row_ptr(*destination, i);
    // A missing row ends the fill with the rows above it already written.
    if (!prow || !drow) return TESSEL_ERROR_INVALID_ARGUMENT;
    for (std::int32_t j = 0; j < destination->width; ++j) drow[j] = prow[h_of(tile_top_left) + j % w];
  }
  return TESSEL_OK;
}

// Tells whether the block lies within the whole view, margins included, not just within the tile.
int tessel_draw_pattern_block_fits(const TesselPlane* view, TesselPoint top_left, TesselPoint bottom_right,
                                   std::int32_t row, std::int32_t column, std::int32_t rows, std::int32_t columns) {
  if (!view || !tessel_core_plane_is_valid(view) ||
      !tessel_core_rect_is_valid_for_plane(top_left, bottom_right, view)) {
    return 0;
  }
  // rows is known to be non-negative by the time it is subtracted, so height - rows cannot
  // overflow, whereas row + rows could.
  return row >= 0 && column >= 0 && rows >= 0 && columns >= 0 && row <= view->height - rows &&
         column <= view->width - columns;
}

// row and column address the source only; the block lands at the destination's top left corner.
// The caller must already know that the block lies inside the source, which
// tessel_draw_pattern_block_fits answers, and that the destination has enough rows. The two must
// not overlap.
TesselError tessel_draw_copy_pattern_block(const TesselPlane* source, const TesselPlane* destination,
                                           std::int32_t row, std::int32_t column, std::int32_t rows,
                                           std::int32_t columns) {
  if (!source || !destination || !source->data || !destination->data || source->stride < columns ||
      destination->stride < columns || rows < 0 || columns < 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int32_t y = 0; y < rows; ++y) {
    std::memcpy(destination->data + static_cast<std::ptrdiff_t>(y) * destination->stride,
                source->data + static_cast<std::ptrdiff_t>(row + y) * source->stride + column,
                static_cast<std::size_t>(columns));
  }
  return TESSEL_OK;
}
