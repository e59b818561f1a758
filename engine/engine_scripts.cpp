// Script runs on the window's document (the Scripts palette, the AI
// assistant) and the Align palette's alignment to the page.
#include "engine/debug_log.h"
#include "engine/norv_skia_engine.h"

namespace engine {

namespace {

constexpr const char* kNoPathsOverlay = "This document has no paths overlay for scripts to draw on.";
constexpr const char* kNoWebview = "no webview";

NorvScriptResult script_answer(const NorvSkiaScriptResult& r) {
  NorvScriptResult out;
  out.ok = r.ok;
  out.output = r.output;
  if (r.errorMessage && !r.errorMessage->empty()) out.error = r.errorMessage;
  if (!r.value.empty()) out.value = r.value;
  return out;
}

NorvScriptResult script_failure(const char* message) {
  NorvScriptResult out;
  out.error = message;
  return out;
}

void log_script_run(const NorvSkiaScriptResult& r, const char* success) {
  if (r.ok)
    norv_debug_log("script", std::string(success) + (r.committed ? "yes" : "no") + ")");
  else
    norv_debug_log("ERROR", "script run failed: " + r.errorMessage.value_or("unknown error"));
}

}  // namespace

void NorvSkiaEngine::js_run_jsx_a(const std::string& script, NorvScriptOrigin origin,
                                  std::function<void(NorvScriptResult)> done) {
  auto answer = [&](NorvScriptResult r) {
    if (done) done(std::move(r));
  };
  // A window showing a photo document runs scripts on its paths overlay and
  // never on the master, even when there is one.
  if (auto dm = gui_delegatex())
    if (std::shared_ptr<NorvPhotoPathsPort> photo = dm->photo_paths_model(); photo && photo->hasDocument()) {
      svgscene::Scene* paths = photo->pathsSceneOpaquePtr();
      std::optional<NorvSkiaScriptResult> r;
      if (paths && script_host) r = script_host->runJSX(script, *paths, origin);
      if (!r) {
        norv_debug_log("ERROR", std::string("script run failed: ") + kNoPathsOverlay);
        return answer(script_failure(kNoPathsOverlay));
      }
      // The paths scene belongs to the photo model, which commits it.
      log_script_run(*r, "run ok on paths scene (committed=");
      return answer(script_answer(*r));
    }
  if (!haveMasterAfterRecovery()) return answer(script_failure(kNoWebview));
  const Keys sel = native_model->masterSelectionNids();
  std::optional<NorvSkiaScriptResult> r;
  if (script_host) r = script_host->runJSX(script, *native_model, sel, origin);
  if (!r) return answer(script_failure(kNoWebview));
  log_script_run(*r, "run ok (committed=");
  if (r->committed) commitAndSync("commit");
  answer(script_answer(*r));
}

void NorvSkiaEngine::js_align_page_a(const std::string& code, Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty() && native_model->masterAlign(sel, code, std::string("page"))) syncWebMirrorAfterCommit(sel);
  if (done) done();
}

}  // namespace engine
