// The path-edit commands on the selected anchors: round corners, smooth,
// segment type, clone, delete, move, average, open/close, reorient, join,
// set position, add where clicked and nudge.
#include <algorithm>
#include <cmath>

#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"
#include "scene/core/transaction.h"
#include "scene/path/anchor_delete.h"
#include "scene/path/anchor_edit.h"
#include "scene/path/corner_fillet.h"
#include "scene/path/edit_path.h"
#include "scene/path/join_anchors.h"
#include "scene/path/smooth_anchors.h"
#include "scene/path/subpath_edit.h"

namespace canvas {

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Point;

namespace {

// One path's result of a command run over the primary path and companions.
struct PeCmdResult {
  // The new path data. An empty string means the command left this path alone, so it gets no
  // write.
  std::string d;
  // The segments the command wants selected afterwards, numbered in the new data.
  std::vector<std::int32_t> anchors;
};

}  // namespace

bool NorvSkiaView::filletSelectedCornersRadius(double radius) {
  if (!isSkiaMaster() || !pathEdit_ || !scene_) return false;
  return peRunMultiPath("Round corners", [radius](const std::vector<RawSeg>& raw, const std::vector<std::int32_t>& sel,
                                                  std::vector<std::int32_t>& out) {
    // A path without selected anchors answers with an empty string, which peRunMultiPath reads as
    // unchanged.
    return sel.empty() ? std::string() : svgscene::fillet_path_corners(writeRawSegs(raw), sel, &out, radius);
  });
}

bool NorvSkiaView::smoothSelectedAnchors() {
  if (!isSkiaMaster() || !pathEdit_ || !scene_ || peSelectedPointTotal() == 0) return false;
  return peRunMultiPath("Smooth", [](const std::vector<RawSeg>& raw, const std::vector<std::int32_t>& sel,
                                     std::vector<std::int32_t>& out) {
    if (sel.empty()) return std::string();
    std::vector<int> got;
    std::string r = svgscene::smooth_anchors(writeRawSegs(raw), std::vector<int>(sel.begin(), sel.end()), &got);
    out.assign(got.begin(), got.end());
    return r;
  });
}

// Runs op on the primary and on each companion before the transaction opens, so a command that
// changes nothing leaves no step behind. All changed paths then go into one transaction, and only
// after its commit are drafts, grips and selections rebuilt. The result is true even when nothing
// changed.
bool NorvSkiaView::peRunMultiPath(const std::string& label, const PeMultiOp& op) {
  std::vector<std::int32_t> primaryAnchors;
  std::string primary = op(pe_.raw, pe_.selected, primaryAnchors);
  std::vector<std::pair<std::size_t, PeCmdResult>> changed;
  for (std::size_t i = 0; i < pe_.co.size(); ++i) {
    PeCmdResult r;
    r.d = op(pe_.co[i].raw, pe_.co[i].selected, r.anchors);
    if (!r.d.empty()) changed.push_back({i, std::move(r)});
  }
  if (primary.empty() && changed.empty()) {
    renderNow();
    return true;
  }
  svgscene::Transaction tx(*scene_, label);
  // When the edited path does not take the data, primary is emptied, so the adoption after the
  // commit is skipped and pe_ keeps its old segments.
  if (!primary.empty() && !peSetEditedD(primary, tx)) primary.clear();
  for (const auto& [i, r] : changed) tx.setAttr(pe_.co[i].nid, "d", std::string_view(r.d));
  tx.setSelection(selection_);
  tx.commit();
  if (!primary.empty()) {
    peAdoptCommittedD(primary);
    // Has to follow peAdoptCommittedD, because the proposed anchors are checked against the grips
    // of the new data.
    pe_.selected = keepAnchorSegs(primaryAnchors, pe_.grips);
  }
  for (const auto& [i, r] : changed) {
    PECompanion& c = pe_.co[i];
    c.raw = parseRawSegs(r.d);
    c.draft = c.raw;
    buildPEGrips(c.raw, c.grips, c.lines);
    c.selected = keepAnchorSegs(r.anchors, c.grips);
    peForgetNode(c.nid);
  }
  releaseDocPicture();
  cacheDirtyFull_ = true;
  fireMasterCommit();
  renderNow();
  return true;
}

bool NorvSkiaView::pathEditSetSegType(int type) {
  if (!pathEditActive()) return false;
  // Only the primary's selection is passed on; companion anchors are not touched by this command.
  const std::string d = svgscene::set_segment_type(writeRawSegs(pe_.raw), pe_.selected, type);
  if (!d.empty()) commitMasterPathD(d, "Toggle Path Segment Type");
  renderNow();
  return true;
}

bool NorvSkiaView::pathEditCloneSelectedNodes() {
  if (!pathEditActive()) return false;
  const std::string d = svgscene::insert_anchor_points(writeRawSegs(pe_.raw), pe_.selected);
  if (!d.empty()) commitMasterPathD(d, "Clone path node(s)");
  renderNow();
  return true;
}

// After a commit that rewrote the edited path's data: the drafts and grips
// start again from what was written.
void NorvSkiaView::peAdoptCommittedD(const std::string& d) {
  pe_.raw = parseRawSegs(d);
  pe_.draft = pe_.raw;
  // A spine gets an empty knownD instead of its data, as it also does in nudgeSelectedNodes.
  pe_.knownD = pe_.spineGroup ? std::string() : d;
  rebuildPEGripsFrom(pe_.raw);
  peForgetNode(pathEditNode_);
}

// Deleting every anchor removes the path itself (or the brush group whose
// spine it is) as one "Delete Elements" step and leaves path edit.
void NorvSkiaView::peDeleteEmptiedPath() {
  // Taken before exitPathEdit, because the id is still needed after path edit has ended.
  const std::uint64_t gone = pe_.spineGroup ? pe_.spineGroup : pathEditNode_;
  svgscene::Transaction tx(*scene_, "Delete Elements");
  tx.removeNode(gone);
  tx.setSelection({});
  // If the removal recorded nothing, the transaction is dropped and path edit stays on.
  if (tx.pending().empty()) {
    tx.rollback();
  } else {
    tx.commit();
    exitPathEdit();
    releaseDocPicture();
    peForgetNode(gone);
    fireMasterCommit();
  }
}

bool NorvSkiaView::pathEditDeleteSelectedNodes() {
  if (!pathEditActive()) return false;
  if (pe_.selected.empty()) {
    renderNow();
    return true;
  }
  // Deleting renumbers the segments, so the lowest selected one is remembered by its place among
  // the anchors. That ordinal picks the anchor to select once the new path is in.
  const std::int32_t ordinal = peAnchorOrdinalOfSeg(*std::min_element(pe_.selected.begin(), pe_.selected.end()));
  bool emptied = false;
  const std::string d = svgscene::delete_path_anchors(writeRawSegs(pe_.raw), pe_.selected, &emptied, true);
  if (emptied) {
    peDeleteEmptiedPath();
  } else if (!d.empty()) {
    commitMasterPathD(d, "Delete node");
    pe_.selected.clear();
    peSelectAnchorOrdinal(ordinal);
  }
  renderNow();
  return true;
}

// Two routes. With companion anchors selected on the Skia master, all affected paths are changed
// in one transaction and the editing state is rebuilt here. Otherwise only the primary's selection
// is deleted, through writeBackPathOpSegs.
void NorvSkiaView::deletePathEditNodesBreakingClosed(bool breakClosed) {
  if (!pathEdit_ || !scene_ || peSelectedPointTotal() == 0) {
    renderNow();
    return;
  }
  const bool companionsSelected =
      std::any_of(pe_.co.begin(), pe_.co.end(), [](const PECompanion& c) { return !c.selected.empty(); });
  if (companionsSelected && isSkiaMaster()) {
    // -1 stands for no selected anchor in the primary; the minimum of an empty selection must not
    // be dereferenced.
    const std::int32_t ordinal =
        pe_.selected.empty() ? -1 : peAnchorOrdinalOfSeg(*std::min_element(pe_.selected.begin(), pe_.selected.end()));
    bool primaryEmptied = false;
    std::string primary;
    if (!pe_.selected.empty())
      primary = svgscene::delete_path_anchors(writeRawSegs(pe_.raw), pe_.selected, &primaryEmptied, breakClosed);
    // Both lists run parallel to pe_.co, and that list must keep its order until the survivors
    // have been gathered. An unselected companion keeps false and an empty string, so it is
    // neither removed nor rewritten.
    std::vector<bool> coEmptied(pe_.co.size(), false);
    std::vector<std::string> coD(pe_.co.size());
    for (std::size_t i = 0; i < pe_.co.size(); ++i) {
      if (pe_.co[i].selected.empty()) continue;
      bool e = false;
      coD[i] = svgscene::delete_path_anchors(writeRawSegs(pe_.co[i].raw), pe_.co[i].selected, &e, breakClosed);
      coEmptied[i] = e;
    }
    const std::uint64_t primaryNode = pe_.spineGroup ? pe_.spineGroup : pathEditNode_;
    svgscene::Transaction tx(*scene_, "Delete node");
    if (primaryEmptied)
      tx.removeNode(primaryNode);
    else if (!primary.empty())
      peSetEditedD(primary, tx);
    for (std::size_t i = 0; i < pe_.co.size(); ++i) {
      if (coEmptied[i])
        tx.removeNode(pe_.co[i].nid);
      else if (!coD[i].empty())
        tx.setAttr(pe_.co[i].nid, "d", std::string_view(coD[i]));
    }
    if (tx.pending().empty()) {
      tx.rollback();
      renderNow();
      return;
    }
    tx.setSelection({});
    tx.commit();
    releaseDocPicture();
    cacheDirtyFull_ = true;
    fireMasterCommit();
    std::vector<std::uint64_t> survivors;
    for (std::size_t i = 0; i < pe_.co.size(); ++i)
      if (!coEmptied[i] && svgscene::find_node(scene_->root(), pe_.co[i].nid)) survivors.push_back(pe_.co[i].nid);
    const std::uint64_t primaryNow = pe_.spineGroup ? pe_.spineGroup : pathEditNode_;
    bool promoted = false;
    // If the primary is gone, the first surviving companion takes its place: with companions 7 and
    // 9 left, 7 becomes the edited path and 9 stays a companion. With none left, path edit ends.
    if (primaryEmptied || !svgscene::find_node(scene_->root(), primaryNow)) {
      if (survivors.empty()) {
        exitPathEdit();
        renderNow();
        return;
      }
      pe_.spineGroup = 0;
      pathEditNode_ = survivors.front();
      survivors.erase(survivors.begin());
      promoted = true;
    }
    if (!pe_.spineGroup) {
      peLoadPrimary(pathEditNode_);
      peForgetNode(pathEditNode_);
    } else {
      pe_.draft = pe_.raw;
    }
    // The companions are loaded afresh from the survivors, since their old segments, grips and
    // selections describe the data before the deletion.
    pe_.co.clear();
    for (std::uint64_t s : survivors) peAddCompanionNode(s);
    pe_.selected.clear();
    // The ordinal was counted in the old primary and says nothing about a promoted path, which
    // therefore starts with no selection.
    if (!promoted) peSelectAnchorOrdinal(ordinal);
    renderNow();
    return;
  }
  if (pe_.selected.empty()) {
    renderNow();
    return;
  }
  const std::int32_t ordinal = (isSkiaMaster() && breakClosed)
                                   ? peAnchorOrdinalOfSeg(*std::min_element(pe_.selected.begin(), pe_.selected.end()))
                                   : -1;
  writeBackPathOpSegs(pe_.selected, "delete", breakClosed ? 1 : 0, 0);
  // The write-back can end path edit, in which case there is no selection left to restore.
  if (!pathEdit_) return;
  pe_.selected.clear();
  peSelectAnchorOrdinal(ordinal);
  renderNow();
}

// dx and dy are applied as they come, in the path's own coordinates, whereas nudgeSelectedNodes
// takes world distances and converts them.
bool NorvSkiaView::pathEditMoveSelectedPointsDx(double dx, double dy) {
  if (!pathEditActive()) return false;
  if ((dx == 0 && dy == 0) || pe_.selected.empty()) return true;
  std::vector<RawSeg> copy = pe_.raw;
  moveRawAnchors(copy, pe_.selected, dx, dy);
  commitMasterPathD(svgscene::normalize_path_d(writeRawSegs(copy)), "Move path point(s)");
  renderNow();
  return true;
}

// Gathers the selected anchors of the primary and the companions in world space, takes one common
// mean, and moves each anchor there through its own path's inverse matrix. Fewer than two usable
// anchors are a no-op that still returns true.
bool NorvSkiaView::pathEditAverageSelectedPoints(const std::string& axis) {
  if (!pathEditActive()) return false;
  struct Pt {
    int owner;  // -1 primary, else companion index
    std::int32_t seg;
    Point world;
  };
  std::vector<Pt> pts;
  auto collect = [&](int owner, const std::vector<RawSeg>& raw, const std::vector<std::int32_t>& sel, const Mat3& abs) {
    const std::vector<RawSegGeom> geom = rawSegGeometry(raw);
    for (std::int32_t s : sel)
      if (s >= 0 && s < static_cast<std::int32_t>(geom.size()))
        pts.push_back({owner, s, svgscene::map_point(abs, {geom[static_cast<std::size_t>(s)].endX,
                                                            geom[static_cast<std::size_t>(s)].endY})});
  };
  collect(-1, pe_.raw, pe_.selected, pe_.abs);
  for (std::size_t i = 0; i < pe_.co.size(); ++i)
    collect(static_cast<int>(i), pe_.co[i].raw, pe_.co[i].selected, pe_.co[i].abs);
  if (pts.size() < 2) return true;
  double mx = 0, my = 0;
  for (const Pt& p : pts) {
    mx += p.world.x;
    my += p.world.y;
  }
  mx /= static_cast<double>(pts.size());
  my /= static_cast<double>(pts.size());
  std::vector<RawSeg> primaryCopy = pe_.raw;
  std::vector<std::vector<RawSeg>> coCopies;
  for (const PECompanion& c : pe_.co) coCopies.push_back(c.raw);
  bool primaryChanged = false;
  std::vector<bool> coChanged(pe_.co.size(), false);
  for (const Pt& p : pts) {
    // For anchors at (0,0) and (10,20) the mean is (5,10). Axis "x" gives (5,0) and (5,20), "y"
    // gives (0,10) and (10,10), and any other value puts both at (5,10).
    const Point target = axis == "x" ? Point{mx, p.world.y} : axis == "y" ? Point{p.world.x, my} : Point{mx, my};
    const Mat3& inv = p.owner < 0 ? pe_.inv : pe_.co[static_cast<std::size_t>(p.owner)].inv;
    // Target and current position go through the same inverse, so its translation cancels out and
    // the difference is a pure displacement in path coordinates.
    const Point a = svgscene::map_point(inv, target), b = svgscene::map_point(inv, p.world);
    const double dx = a.x - b.x, dy = a.y - b.y;
    if (dx == 0 && dy == 0) continue;
    if (p.owner < 0) {
      moveRawAnchor(primaryCopy, p.seg, dx, dy);
      primaryChanged = true;
    } else {
      moveRawAnchor(coCopies[static_cast<std::size_t>(p.owner)], p.seg, dx, dy);
      coChanged[static_cast<std::size_t>(p.owner)] = true;
    }
  }
  const bool anyCo = std::find(coChanged.begin(), coChanged.end(), true) != coChanged.end();
  if (!primaryChanged && !anyCo) {
    renderNow();
    return true;
  }
  svgscene::Transaction tx(*scene_, "Average path points");
  std::string primary;
  if (primaryChanged) {
    primary = svgscene::normalize_path_d(writeRawSegs(primaryCopy));
    if (!peSetEditedD(primary, tx)) primary.clear();
  }
  std::vector<std::string> coD(pe_.co.size());
  for (std::size_t i = 0; i < pe_.co.size(); ++i)
    if (coChanged[i]) {
      coD[i] = svgscene::normalize_path_d(writeRawSegs(coCopies[i]));
      tx.setAttr(pe_.co[i].nid, "d", std::string_view(coD[i]));
    }
  // Reached when the primary did not take its data and no companion moved: nothing is worth a
  // step.
  if (primary.empty() && !anyCo) {
    tx.rollback();
    renderNow();
    return true;
  }
  tx.setSelection(selection_);
  tx.commit();
  if (!primary.empty()) peAdoptCommittedD(primary);
  for (std::size_t i = 0; i < pe_.co.size(); ++i)
    if (coChanged[i]) {
      PECompanion& c = pe_.co[i];
      c.raw = parseRawSegs(coD[i]);
      c.draft = c.raw;
      buildPEGrips(c.raw, c.grips, c.lines);
      peForgetNode(c.nid);
    }
  releaseDocPicture();
  cacheDirtyFull_ = true;
  fireMasterCommit();
  renderNow();
  return true;
}

// Needs exactly one selected anchor in the primary; with none or several it does nothing and still
// returns true.
bool NorvSkiaView::pathEditOpenCloseSubpath() {
  if (!pathEditActive()) return false;
  if (pe_.selected.size() != 1) return true;
  int select = -1;
  const std::string d = svgscene::toggle_subpath_closed(writeRawSegs(pe_.raw), pe_.selected.front(), &select);
  if (!d.empty()) {
    commitMasterPathD(d, "Toggle path open/close");
    pe_.selected.clear();
    // The range is checked after the commit, against the segments pe_ holds by then, because
    // select refers to the changed path.
    if (select >= 0 && select < static_cast<int>(pe_.raw.size())) pe_.selected = {select};
  }
  renderNow();
  return true;
}

// Gives -1 as soon as a companion has selected anchors, so reorienting works on the primary alone.
std::int32_t NorvSkiaView::pathEditReorientTargetSeg() {
  if (!pathEditActive() || pe_.selected.empty()) return -1;
  for (const PECompanion& c : pe_.co)
    if (!c.selected.empty()) return -1;
  return svgscene::reorient_target_anchor(writeRawSegs(pe_.raw), std::vector<int>(pe_.selected.begin(), pe_.selected.end()));
}

bool NorvSkiaView::pathEditReorientSubpath() {
  if (!pathEditActive()) return false;
  const std::int32_t target = pathEditReorientTargetSeg();
  if (target < 0) return true;
  int select = -1;
  const std::string d = svgscene::reorient_subpath(writeRawSegs(pe_.raw), target, &select);
  if (!d.empty()) {
    commitMasterPathD(d, "Reorient path");
    if (select >= 0 && select < static_cast<int>(pe_.raw.size())) pe_.selected = {select};
  }
  renderNow();
  return true;
}

// Unlike most commands here it returns false when nothing happened, both for a selection that is
// not exactly two anchors and for a pair that join_end_anchors turns down.
bool NorvSkiaView::pathEditJoinSelectedAnchors() {
  if (!pathEditActive() || pe_.selected.size() != 2) return false;
  const std::string d = svgscene::join_end_anchors(writeRawSegs(pe_.raw), pe_.selected[0], pe_.selected[1]);
  if (d.empty()) {
    renderNow();
    return false;
  }
  commitMasterPathD(d, "Join Paths");
  pe_.selected.clear();
  renderNow();
  return true;
}

// Moves only the first selected anchor, by the difference to its present end point: from (10,20)
// to (15,20) is a shift of 5 and 0. x and y are path coordinates, and a zero shift makes no step.
bool NorvSkiaView::pathEditSetSelectedAnchorX(double x, double y) {
  if (!pathEditActive()) return false;
  if (pe_.selected.empty()) return true;
  const std::int32_t s = pe_.selected.front();
  if (s < 0 || s >= static_cast<std::int32_t>(pe_.raw.size())) return true;
  const RawSegGeom g = rawSegGeometry(pe_.raw)[static_cast<std::size_t>(s)];
  const double dx = x - g.endX, dy = y - g.endY;
  if (dx == 0 && dy == 0) return true;
  std::vector<RawSeg> copy = pe_.raw;
  moveRawAnchor(copy, s, dx, dy);
  commitMasterPathD(svgscene::normalize_path_d(writeRawSegs(copy)), "Move path point(s)");
  renderNow();
  return true;
}

NorvSkiaView::AnchorInfo NorvSkiaView::pathEditSelectedAnchorInfo() {
  AnchorInfo info;
  if (!pathEditActive() || pe_.selected.empty()) return info;
  // The count covers the primary's whole selection, while x and y come from its first anchor and
  // keep their defaults if that segment is out of range.
  info.count = static_cast<std::int64_t>(pe_.selected.size());
  const std::int32_t s = pe_.selected.front();
  if (s >= 0 && s < static_cast<std::int32_t>(pe_.raw.size())) {
    const RawSegGeom g = rawSegGeometry(pe_.raw)[static_cast<std::size_t>(s)];
    info.x = g.endX;
    info.y = g.endY;
  }
  return info;
}

// Picks the segment whose two anchors have the midpoint nearest to the click, measured on screen.
// With anchors (0,0), (10,0), (10,10), an identity matrix and a click at (9,6), the midpoints
// (5,0) and (10,5) lie about 7.2 and 1.4 away, so the second segment is split. There is no
// distance limit.
void NorvSkiaView::addNodeAtWorld(Point world) {
  // These pointers go into pe_.grips, so they must not be used once the grips are rebuilt; only
  // the segment number is carried on to the write-back.
  std::vector<const PEGrip*> anchors;
  for (const PEGrip& g : pe_.grips)
    if (!g.ctrl) anchors.push_back(&g);
  if (anchors.size() < 2) return;
  const Mat3 M = svgscene::mat_mul(cameraMatrix(), pe_.abs);
  const Point click = svgscene::map_point(cameraMatrix(), world);
  std::int32_t best = -1;
  double bestD = 0;
  for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
    const PEGrip& a = *anchors[i];
    const PEGrip& b = *anchors[i + 1];
    if (b.seg <= 0) continue;
    const Point m = svgscene::map_point(M, {(a.x + b.x) / 2, (a.y + b.y) / 2});
    const double d = std::hypot(m.x - click.x, m.y - click.y);
    if (best < 0 || d < bestD) {
      best = b.seg;
      bestD = d;
    }
  }
  if (best < 0) return;
  pe_.selected = {best};
  writeBackPathOpSegs({best}, "add", 0, 0);
  pe_.selected.clear();
  renderNow();
}

// Takes a world distance and converts it for each path separately, so anchors of differently
// scaled or rotated paths move together on screen. The primary and the companions with a selection
// share one transaction.
void NorvSkiaView::nudgeSelectedNodes(double dx, double dy) {
  if (!pathEdit_ || !scene_ || peSelectedPointTotal() == 0 || (dx == 0 && dy == 0)) return;
  const bool master = isSkiaMaster();
  // Leaves out the matrix's translation, because a distance is converted here, not a position:
  // with an inverse that halves and shifts by 100, a nudge of 10 must become 5, not 105.
  auto linear = [](const Mat3& inv, double x, double y) { return Point{inv.a * x + inv.c * y, inv.b * x + inv.d * y}; };
  auto written = [&](const std::vector<RawSeg>& segs) {
    std::string d = writeRawSegs(segs);
    return master ? svgscene::normalize_path_d(d) : d;
  };
  const Point own = linear(pe_.inv, dx, dy);
  pe_.draft = pe_.raw;
  moveRawAnchors(pe_.draft, pe_.selected, own.x, own.y);
  pe_.raw = pe_.draft;
  svgscene::Transaction tx(*scene_, "Move path point");
  const std::string d = written(pe_.raw);
  if (!peSetEditedD(d, tx)) {
    tx.rollback();
    renderNow();
    return;
  }
  for (PECompanion& c : pe_.co) {
    if (c.selected.empty()) continue;
    const Point o = linear(c.inv, dx, dy);
    c.draft = c.raw;
    moveRawAnchors(c.draft, c.selected, o.x, o.y);
    c.raw = c.draft;
    tx.setAttr(c.nid, "d", std::string_view(written(c.raw)));
    peForgetNode(c.nid);
    buildPEGrips(c.raw, c.grips, c.lines);
  }
  tx.setSelection(selection_);
  tx.commit();
  // Set after the commit to the very string that was written, so it matches the document.
  pe_.knownD = pe_.spineGroup ? std::string() : d;
  releaseDocPicture();
  cacheDirtyFull_ = true;
  peForgetNode(pathEditNode_);
  rebuildPEGripsFrom(pe_.raw);
  // The Skia master only announces its commit; otherwise the move is passed on as a shift in path
  // coordinates, for the primary's selection.
  if (master)
    fireMasterCommit();
  else
    writeBackPathEditSegs(pe_.selected, 0, false, own.x, own.y, false, "Move path point(s)");
  renderNow();
}

}  // namespace canvas
