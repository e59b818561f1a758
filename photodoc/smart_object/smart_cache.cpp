// Rasterised smart-object placements kept within a byte budget, least
// recently used out first.
#include <bit>
#include <tuple>

#include "photodoc/smart_object/smart_object.h"

namespace photodoc::smart_object {

// Keeps rendered placements in a map whose slots each hold an iterator into a recency list, newest
// key at the front. A lookup hit moves its key to the front; a miss renders and stores, and
// storing first evicts from the back. The map, the list, count_ and bytes_ describe the same
// entries, so entries leave one at a time through remove, or all at once through clear.
bool RasterCache::KeyLess::operator()(const Key& x, const Key& y) const {
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  auto tie = [&](const Key& k) {
    return std::make_tuple(k.source_hash, bits(k.a), bits(k.b), bits(k.c), bits(k.d), bits(k.e), bits(k.f),
                           bits(k.dpi), k.page, k.clip.top, k.clip.left, k.clip.bottom, k.clip.right);
  };
  return tie(x) < tie(y);
}

RasterCache::Key RasterCache::make_key(const SmartObjectLayer& layer, std::int32_t page, const IRect& clip,
                                       double dpi) {
  Key k;
  k.source_hash = source_hash(Bytes(layer.source));
  k.a = layer.placement[0];
  k.b = layer.placement[1];
  k.c = layer.placement[2];
  k.d = layer.placement[3];
  k.e = layer.placement[4];
  k.f = layer.placement[5];
  k.dpi = dpi;
  k.page = page;
  // Empty clips of whatever coordinates share the default clip, so they meet in one cache entry.
  if (!clip.empty()) k.clip = clip;
  return k;
}

std::shared_ptr<RasterCache::Entry> RasterCache::find(const Key& key) {
  auto it = map_.find(key);
  if (it == map_.end()) {
    ++misses_;
    return nullptr;
  }
  ++hits_;
  // Splicing relinks the list node without copying it, so the slot's stored position stays valid.
  recency_.splice(recency_.begin(), recency_, it->second.position);
  return it->second.entry;
}

std::shared_ptr<RasterCache::Entry> RasterCache::get_or_render(const SmartObjectLayer& layer, std::int32_t page,
                                                               const IRect& clip, std::string* err, double dpi) {
  const Key key = make_key(layer, page, clip, dpi);
  if (auto hit = find(key)) return hit;
  auto entry = std::make_shared<Entry>();
  // A failed render is not stored, so the next request tries again.
  if (!rasterize_rgba(layer, page, clip, entry->rgba, entry->bounds, err, false, dpi)) return nullptr;
  put(key, entry);
  return entry;
}

void RasterCache::remove(std::map<Key, Slot, KeyLess>::iterator it) {
  // The cost is read first, because erasing the slot may free the entry.
  bytes_ -= cost(*it->second.entry);
  recency_.erase(it->second.position);
  --count_;
  map_.erase(it);
}

void RasterCache::put(const Key& key, std::shared_ptr<Entry> entry) {
  if (!entry) return;
  if (auto it = map_.find(key); it != map_.end()) remove(it);
  const std::uint64_t c = cost(*entry);
  // An entry dearer than the whole budget empties the cache and is still stored: with a budget of
  // 100, a cost of 140 gives target 0.
  evict_to(c > budget_ ? 0 : budget_ - c);
  recency_.push_front(key);
  ++count_;
  map_.emplace(key, Slot{std::move(entry), recency_.begin()});
  bytes_ += c;
}

void RasterCache::evict_to(std::uint64_t target) {
  while (bytes_ > target && !recency_.empty()) remove(map_.find(recency_.back()));
}

void RasterCache::erase_source(std::uint64_t hash) {
  for (auto it = map_.begin(); it != map_.end();) {
    // Erasing invalidates only the removed iterator, so the successor is taken beforehand.
    auto next = std::next(it);
    if (it->first.source_hash == hash) remove(it);
    it = next;
  }
}

void RasterCache::clear() {
  map_.clear();
  recency_.clear();
  count_ = 0;
  bytes_ = 0;
}

void RasterCache::set_budget(std::uint64_t budget) {
  budget_ = budget;
  evict_to(budget);
}

}  // namespace photodoc::smart_object
