// What a press of the selection tools means: picking (text preferred where it
// paints on top, group isolation, cycling through stacked objects), the grips
// of the selection cage, guides, and the move and marquee drags that follow.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <unordered_set>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/scene_queries.h"
#include "canvas/view_internal.h"
#include "scene/hit/hit_index.h"
#include "scene/path/paint_servers.h"
#include "scene/structure/layers.h"

namespace canvas {

using svgscene::Node;
using svgscene::Point;
using svgscene::Rect;

namespace {

// Used only for the log line in selectionPress. Kind 4 also steers that press directly: an area
// hit gives way to text under the pointer.
const char* hit_kind_name(std::int32_t kind) {
  switch (kind) {
    case 1:
      return "fill";
    case 2:
      return "stroke";
    case 3:
      return "bbox";
    case 4:
      return "area";
    default:
      return "none";
  }
}

bool contains_id(const std::vector<std::uint64_t>& v, std::uint64_t id) {
  return std::find(v.begin(), v.end(), id) != v.end();
}

}  // namespace

// Returns the id of the picked object, or 0 on a miss or without a hit index. Without an index it
// returns before writing leaf or kind, so callers set both to zero first. Either pointer may be
// null.
std::uint64_t NorvSkiaView::pickAt(Point world, std::uint8_t level, bool strokes, bool area, std::uint64_t* leaf,
                                   std::int32_t* kind) const {
  if (!hit_) return 0;
  svgscene::PickQuery q;
  q.level = level;
  q.zoom = cameraMatrix().a;
  q.tolerance = 3;
  q.strokes = strokes;
  q.area = area;
  const svgscene::PickResult r = hit_->pick(world, q);
  if (leaf) *leaf = r.nid;
  if (kind) *kind = r.kind;
  return r.id;
}

// Finds the element directly below a layer on the way to id. For a chain root, layer, G, text it
// returns G, so pressing a text inside a group selects the group. The id comes back unchanged when
// it is itself the layer, lies in no layer or has no path.
std::uint64_t NorvSkiaView::objectLevelLift(std::uint64_t id) const {
  if (!scene_) return id;
  std::vector<const Node*> chain;
  if (!scene_->pathTo(id, chain)) return id;
  const std::vector<svgscene::LayerInfo> layers = svgscene::list_layers(*scene_);
  for (const svgscene::LayerInfo& layer : layers)
    for (std::size_t i = 0; i < chain.size(); ++i)
      if (chain[i]->nid == layer.nid) return i + 1 < chain.size() ? chain[i + 1]->nid : id;
  return id;
}

// For a path root, G, H, leaf and group G this returns H. Zero means the leaf is the group itself
// or lies outside it; selectionPress takes that as the sign to fall back to the ordinary pick.
std::uint64_t NorvSkiaView::childOfGroupToward(std::uint64_t group, std::uint64_t leaf) const {
  if (!scene_ || group == 0 || group == leaf) return 0;
  std::vector<const Node*> chain;
  if (!scene_->pathTo(leaf, chain)) return 0;
  for (std::size_t i = 0; i + 1 < chain.size(); ++i)
    if (chain[i]->nid == group) return chain[i + 1]->nid;
  return 0;
}

// ---------------------------------------------------------------------------
// Cage grips
// ---------------------------------------------------------------------------

bool NorvSkiaView::selCageGripsVisible() const {
  return scene_ && !selection_.empty() && !bboxHidden_ && !toolIsCreation() && !toolIsDirectSelect() &&
         !toolIsScissor();
}

namespace {

// The cage in device pixels, single precision like the drawn chrome.
bool cage_device_box(const Rect& cage, const svgscene::Mat3& M, double& l, double& t, double& r, double& b) {
  if (cage.empty()) return false;
  float xs[4], ys[4];
  const Point corners[4] = {
      {cage.xmin, cage.ymin}, {cage.xmax, cage.ymin}, {cage.xmax, cage.ymax}, {cage.xmin, cage.ymax}};
  // All four corners are mapped and the extremes taken afterwards, so l <= r and t <= b hold even
  // where the matrix flips or turns the cage.
  for (int i = 0; i < 4; ++i) {
    const gfx::Point p = map_dev(M, corners[i].x, corners[i].y);
    xs[i] = static_cast<float>(p.x);
    ys[i] = static_cast<float>(p.y);
  }
  l = *std::min_element(xs, xs + 4);
  r = *std::max_element(xs, xs + 4);
  t = *std::min_element(ys, ys + 4);
  b = *std::max_element(ys, ys + 4);
  return true;
}

}  // namespace

// Returns 0 for nothing, 1 for a resize grip and 2 for a rotate zone, which setupGripGesture takes
// as its grip argument. The dir string is written only on a hit.
int NorvSkiaView::gripHitAtView(Point view, std::string* dir) {
  if (!scene_ || selection_.empty()) return 0;
  double l, t, r, b;
  if (!cage_device_box(selectionCageBoxWorld(), cameraMatrix(), l, t, r, b)) return 0;
  // The cage is in device pixels and the pointer in view points, so pointer and tolerances are
  // scaled alike. At a backing scale of 2 the grip reaches 13 pixels each way.
  const double s = backingScale();
  const double px = view.x * s, py = view.y * s;
  const double tol = 6.5 * s;
  const double cx = (l + r) / 2, cy = (t + b) / 2;
  struct Grip {
    double x, y;
    const char* name;
  };
  const Grip grips[8] = {{l, t, "nw"}, {cx, t, "n"}, {r, t, "ne"}, {l, cy, "w"},
                         {r, cy, "e"}, {l, b, "sw"}, {cx, b, "s"}, {r, b, "se"}};
  // On a very small cage the grip squares overlap and the first match in the list wins, so the
  // north-west corner comes before the rest.
  for (const Grip& g : grips) {
    if (std::fabs(px - g.x) <= tol && std::fabs(py - g.y) <= tol) {
      if (dir) *dir = g.name;
      return 1;
    }
  }
  // Rotate zones exist for a single selected object only, while the resize grips above serve a
  // selection of any size.
  if (selection_.size() != 1) return 0;
  const bool outside = px < l - 1 || px > r + 1 || py < t - 1 || py > b + 1;
  if (!outside) return 0;
  const Grip corners[4] = {{l, t, "nw"}, {r, t, "ne"}, {l, b, "sw"}, {r, b, "se"}};
  for (const Grip& g : corners) {
    const double d = std::hypot(px - g.x, py - g.y);
    // The zone is a ring around each corner, outside the cage. With scale 2 and the north-west
    // corner at (100, 100), a pointer at (86, 86) misses the 13 pixel square, is 19.8 away and
    // within 28, so it rotates.
    if (d > tol && d <= 14 * s) {
      if (dir) *dir = g.name;
      return 2;
    }
  }
  return 0;
}

// Tests position only. Whether the cage is showing is checked separately by selectionPress through
// selCageGripsVisible.
bool NorvSkiaView::selCenterGripHitAtView(Point view) {
  double l, t, r, b;
  if (!scene_ || selection_.empty() || !cage_device_box(selectionCageBoxWorld(), cameraMatrix(), l, t, r, b))
    return false;
  const double s = backingScale();
  return std::fabs(view.x * s - (l + r) / 2) <= 5.5 * s && std::fabs(view.y * s - (t + b) / 2) <= 5.5 * s;
}

// Asks ahead of time, without changing any state, whether a press here would find an object. It
// uses the same pick arguments as selectionPress, then the same text and area frame tests, but
// ignores isolation, grips and guides.
bool NorvSkiaView::selectPressWouldGrabAtWorld(Point world) {
  if (!scene_ || !hit_) return false;
  if (pickAt(world, 1, true, true, nullptr, nullptr) != 0) return true;
  return textHitAtWorld(world) != 0 || orphanAreaFrameHitAtWorld(world) != 0;
}

// Selects the next object in the stack under the point after anchor. With hits A, B, C an anchor
// of B gives C, C wraps round to A, and an anchor that is not in the stack gives A. Telling
// listeners and redrawing are left to the caller.
bool NorvSkiaView::cycleSelectBehindAtWorld(Point world, std::uint64_t anchor) {
  if (!hit_ || !scene_) return false;
  svgscene::PickQuery q;
  q.level = 1;
  q.zoom = cameraMatrix().a;
  q.tolerance = 3;
  q.strokes = true;
  q.area = false;
  std::vector<std::uint64_t> ids;
  // Repeated ids must be dropped: in a list A, A, B the successor of A would be A again and the
  // cycle would never reach B.
  for (const svgscene::PickResult& r : hit_->hitsAt(world, q))
    if (r.kind != 0 && !contains_id(ids, r.id)) ids.push_back(r.id);
  if (ids.empty()) return false;
  std::uint64_t next = ids.front();
  if (auto it = std::find(ids.begin(), ids.end(), anchor); it != ids.end())
    next = std::next(it) == ids.end() ? ids.front() : *std::next(it);
  selection_ = {next};
  syncSceneSelection();
  origTransforms_.clear();
  if (const Node* n = svgscene::find_node(scene_->root(), next))
    origTransforms_.push_back({next, svgscene::get_attr(*n, "transform")});
  return true;
}

// ---------------------------------------------------------------------------
// The press
// ---------------------------------------------------------------------------

void NorvSkiaView::armMove() {
  // Only arms the move. moveDrag starts it once the pointer has travelled far enough, so a plain
  // click shifts nothing.
  pendingMove_ = true;
  ghostDelta_ = {0, 0};
  armHoldLiveMove();
}

// With shift the current selection becomes the base that marqueeSelection adds to; without it both
// start empty. The rectangle begins at downWorld_, so that must already hold this press.
void NorvSkiaView::startMarquee(bool shift) {
  if (shift) {
    marqBase_ = selection_;
  } else {
    selection_.clear();
    syncSceneSelection();
    marqBase_.clear();
  }
  // Isolation ends here even when shift keeps the selection.
  isolationGroup_ = 0;
  marquee_ = true;
  marqStart_ = marqCur_ = downWorld_;
  emitSelectionChanged();
  renderNow();
}

// Records the selection's boxes and transforms as they stand before the gesture changes anything,
// then starts a resize for grip 1 or a rotation otherwise. pivotSnapWorld also reads
// gestureBaseBox_.
void NorvSkiaView::setupGripGesture(int grip, const std::string& dir) {
  gestureBaseBox_ = selectionWorldBBox();
  gestureBaseInk_ = selectionWorldInkBBox();
  rebuildOrigTransforms();
  previewTx_.resetClock();
  if (grip == 1) {
    resize_.resizing = true;
    resize_.dir = dir;
    // Scale 1 here and angle 0 below are the identity, so the gesture begins without a jump.
    resize_.sx = resize_.sy = 1;
    armHoldLiveResize();
  } else {
    rotate_.rotating = true;
    rotate_.dir = dir;
    rotate_.angle = 0;
  }
}

// Tries each meaning of the press in a fixed order, and the first that applies returns. Handles
// and guides come before the pick, so they stay reachable when they lie over an object. The caller
// must ensure that a scene is loaded.
void NorvSkiaView::selectionPress(const MouseEvent& ev, Point world) {
  const Point view = ev.location;
  const bool shift = has_mod(ev.modifiers, kModShift), opt = has_mod(ev.modifiers, kModOption),
             cmd = has_mod(ev.modifiers, kModCommand);
  const bool single = ev.clickCount == 1;
  const Node& root = scene_->root();
  // 1. Type-on-a-path brackets.
  if (single && !shift && !opt && beginTextPathHandleAt(view, world)) {
    renderNow();
    return;
  }
  // 2. Direct selection.
  if (activeTool_ == "directselect") {
    std::uint64_t leaf = 0;
    const std::uint64_t hit = pickAt(world, 0, true, false, &leaf, nullptr);
    if (hit != 0) {
      // A press without option or shift first offers the leaf to path editing, which arms its own
      // move; the selection code below runs only if that declines.
      if (!opt && !shift && dsEnterPathEditArmingMoveOnLeaf(hit, world, view)) return;
      if (shift) {
        if (auto it = std::find(selection_.begin(), selection_.end(), hit); it != selection_.end())
          selection_.erase(it);
        else
          selection_.push_back(hit);
      } else if (!contains_id(selection_, hit)) {
        // Reached only when the hit is not yet selected. Pressing a member of a larger selection
        // leaves it whole, so the drag moves all of it.
        selection_ = {hit};
      }
      syncSceneSelection();
      rebuildOrigTransforms();
      // A shift press may just have removed the last selected object, and then there is nothing to
      // move.
      if (!selection_.empty()) armMove();
    } else {
      // Unlike startMarquee, a shift marquee with this tool leaves the isolated group as it is.
      if (shift) {
        marqBase_ = selection_;
      } else {
        selection_.clear();
        syncSceneSelection();
        isolationGroup_ = 0;
        marqBase_.clear();
      }
      marquee_ = true;
      marqStart_ = marqCur_ = world;
    }
    emitSelectionChanged();
    renderNow();
    return;
  }
  // 3a. Centre grip.
  if (single && !toolIsXform() && !shift && !cmd && selCageGripsVisible() && selCenterGripHitAtView(view)) {
    // The centre grip moves the existing selection without picking, so an object painted over the
    // centre cannot take the press. If no transforms could be gathered, the press goes on to the
    // later steps.
    rebuildOrigTransforms();
    if (!origTransforms_.empty()) {
      armMove();
      return;
    }
  }
  // 3b. Resize grips and rotate zones.
  {
    std::string dir;
    if (const int grip = gripHitAtView(view, &dir)) {
      setupGripGesture(grip, dir);
      return;
    }
  }
  // 3c. Guides.
  {
    std::string id, kind;
    double coord = 0;
    if (guideHitAtView(view, &id, &kind, &coord)) {
      if (ev.clickCount == 2) {
        // The second click asks for the guide dialog, so the drag that the first click may have
        // started is dropped.
        guideDrag_ = guideOverride_ = false;
        if (callbacks.onNativeGuideDialog) callbacks.onNativeGuideDialog(kind, id, coord);
      } else {
        guideDrag_ = guideOverride_ = true;
        guideId_ = id;
        guideKind_ = kind;
        guideOrigCoord_ = guideCoord_ = coord;
        guideDownView_ = view;
      }
      return;
    }
  }
  // 3d. Double click: isolation, gradients and path edit.
  if (ev.clickCount == 2) {
    std::uint64_t leaf0 = 0;
    const std::uint64_t r0 = pickAt(world, 0, true, false, &leaf0, nullptr);
    const std::uint64_t r1 = pickAt(world, 1, true, false, nullptr, nullptr);
    // Text editing is offered the double click before isolation, gradients and paths.
    if (beginTextEditForDoubleClickAtWorld(world)) return;
    if (r0 != 0) {
      std::uint64_t target = 0;
      // Each double click goes one level deeper. Say the level 1 pick gives G and the leaf lies in
      // H inside G: the first isolates G, the next isolates H, and the third finds the target
      // equal to the leaf and goes on to the leaf's own editor. A leaf outside the isolated group
      // starts again from the level 1 pick.
      if (isolationGroup_ != 0) target = childOfGroupToward(isolationGroup_, r0);
      if (target == 0) target = r1 != 0 ? r1 : r0;
      if (target != r0) {
        isolationGroup_ = target;
        selection_ = {target};
        syncSceneSelection();
        rebuildOrigTransforms();
        armMove();
        emitSelectionChanged();
        renderNow();
        return;
      }
      if (const Node* leaf = svgscene::find_node(root, r0)) {
        // The gradient test comes before the path test, so double-clicking a path with a gradient
        // fill opens the gradient editor and not its nodes.
        const std::string gid = svgscene::paint_url_id(svgscene::get_attr(*leaf, "fill"));
        const Node* server = gid.empty() ? nullptr : scene_->findById(gid);
        if (server && (server->tag == svgscene::ElementKind::linearGradient ||
                       server->tag == svgscene::ElementKind::radialGradient)) {
          selection_ = {r0};
          syncSceneSelection();
          emitSelectionChanged();
          renderNow();
          if (callbacks.onEditorAction) callbacks.onEditorAction("open:gradient");
          return;
        }
        if (leaf->tag == svgscene::ElementKind::path) {
          enterPathEditNode(r0);
          return;
        }
        const auto k = leaf->tag;
        // Basic shapes are converted to paths only in master mode. If the conversion declines, the
        // double click carries on as an ordinary press below.
        if (isSkiaMaster() &&
            (k == svgscene::ElementKind::rect || k == svgscene::ElementKind::circle ||
             k == svgscene::ElementKind::ellipse || k == svgscene::ElementKind::line ||
             k == svgscene::ElementKind::polyline || k == svgscene::ElementKind::polygon) &&
            convertLeafToPathStylePreserving(r0))
          return;
      }
    }
  }
  // 3e. Cycling.
  if (single && opt && shift) {
    // The front of the selection is the anchor, so repeated clicks step down through the stack.
    // The gesture ends here even when nothing is hit, so it never starts a marquee.
    const std::uint64_t first = selection_.empty() ? 0 : selection_.front();
    if (cycleSelectBehindAtWorld(world, first)) {
      // The cycle picks without regard to isolation, so its result may lie outside the isolated
      // group.
      isolationGroup_ = 0;
      pendingMove_ = false;
      emitSelectionChanged();
      renderNow();
    }
    return;
  }
  if (single && cmd && !shift && !opt) {
    sbMetaArmed_ = true;
    // Taken before the pick below can replace the selection.
    sbMetaPrev_ = selection_.empty() ? 0 : selection_.front();
  }
  // 3f. The pick, timed.
  const auto t0 = std::chrono::steady_clock::now();
  std::uint64_t leaf = 0;
  std::int32_t kind = 0;
  const std::uint64_t owner = pickAt(world, 1, true, true, &leaf, &kind);
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  NorvSkiaProtoLine("[SkiaProto] hit_test %.1f us -> %s node=%llu kind=%s", us, owner ? "HIT" : "miss",
                    static_cast<unsigned long long>(owner), hit_kind_name(kind));
  // 3g. The object P.
  std::uint64_t P = 0;
  // Inside an isolated group only its direct children qualify, not deeper descendants. With no
  // isolation everything does.
  auto isolationAllows = [&](std::uint64_t id) {
    if (isolationGroup_ == 0) return true;
    const Node* parent = svgscene::find_parent(root, id);
    return parent && parent->nid == isolationGroup_;
  };
  std::uint64_t T = textHitAtWorld(world);
  if (T && !isolationAllows(T)) T = 0;
  // Text wins over empty space, over a mere area hit, and over a leaf that it paints above.
  // Otherwise the picked object keeps the press.
  if (T && (owner == 0 || kind == 4 || norv_paints_above(root, T, leaf))) {
    // During isolation T is already a direct child of the group; lifting it to object level would
    // select the enclosing group instead.
    P = isolationGroup_ ? T : objectLevelLift(T);
  } else if (owner == 0) {
    std::uint64_t F = orphanAreaFrameHitAtWorld(world);
    if (F && !isolationAllows(F)) F = 0;
    if (F) P = isolationGroup_ ? F : objectLevelLift(F);
  } else {
    P = owner;
    if (isolationGroup_ != 0) {
      std::uint64_t leaf0 = 0;
      // The level 1 owner may be the isolated group itself or something enclosing it, so a level 0
      // pick finds which child was pressed. If the leaf is not below the group, isolation ends and
      // the owner is selected.
      const std::uint64_t l = pickAt(world, 0, true, true, &leaf0, nullptr);
      const std::uint64_t child = l ? childOfGroupToward(isolationGroup_, l) : 0;
      if (child != 0)
        P = child;
      else
        isolationGroup_ = 0;
    }
  }
  if (P == 0) {
    startMarquee(shift);
    return;
  }
  // 3h. The selection.
  const bool already = contains_id(selection_, P);
  // Pressing an object that is already selected changes nothing yet. P is only noted in
  // narrowOnUp_ or shiftToggleOnUp_, so the whole selection is still there if the press turns into
  // a drag.
  if (!shift) {
    if (!already)
      selection_ = {P};
    else if (selection_.size() >= 2)
      narrowOnUp_ = P;
  } else {
    if (!already)
      selection_.push_back(P);
    else
      shiftToggleOnUp_ = P;
  }
  syncSceneSelection();
  rebuildOrigTransforms();
  if (!selection_.empty()) armMove();
  emitSelectionChanged();
  renderNow();
}

// ---------------------------------------------------------------------------
// Drags
// ---------------------------------------------------------------------------

Point NorvSkiaView::snapGridDelta(Point delta, double step, double origin) {
  // Snaps the top-left corner of the selection's box and adjusts the delta to match. With xmin 12,
  // delta 5, step 10 and origin 0, 17 rounds to 20 and the result is 8.
  const Rect b = selectionWorldBBox();
  // Written as a negation so that a NaN step, like zero or a negative one, leaves the delta alone.
  if (b.empty() || !(step > 0)) return delta;
  auto snap = [&](double v) { return origin + step * std::round((v - origin) / step); };
  return {snap(b.xmin + delta.x) - b.xmin, snap(b.ymin + delta.y) - b.ymin};
}

void NorvSkiaView::moveDrag(const MouseEvent& ev, Point world) {
  const Point view = ev.location;
  if (!dragMoved_) {
    // Movement under 3 view points still counts as a click. Once the threshold is passed
    // dragMoved_ stays set, so coming back near the start goes on moving.
    if (std::hypot(view.x - downView_.x, view.y - downView_.y) < 3) return;
    dragMoved_ = true;
    invalidateHoldLiveTimer();
    // Snap candidates are gathered once, after the threshold, so a plain click never pays for
    // walking the scene.
    sgPrepare();
    spPrepare();
  }
  const bool shift = has_mod(ev.modifiers, kModShift), cmd = has_mod(ev.modifiers, kModCommand);
  moveDuplicating_ = has_mod(ev.modifiers, kModOption);
  Point p = world;
  if (shift) {
    // The nearest multiple of 45 degrees around the press, at the same
    // distance.
    const double dx = p.x - downWorld_.x, dy = p.y - downWorld_.y;
    // A pull of (10, 2) has an angle of about 11 degrees, which rounds to 0, and becomes (10.2,
    // 0).
    const double dist = std::hypot(dx, dy);
    const double step = svgscene::kPi / 4;
    const double a = std::round(std::atan2(dy, dx) / step) * step;
    p = {downWorld_.x + dist * std::cos(a), downWorld_.y + dist * std::sin(a)};
  }
  ghostDelta_ = {p.x - downWorld_.x, p.y - downWorld_.y};
  // Grid snapping excludes both smart guides and point snapping. Command forces a grid of 10 from
  // origin 0, even when a configured grid is on.
  if (cmd || snapEnabled_) {
    ghostDelta_ = cmd ? snapGridDelta(ghostDelta_, 10, 0) : snapGridDelta(ghostDelta_, snapStep_, snapOrigin_);
    sgHasGuideX_ = sgHasGuideY_ = false;
  } else if (smartGuides_ && !shift) {
    sgApplySnap();
  } else {
    sgHasGuideX_ = sgHasGuideY_ = false;
  }
  // Point snapping starts from the delta the smart guides left. When it catches, the delta has
  // changed again and the guide marks may no longer be true, so they are cleared.
  if (snapPoint_ && !shift && !cmd && !snapEnabled_) {
    spApplySnap();
    if (spHasHit_) sgHasGuideX_ = sgHasGuideY_ = false;
  } else {
    spHasHit_ = false;
  }
  const Rect ink = liveInfoMoveInkBox();
  if (!ink.empty())
    publishLiveInfoBox(
        {ink.xmin + ghostDelta_.x, ink.ymin + ghostDelta_.y, ink.xmax + ghostDelta_.x, ink.ymax + ghostDelta_.y}, 0,
        false);
  setNeedsRender();
}

// What the marquee from marqStart_ to marqCur_ selects: the selection it
// started from plus every object and text it touches, in that order.
std::vector<std::uint64_t> NorvSkiaView::marqueeSelection() {
  Rect r;
  // Adding the two points one by one gives a proper rectangle whichever way the marquee is pulled.
  r.add_point(marqStart_);
  r.add_point(marqCur_);
  std::vector<std::uint64_t> found =
      hit_ ? hit_->queryRect(r, svgscene::hit_rect_touching, 1) : std::vector<std::uint64_t>{};
  appendTextNodesInWorldRect(r, found);
  std::vector<std::uint64_t> sel = marqBase_;
  for (std::uint64_t id : found)
    if (!contains_id(sel, id)) sel.push_back(id);
  return sel;
}

void NorvSkiaView::marqueeDrag(Point view, Point world) {
  marqCur_ = world;
  // Back within 3 points of the press the marquee selects nothing, so the selection returns to its
  // base instead of keeping what an earlier event found.
  if (std::hypot(view.x - downView_.x, view.y - downView_.y) <= 3) {
    if (selection_ != marqBase_) {
      selection_ = marqBase_;
      syncSceneSelection();
    }
    presentFromCache();
    return;
  }
  selection_ = marqueeSelection();
  syncSceneSelection();
  presentFromCache();
}

}  // namespace canvas
