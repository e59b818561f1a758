// The resize gesture: handle drags that scale the selection about the
// opposite edge or the centre, previews in the scratch transaction, and the
// commit that rewrites geometry where it can and writes a matrix elsewhere.
#include "canvas/tools/scale_handles.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <unordered_set>

#include "canvas/debug_logs.h"
#include "canvas/linked_elements.h"
#include "canvas/norv_skia_view.h"
#include "canvas/tools/pivot_tools.h"
#include "canvas/view_internal.h"
#include "scene/core/transaction.h"
#include "scene/path/resize_geometry.h"
#include "scene/render/scene_renderer.h"
#include "scene/text/area/area_frames.h"
#include "scene/text/text_editor.h"
#include "vectormodel/area_measure.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {

namespace tools {

// With step 10 and origin 5, 17 goes to 15, as the grid lines lie at 5, 15, 25. A step that is
// zero, negative or NaN turns snapping off.
double snap_to_grid(double v, double step, double origin) {
  if (!(step > 0)) return v;
  // std::round rounds halves away from zero.
  return origin + step * std::round((v - origin) / step);
}

std::optional<ResizeFactors> resize_step(const ResizeStepInput& in) {
  const svgscene::Rect& B = in.base;
  const double W = B.xmax - B.xmin, H = B.ymax - B.ymin;
  // Both factors divide by the box's sides, so a flat or empty box has no answer and the caller
  // keeps its last factors.
  if (B.empty() || !(W > 0) || !(H > 0)) return std::nullopt;
  const bool N = in.dir.find('n') != std::string_view::npos, S = in.dir.find('s') != std::string_view::npos;
  const bool E = in.dir.find('e') != std::string_view::npos, Wd = in.dir.find('w') != std::string_view::npos;
  // An edge handle moves one axis only; the other delta stays 0, which makes its factor exactly 1.
  // The shift rule below relies on that.
  double dx = (E || Wd) ? in.pointer.x - in.down.x : 0;
  double dy = (N || S) ? in.pointer.y - in.down.y : 0;
  const bool snapping = in.snapEnabled && !in.rotated;
  if (snapping) {
    // The dragged edge is snapped, not the pointer. With xmax at 98, a drag of 5 and a grid of 10
    // from 0, the edge goes from 103 to 100 and dx becomes 2.
    if (E)
      dx = snap_to_grid(B.xmax + dx, in.snapStep, in.snapOrigin) - B.xmax;
    else if (Wd)
      dx = snap_to_grid(B.xmin + dx, in.snapStep, in.snapOrigin) - B.xmin;
    if (S)
      dy = snap_to_grid(B.ymax + dy, in.snapStep, in.snapOrigin) - B.ymax;
    else if (N)
      dy = snap_to_grid(B.ymin + dy, in.snapStep, in.snapOrigin) - B.ymin;
  }
  ResizeFactors r;
  // On the west and north sides a negative move enlarges the box, hence the sign change: a width
  // of 100 with the west edge moved by -20 gives 1.2. Dragging past the opposite edge gives a
  // negative factor, a mirror image.
  r.sx = (W + (Wd ? -dx : dx)) / W;
  r.sy = (H + (N ? -dy : dy)) / H;
  if (in.alt) {
    // About the centre the opposite edge moves as well, so the change counts twice: 1.2 becomes
    // 1.4, and an axis at 1 stays at 1.
    r.sx = 2 * r.sx - 1;
    r.sy = 2 * r.sy - 1;
    r.ax = (B.xmin + B.xmax) / 2;
    r.ay = (B.ymin + B.ymax) / 2;
  } else {
    // The fixed point lies opposite the dragged side. An axis that isn't dragged uses its minimum,
    // which matters once shift makes an edge handle scale both axes.
    r.ax = B.xmin + (Wd ? W : 0);
    r.ay = B.ymin + (N ? H : 0);
  }
  if (in.shift) {
    // A corner follows its horizontal factor. The vertical one is used only when sx is exactly 1,
    // as it is for the "n" and "s" handles.
    const double u = r.sx == 1 ? r.sy : r.sx;
    r.sx = r.sy = u;
  }
  // Scaled strokes grow or shrink with the shape; moving the anchor keeps
  // the stroke's outer edge on the anchor side where it was.
  if (!in.alt && in.scaleStrokes && !in.ink.empty() && !snapping) {
    // k is the factor by which commitResize scales stroke widths, so the two must stay the same.
    const double k = std::sqrt(std::fabs(r.sx * r.sy));
    if (std::isfinite(k) && std::fabs(k - 1) > 1e-9) {
      if (std::fabs(1 - r.sx) > 1e-9) {
        // m is how far the ink reaches past the box on the fixed side. With xmin 0, m = 1 and both
        // factors 2, the anchor moves to -1; the edge then lands at 1, the margin grows to 2, and
        // the ink still ends at -1. An axis at factor 1 is skipped, since the formula divides by 1
        // - sx.
        const double m = Wd ? in.ink.xmax - B.xmax : B.xmin - in.ink.xmin;
        if (m > 1e-9) r.ax += (k - 1) * (Wd ? -m : m) / (1 - r.sx);
      }
      if (std::fabs(1 - r.sy) > 1e-9) {
        const double m = N ? in.ink.ymax - B.ymax : B.ymin - in.ink.ymin;
        if (m > 1e-9) r.ay += (k - 1) * (N ? -m : m) / (1 - r.sy);
      }
    }
  }
  return r;
}

// Two opposite corners suffice for a matrix that only scales and shifts, as resizeMatrix builds.
// Sorting them keeps the frame's sides positive after a mirrored drag.
svgscene::Rect area_frame_after(const svgscene::Mat3& m, double x, double y, double w, double h) {
  const svgscene::Point p0 = svgscene::map_point(m, {x, y}), p1 = svgscene::map_point(m, {x + w, y + h});
  return {std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x), std::max(p0.y, p1.y)};
}

}  // namespace tools

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Point;
using svgscene::Rect;

namespace {

// "w" or "w,h" of data-norv-area; a missing or unreadable number is 0.
void read_area_size(std::string_view text, double& w, double& h) {
  // Set first because from_chars leaves its target unchanged when it finds no number. It doesn't
  // skip spaces either, so they are removed beforehand: "120, 80" gives 120 and 80, and "120"
  // alone gives a height of 0.
  w = h = 0;
  auto read = [](std::string_view s, double& out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    std::from_chars(s.data(), s.data() + s.size(), out);
  };
  const std::size_t comma = text.find(',');
  read(text.substr(0, comma), w);
  if (comma != std::string_view::npos) read(text.substr(comma + 1), h);
}

}  // namespace

double NorvSkiaView::mediaTimeSeconds() const {
  return std::chrono::duration<double>(clock_->now().time_since_epoch()).count();
}

Mat3 NorvSkiaView::parentTransformOf(std::uint64_t id) const {
  if (!scene_) return {};
  const Node* parent = svgscene::find_parent(scene_->root(), id);
  // A parent with nid 0 counts as untransformed space, so its children take the gesture matrix as
  // it stands.
  if (!parent || parent->nid == 0) return {};
  return svgscene::accumulated_transform(scene_->root(), parent->nid);
}

Mat3 NorvSkiaView::resizeMatrix() const {
  return svgscene::resize_matrix(resize_.sx, resize_.sy, resize_.ax, resize_.ay);
}

std::string NorvSkiaView::scaleMatrixPrepended(std::uint64_t id, const std::string& previous) const {
  return tools::matrix_prepended(parentTransformOf(id), resizeMatrix(), previous);
}

bool NorvSkiaView::selectionIsRotated() const {
  if (!scene_) return false;
  for (std::uint64_t id : selection_) {
    const Mat3 m = svgscene::accumulated_transform(scene_->root(), id);
    // Off-diagonal entries mean shear as well as rotation, so either one anywhere in the selection
    // counts. resize_step then leaves the grid alone.
    if (std::fabs(m.b) > 1e-9 || std::fabs(m.c) > 1e-9) return true;
  }
  return false;
}

bool NorvSkiaView::selectionIsAllText() const {
  if (!scene_ || selection_.empty()) return false;
  for (std::uint64_t id : selection_) {
    const Node* n = svgscene::find_node(scene_->root(), id);
    if (!n || !n->is_element()) return false;
    const std::string_view tag = svgscene::local_name(n->name);
    if (tag == "text") continue;
    // The frame rectangle of an area text passes as text, so selecting it together with its text
    // doesn't spoil the test.
    if (tag == "rect" && areaTextPartner(id) != 0) continue;
    return false;
  }
  return true;
}

void NorvSkiaView::updateResizeToWorld(Point world, bool shift, bool alt) {
  tools::ResizeStepInput in;
  in.base = gestureBaseBox_;
  in.ink = gestureBaseInk_;
  in.down = downWorld_;
  in.pointer = world;
  in.dir = resize_.dir;
  in.shift = shift;
  in.alt = alt;
  in.snapEnabled = snapEnabled_;
  in.snapStep = snapStep_;
  in.snapOrigin = snapOrigin_;
  // The selection is walked only when the grid is on, as the answer matters for nothing else.
  in.rotated = snapEnabled_ && selectionIsRotated();
  in.scaleStrokes = svgscene::scale_strokes_enabled();
  const auto r = tools::resize_step(in);
  if (!r) return;
  resize_.sx = r->sx;
  resize_.sy = r->sy;
  resize_.ax = r->ax;
  resize_.ay = r->ay;
  // The attempts run from the most specific to the most general: reflowing a lone area text, then
  // a live preview through transforms, and finally the ghost. The middle branch doesn't redraw
  // because applyResizePreview already does so whenever it updates the document.
  if (applyAreaTextResizePreview()) {
    gestureGhost_ = false;
    renderNow();
  } else if (applyTextResizePreview() || applyGenericResizePreview()) {
    gestureGhost_ = false;
  } else {
    gestureGhost_ = true;
    renderNow();
  }
}

void NorvSkiaView::previewTouchedDropped() {
  if (renderer_)
    for (std::uint64_t id : previewTx_.touched()) renderer_->invalidate_node(id);
  releaseDocPicture();
  cacheDirtyFull_ = true;
}

bool NorvSkiaView::rollbackPreview() {
  if (!previewTx_.engaged()) return false;
  // The touched ids and the change count are taken before the rollback, which alters the state
  // they are read from. The ids are copied because they are needed once the transaction is over.
  const std::set<std::uint64_t> touched = previewTx_.touched();
  const std::uint64_t changesBefore = sceneChangeCount();
  previewTx_.rollback();
  if (renderer_)
    for (std::uint64_t id : touched) renderer_->invalidate_node(id);
  // A preview that told what it changed is put back just as locally.
  if (partial_.previewNoted)
    partialPreviewRolledBack(changesBefore);
  else
    releaseDocPicture();
  // The returned value tells whether a preview was undone; with none open the call does nothing,
  // so callers needn't check first.
  cacheDirtyFull_ = true;
  return true;
}

void NorvSkiaView::applyResizePreview() {
  if (!scene_) return;
  // Each preview starts again from the unscaled document. Without this, the factors, which are
  // measured from the start of the drag, would be applied on top of the previous step.
  rollbackPreview();
  svgscene::Transaction& tx = previewTx_.begin(*scene_, "resize-preview");
  for (const auto& [id, previous] : areaExpandedOrigTransforms()) {
    if (!svgscene::find_node(scene_->root(), id)) continue;
    const std::string value = scaleMatrixPrepended(id, previous);
    tx.setAttr(id, "transform", std::string_view(value));
  }
  previewTouchedDropped();
  renderNow();
}

bool NorvSkiaView::applyThrottledResizePreview() {
  gestureGhost_ = false;
  const double now = mediaTimeSeconds();
  // A step that comes too soon is dropped but still returns true, so the caller doesn't fall back
  // to the ghost while the earlier preview is showing. The final size isn't lost, since
  // commitResize works from resize_ and not from the preview.
  if (!previewTx_.due(now)) return true;
  applyResizePreview();
  previewTx_.stamp(now);
  return true;
}

bool NorvSkiaView::applyTextResizePreview() {
  if (!scene_ || origTransforms_.empty() || !selectionIsAllText()) return false;
  return applyThrottledResizePreview();
}

bool NorvSkiaView::applyGenericResizePreview() {
  if (!scene_ || origTransforms_.empty() || !resizeDragIsLive()) return false;
  return applyThrottledResizePreview();
}

// Accepts exactly one area text with no transform of its own or above it, because only then are
// its x, y and size already world units that resizeMatrix can map. The outputs are written only on
// success.
bool NorvSkiaView::areaTextReflowResizeTarget(std::uint64_t* id, Rect* frame) const {
  if (!scene_ || origTransforms_.size() != 1) return false;
  const std::uint64_t nid = origTransforms_.front().first;
  const Node* n = svgscene::find_node(scene_->root(), nid);
  if (!n || !n->is_element() || n->tag != svgscene::ElementKind::text) return false;
  if (!svgscene::find_attr(*n, "data-norv-area") || svgscene::find_attr(*n, "transform")) return false;
  if (!svgscene::is_identity(svgscene::accumulated_transform(scene_->root(), nid))) return false;
  const double x = svgscene::attr_number(*n, "x", 0), y = svgscene::attr_number(*n, "y", 0);
  double w = 0, h = 0;
  read_area_size(std::string_view(svgscene::get_attr(*n, "data-norv-area")), w, h);
  // A missing, unreadable or tiny size counts as one unit, so the frame always has some extent to
  // scale.
  w = std::max(w, 1.0);
  h = std::max(h, 1.0);
  *id = nid;
  *frame = tools::area_frame_after(resizeMatrix(), x, y, w, h);
  return true;
}

bool NorvSkiaView::applyAreaTextResizePreview() {
  if (!scene_) return false;
  // The old preview must go before the target is read: the frame comes from the element's
  // attributes, and a previewed size would be scaled a second time.
  if (previewTx_.engaged()) {
    if (!previewTx_.due(mediaTimeSeconds())) return true;
    rollbackPreview();
  }
  std::uint64_t id = 0;
  Rect f;
  if (!areaTextReflowResizeTarget(&id, &f)) return false;
  svgscene::Transaction& tx = previewTx_.begin(*scene_, "area-reflow-preview");
  svgscene::TextEditor editor(*scene_, id);
  if (!editor.editable_ || !editor.area_) {
    // The preview transaction is already open here, so each failure closes it before the caller
    // tries another kind of preview.
    rollbackPreview();
    return false;
  }
  editor.areaMeasure_ = vectormodel::norv_area_measure();
  if (!svgscene::resizeAreaInPreview(editor, tx, f.xmin, f.ymin, f.xmax - f.xmin, f.ymax - f.ymin)) {
    rollbackPreview();
    return false;
  }
  // The time is read again after the layout work, so the wait for the next preview counts from its
  // end.
  previewTx_.stamp(mediaTimeSeconds());
  previewTouchedDropped();
  return true;
}

void NorvSkiaView::commitResize(bool copy) {
  gestureGhost_ = false;
  // The committed result is computed afresh from the original document; nothing of the preview is
  // kept.
  rollbackPreview();
  releaseDocPicture();
  if (!scene_) return;
  const double sx = resize_.sx, sy = resize_.sy, ax = resize_.ax, ay = resize_.ay;
  // Factors this close to 1 only redraw and leave no undo step.
  if (std::fabs(sx - 1) < 1e-9 && std::fabs(sy - 1) < 1e-9) {
    renderNow();
    return;
  }
  const Mat3 M = resizeMatrix();
  Node& root = scene_->root();
  if (copy) {
    commitCloneSelectionWithLabel(std::string("Scale"),
                                  [&](const Node&, std::uint64_t parentId, const std::string& previous) {
                                    const Mat3 P = parentId ? svgscene::accumulated_transform(root, parentId) : Mat3{};
                                    // Copies always take the matrix; their geometry isn't
                                    // rewritten as that of the originals is below.
                                    return tools::matrix_prepended(P, M, previous);
                                  });
    return;
  }
  // A lone area text reflows into the scaled frame: its glyphs keep their size.
  {
    std::uint64_t id = 0;
    Rect f;
    if (areaTextReflowResizeTarget(&id, &f)) {
      svgscene::TextEditor editor(*scene_, id);
      // When the text can't be edited as an area, control falls through to the general scaling
      // below. When it can, the editor's own session makes the commit and the method returns
      // without reaching the resize callback.
      if (editor.editable_ && editor.area_) {
        editor.areaMeasure_ = vectormodel::norv_area_measure();
        editor.ensureSession();
        svgscene::resizeArea(editor, f.xmin, f.ymin, f.xmax - f.xmin, f.ymax - f.ymin);
        editor.commitSession();
        releaseDocPicture();
        cacheDirtyFull_ = true;
        NorvSkiaProtoLine("[SkiaProto] commit area-text reflow-resize frame=(%.2f,%.2f %.2fx%.2f)", f.xmin, f.ymin,
                          f.xmax - f.xmin, f.ymax - f.ymin);
        if (isSkiaMaster()) fireMasterCommit();
        renderNow();
        return;
      }
    }
  }
  svgscene::Transaction tx(*scene_, "Scale");
  std::vector<std::uint64_t> collected;
  std::unordered_set<std::uint64_t> written;
  for (const auto& [id, previous] : areaExpandedOrigTransforms()) {
    if (!svgscene::find_node(root, id)) continue;
    // The node's numbers are scaled directly where possible. The result lists the nodes done that
    // way and those still needing the matrix, and a group can yield both.
    const svgscene::RewriteResult r = svgscene::scale_node(root, tx, id, sx, sy, ax, ay);
    collected.insert(collected.end(), r.rewritten.begin(), r.rewritten.end());
    // Whatever the geometry rewrite left behind takes the matrix, also the
    // members of a group whose siblings were rewritten: the whole selection
    // scales as the ghost showed it.
    for (std::uint64_t left : r.fallback) {
      // A node can be reported by more than one selected element; without this guard the matrix
      // would be put in front of its transform twice.
      if (!written.insert(left).second) continue;
      const Node* n = svgscene::find_node(root, left);
      if (!n) continue;
      // A selected element uses the transform recorded for it. A node found inside a group has no
      // such record, so its present attribute is read.
      const std::string prev = left == id ? previous : std::string(svgscene::get_attr(*n, "transform"));
      const std::string value = scaleMatrixPrepended(left, prev);
      tx.setAttr(left, "transform", std::string_view(value));
    }
  }
  // Only rewritten nodes need this, since a matrix already scales the stroke along with the shape.
  // Factors 4 and 1 give a stroke factor of 2, the geometric mean, and mirroring doesn't matter.
  if (!collected.empty() && svgscene::scale_strokes_enabled())
    svgscene::scale_stroke_widths(root, tx, collected, std::sqrt(std::fabs(sx * sy)));
  if (!collected.empty() && svgscene::transform_pattern_tiles_enabled())
    svgscene::transform_user_space_patterns(root, tx, collected, M);
  // Geometry, matrices, strokes and patterns share this one transaction, so a single undo takes
  // back the whole resize.
  commitGestureTx(tx);
  NorvSkiaProtoLine("[SkiaProto] commit '%s' resize s=(%.4f,%.4f) anchor=(%.2f,%.2f) (undo depth now %zu)",
                    scene_->undoLabel().c_str(), sx, sy, ax, ay,
                    static_cast<std::size_t>(scene_->history().index()));
  if (isSkiaMaster()) {
    fireMasterCommit();
    renderNow();
    return;
  }
  NidList nids;
  // Signatures of an earlier resize are dropped first, so that only this one's elements are
  // expected.
  expectedSig_.clear();
  checkAttrs_.clear();
  const std::unordered_set<std::uint64_t> rewritten(collected.begin(), collected.end());
  for (const auto& entry : origTransforms_) {
    const Node* n = svgscene::find_node(root, entry.first);
    if (!n) continue;
    const std::string nid = svgscene::get_attr(*n, "data-norv-nid").str();
    if (nid.empty()) continue;
    nids.push_back(nid);
    // A signature is kept only for elements whose own geometry was rewritten; those that took a
    // matrix or only had children changed have none.
    if (rewritten.count(entry.first)) expectedSig_[nid] = nodeGeometrySignature(*n);
  }
  if (callbacks.onNativeResize && !nids.empty()) {
    // Set before the callback so that the flag already holds while it runs. It stays false when no
    // signature was collected.
    checksumPending_ = !expectedSig_.empty();
    NorvSkiaProtoLine("[SkiaProto][write-back] resize -> JS: %lu nid(s) s=(%.4f,%.4f) anchor=(%.2f,%.2f)",
                      static_cast<unsigned long>(nids.size()), sx, sy, ax, ay);
    callbacks.onNativeResize(nids, sx, sy, ax, ay);
  }
  renderNow();
}

}  // namespace canvas
