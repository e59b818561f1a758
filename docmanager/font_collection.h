#pragma once
// The installed font families as the typography palettes list them, and the
// per-family cache of their variation axes.
//
// Reading a family's axes opens its regular face, which is slow across a
// few hundred installed families, so the answers are cached per family for
// the life of the process. The cache is guarded by a lock: the background
// task that warms it and the menus that ask it on the main thread share it.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {
class MainQueue;
}

namespace docmanager {

using NorvFontRecord = nlohmann::ordered_json;

// One family of the collection; `axes` maps each axis tag ("wght") to its
// record ("min", "def", "max", "hidden"); empty for a static family.
struct SVGFont {
  std::string id;
  std::string family;
  NorvFontRecord axes = NorvFontRecord::object();
  friend bool operator==(const SVGFont&, const SVGFont&) = default;
};

struct SVGFontCollection {
  std::vector<SVGFont> fonts;

  // One font per family, in ascending order of the names, each with a new
  // unique id; a record's "axes" (an object of axis records) becomes the
  // font's axes, anything else none.
  static SVGFontCollection from_records(const std::map<std::string, NorvFontRecord>& records);
  // Whether the family (trimmed of white space) has variation axes; asks
  // the shared cache, so callable from any thread.
  static bool is_variable_family(std::string_view family);

  friend bool operator==(const SVGFontCollection&, const SVGFontCollection&) = default;
};

class SVGFontAxisCache {
 public:
  // A family's axes as the font engine lists them: one record per axis
  // with "tag", "min", "def", "max" and "hidden"; empty for a static family.
  using Reader = std::function<std::vector<NorvFontRecord>(const std::string& family)>;

  explicit SVGFontAxisCache(Reader reader);
  // The process's cache, over the engine's font axes of the installed fonts.
  static SVGFontAxisCache& shared();

  // The family's axes as an object keyed by tag (trimmed name; an empty
  // name has none). Read once per family, then answered from the cache.
  NorvFontRecord axes(std::string_view family);
  bool is_variable(std::string_view family) { return !axes(family).empty(); }
  // Reads and caches every family in order (the background warm-up).
  void warm(const std::vector<std::string>& families);
  // How many families are cached (diagnostics, tests).
  std::size_t cached() const;

 private:
  Reader reader_;
  mutable std::mutex mutex_;
  std::map<std::string, NorvFontRecord, std::less<>> by_family_;
};

// Runs work off the main thread at utility priority (one shared low
// priority worker; the work queues behind earlier work, nothing waits).
void norv_run_utility(std::function<void()> work);
// True once the process is ending: long utility work stops between items.
bool norv_utility_stopping();

// Loading the collection in two steps: `publish` gets the families at once
// without axes; then `background` runs a task that builds the fonts with
// their axes from `cache` and posts them to `main`, where `publish` gets
// them only while `alive` still reports the owner present.
struct NorvFontCollectionLoad {
  std::vector<std::string> families;
  std::function<void(std::function<void()>)> background = norv_run_utility;
  std::shared_ptr<kb::MainQueue> main;
  SVGFontAxisCache* cache = nullptr;  // none: the shared cache
  std::function<bool()> alive;
  std::function<void(SVGFontCollection)> publish;
};
void norv_load_font_collection(NorvFontCollectionLoad load);

}  // namespace docmanager
