#pragma once
// A cache of shaping results: the runs a shaper delivered for one text in
// one font, kept so that drawing or measuring unchanged text again replays
// the glyphs instead of shaping. Owned by one text engine and used from one
// thread at a time, like the engine.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gfx/shaper.h"
#include "gfx/typeface.h"

namespace svgscene {

struct ShapeCacheStats {
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
  std::uint64_t entries = 0;
};

class ShapeCache {
 public:
  // Bounds: the number of cached texts and their total glyph count; the
  // least recently used results go first.
  static constexpr std::size_t kMaxEntries = 1024;
  static constexpr std::size_t kMaxGlyphs = std::size_t(1) << 20;

  ShapeCache();
  ~ShapeCache();
  ShapeCache(const ShapeCache&) = delete;
  ShapeCache& operator=(const ShapeCache&) = delete;

  // Delivers the runs of `text` in `font` to `handler`: from the cache when
  // present, else by calling `shape` with a recording handler first. The
  // handler sees the same calls, in the same order, as from the shaper.
  void shape(std::string_view text, const gfx::Font& font, bool kern, gfx::Shaper::RunHandler* handler,
             const std::function<void(gfx::Shaper::RunHandler*)>& shape);

  ShapeCacheStats stats() const;
  void clear();

  // A stored shaping result (defined in the source).
  struct Result;

 private:
  using ResultPtr = std::shared_ptr<const Result>;
  using Entry = std::pair<std::string, ResultPtr>;

  static std::string key_of(std::string_view text, const gfx::Font& font, bool kern);
  static void replay(const Result& result, gfx::Shaper::RunHandler* handler);

  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
  std::size_t glyphs_ = 0;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
};

}  // namespace svgscene
