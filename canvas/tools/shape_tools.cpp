// The shape, line and measure tools: presses, drags and releases, the
// previews drawn over the document, and selecting what the host created.
#include "canvas/tools/shape_tools.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"

namespace canvas {

namespace tools {

using svgscene::Point;
using svgscene::Rect;

// Any name not listed, "rect" included, gives a plain rectangle, so a new tool needs its own line
// here.
ShapeKind shape_kind_for_tool(const std::string& tool) {
  if (tool == "ellipse") return ShapeKind::ellipse;
  if (tool == "roundedrect") return ShapeKind::roundedrect;
  if (tool == "polygon") return ShapeKind::polygon;
  if (tool == "star") return ShapeKind::star;
  return ShapeKind::rect;
}

// The reverse of shape_kind_for_tool: the names match, so a kind survives the round trip. They are
// also what the host receives in the create and dialog callbacks.
const char* shape_kind_name(ShapeKind kind) {
  switch (kind) {
    case ShapeKind::roundedrect:
      return "roundedrect";
    case ShapeKind::ellipse:
      return "ellipse";
    case ShapeKind::polygon:
      return "polygon";
    case ShapeKind::star:
      return "star";
    case ShapeKind::rect:
      break;
  }
  return "rect";
}

namespace {

// Vertices alternate between r (even k) and rOdd (odd k), starting at angle rot. With count 10, r
// 10 and rOdd 5 they are 36 degrees apart and form a five-pointed star; equal radii give a regular
// polygon. count must be positive, as it divides the full turn.
std::vector<Point> ring_vertices(Point c, int count, double r, double rOdd, double rot) {
  std::vector<Point> v;
  v.reserve(static_cast<std::size_t>(count));
  const double step = 2 * svgscene::kPi / count;
  for (int k = 0; k < count; ++k) {
    const double rk = k % 2 == 0 ? r : rOdd;
    const double a = rot + k * step;
    v.push_back({c.x + rk * std::cos(a), c.y + rk * std::sin(a)});
  }
  return v;
}

// Zero counts as positive, so a Shift drag straight along one axis still gets a direction on the
// other instead of a factor of 0.
double sign_of(double v) { return v < 0 ? -1 : 1; }

}  // namespace

std::vector<Point> star_vertices(Point c, double r, double rot) { return ring_vertices(c, 10, r, r / 2, rot); }
std::vector<Point> polygon_vertices(Point c, double r, double rot) { return ring_vertices(c, 6, r, r, rot); }

// For polygons and stars c is the centre. For ellipses and rectangles it is a fixed corner of the
// box, or the centre with Alt. Shift makes the box square, or sets a polygon or star upright.
ShapeBox compute_shape_box(ShapeKind kind, Point c, Point p, bool shift, bool alt, const GridSnap& grid) {
  ShapeBox out;
  const double dx = p.x - c.x, dy = p.y - c.y;
  if (kind == ShapeKind::polygon || kind == ShapeKind::star) {
    double r = std::hypot(dx, dy);
    // Only the radius is snapped, not the angle. If it becomes 0, no vertices are added and the
    // box stays at its default.
    r = grid.applyNoOrigin(r);
    out.polyR = r;
    // With Shift the first vertex points straight up, since y grows downwards; otherwise it
    // follows the pointer.
    out.polyRot = shift ? -svgscene::kPi / 2 : std::atan2(dy, dx);
    if (r > 0) {
      const auto verts = kind == ShapeKind::star ? star_vertices(c, r, out.polyRot) : polygon_vertices(c, r, out.polyRot);
      for (const Point& v : verts) out.box.add_point(v);
    }
    return out;
  }
  if (kind == ShapeKind::ellipse) {
    Point centre = c;
    Point h;
    if (!alt) {
      if (!shift) {
        h = {std::fabs(dx) / 2, std::fabs(dy) / 2};
        centre = {c.x + dx / 2, c.y + dy / 2};
      } else {
        // The longer side decides, and the circle grows from c towards the pointer. Without a
        // grid, a drag from (0,0) to (10,-4) gives m = 5, centre (5,-5) and the box from (0,-10)
        // to (10,0).
        const double m = std::max(std::fabs(dx), std::fabs(dy)) / 2;
        h = {m, m};
        centre = {c.x + sign_of(dx) * m, c.y + sign_of(dy) * m};
      }
    } else if (!shift) {
      // With Alt the press is the centre, so the full distance is the half axis and is not halved.
      h = {std::fabs(dx), std::fabs(dy)};
    } else {
      const double m = std::max(std::fabs(dx), std::fabs(dy));
      h = {m, m};
    }
    // The half axes and centre are snapped, not the edges, so the box remains symmetric about the
    // snapped centre.
    h = {grid.applyNoOrigin(h.x), grid.applyNoOrigin(h.y)};
    centre = {grid.applyNoOrigin(centre.x), grid.applyNoOrigin(centre.y)};
    out.box = Rect{centre.x - h.x, centre.y - h.y, centre.x + h.x, centre.y + h.y};
    return out;
  }
  // Rectangles, rounded or not.
  Point t{std::min(c.x, p.x), std::min(c.y, p.y)};
  Point size{std::fabs(dx), std::fabs(dy)};
  if (shift) {
    const double m = std::max(std::fabs(dx), std::fabs(dy));
    size = {m, m};
    // Keeps c as a corner of the square whichever way the drag goes. From (10,10) to (4,7), m is 6
    // and the square runs from (4,4) to (10,10). If a coordinate equals that of c, the square
    // extends left or up.
    t = {p.x > c.x ? c.x : c.x - m, p.y > c.y ? c.y : c.y - m};
  }
  // The corner must be computed before the size is doubled. With c at (10,10) and size 6 by 6, the
  // corner is (4,4) and the box ends at (16,16).
  if (alt) {
    t = {c.x - size.x, c.y - size.y};
    size = {2 * size.x, 2 * size.y};
  }
  // The size is a length, so it snaps without the grid origin; the corner is a position and snaps
  // with it. The far corner follows from their sum.
  if (grid.active()) {
    size = {grid.applyNoOrigin(size.x), grid.applyNoOrigin(size.y)};
    t = grid.apply(t);
  }
  out.box = Rect{t.x, t.y, t.x + size.x, t.y + size.y};
  return out;
}

// The order matters: the grid comes first, then the 45 degree constraint, so Shift has the last
// word on direction. Alt then mirrors the final point through the first, making that the middle:
// first (5,5) and p (8,5) give a line from (2,5) to (8,5).
bool line_ends_for_click(Point first, Point p, bool shift, bool alt, const GridSnap& grid, LineEnds* out) {
  p = grid.apply(p);
  if (shift) p = constrain_45(first, p);
  if (alt) first = {2 * first.x - p.x, 2 * first.y - p.y};
  // A line needs a difference of at least 0.0001 on one axis. A shorter one returns false and
  // leaves `out` untouched.
  if (!(std::fabs(p.x - first.x) >= 0.0001 || std::fabs(p.y - first.y) >= 0.0001)) return false;
  if (out) *out = {first, p};
  return true;
}

Measurement measure_between(Point a, Point b) {
  Measurement m;
  m.dx = b.x - a.x;
  m.dy = b.y - a.y;
  m.distance = std::hypot(m.dx, m.dy);
  // dy is negated so that angles grow counterclockwise on a y-down canvas: from (0,0) to (0,-10)
  // reads 90 degrees, while m.dy stays -10.
  m.angleDeg = std::atan2(-m.dy, m.dx) * 180 / svgscene::kPi;
  return m;
}

}  // namespace tools

using svgscene::Mat3;
using svgscene::Point;
using svgscene::Rect;

namespace {

// Maps all four corners, not just two, so the result still encloses the box if the matrix rotates.
gfx::Rect shape_device_box(const Mat3& M, const Rect& b) {
  std::array<gfx::Point, 4> pts{map_dev(M, b.xmin, b.ymin), map_dev(M, b.xmax, b.ymin), map_dev(M, b.xmax, b.ymax),
                                map_dev(M, b.xmin, b.ymax)};
  return gfx::Rect::Bounds(pts);
}

// The two points may come in any order, since the box is built from both. Dash lengths are scaled
// by s to look the same at any backing scale.
void draw_dashed_span(gfx::Canvas* c, const Mat3& M, Point a, Point b, double s) {
  Rect r;
  r.add_point(a);
  r.add_point(b);
  gfx::Paint p = accent_stroke_paint(s);
  const double dash[2] = {4 * s, 3 * s};
  p.setDash(gfx::DashEffect::Make(dash, 0));
  c->drawRect(shape_device_box(M, r), p);
}

}  // namespace

// The negated comparison also catches NaN, so the result is always a positive number.
double NorvSkiaView::rulerZoomOr1() const {
  double z = 0;
  if (!rulerZoom(&z, nullptr, nullptr) || !(z > 0)) return 1;
  return z;
}

// ---------------------------------------------------------------------------
// Press, drag, release
// ---------------------------------------------------------------------------

bool NorvSkiaView::beginCreateAt(Point view, Point world, const MouseEvent& ev) {
  if (!toolIsCreation()) return false;
  // The line tool works by clicks, so it never sets `creating`; its state is lineArmed.
  if (activeTool_ == "line") {
    lineToolClickAt(world, has_mod(ev.modifiers, kModShift), has_mod(ev.modifiers, kModOption));
    return true;
  }
  shape_.creating = true;
  shape_.createMoved = false;
  shape_.setKind(tools::shape_kind_for_tool(activeTool_));
  shape_.createPolyR = shape_.createPolyRot = 0;
  shape_.createStart = world;
  downView_ = view;
  shape_.createBox = Rect{};
  shape_.createBox.add_point(world);
  return true;
}

// Recomputed from the press point on each call, so pressing or releasing a modifier during the
// drag takes full effect at once.
void NorvSkiaView::updateCreateBoxToWorld(Point world, bool shift, bool alt) {
  const tools::ShapeBox b = tools::compute_shape_box(shape_.kind(), shape_.createStart, world, shift, alt, gridSnap());
  shape_.createBox = b.box;
  shape_.createPolyR = b.polyR;
  shape_.createPolyRot = b.polyRot;
}

bool NorvSkiaView::createDrag(const MouseEvent& ev, Point world) {
  const bool shift = has_mod(ev.modifiers, kModShift);
  if (shape_.creating) {
    // Below the threshold the drag is consumed without any change. Once passed, createMoved stays
    // set, so returning to the press point does not turn the gesture back into a click.
    if (!shape_.createMoved && !tools::passed_threshold_either_axis(ev.location, downView_)) return true;
    shape_.createMoved = true;
    updateCreateBoxToWorld(world, shift, has_mod(ev.modifiers, kModOption));
    publishLiveInfoBox(shape_.createBox, 0, false);
    presentFromCache();
    return true;
  }
  if (shape_.lineArmed && activeTool_ == "line") {
    Point p = gridSnap().apply(world);
    if (shift) p = tools::constrain_45(shape_.lineFirst, p);
    shape_.lineCur = p;
    // Passing the threshold only starts the live info box; the preview line follows the pointer
    // from the first drag event.
    if (!shape_.lineMoved && tools::passed_threshold_either_axis(ev.location, downView_)) shape_.lineMoved = true;
    if (shape_.lineMoved) {
      Rect r;
      r.add_point(shape_.lineFirst);
      r.add_point(p);
      publishLiveInfoBox(r, 0, false);
    }
    presentFromCache();
    return true;
  }
  return false;
}

// Between the two clicks no button is down, so the pointer's moves arrive here and not in
// createDrag. Snapping and Shift are applied in the same order as for the drag and the final
// click.
void NorvSkiaView::lineHover(const MouseEvent& ev) {
  if (activeTool_ != "line" || !shape_.lineArmed || !scene_) return;
  Point p = gridSnap().apply(worldFromView(ev.location));
  if (has_mod(ev.modifiers, kModShift)) p = tools::constrain_45(shape_.lineFirst, p);
  shape_.lineCur = p;
  presentFromCache();
}

// A drag hands its geometry to the host's callback for the kind; a click without movement asks for
// the shape dialog at the press point. This code adds no element itself: the host creates it and
// can select it through selectCreatedNid.
void NorvSkiaView::commitCreate() {
  shape_.creating = false;
  const tools::ShapeKind kind = shape_.kind();
  const Rect& b = shape_.createBox;
  if (shape_.createMoved) {
    if (!b.empty()) {
      const Point c = shape_.createStart;
      if (kind == tools::ShapeKind::star && shape_.createPolyR > 0) {
        NorvSkiaProtoLine("[SkiaProto][create] star cx=%.2f cy=%.2f r=%.2f rot=%.4f", c.x, c.y, shape_.createPolyR,
                          shape_.createPolyRot);
        if (callbacks.onNativeCreateStar) callbacks.onNativeCreateStar(c.x, c.y, shape_.createPolyR, shape_.createPolyRot);
      } else if (kind == tools::ShapeKind::polygon && shape_.createPolyR > 0) {
        NorvSkiaProtoLine("[SkiaProto][create] polygon cx=%.2f cy=%.2f r=%.2f rot=%.4f", c.x, c.y, shape_.createPolyR,
                          shape_.createPolyRot);
        if (callbacks.onNativeCreatePolygon)
          callbacks.onNativeCreatePolygon(c.x, c.y, shape_.createPolyR, shape_.createPolyRot);
      } else if (kind != tools::ShapeKind::star && kind != tools::ShapeKind::polygon) {
        const double w = b.xmax - b.xmin, h = b.ymax - b.ymin;
        // A drag that is flat along one axis, possibly after snapping, creates nothing.
        if (w > 0 && h > 0) {
          const char* name = tools::shape_kind_name(kind);
          NorvSkiaProtoLine("[SkiaProto][create] %s x=%.2f y=%.2f w=%.2f h=%.2f", name, b.xmin, b.ymin, w, h);
          if (callbacks.onNativeCreateShape) callbacks.onNativeCreateShape(name, b.xmin, b.ymin, w, h);
        }
      }
    }
  } else if (callbacks.onNativeShapeDialog) {
    callbacks.onNativeShapeDialog(tools::shape_kind_name(kind), shape_.createStart.x, shape_.createStart.y);
  }
  // Reached on every path, so the preview disappears whether or not something was created. `b`
  // refers to createBox and must not be read after the reset.
  shape_.createMoved = false;
  shape_.createBox = Rect{};
  shape_.createPolyR = 0;
  cacheDirtyFull_ = true;
  renderNow();
}

void NorvSkiaView::lineToolClickAt(Point p, bool shift, bool alt) {
  if (!shape_.lineArmed) {
    shape_.lineArmed = true;
    shape_.lineFirst = shape_.lineCur = p;
    shape_.lineMoved = false;
  } else {
    tools::LineEnds ends;
    // If the second click is too close to the first, the tool stays armed with its first point and
    // the next click tries again.
    if (tools::line_ends_for_click(shape_.lineFirst, p, shift, alt, gridSnap(), &ends)) {
      // Disarmed before the host is called, so a repaint during the callback no longer draws the
      // preview line.
      shape_.lineArmed = shape_.lineMoved = false;
      NorvSkiaProtoLine("[SkiaProto][create] line (%.2f,%.2f)-(%.2f,%.2f)", ends.from.x, ends.from.y, ends.to.x,
                        ends.to.y);
      if (callbacks.onNativeCreateLine) callbacks.onNativeCreateLine(ends.from.x, ends.from.y, ends.to.x, ends.to.y);
      cacheDirtyFull_ = true;
    }
  }
  renderNow();
}

// ---------------------------------------------------------------------------
// Measure
// ---------------------------------------------------------------------------

void NorvSkiaView::beginMeasureAt(Point world) {
  // measureActive lets drags move the end, while measureHasLine lets the overlay draw. The line
  // starts with zero length, both ends on the snap target if there is one.
  shape_.measureActive = shape_.measureHasLine = true;
  Point snapped;
  shape_.measureStart = shape_.measureEnd = measureSnapWorld(world, &snapped) ? snapped : world;
  renderNow();
}

bool NorvSkiaView::measureDrag(const MouseEvent& ev) {
  if (!shape_.measureActive) return false;
  const Point world = worldFromView(ev.location);
  Point snapped;
  // A snap target wins over Shift; the 45 degree constraint applies only where nothing snaps.
  if (measureSnapWorld(world, &snapped))
    shape_.measureEnd = snapped;
  else if (has_mod(ev.modifiers, kModShift))
    shape_.measureEnd = tools::constrain_45(shape_.measureStart, world);
  else
    shape_.measureEnd = world;
  renderNow();
  return true;
}

// ---------------------------------------------------------------------------
// Previews
// ---------------------------------------------------------------------------

void NorvSkiaView::drawCreatePreview(gfx::Canvas* c) {
  if (!c) return;
  const double s = backingScale();
  const Mat3 M = cameraMatrix();
  const gfx::Paint paint = accent_stroke_paint(s);
  // 1. The shape being dragged.
  if (shape_.creating && shape_.createMoved && !shape_.createBox.empty()) {
    const tools::ShapeKind kind = shape_.kind();
    // The box alone does not fix these outlines, so the vertices are rebuilt from centre, radius
    // and rotation with the same functions that compute_shape_box used.
    if (kind == tools::ShapeKind::star || kind == tools::ShapeKind::polygon) {
      const auto verts = kind == tools::ShapeKind::star
                             ? tools::star_vertices(shape_.createStart, shape_.createPolyR, shape_.createPolyRot)
                             : tools::polygon_vertices(shape_.createStart, shape_.createPolyR, shape_.createPolyRot);
      gfx::Path path;
      for (std::size_t i = 0; i < verts.size(); ++i) {
        const gfx::Point d = map_dev(M, verts[i].x, verts[i].y);
        if (i == 0)
          path.moveTo(d);
        else
          path.lineTo(d);
      }
      path.close();
      c->drawPath(path, paint);
    } else {
      const gfx::Rect dev = shape_device_box(M, shape_.createBox);
      if (kind == tools::ShapeKind::ellipse) {
        c->drawOval(dev, paint);
      } else if (kind == tools::ShapeKind::roundedrect) {
        // The corner radius is 10 world units, so it grows with the zoom: 20 device pixels at M.a
        // = 2.
        const double r = 10 * M.a;
        gfx::Path path;
        path.addRoundRect(dev, r, r);
        c->drawPath(path, paint);
      } else {
        c->drawRect(dev, paint);
      }
    }
  }
  // 2. The line from its first point.
  if (shape_.lineArmed)
    c->drawLine(map_dev(M, shape_.lineFirst.x, shape_.lineFirst.y), map_dev(M, shape_.lineCur.x, shape_.lineCur.y),
                paint);
  // 3., 4. The dashed boxes of the text tools and of thread loading.
  if (textToolArmed_ && textToolMoved_) draw_dashed_span(c, M, textToolStart_, textToolCur_, s);
  if (threadLoadDrag_ && threadLoadMoved_) draw_dashed_span(c, M, threadLoadStart_, threadLoadCur_, s);
  // 5. Strokes being captured.
  drawStrokePreview(c);
}

void NorvSkiaView::drawMeasureOverlay(gfx::Canvas* c) {
  if (!c || !shape_.measureHasLine) return;
  const double s = backingScale();
  const Mat3 M = cameraMatrix();
  const gfx::Point a = map_dev(M, shape_.measureStart.x, shape_.measureStart.y);
  const gfx::Point b = map_dev(M, shape_.measureEnd.x, shape_.measureEnd.y);
  gfx::Paint line(0xFF000000);
  line.setStyle(gfx::Paint::Style::kStroke);
  line.setStrokeWidth(s);
  line.setAntiAlias(false);
  const double dash[2] = {4 * s, 4 * s};
  // Four on and four off repeat after 8, the same cycle that is passed for the phase, so the
  // moving dashes wrap without a jump.
  line.setDash(gfx::DashEffect::Make(dash, antsPhaseForCycle(8)));
  c->drawLine(a, b, line);
  gfx::Paint dot(0xFF000000);
  dot.setAntiAlias(true);
  // Dots have a radius of 3 view points, so they keep their size on screen at any zoom.
  for (const gfx::Point& e : {a, b}) c->drawOval(gfx::Rect::MakeLTRB(e.x - 3 * s, e.y - 3 * s, e.x + 3 * s, e.y + 3 * s), dot);
}

// ---------------------------------------------------------------------------
// Selecting what the host created
// ---------------------------------------------------------------------------

void NorvSkiaView::selectCreatedNid(const std::string& nid) {
  // Stored before the checks, so that an id not yet in the scene stays pending. An empty nid
  // thereby cancels an earlier pending one.
  shape_.pendingCreatedNid = nid;
  if (!sceneMode_ || !scene_ || nid.empty()) return;
  const std::uint64_t id = findByNidText(nid);
  if (id == 0) return;  // selected by the next rebuild once it exists
  // The view's selection, the last emitted ids and the scene's selection are brought into step
  // together; changing one alone would leave them disagreeing.
  selection_ = {id};
  lastEmittedSelNids_ = {nid};
  syncSceneSelection();
  // Cleared once selected, so a later rebuild does not take the selection back to this element.
  shape_.pendingCreatedNid.clear();
  cacheDirtyFull_ = true;
  renderNow();
}

}  // namespace canvas
