// Moving around the canvas: the scroll wheel (pan, or zoom with a modifier),
// the pinch, the middle button, the space bar and hand tool, and the zoom
// tool's press. These change only the camera.
#include <algorithm>
#include <cmath>

#include "canvas/cursor_factories.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"

namespace canvas {

using svgscene::Point;

void NorvSkiaView::panFollowUp() {
  cacheDirtyFull_ = true;
  notifyCameraChanged();
  setNeedsRender();
}

void NorvSkiaView::scrollWheel(const WheelEvent& ev) {
  if (has_mod(ev.modifiers, kModZoomWheelMask)) {
    zoomAroundView(ev.location, std::exp(0.005 * ev.deltaY));
    return;
  }
  // A wheel line pans ten view points; precise deltas are view points.
  const double k = ev.hasPreciseDeltas ? 1 : 10;
  pan_.x += ev.deltaX * k;
  pan_.y += ev.deltaY * k;
  panFollowUp();
  // (The brush hover ring follows the pan once the brushes exist.)
}

void NorvSkiaView::magnifyWithEvent(const MagnifyEvent& ev) {
  zoomAroundView(ev.location, std::max(ev.magnification + 1, 0.05));
}

void NorvSkiaView::otherMouseDown(const MouseEvent& ev) {
  if (ev.button != 2 || leftMouseDown_ || spacePanDragging_) return;
  middlePanning_ = true;
  middlePanLast_ = ev.location;
  currentCursor_ = cursors::system(SystemCursor::closedHand);
  if (platform_) platform_->setCursor(currentCursor_);
}

void NorvSkiaView::otherMouseDragged(const MouseEvent& ev) {
  if (!middlePanning_) return;
  pan_.x += ev.location.x - middlePanLast_.x;
  pan_.y += ev.location.y - middlePanLast_.y;
  middlePanLast_ = ev.location;
  panFollowUp();
}

void NorvSkiaView::otherMouseUp(const MouseEvent&) {
  if (!middlePanning_) return;
  middlePanning_ = false;
  norvApplyCursorNow();
}

void NorvSkiaView::beginZoomToolPressAtView(Point view, Point world) {
  const bool scrubAllowed = !(tempOwner_ == 4 && tempPrevTool_ && *tempPrevTool_ != "zoom");
  if (realtimeZoomPref_ && scrubAllowed && gpuPresent_) {
    scrubActive_ = true;
    scrubMoved_ = false;
    scrubAnchorView_ = view;
    scrubAnchorWorld_ = world;
    scrubZoom0_ = zoom_;
    return;
  }
  zoomMarquee_ = true;
  marqStart_ = marqCur_ = world;
}

}  // namespace canvas
