/*
 * Turns three 8-bit RGB planes into one plane of palette indexes. The exact route collects
 * distinct colours in a sorted table of packed values and finds each pixel by binary search. The
 * undithered and diffused routes look pixels up in a nearest-colour map built from the palette,
 * while the pattern route adds an ordered threshold and reaches a regular grid of levels by
 * arithmetic. Each route fills a fresh plane row by row and ends in tessel_install_indexed_plane,
 * which takes over that plane and discards the old ones, so nothing may read the RGB planes after
 * it.
 */
#include "raster/colour/indexed.h"

#include <algorithm>
#include <cstring>

#include "raster/colour/color_table.h"
#include "raster/colour/mode_conversion.h"
#include "raster/document/alloc.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/selection/float_state.h"

namespace {

constexpr std::uint8_t kBayer[64] = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                                     12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                                     3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                                     15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};

// The largest value pack can produce, so white heads every descending exact table and zero (black)
// can double as the end marker.
constexpr std::uint32_t kWhite = 0xFFFFFF;

// The row number is widened before the multiplication so that the offset of a late row in a large
// plane does not overflow 32 bits.
std::uint8_t* row_of(const TesselVMArray* a, std::int32_t r) {
  return a->data + static_cast<std::ptrdiff_t>(r) * a->row_stride;
}

// Red lands in the low byte and blue in the high one, so (1, 2, 3) becomes 0x030201 and the exact
// table sorts by blue, then green, then red. The palette unpacking in the exact conversion relies
// on this layout.
std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b) << 16;
}

// Inserts one colour into a descending exact table; false on overflow.
bool insert_exact(std::uint32_t* table, std::uint32_t c) {
  // Black and white take no slot here: white is preset at entry 0 and black is the first zero
  // entry, so neither can cause an overflow.
  if (c == 0 || c == kWhite) return true;
  int i = 0;
  while (i < 256 && table[i] > c) ++i;
  if (i < 256 && table[i] == c) return true;
  // Entries 1 to 254 hold the other colours. Entry 255 has to stay zero so that black still has an
  // index when all 254 are taken.
  if (table[254] != 0) return false;
  // Shifts entries i to 253 up by one, which leaves entry 255 untouched. Entry 254 was just found
  // empty, so nothing is lost, and at i = 254 the move is zero bytes long.
  std::memmove(table + i + 1, table + i, static_cast<std::size_t>(254 - i) * sizeof *table);
  table[i] = c;
  return true;
}

// 1 with the table filled, 0 with count -1 when the image has more than 256 colours.
TesselError tessel_count_exact_colors(const TesselImageDocument* doc, std::uint32_t* table, std::int32_t* count) {
  if (doc->depth != 8 || doc->mode != TESSEL_MODE_RGB || doc->channels < 3 ||
      !tessel_image_document_plane_is_usable(doc, 0) || !tessel_image_document_plane_is_usable(doc, 1) ||
      !tessel_image_document_plane_is_usable(doc, 2))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  std::memset(table, 0, 256 * sizeof *table);
  // White must be in place before the first insertion: it keeps every insertion point at 1 or
  // higher and gives the later binary search an entry that is not below any colour.
  table[0] = kWhite;
  for (std::int32_t r = 0; r < doc->rows; ++r) {
    std::uint8_t overflow = 0;
    tessel_do_count_colors_u8(row_of(doc->channel_arrays[0], r), row_of(doc->channel_arrays[1], r),
                              row_of(doc->channel_arrays[2], r), doc->cols, table, &overflow);
    if (overflow) {
      *count = -1;
      // Too many colours is an answer, not an error. Callers must test count for -1 before using
      // the table, which is only partly filled by then.
      return TESSEL_OK;
    }
  }
  // Starts at 2 for black and white, present or not. An image holding only red therefore counts 3,
  // and the index of black is always count - 1.
  std::int32_t n = 2;
  for (int i = 1; i < 255; ++i) n += table[i] != 0;
  *count = n;
  return TESSEL_OK;
}

// The index plane of the document's size.
TesselError make_index_plane(const TesselImageDocument* doc, TesselVMArray** out) {
  return tessel_vmarray_create(doc->rows, doc->cols, 1, out);
}

}  // namespace

const std::uint8_t* tessel_bayer_matrix_8x8() { return kBayer; }

// Largest number of levels per channel whose cube fits in 2^depth entries, up to 6: 3 levels give
// 27 of 32, 5 give 125 of 128, and 6 give 216 of 256. Depth 4 gets no more than depth 3, since 27
// colours would not fit in 16.
std::int32_t tessel_uniform_levels_for_depth(std::int32_t depth) {
  switch (depth) {
    case 3:
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    default: return 6;
  }
}

// Level 0 is 255 and level levels - 1 is 0, with rounded steps between: for 6 levels, k = 1 gives
// 255 - (2 + 255) / 5 = 204. At least 2 levels are needed, or the division is by zero.
std::int32_t tessel_uniform_level_value(std::int32_t levels, std::int32_t k) {
  return 255 - ((levels - 1) / 2 + 255 * k) / (levels - 1);
}

// Palettes are planar: 256 reds, then 256 greens, then 256 blues. Below depth 8 the entries run
// from white to black with blue changing fastest, and the unused tail stays black.
void tessel_make_uniform_palette(std::int32_t depth, std::uint8_t* palette) {
  if (depth >= 8) {
    tessel_indexed_color_table_make_preset(TESSEL_COLOR_TABLE_SYSTEM, palette);
    return;
  }
  std::memset(palette, 0, 768);
  const std::int32_t l = tessel_uniform_levels_for_depth(depth);
  int n = 0;
  for (int r = 0; r < l; ++r)
    for (int g = 0; g < l; ++g)
      for (int b = 0; b < l; ++b, ++n) {
        palette[n] = static_cast<std::uint8_t>(tessel_uniform_level_value(l, r));
        palette[256 + n] = static_cast<std::uint8_t>(tessel_uniform_level_value(l, g));
        palette[512 + n] = static_cast<std::uint8_t>(tessel_uniform_level_value(l, b));
      }
}

// Unlike tessel_make_uniform_palette, red changes fastest and depth 8 also gets the level grid
// (216 entries), because the dither kernel reaches entries by level number. The map is addressed
// by three level numbers rather than by 5-bit colour values, so it cannot stand in for an inverse
// map.
TesselError tessel_make_uniform_grid_palette(std::int32_t depth, std::uint8_t* palette, std::uint8_t** map) {
  *map = static_cast<std::uint8_t*>(tessel_mem_calloc(TESSEL_COLOR_CELLS, 1));
  if (!*map) return TESSEL_ERROR_ALLOCATION_FAILED;
  std::memset(palette, 0, 768);
  const std::int32_t l = tessel_uniform_levels_for_depth(depth);
  int n = 0;
  for (int b = 0; b < l; ++b)
    for (int g = 0; g < l; ++g)
      for (int r = 0; r < l; ++r, ++n) {
        palette[n] = static_cast<std::uint8_t>(tessel_uniform_level_value(l, r));
        palette[256 + n] = static_cast<std::uint8_t>(tessel_uniform_level_value(l, g));
        palette[512 + n] = static_cast<std::uint8_t>(tessel_uniform_level_value(l, b));
        (*map)[b * 1024 + g * 32 + r] = static_cast<std::uint8_t>(n);
      }
  return TESSEL_OK;
}

// Maps a sample plus its threshold to a level number, where 0 is the brightest. With 6 levels, a
// sample of 100 gives 5 - 500 / 255 = 4 (value 51), but a threshold of 2 lifts it to 102 and level
// 3 (value 102), so the pattern mixes the two neighbours.
void tessel_make_quantize_table(std::int32_t levels, std::int32_t* step, std::uint8_t* q) {
  const std::int32_t s = 255 / (levels - 1);
  // The largest threshold is step - 1, so step + 254 is the highest sum that dithering with this
  // step reaches. Past it the formula could go below zero and wrap to a large byte; for 6 levels
  // it would give -1 at 306.
  for (std::int32_t i = 0; i < 511; ++i)
    q[i] = static_cast<std::uint8_t>(i <= s + 254 ? (levels - 1) - (levels - 1) * i / 255 : 0);
  if (step) *step = s;
}

// Scales the matrix to 0..step - 1: with step 51 the smallest entry gives 51 / 65 = 0 and the
// largest 64 * 51 / 65 = 50. Only the first 8 bytes of each 16-byte row are written.
void tessel_make_threshold_matrix(std::int32_t step, std::uint8_t* matrix) {
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) matrix[r * 16 + c] = static_cast<std::uint8_t>((kBayer[r * 8 + c] + 1) * step / 65);
}

// One directional pass of the distance transform over 32 cells. It carries the palette index of
// the last cell and its distance along the line, so distances 255, 0, 255, 255 become 255, 0, 1, 2
// and the two last cells take the index of the second. A negative stride runs the pass backward
// from the far end.
TesselError tessel_do_build_inverse_line_u8(std::uint8_t* map, std::uint8_t* distances, std::int32_t stride) {
  if (!map || !distances) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint8_t index = 0, dist = 255;
  for (int i = 0; i < 32; ++i) {
    std::uint8_t* m = map + static_cast<std::ptrdiff_t>(i) * stride;
    std::uint8_t* d = distances + static_cast<std::ptrdiff_t>(i) * stride;
    // Saturates at 255, which means not reached yet. Adding 1 there would wrap to 0 and look like
    // an exact match.
    const std::uint8_t candidate = dist == 255 ? 255 : static_cast<std::uint8_t>(dist + 1);
    // The strict comparison lets a cell keep its index on a tie, so the result depends on the
    // order of the passes.
    if (candidate < *d) {
      *m = index;
      *d = candidate;
    } else {
      index = *m;
    }
    dist = *d;
  }
  return TESSEL_OK;
}

// Gives each of the 32768 colour cells the index of a palette entry whose cell is nearest in
// city-block distance. On success the caller owns the map and must release it with
// tessel_mem_free; on failure out is null.
TesselError tessel_build_inverse_map(const std::uint8_t* palette, std::uint8_t** out) {
  *out = nullptr;
  auto* map = static_cast<std::uint8_t*>(tessel_mem_calloc(TESSEL_COLOR_CELLS, 1));
  auto* dist = static_cast<std::uint8_t*>(tessel_mem_alloc(TESSEL_COLOR_CELLS));
  if (!map || !dist) {
    tessel_mem_free(map);
    tessel_mem_free(dist);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  std::memset(dist, 255, TESSEL_COLOR_CELLS);
  // Runs downward so that the lowest index wins when several entries share a cell. With the depth
  // 3 uniform palette, black at index 7 thus beats the black padding at 8 to 255, which keeps the
  // indexes below 2^depth.
  for (int i = 255; i >= 0; --i) {
    const std::int32_t cell = tessel_color_cell(palette[i], palette[256 + i], palette[512 + i]);
    map[cell] = static_cast<std::uint8_t>(i);
    dist[cell] = 0;
  }
  // City-block distance transform: along green, then red, then blue, each
  // line forward then backward.
  for (int r = 0; r < 32; ++r)
    for (int b = 0; b < 32; ++b) {
      const int at = b * 1024 + r;
      tessel_do_build_inverse_line_u8(map + at, dist + at, 32);
      // The backward pass starts at the last cell of the same line and must follow the forward
      // one, since cells before the first palette entry on a line are reached only from behind.
      // Each axis builds on the finished distances of the axis before it.
      tessel_do_build_inverse_line_u8(map + at + 31 * 32, dist + at + 31 * 32, -32);
    }
  for (int g = 0; g < 32; ++g)
    for (int b = 0; b < 32; ++b) {
      const int at = b * 1024 + g * 32;
      tessel_do_build_inverse_line_u8(map + at, dist + at, 1);
      tessel_do_build_inverse_line_u8(map + at + 31, dist + at + 31, -1);
    }
  for (int r = 0; r < 32; ++r)
    for (int g = 0; g < 32; ++g) {
      const int at = g * 32 + r;
      tessel_do_build_inverse_line_u8(map + at, dist + at, 1024);
      tessel_do_build_inverse_line_u8(map + at + 31 * 1024, dist + at + 31 * 1024, -1024);
    }
  tessel_mem_free(dist);
  *out = map;
  return TESSEL_OK;
}

TesselError tessel_no_dither_rgb_row_to_indexed_u8(const std::uint8_t* r, const std::uint8_t* g,
                                                   const std::uint8_t* b, std::uint8_t* out, const std::uint8_t* map,
                                                   std::int32_t count) {
  if (count < 0 || !r || !g || !b || !out || !map) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t i = 0; i < count; ++i) out[i] = map[tessel_color_cell(r[i], g[i], b[i])];
  return TESSEL_OK;
}

// Ordered dithering of one row, or a dry run when out is null. The row number selects the
// threshold line, so callers must pass the true image row or the pattern breaks between rows. When
// out is given, map is only read and remaining is ignored.
TesselError tessel_dither_rgb_row_to_indexed_u8(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                                std::int32_t row, std::int32_t count, std::uint8_t* out,
                                                std::int32_t period, const std::uint8_t* thresholds,
                                                const std::uint8_t* q, std::uint8_t* map, std::int32_t* remaining) {
  // The period is capped at 16 because threshold rows are 16 bytes apart.
  if (count < 0 || !r || !g || !b || !thresholds || !q || !map || period < 1 || period > 16 || (!out && !remaining))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::uint8_t* t_row = thresholds + (row % period) * 16;
  for (std::int32_t x = 0; x < count; ++x) {
    const std::int32_t t = t_row[x % period];
    // A threshold and a sample add up to at most 510, the last entry of q, so the lookup stays
    // inside its table whatever the matrix holds.
    const std::int32_t cell = q[t + b[x]] * 1024 + q[t + g[x]] * 32 + q[t + r[x]];
    if (out) {
      out[x] = map[cell];
    } else if (!map[cell]) {
      map[cell] = 1;
      --*remaining;
    }
  }
  return TESSEL_OK;
}

TesselError tessel_diffuse_rgb_row_to_indexed_u8(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                                 std::uint8_t* out, std::int16_t* current, std::int16_t* next,
                                                 const std::uint8_t* map, const std::uint8_t* palette,
                                                 std::int32_t count) {
  if (count < 0 || !r || !g || !b || !out || !current || !next || !map || !palette) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::uint8_t* src[3] = {r, g, b};
  for (std::int32_t x = 0; x < count; ++x) {
    std::int32_t v[3];
    for (int c = 0; c < 3; ++c) {
      // Error triples are offset by one from the columns, so pixel x reads triple x + 1. An error
      // of 8 is applied as 8 - 2 = 6.
      const std::int32_t e = current[(x + 1) * 3 + c];
      // Three quarters of the accumulated error is applied.
      v[c] = std::clamp(src[c][x] + e - (e >> 2), 0, 255);
    }
    const std::uint8_t index = map[tessel_color_cell(static_cast<std::uint32_t>(v[0]), static_cast<std::uint32_t>(v[1]),
                                                     static_cast<std::uint32_t>(v[2]))];
    out[x] = index;
    for (int c = 0; c < 3; ++c) {
      // The error is measured from the clamped value, so what the clamp cut off is dropped instead
      // of spreading further.
      const std::int32_t d = v[c] - palette[c * 256 + index];
      // About a quarter goes below left, and half of the remainder each to below and right. A
      // difference of 10 splits into 2, 4 and 4, while 9 splits into 2, 3 and 3 and loses 1 to
      // rounding.
      const std::int32_t a = d >> 2;
      const std::int32_t bb = (d - a) >> 1;
      next[x * 3 + c] = static_cast<std::int16_t>(next[x * 3 + c] + a);
      next[(x + 1) * 3 + c] = static_cast<std::int16_t>(next[(x + 1) * 3 + c] + bb);
      // The right neighbour reads this on the next turn of the loop, which is why a row must run
      // left to right. At the last column it lands in the trailing margin triple.
      current[(x + 2) * 3 + c] = static_cast<std::int16_t>(current[(x + 2) * 3 + c] + bb);
    }
  }
  return TESSEL_OK;
}

// Needs the table that tessel_do_count_colors_u8 built from the same pixels. A colour missing from
// it is not reported; it gets the index of the next larger entry.
TesselError tessel_do_map_colors_u8(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                    std::int32_t count, const std::uint32_t* table, std::uint8_t* out) {
  if (count < 0 || !r || !g || !b || !table || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  int z = 0;
  while (z < 255 && table[z] != 0) ++z;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t c = pack(r[i], g[i], b[i]);
    if (c == 0) {
      out[i] = static_cast<std::uint8_t>(z);
    } else if (c == kWhite) {
      out[i] = 0;
    } else {
      int lo = 0;
      // Finds the last entry that is not below c. The steps add up to 255, so the search stays
      // inside the table, and the zero tail compares below c because black was handled above.
      for (int step = 128; step >= 1; step >>= 1)
        if (table[lo + step] >= c) lo += step;
      out[i] = static_cast<std::uint8_t>(lo);
    }
  }
  return TESSEL_OK;
}

// The caller presets the table with white at entry 0 and zeros elsewhere, then passes it again for
// each row to accumulate colours. The first colour that does not fit ends the row early.
TesselError tessel_do_count_colors_u8(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                      std::int32_t count, std::uint32_t* table, std::uint8_t* overflow) {
  if (count < 0 || !r || !g || !b || !table || !overflow) return TESSEL_ERROR_INVALID_ARGUMENT;
  *overflow = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (!insert_exact(table, pack(r[i], g[i], b[i]))) {
      *overflow = 1;
      return TESSEL_OK;
    }
  }
  return TESSEL_OK;
}

// Takes ownership of plane, which must not be one of the document's own planes since those are all
// freed here. It cannot fail, so callers use it as their final step. Channels beyond the first
// three are lost as well.
void tessel_install_indexed_plane(TesselImageDocument* doc, TesselVMArray* plane, std::int32_t depth,
                                  const std::uint8_t* palette) {
  tessel_image_document_deselect(doc);
  tessel_image_document_free_float(doc);
  for (TesselVMArray*& p : doc->channel_arrays) p = tessel_vmarray_free(p);
  doc->channel_arrays[0] = plane;
  doc->rows = plane->rows;
  // An index takes one byte, so the row length in bytes is also the width in pixels.
  doc->cols = plane->row_bytes;
  doc->depth = depth;
  doc->channels = 1;
  doc->mode = TESSEL_MODE_INDEXED;
  std::memcpy(doc->color_table, palette, 768);
}

// Planes must also be of the document's size: the row loops trust it.
int tessel_image_document_rgb_to_indexed_checks(const TesselImageDocument* doc, std::int32_t depth) {
  return doc && tessel_image_document_valid_size(doc) && depth >= 3 && depth <= 8 && doc->depth == 8 &&
                 doc->mode == TESSEL_MODE_RGB && doc->channels >= 3 && tessel_image_document_plane_is_usable(doc, 0) &&
                 tessel_image_document_plane_is_usable(doc, 1) && tessel_image_document_plane_is_usable(doc, 2)
             ? 1
             : 0;
}

// An 8-bit monochrome plane is kept as the index plane and only the colour table gives it meaning.
// An already indexed document is left as it is, and RGB is refused because it needs one of the
// palette conversions.
TesselError tessel_image_document_convert_to_indexed(TesselImageDocument* doc) {
  if (!doc || !tessel_image_document_valid_size(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (doc->mode == TESSEL_MODE_INDEXED) return TESSEL_OK;
  if (doc->mode != TESSEL_MODE_MONOCHROME || doc->depth != 8 || !doc->channel_arrays[0])
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  tessel_image_document_deselect(doc);
  tessel_image_document_free_float(doc);
  for (int i = 1; i < TESSEL_MAX_CHANNELS; ++i) doc->channel_arrays[i] = tessel_vmarray_free(doc->channel_arrays[i]);
  doc->depth = 8;
  doc->channels = 1;
  doc->mode = TESSEL_MODE_INDEXED;
  tessel_set_identity_color_table(doc);
  return TESSEL_OK;
}

TesselError tessel_image_document_count_rgb_to_indexed_exact_colors(const TesselImageDocument* doc,
                                                                     std::int32_t* count) {
  if (!doc || !count || !tessel_image_document_valid_size(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint32_t table[256];
  return tessel_count_exact_colors(doc, table, count);
}

TesselError tessel_image_document_default_rgb_to_indexed_exact_depth(const TesselImageDocument* doc,
                                                                     std::int32_t* depth) {
  if (!depth) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::int32_t count = 0;
  if (tessel_image_document_count_rgb_to_indexed_exact_colors(doc, &count) != TESSEL_OK)
    return TESSEL_ERROR_INVALID_ARGUMENT;
  if (count < 0) {
    *depth = -1;
  } else {
    // Smallest depth from 3 up that holds the count: 2 to 8 colours give 3, 9 give 4, and 256 give
    // 8. The depth is -1 when no exact palette exists.
    std::int32_t d = 3;
    while ((1 << d) < count) ++d;
    *depth = d;
  }
  return TESSEL_OK;
}

TesselError tessel_image_document_convert_rgb_to_indexed_exact_depth(TesselImageDocument* doc, std::int32_t depth) {
  if (!tessel_image_document_rgb_to_indexed_checks(doc, depth)) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint32_t table[256];
  std::int32_t count = 0;
  if (tessel_count_exact_colors(doc, table, &count) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Since black has index count - 1, this test also guarantees that every index written below fits
  // in depth bits.
  if (count < 0 || count > (1 << depth)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  TesselVMArray* plane = nullptr;
  const TesselError rc = make_index_plane(doc, &plane);
  if (rc != TESSEL_OK) return rc;
  for (std::int32_t r = 0; r < doc->rows; ++r) {
    if (tessel_do_map_colors_u8(row_of(doc->channel_arrays[0], r), row_of(doc->channel_arrays[1], r),
                                row_of(doc->channel_arrays[2], r), doc->cols, table, row_of(plane, r)) != TESSEL_OK) {
      tessel_vmarray_free(plane);
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  std::uint8_t palette[768] = {};
  for (int i = 0; i < 256; ++i) {
    // Table position and palette index are the same number. The first zero entry becomes black,
    // matching the index the mapping kernel gives to black pixels.
    palette[i] = static_cast<std::uint8_t>(table[i] & 255);
    palette[256 + i] = static_cast<std::uint8_t>(table[i] >> 8 & 255);
    palette[512 + i] = static_cast<std::uint8_t>(table[i] >> 16 & 255);
  }
  tessel_install_indexed_plane(doc, plane, depth, palette);
  return TESSEL_OK;
}

TesselError tessel_image_document_convert_rgb_to_indexed_exact(TesselImageDocument* doc) {
  return tessel_image_document_convert_rgb_to_indexed_exact_depth(doc, 8);
}

// Does no checking of its own: callers must first pass
// tessel_image_document_rgb_to_indexed_checks, because the planes are read directly. The palette
// is copied into the document, so it may be a local array of the caller.
TesselError tessel_convert_rgb_with_inverse_map(TesselImageDocument* doc, std::int32_t depth,
                                                const std::uint8_t* palette, int diffuse) {
  std::uint8_t* map = nullptr;
  TesselError rc = tessel_build_inverse_map(palette, &map);
  if (rc != TESSEL_OK) return rc;
  TesselVMArray* plane = nullptr;
  rc = make_index_plane(doc, &plane);
  std::int16_t* errors[2] = {nullptr, nullptr};
  // One error triple per column plus a margin at each end, so the diffusion kernel needs no edge
  // tests.
  const std::size_t shorts = static_cast<std::size_t>(3) * static_cast<std::size_t>(doc->cols) + 6;
  if (rc == TESSEL_OK && diffuse) {
    errors[0] = static_cast<std::int16_t*>(tessel_mem_calloc(shorts, sizeof(std::int16_t)));
    errors[1] = static_cast<std::int16_t*>(tessel_mem_calloc(shorts, sizeof(std::int16_t)));
    if (!errors[0] || !errors[1]) rc = TESSEL_ERROR_ALLOCATION_FAILED;
  }
  for (std::int32_t r = 0; rc == TESSEL_OK && r < doc->rows; ++r) {
    const std::uint8_t* src[3] = {row_of(doc->channel_arrays[0], r), row_of(doc->channel_arrays[1], r),
                                  row_of(doc->channel_arrays[2], r)};
    if (diffuse) {
      // After the swap this buffer still holds the errors already spent on the row just done, so
      // it is cleared before new ones are added. The margins may keep old values because no pixel
      // takes its error from them.
      std::memset(errors[1] + 3, 0, static_cast<std::size_t>(doc->cols) * 3 * sizeof(std::int16_t));
      rc = tessel_diffuse_rgb_row_to_indexed_u8(src[0], src[1], src[2], row_of(plane, r), errors[0], errors[1], map,
                                                palette, doc->cols);
      std::swap(errors[0], errors[1]);
    } else {
      rc = tessel_no_dither_rgb_row_to_indexed_u8(src[0], src[1], src[2], row_of(plane, r), map, doc->cols);
    }
  }
  tessel_mem_free(errors[0]);
  tessel_mem_free(errors[1]);
  tessel_mem_free(map);
  if (rc != TESSEL_OK) {
    tessel_vmarray_free(plane);
    return rc;
  }
  tessel_install_indexed_plane(doc, plane, depth, palette);
  return TESSEL_OK;
}

namespace {

// The uniform palette through the inverse map, plain (0) or diffused (1).
TesselError convert_rgb_to_uniform(TesselImageDocument* doc, std::int32_t depth, int diffusion) {
  if (!tessel_image_document_rgb_to_indexed_checks(doc, depth)) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint8_t palette[768];
  tessel_make_uniform_palette(depth, palette);
  return tessel_convert_rgb_with_inverse_map(doc, depth, palette, diffusion);
}

}  // namespace

TesselError tessel_image_document_convert_rgb_to_indexed_uniform_none_depth(TesselImageDocument* doc,
                                                                            std::int32_t depth) {
  return convert_rgb_to_uniform(doc, depth, 0);
}

TesselError tessel_image_document_convert_rgb_to_indexed_uniform_diffusion_depth(TesselImageDocument* doc,
                                                                                 std::int32_t depth) {
  return convert_rgb_to_uniform(doc, depth, 1);
}

// The palette, quantisation table and thresholds must all come from the same level count.
// Otherwise the level numbers computed by the kernel would address map cells that were never
// filled and silently give index 0.
TesselError tessel_image_document_convert_rgb_to_indexed_uniform_pattern_depth(TesselImageDocument* doc,
                                                                               std::int32_t depth) {
  if (!tessel_image_document_rgb_to_indexed_checks(doc, depth)) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint8_t palette[768];
  std::uint8_t* map = nullptr;
  TesselError rc = tessel_make_uniform_grid_palette(depth, palette, &map);
  if (rc != TESSEL_OK) return rc;
  std::uint8_t q[511], thresholds[8 * 16] = {};
  std::int32_t step = 0;
  tessel_make_quantize_table(tessel_uniform_levels_for_depth(depth), &step, q);
  tessel_make_threshold_matrix(step, thresholds);
  TesselVMArray* plane = nullptr;
  rc = make_index_plane(doc, &plane);
  for (std::int32_t r = 0; rc == TESSEL_OK && r < doc->rows; ++r) {
    rc = tessel_dither_rgb_row_to_indexed_u8(row_of(doc->channel_arrays[0], r), row_of(doc->channel_arrays[1], r),
                                             row_of(doc->channel_arrays[2], r), r, doc->cols, row_of(plane, r), 8,
                                             thresholds, q, map, nullptr);
  }
  tessel_mem_free(map);
  if (rc != TESSEL_OK) {
    tessel_vmarray_free(plane);
    return rc;
  }
  tessel_install_indexed_plane(doc, plane, depth, palette);
  return TESSEL_OK;
}
