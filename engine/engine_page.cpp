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
  if (!native_model->hasMaster()) return std::nullopt;
  // Recorded outside the history, so no commit marks the document; it
  // changed all the same and must not close without asking.
  if (native_model->masterSetColorMode(mode))
    if (auto m = gui_delegatex()) m->mark_document_edited();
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
