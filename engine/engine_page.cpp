// The document's page and colour mode.
#include "engine/norv_skia_engine.h"

namespace engine {

std::optional<std::string> NorvSkiaEngine::pageToSelection() {
  if (!haveMasterAfterRecovery()) return std::nullopt;
  std::optional<std::string> page = native_model->masterPageToSelection(native_model->masterSelectionNids());
  if (!page) return std::nullopt;
  commitAndSync("commit");
  return page;
}

std::optional<std::string> NorvSkiaEngine::setDocumentColorMode(const std::string& mode) {
  // A real change is an edit like any other: one step the user can undo,
  // committed, so the document asks to be saved. Writing the mode it
  // already has changes nothing, so it records and marks nothing either.
  if (!haveMasterAfterRecovery()) return std::nullopt;
  // A document that stores no mode yet is asked for a change away from the
  // one it was opened in: record that one first, outside the history, so
  // that undoing the change gives it back rather than no mode at all.
  const std::string wanted = mode == "cmyk" ? "cmyk" : "rgb";
  if (!native_model->masterColorMode()) native_model->masterSetColorMode(wanted == "cmyk" ? "rgb" : "cmyk");
  if (native_model->masterChangeColorMode(wanted)) syncWebMirrorDocumentOnly();
  return std::nullopt;
}

void NorvSkiaEngine::js_set_resolution_a(double width, double height, Done done) {
  if (haveMasterAfterRecovery() && native_model->masterSetResolution(width, height)) {
    // Published only when the page took the size: a refused size must not
    // show in the status row or reach Document Setup.
    if (auto m = gui_delegatex()) m->set_canvas_size(width, height);
    commitAndSync("commit");
  }
  if (done) done();
}

}  // namespace engine
