/*
 * Converts a rectangle of a document into packed pixels of 1 to 32 bits, by ordered dithering
 * where levels are lost. One step inspects the document and the requested format and fills a table
 * set whose kind, 0 to 8, names the pixel path; a second step switches on that kind for each row,
 * so it needs tables built for the same sort of document and channel. In palette output a pixel is
 * a level looked up by mapped value plus threshold, and colour cubes add three such levels into
 * one index. The buffer holds the output rows first and, for some kinds, scratch rows behind them,
 * so its size must come from the size function here. The last function runs both steps and reports
 * the format really used.
 */
#include "raster/colour/dither_tables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "raster/colour/grey.h"
#include "raster/colour/indexed.h"
#include "raster/document/format_services.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

const std::uint8_t* row_of(const TesselVMArray* a, std::int32_t r) {
  // The row is widened before multiplying so that the offset of a late row in a large plane does
  // not overflow 32 bits.
  return a->data + static_cast<std::ptrdiff_t>(r) * a->row_stride;
}

bool plane_sized(const TesselImageDocument* doc, int i) {
  const TesselVMArray* a = doc->channel_arrays[i];
  // One byte per pixel is required: row_bytes must equal the column count, while the stride may be
  // larger because of padding. The index i is not checked, so callers have to bound it first.
  return a && a->data && a->rows == doc->rows && a->row_bytes == doc->cols && a->row_stride >= doc->cols;
}

void grey_ramp(TesselDitherTables* t, std::int32_t n) {
  for (std::int32_t k = 0; k < n; ++k) {
    // Entry 0 is white and entry n - 1 black; n = 4 gives 255, 170, 85, 0. n must be at least 2
    // because of the division.
    const std::uint8_t c = static_cast<std::uint8_t>(255 - 255 * k / (n - 1));
    t->palette[0][k] = t->palette[1][k] = t->palette[2][k] = c;
  }
  t->color_count = n;
}

std::int32_t tessel_dither_tables_levels_for_depth(std::int32_t depth) { return tessel_uniform_levels_for_depth(depth); }

void tessel_dither_tables_make_cube_palette(TesselDitherTables* t, std::int32_t l) {
  for (int b = 0; b < l; ++b)
    for (int g = 0; g < l; ++g)
      for (int r = 0; r < l; ++r) {
        // Red varies fastest and blue slowest, matching the weights 1, l and l * l used for
        // green_steps and blue_steps. Entry 0 is white and the last is black; with l = 6, entry 1
        // is (204, 255, 255) and there are 216 entries.
        const int e = r + l * g + l * l * b;
        t->palette[0][e] = static_cast<std::uint8_t>(255 - 255 * r / (l - 1));
        t->palette[1][e] = static_cast<std::uint8_t>(255 - 255 * g / (l - 1));
        t->palette[2][e] = static_cast<std::uint8_t>(255 - 255 * b / (l - 1));
      }
  t->color_count = l * l * l;
}

// Fills one period of thresholds, each to be added to a pixel value before the level lookup. An
// unknown kind fails and leaves period as it was.
TesselError tessel_dither_tables_make_thresholds(TesselDitherTables* t, std::uint32_t kind, std::int32_t step) {
  std::memset(t->thresholds, 0, sizeof t->thresholds);
  if (kind == 0) {
    t->period = 1;
    // One constant threshold of half a step gives plain rounding without a pattern.
    t->thresholds[0][0] = static_cast<std::uint8_t>(step / 2);
    return TESSEL_OK;
  }
  if (kind == 1) {
    t->period = 8;
    const std::uint8_t* bayer = tessel_bayer_matrix_8x8();
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) t->thresholds[r][c] = static_cast<std::uint8_t>((bayer[r * 8 + c] + 1) * step / 65);
    return TESSEL_OK;
  }
  return TESSEL_ERROR_UNSUPPORTED_FORMAT;
}

// Levels and thresholds for n levels (0 the brightest).
TesselError grey_levels(TesselDitherTables* t, std::int32_t n, std::uint32_t kind) {
  std::int32_t step = 0;
  tessel_make_quantize_table(n, &step, t->level_table);
  return tessel_dither_tables_make_thresholds(t, kind, step);
}

TesselError cube_levels(TesselDitherTables* t, std::int32_t l, std::uint32_t kind) {
  std::int32_t step = 0;
  tessel_make_quantize_table(l, &step, t->level_table);
  // The index is a value plus a threshold, at most 255 + 255 = 510, hence 511 entries. Scaling the
  // green and blue levels here lets a pixel's palette index be a plain sum: with l = 6, levels 1,
  // 2 and 3 give 1 + 12 + 108 = 121.
  for (int i = 0; i < 511; ++i) {
    t->green_steps[i] = static_cast<std::uint8_t>(t->level_table[i] * l);
    t->blue_steps[i] = static_cast<std::uint8_t>(t->level_table[i] * l * l);
  }
  tessel_dither_tables_make_cube_palette(t, l);
  return tessel_dither_tables_make_thresholds(t, kind, step);
}

TesselError five_bit_levels(TesselDitherTables* t, std::uint32_t kind) {
  // Here level 0 is the darkest, since the levels go straight into direct-colour pixels and not
  // through a palette. Sums above 255 stay at 31. With the constant threshold 4, value 4 gives 31
  // * 8 / 255 = 0 and value 5 gives 1.
  for (int i = 0; i < 511; ++i) t->level_table[i] = static_cast<std::uint8_t>(i < 256 ? 31 * i / 255 : 31);
  return tessel_dither_tables_make_thresholds(t, kind, 8);
}

// Builds a byte-to-byte map that turns fields holding 1 into fields holding the highest palette
// index, so a whole packed byte is converted in one lookup. Entries not written here must already
// be zero, which the clearing in the table builder ensures.
TesselError tessel_dither_tables_init_halftone_map(TesselDitherTables* t) {
  if (t->depth == 1) return TESSEL_OK;
  const int top = (1 << t->depth) - 1;
  switch (t->out_bits) {
    case 8: t->maps[0][1] = static_cast<std::uint8_t>(top); return TESSEL_OK;
    case 4:
      // Two pixels share a byte. At depth 4, top is 15, so 0x01, 0x10 and 0x11 become 0x0F, 0xF0
      // and 0xFF.
      t->maps[0][0x01] = static_cast<std::uint8_t>(top);
      t->maps[0][0x10] = static_cast<std::uint8_t>(16 * top);
      t->maps[0][0x11] = static_cast<std::uint8_t>(17 * top);
      return TESSEL_OK;
    case 2:
      // Four 2-bit fields share a byte. Each field of 1 becomes 3, so 0x41 maps to 0xC3; bytes
      // with a field above 1 cannot come from the halftone path and keep 0.
      for (int v = 0; v < 256; ++v) {
        bool only01 = true;
        int mapped = 0;
        for (int f = 0; f < 4; ++f) {
          const int field = v >> (2 * f) & 3;
          if (field > 1) only01 = false;
          if (field == 1) mapped |= 3 << (2 * f);
        }
        if (only01) t->maps[0][v] = static_cast<std::uint8_t>(mapped);
      }
      return TESSEL_OK;
    default: return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  }
}

// ---- compacting an indexed colour table

struct Entry {
  // The colour table slot the entry came from, or -1 for a white or black that was added.
  std::int32_t index;
  // Red in the low byte, green in the middle, blue on top.
  std::uint32_t colour;
};

// Larger values come first, so white leads and black ends the list. Among equal colours the lowest
// slot comes first and is the one kept when duplicates are dropped.
bool tessel_compare_color_entries(const Entry& a, const Entry& b) {
  if (a.colour != b.colour) return a.colour > b.colour;
  return a.index < b.index;
}

std::uint32_t distance(std::uint32_t a, std::uint32_t b) {
  std::uint32_t d = 0;
  // The sum of the channel differences, 0 to 765, so the starting score of 1024 in the search
  // below is above any real one.
  for (int s = 0; s < 24; s += 8) d += static_cast<std::uint32_t>(std::abs(static_cast<int>(a >> s & 255) - static_cast<int>(b >> s & 255)));
  return d;
}

// Picks the entry whose loss shows least, scoring each by its distance to the next entry in the
// list; the last one, having no next, is scored against c. White and black are passed over. Equal
// scores go to the earliest entry, or to the latest when c is black. If nothing qualifies the
// result is 0.
std::size_t tessel_find_color_to_replace(const std::vector<Entry>& e, std::uint32_t c) {
  std::size_t candidate = 0;
  bool have = false;
  std::uint32_t best = 1024;
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (e[i].colour == 0 || e[i].colour == kWhite) continue;
    std::uint32_t score;
    if (i == 0) {
      score = e.size() == 1 ? distance(e[0].colour, c) : std::min(distance(e[0].colour, c), distance(e[0].colour, e[1].colour));
    } else {
      score = i + 1 < e.size() ? distance(e[i].colour, e[i + 1].colour) : distance(e[i].colour, c);
    }
    if (!have || score < best || (score == best && c == 0)) {
      candidate = i;
      best = score;
      have = true;
    }
  }
  return candidate;
}

// Gives up one entry for colour c: J becomes c, and unless c is then the
// nearest to J's old colour, J's slots move to their nearest entry, which
// takes the average of the two.
void sacrifice(std::vector<Entry>& e, std::vector<int>& owner, std::uint32_t c) {
  const std::size_t j = tessel_find_color_to_replace(e, c);
  const std::uint32_t u = e[j].colour;
  e[j].colour = c;
  std::size_t v = 0;
  std::uint32_t best = 0xFFFFFFFF;
  for (std::size_t i = 0; i < e.size(); ++i) {
    const std::uint32_t d = distance(u, e[i].colour);
    if (d < best) {
      best = d;
      v = i;
    }
  }
  // J's old colour is closest to c itself, so its slots can stay on J, which already shows c.
  if (v == j) return;
  for (int& o : owner)
    if (o == static_cast<int>(j)) o = static_cast<int>(v);
  e[j].index = -1;
  std::uint32_t avg = 0;
  // The average is taken per channel and rounds down; it does not weigh how many slots use either
  // colour.
  for (int s = 0; s < 24; s += 8) avg |= (((u >> s & 255) + (e[v].colour >> s & 255)) / 2) << s;
  e[v].colour = avg;
}

// Reduces the document's table to its distinct colours plus white and black, writing the palette,
// its count and, in maps[0], the new index for each old slot. It works on a sorted list e and the
// slot-to-entry list owner, which have to be kept in step whenever an entry is added or given up.
void tessel_dither_tables_compact_color_table(TesselDitherTables* t, const TesselImageDocument* doc) {
  std::vector<Entry> all(256);
  for (int i = 0; i < 256; ++i)
    all[static_cast<std::size_t>(i)] =
        Entry{i, static_cast<std::uint32_t>(doc->color_table[0][i]) | static_cast<std::uint32_t>(doc->color_table[1][i]) << 8 |
                     static_cast<std::uint32_t>(doc->color_table[2][i]) << 16};
  std::sort(all.begin(), all.end(), tessel_compare_color_entries);
  // owner[slot]: the entry (position in e) the slot is redirected to.
  std::vector<Entry> e;
  std::vector<int> owner(256, 0);
  for (const Entry& x : all) {
    // Equal colours are neighbours after the sort, so comparing with the last kept entry finds
    // every duplicate.
    if (e.empty() || e.back().colour != x.colour) e.push_back(x);
    owner[static_cast<std::size_t>(x.index)] = static_cast<int>(e.size() - 1);
  }
  bool reordered = false;
  if (e.front().colour != kWhite) {
    reordered = true;
    if (e.size() < 256) {
      e.insert(e.begin(), Entry{-1, kWhite});
      // Inserting at the front moves every entry up by one, so the owners move too. Black, added
      // at the back further down, needs no such shift.
      for (int& o : owner) ++o;
    } else {
      sacrifice(e, owner, kWhite);
    }
  }
  std::uint32_t smallest = 0xFFFFFFFF;
  // All entries are searched because a sacrifice for white may have left the list out of order, so
  // the last entry need not be the smallest.
  for (const Entry& x : e) smallest = std::min(smallest, x.colour);
  if (smallest != 0) {
    reordered = true;
    if (e.size() < 256) {
      e.push_back(Entry{-1, 0});
    } else {
      sacrifice(e, owner, 0);
    }
  }
  const int count = static_cast<int>(e.size());
  // The document's own slot order can stay if no colour was added and every slot from count - 1 on
  // is black. White, red and blue in slots 0 to 2 with black in all others gives count 4 and
  // passes. In this case white need not be entry 0.
  bool own_order = !reordered;
  for (int s = 0; own_order && s < 256; ++s) {
    const bool black = doc->color_table[0][s] == 0 && doc->color_table[1][s] == 0 && doc->color_table[2][s] == 0;
    if (!black && s >= count - 1) own_order = false;
  }
  if (own_order) {
    int first_black = count - 1;
    for (int s = 0; s < 256; ++s)
      if (doc->color_table[0][s] == 0 && doc->color_table[1][s] == 0 && doc->color_table[2][s] == 0) {
        first_black = s;
        break;
      }
    // Slots past the compacted palette are all black, so they share the first black entry; in the
    // example above slots 4 to 255 map to 3.
    for (int s = 0; s < 256; ++s) t->maps[0][s] = static_cast<std::uint8_t>(s < count ? s : first_black);
    for (int k = 0; k < 3; ++k) std::memcpy(t->palette[k], doc->color_table[k], static_cast<std::size_t>(count));
    t->color_count = count;
    return;
  }
  std::vector<int> order(e.size());
  for (std::size_t i = 0; i < e.size(); ++i) order[i] = static_cast<int>(i);
  // Entries changed or added above may be out of place, so the order is worked out again. Only a
  // list of positions is sorted, because owner still refers to places in e; position is the
  // inverse that turns those places into palette indices.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return tessel_compare_color_entries(e[static_cast<std::size_t>(a)], e[static_cast<std::size_t>(b)]); });
  std::vector<int> position(e.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    position[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
    const std::uint32_t c = e[static_cast<std::size_t>(order[k])].colour;
    t->palette[0][k] = static_cast<std::uint8_t>(c & 255);
    t->palette[1][k] = static_cast<std::uint8_t>(c >> 8 & 255);
    t->palette[2][k] = static_cast<std::uint8_t>(c >> 16 & 255);
  }
  for (int s = 0; s < 256; ++s) t->maps[0][s] = static_cast<std::uint8_t>(position[static_cast<std::size_t>(owner[static_cast<std::size_t>(s)])]);
  t->color_count = count;
}

void identity_maps(TesselDitherTables* t) {
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i) t->maps[k][i] = static_cast<std::uint8_t>(i);
}

void channel_maps(TesselDitherTables* t, const TesselImageDocument* doc) {
  if (doc->mode == TESSEL_MODE_INDEXED) {
    // For an indexed document the three maps are the table's red, green and blue planes, so a
    // pixel index expands to its colour. Other modes get identity maps, which repeat one plane as
    // grey.
    std::memcpy(t->maps, doc->color_table, sizeof t->maps);
  } else {
    identity_maps(t);
  }
}

TesselError indexed_as_grey(TesselDitherTables* t, const TesselImageDocument* doc, std::uint32_t kind) {
  t->kind = 1;
  for (int i = 0; i < 256; ++i)
    t->maps[0][i] = tessel_convert_to_gray(doc->color_table[0][i], doc->color_table[1][i], doc->color_table[2][i]);
  const TesselError rc = grey_levels(t, 1 << t->depth, kind);
  if (rc != TESSEL_OK) return rc;
  // One-bit output gets no palette, and color_count stays 0.
  if (t->out_bits > 1) grey_ramp(t, 1 << t->depth);
  t->depth_flag = t->depth == 4;
  return TESSEL_OK;
}

bool low_bits(std::int32_t b) { return b == 1 || b == 2 || b == 4 || b == 8; }

// Packs value p at output column x, adding to what is there.
void pack_add(std::uint8_t* row, std::int32_t x, std::int32_t p, std::int32_t bits) {
  switch (bits) {
    case 1:
      if (p) row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
      break;
    case 2: row[x >> 2] = static_cast<std::uint8_t>(row[x >> 2] + ((p & 3) << (6 - 2 * (x & 3)))); break;
    case 4: row[x >> 1] = static_cast<std::uint8_t>(row[x >> 1] + ((x & 1) ? (p & 15) : (p & 15) << 4)); break;
    default: row[x] = static_cast<std::uint8_t>(row[x] + p); break;
  }
}

}  // namespace

int tessel_image_document_rgb_planes_usable(const TesselImageDocument* doc) {
  if (!doc || doc->mode != TESSEL_MODE_RGB || doc->depth != 8 || doc->channels < 3) return 0;
  for (int i = 0; i < 3; ++i)
    if (!plane_sized(doc, i)) return 0;
  return 1;
}

int tessel_image_document_channel_usable(const TesselImageDocument* doc, std::int32_t channel) {
  return doc && tessel_image_document_valid_size(doc) && channel >= 0 && channel < doc->channels &&
                 doc->depth == 8 && plane_sized(doc, channel)
             ? 1
             : 0;
}

// Unlike the check above, this refuses the planes of an RGB document, so a single RGB channel can
// go to 16- or 32-bit output but not to 8 bits or fewer.
int tessel_image_document_gray_channel_usable(const TesselImageDocument* doc, std::int32_t channel) {
  return doc && channel >= 0 && channel < doc->channels && channel < TESSEL_MAX_CHANNELS && doc->depth == 8 &&
                 plane_sized(doc, channel) &&
                 (doc->mode == TESSEL_MODE_MONOCHROME || doc->mode == TESSEL_MODE_INDEXED ||
                  doc->mode == TESSEL_MODE_MULTICHANNEL)
             ? 1
             : 0;
}

// The rectangle is in output coordinates. A positive k enlarges, repeating each source pixel k
// times, and a negative one shrinks by taking every -k-th pixel. The mapping only grows, so
// testing the last row and column is enough: a right edge of 10 reaches column 4 for k = 2 and 18
// for k = -2. The 64-bit products cannot overflow.
int tessel_scaled_rect_fits_document(const TesselImageDocument* doc, std::int32_t k, TesselPoint tl, TesselPoint br) {
  if (!doc || k == 0) return 0;
  const std::int64_t top = tessel_point_v(tl), left = tessel_point_h(tl);
  const std::int64_t bottom = tessel_point_v(br), right = tessel_point_h(br);
  if (top < 0 || left < 0 || top >= bottom || left >= right || doc->rows < 1 || doc->cols < 1) return 0;
  std::uint64_t last_row, last_col;
  if (k >= 1) {
    last_row = static_cast<std::uint64_t>((bottom - 1) / k);
    last_col = static_cast<std::uint64_t>((right - 1) / k);
  } else {
    last_row = static_cast<std::uint64_t>(-static_cast<std::int64_t>(k) * (bottom - 1));
    last_col = static_cast<std::uint64_t>(-static_cast<std::int64_t>(k) * (right - 1));
  }
  return last_row < static_cast<std::uint64_t>(doc->rows) && last_col < static_cast<std::uint64_t>(doc->cols) ? 1 : 0;
}

// Chooses the kind and fills the tables it needs. The low byte of options asks for a reduced
// depth, and its high 32 bits select the thresholds. A channel of -1 means the RGB composite.
// After an error t may be partly filled and should not be used.
TesselError tessel_dither_tables_comp_tables(TesselDitherTables* t, const TesselImageDocument* doc,
                                             std::int32_t channel, int gray, int four_bit_gray,
                                             std::int32_t out_bits, std::int32_t depth, int reduce_bits,
                                             std::uint64_t options) {
  if (!t || !doc || !tessel_image_document_valid_size(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Later steps rely on these zeros: unset halftone map entries, the zero thresholds of exact
  // palettes, and a zero color_count where there is no palette.
  std::memset(t, 0, sizeof *t);
  t->gray_requested = static_cast<std::uint8_t>(gray);
  t->out_bits = out_bits;
  t->depth = depth;
  const bool reduce_depth = (options & 0xFF) != 0;
  const std::uint32_t kind = static_cast<std::uint32_t>(options >> 32);

  if (doc->mode == TESSEL_MODE_HALFTONE) {
    if (reduce_bits) t->out_bits = 1;
    if (reduce_depth) t->depth = 1;
    // The limits are tested after the reductions. Asking for 8 bits at depth 4 with only
    // reduce_bits gives 1 bit at depth 4, which is refused.
    if (!low_bits(t->out_bits) || t->depth < 1 || t->depth > t->out_bits) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
    const TesselVMArray* a = doc->channel_arrays[0];
    if (doc->depth != 1 || doc->channels < 1 || !a || !a->data || a->rows != doc->rows ||
        a->row_bytes != tessel_image_document_logical_size(doc->cols, 1))
      return TESSEL_ERROR_INVALID_ARGUMENT;
    t->kind = 0;
    const TesselError rc = tessel_dither_tables_init_halftone_map(t);
    if (rc != TESSEL_OK) return rc;
    if (t->out_bits > 1) grey_ramp(t, 1 << t->depth);
    t->depth_flag = t->depth == 4;
    return TESSEL_OK;
  }
  if (out_bits > 32) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (low_bits(out_bits)) {
    if (depth < 1 || depth > 8) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
    if (doc->mode == TESSEL_MODE_INDEXED) {
      if (gray || depth == 1) return indexed_as_grey(t, doc, kind);
      // An exact palette is tried first; dithering is used only if the distinct colours do not fit
      // the depth.
      tessel_dither_tables_compact_color_table(t, doc);
      if (t->color_count <= (1 << depth)) {
        t->kind = 1;
        t->period = 1;
        // With period 1 and zero thresholds, this identity table makes the kind 1 path output
        // maps[0] unchanged.
        for (int i = 0; i < 256; ++i) t->level_table[i] = static_cast<std::uint8_t>(i);
        if (reduce_depth)
          while (t->depth > 1 && (1 << (t->depth - 1)) >= t->color_count) --t->depth;
        return TESSEL_OK;
      }
      // The compacted result is dropped before falling back to a colour cube, or to greys at depth
      // 2. Clearing the palette matters because the new one may fill fewer entries.
      t->color_count = 0;
      if (depth >= 3) {
        t->kind = 2;
        std::memcpy(t->maps, doc->color_table, sizeof t->maps);
        std::memset(t->palette, 0, sizeof t->palette);
        t->depth_flag = depth == 8;
        return cube_levels(t, tessel_dither_tables_levels_for_depth(depth), kind);
      }
      std::memset(t->palette, 0, sizeof t->palette);
      return indexed_as_grey(t, doc, kind);
    }
    if (channel != -1 || doc->mode != TESSEL_MODE_RGB) {
      if (four_bit_gray || !tessel_image_document_gray_channel_usable(doc, channel))
        return TESSEL_ERROR_UNSUPPORTED_FORMAT;
      t->kind = 1;
      identity_maps(t);
      const TesselError rc = grey_levels(t, 1 << depth, kind);
      if (rc != TESSEL_OK) return rc;
      if (out_bits > 1) grey_ramp(t, 1 << depth);
      t->depth_flag = depth == 4;
      return TESSEL_OK;
    }
    if (!tessel_image_document_rgb_planes_usable(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
    // Below depth 3 there are fewer than the 8 entries that even a two-level cube needs, so the
    // composite becomes grey. Each map then holds one channel's share, and the three shares are
    // summed per pixel.
    if (gray || depth < 3 || depth > 8) {
      t->kind = 4;
      std::uint8_t lut[768];
      tessel_init_gray_lut(lut);
      std::memcpy(t->maps, lut, sizeof lut);
      // The 4-bit format replaces the requested one only in the parts whose reduce flag is set, so
      // out_bits and depth can differ from the arguments.
      if (four_bit_gray) {
        if (reduce_bits) t->out_bits = 4;
        if (reduce_depth) t->depth = 4;
      }
      if (!low_bits(t->out_bits) || t->depth < 1 || t->depth > 8) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
      const TesselError rc = grey_levels(t, 1 << t->depth, kind);
      if (rc != TESSEL_OK) return rc;
      if (t->out_bits > 1) grey_ramp(t, 1 << t->depth);
      t->depth_flag = t->depth == 4;
      return TESSEL_OK;
    }
    t->kind = 3;
    identity_maps(t);
    t->depth_flag = depth == 6;
    return cube_levels(t, tessel_dither_tables_levels_for_depth(depth), kind);
  }
  if (out_bits == 16) {
    if (depth != 16) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
    if (channel != -1 || doc->mode != TESSEL_MODE_RGB) {
      if (!tessel_image_document_channel_usable(doc, channel)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
      t->kind = 8;
      channel_maps(t, doc);
    } else if (tessel_image_document_rgb_planes_usable(doc)) {
      t->kind = 7;
      identity_maps(t);
    } else {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    return five_bit_levels(t, kind);
  }
  if (out_bits == 32) {
    if (depth != 32) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
    if (channel != -1 || doc->mode != TESSEL_MODE_RGB) {
      if (!tessel_image_document_channel_usable(doc, channel)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
      t->kind = 6;
      channel_maps(t, doc);
      // Full 8-bit channels need no thresholds, so period stays 0 for kinds 5 and 6.
      return TESSEL_OK;
    }
    if (!tessel_image_document_rgb_planes_usable(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
    t->kind = 5;
    identity_maps(t);
    return TESSEL_OK;
  }
  return TESSEL_ERROR_UNSUPPORTED_FORMAT;
}

// Rows are padded to an even number of bytes: at 1 bit, 9 pixels take 2 bytes and 17 take 4. A
// result of 0 for a width above 0 means the format is unknown.
std::int32_t tessel_dither_tables_comp_row_bytes(const TesselDitherTables* t, std::int32_t w) {
  if (!t || w < 0) return 0;
  switch (t->out_bits) {
    case 1: return (w + 15) / 16 * 2;
    case 2: return (w + 7) / 8 * 2;
    case 4: return (w + 3) / 4 * 2;
    case 8: return (w + 1) / 2 * 2;
    case 16: return 2 * w;
    case 32: return 4 * w;
    default: return 0;
  }
}

std::uint64_t tessel_dither_tables_buffer_size(const TesselDitherTables* t, TesselPoint tl, TesselPoint br) {
  if (!t) return 0;
  const std::int32_t w = tessel_rect_width(tl, br), h = tessel_rect_height(tl, br);
  if (w < 0 || h < 0) return 0;
  const std::int32_t row = tessel_dither_tables_comp_row_bytes(t, w);
  if (row == 0 && w != 0) return 0;
  // Kind 4 keeps one grey byte per pixel, and kinds 7 and 8 one level byte per pixel with the
  // width rounded up to even. A 10 by 4 rectangle at 16 bits needs 4 * (20 + 10) = 120 bytes. An
  // error or overflow gives 0.
  std::uint64_t scratch = 0;
  if (t->kind == 4) scratch = static_cast<std::uint64_t>(w);
  if (t->kind == 7 || t->kind == 8) scratch = static_cast<std::uint64_t>(w + 1) / 2 * 2;
  std::uint64_t total = 0;
  if (!tessel_core_mul_size(static_cast<std::uint64_t>(h), static_cast<std::uint64_t>(row) + scratch, &total)) return 0;
  return total;
}

TesselError tessel_dither_tables_dither_rect(const TesselDitherTables* t, const TesselImageDocument* doc,
                                             std::int32_t channel, std::int32_t scale, TesselPoint tl,
                                             TesselPoint br, std::uint8_t* buffer, std::uint64_t size) {
  if (!t || scale == 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (t->kind < 0 || t->kind > 8) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (!doc || !buffer || !tessel_scaled_rect_fits_document(doc, scale, tl, br)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const int kind = t->kind;
  bool shape_ok = true;
  // The tables may have been built for another document or channel, so the planes this kind reads
  // are checked again before use.
  switch (kind) {
    case 0:
      shape_ok = doc->mode == TESSEL_MODE_HALFTONE && doc->channel_arrays[0] && doc->channel_arrays[0]->data &&
                 doc->channel_arrays[0]->rows == doc->rows &&
                 doc->channel_arrays[0]->row_bytes == tessel_image_document_logical_size(doc->cols, 1);
      break;
    case 1:
    case 2:
      shape_ok = doc->mode == TESSEL_MODE_INDEXED ? tessel_image_document_gray_channel_usable(doc, 0) != 0
                                                   : tessel_image_document_gray_channel_usable(doc, channel) != 0;
      break;
    case 3:
    case 4:
    case 5:
    case 7: shape_ok = tessel_image_document_rgb_planes_usable(doc) != 0; break;
    default: shape_ok = tessel_image_document_channel_usable(doc, channel) != 0; break;
  }
  if (!shape_ok) return TESSEL_ERROR_INVALID_ARGUMENT;
  if ((kind >= 1 && kind <= 4) || kind == 7 || kind == 8) {
    // period is the divisor for the row and column of thresholds, so it must not be 0.
    if (t->period < 1 || t->period > 16) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if ((kind == 5 || kind == 6) && (t->out_bits != 32 || t->depth != 32)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if ((kind == 7 || kind == 8) && (t->out_bits != 16 || t->depth != 16)) return TESSEL_ERROR_INVALID_ARGUMENT;

  const std::int32_t top = tessel_point_v(tl), left = tessel_point_h(tl);
  const std::int32_t width = tessel_rect_width(tl, br), height = tessel_rect_height(tl, br);
  const std::int32_t row_bytes = tessel_dither_tables_comp_row_bytes(t, width);
  if (row_bytes == 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint64_t need = 0;
  if (kind == 4 || kind == 7 || kind == 8) {
    need = tessel_dither_tables_buffer_size(t, tl, br);
  } else if (!tessel_core_mul_size(static_cast<std::uint64_t>(height), static_cast<std::uint64_t>(row_bytes), &need)) {
    need = 0;
  }
  if (need == 0 || need > size) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::uint64_t out_bytes = static_cast<std::uint64_t>(height) * static_cast<std::uint64_t>(row_bytes);
  // Pixels are built by adding to the output, so it has to start at zero. The scratch rows are
  // left alone because each is written before it is read.
  std::memset(buffer, 0, out_bytes);
  std::uint8_t* scratch = buffer + out_bytes;

  // The same mapping as in the fit check, which has already proved every index of the rectangle to
  // be inside the document.
  auto src_index = [scale](std::int32_t v) -> std::int32_t { return scale >= 1 ? v / scale : -scale * v; };
  // Indexed documents are read from plane 0 for kinds 1 and 2 whatever channel was asked for, and
  // the maximum keeps -1 from becoming an index.
  const int ch = doc->mode == TESSEL_MODE_INDEXED && (kind == 1 || kind == 2) ? 0 : std::max(channel, 0);
  const std::int32_t p = t->period > 0 ? t->period : 1;
  const std::int32_t scratch_stride = kind == 4 ? width : (width + 1) / 2 * 2;

  for (std::int32_t oy = 0; oy < height; ++oy) {
    const std::int32_t y = top + oy;
    const std::int32_t sy = src_index(y);
    std::uint8_t* out = buffer + static_cast<std::uint64_t>(oy) * static_cast<std::uint64_t>(row_bytes);
    // The pattern is tied to output coordinates and not to the rectangle's corner, so separately
    // drawn neighbours join without a seam. With period 8, row 10 uses threshold row 2.
    const std::uint8_t* trow = t->thresholds[y % p];
    switch (kind) {
      case 0:
        for (std::int32_t ox = 0; ox < width; ++ox)
          if (tessel_halftone_bit_is_set(doc->channel_arrays[0], sy, src_index(left + ox)))
            pack_add(out, ox, 1, t->out_bits);
        // The pixels were packed as 0 or 1; this turns the ones into the highest palette index, a
        // whole byte at a time.
        if (t->depth > 1)
          for (std::int32_t i = 0; i < row_bytes; ++i) out[i] = t->maps[0][out[i]];
        break;
      case 1:
      case 2: {
        const std::uint8_t* src = row_of(doc->channel_arrays[ch], sy);
        for (std::int32_t ox = 0; ox < width; ++ox) {
          const std::int32_t x = left + ox;
          const std::uint8_t v = src[src_index(x)];
          const std::int32_t th = trow[x % p];
          if (kind == 1) {
            pack_add(out, ox, t->level_table[t->maps[0][v] + th], t->out_bits);
          } else {
            pack_add(out, ox, t->level_table[t->maps[0][v] + th], t->out_bits);
            pack_add(out, ox, t->green_steps[t->maps[1][v] + th], t->out_bits);
            pack_add(out, ox, t->blue_steps[t->maps[2][v] + th], t->out_bits);
          }
        }
        break;
      }
      case 3:
      case 4: {
        const std::uint8_t* rgb[3] = {row_of(doc->channel_arrays[0], sy), row_of(doc->channel_arrays[1], sy),
                                      row_of(doc->channel_arrays[2], sy)};
        std::uint8_t* grey = scratch + static_cast<std::uint64_t>(oy) * static_cast<std::uint64_t>(scratch_stride);
        if (kind == 4) {
          for (std::int32_t ox = 0; ox < width; ++ox) {
            const std::int32_t sx = src_index(left + ox);
            grey[ox] = static_cast<std::uint8_t>(t->maps[0][rgb[0][sx]] + t->maps[1][rgb[1][sx]] + t->maps[2][rgb[2][sx]]);
          }
        }
        for (std::int32_t ox = 0; ox < width; ++ox) {
          const std::int32_t x = left + ox;
          const std::int32_t sx = src_index(x);
          const std::int32_t th = trow[x % p];
          if (kind == 4) {
            pack_add(out, ox, t->level_table[grey[ox] + th], t->out_bits);
          } else {
            pack_add(out, ox, t->level_table[rgb[0][sx] + th], t->out_bits);
            pack_add(out, ox, t->green_steps[rgb[1][sx] + th], t->out_bits);
            pack_add(out, ox, t->blue_steps[rgb[2][sx] + th], t->out_bits);
          }
        }
        break;
      }
      case 5:
      case 6: {
        for (std::int32_t ox = 0; ox < width; ++ox) {
          const std::int32_t sx = src_index(left + ox);
          for (int k = 0; k < 3; ++k) {
            const std::uint8_t v = kind == 5 ? row_of(doc->channel_arrays[k], sy)[sx] : row_of(doc->channel_arrays[ch], sy)[sx];
            // Byte 0 of each 4-byte pixel stays zero, followed by red, green and blue. Kind 6
            // reads the same plane three times, and for an indexed document the differing maps
            // turn it into colour.
            out[4 * ox + 1 + k] = t->maps[k][v];
          }
        }
        break;
      }
      default: {  // 7 and 8: three 5-bit levels in a big-endian word
        std::uint8_t* levels = scratch + static_cast<std::uint64_t>(oy) * static_cast<std::uint64_t>(scratch_stride);
        // Each plane gets its own pass, adding its level to the word left by the previous ones.
        // Red takes bits 10 to 14, green 5 to 9 and blue 0 to 4, with the top bit zero; levels 31,
        // 0 and 1 give the bytes 0x7C and 0x01.
        for (int k = 0; k < 3; ++k) {
          std::memset(levels, 0, static_cast<std::size_t>(scratch_stride));
          for (std::int32_t ox = 0; ox < width; ++ox) {
            const std::int32_t x = left + ox;
            const std::int32_t sx = src_index(x);
            const std::uint8_t v = kind == 7 ? row_of(doc->channel_arrays[k], sy)[sx] : row_of(doc->channel_arrays[ch], sy)[sx];
            levels[ox] = t->level_table[t->maps[k][v] + trow[x % p]];
          }
          for (std::int32_t ox = 0; ox < width; ++ox) {
            const std::uint32_t l = levels[ox] & 31u;
            std::uint32_t word = static_cast<std::uint32_t>(out[2 * ox]) << 8 | out[2 * ox + 1];
            word += k == 0 ? l << 10 : k == 1 ? l << 5 : l;
            out[2 * ox] = static_cast<std::uint8_t>(word >> 8);
            out[2 * ox + 1] = static_cast<std::uint8_t>(word & 255);
          }
        }
        break;
      }
    }
  }
  return TESSEL_OK;
}

// Builds the tables and dithers in one call. The low half of threshold_and_scale selects the
// thresholds and the high half is the signed scale.
TesselError tessel_image_document_copy_dithered_rect(const TesselImageDocument* doc, std::int32_t channel, int gray,
                                                     int four_bit_gray, std::int32_t out_bits, std::int32_t depth,
                                                     int reduce_bits, int reduce_depth,
                                                     std::uint64_t threshold_and_scale, TesselPoint tl,
                                                     TesselPoint br, std::uint8_t* buffer, std::uint64_t size,
                                                     TesselDitheredRectInfo* info) {
  if (!doc || !buffer || tessel_point_v(tl) < 0 || tessel_point_h(tl) < 0 || tessel_rect_is_empty(tl, br))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselDitherTables t;
  // The threshold choice moves from the low half to the high half, where the table builder expects
  // it, and reduce_depth takes the low byte.
  const std::uint64_t options = (threshold_and_scale & 0xFFFFFFFFu) << 32 | static_cast<std::uint8_t>(reduce_depth);
  TesselError rc = tessel_dither_tables_comp_tables(&t, doc, channel, gray, four_bit_gray, out_bits, depth,
                                                    reduce_bits, options);
  if (rc != TESSEL_OK) return rc;
  const std::int32_t row_bytes = tessel_dither_tables_comp_row_bytes(&t, tessel_rect_width(tl, br));
  const std::uint64_t need = tessel_dither_tables_buffer_size(&t, tl, br);
  if (row_bytes <= 0 || need == 0 || need > size) return TESSEL_ERROR_INVALID_ARGUMENT;
  rc = tessel_dither_tables_dither_rect(&t, doc, channel, static_cast<std::int32_t>(threshold_and_scale >> 32), tl, br,
                                        buffer, size);
  if (rc != TESSEL_OK) return rc;
  // info is optional and written only on success. It returns out_bits and depth as they were after
  // any reduction, and a buffer_size that includes the scratch rows.
  if (info) {
    std::memset(info, 0, sizeof *info);
    info->row_bytes = row_bytes;
    info->buffer_size = need;
    info->color_count = t.color_count;
    std::memcpy(info->palette, t.palette, sizeof info->palette);
    info->depth_flag = t.depth_flag;
    info->gray_requested = t.gray_requested;
    info->out_bits = t.out_bits;
    info->depth = t.depth;
  }
  return TESSEL_OK;
}
