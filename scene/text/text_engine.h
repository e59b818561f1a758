#pragma once
// TextEngine: turns font requests into typefaces and fonts (with a small
// least-recently-used typeface cache), and shapes and measures text.
// Each user of text owns its own engine; engines share only the platform
// fonts. An engine is used from one thread at a time; only its typeface
// cache is locked.
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/font_manager.h"
#include "gfx/shaper.h"
#include "gfx/typeface.h"
#include "scene/text/measured_text.h"
#include "scene/text/shape_cache.h"
#include "scene/text/text_chunk.h"
#include "scene/text/text_font.h"

namespace svgscene {

struct TypefaceCacheStats {
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
  std::uint64_t entries = 0;
};

// The cache key of a request: the family list as written, then the
// normalised weight, width class, slant and stretch percentage, then each
// explicit axis, separated by the unit separator (0x1F).
std::string typeface_cache_key(const TextFont& font);

class TextEngine {
 public:
  static constexpr std::size_t kTypefaceCacheCapacity = 128;

  // Over the process's platform font manager (gfx::FontManager::RefDefault).
  TextEngine();
  // Over a given font manager; null makes an engine that resolves and
  // shapes nothing.
  explicit TextEngine(gfx::FontManagerPtr manager);
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // Null only without a font manager or when no font is installed at all.
  gfx::TypefacePtr resolve_typeface(const TextFont& font);
  gfx::Font make_font(const TextFont& font);
  std::vector<FontAxisInfo> variation_axes(std::string_view family_list, int css_weight, int slant);
  TypefaceCacheStats cache_stats() const;

  // Shapes one run of UTF-8 text into the handler on one unbroken line.
  // Results are cached per text, typeface, size and kerning, so shaping the
  // same run again replays the stored glyphs instead of shaping.
  void shape_run(const char* utf8, std::size_t bytes, const gfx::Font& font, gfx::Shaper::RunHandler* handler,
                 bool kern);
  // Shapes a line whose font changes along the text (styled runs, each
  // with fallback), with bidirectional runs at paragraph level `level` (or,
  // with `override_level`, every character at that level) and the given
  // features. Not cached.
  void shape_styled(const char* utf8, std::size_t bytes, gfx::Shaper::FontRunIterator& fonts, std::uint8_t level,
                    const std::vector<gfx::Shaper::Feature>& features, gfx::Shaper::RunHandler* handler,
                    bool override_level = false);
  MeasuredText measure(std::string_view text, const TextFont& font);
  // measure(text, font).advance without the grapheme boxes and metrics
  // (line breaking asks for widths thousands of times per layout).
  double advance(std::string_view text, const TextFont& font);
  // The x of every glyph of a chunk's spans, shaped with one continuing pen.
  std::vector<double> line_glyph_x(const TextChunk& chunk);

  // Draws the chunks: each span shaped, with its typographic effects,
  // anchored and drawn with its fill, stroke and decorations. Returns the
  // number of draw records drawn; 0 without font manager, shaper or canvas.
  // The canvas comes back with the save count it had.
  int draw_chunks(gfx::Canvas* canvas, const std::vector<TextChunk>& chunks);

  ShapeCacheStats shape_cache_stats() const;

  gfx::Font::Edging edging() const { return edging_; }
  void set_edging(gfx::Font::Edging e) { edging_ = e; }

  const gfx::FontManagerPtr& font_manager() const { return font_manager_; }
  bool has_shaper() const { return shaper_ != nullptr; }

 private:
  struct TypefaceCache {
    using Entry = std::pair<std::string, gfx::TypefacePtr>;
    mutable std::mutex mutex;
    std::list<Entry> entries;  // most recently used first
    std::size_t count = 0;
    std::unordered_map<std::string, std::list<Entry>::iterator> index;
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
  };

  gfx::FontManagerPtr font_manager_;
  std::unique_ptr<gfx::Shaper> shaper_;
  void shape_uncached(const char* utf8, std::size_t bytes, const gfx::Font& font, gfx::Shaper::RunHandler* handler,
                      bool kern);

  std::unique_ptr<TypefaceCache> cache_;
  std::unique_ptr<ShapeCache> shape_cache_;
  gfx::Font::Edging edging_ = gfx::Font::Edging::kAntiAlias;
};

}  // namespace svgscene
