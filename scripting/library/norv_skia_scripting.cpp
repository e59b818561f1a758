/*
 * Runs script source against a scene and turns the outcome into the engine's result type. The
 * runJSX overloads lead to one path: work out the selection and time limit, make sure the handlers
 * and script assets are in place, run, then pack the result. During a run, svgscene calls back
 * into answerDialog and progress_on_main, which reach the window through the shared UI host. One
 * mutex guards the shared flags and is released before svgscene or a method of the UI host is
 * called.
 */
#include "scripting/library/norv_skia_scripting.h"

#include <future>
#include <mutex>

#include "util/bundle.h"
#include "util/defaults.h"
#include "util/main_queue.h"
#include "vectormodel/norv_skia_model.h"

namespace scripting {

namespace {

// Process-wide flags, as the entry points promise; touched on the main
// thread, guarded all the same (tests run scripts from several threads).
struct Flags {
  std::mutex mutex;
  // Set before the handlers are actually installed, so that of several first runs only one
  // installs them.
  bool dialog_installed = false;
  // Also set when a caller names the asset folder itself, which keeps the bundle lookup from
  // replacing it.
  bool asset_root_set = false;
  std::shared_ptr<NorvScriptUiHost> ui;
};

// Allocated once and not freed, so a script still running while the process exits finds a live
// mutex.
Flags& flags() {
  static Flags* f = new Flags;
  return *f;
}

// Hands out a shared copy: the host stays alive through an open alert even if setUiHost replaces
// it, and the lock is not held while the user thinks.
std::shared_ptr<NorvScriptUiHost> ui_host() {
  std::lock_guard lock(flags().mutex);
  return flags().ui;
}

// Valid UTF-8, else empty (a script's text is checked before it is shown).
bool valid_utf8(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t size = s.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char c = p[i];
    // The number of continuation bytes the lead byte calls for. A stray continuation byte, 0xC0,
    // 0xC1 and anything from 0xF5 up cannot start a character and are refused.
    std::size_t n = 0;
    if (c < 0x80) n = 0;
    else if (c >= 0xC2 && c < 0xE0) n = 1;
    else if (c >= 0xE0 && c < 0xF0) n = 2;
    else if (c >= 0xF0 && c < 0xF5) n = 3;
    else return false;
    // The last byte needed is at i + n, so a lone 0xC3 at the end (i = 0, n = 1, size 1) is
    // refused before anything past the end is read.
    if (n > 0 && i + n >= size) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// Text is not repaired: one bad byte empties the whole string.
std::string utf8_or_empty(const std::string& s) { return valid_utf8(s) ? s : std::string(); }

// Kind 0 shows a message with OK, kind 1 adds Cancel, and kind 2 adds a text field as well. Button
// 0 is OK, following the order of alert.buttons.
svgscene::DialogResponse ask_ui(const svgscene::DialogRequest& request) {
  svgscene::DialogResponse response;
  const std::shared_ptr<NorvScriptUiHost> ui = ui_host();
  NorvScriptAlert alert;
  const std::string message = utf8_or_empty(request.message);
  // Only the first line break splits: "Save?\nAll\nlayers" gives the message "Save?" and the
  // informative text "All\nlayers".
  if (const std::size_t lf = message.find('\n'); lf != std::string::npos) {
    alert.message = message.substr(0, lf);
    alert.informative = message.substr(lf + 1);
  } else {
    alert.message = message;
  }
  alert.buttons = {"OK"};
  if (request.kind == 1 || request.kind == 2) alert.buttons.push_back("Cancel");
  if (request.kind == 2) {
    alert.has_field = true;
    alert.field_text = utf8_or_empty(request.default_text);
  }
  // Starts as the default text, so pressing OK without typing returns the default.
  std::string field = alert.field_text;
  // Without a window, an alert counts as read and a question as declined.
  const int button = ui ? ui->runModalAlert(alert, field) : (request.kind == 0 ? 0 : 1);
  // A plain message counts as accepted whichever way it was closed.
  if (request.kind == 0) {
    response.accepted = true;
  } else if (request.kind == 1) {
    response.accepted = button == 0;
  } else if (button == 0) {
    // Only an accepted prompt carries text; a declined one leaves the response as it was
    // constructed.
    response.accepted = true;
    response.has_text = true;
    response.text = utf8_or_empty(field);
  }
  return response;
}

// The final call closes the progress display and its return value is false. Earlier calls pass the
// host's own answer back to the run.
bool progress_on_main(double elapsed, bool finished) {
  std::shared_ptr<kb::MainQueue> q = kb::MainQueue::current();
  if (!q || !q->isMainThread()) return false;  // a run off the main thread keeps only its limit
  const std::shared_ptr<NorvScriptUiHost> ui = ui_host();
  if (!ui) return false;
  if (finished) {
    ui->endScriptProgress();
    return false;
  }
  return ui->scriptProgress(elapsed);
}

engine::NorvSkiaScriptResult pack(const svgscene::JsxResult& r) {
  engine::NorvSkiaScriptResult out;
  out.ok = r.ok;
  out.output = utf8_or_empty(r.output);
  out.value = utf8_or_empty(r.value);
  // Assigned only when there is an error, so a run without one leaves the field untouched.
  if (!r.error.empty()) out.errorMessage = utf8_or_empty(r.error);
  out.committed = r.committed;
  out.changes = r.changes;
  // Only bytes that fail the check bring in the fallback label; an empty label passes and stays
  // empty.
  out.label = valid_utf8(r.label) ? r.label : std::string("Run script");
  return out;
}

}  // namespace

// With no main queue, the question is asked on the calling thread. Otherwise the main thread must
// keep serving its queue while a script runs elsewhere: if it waited for that script, neither
// could go on.
svgscene::DialogResponse NorvSkiaScripting::answerDialog(const svgscene::DialogRequest& request) {
  std::shared_ptr<kb::MainQueue> q = kb::MainQueue::current();
  if (!q || q->isMainThread()) return ask_ui(request);
  // Off the main thread: the alert is shown there and this thread waits.
  std::promise<svgscene::DialogResponse> answer;
  std::future<svgscene::DialogResponse> done = answer.get_future();
  // The promise can be captured by reference because get() below holds this frame until the answer
  // is set. The request is copied into the task.
  q->post([&answer, request] { answer.set_value(ask_ui(request)); });
  return done.get();
}

// An alert already open keeps the host it started with. A null host makes later dialogs take their
// windowless answers.
void NorvSkiaScripting::setUiHost(std::shared_ptr<NorvScriptUiHost> host) {
  std::lock_guard lock(flags().mutex);
  flags().ui = std::move(host);
}

void NorvSkiaScripting::setAssetRootWithIllustratorDir(const std::optional<std::string>& dir,
                                                       const std::optional<std::string>& shimPath) {
  // The paths are handed over before the flag is set, so a thread that sees the flag finds the
  // assets in place. A missing path is passed as an empty string.
  svgscene::set_scripting_assets(dir ? utf8_or_empty(*dir) : std::string(),
                                 shimPath ? utf8_or_empty(*shimPath) : std::string());
  std::lock_guard lock(flags().mutex);
  flags().asset_root_set = true;
}

// Called before each run and cheap once both flags are set. The handlers are installed even if the
// assets are not found, and later runs then repeat only the asset search.
void NorvSkiaScripting::ensureBundleAssets() {
  bool install = false;
  {
    std::lock_guard lock(flags().mutex);
    if (!flags().dialog_installed) {
      flags().dialog_installed = true;
      install = true;
    }
    if (!install && flags().asset_root_set) return;
  }
  if (install) {
    svgscene::set_dialog_handler(&NorvSkiaScripting::answerDialog);
    svgscene::set_progress_handler(&progress_on_main);
  }
  {
    std::lock_guard lock(flags().mutex);
    // The run that installs the handlers skips the early return above, so a folder set by a caller
    // beforehand is noticed here.
    if (flags().asset_root_set) return;
  }
  const std::optional<std::string> resources = kb::Bundle::resourcesPath();
  const std::optional<std::string> shim = kb::Bundle::pathForResource("scripting_dom", "js");
  if (!resources || !shim) return;  // tried again on the next run
  std::string folder = *resources;
  // Avoids a doubled separator: both "/res" and "/res/" give "/res/pallum/jsadd/illustrator/".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += "pallum/jsadd/illustrator";
  folder += "/";
  setAssetRootWithIllustratorDir(folder, shim);
}

// Expects the handlers and assets to be set up already, as runJSX does before calling it. An
// absent selection and an empty one look the same to the script, and so do an absent layer and an
// empty layer name.
engine::NorvSkiaScriptResult NorvSkiaScripting::runOnScene(
    svgscene::Scene& scene, const std::string& source, const std::optional<std::vector<std::uint64_t>>& selectionNodeIds,
    const std::optional<std::string>& currentLayer, const Log& log, const svgscene::RunOptions& options) {
  std::function<void(const std::string&)> host_log;
  // An empty log leaves host_log empty too, rather than wrapping a function that would throw when
  // called.
  if (log)
    host_log = [log](const std::string& line) { log(utf8_or_empty(line)); };
  std::vector<std::uint64_t> ids;
  if (selectionNodeIds) {
    ids.reserve(selectionNodeIds->size());
    ids.insert(ids.end(), selectionNodeIds->begin(), selectionNodeIds->end());
  }
  const svgscene::JsxResult r =
      svgscene::run_jsx(source, scene, std::move(host_log), ids, currentLayer.value_or(std::string()), options);
  return pack(r);
}

std::optional<engine::NorvSkiaScriptResult> NorvSkiaScripting::runJSX(
    const std::string& source, svgscene::Scene* scene, const std::optional<std::vector<std::uint64_t>>& selectionNodeIds,
    const std::optional<std::string>& currentLayer, const Log& log, const svgscene::RunOptions& options) {
  // No value means that nothing was run; a script that ran and failed still gives a result, with
  // its error inside.
  if (!scene) return std::nullopt;
  ensureBundleAssets();
  return runOnScene(*scene, source, selectionNodeIds, currentLayer, log, options);
}

std::optional<engine::NorvSkiaScriptResult> NorvSkiaScripting::runJSX(const std::string& source,
                                                                      vectormodel::NorvSkiaModel* model,
                                                                      const std::vector<std::string>& selectionNids,
                                                                      const Log& log,
                                                                      const svgscene::RunOptions& options) {
  // Checked before the node lookup, so a model without a scene gives no value, like a null scene.
  if (!model || !model->masterSceneOpaquePtr()) return std::nullopt;
  std::optional<std::vector<std::uint64_t>> ids;
  if (!selectionNids.empty()) {
    const auto found = model->masterNodeIdsForNids(selectionNids);
    ids.emplace(found.begin(), found.end());
  }
  return runJSX(source, model->masterSceneOpaquePtr(), ids, model->masterCurrentLayerName(), log, options);
}

// The stored user setting is read at each run, so a change applies from the next script on. A
// missing, zero or negative value leaves the default, and the setting has no effect on the other
// two origins.
double NorvSkiaScripting::timeLimitFor(engine::NorvScriptOrigin origin) const {
  if (origin == engine::NorvScriptOrigin::service) return service_limit_;
  if (origin == engine::NorvScriptOrigin::external) return kExternalScriptTimeLimitSeconds;
  double limit = kDefaultUserScriptTimeLimitSeconds;
  if (auto d = kb::Defaults::standard())
    if (auto v = d->doubleValue(kUserScriptTimeLimitKey); v && *v > 0) limit = *v;
  return limit;
}

std::optional<engine::NorvSkiaScriptResult> NorvSkiaScripting::runJSX(const std::string& script,
                                                                      vectormodel::NorvSkiaModel& model,
                                                                      const std::vector<std::string>& selectionNids,
                                                                      engine::NorvScriptOrigin origin) {
  svgscene::RunOptions options;
  options.time_limit_seconds = timeLimitFor(origin);
  // True for external scripts as well as service ones; only the user's own runs go without it.
  options.service = origin != engine::NorvScriptOrigin::user;
  return runJSX(script, &model, selectionNids, {}, options);
}

// Without a model there is no selection or current layer to pass, so the script starts with
// neither.
std::optional<engine::NorvSkiaScriptResult> NorvSkiaScripting::runJSX(const std::string& script,
                                                                      svgscene::Scene& scene,
                                                                      engine::NorvScriptOrigin origin) {
  svgscene::RunOptions options;
  options.time_limit_seconds = timeLimitFor(origin);
  options.service = origin != engine::NorvScriptOrigin::user;
  return runJSX(script, &scene, std::nullopt, std::nullopt, {}, options);
}

}  // namespace scripting
