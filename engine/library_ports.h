#pragma once
// What the engine asks of the library palettes' stores, of the script host
// and of a photo document's paths overlay. The engine holds each port
// through a field that the document manager fills and tests replace with a
// fake; an unset port is skipped (a store that is not there cannot be told).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace svgscene {
class Scene;
}
namespace vectormodel {
class NorvSkiaModel;
}

namespace engine {

// A hatch of the Hatch palette: its artwork and how it is laid out.
struct NorvHatchDef {
  std::string id;
  std::string markup;
  std::vector<std::string> markups;
  double x = 0, y = 0, w = 0, h = 0;
  std::int64_t count = 1;
  std::string preset;
  double spacing = 1, scale = 1, angle = 0;

  bool operator==(const NorvHatchDef&) const = default;
};

// The record from a dictionary: none without a text "markup"; "markups",
// "count", "preset", "spacing", "scale" and "angle" are taken when they have
// the right type, everything else keeps its default.
std::optional<NorvHatchDef> hatchDefFromDictionary(const nlohmann::ordered_json& dict);
// The keyed form of the record (the hatch definition JSON).
nlohmann::ordered_json hatchDefToDictionary(const NorvHatchDef& def);

// The Brushes palette's store.
class NorvBrushStorePort {
 public:
  virtual ~NorvBrushStorePort() = default;
  // A new brush "Brush N" from captured artwork ("markup", "markups",
  // "defs", bounds); whether it was made.
  virtual bool defineFromDictionary(const nlohmann::ordered_json& captured) = 0;
};

// The Hatch palette's store.
class NorvHatchStorePort {
 public:
  virtual ~NorvHatchStorePort() = default;
  // Captured artwork becomes the store's current hatch under a fresh id.
  virtual void takeDefinition(const nlohmann::ordered_json& captured) = 0;
};

// The Symbols palette's store.
class NorvSymbolStorePort {
 public:
  virtual ~NorvSymbolStorePort() = default;
  // Reads the active document's symbol list again.
  virtual void reload() = 0;
};

// What the script host answers for one run.
struct NorvSkiaScriptResult {
  bool ok = false;
  std::string output;
  std::optional<std::string> errorMessage;
  std::string value;
  bool committed = false;  // the run committed edits to the document
  std::int64_t changes = 0;  // changes in the committed step (0 when none)
  std::string label = "Run script";  // the step's undo label
};

// Who chose the script. A script the user picked keeps what scripts are
// given; one a model service wrote runs with the document model only (no
// file, network or process objects) and under a time limit.
// Who handed the script in: the user (runs as long as it takes), a model
// service (a short limit) or an outside program through the MCP bridge or
// --do-script (stopped at 30 s so a loop cannot hang the editor).
enum class NorvScriptOrigin { user, service, external };

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  // Runs the script on the master's scene with that selection; the host
  // commits its edits as one step "Run script". None when it could not run.
  virtual std::optional<NorvSkiaScriptResult> runJSX(const std::string& script, vectormodel::NorvSkiaModel& model,
                                                     const std::vector<std::string>& selectionNids,
                                                     NorvScriptOrigin origin) = 0;
  // Runs the script on a scene that is not a master's (a photo document's
  // paths overlay).
  virtual std::optional<NorvSkiaScriptResult> runJSX(const std::string& script, svgscene::Scene& scene,
                                                     NorvScriptOrigin origin) = 0;
};

// The photo document a window shows, as far as scripts need it.
class NorvPhotoPathsPort {
 public:
  virtual ~NorvPhotoPathsPort() = default;
  virtual bool hasDocument() const = 0;
  // The vector scene holding the document's paths, or none.
  virtual svgscene::Scene* pathsSceneOpaquePtr() = 0;
};

}  // namespace engine
