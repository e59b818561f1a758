/*
 * Records what a shaping call delivers and plays it back to a handler. On a hit, shape() moves the
 * entry to the front of the list and replays it; on a miss it shapes into a recorder, stores the
 * result if it fits, and replays that same record, so both paths reach the handler through
 * replay(). The list owns the key strings and keeps the order of use, the index holds views into
 * those strings, and glyphs_ totals the stored glyphs, so all three must change together.
 */
#include "scene/text/shape_cache.h"

#include <cstring>

namespace svgscene {

// What the shaper delivered: its runs in delivery (visual) order, each with
// glyph origins relative to the run's start point.
struct ShapeCache::Result {
  // The four vectors run in parallel, one element per glyph.
  struct Run {
    gfx::Font font;
    std::uint8_t level = 0;
    gfx::Point advance;
    gfx::Shaper::RunHandler::Range range;
    std::vector<std::uint16_t> glyphs;
    std::vector<gfx::Point> pens;  // pen before each glyph, from the run's start
    std::vector<gfx::Point> offsets;
    std::vector<std::uint32_t> clusters;
  };
  std::vector<Run> runs;
  std::size_t glyph_count = 0;
};

namespace {

class RecordingHandler final : public gfx::Shaper::RunHandler {
 public:
  struct Pending {
    std::vector<std::uint16_t> glyphs;
    std::vector<gfx::Point> positions;
    std::vector<gfx::Point> offsets;
    std::vector<std::uint32_t> clusters;
  };

  void beginLine() override {}
  void runInfo(const RunInfo&) override {}
  void commitRunInfo() override {}
  Buffer runBuffer(const RunInfo& info) override {
    // Recording starts at (0, 0) and asks for offsets separately, so pens stay relative to the run
    // and replay() can serve handlers with or without an offsets buffer.
    return SizedBuffer(info.glyphCount, gfx::Point(0, 0), pending_.glyphs, pending_.positions, &pending_.offsets,
                       &pending_.clusters);
  }
  void commitRunBuffer(const RunInfo& info) override {
    auto& run = result_.runs.emplace_back();
    run.font = info.fFont;
    run.level = info.fBidiLevel;
    run.advance = info.fAdvance;
    run.range = info.utf8Range;
    run.glyphs = std::move(pending_.glyphs);
    run.pens = std::move(pending_.positions);
    run.offsets = std::move(pending_.offsets);
    run.clusters = std::move(pending_.clusters);
    result_.glyph_count += run.glyphs.size();
    // The vectors were moved from, so a fresh Pending gives the next run a known empty state.
    pending_ = Pending{};
  }
  void commitLine() override {}

  ShapeCache::Result take() { return std::move(result_); }

 private:
  Pending pending_;
  ShapeCache::Result result_;
};

// Copies the raw object bytes, so T must have no padding, or equal values could yield different
// keys.
template <typename T>
void append_bytes(std::string& out, const T& v) {
  char buf[sizeof(T)];
  std::memcpy(buf, &v, sizeof(T));
  out.append(buf, sizeof(T));
}

}  // namespace

ShapeCache::ShapeCache() = default;
ShapeCache::~ShapeCache() = default;

// The fields before the text have a fixed total length, so the text can follow without a
// separator. A font without a typeface uses id 0.
std::string ShapeCache::key_of(std::string_view text, const gfx::Font& font, bool kern) {
  std::string key;
  key.reserve(text.size() + 24);
  const std::uint32_t id = font.getTypeface() ? font.getTypeface()->uniqueID() : 0;
  append_bytes(key, id);
  append_bytes(key, font.getSize());
  const std::uint8_t flags[] = {std::uint8_t(kern), std::uint8_t(font.getEdging()), std::uint8_t(font.getHinting()),
                                std::uint8_t(font.isSubpixel()), std::uint8_t(font.isLinearMetrics()),
                                std::uint8_t(font.isBaselineSnap())};
  key.append(reinterpret_cast<const char*>(flags), sizeof flags);
  key.append(text);
  return key;
}

void ShapeCache::replay(const Result& result, gfx::Shaper::RunHandler* handler) {
  if (result.runs.empty()) return;  // the shaper calls nothing when it made no run
  using RunInfo = gfx::Shaper::RunHandler::RunInfo;
  auto info_of = [](const Result::Run& r) {
    return RunInfo{r.font, r.level, r.advance, r.glyphs.size(), r.range};
  };
  handler->beginLine();
  for (const auto& r : result.runs) handler->runInfo(info_of(r));
  handler->commitRunInfo();
  for (const auto& r : result.runs) {
    const RunInfo info = info_of(r);
    gfx::Shaper::RunHandler::Buffer b = handler->runBuffer(info);
    for (std::size_t i = 0; i < r.glyphs.size(); ++i) {
      if (b.glyphs) b.glyphs[i] = r.glyphs[i];
      // With an offsets buffer the position is the bare pen, otherwise the offset is added in:
      // start 100, pen 10 and offset 2 give 110 plus a separate 2, or 112.
      if (b.offsets) {
        b.offsets[i] = r.offsets[i];
        if (b.positions) b.positions[i] = b.point + r.pens[i];
      } else if (b.positions) {
        b.positions[i] = b.point + r.pens[i] + r.offsets[i];
      }
      if (b.clusters) b.clusters[i] = r.clusters[i];
    }
    handler->commitRunBuffer(info);
  }
  handler->commitLine();
}

void ShapeCache::shape(std::string_view text, const gfx::Font& font, bool kern, gfx::Shaper::RunHandler* handler,
                       const std::function<void(gfx::Shaper::RunHandler*)>& shape) {
  if (!handler) return;
  std::string key = key_of(text, font, kern);
  if (auto it = index_.find(std::string_view(key)); it != index_.end()) {
    // Splicing relinks the node without moving it, so the iterator and the string view held by
    // index_ stay valid.
    entries_.splice(entries_.begin(), entries_, it->second);
    ++hits_;
    const ResultPtr result = it->second->second;  // keep alive while the handler runs
    replay(*result, handler);
    return;
  }
  ++misses_;
  RecordingHandler recorder;
  shape(&recorder);
  auto result = std::make_shared<const Result>(recorder.take());

  // A text too long to keep is still delivered, just not cached.
  if (result->glyph_count <= kMaxGlyphs) {
    entries_.emplace_front(std::move(key), result);
    // The view must be taken from the string now in the list, since the local key has been moved
    // from.
    index_.emplace(std::string_view(entries_.front().first), entries_.begin());
    glyphs_ += result->glyph_count;
    // Ends at the latest when just the new entry is left, because that one alone is within both
    // bounds.
    while (entries_.size() > kMaxEntries || glyphs_ > kMaxGlyphs) {
      const Entry& last = entries_.back();
      glyphs_ -= last.second->glyph_count;
      // Erase from the index first: its key views the string that pop_back destroys.
      index_.erase(std::string_view(last.first));
      entries_.pop_back();
    }
  }
  replay(*result, handler);
}

ShapeCacheStats ShapeCache::stats() const { return {hits_, misses_, std::uint64_t(entries_.size())}; }

// The index goes first because its keys view strings in entries_. The hit and miss counts carry
// on.
void ShapeCache::clear() {
  index_.clear();
  entries_.clear();
  glyphs_ = 0;
}

}  // namespace svgscene
