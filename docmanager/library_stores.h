#pragma once
// The library palettes' stores that the engines of every document share:
// brushes, the current hatch, the active document's symbols and the user's
// patterns. Each is one process-wide instance (shared()); the palettes show
// what they publish, and the engines reach them through their ports.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/library_ports.h"
#include "engine/norv_xml_scan.h"
#include "util/published.h"

namespace docmanager {

class NorvDocManager;

class NorvBrushesStore : public engine::NorvBrushStorePort {
 public:
  struct Brush {
    std::string id;
    std::string name;
    nlohmann::ordered_json definition;  // the brush definition JSON
    bool operator==(const Brush&) const = default;
  };
  static const std::shared_ptr<NorvBrushesStore>& shared();

  // A brush "Brush N" (the first number no brush is named with) from the
  // captured "markup", "markups", "defs" and bounds; false without markup.
  bool defineFromDictionary(const nlohmann::ordered_json& captured) override;

  kb::Published<std::vector<Brush>> brushes;
};

class NorvHatchStore : public engine::NorvHatchStorePort {
 public:
  static const std::shared_ptr<NorvHatchStore>& shared();

  // The captured artwork becomes the current hatch under a fresh id, laid
  // out with the current hatch's spacing, scale and angle; nothing without
  // markup.
  void takeDefinition(const nlohmann::ordered_json& captured) override;

  kb::Published<engine::NorvHatchDef> current;
};

class NorvSymbolsStore : public engine::NorvSymbolStorePort,
                         public std::enable_shared_from_this<NorvSymbolsStore> {
 public:
  static const std::shared_ptr<NorvSymbolsStore>& shared();

  // In a task on the main queue: the symbols of the active document's
  // engine; with no active document an empty list and no selected symbol.
  void reload() override;

  kb::Published<std::vector<engine::NorvSymbolDef>> symbols;
  std::optional<std::string> selected;
  // The document whose symbols are listed (the palette registry's active
  // one unless set, for tests).
  std::function<NorvDocManager*()> activeDocument;
};

class NorvPatternsStore {
 public:
  struct Pattern {
    std::string id;
    std::string name;
    nlohmann::ordered_json artwork;  // the captured definition
    bool operator==(const Pattern&) const = default;
  };
  static const std::shared_ptr<NorvPatternsStore>& shared();

  // A user pattern of captured artwork; an empty name becomes "Pattern N".
  // False when the artwork has no markup.
  bool addPattern(const std::string& name, const nlohmann::ordered_json& captured);
  // The name the next pattern gets when none is given.
  std::string nextName() const;

  kb::Published<std::vector<Pattern>> patterns;
};

}  // namespace docmanager
