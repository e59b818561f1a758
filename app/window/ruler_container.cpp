/*
 * Lays out the rulers around the canvas, feeds them the camera's scale and offset, and runs a
 * small drag state machine. mouseDown picks the kind of drag from the frame that was hit,
 * mouseDragged only moves the ghost, and mouseUp decides between a guide, a dialog request and a
 * new zero point. Results leave through callbacks: the rulers' own zero point changes only when
 * the owner calls setRulerOrigin.
 */
#include "app/window/ruler_container.h"

#include <cmath>

namespace {

// Turns position and size into edges: x 16 with width 100 becomes 16 to 116.
svgscene::Rect ruler_span(const NorvContainerRect& r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }

}  // namespace

NorvGPURulerContainerView::NorvGPURulerContainerView(std::shared_ptr<canvas::NorvSkiaView> view,
                                                     std::shared_ptr<kb::MainQueue> queue)
    : skiaView_(std::move(view)),
      hRuler_(0, 0, queue),
      vRuler_(0, 0, queue),
      corner_(0, 0, queue),
      ghost_(0, 0, queue),
      self_(std::make_shared<NorvGPURulerContainerView*>(this)) {
  hRuler_.setHorizontal(true);
  vRuler_.setHorizontal(false);
  corner_.setCornerOnly(true);
  std::weak_ptr<NorvGPURulerContainerView*> weak = self_;
  skiaView_->callbacks.onCameraChanged = [weak] {
    auto self = weak.lock();
    if (!self) return;
    (*self)->updateRulers();
    // The rulers are updated first, so a listener already finds them matching the new camera.
    if ((*self)->onCameraChanged) (*self)->onCameraChanged();
  };
  layoutRulers();
}

NorvGPURulerContainerView::~NorvGPURulerContainerView() {
  onGuideCreateContent = nullptr;
  onGuideDialog = nullptr;
  onRulerOriginSet = nullptr;
}

void NorvGPURulerContainerView::setFrameSize(double width, double height) {
  if (width == w_ && height == h_) return;
  w_ = width;
  h_ = height;
  layoutRulers();
}

void NorvGPURulerContainerView::setRulersVisible(bool visible) {
  if (visible == rulersVisible_) return;
  rulersVisible_ = visible;
  layoutRulers();
}

void NorvGPURulerContainerView::setRulerOrigin(svgscene::Point origin) {
  if (origin == rulerOrigin_) return;
  rulerOrigin_ = origin;
  updateRulers();
}

NorvContainerRect NorvGPURulerContainerView::guideArea() const {
  if (!rulersVisible_) return {0, 0, w_, h_};
  const double t = kRulerThickness;
  // Clamped at zero, so a container narrower than the 16 point ruler gets an empty area, not a
  // negative one.
  return {t, t, std::max(w_ - t, 0.0), std::max(h_ - t, 0.0)};
}

void NorvGPURulerContainerView::layoutRulers() {
  const double t = kRulerThickness;
  if (rulersVisible_) {
    frames_.corner = {0, 0, t, t};
    frames_.hRuler = {t, 0, std::max(w_ - t, 0.0), t};
    frames_.vRuler = {0, t, t, std::max(h_ - t, 0.0)};
    frames_.canvas = guideArea();
  } else {
    // Zero-sized frames contain no point.
    frames_.corner = frames_.hRuler = frames_.vRuler = {};
    frames_.canvas = {0, 0, w_, h_};
  }
  frames_.ghost = {0, 0, w_, h_};
  corner_.setFrameSize(frames_.corner.w, frames_.corner.h);
  hRuler_.setFrameSize(frames_.hRuler.w, frames_.hRuler.h);
  vRuler_.setFrameSize(frames_.vRuler.w, frames_.vRuler.h);
  ghost_.setFrameSize(w_, h_);
  updateRulers();
  if (onLayoutChanged) onLayoutChanged();
}

void NorvGPURulerContainerView::updateRulers() {
  // Hidden rulers skip camera updates; showing them again goes through layoutRulers, which ends by
  // catching up here.
  if (!rulersVisible_) return;
  double z = 0, ox = 0, oy = 0;
  if (skiaView_->rulerZoom(&z, &ox, &oy) && z > 0) {
    // The base is where the rulers' zero falls in the view: with offset 50, scale 2 and zero point
    // 10 it is 50 + 2 * 10 = 70.
    hRuler_.updateWithBase(ox + z * rulerOrigin_.x, z);
    vRuler_.updateWithBase(oy + z * rulerOrigin_.y, z);
  } else {
    hRuler_.updateWithBase(0, 1);
    vRuler_.updateWithBase(0, 1);
  }
}

svgscene::Point NorvGPURulerContainerView::documentPoint(svgscene::Point p) const {
  // The canvas starts beside the rulers, so its corner is subtracted first: container point (116,
  // 66) is view point (100, 50) while rulers show.
  return skiaView_->contentPointFromViewPoint({p.x - frames_.canvas.x, p.y - frames_.canvas.y});
}

void NorvGPURulerContainerView::clearDrag() {
  dragKind_.reset();
  draggedOut_ = false;
  dragCancelled_ = false;
}

bool NorvGPURulerContainerView::mouseDown(svgscene::Point p, int clickCount) {
  if (!rulersVisible_) return false;
  std::string kind;
  if (frames_.corner.contains(p)) {
    if (clickCount > 1) {
      // The first press of a double click may have left drag state, so it is cleared before the
      // reset is reported.
      clearDrag();
      ghost_.hideGuide();
      if (onRulerOriginSet) onRulerOriginSet(0, 0);
      return true;
    }
    kind = "origin";
  } else if (frames_.hRuler.contains(p)) {
    kind = "h";
  } else if (frames_.vRuler.contains(p)) {
    kind = "v";
  } else {
    return false;
  }
  dragKind_ = kind;
  dragStart_ = p;
  draggedOut_ = false;
  dragCancelled_ = false;
  return true;
}

void NorvGPURulerContainerView::mouseDragged(svgscene::Point p) {
  if (!dragKind_ || dragCancelled_) return;
  if (*dragKind_ == "origin") {
    draggedOut_ = true;
    ghost_.showCrossAt(p, ruler_span(frames_.ghost));
    return;
  }
  const NorvContainerRect area = guideArea();
  if (area.contains(p)) {
    // Stays set even if the pointer goes back over the ruler, so the release is not mistaken for a
    // click.
    draggedOut_ = true;
    ghost_.showGuideKind(*dragKind_, p, ruler_span(area));
  } else {
    ghost_.hideGuide();
  }
}

void NorvGPURulerContainerView::mouseUp(svgscene::Point p) {
  if (!dragKind_) return clearDrag();
  ghost_.hideGuide();
  const std::string kind = *dragKind_;
  // The state is copied and cleared before any callback runs, so a callback that looks at the
  // container finds no drag in progress.
  const bool cancelled = dragCancelled_, out = draggedOut_;
  clearDrag();
  if (cancelled) return;
  // Strictly more than 3 on either axis counts: a shift of exactly 3 is still a click.
  const bool moved = std::abs(p.x - dragStart_.x) > kDragSlop || std::abs(p.y - dragStart_.y) > kDragSlop;
  if (kind == "origin") {
    if (!moved) return;
    const svgscene::Point d = documentPoint(p);
    if (onRulerOriginSet) onRulerOriginSet(d.x, d.y);
    return;
  }
  // Either sign of a drag is enough. A press at y 15 dragged to y 17 moves only 2 points but
  // enters the canvas, so it places a guide. Released outside the canvas, the drag yields nothing.
  if (moved || out) {
    if (!guideArea().contains(p)) return;
    const svgscene::Point d = documentPoint(p);
    if (onGuideCreateContent) onGuideCreateContent(kind, kind == "h" ? d.y : d.x);
    return;
  }
  const svgscene::Point centre =
      skiaView_->contentPointFromViewPoint({skiaView_->boundsWidth() / 2, skiaView_->boundsHeight() / 2});
  double suggested = std::round(kind == "h" ? centre.y : centre.x);
  // Written as a negated test so that not-a-number also becomes 0, along with negative positions.
  if (!(suggested > 0)) suggested = 0;
  if (onGuideDialog) onGuideDialog("guide:new-" + kind, suggested);
}

bool NorvGPURulerContainerView::escapePressed() {
  if (!dragKind_) return false;
  // The drag kind is kept until release, so further moves are ignored and mouseUp ends the drag
  // without reporting anything.
  dragCancelled_ = true;
  ghost_.hideGuide();
  return true;
}
