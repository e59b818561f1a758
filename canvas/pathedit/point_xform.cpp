// Point mode of the transform tools: with anchors selected in path edit
// (and no object selected) a scale, rotate, shear or reflect drag moves only
// those anchors and their handles, previewed in the document and committed
// as one step over every affected path.
#include <cmath>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"
#include "scene/core/transaction.h"
#include "scene/path/edit_path.h"

namespace canvas {

using svgscene::Mat3;
using svgscene::Point;
using svgscene::Rect;

namespace {

// The gesture's world matrix acting in a path's own coordinates.
Mat3 px_local(const Mat3& inv, const Mat3& G, const Mat3& abs) {
  // Reading right to left, abs takes a path-local point to world, G acts on it there, and inv
  // brings the result back. With abs a scale by 2 and G a shift of 10 along x, local x 3 becomes
  // 6, then 16, then 8.
  return svgscene::mat_mul(inv, svgscene::mat_mul(G, abs));
}

}  // namespace

bool NorvSkiaView::xformPointsAvailable() const {
  return isSkiaMaster() && pathEdit_ && scene_ && peSelectedPointTotal() != 0;
}

// Handles are left out, so a long handle does not widen the box. Each anchor goes through its own
// path's abs, which lets companions with different transforms share one world box. Without path
// edit the box comes back with no point added.
Rect NorvSkiaView::peSelectedPointsWorldBBox() const {
  Rect box;
  if (!pathEdit_) return box;
  auto add = [&](const std::vector<PEGrip>& grips, const std::vector<std::int32_t>& sel, const Mat3& abs) {
    for (const PEGrip& g : grips)
      if (!g.ctrl && std::find(sel.begin(), sel.end(), g.seg) != sel.end())
        box.add_point(svgscene::map_point(abs, {g.x, g.y}));
  };
  add(pe_.grips, pe_.selected, pe_.abs);
  for (const PECompanion& c : pe_.co) add(c.grips, c.selected, c.abs);
  return box;
}

std::string NorvSkiaView::rawSegsNormalizedD(const std::vector<RawSeg>& segs) {
  return svgscene::normalize_path_d(writeRawSegs(segs));
}

// The bases are copies taken at the start of the gesture. Preview and commit both compute from
// them, so selected indices must still fit, which is why normalizedRawSegs keeps the segment
// count. xfCoBase runs parallel to pe_.co by index.
void NorvSkiaView::beginXformPoints() {
  pe_.xfPtsBase = normalizedRawSegs(pe_.raw);
  pe_.xfCoBase.clear();
  for (const PECompanion& c : pe_.co) pe_.xfCoBase.push_back(normalizedRawSegs(c.raw));
}

// Each preview replaces the one before it: the gesture's whole matrix is applied to the untouched
// bases, so repeated drag steps do not pile up rounding or movement.
void NorvSkiaView::applyXformPointsPreview() {
  if (!scene_ || !pathEdit_) return;
  const Mat3 G = gestureGhostMatrixWorld();
  rollbackPreview();
  svgscene::Transaction& tx = previewTx_.begin(*scene_, "xformpoints-preview");
  if (!pe_.selected.empty() && !pe_.xfPtsBase.empty()) {
    pe_.draft = transformSelectedAnchors(pe_.xfPtsBase, pe_.selected, px_local(pe_.inv, G, pe_.abs));
    // For a brush spine this preview changes the draft and the grips but writes no path data to
    // the document.
    if (!pe_.spineGroup) {
      tx.setAttr(pathEditNode_, "d", std::string_view(writeRawSegs(pe_.draft)));
      peForgetNode(pathEditNode_);
    }
    rebuildPEGripsFrom(pe_.draft);
  }
  // Both bounds are tested because the two lists are matched by index; a companion that has no
  // base is passed over.
  for (std::size_t i = 0; i < pe_.co.size() && i < pe_.xfCoBase.size(); ++i) {
    PECompanion& c = pe_.co[i];
    if (c.selected.empty() || pe_.xfCoBase[i].empty()) continue;
    c.draft = transformSelectedAnchors(pe_.xfCoBase[i], c.selected, px_local(c.inv, G, c.abs));
    tx.setAttr(c.nid, "d", std::string_view(writeRawSegs(c.draft)));
    peForgetNode(c.nid);
    buildPEGrips(c.draft, c.grips, c.lines);
  }
  releaseDocPicture();
  cacheDirtyFull_ = true;
  renderNow();
}

// The pts flag makes a second call harmless. It is cleared before the redraw, together with the
// bases, and the grips are rebuilt from raw because a preview had built them from the draft.
void NorvSkiaView::cancelXformPointsPreview() {
  if (!xform_.pts) return;
  xform_.pts = false;
  pe_.xfPtsBase.clear();
  pe_.xfCoBase.clear();
  if (scene_) rollbackPreview();
  if (pathEdit_) {
    pe_.draft = pe_.raw;
    rebuildPEGripsFrom(pe_.raw);
    for (PECompanion& c : pe_.co) {
      c.draft = c.raw;
      buildPEGrips(c.raw, c.grips, c.lines);
    }
  }
  releaseDocPicture();
  cacheDirtyFull_ = true;
  renderNow();
}

void NorvSkiaView::commitXformPoints() {
  if (!scene_ || !pathEdit_) {
    xform_.pts = true;  // so that the cancel runs
    cancelXformPointsPreview();
    return;
  }
  const Mat3 G = gestureGhostMatrixWorld();
  // The preview goes first, so that the named transaction starts from the document as it stood
  // before the drag.
  rollbackPreview();
  const std::string& kind = xform_.kind;
  const std::string label = kind == "scale"    ? "Scale points"
                            : kind == "rotate" ? "Rotate points"
                            : kind == "reflect" ? "Reflect points"
                                                : "Shear points";
  svgscene::Transaction tx(*scene_, label);
  std::string d;
  if (!pe_.selected.empty() && !pe_.xfPtsBase.empty()) {
    d = rawSegsNormalizedD(transformSelectedAnchors(pe_.xfPtsBase, pe_.selected, px_local(pe_.inv, G, pe_.abs)));
    // From here on an empty d means that the primary path was not changed, whether nothing was
    // selected on it or the write was refused.
    if (!d.empty() && !peSetEditedD(d, tx)) d.clear();
  }
  // Companion data is kept aside here, and each raw list is replaced after the commit, once the
  // text is in the document.
  std::vector<std::pair<std::size_t, std::string>> done;
  for (std::size_t i = 0; i < pe_.co.size() && i < pe_.xfCoBase.size(); ++i) {
    PECompanion& c = pe_.co[i];
    if (c.selected.empty() || pe_.xfCoBase[i].empty()) continue;
    std::string cd = rawSegsNormalizedD(transformSelectedAnchors(pe_.xfCoBase[i], c.selected, px_local(c.inv, G, c.abs)));
    if (cd.empty()) continue;
    tx.setAttr(c.nid, "d", std::string_view(cd));
    done.push_back({i, std::move(cd)});
  }
  xform_.pts = false;
  pe_.xfPtsBase.clear();
  pe_.xfCoBase.clear();
  // With nothing written the transaction is rolled back, so no empty step lands in the undo
  // history.
  if (d.empty() && done.empty()) {
    tx.rollback();
    pe_.draft = pe_.raw;
    rebuildPEGripsFrom(pe_.raw);
    renderNow();
    return;
  }
  tx.setSelection(selection_);
  tx.commit();
  if (!d.empty()) {
    peAdoptCommittedD(d);
  } else {
    pe_.draft = pe_.raw;
    rebuildPEGripsFrom(pe_.raw);
  }
  for (auto& [i, cd] : done) {
    PECompanion& c = pe_.co[i];
    // Parsing the committed text again, instead of keeping the computed numbers, makes raw hold
    // the same formatted values as the document.
    c.raw = parseRawSegs(cd);
    c.draft = c.raw;
    buildPEGrips(c.raw, c.grips, c.lines);
    peForgetNode(c.nid);
  }
  releaseDocPicture();
  cacheDirtyFull_ = true;
  NorvSkiaProtoLine("[SkiaProto][pathedit] %s over %zu points / %zu objects (undo depth now %zu)", label.c_str(),
                    static_cast<std::size_t>(peSelectedPointTotal()), pe_.co.size() + 1,
                    static_cast<std::size_t>(scene_->history().index()));
  fireMasterCommit();
  renderNow();
}

}  // namespace canvas
