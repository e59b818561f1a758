// Stacking order, grouping, conversion to paths and guides from the
// selection: one master command each, then the after-commit sequence.
#include "engine/norv_skia_engine.h"

namespace engine {

namespace {

void structure_done(const Done& done) {
  if (done) done();
}

}  // namespace

void NorvSkiaEngine::js_z_order_a(const std::string& op, Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty() && native_model->masterZOrder(sel, op)) syncWebMirrorAfterCommit(sel);
  structure_done(done);
}

void NorvSkiaEngine::js_group_a(Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty()) {
    const Keys group = native_model->masterGroup(sel, std::nullopt);
    if (!group.empty()) syncWebMirrorAfterCommit(group);
  }
  structure_done(done);
}

void NorvSkiaEngine::js_ungroup_a(Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty()) {
    const Keys released = native_model->masterUngroup(sel);
    if (!released.empty()) syncWebMirrorAfterCommit(released);
  }
  structure_done(done);
}

void NorvSkiaEngine::js_convert_to_path_a(Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty()) {
    const Keys paths = native_model->masterConvertToPath(sel);
    if (!paths.empty()) syncWebMirrorAfterCommit(paths);
  }
  structure_done(done);
}

void NorvSkiaEngine::js_make_guides_a(Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty() && native_model->masterMakeGuidesFromSelection(sel) > 0) commitAndSync("commit");
  structure_done(done);
}

void NorvSkiaEngine::js_clear_guides_a(Done done) {
  if (recoverMasterIfMissing() && native_model->masterClearGuides()) commitAndSync("commit");
  structure_done(done);
}

}  // namespace engine
