#pragma once
// The script host: runs one JSX script against a vector scene in a fresh
// JavaScriptCore context. The script sees the document only through the
// native object `__scene` (scene_object.h) and the object-model files of
// the asset folder, which build the familiar `app.activeDocument` world on
// it. Every edit of a run lands in one transaction "Run script", committed
// when it holds changes (also after the script failed) and rolled back
// otherwise. No toolkit: dialogs and the progress of long runs reach the
// application through the handlers below.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene/core/scene.h"

namespace svgscene {

// The outcome of one run.
struct JsxResult {
  bool ok = false;
  std::string value;
  std::string output;
  std::string error;
  bool committed = false;
  std::int32_t changes = 0;
  std::string label = "Run script";
};

// A script's alert (0), confirm (1) or prompt (2).
struct DialogRequest {
  std::int32_t kind = 0;
  std::string message;
  std::string default_text;
};

struct DialogResponse {
  bool accepted = false;
  bool has_text = false;
  std::string text;
};

using DialogHandler = std::function<DialogResponse(const DialogRequest&)>;

// Told about a run that goes on past its first 100 ms: called every 100 ms
// with the seconds so far and `finished` false (true asks to cancel the
// run), and once with `finished` true when such a run has ended (the answer
// is then ignored). A run that ends sooner never calls it.
using ProgressHandler = std::function<bool(double elapsed_seconds, bool finished)>;

// What a caller adds to a run beyond the document.
struct RunOptions {
  // Seconds before the run is stopped with "script timed out after N s";
  // 0 lets it run until it ends or is cancelled.
  double time_limit_seconds = 0;
  // A script a model service wrote: its raster functions read only images
  // embedded as data URIs or present in the document when the run began.
  bool service = false;
};

// Replaces the folder of the object-model files (ending in a path
// separator; file names are appended as they stand) and the DOM shim's path.
void set_scripting_assets(const std::string& asset_root, const std::string& shim_path);
// Replaces the dialog handler; an empty function removes it (scripts then
// get no dialog functions).
void set_dialog_handler(DialogHandler handler);
// Replaces the progress handler; an empty function removes it.
void set_progress_handler(ProgressHandler handler);

// Runs `source` on `scene`. `log` receives every text the script logs;
// `selection` is what the script sees as selected, in that order;
// `current_layer` names the layer new items go to (the topmost when it
// names none). A run started while another runs on the same thread (from a
// dialog the first one showed) is refused.
JsxResult run_jsx(const std::string& source, Scene& scene, std::function<void(const std::string&)> log,
                  const std::vector<std::uint64_t>& selection, const std::string& current_layer,
                  const RunOptions& options = {});

}  // namespace svgscene
