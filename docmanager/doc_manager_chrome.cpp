// The document manager's side of the window chrome: the zoom the status row
// types, the scroll state the scrollbars show and set, the rulers' zero
// point and visibility, and guides dragged out of the rulers.
#include <algorithm>

#include "canvas/norv_skia_view.h"
#include "docmanager/norv_doc_manager.h"
#include "engine/lm_settings.h"

namespace docmanager {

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
  if (!c->rulerZoom(&z, &ox, &oy) || !(z > 0)) return std::nullopt;
  const auto [cw, ch] = svg_bottom_panel_sui_vm.svg_canvas_size.get();
  const double vw = c->boundsWidth(), vh = c->boundsHeight();
  if (!(cw > 0) || !(ch > 0) || !(vw > 0) || !(vh > 0)) return std::nullopt;
  NorvWorkareaScroll s;
  s.content_w = std::max(cw * z, vw);
  s.content_h = std::max(ch * z, vh);
  s.scroll_x = (s.content_w - cw * z) * 0.5 - ox;
  s.scroll_y = (s.content_h - ch * z) * 0.5 - oy;
  s.view_w = vw;
  s.view_h = vh;
  return s;
}

void NorvDocManager::refresh_workarea_scroll() { svg_bottom_panel_sui_vm.svg_workarea_scroll.set(workarea_scroll()); }

void NorvDocManager::scroll_workarea_to(const NorvWorkareaScroll& from, double x, double y) {
  auto c = canvas();
  if (!c) return;
  x = std::clamp(x, 0.0, std::max(0.0, from.content_w - from.view_w));
  y = std::clamp(y, 0.0, std::max(0.0, from.content_h - from.view_h));
  if (x == from.scroll_x && y == from.scroll_y) return;
  c->panByViewDelta({-(x - from.scroll_x), -(y - from.scroll_y)});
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
  if (changed) engine_task([](engine::NorvSkiaEngine& e) { e.commitAndSync("commit"); });
}

void NorvDocManager::sync_ruler_origin() { rulers.origin.setIfChanged(ruler_origin()); }

void NorvDocManager::create_guide(const std::string& orientation, double coord) {
  task([orientation, coord](NorvDocManager& m) {
    if (m.engine_master != NorvRenderMaster::skia || !m.engine_) return;
    m.engine_->js_add_guide_a(orientation, coord);
  });
}

void NorvDocManager::apply_rulers_preference() {
  rulers.visible.setIfChanged(LmPrefUIObj::shared().settings.view_rulers);
}

}  // namespace docmanager
