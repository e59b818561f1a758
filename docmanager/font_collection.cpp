#include "docmanager/font_collection.h"

#include <atomic>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

#include "scene/paint/swatch_library.h"
#include "vectormodel/model_helpers.h"
#include "util/main_queue.h"
#include "util/serial_queue.h"
#include "util/string_ext.h"
#include "vectormodel/norv_skia_model.h"

namespace docmanager {

namespace {

// The engine's axis list as the collection keeps it: an object by tag.
NorvFontRecord axes_by_tag(const std::vector<NorvFontRecord>& list) {
  NorvFontRecord out = NorvFontRecord::object();
  for (const NorvFontRecord& axis : list) {
    if (!axis.is_object() || !axis.contains("tag") || !axis["tag"].is_string()) continue;
    NorvFontRecord rec = axis;
    rec.erase("tag");
    out[axis["tag"].get<std::string>()] = std::move(rec);
  }
  return out;
}

}  // namespace

SVGFontCollection SVGFontCollection::from_records(const std::map<std::string, NorvFontRecord>& records) {
  SVGFontCollection c;
  c.fonts.reserve(records.size());
  for (const auto& [family, record] : records) {
    SVGFont f;
    f.id = svgscene::random_uuid();
    f.family = family;
    if (record.is_object())
      if (auto it = record.find("axes"); it != record.end() && it->is_object()) f.axes = *it;
    c.fonts.push_back(std::move(f));
  }
  return c;
}

bool SVGFontCollection::is_variable_family(std::string_view family) {
  return SVGFontAxisCache::shared().is_variable(family);
}

SVGFontAxisCache::SVGFontAxisCache(Reader reader) : reader_(std::move(reader)) {}

SVGFontAxisCache& SVGFontAxisCache::shared() {
  // Never destroyed: the utility worker may still be warming it at exit.
  static SVGFontAxisCache* cache = new SVGFontAxisCache([](const std::string& family) {
    return vectormodel::NorvSkiaModel::fontVariationAxes(family);
  });
  return *cache;
}

NorvFontRecord SVGFontAxisCache::axes(std::string_view family) {
  const std::string name = kb_trim(family);
  if (name.empty()) return NorvFontRecord::object();
  {
    std::lock_guard lock(mutex_);
    if (auto it = by_family_.find(name); it != by_family_.end()) return it->second;
  }
  // Read without the lock so that a slow face does not hold up the other
  // callers; two threads racing on one family store the same answer.
  NorvFontRecord read = reader_ ? axes_by_tag(reader_(name)) : NorvFontRecord::object();
  std::lock_guard lock(mutex_);
  return by_family_.try_emplace(name, std::move(read)).first->second;
}

void SVGFontAxisCache::warm(const std::vector<std::string>& families) {
  for (const std::string& f : families) {
    if (norv_utility_stopping()) return;
    axes(f);
  }
}

std::size_t SVGFontAxisCache::cached() const {
  std::lock_guard lock(mutex_);
  return by_family_.size();
}

namespace {

std::atomic<bool> g_utility_stopping{false};

kb::SerialQueue& utility_queue() {
  // Never destroyed; when the process ends, work not yet begun is skipped
  // and the exit waits only for the item in hand, so nothing it uses is
  // torn down under it.
  static kb::SerialQueue* const queue = [] {
    auto* q = new kb::SerialQueue("utility");
    q->async([] {
      // Below the interface's threads, as work nobody waits for.
      setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
    });
    // What the work reads (the font-axis engine and the font manager under
    // it) is made before the exit handler is registered, so it is torn down
    // only after the handler has run.
    (void)vectormodel::norv_font_axes_engine();
    std::atexit([] {
      g_utility_stopping.store(true);
      utility_queue().flush();
    });
    return q;
  }();
  return *queue;
}

}  // namespace

bool norv_utility_stopping() { return g_utility_stopping.load(); }

void norv_run_utility(std::function<void()> work) {
  utility_queue().async([work = std::move(work)] {
    if (!norv_utility_stopping()) work();
  });
}

void norv_load_font_collection(NorvFontCollectionLoad load) {
  std::map<std::string, NorvFontRecord> bare;
  for (const std::string& f : load.families) bare[f] = NorvFontRecord{{"axes", NorvFontRecord::object()}};
  if (load.publish) load.publish(SVGFontCollection::from_records(bare));
  if (!load.background || !load.main) return;
  std::vector<std::string> sorted;
  for (const auto& [f, rec] : bare) sorted.push_back(f);
  auto main = load.main;
  SVGFontAxisCache* cache = load.cache ? load.cache : &SVGFontAxisCache::shared();
  load.background([sorted = std::move(sorted), main, cache, alive = std::move(load.alive),
                   publish = std::move(load.publish)]() mutable {
    SVGFontCollection c;
    c.fonts.reserve(sorted.size());
    for (const std::string& family : sorted) {
      if (norv_utility_stopping()) return;
      c.fonts.push_back({svgscene::random_uuid(), family, cache->axes(family)});
    }
    main->post([c = std::move(c), alive = std::move(alive), publish = std::move(publish)]() mutable {
      if (alive && !alive()) return;
      if (publish) publish(std::move(c));
    });
  });
}

}  // namespace docmanager
