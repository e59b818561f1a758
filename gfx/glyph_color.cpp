/*
 * Finds the coloured layers behind a glyph in big-endian font bytes. color_glyph_layers gets the
 * typeface's shared table copies from tables_of and passes them to parse_color_glyph_layers, which
 * checks ranges before reading and asks resolve_color for each layer's colour. Bad base or layer
 * data gives an empty list, while a palette problem only turns the affected layer to the text's
 * colour. The mutex guards just the map: cached tables are const, so parsing needs no lock.
 */
#include "gfx/glyph_color.h"

#include "gfx/typeface_impl.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace gfx {

namespace {

constexpr std::uint32_t kColrTag = FourByteTag('C', 'O', 'L', 'R');
constexpr std::uint32_t kCpalTag = FourByteTag('C', 'P', 'A', 'L');

struct ColorTables {
  std::vector<std::uint8_t> colr;
  std::vector<std::uint8_t> cpal;
  bool has_layers = false;
};

// Process-wide, one entry per typeface met, never removed.
struct ColorTableCache {
  std::mutex mutex;
  std::unordered_map<std::uint32_t, std::shared_ptr<const ColorTables>> map;
};

// Allocated once and never deleted, so a lookup made during static destruction still finds a live
// cache.
ColorTableCache& color_table_cache() {
  static ColorTableCache* cache = new ColorTableCache();
  return *cache;
}

std::shared_ptr<const ColorTables> tables_of(const Typeface& typeface) {
  ColorTableCache& cache = color_table_cache();
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.map.find(typeface.uniqueID()); it != cache.map.end()) return it->second;
  }
  // Built with the mutex released, so reading a font does not hold up lookups for other typefaces.
  auto tables = std::make_shared<ColorTables>();
  tables->colr = copy_table_data(typeface, kColrTag);
  // A font without the table is cached too, with has_layers false, so its absence is not looked up
  // again.
  if (!tables->colr.empty()) {
    tables->cpal = copy_table_data(typeface, kCpalTag);
    tables->has_layers = true;
  }
  std::lock_guard lock(cache.mutex);
  // Two threads may both have built the tables. emplace keeps the entry that got in first and the
  // later copy is dropped, so both callers share one object.
  return cache.map.emplace(typeface.uniqueID(), std::move(tables)).first->second;
}

// Big-endian readers; callers check the bounds first.
std::uint16_t u16(std::span<const std::uint8_t> d, std::size_t at) {
  return std::uint16_t((unsigned(d[at]) << 8) | unsigned(d[at + 1]));
}
std::uint32_t u32(std::span<const std::uint8_t> d, std::size_t at) {
  return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) | (std::uint32_t(d[at + 2]) << 8) |
         std::uint32_t(d[at + 3]);
}

// The colour of a palette entry from the first palette, or nullopt-like
// `use_foreground` when the palette cannot give it.
void resolve_color(std::span<const std::uint8_t> cpal, std::uint16_t entry, ColorGlyphLayer* layer) {
  // Set before the checks, so every early return leaves the layer in the text's colour.
  layer->use_foreground = true;
  layer->color = kColorBlack;
  // The 14 bytes are the 12-byte header plus the first palette's 2-byte start index, read below at
  // offset 12.
  if (entry == 0xFFFF || cpal.size() < 14) return;
  const std::uint16_t entries = u16(cpal, 2);
  const std::uint16_t palettes = u16(cpal, 4);
  const std::uint16_t records = u16(cpal, 6);
  const std::uint64_t records_offset = u32(cpal, 8);
  if (palettes == 0 || entry >= entries) return;
  const std::uint64_t first = u16(cpal, 12);
  // Entries count from the palette's start within the shared record array: with first 4 and entry
  // 2, record 6 lies 24 bytes past records_offset.
  const std::uint64_t record = first + entry;
  if (record >= records) return;
  const std::uint64_t at = records_offset + record * 4;
  if (at + 4 > cpal.size()) return;
  // Palette records store blue first, then green, red and alpha.
  const unsigned b = cpal[at], g = cpal[at + 1], r = cpal[at + 2], a = cpal[at + 3];
  layer->use_foreground = false;
  layer->color = ColorSetARGB(a, r, g, b);
}

}  // namespace

std::vector<std::uint8_t> copy_table_data(const Typeface& typeface, std::uint32_t tag) {
  std::vector<std::uint8_t> out;
  hb_face_t* face = typeface.impl().hb_face;
  if (!face) return out;
  // The blob is a reference that must be destroyed, and its data pointer is good only until then,
  // so the bytes are copied out first. A missing table yields length 0 and an empty vector.
  hb_blob_t* blob = hb_face_reference_table(face, hb_tag_t(tag));
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  if (data && length > 0) out.assign(reinterpret_cast<const std::uint8_t*>(data),
                                     reinterpret_cast<const std::uint8_t*>(data) + length);
  hb_blob_destroy(blob);
  return out;
}

bool has_color_layers(const Typeface& typeface) { return tables_of(typeface)->has_layers; }

std::vector<ColorGlyphLayer> color_glyph_layers(const Typeface& typeface, std::uint16_t glyph) {
  auto tables = tables_of(typeface);
  if (!tables->has_layers) return {};
  return parse_color_glyph_layers(tables->colr, tables->cpal, glyph);
}

std::vector<ColorGlyphLayer> parse_color_glyph_layers(std::span<const std::uint8_t> colr,
                                                      std::span<const std::uint8_t> cpal, std::uint16_t glyph) {
  std::vector<ColorGlyphLayer> out;
  if (colr.size() < 14) return out;
  const std::uint64_t base_count = u16(colr, 2);
  const std::uint64_t base_offset = u32(colr, 4);
  const std::uint64_t layer_offset = u32(colr, 8);
  const std::uint64_t layer_count = u16(colr, 12);
  // Checking both arrays whole here lets the search and the layer loop read without further tests.
  // The sums are 64-bit, so a huge 32-bit offset cannot wrap round and pass.
  if (base_count == 0 || base_offset + base_count * 6 > colr.size() ||
      layer_offset + layer_count * 4 > colr.size()) {
    return out;
  }
  // Binary search of the base glyph records, sorted by glyph id.
  std::uint64_t lo = 0, hi = base_count;
  // Ids before lo are below glyph and ids from hi on are not. With ids 3, 7, 9 and glyph 7, hi
  // drops to 1, then lo rises to 1, the match.
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    const std::uint16_t id = u16(colr, std::size_t(base_offset + mid * 6));
    if (id < glyph) lo = mid + 1;
    else hi = mid;
  }
  // lo equals base_count when every id is smaller; no record may be read there.
  if (lo >= base_count) return out;
  const std::size_t rec = std::size_t(base_offset + lo * 6);
  if (u16(colr, rec) != glyph) return out;
  const std::uint64_t first = u16(colr, rec + 2);
  const std::uint64_t count = u16(colr, rec + 4);
  if (count == 0 || first + count > layer_count) return out;
  out.reserve(std::size_t(count));
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::size_t at = std::size_t(layer_offset + (first + k) * 4);
    ColorGlyphLayer layer;
    layer.glyph = u16(colr, at);
    resolve_color(cpal, u16(colr, at + 2), &layer);
    out.push_back(layer);
  }
  return out;
}

}  // namespace gfx
