// The Transform dialog's two tasks: the live preview on the canvas and the
// commit of one labelled step, remembered for Transform Again.
#include "docmanager/norv_doc_manager.h"
#include "engine/labels.h"

namespace docmanager {

// The index counts only while an anchor is placed; -1 tells the transform calls that there is
// none.
std::int64_t NorvDocManager::reference_anchor() const {
  return svg_info_panel_sui_vm.reference_anchor_placed ? svg_info_panel_sui_vm.reference_anchor_index : -1;
}

void NorvDocManager::transform_preview_task(TransformValues values, std::int64_t anchor) {
  task([values = std::move(values), anchor](NorvDocManager& m) {
    if (m.engine_master != NorvRenderMaster::skia) return;
    std::shared_ptr<engine::NorvSkiaEngine> e = m.current_skia_engine();
    if (!e) return;
    vectormodel::NorvSkiaModel& model = *e->native_model;
    // Values without a kind mean there is nothing to preview, so the last preview is removed. Both
    // branches end in the repaint, which makes the removal visible as well.
    if (!values.kind) {
      model.masterTransformClearPreview();
    } else {
      // The selection is read when the task runs, not when it was queued.
      model.masterTransformPreview(model.masterSelectionNids(), values.kind, values.sx, values.sy, values.angle,
                                   values.axis, anchor);
    }
    if (e->onTransformPreviewRepaint) e->onTransformPreviewRepaint();
  });
}

void NorvDocManager::transform_commit_task(TransformValues values, std::int64_t anchor, bool copy) {
  task([values = std::move(values), anchor, copy](NorvDocManager& m) {
    if (m.engine_master != NorvRenderMaster::skia) return;
    std::shared_ptr<engine::NorvSkiaEngine> e = m.current_skia_engine();
    if (!e) return;
    vectormodel::NorvSkiaModel& model = *e->native_model;
    // The preview goes first, ahead of the early returns below, so it does not linger on the
    // canvas when there is no master or no selection.
    model.masterTransformClearPreview();
    if (e->onTransformPreviewRepaint) e->onTransformPreviewRepaint();
    const std::string label = engine::transformModeLabel(values.kind.value_or(""));
    if (!model.hasMaster() && !e->recoverMasterIfMissing()) return;
    const engine::Keys selection = model.masterSelectionNids();
    if (selection.empty()) return;
    const engine::Keys done = model.masterTransformCommit(selection, values.kind, values.sx, values.sy, values.angle,
                                                          values.axis, anchor, copy, label);
    // An empty result ends the task before the mirror is synced or last_transform is replaced, so
    // Transform Again keeps the previous step.
    if (done.empty()) return;
    e->syncWebMirrorAfterCommit(done);
    // Stores the values as given, with the anchor and copy choice, so that the same step can be
    // repeated; a missing kind is kept as an empty text.
    engine::NorvLastTransform t;
    t.kind = values.kind.value_or("");
    t.sx = values.sx;
    t.sy = values.sy;
    t.angle = values.angle;
    t.axis = values.axis;
    t.anchor = anchor;
    t.copy = copy;
    e->last_transform = t;
  });
}

}  // namespace docmanager
