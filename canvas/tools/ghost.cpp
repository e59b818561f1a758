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

// Draws the selection's outline as the running gesture would leave it, with the pivot marker.
// build_ghost_outlines flattens the selected shapes into world points, ghostOutlines keeps these
// between frames, and each frame maps them through the gesture matrix and then the camera. A drag
// therefore costs no new flattening, while a scene change, another selection or a zoom does. The
// gesture matrix comes from the transform tool's state if that is active, else from a resize, else
// from a rotation, and is the identity when none runs.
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

// Half a device pixel in world units, with camera.a taken as the zoom: a zoom of 2 gives 0.25. A
// zoom near zero or below falls back to 0.5 rather than dividing by it.
double ghost_tolerance(const Mat3& camera) { return camera.a > 1e-6 ? 0.5 / camera.a : 0.5; }

// The polylines lie back to back in points, and starts holds the index where each begins; one ends
// where the next starts, the last at the end of points. A box of 5 points followed by a line of 3
// gives starts 0 and 5. Ids not found under the root are skipped.
void build_ghost_outlines(GhostOutlines& out, const Node& root, const std::vector<std::uint64_t>& selection,
                          double tol, const LocalBoxFn& box) {
  out.clear();
  const auto add = [&](const Mat3& world, const svgscene::Polyline& poly) {
    // Dropping shorter polylines means that each entry in starts has at least two points, so its
    // first point can be read without a check.
    if (poly.size() < 2) return;
    out.starts.push_back(static_cast<std::uint32_t>(out.points.size()));
    for (const Point& q : poly) out.points.push_back(svgscene::map_point(world, q));
  };
  for (std::uint64_t id : selection) {
    const Node* top = svgscene::find_node(root, id);
    if (!top) continue;
    norv_walk_world(*top, svgscene::accumulated_transform(root, id), [&](const Node& n, const Mat3& world) {
      if (!n.is_element()) return true;
      const svgscene::PathData pd = svgscene::shape_path_data(n);
      if (!pd.segs.empty()) {
        // The tolerance is in world units; flattening in local units keeps
        // it under a stretched or shrunk element's own transform. The
        // flattener stops once a piece's control points lie within its
        // tolerance of the chord, and the curve then lies within 3/4 of
        // that: asking for 4/3 of the tolerance keeps the outline within it
        // with a quarter fewer points on typical curves.
        const double s = std::sqrt(std::fabs(world.a * world.d - world.b * world.c));
        // With a world scale of 4 and a tolerance of 0.5 this gives 0.5 / 4 * 4 / 3, about 0.167.
        // A transform that is collapsed or not finite uses the tolerance unscaled, which avoids a
        // division by zero.
        const double local = (s > 1e-9 && std::isfinite(s) ? tol / s : tol) * (4.0 / 3.0);
        for (const svgscene::Polyline& poly : svgscene::flatten_path(pd, local))
          add(world, poly);
      } else if (box) {
        // An element without path data is outlined by the box the callback supplies, closed by
        // repeating its first corner. The corners go through the element's own transform, so the
        // outline turns and skews with it.
        if (svgscene::Rect b; box(n, b))
          add(world, {{b.xmin, b.ymin}, {b.xmax, b.ymin}, {b.xmax, b.ymax}, {b.xmin, b.ymax}, {b.xmin, b.ymin}});
      }
      return true;
    });
  }
}

std::vector<gfx::ThinSegment> ghost_device_segments(const GhostOutlines& o, const Mat3& m) {
  std::vector<gfx::ThinSegment> segs;
  const std::size_t n = o.points.size();
  // A polyline of p points makes p - 1 segments, so the total is the points less the polylines: 8
  // points in 2 polylines make 6.
  segs.reserve(n > o.starts.size() ? n - o.starts.size() : 0);
  for (std::size_t k = 0; k < o.starts.size(); ++k) {
    const std::size_t from = o.starts[k], to = k + 1 < o.starts.size() ? o.starts[k + 1] : n;
    const auto dev = [&](const Point& p) {
      return std::pair<float, float>{static_cast<float>(m.a * p.x + m.c * p.y + m.e),
                                     static_cast<float>(m.b * p.x + m.d * p.y + m.f)};
    };
    // The mapped end of one segment is carried over as the start of the next, so each point is
    // transformed once.
    auto [px, py] = dev(o.points[from]);
    for (std::size_t i = from + 1; i < to; ++i) {
      const auto [qx, qy] = dev(o.points[i]);
      segs.push_back({px, py, qx, qy});
      px = qx;
      py = qy;
    }
  }
  return segs;
}

// Builds the outlines anew on each call, without the view's cache, and adds them to whatever the
// path already holds.
void append_ghost_outlines(gfx::Path& path, const Node& root, const std::vector<std::uint64_t>& selection,
                           const Mat3& camera, const Mat3& ghost, const LocalBoxFn& textBox) {
  GhostOutlines o;
  build_ghost_outlines(o, root, selection, ghost_tolerance(camera), textBox);
  // The ghost matrix acts first, in world units, and the camera second; swapping them would apply
  // the gesture to device pixels.
  const Mat3 view = svgscene::mat_mul(camera, ghost);
  for (std::size_t k = 0; k < o.starts.size(); ++k) {
    const std::size_t from = o.starts[k], to = k + 1 < o.starts.size() ? o.starts[k + 1] : o.points.size();
    path.moveTo(map_dev(view, o.points[from].x, o.points[from].y));
    for (std::size_t i = from + 1; i < to; ++i) path.lineTo(map_dev(view, o.points[i].x, o.points[i].y));
  }
}

// The centre is in device pixels and the sizes grow with the backing scale: at 2 the arms reach 10
// pixels and the circle's radius is 4.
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
  // Only the linear part of the camera is used, because this is a direction; the axis thus follows
  // a turned or stretched camera.
  const double dx = C.a * std::cos(t) + C.c * std::sin(t), dy = C.b * std::cos(t) + C.d * std::sin(t);
  const double len = std::hypot(dx, dy);
  // Written as a negation so that a NaN length returns here too, before the divisions by it.
  if (!(len > 1e-9)) return;
  // The frame's diagonal plus one, 501 for 300 by 400, so from a pivot inside the frame the line
  // passes the edges both ways.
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

// Tests the gestures in the same order as gesture_ghost_matrix, so the marker sits on the point
// the ghost is transformed about. With no gesture it is the centre of the selection's box, or the
// origin if that box is empty.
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

// The result refers to the cache and may be overwritten by the next call, so it must not be held
// across calls.
const tools::GhostOutlines& NorvSkiaView::ghostOutlines(bool moving) {
  tools::GhostOutlineCache& k = ghostCache_;
  const double tol = tools::ghost_tolerance(cameraMatrix());
  const std::uint64_t changes = sceneChangeCount();
  // An open preview has edited the scene without telling its observers:
  // nothing built over it is kept.
  const bool keep = masterRepaint_ && !previewTx_.engaged();
  // Everything the outlines depend on must match. The tolerance is compared exactly, so a change
  // of zoom rebuilds them, while panning or the gesture's own movement does not.
  if (keep && k.valid && k.moving == moving && k.scene == scene_ && k.counter == masterRepaint_.get() &&
      k.changes == changes && k.tolerance == tol && k.selection == selection_)
    return k.outlines;
  // The transform ghost boxes texts; the move ghost also sized `use`s.
  tools::build_ghost_outlines(k.outlines, scene_->root(), selection_, tol, [this, moving](const svgscene::Node& n, Rect& b) {
    return moving ? edgesFallbackLocalBoxFor(n, b) : textLocalBoxFor(n, b);
  });
  // Outlines built during an open preview serve this call only; the next call builds them again.
  k.valid = keep;
  k.moving = moving;
  k.scene = scene_;
  k.counter = masterRepaint_.get();
  k.changes = changes;
  k.tolerance = tol;
  k.selection = selection_;
  return k.outlines;
}

void NorvSkiaView::drawTransformGhost(gfx::Canvas* c) {
  if (!scene_) return;
  const Mat3 C = cameraMatrix();
  const double bs = backingScale();
  // The ghost may hold hundreds of thousands of segments: the thin-line
  // rasterizer keeps it within a frame.
  const Mat3 toDevice = svgscene::mat_mul(C, gestureGhostMatrixWorld());
  gfx::stroke_thin_segments(*c, tools::ghost_device_segments(ghostOutlines(), toDevice), kAccentBlue, bs);
  // The axis appears only once the reflect gesture has moved.
  if (xform_.active && xform_.kind == "reflect" && xform_.moved)
    tools::draw_reflection_axis(c, C, xform_.pivot, xform_.reflect, drawableW_, drawableH_, bs);
  drawPivotMarker(c, gestureGhostPivotWorld());
}

void NorvSkiaView::drawXformPivotChrome(gfx::Canvas* c) {
  // During a gesture ghost the marker is left to drawTransformGhost.
  if (!toolIsXform() || gestureGhost_) return;
  if (selection_.empty() && !xformPointsAvailable()) return;
  Point pivot = xform_.pivot;
  // Until a pivot is placed the marker shows the centre of the selection, or of the selected
  // points when no object is selected. Only the local copy is set, so drawing leaves the tool's
  // state alone.
  if (!xform_.pivotPlaced) {
    const Rect b = selection_.empty() ? peSelectedPointsWorldBBox() : selectionWorldBBox();
    if (b.empty()) return;
    pivot = {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
  }
  drawPivotMarker(c, pivot);
  // While the pivot is being placed, a square on top of the marker shows that it has snapped.
  if (xform_.placing && xform_.pivotSnapped) {
    const double bs = backingScale();
    const gfx::Rect sq = square_at(map_dev(cameraMatrix(), pivot.x, pivot.y), 6 * bs);
    c->drawRect(sq, fill_paint(0xFFFFFFFF, false));
    c->drawRect(sq, stroke_paint(kAccentBlue, 1.5 * bs, false));
  }
}

}  // namespace canvas
