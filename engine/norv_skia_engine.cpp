/*
 * Keeps the native document model loaded, runs the shared steps that follow an edit, and
 * serializes the document for saving. After a command has changed native_model, commitAndSync or
 * one of the mirror calls leads to afterCommit, which passes the undo cursor to the document
 * manager and the selection to the panels. When the model has no master, recoverMasterIfMissing
 * tries to rebuild one from the text that lastKnownDocumentSVG supplies.
 */
#include "engine/norv_skia_engine.h"

#include "engine/debug_log.h"
#include "engine/error_report.h"
#include "scene/structure/align.h"
#include "util/klogger.h"
#include "util/main_queue.h"
#include "util/string_ext.h"

namespace engine {

namespace {
// Promises the user an unchanged file, so it fits only a path that hands no text to the caller.
constexpr const char* kSerializeFailed =
    "The document could not be serialized, so nothing was written \xE2\x80\x94 the file on disk is unchanged.";

// Character count of UTF-8 text (what the messages call its size).
std::size_t char_count(const std::string& s) {
  // Counts the bytes that do not have the continuation form 10xxxxxx: "é" is C3 A9, of which only
  // C3 counts, giving 1.
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool on_main_thread() { return kb::MainQueue::current()->isMainThread(); }
}  // namespace

// The pointer is const, so boot and recovery load into this same model and views sharing it need
// no new pointer.
NorvSkiaEngine::NorvSkiaEngine() : native_model(std::make_shared<vectormodel::NorvSkiaModel>()) {}
NorvSkiaEngine::~NorvSkiaEngine() = default;

// ---------------------------------------------------------------------------
// Recovery and the commit sequence
// ---------------------------------------------------------------------------

bool NorvSkiaEngine::recoverMasterIfMissing() {
  if (native_model->hasMaster()) return true;
  if (!lastKnownDocumentSVG) return false;
  std::optional<std::string> text = lastKnownDocumentSVG();
  if (!text || text->empty()) return false;
  // Counted here because the text is moved into the model on the next line, while both messages
  // below still need its size.
  const std::size_t n = char_count(*text);
  if (native_model->loadMasterSVG(std::move(text))) {
    native_model->masterSeedUnmarkedNids();
    ALog().xwarning("NorvSkiaEngine: master was missing \xE2\x80\x94 rebuilt from the last known document bytes (" +
                    std::to_string(n) + " chars)");
    if (onMasterReloaded) onMasterReloaded();
    return true;
  }
  reportError("native master recovery failed (loadMaster returned NO, " + std::to_string(n) + " bytes)", "NorvSkiaEngine.recoverMasterIfMissing", "native-save");
  return false;
}

bool NorvSkiaEngine::haveMasterAfterRecovery() { return native_model->hasMaster() || recoverMasterIfMissing(); }

Keys NorvSkiaEngine::selectionForEdit() {
  if (!haveMasterAfterRecovery()) return {};
  return native_model->masterSelectionNids();
}

// Without a master there is no after-commit work, but the completion still runs, so a waiting
// caller is not left hanging.
void NorvSkiaEngine::commitAndSync(const std::string& tag, Done done) {
  if (native_model->hasMaster()) afterCommit(tag);
  if (done) done();
}

void NorvSkiaEngine::syncWebMirrorAfterCommit(const Keys& /*nids*/, Done done) {
  // No web editor is attached to a native document, so there is nothing to
  // mirror: only the after-commit sequence runs.
  afterCommit("commit");
  if (done) done();
}

void NorvSkiaEngine::syncWebMirrorDocumentOnly(Done done) {
  afterCommit("commit");
  if (done) done();
}

void NorvSkiaEngine::afterCommit(const std::string& tag) {
  std::string label = native_model->undoLabel();
  if (label.empty()) label = "(unlabelled)";
  // Read once, before the document manager is called, so the log and the panel report describe the
  // same selection even if those calls change it.
  const Keys selection = native_model->masterSelectionNids();
  norv_debug_log(tag, label + " step=" + std::to_string(native_model->undoCursor()) +
                          " sel=" + std::to_string(selection.size()));
  // The locked pointer keeps the manager alive through these calls. Without a manager they are
  // skipped, and the panel report below still goes out.
  if (auto dm = gui_delegatex()) {
    dm->undo_stack_changed(native_model->undoCursor());
    dm->refresh_links_and_layers();
    // An editor that is not ready yet must not mark the document as edited.
    if (dm->editor_is_ready()) dm->mark_document_edited();
  }
  fetchSelectedPanel(selection);
}

// ---------------------------------------------------------------------------
// Boot and save
// ---------------------------------------------------------------------------

void NorvSkiaEngine::bootMaster(const std::string& svg) {
  const std::size_t n = char_count(svg);
  if (native_model->loadMasterSVG(svg)) {
    norv_debug_log("doc", "master loaded (" + std::to_string(n) + " chars)");
  } else {
    reportError("native document parse failed (loadMaster returned NO, " + std::to_string(n) + " bytes)",
                "NorvSkiaEngine.bootMaster", "native-parse");
  }
  native_model->masterSeedUnmarkedNids();
}

// Tries the master first, rebuilding a missing one, then the last known text, and finally answers
// none. Using the last known text directly is reported as an error, since it may lack recent
// edits. Each branch returns right after answering, which keeps the completion to one call.
void NorvSkiaEngine::js_get_svg_string_a(TextAnswer done) {
  auto answer = [&](const std::optional<std::string>& v) {
    if (done) done(v);
  };
  if (native_model->hasMaster()) {
    if (auto text = native_model->serializeMasterForSave()) return answer(text);
  } else if (recoverMasterIfMissing()) {
    if (auto text = native_model->serializeMasterForSave()) return answer(text);
  }
  ALog().xwarning("NorvSkiaEngine.get_svg_string: no master model, using webview bytes");
  const std::string has = native_model->hasMaster() ? "true" : "false";
  if (lastKnownDocumentSVG) {
    if (auto text = lastKnownDocumentSVG(); text && !text->empty()) {
      reportError("native save fell back to the last known document bytes (hasMaster=" + has + ", " +
                      std::to_string(char_count(*text)) + " chars)",
                  "NorvSkiaEngine.js_get_svg_string_a", "native-save");
      return answer(text);
    }
  }
  reportError("native save failed (serializeMasterForSave nil, no webview fallback; hasMaster=" + has + ")",
              "NorvSkiaEngine.js_get_svg_string_a", "native-save");
  answer(std::nullopt);
}

void NorvSkiaEngine::js_get_svg_string_block(
    const std::function<void(std::optional<std::string>, std::optional<KBGenericError>)>& done) {
  // Recovery loads the model and runs onMasterReloaded, so it is attempted on the main thread
  // only. On another thread a missing master goes straight to the error below.
  if (!native_model->hasMaster() && on_main_thread()) recoverMasterIfMissing();
  // Empty text counts as a failure here, so a save cannot replace the file with nothing. The
  // completion gets either text or an error, not both.
  if (native_model->hasMaster())
    if (auto text = native_model->serializeMasterForSave(); text && !text->empty()) return done(std::move(text), {});
  // A save never falls back to the text the document was opened with: that
  // would report success while throwing away every edit since.
  const std::string has = native_model->hasMaster() ? "true" : "false";
  reportError("native save failed (block path: no master bytes, no webview fallback; hasMaster=" + has + ")",
              "NorvSkiaEngine.js_get_svg_string_block", "native-save");
  done(std::nullopt, KBGenericError::errorWithMessage(kb_localized(kSerializeFailed, {}, {}, {}, "native save failure")));
}

// Has no native counterpart: it reports the dead path and still answers none, so callers waiting
// for the completion can go on.
void NorvSkiaEngine::js_init_probe_a(TextAnswer done) {
  reportDeadPath("skia:js_init_probe_a()");
  if (done) done(std::nullopt);
}

void NorvSkiaEngine::js_zoom_fit_a(TextAnswer done) {
  reportDeadPath("skia:js_zoom_fit_a()");
  if (done) done(std::nullopt);
}

void NorvSkiaEngine::js_update_preferences_a(TextAnswer done) {
  // Sent on every preferences change: an ordinary action, not a fault.
  reportDeadPathIfDiagnostics("skia:js_update_preferences_a()");
  if (done) done(std::nullopt);
}

}  // namespace engine
