// Converting an anchor with Option (pen or direct selection): a drag pulls
// out mirrored handles, a click makes a corner; and the add, delete and
// convert anchor tools.
#include <cmath>

#include "canvas/norv_skia_view.h"
#include "canvas/tools/tool_geometry.h"
#include "canvas/view_internal.h"
#include "scene/core/transaction.h"
#include "scene/path/anchor_edit.h"

namespace canvas {

using svgscene::Mat3;
using svgscene::Point;

// Looks in a fixed order and stops at the first hit: an anchor of the path being edited, then a
// companion's anchor, then an anchor of the path under the pointer. Handles do not count. On false
// both outputs are untouched, and either pointer may be null.
bool NorvSkiaView::penConvertTargetAtView(Point view, Point world, std::uint64_t* node, std::int32_t* seg) {
  if (!isSkiaMaster() || !scene_) return false;
  if (pathEdit_) {
    std::int32_t s = -1, num = 0;
    bool ctrl = false;
    if (peGripHitAtView(view, &s, &ctrl, &num) && !ctrl) {
      if (node) *node = pe_.spineGroup ? pe_.spineGroup : pathEditNode_;
      if (seg) *seg = s;
      return true;
    }
    std::uint64_t c = 0;
    if (peCompanionAnchorHitAtView(view, &c, &s)) {
      if (node) *node = c;
      if (seg) *seg = s;
      return true;
    }
  }
  if (!hit_) return false;
  const tools::OutlinePick pick = scissorPickAt(world, false);
  if (!pick.found) return false;
  const svgscene::Node* n = svgscene::find_node(scene_->root(), pick.node);
  if (!n || n->tag != svgscene::ElementKind::path) return false;
  std::vector<PEGrip> grips;
  std::vector<PELine> lines;
  buildPEGrips(parseRawSegs(svgscene::get_attr(*n, "d").str()), grips, lines);
  const Mat3 M = svgscene::mat_mul(cameraMatrix(), svgscene::accumulated_transform(scene_->root(), pick.node));
  // M ends in device pixels, so the view point is scaled to match. The reach is 12 view units:
  // with a backing scale of 2 that is 24 pixels.
  const double s = backingScale();
  const Point p{view.x * s, view.y * s};
  double best = 12 * s;
  std::int32_t found = -1;
  for (const PEGrip& g : grips) {
    if (g.ctrl) continue;
    const Point d = svgscene::map_point(M, {g.x, g.y});
    const double dist = std::hypot(d.x - p.x, d.y - p.y);
    if (dist <= best) {
      best = dist;
      found = g.seg;
    }
  }
  if (found < 0) return false;
  if (node) *node = pick.node;
  if (seg) *seg = found;
  return true;
}

// The result says whether the press was consumed, not whether a drag was armed: once a target is
// found and path edit is on, it is true even if no anchor can be matched.
bool NorvSkiaView::penConvertAnchorPressAtView(Point view, Point world) {
  std::uint64_t node = 0;
  std::int32_t seg = -1;
  if (pen_.active || !penConvertTargetAtView(view, world, &node, &seg)) return false;
  const std::uint64_t primary = pe_.spineGroup ? pe_.spineGroup : pathEditNode_;
  if (!pathEdit_ || node != primary) {
    if (!pePromoteCompanionNode(node)) enterPathEditNode(node);
  }
  if (!pathEdit_) return false;
  // seg numbers the segments of the node that was hit, so it is used only when that node is now
  // the edited path. For a spine group the anchor is looked up again by position.
  std::int32_t anchor = (pathEditNode_ == node && !pe_.spineGroup) ? seg : peNearestAnchorSeg(world);
  if (anchor < 0 || anchor >= static_cast<std::int32_t>(pe_.raw.size())) return true;
  for (const PEGrip& g : pe_.grips) {
    if (g.ctrl || g.seg != anchor) continue;
    penConvert_ = true;
    pe_.convertSeg = anchor;
    pe_.convertMoved = false;
    pe_.convertAnchor = {g.x, g.y};
    pe_.convertHx = pe_.convertHy = 0;
    pe_.selected = {anchor};
    for (PECompanion& c : pe_.co) c.selected.clear();
    pe_.draft = pe_.raw;
    renderNow();
    return true;
  }
  return true;
}

void NorvSkiaView::updatePenConvertDragToWorld(Point world, bool shift) {
  if (!penConvert_ || !scene_) return;
  const Point A = svgscene::map_point(pe_.abs, pe_.convertAnchor);
  if (!pe_.convertMoved) {
    const double z = rulerZoomOr1();
    const double ox = (world.x - A.x) * z, oy = (world.y - A.y) * z;
    // The offset is in world units times the zoom, with 3 as the threshold: at zoom 2 a move of 1
    // gives 4, below 9, and stays a click, while a move of 2 gives 16 and starts the drag. Coming
    // back to the anchor later does not turn it into a click again.
    if (ox * ox + oy * oy < 9) return;
    pe_.convertMoved = true;
  }
  // Constrained before the mapping to path coordinates, so the angles follow the world axes even
  // when the path is rotated.
  if (shift) world = tools::constrain_45(A, world);
  const Point local = svgscene::map_point(pe_.inv, world);
  pe_.convertHx = local.x - pe_.convertAnchor.x;
  pe_.convertHy = local.y - pe_.convertAnchor.y;
  // Starts from pe_.raw, not from the last draft, so each move replaces the previous handles
  // instead of adding to them.
  const std::string d =
      svgscene::drag_anchor_handles(writeRawSegs(pe_.raw), pe_.convertSeg, pe_.convertHx, pe_.convertHy);
  if (d.empty()) return;
  pe_.draft = parseRawSegs(d);
  rollbackPreview();
  svgscene::Transaction& tx = previewTx_.begin(*scene_, "pathedit-preview");
  if (!pe_.spineGroup) tx.setAttr(pathEditNode_, "d", std::string_view(writeRawSegs(pe_.draft)));
  peForgetNode(pathEditNode_);
  rebuildPEGripsFrom(pe_.draft);
  releaseDocPicture();
  cacheDirtyFull_ = true;
  renderNow();
}

void NorvSkiaView::finishPenConvertDrag() {
  if (!penConvert_) return;
  // The preview is undone before anything is committed, so the step is recorded against the path
  // as it was before the drag.
  rollbackPreview();
  penConvert_ = false;
  const bool moved = pe_.convertMoved;
  pe_.convertMoved = false;
  pe_.draft = pe_.raw;
  rebuildPEGripsFrom(pe_.raw);
  if (moved) {
    const std::string d =
        svgscene::drag_anchor_handles(writeRawSegs(pe_.raw), pe_.convertSeg, pe_.convertHx, pe_.convertHy);
    if (!d.empty()) commitMasterPathD(d, "Convert Anchor Point");
  } else {
    writeBackPathOpSegs({pe_.convertSeg}, "corner", 0, 0);
  }
  releaseDocPicture();
  cacheDirtyFull_ = true;
  renderNow();
}

std::int32_t NorvSkiaView::peNearestAnchorSeg(Point world) {
  if (pe_.grips.empty()) return -1;
  const Mat3 M = cameraMatrix();
  const Point p = svgscene::map_point(M, world);
  const Mat3 G = svgscene::mat_mul(M, pe_.abs);
  double best = 10 * backingScale();
  std::int32_t found = -1;
  for (const PEGrip& g : pe_.grips) {
    if (g.ctrl) continue;
    const Point d = svgscene::map_point(G, {g.x, g.y});
    const double dist = std::hypot(d.x - p.x, d.y - p.y);
    if (dist <= best) {
      best = dist;
      found = g.seg;
    }
  }
  return found;
}

void NorvSkiaView::anchorFlyoutClickAtWorld(Point world, const std::string& mode) {
  if (!isSkiaMaster() || !scene_ || !hit_) return;
  const tools::OutlinePick pick = scissorPickAt(world, false);
  if (!pick.found || pick.node == 0) return;
  const std::uint64_t primary = pe_.spineGroup ? pe_.spineGroup : pathEditNode_;
  if (!pathEdit_ || pick.node != primary) enterPathEditNode(pick.node);
  if (!pathEdit_) return;
  if (mode == "addanchor") {
    addNodeAtWorld(world);
  } else if (const std::int32_t seg = peNearestAnchorSeg(world); seg >= 0) {
    pe_.selected = {seg};
    // Companion selections must be empty here, because deletePathEditNodesBreakingClosed would
    // otherwise delete their anchors too.
    for (PECompanion& c : pe_.co) c.selected.clear();
    if (mode == "delanchor") {
      deletePathEditNodesBreakingClosed(false);
    } else {
      writeBackPathOpSegs({seg}, "corner", 0, 0);
      pe_.selected.clear();
    }
  }
  renderNow();
}

}  // namespace canvas
