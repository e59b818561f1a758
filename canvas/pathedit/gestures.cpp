// Path-edit gestures: the grip hit tests, the live draft of an anchor or
// handle drag with its snapping, the move of the whole path, the commit of
// a drag as one undo step, handle retraction, and the write-back of edits
// (a transaction on the master scene, or the host's callbacks in proto mode).
#include <cinttypes>
#include <cmath>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/tools/tool_geometry.h"
#include "canvas/view_internal.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/transaction.h"
#include "scene/path/anchor_delete.h"
#include "scene/path/anchor_edit.h"
#include "scene/path/edit_path.h"

namespace canvas {

using svgscene::Mat3;
using svgscene::Point;

namespace {

// Reaches are in points and are multiplied by the backing scale before use, because distances are
// measured in device pixels. At scale 2, 12 points become 24 pixels.
constexpr double kGripReach = 12;      // points
constexpr double kMoveGripReach = 7;   // points
constexpr double kRetractReach = 8;    // points

// The order matters: the path's matrix takes its own coordinates to world, then the camera takes
// world to device pixels.
Point pe_device(const Mat3& camera, const Mat3& abs, double x, double y) {
  return svgscene::map_point(camera, svgscene::map_point(abs, {x, y}));
}

// Builds the list the host callbacks receive: segments 3, 5 and 8 become "3,5,8", and no segments
// give an empty string.
std::string pe_join_segments(const std::vector<std::int32_t>& segs) {
  std::string out;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(segs[i]);
  }
  return out;
}

Point pe_snap_grid(Point p, double step, double origin) {
  return {tools::grid_snap_value(p.x, step, origin), tools::grid_snap_value(p.y, step, origin)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Hit tests
// ---------------------------------------------------------------------------

bool NorvSkiaView::peGripHitAtView(Point view, std::int32_t* seg, bool* ctrl, std::int32_t* num) {
  // Finds the nearest grip within reach, measured on screen so that zoom doesn't change how easy a
  // grip is to hit. The outputs may be null and are left untouched on a miss.
  if (!pathEdit_ || pe_.grips.empty()) return false;
  const double s = backingScale();
  const Point p{view.x * s, view.y * s};
  const Mat3 M = cameraMatrix();
  const bool handles = peHandlesVisible();
  const PEGrip* best = nullptr;
  double bestD = kGripReach * s;
  for (const PEGrip& g : pe_.grips) {
    // Handles that are not drawn must not catch a press meant for an anchor near them.
    if (g.ctrl && !handles) continue;
    const Point d = pe_device(M, pe_.abs, g.x, g.y);
    const double dist = std::hypot(d.x - p.x, d.y - p.y);
    // bestD shrinks with each hit. On equal distances the later grip in the list wins, because the
    // test includes equality.
    if (dist <= bestD) {
      bestD = dist;
      best = &g;
    }
  }
  if (!best) return false;
  if (seg) *seg = best->seg;
  if (ctrl) *ctrl = best->ctrl;
  if (num) *num = best->num;
  return true;
}

// Tests anchors only, each companion with its own matrix. The outputs are overwritten whenever a
// closer anchor turns up, so they end on the nearest one.
bool NorvSkiaView::peCompanionAnchorHitAtView(Point view, std::uint64_t* node, std::int32_t* seg) {
  if (pe_.co.empty()) return false;
  const double s = backingScale();
  const Point p{view.x * s, view.y * s};
  const Mat3 M = cameraMatrix();
  double bestD = kGripReach * s;
  bool found = false;
  for (const PECompanion& c : pe_.co)
    for (const PEGrip& g : c.grips) {
      if (g.ctrl) continue;
      const Point d = pe_device(M, c.abs, g.x, g.y);
      const double dist = std::hypot(d.x - p.x, d.y - p.y);
      if (dist <= bestD) {
        bestD = dist;
        found = true;
        if (node) *node = c.nid;
        if (seg) *seg = g.seg;
      }
    }
  return found;
}

// The move grip sits in the middle of the outline's bounding box, in path coordinates. A box from
// 10 to 30 across and 0 to 8 down puts it at (20, 4).
bool NorvSkiaView::peMoveGripLocal(Point* out) {
  if (!pathEdit_ || !scene_) return false;
  svgscene::PathData pd;
  if (pe_.spineGroup) {
    // A spine group's outline is not the "d" of one node, so it is rebuilt from the loaded
    // segments.
    pd = svgscene::parse_path_data(writeRawSegs(pe_.raw));
  } else {
    const svgscene::Node* n = svgscene::find_node(scene_->root(), pathEditNode_);
    if (!n) return false;
    // Read from the scene rather than from raw, so the grip follows the draft while a preview is
    // open.
    pd = svgscene::shape_path_data(*n);
  }
  if (pd.segs.empty()) return false;
  const svgscene::Rect b = svgscene::path_bbox(pd);
  if (b.empty()) return false;
  if (out) *out = {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
  return true;
}

bool NorvSkiaView::peMoveGripHitAtView(Point view) {
  Point c;
  if (!peMoveGripLocal(&c)) return false;
  const double s = backingScale();
  const Point d = pe_device(cameraMatrix(), pe_.abs, c.x, c.y);
  return std::hypot(d.x - view.x * s, d.y - view.y * s) <= kMoveGripReach * s;
}

// ---------------------------------------------------------------------------
// Drags
// ---------------------------------------------------------------------------

void NorvSkiaView::peSeedAnchorDragSeg(std::int32_t seg, Point world) {
  // Sets up the state that applyPathEditDraftDx and commitPathEdit work from, as if this anchor
  // had been pressed. It becomes the only selected anchor of the edited path.
  if (!pathEdit_) return;
  peDragging_ = true;
  pe_.dragSeg = seg;
  pe_.dragCtrl = false;
  pe_.dragCtrlNum = 0;
  // Kept in path coordinates, since the offsets passed to applyPathEditDraftDx are added to this
  // point before mapping to world.
  pe_.downLocal = svgscene::map_point(pe_.inv, world);
  // Zero offsets make a release without movement count as no edit in commitPathEdit.
  pe_.dragDx = pe_.dragDy = 0;
  pe_.draft = pe_.raw;
  pe_.selected = {seg};
  pe_.symmetric = pe_.linked = false;
  pe_.downAlt = pe_.downPlainAnchor = false;
  pe_.downAnchorSeg = seg;
}

// dx and dy are the whole offset since the press, in path coordinates, not the step since the last
// call. The draft is rebuilt from raw each time, so repeated calls don't add up and rounding
// doesn't build up.
void NorvSkiaView::applyPathEditDraftDx(double dx, double dy, bool shift, bool alt, bool cmd) {
  if (!pathEdit_ || !scene_) return;
  pe_.draft = pe_.raw;
  // Snapping happens in world coordinates, where the grid lies, on both the press point and the
  // pointer. If they snap to 10 and 30 the offset is 20, so an anchor at 13 goes to 33: it moves
  // by whole steps and keeps its own distance from the grid.
  Point P = svgscene::map_point(pe_.abs, pe_.downLocal);
  Point Q = svgscene::map_point(pe_.abs, {pe_.downLocal.x + dx, pe_.downLocal.y + dy});
  // Command replaces the user's grid with a step of 10 and works even when snapping is off.
  if (cmd) {
    P = pe_snap_grid(P, 10, 0);
    Q = pe_snap_grid(Q, 10, 0);
  } else if (snapEnabled_ && snapStep_ > 0) {
    P = pe_snap_grid(P, snapStep_, snapOrigin_);
    Q = pe_snap_grid(Q, snapStep_, snapOrigin_);
  }
  // Anchors are constrained along the pointer's travel. A handle is constrained around its anchor
  // instead, further down, so it is left out here.
  if (shift && !pe_.dragCtrl) Q = tools::constrain_45(P, Q);
  const Point lp = svgscene::map_point(pe_.inv, P), lq = svgscene::map_point(pe_.inv, Q);
  // Taking the difference of two mapped points cancels the translation in the matrix and leaves a
  // pure offset.
  double ox = lq.x - lp.x, oy = lq.y - lp.y;
  const int seg = pe_.dragSeg;
  const bool segOk = seg >= 0 && seg < static_cast<int>(pe_.draft.size());

  if (pe_.dragCtrl) {
    const int num = pe_.dragCtrlNum;
    // The first handle belongs to the anchor that ends the previous segment. Segment 0 has none
    // before it, so reading that entry would go out of range.
    if (shift && segOk && !(num == 1 && seg == 0)) {
      const std::vector<RawSegGeom> geom = rawSegGeometry(pe_.raw);
      const RawSegGeom& g = geom[static_cast<std::size_t>(seg)];
      const Point A = num == 1 ? Point{geom[static_cast<std::size_t>(seg) - 1].endX,
                                       geom[static_cast<std::size_t>(seg) - 1].endY}
                               : Point{g.endX, g.endY};
      const Point H = num == 1 ? Point{g.c1x, g.c1y} : Point{g.c2x, g.c2y};
      const Point moved = tools::constrain_45(A, {H.x + ox, H.y + oy});
      // The constrained position is turned back into an offset, so that the draft, the commit and
      // the host all see the adjusted movement.
      ox = moved.x - H.x;
      oy = moved.y - H.y;
    }
    // Worked out afresh on each call, so holding Alt frees the opposite handle and letting go
    // links it again.
    pe_.linked = pe_.symmetric && !alt;
    if (segOk && raw_is_cubic(pe_.draft[static_cast<std::size_t>(seg)])) {
      RawSeg& s = pe_.draft[static_cast<std::size_t>(seg)];
      // In a cubic, v[0] and v[1] hold the first handle, v[2] and v[3] the second. Adding an
      // offset is right for absolute and relative coordinates alike.
      const std::size_t k = num == 1 ? 0 : 2;
      s.v[k] += ox;
      s.v[k + 1] += oy;
      if (pe_.linked) {
        // Computed from the draft, after the move, because the opposite handle must mirror the new
        // position.
        const std::vector<RawSegGeom> geom = rawSegGeometry(pe_.draft);
        const RawSegGeom& g = geom[static_cast<std::size_t>(seg)];
        if (num == 2 && seg + 1 < static_cast<int>(pe_.draft.size()) &&
            raw_is_cubic(pe_.draft[static_cast<std::size_t>(seg) + 1])) {
          const RawSegGeom& nx = geom[static_cast<std::size_t>(seg) + 1];
          // Mirrors the handle through the anchor. With the anchor at (50, 50) and the handle at
          // (60, 40), the opposite one goes to (40, 60). Just the difference from its current
          // place is added below.
          const double tx = 2 * g.endX - g.c2x, ty = 2 * g.endY - g.c2y;
          pe_.draft[static_cast<std::size_t>(seg) + 1].v[0] += tx - nx.c1x;
          pe_.draft[static_cast<std::size_t>(seg) + 1].v[1] += ty - nx.c1y;
        } else if (num == 1 && seg >= 1 && raw_is_cubic(pe_.draft[static_cast<std::size_t>(seg) - 1])) {
          const RawSegGeom& pv = geom[static_cast<std::size_t>(seg) - 1];
          const double tx = 2 * pv.endX - g.c1x, ty = 2 * pv.endY - g.c1y;
          pe_.draft[static_cast<std::size_t>(seg) - 1].v[2] += tx - pv.c2x;
          pe_.draft[static_cast<std::size_t>(seg) - 1].v[3] += ty - pv.c2y;
        }
      }
    }
    pe_.dragDx = ox;
    pe_.dragDy = oy;
  } else {
    // Moves the whole selection by one offset. With nothing selected, the pressed segment stands
    // in; commitPathEdit reports the same choice to the host.
    moveRawAnchors(pe_.draft, pe_.selected.empty() ? std::vector<std::int32_t>{seg} : pe_.selected, ox, oy);
    pe_.dragDx = ox;
    pe_.dragDy = oy;
    for (PECompanion& c : pe_.co) {
      c.draft = c.raw;
      if (c.selected.empty()) continue;
      // The same two world points go through the companion's own inverse. In a companion scaled by
      // 2, a world offset of 20 is 10 in its own coordinates, so all paths move together on
      // screen.
      const Point cp = svgscene::map_point(c.inv, P), cq = svgscene::map_point(c.inv, Q);
      moveRawAnchors(c.draft, c.selected, cq.x - cp.x, cq.y - cp.y);
    }
  }

  // The preview: the document shows the draft inside the scratch transaction.
  rollbackPreview();
  // The previous preview has been rolled back just above, so this one starts from the committed
  // text and not from the last draft.
  svgscene::Transaction& tx = previewTx_.begin(*scene_, "pathedit-preview");
  // A spine group shows its draft through the grips alone; its nodes are written at the commit,
  // through peSetEditedD.
  if (!pe_.spineGroup) tx.setAttr(pathEditNode_, "d", std::string_view(writeRawSegs(pe_.draft)));
  if (!pe_.dragCtrl)
    for (PECompanion& c : pe_.co) {
      if (c.selected.empty()) continue;
      tx.setAttr(c.nid, "d", std::string_view(writeRawSegs(c.draft)));
      peForgetNode(c.nid);
      buildPEGrips(c.draft, c.grips, c.lines);
    }
  peForgetNode(pathEditNode_);
  // The grips follow the draft while raw stays as committed. That is what lets an abandoned drag
  // be restored from raw.
  rebuildPEGripsFrom(pe_.draft);
  releaseDocPicture();
  cacheDirtyFull_ = true;
  renderNow();
}

// Gives the offset in world coordinates. Start and pointer are snapped alike, so the offset is
// made of whole steps, and the angle constraint comes last, on the snapped points.
Point NorvSkiaView::peMoveAllSnappedDeltaTo(Point world, ModifierFlags mods) {
  Point S = pe_.moveAllStart, C = world;
  if (has_mod(mods, kModCommand)) {
    S = pe_snap_grid(S, 10, 0);
    C = pe_snap_grid(C, 10, 0);
  } else if (snapEnabled_ && snapStep_ > 0) {
    S = pe_snap_grid(S, snapStep_, snapOrigin_);
    C = pe_snap_grid(C, snapStep_, snapOrigin_);
  }
  if (has_mod(mods, kModShift)) C = tools::constrain_45(S, C);
  return {C.x - S.x, C.y - S.y};
}

// ---------------------------------------------------------------------------
// Commits
// ---------------------------------------------------------------------------

bool NorvSkiaView::peCtrlHandleRetracts(std::int32_t seg, std::int32_t num) {
  // Tells whether a dropped handle is close enough to its anchor to be folded in. The distance is
  // taken on screen: at backing scale 1, a gap of 5 units is 5 pixels at normal zoom and retracts,
  // but 20 pixels at fourfold zoom and does not.
  if (seg < 0 || seg >= static_cast<std::int32_t>(pe_.raw.size())) return false;
  const std::vector<RawSegGeom> geom = rawSegGeometry(pe_.raw);
  const RawSegGeom& g = geom[static_cast<std::size_t>(seg)];
  if (!g.cubic) return false;
  Point anchor, handle;
  if (num == 2) {
    anchor = {g.endX, g.endY};
    handle = {g.c2x, g.c2y};
  } else {
    if (seg == 0) return false;
    anchor = {geom[static_cast<std::size_t>(seg) - 1].endX, geom[static_cast<std::size_t>(seg) - 1].endY};
    handle = {g.c1x, g.c1y};
  }
  const Mat3 M = cameraMatrix();
  const Point a = pe_device(M, pe_.abs, anchor.x, anchor.y), h = pe_device(M, pe_.abs, handle.x, handle.y);
  return std::hypot(a.x - h.x, a.y - h.y) <= kRetractReach * backingScale();
}

void NorvSkiaView::commitPathEdit() {
  // The preview has to go first, so that the transaction below records the step from the old
  // outline to the new one and undo returns to the state before the drag.
  rollbackPreview();
  releaseDocPicture();
  // A press without real movement ends here and leaves no undo step. The tiny limit absorbs
  // rounding from the matrix round trip.
  if (!scene_ || (std::fabs(pe_.dragDx) < 1e-12 && std::fabs(pe_.dragDy) < 1e-12)) {
    pe_.draft = pe_.raw;
    for (PECompanion& c : pe_.co) c.draft = c.raw;
    rebuildPEGripsFrom(pe_.raw);
    renderNow();
    return;
  }
  // Must come before the retract test, since peCtrlHandleRetracts reads the handle's position from
  // raw.
  pe_.raw = pe_.draft;
  const bool master = isSkiaMaster();
  const int seg = pe_.dragSeg, num = pe_.dragCtrlNum;
  if (master && pe_.dragCtrl && peCtrlHandleRetracts(seg, num)) {
    bool line = false;
    const std::string d = svgscene::retract_handle(writeRawSegs(pe_.raw), seg, num, line);
    // An empty result means that nothing could be retracted, and the drag is then committed as an
    // ordinary reshape.
    if (!d.empty()) {
      commitMasterPathD(d, line ? "Retract handle (collapse to line)" : "Retract handle");
      renderNow();
      return;
    }
  }
  const char* label = pe_.dragCtrl ? "Reshape path handle" : "Move path point";
  // On the master scene the text is normalized before it is stored. In proto mode the segments are
  // written as they are.
  auto written = [&](const std::vector<RawSeg>& segs) {
    std::string d = writeRawSegs(segs);
    return master ? svgscene::normalize_path_d(d) : d;
  };
  svgscene::Transaction tx(*scene_, label);
  const std::string d = written(pe_.raw);
  if (!peSetEditedD(d, tx)) {
    tx.rollback();
    rebuildPEGripsFrom(pe_.raw);
    renderNow();
    return;
  }
  // Companions join the same transaction, so one undo takes back the whole drag. A handle drag
  // affects the edited path alone.
  if (!pe_.dragCtrl)
    for (PECompanion& c : pe_.co) {
      if (c.selected.empty()) continue;
      c.raw = c.draft;
      tx.setAttr(c.nid, "d", std::string_view(written(c.raw)));
      peForgetNode(c.nid);
      buildPEGrips(c.raw, c.grips, c.lines);
    }
  tx.setSelection(selection_);
  tx.commit();
  // Must be the very text that was stored. Otherwise the next resync would see a difference and
  // reload the path over the view's own commit.
  pe_.knownD = d;
  releaseDocPicture();
  cacheDirtyFull_ = true;
  peForgetNode(pathEditNode_);
  rebuildPEGripsFrom(pe_.raw);
  NorvSkiaProtoLine("[SkiaProto] commit '%s' (undo depth now %zu)", label,
                    static_cast<std::size_t>(scene_->history().index()));
  if (master) {
    fireMasterCommit();
  } else if (pe_.dragCtrl) {
    // The local scene already has the dragged outline. The host gets either a retract operation or
    // the offsets, depending on where the handle was dropped.
    if (peCtrlHandleRetracts(seg, num))
      writeBackPathOpSegs({seg}, "retract", num, 0);
    else
      writeBackPathEditSegs({seg}, num, true, pe_.dragDx, pe_.dragDy, pe_.linked, label);
  } else {
    writeBackPathEditSegs(pe_.selected.empty() ? std::vector<std::int32_t>{seg} : pe_.selected, num, false,
                          pe_.dragDx, pe_.dragDy, pe_.linked, label);
  }
  renderNow();
}

// Stores a complete new outline as one undo step. An empty string is ignored, so a path can't be
// blanked this way; removing one is left to peDeleteEmptiedPath.
void NorvSkiaView::commitMasterPathD(const std::string& d, const std::string& label) {
  if (!scene_ || d.empty()) return;
  svgscene::Transaction tx(*scene_, label);
  if (!peSetEditedD(d, tx)) {
    tx.rollback();
    renderNow();
    return;
  }
  tx.setSelection(selection_);
  tx.commit();
  // Takes the new text into the edit state after the commit, since raw and the grips still
  // describe the outline before the operation.
  peAdoptCommittedD(d);
  releaseDocPicture();
  cacheDirtyFull_ = true;
  NorvSkiaProtoLine("[SkiaProto] commit '%s' (undo depth now %zu)", label.c_str(),
                    static_cast<std::size_t>(scene_->history().index()));
  if (isSkiaMaster()) fireMasterCommit();
}

// Writes inside the caller's transaction and doesn't finish it. On false the caller has to roll
// back.
bool NorvSkiaView::peSetEditedD(const std::string& d, svgscene::Transaction& tx) {
  if (d.empty()) return false;
  if (pe_.spineGroup) return peRestampSpineD(d, tx);
  if (!pathEditNode_) return false;
  tx.setAttr(pathEditNode_, "d", std::string_view(d));
  return true;
}

void NorvSkiaView::writeBackPathOpSegs(const std::vector<std::int32_t>& segs, const std::string& op, double num1,
                                       double num2) {
  if (!scene_) return;
  if (!isSkiaMaster()) {
    const std::string nid = nidTextOf(pathEditNode_);
    // Without a node key the host could not tell which element is meant, so nothing is sent.
    if (nid.empty()) {
      NorvSkiaProtoLine("[SkiaProto][pathedit] node not seeded (no data-norv-nid) \xE2\x80\x94 op stays LOCAL");
      return;
    }
    if (!callbacks.onNativePathOp) return;
    checksumPending_ = false;
    const std::string list = pe_join_segments(segs);
    NorvSkiaProtoLine("[SkiaProto][write-back] pathop -> JS: nid=%s segs=[%s] op=%s n=(%.4f,%.4f)", nid.c_str(),
                      list.c_str(), op.c_str(), num1, num2);
    callbacks.onNativePathOp(nid, list, op, num1, num2);
    return;
  }
  // Operations start from the committed segments, not from the draft, so an unfinished drag does
  // not leak into the result.
  const std::string cur = writeRawSegs(pe_.raw);
  // Corner and retract act on a single anchor and take the first in the list. An empty list passes
  // -1 to them.
  const std::int32_t first = segs.empty() ? -1 : segs.front();
  std::string result, label;
  bool emptied = false;
  if (op == "add") {
    result = svgscene::insert_anchor_points(cur, segs);
    label = "Clone path node(s)";
  } else if (op == "convert") {
    result = svgscene::set_segment_type(cur, segs, static_cast<int>(num1));
    label = "Toggle Path Segment Type";
  } else if (op == "corner") {
    result = svgscene::make_anchor_corner(cur, first);
    label = "Convert Anchor Point";
  } else if (op == "retract") {
    bool line = false;
    result = svgscene::retract_handle(cur, first, static_cast<int>(num1), line);
    label = line ? "Retract handle (collapse to line)" : "Retract handle";
  } else if (op == "delete") {
    result = svgscene::delete_path_anchors(cur, segs, &emptied, num1 != 0);
    label = "Delete node";
  } else {
    renderNow();
    return;
  }
  if (!result.empty()) commitMasterPathD(result, label);
  // When no anchors remain, the path element itself is removed. This comes after the commit above,
  // which is skipped when the result is empty.
  if (op == "delete" && emptied) {
    peDeleteEmptiedPath();
  }
  renderNow();
}

// Serves proto mode only: on the master scene the transaction has already stored the edit. dx and
// dy are the offsets after snapping and constraint, in path coordinates.
void NorvSkiaView::writeBackPathEditSegs(const std::vector<std::int32_t>& segs, std::int32_t ctrlNum, bool ctrl,
                                         double dx, double dy, bool linked, const std::string& label) {
  if (isSkiaMaster() || !scene_) return;
  const std::string nid = nidTextOf(pathEditNode_);
  if (nid.empty()) {
    NorvSkiaProtoLine("[SkiaProto][pathedit] node not seeded (no data-norv-nid) \xE2\x80\x94 edit stays LOCAL");
    return;
  }
  if (!callbacks.onNativePathEdit) return;
  checksumPending_ = false;
  const std::string list = pe_join_segments(segs);
  const char* part = ctrl ? "ctrl" : "anchor";
  NorvSkiaProtoLine("[SkiaProto][write-back] pathedit -> JS: nid=%s segs=[%s] %s#%d d=(%.4f,%.4f) linked=%d '%s'",
                    nid.c_str(), list.c_str(), part, ctrlNum, dx, dy, linked ? 1 : 0, label.c_str());
  // The segments travel as text and the part as "anchor" or "ctrl". For a drag of anchors 2 and 4
  // the host gets "2,4" and "anchor" with one shared offset.
  callbacks.onNativePathEdit(nid, list, part, ctrlNum, dx, dy, linked, label);
}

}  // namespace canvas
