#pragma once
// NorvSkiaScripting: where every script run on a document ends. It finds
// the object-model files among the bundled resources, installs the dialog
// handler that turns a script's alert, confirm and prompt into modal alerts
// (through NorvScriptUiHost), turns the caller's selection, layer and log
// into the host's types and packs the host's result for the caller.
//
// Every run has a time limit: a script a model service wrote 45 s, one an
// outside program sent 30 s, one the user picked the setting
// "NorvScriptTimeLimitSeconds" (30 s when unset). Scripts from a service or
// from outside sample only the images the document already showed.
// A run on the main thread that goes past 100 ms shows a progress dialog
// whose Cancel stops it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/library_ports.h"
#include "scripting/host/run_jsx.h"

namespace vectormodel {
class NorvSkiaModel;
}

namespace scripting {

inline constexpr double kServiceScriptTimeLimitSeconds = 45.0;
inline constexpr double kExternalScriptTimeLimitSeconds = 30.0;
inline constexpr double kDefaultUserScriptTimeLimitSeconds = 30.0;
inline constexpr const char* kUserScriptTimeLimitKey = "NorvScriptTimeLimitSeconds";

// One modal alert a script asked for.
struct NorvScriptAlert {
  std::string message;      // the message text
  std::string informative;  // the informative text; empty when none
  std::vector<std::string> buttons;  // "OK", then "Cancel" for confirm and prompt
  bool has_field = false;   // prompt: a one-line field 260 x 24 points
  std::string field_text;   // its initial text
};

// What scripts need of the windowing side. Called on the main thread.
class NorvScriptUiHost {
 public:
  virtual ~NorvScriptUiHost() = default;
  // Runs the alert modally: the index of the button that closed it (0 the
  // first); `field_text` holds the field's contents afterwards.
  virtual int runModalAlert(const NorvScriptAlert& alert, std::string& field_text) = 0;
  // A modal progress dialog with Cancel for a long run: shown (or kept) and
  // served with `elapsed` seconds; true once the user chose Cancel.
  virtual bool scriptProgress(double elapsed_seconds) = 0;
  // The long run has ended: the progress dialog goes.
  virtual void endScriptProgress() = 0;
};

class NorvSkiaScripting : public engine::ScriptHost {
 public:
  // `serviceTimeLimitSeconds` (tests shorten it); the user's limit comes
  // from the setting.
  explicit NorvSkiaScripting(double serviceTimeLimitSeconds = kServiceScriptTimeLimitSeconds)
      : service_limit_(serviceTimeLimitSeconds) {}

  // The engine's port: a vector document's master, or a photo document's
  // paths scene.
  std::optional<engine::NorvSkiaScriptResult> runJSX(const std::string& script, vectormodel::NorvSkiaModel& model,
                                                     const std::vector<std::string>& selectionNids,
                                                     engine::NorvScriptOrigin origin) override;
  std::optional<engine::NorvSkiaScriptResult> runJSX(const std::string& script, svgscene::Scene& scene,
                                                     engine::NorvScriptOrigin origin) override;

  // ---- class-level entry points ----
  static void setAssetRootWithIllustratorDir(const std::optional<std::string>& dir,
                                             const std::optional<std::string>& shimPath);
  // Installs the dialog handler once, then looks for the bundled assets
  // until they are found.
  static void ensureBundleAssets();
  // The windowing side that shows script dialogs (none: alerts are taken as
  // dismissed, confirms and prompts as cancelled).
  static void setUiHost(std::shared_ptr<NorvScriptUiHost> host);
  // The handler ensureBundleAssets installs, for tests that drive it.
  static svgscene::DialogResponse answerDialog(const svgscene::DialogRequest& request);

  using Log = std::function<void(const std::string&)>;
  static engine::NorvSkiaScriptResult runOnScene(svgscene::Scene& scene, const std::string& source,
                                                 const std::optional<std::vector<std::uint64_t>>& selectionNodeIds,
                                                 const std::optional<std::string>& currentLayer, const Log& log,
                                                 const svgscene::RunOptions& options = {});
  // None when the scene is null (the assets are then not looked for).
  static std::optional<engine::NorvSkiaScriptResult> runJSX(
      const std::string& source, svgscene::Scene* scene,
      const std::optional<std::vector<std::uint64_t>>& selectionNodeIds = std::nullopt,
      const std::optional<std::string>& currentLayer = std::nullopt, const Log& log = {},
      const svgscene::RunOptions& options = {});
  // None when the model is missing or has no document.
  static std::optional<engine::NorvSkiaScriptResult> runJSX(const std::string& source,
                                                            vectormodel::NorvSkiaModel* model,
                                                            const std::vector<std::string>& selectionNids,
                                                            const Log& log = {},
                                                            const svgscene::RunOptions& options = {});

  // The limit a run of that origin gets.
  double timeLimitFor(engine::NorvScriptOrigin origin) const;

 private:
  double service_limit_;
};

}  // namespace scripting
