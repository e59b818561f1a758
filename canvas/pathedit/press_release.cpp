// What a press, a drag and a release mean while path edit is on, and the
// direct-selection marquee that enters path edit over several paths.
#include <algorithm>
#include <cmath>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/pathedit/spines.h"
#include "canvas/view_internal.h"
#include "scene/core/transaction.h"
#include "scene/hit/hit_index.h"

namespace canvas {

using svgscene::Node;
using svgscene::Point;
using svgscene::Rect;

namespace {

// The limit itself counts as movement: with d 3, a distance of exactly 3 returns true.
bool pe_moved_at_least(Point a, Point b, double d) { return std::hypot(a.x - b.x, a.y - b.y) >= d; }

}  // namespace

// Sets up the state that pathEditDrag and pathEditRelease read. The press point is stored
// path-local through pe_.inv, so pe_ must already describe the path that owns seg; a companion has
// to be promoted before this is called.
void NorvSkiaView::peStartGripDrag(std::int32_t seg, bool ctrl, std::int32_t num, Point world, ModifierFlags mods) {
  peDragging_ = true;
  pe_.dragSeg = seg;
  pe_.dragCtrl = ctrl;
  pe_.dragCtrlNum = num;
  pe_.downLocal = svgscene::map_point(pe_.inv, world);
  pe_.dragDx = pe_.dragDy = 0;
  pe_.draft = pe_.raw;
  // Pressing a handle narrows the primary selection to its segment. Symmetry is judged on raw now,
  // before the drag bends the two handles apart.
  if (ctrl) {
    pe_.selected = {seg};
    pe_.symmetric = handlesSymmetric(pe_.raw, seg, num);
    pe_.linked = false;
  } else {
    // The modifiers are remembered because their meaning depends on what follows: an Option press
    // released in place converts the anchor, while a plain one may narrow the selection.
    const bool opt = has_mod(mods, kModOption), shift = has_mod(mods, kModShift);
    pe_.downAlt = opt;
    pe_.downAnchorSeg = seg;
    pe_.downPlainAnchor = !opt && !shift;
    peAnchorPressSelect(seg, shift);
  }
}

// Claims the press for a handle only. On an anchor or empty space it returns false with no state
// changed, so the caller can go on with its own meaning of the press.
bool NorvSkiaView::pePenHandlePress(const MouseEvent& ev, Point world) {
  std::int32_t seg = -1, num = 0;
  bool ctrl = false;
  if (!peGripHitAtView(ev.location, &seg, &ctrl, &num) || !ctrl) return false;
  peStartGripDrag(seg, true, num, world, ev.modifiers);
  renderNow();
  return true;
}

// The numbered steps are in order of priority, and the first that claims the press returns. Moving
// a step changes which target wins where a grip, an anchor and the outline overlap.
void NorvSkiaView::pathEditPress(const MouseEvent& ev, Point world) {
  const Point view = ev.location;
  const bool shift = has_mod(ev.modifiers, kModShift), opt = has_mod(ev.modifiers, kModOption);
  const bool direct = activeTool_ == "directselect";
  // 1.
  pe_.downAlt = false;
  // These fields are reset before any early return, since pathEditRelease would otherwise act on
  // the anchor of an earlier press.
  pe_.downAnchorSeg = -1;
  pe_.downPlainAnchor = false;
  // 2. The move grip.
  if (peMoveGripHitAtView(view)) {
    peMoveAll_ = true;
    pe_.moveAllStart = world;
    pe_.moveAllDelta = {0, 0};
    renderNow();
    return;
  }
  std::int32_t seg = -1, num = 0;
  bool ctrl = false;
  // The result serves steps 3 and 4. An Option press on a handle is kept out of the conversion and
  // goes on to step 4 as a handle drag.
  const bool onGrip = peGripHitAtView(view, &seg, &ctrl, &num);
  // 3. Option with direct selection converts the anchor under the press.
  if (direct && opt && !(onGrip && ctrl) && penConvertAnchorPressAtView(view, world)) return;
  // 4. A grip of the primary path.
  if (onGrip) {
    peStartGripDrag(seg, ctrl, num, world, ev.modifiers);
    renderNow();
    return;
  }
  // 5. An anchor of a companion: it becomes the primary path.
  if (std::uint64_t node = 0; peCompanionAnchorHitAtView(view, &node, &seg) && pePromoteCompanionNode(node)) {
    // The promotion has already happened in the condition above, so seg now indexes the primary
    // path and pe_.inv belongs to it.
    peStartGripDrag(seg, false, 0, world, ev.modifiers);
    renderNow();
    return;
  }
  // 6. The path itself.
  if (hit_ && ev.clickCount < 2) {
    // A plain press on the outline of the edited path adds an anchor there. When the outline pick
    // finds nothing or another node, the press goes on to the ordinary pick below, which can start
    // a move of the whole path.
    if (direct && !shift && !opt && isSkiaMaster() && pathEditNode_ != 0) {
      const tools::OutlinePick pick = scissorPickAt(world, false);
      if (pick.found && pick.node == pathEditNode_) {
        addNodeAtWorld(world);
        return;
      }
    }
    std::uint64_t leaf = 0;
    const std::uint64_t hit = pickAt(world, 0, true, false, &leaf, nullptr);
    // While a spine is edited its group stands for the edited object, so a hit on any node that
    // findSpineGroup traces to that group counts as a hit on it.
    const std::uint64_t edited = pe_.spineGroup ? pe_.spineGroup : pathEditNode_;
    const bool onEdited =
        hit != 0 && (hit == pathEditNode_ || (pe_.spineGroup && pathedit::findSpineGroup(*scene_, hit) == pe_.spineGroup));
    if (onEdited) {
      if (pe_.spineGroup) {
        // The spine's anchors are gathered from the grips already built, where ctrl is false for
        // an anchor. Shift keeps the selections of the companions; a plain press clears them.
        pe_.selected.clear();
        for (const PEGrip& g : pe_.grips)
          if (!g.ctrl) pe_.selected.push_back(g.seg);
        if (!shift)
          for (PECompanion& c : pe_.co) c.selected.clear();
      } else {
        peSelectAllAnchorsOfNode(edited, !shift);
      }
      // The move is armed at once. If the pointer is released less than 3 view units away,
      // peCommitMoveAll writes nothing and just the selection remains.
      peMoveAll_ = true;
      pe_.moveAllStart = world;
      pe_.moveAllDelta = {0, 0};
      renderNow();
      return;
    }
    // Shift extends the edit by another path. If the leaf yields no path or the companion is
    // refused, the press falls through and starts the marquee of step 8.
    if (hit != 0 && direct && shift && !opt && isSkiaMaster()) {
      if (const std::uint64_t path = peEditableLeafToPath(hit); path && peAddCompanionNode(path)) {
        peSelectAllAnchorsOfNode(path, false);
        renderNow();
        return;
      }
    }
    if (hit != 0 && direct && !shift && !opt) {
      // When the hit cannot be entered for path edit, the press becomes an ordinary object move:
      // path edit ends, the hit is selected, and the original transforms are rebuilt for that new
      // selection before the move is armed.
      if (!dsEnterPathEditArmingMoveOnLeaf(hit, world, view)) {
        exitPathEdit();
        selection_ = {hit};
        syncSceneSelection();
        rebuildOrigTransforms();
        armMove();
        emitSelectionChanged();
        renderNow();
      }
      return;
    }
  }
  // 7. A double click adds an anchor on the edited path or edits another.
  if (ev.clickCount == 2) {
    // Step 6 is skipped for a double click, so the pick is made here. An element that is neither
    // the edited object nor a path falls through to the marquee.
    std::uint64_t leaf = 0;
    const std::uint64_t hit = pickAt(world, 0, true, false, &leaf, nullptr);
    if (hit != 0) {
      const Node* n = svgscene::find_node(scene_->root(), hit);
      const bool onSpine = pe_.spineGroup && pathedit::findSpineGroup(*scene_, hit) == pe_.spineGroup;
      if (onSpine || hit == pathEditNode_) {
        addNodeAtWorld(world);
        return;
      }
      if (n && n->tag == svgscene::ElementKind::path) {
        enterPathEditNode(hit);
        return;
      }
    }
  }
  // 8. The anchor marquee.
  peMarquee_ = true;
  pe_.marqStart = pe_.marqCur = world;
  // With Shift the marquee adds to what is selected now; without it the base is empty.
  pe_.marqBase = shift ? pe_.selected : std::vector<std::int32_t>{};
  pe_.marqCoBase.clear();
  // One entry is stored for each companion, even an empty one, so that marqCoBase keeps the same
  // indices as pe_.co.
  for (const PECompanion& c : pe_.co) pe_.marqCoBase.push_back(shift ? c.selected : std::vector<std::int32_t>{});
  // 9.
  renderNow();
}

// Returns true when a path-edit gesture has used the movement. A conversion is tested ahead of
// pathEdit_, so it is served whether or not path edit is on.
bool NorvSkiaView::pathEditDrag(const MouseEvent& ev, Point world) {
  if (penConvert_) {
    updatePenConvertDragToWorld(world, has_mod(ev.modifiers, kModShift));
    return true;
  }
  if (!pathEdit_) return false;
  if (peMoveAll_) {
    // The delta is all that changes during the drag; the segments stay as they are until
    // peCommitMoveAll.
    pe_.moveAllDelta = peMoveAllSnappedDeltaTo(world, ev.modifiers);
    presentFromCache();
    return true;
  }
  if (peDragging_) {
    // Both ends of the difference are path-local. Under an abs that scales by 2, a pointer
    // movement of 10 in world moves the anchor by 5.
    const Point local = svgscene::map_point(pe_.inv, world);
    applyPathEditDraftDx(local.x - pe_.downLocal.x, local.y - pe_.downLocal.y, has_mod(ev.modifiers, kModShift),
                         has_mod(ev.modifiers, kModOption), has_mod(ev.modifiers, kModCommand));
    return true;
  }
  if (peMarquee_) {
    pe_.marqCur = world;
    updatePathEditMarquee();
    presentFromCache();
    return true;
  }
  return false;
}

// Turns the world movement into a path-local shift and commits it as one step. The flag is cleared
// first, so the gesture is over on every way out.
void NorvSkiaView::peCommitMoveAll(const MouseEvent& ev) {
  peMoveAll_ = false;
  const Point world = worldFromView(ev.location);
  // The distance is measured in view coordinates, so the click tolerance is the same at any zoom.
  if (pe_moved_at_least(ev.location, downView_, 3) && scene_) {
    const Point delta = peMoveAllSnappedDeltaTo(world, ev.modifiers);
    // Mapping both ends and subtracting cancels the translation held in inv. If inv is x / 2 + 7,
    // the start 10 and a delta of 4 give 12 and 14, so dx is 2.
    const Point a = svgscene::map_point(pe_.inv, pe_.moveAllStart);
    const Point b = svgscene::map_point(pe_.inv, {pe_.moveAllStart.x + delta.x, pe_.moveAllStart.y + delta.y});
    const double dx = b.x - a.x, dy = b.y - a.y;
    // Non-finite shifts would spoil the path data, and a zero shift would leave an undo step that
    // does nothing.
    if (std::isfinite(dx) && std::isfinite(dy) && (dx != 0 || dy != 0)) {
      if (isSkiaMaster()) {
        // The shift is made on a copy, so raw still matches the document if peSetEditedD refuses
        // the data.
        std::vector<RawSeg> moved = pe_.raw;
        translateRawSegs(moved, dx, dy);
        const std::string d = writeRawSegs(moved);
        svgscene::Transaction tx(*scene_, "Move path");
        if (peSetEditedD(d, tx)) {
          tx.setSelection(selection_);
          tx.commit();
          pe_.raw = std::move(moved);
          pe_.draft = pe_.raw;
          // The text just written is remembered, so this move is not later taken for a change from
          // elsewhere. For a spine the field is emptied.
          pe_.knownD = pe_.spineGroup ? std::string() : d;
          releaseDocPicture();
          peForgetNode(pathEditNode_);
          rebuildPEGripsFrom(pe_.raw);
          NorvSkiaProtoLine("[SkiaProto] commit 'Move path' (undo depth now %zu)",
                            static_cast<std::size_t>(scene_->history().index()));
          fireMasterCommit();
        } else {
          tx.rollback();
        }
      } else {
        writeBackPathOpSegs({}, "moveall", dx, dy);
      }
    }
  }
  // Cleared even when nothing was committed, or the path would still be drawn displaced.
  pe_.moveAllDelta = {0, 0};
  cacheDirtyFull_ = true;
  renderNow();
}

bool NorvSkiaView::pathEditRelease(const MouseEvent& ev, Point) {
  const bool shift = has_mod(ev.modifiers, kModShift);
  if (peMoveAll_) {
    peCommitMoveAll(ev);
    return true;
  }
  if (peDragging_) {
    // The test uses the drag as applied in path-local units, which starts at zero in
    // peStartGripDrag.
    const bool unmoved = std::fabs(pe_.dragDx) < 1e-9 && std::fabs(pe_.dragDy) < 1e-9;
    if (!pe_.dragCtrl && unmoved && pe_.downAnchorSeg >= 0) {
      // Option on an anchor without movement converts it. The drag state is cleared before the
      // write-back, so the conversion does not run with a drag still marked as active.
      if (pe_.downAlt) {
        rollbackPreview();
        const std::int32_t seg = pe_.downAnchorSeg;
        peDragging_ = false;
        pe_.downAlt = false;
        pe_.downAnchorSeg = -1;
        pe_.downPlainAnchor = false;
        writeBackPathOpSegs({seg}, "convert", 0, 0);
        renderNow();
        return true;
      }
      // A press on one of several selected anchors can still turn into a drag of them all, so the
      // selection is narrowed on release. With three anchors selected, a click on one leaves that
      // one; a real drag keeps all three.
      if (pe_.downPlainAnchor && peSelectedPointTotal() >= 2) {
        pe_.selected = {pe_.downAnchorSeg};
        for (PECompanion& c : pe_.co) c.selected.clear();
      }
    }
    commitPathEdit();
    peDragging_ = false;
    pe_.downPlainAnchor = false;
    renderNow();
    return true;
  }
  if (peMarquee_) {
    peMarquee_ = false;
    pe_.marqBase.clear();
    pe_.marqCoBase.clear();
    // A marquee that hardly moved is a click on empty space. A plain one leaves path edit; with
    // Shift path edit stays on.
    if (!pe_moved_at_least(ev.location, downView_, 3)) {
      if (shift) {
        cacheDirtyFull_ = true;
        renderNow();
      } else {
        exitPathEditReselect(false);
        isolationGroup_ = 0;
      }
      return true;
    }
    if (isSkiaMaster() && scene_) {
      Rect r;
      r.add_point(pe_.marqStart);
      r.add_point(pe_.marqCur);
      std::size_t added = 0;
      for (std::uint64_t leaf : peEditableLeavesInWorldRect(r))
        if (const std::uint64_t path = peEditableLeafToPath(leaf); path && peAddCompanionNode(path)) ++added;
      // Paths that joined just now took no part in the selection made during the drag, so the
      // rectangle is applied again, adding to what is selected.
      if (added) peSelectAnchorsInWorldRect(r, true);
      NorvSkiaProtoLine("[SkiaProto][pathedit] node marquee -> %zu selected over %zu objects",
                        static_cast<std::size_t>(peSelectedPointTotal()), pe_.co.size() + 1);
    }
    cacheDirtyFull_ = true;
    renderNow();
    return true;
  }
  return false;
}

// Returns true once the marquee has been used to edit paths. False leaves it to the caller, for
// example when the rectangle meets no editable path.
bool NorvSkiaView::peDirectMarqueeRelease(const MouseEvent& ev) {
  const bool shift = has_mod(ev.modifiers, kModShift);
  if (activeTool_ != "directselect" || has_mod(ev.modifiers, kModOption) || !isSkiaMaster() || !scene_) return false;
  Rect r;
  r.add_point(marqStart_);
  r.add_point(marqCur_);
  std::vector<std::uint64_t> paths;
  // Several leaves can lead to the same path, so each path is listed once, in the order found; the
  // first becomes the primary path below.
  for (std::uint64_t leaf : peEditableLeavesInWorldRect(r))
    if (const std::uint64_t p = peEditableLeafToPath(leaf); p && std::find(paths.begin(), paths.end(), p) == paths.end())
      paths.push_back(p);
  if (paths.empty()) return false;
  if (shift && pathEdit_) {
    for (std::uint64_t p : paths) peAddCompanionNode(p);
  } else {
    enterPathEditNode(paths.front());
    // Entering may fail or end up on another node, and companions must not be added to the wrong
    // primary path.
    if (!pathEdit_ || pathEditNode_ != paths.front()) return false;
    for (std::size_t i = 1; i < paths.size(); ++i) peAddCompanionNode(paths[i]);
  }
  peSelectAnchorsInWorldRect(r, shift);
  NorvSkiaProtoLine("[SkiaProto][pathedit] white-arrow marquee -> %zu points over %zu objects",
                    static_cast<std::size_t>(peSelectedPointTotal()), pe_.co.size() + 1);
  // This was the view's own object marquee, so its state is ended here, since path edit has taken
  // over the result.
  marquee_ = false;
  marqBase_.clear();
  cacheDirtyFull_ = true;
  renderNow();
  return true;
}

}  // namespace canvas
