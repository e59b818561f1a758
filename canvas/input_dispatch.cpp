// The input layer between the toolkit and the tool handlers: the fixed order
// in which a left press, a drag and a hover are offered to the gestures.
// The release is finished in mouse_up.cpp, the keyboard in keyboard.cpp.
//
// Photo documents offer every event to the raster tools first; they join
// this dispatch when photo documents reach the canvas.
#include <cmath>

#include "canvas/cursor_factories.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"
#include "scene/hit/hit_index.h"

namespace canvas {

using svgscene::Point;

namespace {

double view_distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
bool is_arrow_family(const std::string& t) { return t == "select" || t == "directselect"; }

}  // namespace

void NorvSkiaView::mouseDown(const MouseEvent& ev) {
  // 1. A middle-button pan swallows the press.
  if (middlePanning_) return;
  leftMouseDown_ = true;
  lastMouseView_ = ev.location;
  if (sceneMode_ && platform_ && !platform_->isFirstResponder()) platform_->makeFirstResponder();
  const Point view = ev.location;
  const Point world = worldFromView(view);
  const bool shift = has_mod(ev.modifiers, kModShift), opt = has_mod(ev.modifiers, kModOption),
             cmd = has_mod(ev.modifiers, kModCommand);
  // 2. Hand drag.
  if (spacePanning_ || activeTool_ == "xhand") {
    spacePanDragging_ = true;
    spacePanLast_ = view;
    if (platform_) {
      currentCursor_ = cursors::system(SystemCursor::closedHand);
      platform_->setCursor(currentCursor_);
    }
    return;
  }
  // 4. Only a bound scene with a hit index takes presses from here.
  if (!sceneMode_ || !scene_ || !hit_) return;
  // 5. Press set-up.
  downWorld_ = world;
  downView_ = view;
  rotate_.rotating = resize_.resizing = marquee_ = dragMoved_ = pendingMove_ = resize_.moved = gestureGhost_ = false;
  xform_.pivotGrab = xform_.placing = xform_.moved = xform_.active = xform_.pts = sbMetaArmed_ = false;
  sbMetaPrev_ = narrowOnUp_ = shiftToggleOnUp_ = 0;
  clearMovePreviewPictures();
  cancelHoldLiveMove();
  // 6. Zoom tool.
  if (activeTool_ == "zoom") {
    beginZoomToolPressAtView(view, world);
    return;
  }
  // 7.
  if (tempOwner_ == 0 && is_arrow_family(activeTool_)) lastArrowTool_ = activeTool_;
  const bool selectFamily = is_arrow_family(activeTool_) || activeTool_ == "multiselect";
  // 8. Text threads.
  if (isSkiaMaster() && !textEdit_ && !pathEdit_ && selectFamily) {
    if (threadLoadFrom_ != 0) {
      if (threadLoadPressAtWorld(world, view)) return;
    } else if (std::uint64_t port = 0; areaOutPortHitAtView(view, &port)) {
      enterThreadLoadFrom(port);
      return;
    }
  }
  // 9. Double clicks.
  if (ev.clickCount == 2 && !textEdit_ && !pathEdit_) {
    const bool optOnly = opt && !shift && !cmd;
    if (optOnly && (selectFamily || toolIsXform()) && areaTypeOptionsForDoubleClickAtWorld(world)) return;
    if ((selectFamily || toolIsXform()) && beginTextEditForDoubleClickAtWorld(world)) return;
    if (optOnly && selectFamily && editOriginalForDoubleClickAtWorld(world)) return;
  }
  // 10. Transform tools.
  if (toolIsXform() && (!selection_.empty() || xformPointsAvailable())) {
    xformToolPress(ev, world);
    return;
  }
  // 11. Text editing.
  if (textEdit_) {
    bool cont = true;
    textEditPress(ev, world, &cont);
    if (!cont) return;
  }
  // 12. Stroke capture.
  if (activeTool_ == "fhpath" || activeTool_ == "spray" || activeTool_ == "eraser" || activeTool_ == "textpencil") {
    beginStrokeCapture(ev, world);
    return;
  }
  // 13. In path edit, Option with the pen grabs a direction handle.
  if (activeTool_ == "path" && opt && pathEdit_ && pePenHandlePress(ev, world)) return;
  // 14. Pen.
  if (activeTool_ == "path") {
    if (opt && penConvertAnchorPressAtView(view, world)) return;
    penMouseDownAtWorld(world, shift);
    return;
  }
  // 15., 16.
  if (activeTool_ == "measure") {
    beginMeasureAt(world);
    return;
  }
  if (activeTool_ == "textpath") {
    typeOnPathClickAtWorld(world);
    return;
  }
  // 17. Text tools.
  if (activeTool_ == "text" || activeTool_ == "textparagraph" || activeTool_ == "textparagraphskia") {
    if (std::uint64_t t = textHitAtWorld(world)) {
      enterTextEditNode(t, world, true);
      return;
    }
    if (isSkiaMaster() && masterModel_) {
      textToolArmed_ = true;
      textToolMoved_ = false;
      textToolArea_ = activeTool_ != "text";
      textToolAreaSkia_ = activeTool_ == "textparagraphskia";
      textToolStart_ = textToolCur_ = world;
      downView_ = view;
    }
    return;
  }
  // 18. Creation, gradient, scissors.
  if (beginCreateAt(view, world, ev) || beginGradientAt(world) || beginScissorAt(world)) return;
  // 19. Eyedropper.
  if (activeTool_ == "eyedropper") {
    std::uint64_t leaf = 0;
    std::int32_t kind = 0;
    const std::uint64_t id = pickAt(world, 0, true, false, &leaf, &kind);
    if (id != 0) {
      const std::string nid = nidTextOf(id);
      if (!nid.empty() && callbacks.onNativeEyedropper) callbacks.onNativeEyedropper(nid);
    } else if (callbacks.onNativeEyedropperBackground) {
      callbacks.onNativeEyedropperBackground();
    }
    return;
  }
  // 20. Anchor tools.
  if (activeTool_ == "addanchor" || activeTool_ == "delanchor" || activeTool_ == "convertanchor") {
    std::string mode = activeTool_;
    if (opt && mode == "addanchor")
      mode = "delanchor";
    else if (opt && mode == "delanchor")
      mode = "addanchor";
    anchorFlyoutClickAtWorld(world, mode);
    return;
  }
  // 21., 22.
  if (pathEdit_) {
    pathEditPress(ev, world);
    return;
  }
  selectionPress(ev, world);
}

void NorvSkiaView::mouseDragged(const MouseEvent& ev) {
  const Point view = ev.location;
  lastMouseView_ = view;
  // 1. Thread-load drag.
  if (threadLoadDrag_) {
    threadLoadCur_ = worldFromView(view);
    if (view_distance(view, downView_) > 4) threadLoadMoved_ = true;
    renderNow();
    return;
  }
  // 2. Text tool box.
  if (textToolArmed_) {
    textToolCur_ = worldFromView(view);
    if (view_distance(view, downView_) > 4) textToolMoved_ = true;
    renderNow();
    return;
  }
  // 3.-5. Pen, stroke capture, measurement.
  if (toolDragBeforeScene(ev)) return;
  // 6. Hand drag, scrub zoom, zoom marquee.
  if (spacePanDragging_) {
    pan_.x += view.x - spacePanLast_.x;
    pan_.y += view.y - spacePanLast_.y;
    spacePanLast_ = view;
    panFollowUp();
    return;
  }
  if (scrubActive_) {
    const double dx = view.x - scrubAnchorView_.x;
    if (std::fabs(dx) > 2) scrubMoved_ = true;
    setZoomAnchored(scrubZoom0_ * std::pow(1.01, dx), scrubAnchorWorld_, scrubAnchorView_);
    return;
  }
  if (zoomMarquee_) {
    marqCur_ = worldFromView(view);
    presentFromCache();
    return;
  }
  // 8. Scene mode with a bound scene from here.
  if (!sceneMode_ || !scene_) return;
  const Point world = worldFromView(view);
  // 9.-16. Text selection, brackets, gradient, creation, guides, pen convert,
  // path edit and transform tools (their gestures set the flags they test).
  if (guideDrag_) {
    guideCoord_ = guideKind_ == "v" ? std::round(world.x) : std::round(world.y);
    presentFromCache();
    return;
  }
  const bool shift = has_mod(ev.modifiers, kModShift);
  // 11. Gradient handles.
  if (grad_.active && toolIsGradient() && isSkiaMaster()) {
    gradientMoveTo(world, shift);
    return;
  }
  if (toolDragInScene(ev, world)) return;
  // 16. Transform tools.
  if (xform_.active) {
    updateXformToWorld(world, ev);
    if (!xform_.placing && xform_.moved)
      publishLiveInfoBox(liveInfoGestureBox(), rotate_.angle, xform_.kind == "rotate");
    return;
  }
  // 17. Grip resize.
  if (resize_.resizing) {
    if (view_distance(view, downView_) >= 3 && !resize_.moved) {
      resize_.moved = true;
      invalidateHoldLiveTimer();
    }
    updateResizeToWorld(world, shift, has_mod(ev.modifiers, kModOption));
    publishLiveInfoBox(liveInfoGestureBox(), 0, false);
    return;
  }
  // 18. Grip rotate.
  if (rotate_.rotating) {
    updateRotateToWorld(world, shift);
    publishLiveInfoBox(liveInfoGestureBox(), rotate_.angle, true);
    return;
  }
  // 19. Move and marquee.
  if (pendingMove_) {
    moveDrag(ev, world);
    return;
  }
  if (marquee_) marqueeDrag(view, world);
}

void NorvSkiaView::mouseMoved(const MouseEvent& ev) {
  lastMouseView_ = ev.location;
  norvApplyCursorAtView(ev.location, ev.modifiers);
  // The pen and line rubber bands, the brush ring and the scissor hover
  // follow the pointer.
  penHover(ev);
  lineHover(ev);
  brushHover(ev);
  if (sceneMode_ && scene_ && toolIsScissor() && isSkiaMaster()) updateScissorHover(worldFromView(ev.location));
}

void NorvSkiaView::mouseExited(const MouseEvent&) {
  if (scissor_.hoverValid || scissor_.cursorSet) {
    clearScissorHover();
    presentFromCache();
  }
  if (stroke_.eraserHoverValid && !stroke_.active) {
    stroke_.eraserHoverValid = false;
    fullRedraw();
  }
}

void NorvSkiaView::cursorUpdate(const MouseEvent& ev) {
  if (spacePanDragging_ || middlePanning_ || activeTool_ == "scissor") return;
  norvApplyCursorAtView(ev.location, ev.modifiers);
}

}  // namespace canvas
