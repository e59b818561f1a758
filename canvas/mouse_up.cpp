// The release: the one place where every canvas gesture is finished. The
// order of the tests decides which gesture wins when several flags are set.
#include <algorithm>
#include <cmath>

#include "canvas/cursor_factories.h"
#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"
#include "scene/core/transaction.h"
#include "scene/hit/hit_index.h"
#include "scene/structure/guides.h"

namespace canvas {

using svgscene::Point;
using svgscene::Rect;

namespace {

// Ends whatever gesture the press began: it commits or discards the result, resets that gesture's
// flags and redraws where needed. mouseUp first stops the live metrics and the hold timer, then
// goes through the gestures in a fixed order, and the first one that claims the release returns.
// Tools that work without a scene come before the scene check, object gestures after it. Commits
// run before their flags are cleared because they read the gesture's state. A release of a
// selection marquee is passed on to finishObjectMarquee.
bool moved_at_least(Point a, Point b, double d) { return std::hypot(a.x - b.x, a.y - b.y) >= d; }

}  // namespace

// Resets the press, the drag offset, the preview pictures and the snapping state together. Call it
// only after the commit, which reads ghostDelta_.
void NorvSkiaView::clearMoveState() {
  dragMoved_ = pendingMove_ = false;
  clearMovePreviewPictures();
  holdLiveArmed_ = false;
  sbMetaArmed_ = false;
  sbMetaPrev_ = narrowOnUp_ = shiftToggleOnUp_ = 0;
  ghostDelta_ = {0, 0};
  moveDuplicating_ = false;
  sgPrepared_ = sgHasGuideX_ = sgHasGuideY_ = false;
  spPrepared_ = spHasHit_ = false;
  spCand_.clear();
  spSelPts_.clear();
}

void NorvSkiaView::mouseUp(const MouseEvent& ev) {
  const Point view = ev.location;
  const Point world = worldFromView(view);
  const bool shift = has_mod(ev.modifiers, kModShift), opt = has_mod(ev.modifiers, kModOption),
             cmd = has_mod(ev.modifiers, kModCommand);
  // 1.
  leftMouseDown_ = false;
  endLiveInfo();
  invalidateHoldLiveTimer();
  // 2. A hold whose keys were let go during the press ends after it.
  if (tempRestorePending_) {
    tempRestorePending_ = false;
    const ModifierFlags now = platform_ ? platform_->currentModifierFlags() : ev.modifiers;
    const std::string orig = tempPrevTool_ ? *tempPrevTool_ : activeTool_.empty() ? "select" : activeTool_;
    // Posted instead of called, so the rest of this release still sees the tool the gesture was
    // made with.
    if (norvDesiredHoldOwnerForFlags(now, orig) == 0) postWeak([](NorvSkiaView& v) { v.norvTempHoldRestore(); });
  }
  // 3., 4. Pen.
  if (penConvert_) {
    finishPenConvertDrag();
    return;
  }
  if (pen_.active) {
    // While a path point is being dragged, the pen branch lets the release fall through to the
    // path edit step further down.
    const bool pointDrag = pathEdit_ && peDragging_;
    if (pen_.closing && !pointDrag) {
      pen_.closing = false;
      penFinalizeClosed(true, true);
      return;
    }
    if (!pointDrag) {
      pen_.dragging = pen_.handleStarted = false;
      renderNow();
      return;
    }
  }
  // 5. Freehand strokes.
  if (stroke_.active) {
    stroke_.active = false;
    stopSprayEmitTimer();
    double zoom = 0;
    // The zoom falls back to 1 when the ruler gives none or a value that is not positive.
    if (!rulerZoom(&zoom, nullptr, nullptr) || !(zoom > 0)) zoom = 1;
    if (activeTool_ == "textpencil") {
      textPencilCommitStrokeWithZoom(zoom);
    } else {
      // A single spray point is already a result, while a pencil or eraser stroke needs two points
      // to have any length. Shorter strokes are dropped silently.
      const std::size_t need = activeTool_ == "spray" ? 1 : 2;
      if (stroke_.points.size() >= need) {
        PointList pts;
        for (const Point& p : stroke_.points) pts.push_back({p.x, p.y});
        if (activeTool_ == "eraser") {
          if (callbacks.onNativeEraseStroke) callbacks.onNativeEraseStroke(pts);
        } else if (activeTool_ == "spray") {
          if (callbacks.onNativeSprayStroke) callbacks.onNativeSprayStroke(pts);
        } else if (callbacks.onNativePencilStroke) {
          callbacks.onNativePencilStroke(pts, stroke_.times, zoom);
        }
      }
    }
    stroke_.points.clear();
    stroke_.times.clear();
    renderNow();
    return;
  }
  // 6. Measure.
  if (shape_.measureActive) {
    shape_.measureActive = false;
    Point end = world;
    Point snapped;
    // A snap target wins over Shift, so the angle is constrained only when nothing was snapped to.
    if (measureSnapWorld(world, &snapped)) {
      end = snapped;
    } else if (shift) {
      const double dx = world.x - shape_.measureStart.x, dy = world.y - shape_.measureStart.y;
      const double dist = std::hypot(dx, dy), step = svgscene::kPi / 4;
      // Rounds the direction to the nearest 45 degrees and keeps the measured length. An offset of
      // (100, 10) lies at about 5.7 degrees, so the end lands at about (100.5, 0) from the start.
      const double a = std::round(std::atan2(dy, dx) / step) * step;
      end = {shape_.measureStart.x + dist * std::cos(a), shape_.measureStart.y + dist * std::sin(a)};
    }
    shape_.measureEnd = end;
    const double dx = end.x - shape_.measureStart.x, dy = end.y - shape_.measureStart.y;
    // dy is negated for the angle because y grows downward: an end 10 to the right and 10 up has
    // dy = -10 and reports 45 degrees.
    if (callbacks.onNativeMeasure)
      callbacks.onNativeMeasure(shape_.measureStart.x, shape_.measureStart.y, end.x, end.y, dx, dy, std::hypot(dx, dy),
                                std::atan2(-dy, dx) * 180 / svgscene::kPi);
    renderNow();
    return;
  }
  // 7. Hand drag.
  if (spacePanDragging_) {
    spacePanDragging_ = false;
    currentCursor_ = cursors::system(SystemCursor::openHand);
    if (platform_) platform_->setCursor(currentCursor_);
    return;
  }
  // 8., 9. Zoom tool.
  if (scrubActive_) {
    scrubActive_ = false;
    // A scrub that never moved counts as a click.
    if (!scrubMoved_) zoomToolClickOut(opt, view);
    return;
  }
  if (zoomMarquee_) {
    zoomMarquee_ = false;
    // Both sides must exceed 4 view units. A strip of 100 by 3 is handled as a click at the
    // release point.
    if (std::fabs(view.x - downView_.x) > 4 && std::fabs(view.y - downView_.y) > 4) {
      Rect r;
      r.add_point(marqStart_);
      r.add_point(marqCur_);
      zoomToWorldRect(r);
      if (callbacks.onSelectTool) callbacks.onSelectTool("select");
    } else {
      zoomToolClickOut(opt, view);
    }
    cacheDirtyFull_ = true;
    renderNow();
    return;
  }
  // 11. Thread load.
  if (threadLoadDrag_) {
    threadLoadDrag_ = false;
    threadLoadCommitFrom(threadLoadStart_, threadLoadCur_);
    threadLoadMoved_ = false;
    exitThreadLoadMode();
    cacheDirtyFull_ = true;
    renderNow();
    return;
  }
  // 12. Text tool press.
  if (textToolArmed_) {
    // The flags are copied first because the next line clears them all before the text is created.
    const bool area = textToolArea_, skia = textToolAreaSkia_, moved = textToolMoved_;
    textToolArmed_ = textToolMoved_ = textToolArea_ = textToolAreaSkia_ = false;
    if (area || moved) {
      Point to = textToolCur_;
      // An area press without a drag gets a default frame of 200 by 100 from the start point.
      if (area && !moved) to = {textToolStart_.x + 200, textToolStart_.y + 100};
      textToolCreateAreaFrom(textToolStart_, to, skia);
    } else {
      textToolCreatePointAt(textToolStart_);
    }
    return;
  }
  // 13.
  if (!sceneMode_ || !scene_) return;
  // 14.-18.
  if (textEdit_) {
    teSelDrag_ = false;
    presentFromCache();
    return;
  }
  if (shape_.creating) {
    commitCreate();
    return;
  }
  if (shape_.lineArmed && activeTool_ == "line") {
    // A release without movement is consumed here but leaves lineArmed as it is, so the line is
    // not ended by a plain click.
    if (shape_.lineMoved) lineToolClickAt(world, shift, opt);
    return;
  }
  if (tpBrkActive_) {
    commitTextPathHandle();
    return;
  }
  // On a master canvas a gradient tool consumes the release even when no gradient drag is active,
  // so it cannot reach the object gestures below.
  if (toolIsGradient() && isSkiaMaster()) {
    if (grad_.active) commitGradient(world, shift);
    return;
  }
  // 19. Guides.
  if (guideDrag_) {
    guideDrag_ = false;
    // Compares whole units: a guide dragged from 10.2 to 10.4 counts as unmoved, one from 10.4 to
    // 10.6 is committed, and with its unrounded coordinate.
    if (std::round(guideCoord_) != std::round(guideOrigCoord_)) {
      if (isSkiaMaster()) {
        const svgscene::Node* g = scene_->findById(guideId_);
        if (g && svgscene::move_guide(*scene_, g->nid, guideCoord_)) fireMasterCommit();
      } else if (!guideId_.empty() && callbacks.onNativeGuideMove) {
        callbacks.onNativeGuideMove(guideId_, guideCoord_);
      }
    }
    guideOverride_ = false;
    presentFromCache();
    return;
  }
  // 20. Path edit.
  if (pathEdit_ && pathEditRelease(ev, world)) return;
  // 21.1 Transform tools.
  if (xform_.active) {
    // Placing the pivot, or releasing without movement, commits nothing and only resets the state
    // below.
    if (!xform_.placing && xform_.moved) {
      // Point edits have a commit of their own and return before recordGestureTransform, which is
      // for transforms of whole objects.
      if (xform_.pts) {
        commitXformPoints();
        xform_.pivotGrab = xform_.placing = xform_.moved = xform_.active = xform_.pivotSnapped = gestureGhost_ = false;
        renderNow();
        return;
      }
      if (xform_.kind == "scale")
        commitResize(opt);
      else if (xform_.kind == "rotate")
        commitRotate(opt);
      else if (xform_.kind == "reflect")
        commitReflect(opt);
      else
        commitShear(opt);
      recordGestureTransform(opt, false);
    }
    cancelXformPointsPreview();
    xform_.pivotGrab = xform_.placing = xform_.moved = xform_.active = xform_.pivotSnapped = gestureGhost_ = false;
    renderNow();
    return;
  }
  // 21.2, 21.3 Grip gestures.
  if (resize_.resizing) {
    commitResize(false);
    // Factors of exactly 1 mean the size did not change, so there is no gesture to record. The
    // rotation below has the same rule with a small tolerance.
    if (resize_.sx != 1 || resize_.sy != 1) recordGestureTransform(false, true);
    resize_.resizing = resize_.moved = resize_.holdLiveArmed = false;
    renderNow();
    return;
  }
  if (rotate_.rotating) {
    commitRotate(false);
    if (std::fabs(rotate_.angle) >= 1e-9) recordGestureTransform(false, true);
    rotate_.rotating = false;
    renderNow();
    return;
  }
  // 21.4 A press on an object.
  if (pendingMove_) {
    if (dragMoved_) {
      // Option is read at the release, so pressing or letting go of it during the drag still
      // decides between a copy and a move.
      if (opt)
        commitDuplicateMove();
      else
        commitMove();
    } else if (sbMetaArmed_ && cmd) {
      // With Command held, a click without a drag tries to select an object behind the previous
      // one. The selection change is announced only if that succeeds.
      if (cycleSelectBehindAtWorld(downWorld_, sbMetaPrev_)) {
        isolationGroup_ = 0;
        emitSelectionChanged();
      }
    } else {
      bool changed = false;
      const auto selected = [&](std::uint64_t id) {
        return std::find(selection_.begin(), selection_.end(), id) != selection_.end();
      };
      // Narrowing a multiple selection waits for the release, because until then the press could
      // still have become a drag of the whole selection. The id is checked again in case it is no
      // longer selected.
      if (narrowOnUp_ != 0 && !shift && selected(narrowOnUp_)) {
        selection_ = {narrowOnUp_};
        changed = true;
      } else if (shiftToggleOnUp_ != 0 && shift && selected(shiftToggleOnUp_)) {
        selection_.erase(std::find(selection_.begin(), selection_.end(), shiftToggleOnUp_));
        changed = true;
      }
      if (changed) {
        // The scene takes the new selection first, then the stored transforms are rebuilt so that
        // the next move starts from the right elements.
        syncSceneSelection();
        rebuildOrigTransforms();
        cacheDirtyFull_ = true;
        emitSelectionChanged();
      }
    }
    clearMoveState();
    renderNow();
    return;
  }
  // 21.5 Selection marquee.
  if (marquee_) {
    finishObjectMarquee(ev, world);
    return;
  }
  renderNow();
}

void NorvSkiaView::finishObjectMarquee(const MouseEvent& ev, Point) {
  const bool shift = has_mod(ev.modifiers, kModShift);
  // Less than 3 view units of travel is a click on empty canvas: it deselects, or with Shift
  // restores the selection from before the marquee.
  if (!moved_at_least(ev.location, downView_, 3)) {
    selection_ = shift ? marqBase_ : std::vector<std::uint64_t>{};
    syncSceneSelection();
    // A plain click on empty canvas also leaves the isolated group; a real marquee keeps it.
    if (!shift) isolationGroup_ = 0;
    sbMetaArmed_ = false;
    sbMetaPrev_ = 0;
    marquee_ = false;
    marqBase_.clear();
    cacheDirtyFull_ = true;
    NorvSkiaProtoLine("[SkiaProto] empty-canvas click -> %s", shift ? "shift: selection kept" : "deselect all");
    emitSelectionChanged();
    renderNow();
    return;
  }
  // A direct-selection marquee over editable paths edits their anchors.
  if (peDirectMarqueeRelease(ev)) return;
  selection_ = marqueeSelection();
  syncSceneSelection();
  NorvSkiaProtoLine("[SkiaProto] marquee -> %zu selected", selection_.size());
  marquee_ = false;
  marqBase_.clear();
  cacheDirtyFull_ = true;
  emitSelectionChanged();
  renderNow();
}

}  // namespace canvas
