// Small links between palettes, dialogs and the canvas: the type-on-path
// options of the selection, the spray and eraser widths kept in the user
// defaults, the selected anchor of the path being edited, and the live
// preview of a move.
#include <algorithm>

#include "engine/norv_skia_engine.h"
#include "util/defaults.h"

namespace engine {

namespace {

// Below 1 removes the key (it then reads back as 0); the value read back.
double store_brush_width(const char* key, std::int64_t width) {
  if (auto d = kb::Defaults::standard()) {
    if (width < 1)
      (void)d->remove(key);
    else
      (void)d->setDouble(key, static_cast<double>(width));
  }
  return stored_brush_width(key);
}

}  // namespace

void NorvSkiaEngine::js_text_on_path_options_a(std::function<void(std::optional<Dict>)> done) {
  std::optional<Dict> options;
  if (haveMasterAfterRecovery()) options = native_model->masterTextOnPathOptions(native_model->masterSelectionNids());
  if (done) done(std::move(options));
}

void NorvSkiaEngine::js_set_text_on_path_options_a(const Dict& options, std::function<void(bool)> done) {
  bool ok = false;
  const Keys sel = selectionForEdit();
  if (!sel.empty() && native_model->masterSetTextOnPathOptions(sel, options)) {
    syncWebMirrorAfterCommit(sel);
    ok = true;
  }
  if (done) done(ok);
}

void NorvSkiaEngine::js_set_spray_params_a(std::int64_t width, Done done) {
  const double w = store_brush_width("NorvSpraySize", width);
  if (onBrushWidthChanged) onBrushWidthChanged(true, w);
  if (done) done();
}

void NorvSkiaEngine::js_set_eraser_params_a(std::int64_t width, Done done) {
  const double w = store_brush_width("NorvEraserSize", width);
  if (onBrushWidthChanged) onBrushWidthChanged(false, w);
  if (done) done();
}

void NorvSkiaEngine::js_set_selected_anchor_xy_a(double x, double y, Done done) {
  if (pathEditSetAnchorXY) (void)pathEditSetAnchorXY(x, y);
  if (done) done();
}

void NorvSkiaEngine::js_selected_anchor_info_a(
    std::function<void(std::int64_t count, double x, double y)> done) {
  std::tuple<std::int64_t, double, double> info{0, 0, 0};
  if (pathEditAnchorInfo) info = pathEditAnchorInfo();
  if (done) done(std::get<0>(info), std::get<1>(info), std::get<2>(info));
}

void NorvSkiaEngine::js_preview_move_a(double dx, double dy, Done done) {
  // Anchor points selected in path editing move themselves: no object
  // preview then.
  if (pathEditSelectedCount && pathEditSelectedCount() > 0)
    native_model->masterTransformClearPreview();
  else
    native_model->masterMovePreview(native_model->masterSelectionNids(), dx, dy);
  if (onTransformPreviewRepaint) onTransformPreviewRepaint();
  if (done) done();
}

void NorvSkiaEngine::js_clear_preview_transform_a(Done done) {
  native_model->masterTransformClearPreview();
  if (onTransformPreviewRepaint) onTransformPreviewRepaint();
  if (done) done();
}

}  // namespace engine
