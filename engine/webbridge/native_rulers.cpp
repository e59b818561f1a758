/*
 * Turns the geometry a page reports into ruler frames and runs the drag that creates a guide. The
 * frames are computed on demand from the one stored geometry, so they cannot disagree with it. A
 * press picks the ruler, moves update the preview, and the release either creates a guide or asks
 * for a dialog through the view model.
 */
#include "engine/webbridge/native_rulers.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace engine {

std::optional<NorvRulerGeom> NorvRulerGeom::fromDict(const nlohmann::json& dict) {
  if (!dict.is_object()) return std::nullopt;
  NorvRulerGeom g;
  const std::pair<const char*, double*> fields[] = {
      {"cx", &g.cx}, {"cy", &g.cy}, {"cw", &g.cw}, {"ch", &g.ch}, {"wx", &g.wx}, {"wy", &g.wy},
      {"ww", &g.ww}, {"wh", &g.wh}, {"contentX", &g.contentX}, {"contentY", &g.contentY}, {"zoom", &g.zoom}};
  // One missing or non-numeric key rejects the whole message, so a half-filled geometry never gets
  // out.
  for (const auto& [key, slot] : fields) {
    auto it = dict.find(key);
    if (it == dict.end() || !it->is_number()) return std::nullopt;
    *slot = it->get<double>();
  }
  return g;
}

void NorvNativeRulersContainerView::applyGeometry(const std::optional<NorvRulerGeom>& g) {
  if (g && g->zoom > 0 && g->ww > 0 && g->wh > 0) {
    current_ = g;
  } else {
    // Hiding also ends a running drag, so a later move or release does nothing. A new usable
    // geometry leaves the drag running.
    current_.reset();
    ghost_.reset();
    dragKind_.reset();
  }
}

NorvOverlayRect NorvNativeRulersContainerView::hRuler() const {
  if (!current_) return {};
  return {current_->wx, current_->wy, current_->ww, kRulerThickness};
}

NorvOverlayRect NorvNativeRulersContainerView::vRuler() const {
  if (!current_) return {};
  return {current_->wx - kRulerThickness, current_->wy, kRulerThickness, current_->wh};
}

// This square is also the top of the left ruler, so a press here starts a "v" drag.
NorvOverlayRect NorvNativeRulersContainerView::corner() const {
  if (!current_) return {};
  return {current_->wx - kRulerThickness, current_->wy, kRulerThickness, kRulerThickness};
}

NorvOverlayRect NorvNativeRulersContainerView::guideArea() const {
  if (!current_) return {};
  return {current_->wx, current_->wy + kRulerThickness, current_->ww, current_->wh - kRulerThickness};
}

// With cx 100, contentX 20 and wx 80, document zero lies 40 along the top ruler.
double NorvNativeRulersContainerView::hRulerBase() const {
  return current_ ? current_->cx + current_->contentX - current_->wx : 0;
}

double NorvNativeRulersContainerView::vRulerBase() const {
  return current_ ? current_->cy + current_->contentY - current_->wy : 0;
}

bool NorvNativeRulersContainerView::hitTest(double x, double y) const {
  return current_ && (hRuler().contains(x, y) || vRuler().contains(x, y));
}

bool NorvNativeRulersContainerView::mouseDown(double x, double y) {
  if (!current_) return false;
  if (hRuler().contains(x, y))
    dragKind_ = 'h';
  else if (vRuler().contains(x, y))
    dragKind_ = 'v';
  else
    return false;
  dragStartX_ = x;
  dragStartY_ = y;
  draggedOut_ = false;
  dragCancelled_ = false;
  ghost_.reset();
  return true;
}

void NorvNativeRulersContainerView::mouseDragged(double x, double y) {
  if (!dragKind_ || !current_ || dragCancelled_) return;
  const NorvOverlayRect area = guideArea();
  if (area.contains(x, y)) {
    draggedOut_ = true;
    ghost_ = *dragKind_ == 'h' ? NorvOverlayRect{area.x, y, area.w, 1} : NorvOverlayRect{x, area.y, 1, area.h};
  } else {
    ghost_.reset();
  }
}

void NorvNativeRulersContainerView::mouseUp(double x, double y) {
  if (!dragKind_) return;
  // The kind and the cancelled flag are copied before the reset, which must happen on every path
  // so that no drag outlives its release.
  const std::string kind(1, *dragKind_);
  dragKind_.reset();
  ghost_.reset();
  const bool cancelled = dragCancelled_;
  dragCancelled_ = false;
  if (cancelled || !current_) return;
  auto model = vm.lock();
  // draggedOut_ makes a pointer that left the ruler and came back count as a drag, not a click. A
  // drag released outside the guide area creates nothing.
  const bool moved = std::fabs(x - dragStartX_) > 3 || std::fabs(y - dragStartY_) > 3 || draggedOut_;
  if (moved) {
    if (model && model->onGuideCreateViewport && guideArea().contains(x, y)) model->onGuideCreateViewport(kind, x, y);
    return;
  }
  const NorvRulerGeom& g = *current_;
  // A click proposes the centre of the work area in document units: wy 0, wh 600, cy 100, contentY
  // 0 and zoom 2 give (300 - 100) / 2 = 100.
  double position = kind == "h" ? std::round((g.wy + g.wh / 2 - g.cy - g.contentY) / g.zoom)
                                : std::round((g.wx + g.ww / 2 - g.cx - g.contentX) / g.zoom);
  if (position < 0) position = 0;
  if (model && model->onGuideDialog) model->onGuideDialog("guide:new-" + kind, position);
}

bool NorvNativeRulersContainerView::keyDown(int keyCode) {
  if (!dragKind_ || keyCode != kEscapeKeyCode) return false;
  // dragKind_ stays set until the release, so mouseUp can swallow it without creating a guide or
  // opening the dialog.
  dragCancelled_ = true;
  ghost_.reset();
  return true;
}

}  // namespace engine
