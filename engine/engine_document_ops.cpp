// Hide, show, lock and unlock, paste in front or behind, and the two canvas
// hooks (rulers, deselect).
#include "engine/norv_skia_engine.h"

namespace engine {

namespace {

// Every operation here ends through this helper, early returns included, so a caller may pass an
// empty callback.
void document_done(const Done& done) {
  if (done) done();
}

}  // namespace

void NorvSkiaEngine::js_hide_selection_a(Done done) {
  const Keys sel = selectionForEdit();
  // The mirror is synced only when the model reports that it hid something; an empty selection or
  // a refusal changes nothing and still completes.
  if (!sel.empty() && native_model->masterHideSelection(sel)) syncWebMirrorAfterCommit(sel);
  document_done(done);
}

void NorvSkiaEngine::js_show_all_a(Done done) {
  // Showing everything is not tied to the selection, so only the document is synced and no ids are
  // passed along.
  if (haveMasterAfterRecovery() && native_model->masterShowAll()) syncWebMirrorDocumentOnly();
  document_done(done);
}

void NorvSkiaEngine::js_lock_selection_a(Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty() && native_model->masterLockSelection(sel)) syncWebMirrorAfterCommit(sel);
  document_done(done);
}

void NorvSkiaEngine::js_unlock_all_a(Done done) {
  // This takes the document-only sync for the same reason as js_show_all_a.
  if (haveMasterAfterRecovery() && native_model->masterUnlockAll()) syncWebMirrorDocumentOnly();
  document_done(done);
}

void NorvSkiaEngine::pasteInFrontOrBack(const std::string& place, Done done) {
  if (!haveMasterAfterRecovery()) return document_done(done);
  // An engine with its own pasteboard uses that one; the general pasteboard is the substitute when
  // none is set.
  std::optional<std::string> text = readSVGFromPasteboard(pasteboard ? *pasteboard : *Pasteboard::general());
  if (!text) return document_done(done);
  const Keys sel = native_model->masterSelectionNids();
  // The most recently selected object is the anchor; none pastes on top.
  std::optional<std::string> anchor;
  if (!sel.empty()) anchor = sel.back();
  // The label names the step. Any place other than "front" is labelled as the back variant, while
  // place itself reaches the model unchanged.
  const std::string label = place == "front" ? "Paste in Front" : "Paste in Back";
  const Keys ids = native_model->masterPasteSVG(*text, std::nullopt, place, anchor, std::nullopt, label);
  // No ids means that nothing was inserted, so there is nothing to commit.
  if (!ids.empty()) commitAndSync("commit");
  document_done(done);
}

void NorvSkiaEngine::js_set_native_rulers_a(bool visible, Done done) {
  if (onSetNativeRulers) onSetNativeRulers(visible);
  document_done(done);
}

void NorvSkiaEngine::js_deselect_all_a(Done done) {
  // Deselecting is done by handing the canvas hook an empty list. Without a hook the call only
  // completes.
  if (onApplySelectionNids) onApplySelectionNids({});
  document_done(done);
}

}  // namespace engine
