// The document manager's side of the window chrome: the zoom the status row
// types, the scroll state the scrollbars show and set, the rulers' zero
// point and visibility, and guides dragged out of the rulers.
#include <algorithm>

#include "canvas/norv_skia_view.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/view_prefs.h"
#include "engine/lm_settings.h"

namespace docmanager {

// Keeps the zoom, scroll and ruler values shown around the canvas in step with the canvas and the
// model. Zoom and pan are pushed to the canvas, and the scroll state is then recomputed from the
// canvas's own camera, so set_zoom must set the canvas before it refreshes. The ruler origin lives
// in the engine's model and is copied to the rulers, while their visibility comes from the shared
// preferences.
void NorvDocManager::set_zoom(float percent) {
  task([percent](NorvDocManager& m) {
    if (auto c = m.canvas()) c->setZoomPercent(percent);
    m.current_zoom = percent;
    m.svg_bottom_panel_sui_vm.svg_zoom.set(percent);
    m.refresh_workarea_scroll();
    m.sync_window_titles();
  });
}

void NorvDocManager::fit_page() {
  if (auto c = canvas()) c->fitPage();
}

std::optional<NorvWorkareaScroll> NorvDocManager::workarea_scroll() const {
  auto c = canvas();
  if (!c) return std::nullopt;
  double z = 0, ox = 0, oy = 0;
  // Without a canvas, or when it cannot report its camera, the scroll state is nullopt and not a
  // made-up zero position.
  if (!c->rulerZoom(&z, &ox, &oy)) return std::nullopt;
  const auto [cw, ch] = svg_bottom_panel_sui_vm.svg_canvas_size.get();
  return view_prefs::workarea_scroll(cw, ch, z, ox, oy, c->boundsWidth(), c->boundsHeight());
}

void NorvDocManager::refresh_workarea_scroll() { svg_bottom_panel_sui_vm.svg_workarea_scroll.set(workarea_scroll()); }

void NorvDocManager::scroll_workarea_to(const NorvWorkareaScroll& from, double x, double y) {
  auto c = canvas();
  if (!c) return;
  if (auto pan = view_prefs::workarea_pan(from, x, y)) c->panByViewDelta({pan->first, pan->second});
}

std::pair<double, double> NorvDocManager::ruler_origin() const {
  if (!engine_ || !engine_->native_model) return {0, 0};
  const svgscene::Point p = engine_->native_model->masterRulerOrigin();
  return {p.x, p.y};
}

void NorvDocManager::set_ruler_origin(double x, double y) {
  if (engine_master != NorvRenderMaster::skia || !engine_ || !engine_->native_model) return;
  const bool changed = engine_->native_model->masterSetRulerOrigin(x, y);
  sync_ruler_origin();
  // The rulers are synced either way, but a commit is queued only when the model reports a change,
  // so setting the same origin again commits nothing.
  if (changed) engine_task([](engine::NorvSkiaEngine& e) { e.commitAndSync("commit"); });
}

void NorvDocManager::sync_ruler_origin() { rulers.origin.setIfChanged(ruler_origin()); }

void NorvDocManager::create_guide(const std::string& orientation, double coord) {
  task([orientation, coord](NorvDocManager& m) {
    // Checked inside the task, because the engine may have changed between queuing and running.
    if (m.engine_master != NorvRenderMaster::skia || !m.engine_) return;
    m.engine_->js_add_guide_a(orientation, coord);
  });
}

void NorvDocManager::apply_rulers_preference() {
  rulers.visible.setIfChanged(LmPrefUIObj::shared().settings.view_rulers);
}

}  // namespace docmanager
