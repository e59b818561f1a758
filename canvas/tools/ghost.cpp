// The transform ghost and the pivot marker.
#include "canvas/tools/ghost.h"

#include <cmath>

#include "canvas/chrome_paint.h"
#include "canvas/norv_skia_view.h"
#include "canvas/scene_queries.h"
#include "canvas/view_internal.h"
#include "gfx/thin_lines.h"
#include "scene/path/resize_geometry.h"

namespace canvas {

namespace tools {

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Point;

Mat3 gesture_ghost_matrix(const ResizeState& resize, const RotateState& rotate, const PivotState& xform) {
  if (xform.active) {
    const Point p = xform.pivot;
    if (xform.kind == "scale") return svgscene::resize_matrix(resize.sx, resize.sy, p.x, p.y);
    if (xform.kind == "rotate") return rotation_about(rotate.angle, p);
    if (xform.kind == "shear") return shear_matrix_about(xform.shear, p);
    if (xform.kind == "reflect") return reflect_matrix_about(xform.reflect, p);
    return {};
  }
  if (resize.resizing) return svgscene::resize_matrix(resize.sx, resize.sy, resize.ax, resize.ay);
  if (rotate.rotating) return rotation_about(rotate.angle, {rotate.cx, rotate.cy});
  return {};
}

double ghost_tolerance(const Mat3& camera) { return camera.a > 1e-6 ? 0.5 / camera.a : 0.5; }

void append_ghost_outlines(gfx::Path& path, const Node& root, const std::vector<std::uint64_t>& selection,
                           const Mat3& camera, const Mat3& ghost, const TextLocalBoxFn& textBox) {
  const double tol = ghost_tolerance(camera);
  const Mat3 view = svgscene::mat_mul(camera, ghost);
  for (std::uint64_t id : selection) {
    const Node* top = svgscene::find_node(root, id);
    if (!top) continue;
    norv_walk_world(*top, svgscene::accumulated_transform(root, id), [&](const Node& n, const Mat3& world) {
      if (!n.is_element()) return true;
      const svgscene::PathData pd = svgscene::shape_path_data(n);
      const Mat3 m = svgscene::mat_mul(view, world);
      if (!pd.segs.empty()) {
        // The tolerance is in world units; flattening in local units keeps
        // it under a stretched or shrunk element's own transform.
        const double s = std::sqrt(std::fabs(world.a * world.d - world.b * world.c));
        append_flattened(path, m, pd, s > 1e-9 && std::isfinite(s) ? tol / s : tol);
      } else if (n.tag == svgscene::ElementKind::text && textBox) {
        if (svgscene::Rect b; textBox(n, b)) append_box(path, m, b);
      }
      return true;
    });
  }
}

void draw_pivot_marker(gfx::Canvas* c, gfx::Point d, double bs) {
  const gfx::Paint line = stroke_paint(kAccentBlue, bs, true);
  const double arm = 5 * bs;
  gfx::Path marker;
  marker.moveTo(d.x - arm, d.y);
  marker.lineTo(d.x + arm, d.y);
  marker.moveTo(d.x, d.y - arm);
  marker.lineTo(d.x, d.y + arm);
  marker.addCircle(d.x, d.y, 2 * bs);
  c->drawPath(marker, line);
}

void draw_reflection_axis(gfx::Canvas* c, const Mat3& C, Point pivot, double deg, double W, double H, double bs) {
  const double t = deg * svgscene::kPi / 180;
  const double dx = C.a * std::cos(t) + C.c * std::sin(t), dy = C.b * std::cos(t) + C.d * std::sin(t);
  const double len = std::hypot(dx, dy);
  if (!(len > 1e-9)) return;
  const double L = std::hypot(W, H) + 1;
  const gfx::Point p = map_dev(C, pivot.x, pivot.y);
  gfx::Paint paint = stroke_paint(kAccentBlue, bs, true);
  const double dash[2] = {4 * bs, 3 * bs};
  paint.setDash(gfx::DashEffect::Make(dash, 0));
  c->drawLine({p.x - L * dx / len, p.y - L * dy / len}, {p.x + L * dx / len, p.y + L * dy / len}, paint);
}

}  // namespace tools

using svgscene::Mat3;
using svgscene::Point;
using svgscene::Rect;

Mat3 NorvSkiaView::gestureGhostMatrixWorld() const { return tools::gesture_ghost_matrix(resize_, rotate_, xform_); }

Point NorvSkiaView::gestureGhostPivotWorld() {
  if (xform_.active) return xform_.pivot;
  if (resize_.resizing) return {resize_.ax, resize_.ay};
  if (rotate_.rotating) return {rotate_.cx, rotate_.cy};
  const Rect b = selectionWorldBBox();
  return b.empty() ? Point{} : Point{(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
}

void NorvSkiaView::drawPivotMarker(gfx::Canvas* c, Point world) {
  tools::draw_pivot_marker(c, map_dev(cameraMatrix(), world.x, world.y), backingScale());
}

void NorvSkiaView::drawTransformGhost(gfx::Canvas* c) {
  if (!scene_) return;
  const Mat3 C = cameraMatrix();
  const double bs = backingScale();
  gfx::Path path;
  tools::append_ghost_outlines(path, scene_->root(), selection_, C, gestureGhostMatrixWorld(),
                               [this](const svgscene::Node& n, Rect& b) { return textLocalBoxFor(n, b); });
  // The ghost may hold hundreds of thousands of segments: the thin-line
  // rasterizer keeps it within a frame.
  gfx::stroke_thin_lines(*c, path, kAccentBlue, bs);
  if (xform_.active && xform_.kind == "reflect" && xform_.moved)
    tools::draw_reflection_axis(c, C, xform_.pivot, xform_.reflect, drawableW_, drawableH_, bs);
  drawPivotMarker(c, gestureGhostPivotWorld());
}

void NorvSkiaView::drawXformPivotChrome(gfx::Canvas* c) {
  if (!toolIsXform() || gestureGhost_) return;
  if (selection_.empty() && !xformPointsAvailable()) return;
  Point pivot = xform_.pivot;
  if (!xform_.pivotPlaced) {
    const Rect b = selection_.empty() ? peSelectedPointsWorldBBox() : selectionWorldBBox();
    if (b.empty()) return;
    pivot = {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
  }
  drawPivotMarker(c, pivot);
  if (xform_.placing && xform_.pivotSnapped) {
    const double bs = backingScale();
    const gfx::Rect sq = square_at(map_dev(cameraMatrix(), pivot.x, pivot.y), 6 * bs);
    c->drawRect(sq, fill_paint(0xFFFFFFFF, false));
    c->drawRect(sq, stroke_paint(kAccentBlue, 1.5 * bs, false));
  }
}

}  // namespace canvas
