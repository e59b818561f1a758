#include "ui/palettes/transparency_model.h"

#include <algorithm>

#include "docmanager/norv_doc_manager.h"
#include "engine/norv_skia_engine.h"

namespace ui {

NorvTransparencyModel::NorvTransparencyModel(ActiveDoc activeDoc) : active_doc_(std::move(activeDoc)) {}

docmanager::NorvDocManager* NorvTransparencyModel::doc() const {
  return active_doc_ ? active_doc_() : docmanager::PaletteRegistry::shared().activeDoc();
}

std::optional<double> NorvTransparencyModel::opacity() const {
  auto* d = doc();
  if (!d) return 100.0;
  const auto& panel = d->svg_info_panel_sui_vm.svg_panel.get();
  if (!panel) return 100.0;
  if (panel->opacity_mixed) return std::nullopt;
  return panel->opacity.value_or(100.0);
}

void NorvTransparencyModel::beginDrag() {
  auto* d = doc();
  if (!d || dragging_) return;
  dragging_ = true;
  d->current_skia_engine()->js_begin_undo_a("opacity");
}

void NorvTransparencyModel::drag(double percent) {
  auto* d = doc();
  if (!d) return;
  last_ = std::clamp(percent, 0.0, 100.0);
  // Inside the gesture the value waits for its end: one step for the drag.
  d->current_skia_engine()->setPanelAttribute("opacity", true, last_);
}

void NorvTransparencyModel::endDrag() {
  if (!dragging_) return;
  dragging_ = false;
  if (auto* d = doc()) d->current_skia_engine()->js_end_undo_a();
}

void NorvTransparencyModel::setOpacity(double percent) {
  auto* d = doc();
  if (!d) return;
  d->current_skia_engine()->setPanelAttribute("opacity", true, std::clamp(percent, 0.0, 100.0));
}

}  // namespace ui
