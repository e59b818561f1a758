/*
 * Reads the selection's opacity and writes it back through the document's panel protocol. A slider
 * calls beginDrag, drag and endDrag in that order, with the undo group open in between; setOpacity
 * writes a single committed value.
 */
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
  // No value stands for a mixed selection, while a missing panel or opacity reads as 100.
  if (panel->opacity_mixed) return std::nullopt;
  return panel->opacity.value_or(100.0);
}

namespace {

// The document's panel protocol (its engine, made on first use).
std::shared_ptr<engine::SVGInfoPanelVMProtocol> panel_of(docmanager::NorvDocManager& d) {
  // Has to come before the lock: the delegate is held weakly and needs the engine to exist.
  d.current_skia_engine();
  return d.svg_info_panel_sui_vm.svg_info_delegatex.lock();
}

}  // namespace

void NorvTransparencyModel::beginDrag() {
  auto* d = doc();
  // A repeated begin is ignored, so one gesture opens one undo group.
  if (!d || dragging_) return;
  dragging_ = true;
  if (auto p = panel_of(*d)) p->begin_undo("opacity");
}

void NorvTransparencyModel::drag(double percent) {
  auto* d = doc();
  if (!d) return;
  // Kept for endDrag, which takes no value; 130 is stored as 100.
  last_ = std::clamp(percent, 0.0, 100.0);
  // Inside the gesture the value waits for its end: one step for the drag.
  if (auto p = panel_of(*d)) p->change_attribute("opacity", last_, false);
}

void NorvTransparencyModel::endDrag() {
  if (!dragging_) return;
  // Cleared before the document is looked up, so a document closed mid-drag does not block the
  // next gesture.
  dragging_ = false;
  auto* d = doc();
  if (!d) return;
  if (auto p = panel_of(*d)) {
    p->change_attribute("opacity", last_, true);
    p->end_undo();
  }
}

void NorvTransparencyModel::setOpacity(double percent) {
  auto* d = doc();
  if (!d) return;
  if (auto p = panel_of(*d)) p->change_attribute("opacity", std::clamp(percent, 0.0, 100.0), true);
}

}  // namespace ui
