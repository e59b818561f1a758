#pragma once
// NorvSkiaScripting: the script host of vector documents. Each run gets a
// fresh JavaScriptCore context that holds nothing but the document model:
// `document.selection` (the selected node ids), `document.svg()` (the
// document's text) and `print(...)` for output. There are no file, network
// or process objects. A script a model service wrote runs under a time
// limit; one the user picked runs as long as it takes.
//
// The document model is read-only for now, so a run never commits edits.
#include <optional>
#include <string>
#include <vector>

#include "engine/library_ports.h"

namespace scripting {

// How long a script a model service wrote may run before it is stopped.
inline constexpr double kServiceScriptTimeLimitSeconds = 10.0;
// How long a script an outside program sent may run.
inline constexpr double kExternalScriptTimeLimitSeconds = 30.0;

class NorvSkiaScripting : public engine::ScriptHost {
 public:
  explicit NorvSkiaScripting(double serviceTimeLimitSeconds = kServiceScriptTimeLimitSeconds)
      : service_limit_(serviceTimeLimitSeconds) {}

  std::optional<engine::NorvSkiaScriptResult> runJSX(const std::string& script, vectormodel::NorvSkiaModel& model,
                                                     const std::vector<std::string>& selectionNids,
                                                     engine::NorvScriptOrigin origin) override;
  std::optional<engine::NorvSkiaScriptResult> runJSX(const std::string& script, svgscene::Scene& scene,
                                                     engine::NorvScriptOrigin origin) override;

 private:
  double time_limit(engine::NorvScriptOrigin origin) const;
  double service_limit_;
};

}  // namespace scripting
