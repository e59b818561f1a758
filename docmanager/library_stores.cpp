/*
 * Turns artwork captured by an engine into brushes, hatches and patterns, and lists the active
 * document's symbols. Captures arrive as loosely typed JSON, so small readers replace missing or
 * mistyped fields with defaults; only missing markup makes a definition fail. Each change builds a
 * complete new value and hands it to the Published member in one set call. Brushes and patterns
 * accumulate, while a new hatch replaces the current one.
 */
#include "docmanager/library_stores.h"

#include <algorithm>
#include <set>

#include "docmanager/norv_doc_manager.h"
#include "docmanager/ui_host.h"
#include "scene/paint/swatch_library.h"
#include "util/main_queue.h"

namespace docmanager {

namespace {

using Json = nlohmann::ordered_json;

// An empty result covers a capture that is not an object, has no "markup" or holds something other
// than a string there. The definers all test it first and leave their store unchanged when it is
// empty.
std::string markup_of(const Json& captured) {
  if (!captured.is_object()) return {};
  auto it = captured.find("markup");
  return it != captured.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A number written as a JSON string, such as "12", is not parsed and gives the fallback.
double number_of(const Json& captured, const char* key, double fallback) {
  auto it = captured.find(key);
  return it != captured.end() && it->is_number() ? it->get<double>() : fallback;
}

// Unusable entries are dropped, not kept as gaps, so positions can shift: ["a", "", 3, "b"]
// becomes a, b.
std::vector<std::string> texts_of(const Json& captured, const char* key) {
  std::vector<std::string> out;
  if (auto it = captured.find(key); it != captured.end() && it->is_array())
    for (const Json& v : *it)
      if (v.is_string() && !v.get<std::string>().empty()) out.push_back(v.get<std::string>());
  return out;
}

// "<prefix>N" with the first N from 1 that no name in use has.
template <class Items>
std::string first_free_name(const std::string& prefix, const Items& items) {
  // Gaps are filled first: with "Brush 1" and "Brush 3" in use the result is "Brush 2". The set is
  // finite, so the endless loop below does end.
  std::set<std::string> taken;
  for (const auto& item : items) taken.insert(item.name);
  for (int n = 1;; ++n)
    if (std::string name = prefix + std::to_string(n); !taken.count(name)) return name;
}

}  // namespace

const std::shared_ptr<NorvBrushesStore>& NorvBrushesStore::shared() {
  static const auto store = std::make_shared<NorvBrushesStore>();
  return store;
}

// The id and name are stored twice, in the Brush and inside its definition, so both are settled
// before the JSON is built. A change to one copy has to be made to the other.
bool NorvBrushesStore::defineFromDictionary(const Json& captured) {
  const std::string markup = markup_of(captured);
  if (markup.empty()) return false;
  Brush brush;
  brush.id = svgscene::random_uuid();
  brush.name = first_free_name("Brush ", brushes.get());
  auto defs = captured.find("defs");
  brush.definition = Json{{"id", brush.id},
                          {"name", brush.name},
                          {"markup", markup},
                          {"x", number_of(captured, "x", 0)},
                          {"y", number_of(captured, "y", 0)},
                          {"w", number_of(captured, "w", 0)},
                          {"h", number_of(captured, "h", 0)},
                          {"spacing", 1.0},
                          {"scale", 1.0},
                          {"follow", true},
                          {"preset", false},
                          {"markups", texts_of(captured, "markups")},
                          {"defs", defs != captured.end() && defs->is_string() ? defs->get<std::string>() : ""},
                          {"space_type", "proportional"},
                          {"count", static_cast<std::int64_t>(number_of(captured, "count", 1))}};
  std::vector<Brush> next = brushes.get();
  // The new brush goes last because x_define_brush takes brushes.back() as the one just defined
  // when it writes its status text.
  next.push_back(std::move(brush));
  brushes.set(std::move(next));
  return true;
}

const std::shared_ptr<NorvHatchStore>& NorvHatchStore::shared() {
  static const auto store = std::make_shared<NorvHatchStore>();
  return store;
}

void NorvHatchStore::takeDefinition(const Json& captured) {
  const std::string markup = markup_of(captured);
  if (markup.empty()) return;
  engine::NorvHatchDef def;
  def.id = svgscene::random_uuid();
  def.markup = markup;
  def.markups = texts_of(captured, "markups");
  def.x = number_of(captured, "x", 0);
  def.y = number_of(captured, "y", 0);
  def.w = number_of(captured, "w", 0);
  def.h = number_of(captured, "h", 0);
  def.count = static_cast<std::int64_t>(number_of(captured, "count", 1));
  // The old layout is copied into def before set replaces the hatch it comes from. The capture
  // supplies only artwork, bounds and count.
  const engine::NorvHatchDef& was = current.get();
  def.spacing = was.spacing;
  def.scale = was.scale;
  def.angle = was.angle;
  current.set(std::move(def));
}

// The store has to be owned by a shared_ptr, since reload uses weak_from_this.
const std::shared_ptr<NorvSymbolsStore>& NorvSymbolsStore::shared() {
  static const auto store = std::make_shared<NorvSymbolsStore>();
  return store;
}

void NorvSymbolsStore::reload() {
  // The task holds only a weak pointer, so a pending reload does not keep a store alive. The
  // document is looked up when the task runs, so a switch of documents after the call to reload is
  // taken into account.
  kb::MainQueue::current()->post([weak = weak_from_this()] {
    std::shared_ptr<NorvSymbolsStore> self = weak.lock();
    if (!self) return;
    NorvDocManager* doc = self->activeDocument ? self->activeDocument() : PaletteRegistry::shared().activeDoc();
    // A document that has no engine yet counts as no document.
    if (!doc || !doc->has_engine()) {
      self->symbols.set({});
      self->selected.reset();
      return;
    }
    // The callback uses the local self by reference, so it has to run before this task returns.
    doc->current_skia_engine()->js_list_symbols_a([&self](std::vector<engine::NorvSymbolDef> list) {
      // A selected symbol that is gone is no longer selected.
      if (self->selected &&
          std::none_of(list.begin(), list.end(), [&](const auto& s) { return s.id == *self->selected; }))
        self->selected.reset();
      // The selection is settled before the list is published, so code reacting to the new list
      // does not find the id of a vanished symbol.
      self->symbols.set(std::move(list));
    });
  });
}

const std::shared_ptr<NorvPatternsStore>& NorvPatternsStore::shared() {
  static const auto store = std::make_shared<NorvPatternsStore>();
  return store;
}

std::string NorvPatternsStore::nextName() const { return first_free_name("Pattern ", patterns.get()); }

// A given name is kept even if another pattern has it; the fresh id tells them apart. The capture
// is stored whole, unlike a brush's, which is rebuilt field by field.
bool NorvPatternsStore::addPattern(const std::string& name, const Json& captured) {
  if (markup_of(captured).empty()) return false;
  Pattern p;
  p.id = svgscene::random_uuid();
  p.name = name.empty() ? nextName() : name;
  p.artwork = captured;
  std::vector<Pattern> next = patterns.get();
  next.push_back(std::move(p));
  patterns.set(std::move(next));
  return true;
}

}  // namespace docmanager
