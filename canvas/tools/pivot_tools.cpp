// The corner rotation and the transform tools with a pivot: scale, rotate,
// shear and reflect about a point the user may place, with copies on
// Option. Every commit writes its world matrix in front of each element's
// transform, taken into the element's parent space.
#include "canvas/tools/pivot_tools.h"

#include <cmath>

#include "canvas/debug_logs.h"
#include "canvas/linked_elements.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"
#include "scene/core/transaction.h"
#include "scene/path/resize_geometry.h"

namespace canvas {

namespace tools {

using svgscene::Mat3;
using svgscene::Point;

bool tool_is_xform(std::string_view t) { return t == "xscale" || t == "xrotate" || t == "xshear" || t == "xreflect"; }

std::string xform_kind_for_tool(std::string_view t) {
  if (t == "xscale") return "scale";
  if (t == "xrotate") return "rotate";
  if (t == "xreflect") return "reflect";
  return "shear";
}

double round_to_45(double deg) { return std::round(deg / 45) * 45; }

// Both angles are taken from the point towards the centre, so the half turn this adds cancels in
// the difference. With a box from 0 to 100 on both axes, "ne" grabbed at (100, 0) and the pointer
// at (100, 100), the angles are -135 and 135; the difference -270 is wrapped to 90, a clockwise
// quarter turn on screen. A dir that matches no other corner is treated as "ne".
double corner_rotation_angle(const svgscene::Rect& B, std::string_view dir, Point pointer, bool shift) {
  const Point c{(B.xmin + B.xmax) / 2, (B.ymin + B.ymax) / 2};
  Point g{B.xmax, B.ymin};
  if (dir == "nw")
    g = {B.xmin, B.ymin};
  else if (dir == "se")
    g = {B.xmax, B.ymax};
  else if (dir == "sw")
    g = {B.xmin, B.ymax};
  const auto theta = [&](Point p) { return std::atan2(c.y - p.y, c.x - p.x) * 180 / svgscene::kPi; };
  double a = theta(pointer) - theta(g);
  // Snapping applies to the turn since the grab, not to the pointer's direction. Wrapping
  // afterwards keeps the multiple of 45, because 360 is one too.
  if (shift) a = round_to_45(a);
  while (a > 180) a -= 360;
  while (a < -180) a += 360;
  return a;
}

// The minimum size m depends on the extent: for e = 50 it is 0.02, so a factor of 0.001 becomes
// 0.02 and one unit remains. The sign is put back at the end, so -0.001 gives -0.02 and a mirrored
// drag stays mirrored.
double sanitize_scale_factor(double s, double e) {
  double m = e > 1e-6 ? 1 / e : 0.001;
  // For an extent below one unit 1/e exceeds 1, and using it as the minimum would enlarge the
  // shape even at a factor of 1; such extents take 0.001 instead.
  if (!std::isfinite(m) || m > 1) m = 0.001;
  if (!std::isfinite(s)) return 1;
  return std::copysign(std::max(std::fabs(s), m), s);
}

// A reflection matrix holds twice the axis angle: 0 degrees gives (1, 0, 0, -1), which flips y,
// and 90 degrees gives (-1, 0, 0, 1), which flips x. Axes 180 degrees apart give the same matrix,
// and no angle gives the identity.
Mat3 reflect_core_matrix(double deg) {
  const double t = 2 * deg * svgscene::kPi / 180;
  return {std::cos(t), std::sin(t), std::sin(t), -std::cos(t), 0, 0};
}

namespace {

// Moves p to the origin, applies k there and moves back, so p itself stays fixed whatever k is.
Mat3 about(const Mat3& k, Point p) {
  return svgscene::mat_mul(Mat3{1, 0, 0, 1, p.x, p.y}, svgscene::mat_mul(k, Mat3{1, 0, 0, 1, -p.x, -p.y}));
}

// The tolerance is absolute and covers the translation too, so even a parent that only moves its
// children counts as a real transform.
bool near_identity(const Mat3& m) {
  return std::fabs(m.a - 1) < 1e-12 && std::fabs(m.b) < 1e-12 && std::fabs(m.c) < 1e-12 &&
         std::fabs(m.d - 1) < 1e-12 && std::fabs(m.e) < 1e-12 && std::fabs(m.f) < 1e-12;
}

// parent^-1 * m * parent; m itself when the parent cannot be inverted.
Mat3 in_parent_space(const Mat3& parent, const Mat3& m) {
  const auto inv = svgscene::invert_matrix(parent);
  if (!inv) return m;
  // Example: under a parent that scales by 2, a world shift of 10 becomes a local shift of 5,
  // since x goes to 2x, then 2x + 10, then x + 5.
  return svgscene::mat_mul(*inv, svgscene::mat_mul(m, parent));
}

}  // namespace

// x grows by tan(deg) for each unit of y beyond p.y, so at 45 degrees a point 10 units further
// along y than p moves 10 units in x.
Mat3 shear_matrix_about(double deg, Point p) { return about(Mat3{1, 0, std::tan(deg * svgscene::kPi / 180), 1, 0, 0}, p); }
Mat3 reflect_matrix_about(double deg, Point p) { return about(reflect_core_matrix(deg), p); }
Mat3 rotation_about(double deg, Point c) { return svgscene::rotation_about(deg, c.x, c.y); }

// The leftmost entry of a transform list acts last, so the gesture is applied after the element's
// own transform. Appending it instead would run it in the element's own coordinates.
std::string matrix_prepended(const Mat3& parent, const Mat3& m, const std::string& previous) {
  const Mat3 local = near_identity(parent) ? m : in_parent_space(parent, m);
  return prepend_transform(transform_matrix_text(local), previous);
}

// The short rotate form is right only when the parent space is world space, because its centre is
// given in world units. Under any other parent the centre and the angle are both folded into a
// matrix.
std::string rotation_prepended(const Mat3& parent, double deg, double cx, double cy, const std::string& previous) {
  if (near_identity(parent)) return prepend_transform(transform_rotate_text(deg, cx, cy), previous);
  return matrix_prepended(parent, rotation_about(deg, {cx, cy}), previous);
}

}  // namespace tools

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Point;
using svgscene::Rect;

// ---------------------------------------------------------------------------
// Corner rotation
// ---------------------------------------------------------------------------

void NorvSkiaView::updateRotateToWorld(Point world, bool shift) {
  // The box is the one held since the gesture began, so each step gives the whole turn from the
  // start and steps don't add up. The centre is stored with the angle because commitRotate reads
  // both from rotate_.
  const Rect& B = gestureBaseBox_;
  rotate_.angle = tools::corner_rotation_angle(B, rotate_.dir, world, shift);
  rotate_.cx = (B.xmin + B.xmax) / 2;
  rotate_.cy = (B.ymin + B.ymax) / 2;
  gestureGhost_ = true;
  renderNow();
}

void NorvSkiaView::commitRotate(bool copy) {
  gestureGhost_ = false;
  // The preview has to be undone before anything is read or written, so that the commit works on
  // the document as it stood before the drag.
  rollbackPreview();
  releaseDocPicture();
  if (!scene_) return;
  const double a = rotate_.angle, cx = rotate_.cx, cy = rotate_.cy;
  // A turn this small only redraws; no transaction is opened and nothing is added to the undo
  // history.
  if (std::fabs(a) < 1e-9) {
    renderNow();
    return;
  }
  Node& root = scene_->root();
  if (copy) {
    commitCloneSelectionWithLabel(std::string("Rotate"),
                                  [&](const Node&, std::uint64_t parentId, const std::string& previous) {
                                    // A parentId of 0 stands for no parent transform, the same
                                    // rule that parentTransformOf follows.
                                    const Mat3 P = parentId ? svgscene::accumulated_transform(root, parentId) : Mat3{};
                                    return tools::rotation_prepended(P, a, cx, cy, previous);
                                  });
    return;
  }
  svgscene::Transaction tx(*scene_, "transform");
  for (const auto& [id, previous] : areaExpandedOrigTransforms()) {
    // An element that has gone since its transform was recorded is skipped; the others are still
    // written.
    if (!svgscene::find_node(root, id)) continue;
    const std::string value = tools::rotation_prepended(parentTransformOf(id), a, cx, cy, previous);
    tx.setAttr(id, "transform", std::string_view(value));
  }
  commitGestureTx(tx);
  NorvSkiaProtoLine("[SkiaProto] commit '%s' rotate %.3f\xC2\xB0 (undo depth now %zu)", scene_->undoLabel().c_str(), a,
                    static_cast<std::size_t>(scene_->history().index()));
  // As master the view announces its own commit and stops here. Otherwise the turn is passed on
  // through onNativeRotate below.
  if (isSkiaMaster()) {
    fireMasterCommit();
    renderNow();
    return;
  }
  // Collected from the recorded elements themselves, not from the expanded list written above.
  // Elements without a data-norv-nid value are left out, and with none left the callback is not
  // made.
  NidList nids;
  for (const auto& entry : origTransforms_)
    if (const Node* n = svgscene::find_node(root, entry.first)) {
      std::string nid = svgscene::get_attr(*n, "data-norv-nid").str();
      if (!nid.empty()) nids.push_back(std::move(nid));
    }
  if (callbacks.onNativeRotate && !nids.empty()) {
    NorvSkiaProtoLine("[SkiaProto][write-back] rotate -> JS: %lu nid(s) angle=%.3f",
                      static_cast<unsigned long>(nids.size()), a);
    callbacks.onNativeRotate(nids, a);
  }
  renderNow();
}

// ---------------------------------------------------------------------------
// Transform tools with a pivot
// ---------------------------------------------------------------------------

void NorvSkiaView::placeXformPivotAtWorld(double x, double y) {
  // A pivot that is not finite would spread into every matrix built about it, so the previous one
  // is kept.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  xform_.pivot = {x, y};
  xform_.pivotPlaced = true;
  xform_.pivotSnapped = false;
  if (toolIsXform()) setNeedsRender();
}

bool NorvSkiaView::currentXformPivotWorld(Point* out) {
  if (xform_.pivotPlaced) {
    *out = xform_.pivot;
    return true;
  }
  // With no object selected the selected anchors of path edit give the box.
  if (selection_.empty() && !xformPointsAvailable()) return false;
  // Without a placed pivot this is worked out afresh on each call, so the pivot follows the
  // selection's box until the user places it. On failure *out is left untouched.
  const Rect b = selection_.empty() ? peSelectedPointsWorldBBox() : selectionWorldBBox();
  if (b.empty()) return false;
  *out = {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
  return true;
}

bool NorvSkiaView::xformPivotHitAtWorld(Point world) {
  Point q;
  if (!currentXformPivotWorld(&q)) return false;
  const Mat3 M = cameraMatrix();
  const Point a = svgscene::map_point(M, world), b = svgscene::map_point(M, q);
  // Both points are compared after the camera mapping, so the radius stays the same on screen at
  // any zoom: 9 with a backing scale of 1, 18 with 2.
  return std::hypot(a.x - b.x, a.y - b.y) <= 9 * backingScale();
}

// Resets every value to "no change", including the resize_ and rotate_ fields shared with the
// handle gestures, so a release without a drag finds nothing to apply. The pivot, placing and pts
// are left to the caller, and kind is fixed here for the rest of the gesture.
void NorvSkiaView::startXformGesture() {
  xform_.active = true;
  xform_.moved = false;
  resize_.sx = resize_.sy = 1;
  rotate_.angle = xform_.shear = xform_.reflect = 0;
  xform_.kind = tools::xform_kind_for_tool(activeTool_);
}

void NorvSkiaView::xformToolPress(const MouseEvent& ev, Point world) {
  const bool P = selection_.empty() && xformPointsAvailable();
  if (selection_.empty() && !P) return;
  // Option rules out the grab below, so an Option press close to the pivot places it anew instead
  // of dragging it.
  const bool opt = has_mod(ev.modifiers, kModOption);
  // 1. Grabbing the pivot drags it.
  if (Point q; !opt && xformPivotHitAtWorld(world) && currentXformPivotWorld(&q)) {
    xform_.pts = false;
    // Moving the pivot changes no element, so no original transforms are kept for this gesture.
    origTransforms_.clear();
    gestureBaseBox_ = selectionWorldBBox();
    startXformGesture();
    // Grabbing is enough to make the pivot explicit: one that was only the box centre stops
    // following the box from here on.
    xform_.placing = xform_.pivotPlaced = xform_.pivotGrab = true;
    xform_.pivot = q;
    xform_.pivotSnapped = false;
    // Keeps the pivot from jumping to the pointer. A pivot at (50, 50) pressed at (53, 49) gives
    // (-3, 1), and a pointer moved to (63, 49) then puts it at (60, 50).
    xform_.grabOff = {q.x - world.x, q.y - world.y};
    renderNow();
    return;
  }
  // 2. The gesture starts.
  xform_.pts = P;
  rebuildOrigTransforms();
  gestureBaseBox_ = P ? peSelectedPointsWorldBBox() : selectionWorldBBox();
  startXformGesture();
  if (P) beginXformPoints();
  if (opt) {
    // 3. Option places the pivot where the press is (snapped when near a candidate).
    Point snapped;
    xform_.pivotSnapped = pivotSnapWorld(world, &snapped);
    xform_.pivot = xform_.pivotSnapped ? snapped : world;
    xform_.placing = xform_.pivotPlaced = true;
    renderNow();
    return;
  }
  // The centre used here is not marked as placed, so the next gesture centres on its own box
  // again. With an empty box the last pivot stays.
  xform_.placing = false;
  if (!xform_.pivotPlaced && !gestureBaseBox_.empty())
    xform_.pivot = {(gestureBaseBox_.xmin + gestureBaseBox_.xmax) / 2,
                    (gestureBaseBox_.ymin + gestureBaseBox_.ymax) / 2};
}

void NorvSkiaView::updateXformToWorld(Point world, const MouseEvent& ev) {
  const bool shift = has_mod(ev.modifiers, kModShift);
  // Placement follows the pointer from the first move, without the threshold, and leaves moved
  // false.
  if (xform_.placing) {
    if (xform_.pivotGrab) world = {world.x + xform_.grabOff.x, world.y + xform_.grabOff.y};
    Point snapped;
    xform_.pivotSnapped = pivotSnapWorld(world, &snapped);
    xform_.pivot = xform_.pivotSnapped ? snapped : world;
    xform_.pivotPlaced = true;
    renderNow();
    return;
  }
  if (!xform_.moved) {
    const double a = cameraMatrix().a;
    // The camera's scale turns two pixels into world units: at a scale of 4 the threshold is 0.5.
    // Once passed it isn't tested again, so dragging back near the press still updates the
    // gesture.
    const double threshold = a > 1e-6 ? 2 / a : 2;
    if (std::hypot(world.x - downWorld_.x, world.y - downWorld_.y) < threshold) return;
    xform_.moved = true;
  }
  const Point p = xform_.pivot, down = downWorld_;
  const double deg = 180 / svgscene::kPi;
  if (xform_.kind == "rotate") {
    // The difference isn't wrapped: going from 170 to -170 degrees gives -340, which turns the
    // shape just as 20 would.
    double angle = (std::atan2(world.y - p.y, world.x - p.x) - std::atan2(down.y - p.y, down.x - p.x)) * deg;
    if (shift) angle = tools::round_to_45(angle);
    rotate_.angle = angle;
    rotate_.cx = p.x;
    rotate_.cy = p.y;
  } else if (xform_.kind == "reflect") {
    // Only the line from the pivot to the pointer counts; where the press happened has no effect
    // on the axis.
    double axis = std::atan2(world.y - p.y, world.x - p.x) * deg;
    if (shift) axis = tools::round_to_45(axis);
    xform_.reflect = axis;
  } else if (xform_.kind == "scale") {
    // The factor is the pointer's distance from the pivot over the press's: pressed 50 away and
    // dragged to 75 gives 1.5, and crossing the pivot makes it negative. A press level with the
    // pivot leaves that axis at 1 rather than dividing by almost nothing.
    double fx = std::fabs(down.x - p.x) > 0.001 ? (world.x - p.x) / (down.x - p.x) : 1;
    double fy = std::fabs(down.y - p.y) > 0.001 ? (world.y - p.y) / (down.y - p.y) : 1;
    if (shift) {
      // Both axes take the mean size but keep their own sign: -1.5 and 0.5 become -1 and 1.
      const double f = (std::fabs(fx) + std::fabs(fy)) / 2;
      fx = fx < 0 ? -f : f;
      fy = fy < 0 ? -f : f;
    }
    const Rect& B = gestureBaseBox_;
    resize_.sx = tools::sanitize_scale_factor(fx, B.empty() ? 0 : B.xmax - B.xmin);
    resize_.sy = tools::sanitize_scale_factor(fy, B.empty() ? 0 : B.ymax - B.ymin);
    resize_.ax = p.x;
    resize_.ay = p.y;
  } else {
    // The angle comes from the sideways drag over the pointer's height from the pivot: 50 across
    // at a height of 50 gives 45 degrees. The height counts as at least 1, so a pointer level with
    // the pivot still gives a usable ratio.
    double shear = std::atan2(world.x - down.x, std::max(std::fabs(world.y - p.y), 1.0)) * deg;
    if (shift) shear = tools::round_to_45(shear);
    xform_.shear = shear;
  }
  if (xform_.pts) {
    // Point mode shows the transformed anchors in the document itself.
    applyXformPointsPreview();
    return;
  }
  gestureGhost_ = true;
  renderNow();
}

// Shared by shear and reflect. M is in world space and is converted separately for each element,
// since their parents may differ. Redrawing and telling the master are left to the callers.
void NorvSkiaView::commitMatrixGesture(const Mat3& M, const std::string& txLabel, const std::string& copyLabel,
                                       bool copy) {
  if (!scene_) return;
  Node& root = scene_->root();
  if (copy) {
    commitCloneSelectionWithLabel(copyLabel, [&](const Node&, std::uint64_t parentId, const std::string& previous) {
      const Mat3 P = parentId ? svgscene::accumulated_transform(root, parentId) : Mat3{};
      return tools::matrix_prepended(P, M, previous);
    });
    return;
  }
  svgscene::Transaction tx(*scene_, txLabel);
  for (const auto& [id, previous] : areaExpandedOrigTransforms()) {
    if (!svgscene::find_node(root, id)) continue;
    const std::string value = tools::matrix_prepended(parentTransformOf(id), M, previous);
    tx.setAttr(id, "transform", std::string_view(value));
  }
  commitGestureTx(tx);
}

void NorvSkiaView::commitGestureTx(svgscene::Transaction& tx) {
  // The selection must be set before the commit to be part of the transaction. The cached drawing
  // is dropped afterwards, as it still shows the old state.
  tx.setSelection(selection_);
  tx.commit();
  releaseDocPicture();
  cacheDirtyFull_ = true;
}

void NorvSkiaView::commitShear(bool copy) {
  gestureGhost_ = false;
  releaseDocPicture();
  if (!scene_ || std::fabs(xform_.shear) < 1e-9) {
    renderNow();
    return;
  }
  commitMatrixGesture(tools::shear_matrix_about(xform_.shear, xform_.pivot), "Transform", "Shear", copy);
  if (!copy) {
    NorvSkiaProtoLine("[SkiaProto] commit '%s' shear %.3f\xC2\xB0 (undo depth now %zu)", scene_->undoLabel().c_str(),
                      xform_.shear, static_cast<std::size_t>(scene_->history().index()));
    if (isSkiaMaster()) fireMasterCommit();
  }
  renderNow();
}

// Unlike the shear there is no test for zero: an axis at 0 degrees is a real flip, not an empty
// gesture.
void NorvSkiaView::commitReflect(bool copy) {
  gestureGhost_ = false;
  releaseDocPicture();
  if (!scene_) {
    renderNow();
    return;
  }
  commitMatrixGesture(tools::reflect_matrix_about(xform_.reflect, xform_.pivot), "Reflect", "Reflect", copy);
  if (!copy) {
    NorvSkiaProtoLine("[SkiaProto] commit '%s' reflect axis %.3f\xC2\xB0 (undo depth now %zu)",
                      scene_->undoLabel().c_str(), xform_.reflect, static_cast<std::size_t>(scene_->history().index()));
    if (isSkiaMaster()) fireMasterCommit();
  }
  renderNow();
}

void NorvSkiaView::recordGestureTransform(bool copy, bool handle) {
  if (!callbacks.onRecordGestureTransform) return;
  // The handle gestures don't set xform_.kind, so their kind is taken from whether a resize is
  // under way.
  const std::string kind = handle ? (resize_.resizing ? "scale" : "rotate") : xform_.kind;
  Point pivot = xform_.pivot;
  double sxp = 100, syp = 100, angle = 0;
  std::string option;
  if (kind == "scale") {
    sxp = resize_.sx * 100;
    syp = resize_.sy * 100;
    pivot = {resize_.ax, resize_.ay};
  } else if (kind == "rotate") {
    // The stored angle is clockwise on screen; the recorded one has the opposite sign. The
    // reflection axis is negated too, the shear angle is not.
    angle = -rotate_.angle;
    pivot = {rotate_.cx, rotate_.cy};
  } else if (kind == "reflect") {
    angle = -xform_.reflect;
    option = "free";
  } else {
    angle = xform_.shear;
    option = "horizontal";
  }
  const Rect& B = gestureBaseBox_;
  // The pivot is also given as a fraction of the starting box: for a box from 100 to 300, a pivot
  // at 150 gives 0.25, and one outside the box falls outside 0 to 1. A side with no extent keeps
  // 0.5, and so does a corner rotation, which turns about the centre.
  double fx = 0.5, fy = 0.5;
  if (!(handle && kind == "rotate") && !B.empty()) {
    if (B.xmax - B.xmin > 1e-9) fx = (pivot.x - B.xmin) / (B.xmax - B.xmin);
    if (B.ymax - B.ymin > 1e-9) fy = (pivot.y - B.ymin) / (B.ymax - B.ymin);
  }
  callbacks.onRecordGestureTransform(kind, sxp, syp, angle, option, copy, pivot.x, pivot.y, fx, fy);
}

}  // namespace canvas
