// Stacking order, step-wise reordering, align and distribute: one master
// command each on the selection, committed only when the document changed.
#include "engine/norv_skia_engine.h"

namespace engine {

namespace {

void arrange_done(const Done& done) {
  if (done) done();
}

}  // namespace

void NorvSkiaEngine::js_z_order_a(const std::string& op, Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty() && native_model->masterZOrder(sel, op)) syncWebMirrorAfterCommit(sel);
  arrange_done(done);
}

void NorvSkiaEngine::js_reorder_a(const std::string& direction, std::int64_t steps, Done done) {
  const Keys sel = selectionForEdit();
  // Only the exact word moves towards the front; "up" moves back.
  if (!sel.empty() && native_model->masterReorder(sel, direction == "Up", steps)) syncWebMirrorAfterCommit(sel);
  arrange_done(done);
}

void NorvSkiaEngine::js_reorder_element_a(const std::string& elementId, const std::string& direction,
                                          std::int64_t steps, Flag done) {
  bool moved = false;
  if (!elementId.empty() && steps > 0 && haveMasterAfterRecovery() &&
      native_model->masterReorderElementId(elementId, direction == "Up", steps)) {
    syncWebMirrorDocumentOnly();
    moved = true;
  }
  if (done) done(moved);
}

void NorvSkiaEngine::js_align_element_a(const std::string& code, Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty() && native_model->masterAlign(sel, code, std::string("selected"))) syncWebMirrorAfterCommit(sel);
  arrange_done(done);
}

void NorvSkiaEngine::js_distribute_a(const std::string& type, Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty() && native_model->masterDistribute(sel, type)) syncWebMirrorAfterCommit(sel);
  arrange_done(done);
}

}  // namespace engine
