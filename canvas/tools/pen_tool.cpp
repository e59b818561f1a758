// The pen tool: presses place anchors, drags pull handles, a press on the
// first anchor closes the path and one on the last ends it open; the path is
// handed to the host as path data when it is finished.
#include "canvas/tools/pen_tool.h"

#include <cmath>

#include "canvas/norv_skia_view.h"
#include "canvas/tools/tool_geometry.h"
#include "canvas/view_internal.h"
#include "scene/core/number_text.h"
#include "scene/path/edit_path.h"

namespace canvas {

namespace tools {

// Six view points in world units: 3 at zoom 2, 12 at zoom 0.5. A zoom of zero or less counts as 1.
double pen_pick_tolerance(double zoom) { return zoom > 0 ? 6 / zoom : 6; }

// The reach is a square, not a circle: with t = 6 a point 5 off on both axes is a hit, although it
// is about 7.1 away.
bool pen_near(const PenAnchor& a, svgscene::Point p, double t) {
  return std::fabs(a.x - p.x) <= t && std::fabs(a.y - p.y) <= t;
}

namespace {

// An anchor moved onto whole view points at the zoom (towards zero), its
// handles carried along by the same offset.
PenAnchor quantised_anchor(const PenAnchor& a, double z) {
  // At zoom 2 an x of 10.7 becomes trunc(21.4) / 2 = 10.5, and a handle at 15 moves by the same
  // -0.2 to 14.8, so the curve keeps its tangent.
  PenAnchor q = a;
  q.x = std::trunc(a.x * z) / z;
  q.y = std::trunc(a.y * z) / z;
  const double dx = q.x - a.x, dy = q.y - a.y;
  q.inX += dx;
  q.inY += dy;
  q.outX += dx;
  q.outY += dy;
  return q;
}

void append_numbers(std::string& out, std::initializer_list<double> values) {
  for (double v : values) {
    out += ' ';
    out += svgscene::format_number(v);
  }
}

void append_segment(std::string& out, const PenAnchor& a, const PenAnchor& b) {
  // One handle is enough to make a curve; the end without one uses its anchor as control point.
  // From (0, 0) without a handle to (10, 0) with its in handle at (8, 4), the numbers are 0 0 8 4
  // 10 0.
  if (a.hasOut || b.hasIn) {
    out += " C";
    append_numbers(out, {a.hasOut ? a.outX : a.x, a.hasOut ? a.outY : a.y, b.hasIn ? b.inX : b.x,
                         b.hasIn ? b.inY : b.y, b.x, b.y});
  } else {
    out += " L";
    append_numbers(out, {b.x, b.y});
  }
}

}  // namespace

// Gives nothing for fewer than two anchors or when normalising leaves an empty path. An unusable
// zoom is replaced by 1, which keeps the division in quantised_anchor finite.
std::optional<std::string> pen_serialize(const std::vector<PenAnchor>& anchors, bool closed, double zoom) {
  if (anchors.size() < 2) return std::nullopt;
  const double z = zoom > 0 && std::isfinite(zoom) ? zoom : 1;
  std::vector<PenAnchor> q;
  q.reserve(anchors.size());
  for (const PenAnchor& a : anchors) q.push_back(quantised_anchor(a, z));
  std::string d = "M";
  append_numbers(d, {q[0].x, q[0].y});
  for (std::size_t i = 1; i < q.size(); ++i) append_segment(d, q[i - 1], q[i]);
  if (closed) {
    // The closing segment is written out before the Z, because Z alone draws a straight line and
    // would lose the last anchor's out handle and the first one's in handle.
    append_segment(d, q.back(), q.front());
    d += " Z";
  }
  std::string n = svgscene::normalize_path_d(d);
  if (n.empty()) return std::nullopt;
  return n;
}

}  // namespace tools

using svgscene::Mat3;
using svgscene::Point;

namespace {

// The segment from a to b as the preview draws it (unquantised).
void pen_path_segment(gfx::Path& path, const Mat3& M, const PenAnchor& a, const PenAnchor& b) {
  if (a.hasOut || b.hasIn) {
    path.cubicTo(a.hasOut ? map_dev(M, a.outX, a.outY) : map_dev(M, a.x, a.y),
                 b.hasIn ? map_dev(M, b.inX, b.inY) : map_dev(M, b.x, b.y), map_dev(M, b.x, b.y));
  } else {
    path.lineTo(map_dev(M, b.x, b.y));
  }
}

}  // namespace

// The tests run in a fixed order: first anchor, last anchor, any anchor, then a new one. They use
// the grid-snapped point before the shift constraint, so holding shift cannot move a press off an
// anchor.
void NorvSkiaView::penMouseDownAtWorld(Point world, bool shift) {
  Point p = gridSnap().apply(world);
  auto& anchors = pen_.anchors;
  if (pen_.active && !anchors.empty()) {
    const double t = tools::pen_pick_tolerance(rulerZoomOr1());
    if (anchors.size() >= 2 && tools::pen_near(anchors.front(), p, t)) {
      // The path is not finished here: the closing flag lets penDrag still bend the closing
      // segment.
      pen_.closing = true;
      pen_.closingDragged = pen_.dragging = pen_.handleStarted = pen_.hasCur = false;
      pen_.downContent = {anchors.front().x, anchors.front().y};
      renderNow();
      return;
    }
    // With only two anchors, a press on the last one falls through to the loop below and leaves
    // the path open for more.
    if (anchors.size() >= 3 && tools::pen_near(anchors.back(), p, t)) {
      penFinalizeClosed(false, true);
      return;
    }
    // A press on an existing anchor adds nothing, which avoids two anchors on one spot, and starts
    // no handle drag.
    for (const PenAnchor& a : anchors) {
      if (!tools::pen_near(a, p, t)) continue;
      pen_.dragging = pen_.handleStarted = pen_.hasCur = false;
      renderNow();
      return;
    }
    if (shift) p = tools::constrain_45({anchors.back().x, anchors.back().y}, p);
  }
  pen_.active = true;
  PenAnchor a;
  a.x = p.x;
  a.y = p.y;
  anchors.push_back(a);
  pen_.dragging = true;
  pen_.handleStarted = false;
  pen_.downContent = pen_.cur = p;
  pen_.hasCur = false;
  renderNow();
}

// Repeats the closing test of penMouseDownAtWorld, with the same snapping and tolerance, without
// changing any state. Keep the two in step, or the answer will differ from what the press does.
bool NorvSkiaView::penWouldCloseAtView(Point view) {
  if (!sceneMode_ || !scene_ || !pen_.active || pen_.anchors.size() < 2) return false;
  const Point p = gridSnap().apply(worldFromView(view));
  return tools::pen_near(pen_.anchors.front(), p, tools::pen_pick_tolerance(rulerZoomOr1()));
}

void NorvSkiaView::penHover(const MouseEvent& ev) {
  if (activeTool_ != "path" || !pen_.inProgress()) return;
  Point p = gridSnap().apply(worldFromView(ev.location));
  if (has_mod(ev.modifiers, kModShift)) p = tools::constrain_45({pen_.anchors.back().x, pen_.anchors.back().y}, p);
  pen_.cur = p;
  pen_.hasCur = true;
  presentFromCache();
}

bool NorvSkiaView::penDrag(const MouseEvent& ev) {
  if (!pen_.inProgress() || !(pen_.closing || pen_.dragging)) return false;
  Point p = worldFromView(ev.location);
  const double z = rulerZoomOr1();
  // The world distance times the zoom gives view points, so the same pointer travel starts a
  // handle at every zoom.
  auto away = [&](Point from) { return std::hypot(p.x - from.x, p.y - from.y) * z >= tools::kDragThresholdPoints; };
  if (pen_.closing) {
    PenAnchor& first = pen_.anchors.front();
    const Point anchor{first.x, first.y};
    // The threshold applies only until the drag has begun; after that the handle follows the
    // pointer even back close to the anchor.
    if (!pen_.closingDragged && !away(anchor)) return true;
    pen_.closingDragged = true;
    if (has_mod(ev.modifiers, kModShift)) p = tools::constrain_45(anchor, p);
    // The closing segment curves; the first segment stays as drawn unless it
    // was already curved at this end.
    if (first.hasOut || (pen_.anchors.size() >= 2 && pen_.anchors[1].hasIn)) {
      first.hasOut = true;
      first.outX = p.x;
      first.outY = p.y;
    }
    first.hasIn = true;
    // The in handle mirrors the pointer through the anchor: anchor (10, 10) and pointer (14, 12)
    // give (6, 8). The closing segment ends at this anchor, so this is the handle that bends it.
    first.inX = 2 * anchor.x - p.x;
    first.inY = 2 * anchor.y - p.y;
    pen_.cur = p;
    pen_.hasCur = true;
    renderNow();
    return true;
  }
  if (!pen_.handleStarted && !away(pen_.downContent)) return true;
  pen_.handleStarted = true;
  PenAnchor& last = pen_.anchors.back();
  last.hasOut = true;
  last.outX = p.x;
  last.outY = p.y;
  // Holding option stops the mirroring and leaves the in handle where it was, so the two sides can
  // form a corner.
  if (!has_mod(ev.modifiers, kModOption)) {
    last.hasIn = true;
    last.inX = 2 * last.x - p.x;
    last.inY = 2 * last.y - p.y;
  }
  renderNow();
  return true;
}

std::optional<std::string> NorvSkiaView::penSerializeClosed(bool closed) const {
  return tools::pen_serialize(pen_.anchors, closed, rulerZoomOr1());
}

void NorvSkiaView::penFinalizeClosed(bool closed, bool select) {
  // The text is taken before the anchors are cleared, and they are cleared before the host is
  // called, so the callback finds no path in progress. A path too short to serialise is simply
  // dropped.
  const std::optional<std::string> d = penSerializeClosed(closed);
  pen_.clear();
  cacheDirtyFull_ = true;
  if (d && !d->empty() && callbacks.onNativeCreatePath) callbacks.onNativeCreatePath(*d, select);
  renderNow();
}

void NorvSkiaView::drawPenPreview(gfx::Canvas* c) {
  if (!c || !pen_.inProgress()) return;
  const double s = backingScale();
  const Mat3 M = cameraMatrix();
  const gfx::Paint stroke = accent_stroke_paint(s);
  const auto& anchors = pen_.anchors;
  // 1. The path so far (with the closing segment while closing).
  gfx::Path path;
  path.moveTo(map_dev(M, anchors[0].x, anchors[0].y));
  for (std::size_t i = 1; i < anchors.size(); ++i) pen_path_segment(path, M, anchors[i - 1], anchors[i]);
  if (anchors.size() >= 2 && pen_.closing) pen_path_segment(path, M, anchors.back(), anchors.front());
  c->drawPath(path, stroke);
  // 2. The rubber band to the pointer.
  if (pen_.hasCur && !pen_.dragging && !pen_.closing) {
    const PenAnchor& last = anchors.back();
    gfx::Path band;
    band.moveTo(map_dev(M, last.x, last.y));
    const gfx::Point cur = map_dev(M, pen_.cur.x, pen_.cur.y);
    // With both last control points at the pointer, the band leaves along the out handle and ends
    // as a segment to an anchor without an in handle would.
    if (last.hasOut)
      band.cubicTo(map_dev(M, last.outX, last.outY), cur, cur);
    else
      band.lineTo(cur);
    c->drawPath(band, stroke);
  }
  // 3. The handles of the anchor being pulled.
  const PenAnchor* pulled = nullptr;
  if (pen_.dragging && pen_.handleStarted) pulled = &anchors.back();
  // The two cases do not overlap, since the closing press turns dragging off. While closing, the
  // handles shown are those of the first anchor.
  if (pen_.closing && pen_.closingDragged) pulled = &anchors.front();
  if (pulled) {
    gfx::Paint knob(kAccentBlue);
    knob.setAntiAlias(true);
    const gfx::Point at = map_dev(M, pulled->x, pulled->y);
    auto handle = [&](double hx, double hy) {
      const gfx::Point h = map_dev(M, hx, hy);
      c->drawLine(at, h, stroke);
      c->drawOval(gfx::Rect::MakeLTRB(h.x - 2.5 * s, h.y - 2.5 * s, h.x + 2.5 * s, h.y + 2.5 * s), knob);
    };
    if (pulled->hasOut) handle(pulled->outX, pulled->outY);
    if (pulled->hasIn) handle(pulled->inX, pulled->inY);
  }
  // 4. The anchors.
  gfx::Paint fill(0xFFFFFFFF);
  fill.setAntiAlias(true);
  // Drawn last so the squares cover the path and handle lines. Their size depends on the backing
  // scale and not the zoom: 6 points a side, 12 pixels at a scale of 2.
  for (const PenAnchor& a : anchors) {
    const gfx::Point d = map_dev(M, a.x, a.y);
    const gfx::Rect sq = gfx::Rect::MakeLTRB(d.x - 3 * s, d.y - 3 * s, d.x + 3 * s, d.y + 3 * s);
    c->drawRect(sq, fill);
    c->drawRect(sq, stroke);
  }
}

}  // namespace canvas
