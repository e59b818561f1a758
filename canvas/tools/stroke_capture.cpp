// Pencil, spray and eraser capture: points and times while the button is
// down, the spray's emission timer on the view's main queue, the brush ring
// and the live stroke previews. The release (mouse_up.cpp) hands the points
// to the host.
#include "canvas/tools/stroke_capture.h"

#include <chrono>
#include <cmath>

#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"

namespace canvas {

namespace tools {

bool is_stroke_tool(const std::string& t) {
  return t == "fhpath" || t == "spray" || t == "eraser" || t == "textpencil";
}

// NaN fails w > 0 and infinity fails isfinite, so both are stored as 0, which brush_diameter then
// reads as the tool's default.
double sanitized_brush_width(double w) { return w > 0 && std::isfinite(w) ? w : 0; }

double brush_diameter(const StrokeCaptureState& s, const std::string& tool) {
  if (tool == "spray") return s.sprayBrushWidth > 0 ? s.sprayBrushWidth : kDefaultSprayDiameter;
  if (tool == "eraser") return s.eraserBrushWidth > 0 ? s.eraserBrushWidth : kDefaultEraserDiameter;
  return 0;
}

// Example: diameter 20 at camera scale 3 and backing scale 2 gives 30 view points, and at camera
// scale 13 it gives 130, which is above the limit and so 0. A result of 0 makes
// drawEraserBrushCursor paint the ring itself. The negated comparisons also turn a NaN diameter or
// backing scale into 0.
double brush_ring_points(double diameter, double cameraScale, double backingScale) {
  if (!(diameter > 0) || !(backingScale > 0)) return 0;
  const double pts = diameter * cameraScale / backingScale;
  if (!std::isfinite(pts) || pts < 3 || pts > 124) return 0;
  return pts;
}

// Each dot takes two steps of the generator, one for its angle and one for its distance, so the
// order of the steps is part of the pattern: an extra step would move every dot that follows.
void spray_scatter(std::size_t index, SprayDot out[8]) {
  // 32-bit arithmetic throughout: the products wrap, as the preview's
  // stability from frame to frame relies on.
  std::uint32_t u = static_cast<std::uint32_t>(index) * 2654435761u;
  u ^= 0x9E3779B9u;
  constexpr double kUnit = 1.0 / 16777216.0;  // 2^-24
  for (int k = 0; k < 8; ++k) {
    u = 1664525u * u + 1013904223u;
    // The shift drops the low eight bits, the weakest of such a generator, and the remaining 24
    // scale to [0, 1), so the angle stays below a full turn.
    out[k].angle = static_cast<double>(u >> 8) * kUnit * 2 * svgscene::kPi;
    u = 1664525u * u + 1013904223u;
    // The square root spreads the dots evenly over the disc's area: a draw of 0.25 lands at half
    // the radius, inside which lies a quarter of the area. Without it they would crowd the centre.
    out[k].factor = std::sqrt(static_cast<double>(u >> 8) * kUnit);
  }
}

}  // namespace tools

using svgscene::Mat3;
using svgscene::Point;

namespace {

double uptime_seconds(const kb::Clock& clock) {
  return std::chrono::duration<double>(clock.now().time_since_epoch()).count();
}

// The points are mapped before the path is built, so stroke widths used with it are device pixels
// and don't scale with the camera. A single point leaves a lone moveTo with nothing to stroke.
gfx::Path stroke_polyline(const Mat3& M, const std::vector<Point>& pts) {
  gfx::Path path;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const gfx::Point d = map_dev(M, pts[i].x, pts[i].y);
    if (i == 0)
      path.moveTo(d);
    else
      path.lineTo(d);
  }
  return path;
}

gfx::Paint round_stroke(std::uint32_t argb, double width) {
  gfx::Paint p(argb);
  p.setStyle(gfx::Paint::Style::kStroke);
  p.setStrokeWidth(width);
  p.setStrokeCap(gfx::Paint::Cap::kRound);
  p.setStrokeJoin(gfx::Paint::Join::kRound);
  p.setAntiAlias(true);
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// Brush sizes
// ---------------------------------------------------------------------------

void NorvSkiaView::setSprayBrushWidth(double width) {
  // The raw width is compared with the stored one, so a rejected value such as -1 stores 0 again
  // and still refreshes.
  if (width == stroke_.sprayBrushWidth) return;
  stroke_.sprayBrushWidth = tools::sanitized_brush_width(width);
  refreshBrushChromeIfActive();
}

void NorvSkiaView::setEraserBrushWidth(double width) {
  if (width == stroke_.eraserBrushWidth) return;
  stroke_.eraserBrushWidth = tools::sanitized_brush_width(width);
  refreshBrushChromeIfActive();
}

void NorvSkiaView::refreshBrushChromeIfActive() {
  if (activeTool_ != "spray" && activeTool_ != "eraser") return;
  norvApplyCursorNow();
  presentFromCache();
}

double NorvSkiaView::effectiveBrushDiameterForTool(const std::string& tool) const {
  return tools::brush_diameter(stroke_, tool);
}

double NorvSkiaView::brushRingCursorPointsForTool(const std::string& tool) const {
  return tools::brush_ring_points(effectiveBrushDiameterForTool(tool), cameraMatrix().a, backingScale());
}

// ---------------------------------------------------------------------------
// Capture
// ---------------------------------------------------------------------------

void NorvSkiaView::beginStrokeCapture(const MouseEvent& ev, Point world) {
  stroke_.active = true;
  stroke_.points = {world};
  stroke_.times = {ev.timestamp};
  if (activeTool_ == "spray") {
    // Set before the timer starts, because a tick records this position and not that of an event.
    stroke_.sprayCursorWorld = world;
    startSprayEmitTimer();
  }
  renderNow();
}

bool NorvSkiaView::strokeDrag(const MouseEvent& ev) {
  if (!stroke_.active) return false;
  const Point world = worldFromView(ev.location);
  if (activeTool_ == "spray") {
    // The timer adds the points; the drag only moves where it sprays.
    stroke_.sprayCursorWorld = world;
  } else {
    // Both lists grow together here and in sprayEmitTick, which keeps one time per point.
    stroke_.points.push_back(world);
    stroke_.times.push_back(ev.timestamp);
  }
  renderNow();
  return true;
}

void NorvSkiaView::startSprayEmitTimer() {
  // A chain of ticks re-arms itself, so starting a second one beside it would double the emission
  // rate.
  stopSprayEmitTimer();
  stroke_.sprayTimerRunning = true;
  stroke_.sprayTimer = postDelayedWeak(tools::kSprayEmitInterval, [](NorvSkiaView& v) { v.sprayEmitTick(); });
}

// The flag is cleared along with the token, so a tick that runs anyway returns at its first check.
void NorvSkiaView::stopSprayEmitTimer() {
  stroke_.sprayTimer.cancel();
  stroke_.sprayTimer = kb::PostToken();
  stroke_.sprayTimerRunning = false;
}

void NorvSkiaView::sprayEmitTick() {
  if (!stroke_.sprayTimerRunning) return;
  // Returning without posting again ends the chain when the stroke is over, the tool has changed
  // or the window is gone.
  if (!stroke_.active || activeTool_ != "spray" || !platform_ || !platform_->hasWindow()) {
    stopSprayEmitTimer();
    return;
  }
  // Added even when the pointer rests, so paint builds up in place: about 36 points in two
  // seconds.
  stroke_.points.push_back(stroke_.sprayCursorWorld);
  stroke_.times.push_back(uptime_seconds(*clock_));
  setNeedsRender();
  stroke_.sprayTimer = postDelayedWeak(tools::kSprayEmitInterval, [](NorvSkiaView& v) { v.sprayEmitTick(); });
}

void NorvSkiaView::brushHover(const MouseEvent& ev) {
  if (activeTool_ != "eraser" && activeTool_ != "spray") return;
  // Kept in view points and only scaled when drawn, so the ring stays under the pointer when the
  // camera moves.
  stroke_.eraserHoverView = ev.location;
  stroke_.eraserHoverValid = true;
  presentFromCache();
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void NorvSkiaView::drawEraserBrushCursor(gfx::Canvas* c) {
  if (!c || brushRingCursorPointsForTool(activeTool_) > 0) return;  // the system cursor shows the ring
  const double s = backingScale();
  const Mat3 M = cameraMatrix();
  gfx::Point centre;
  // During a stroke the last captured point takes precedence over the hover position.
  if (stroke_.active && !stroke_.points.empty()) {
    centre = map_dev(M, stroke_.points.back().x, stroke_.points.back().y);
  } else if (stroke_.eraserHoverValid) {
    centre = {stroke_.eraserHoverView.x * s, stroke_.eraserHoverView.y * s};
  } else {
    return;
  }
  const double r = effectiveBrushDiameterForTool(activeTool_) * M.a * 0.5;
  // Also ends the call for tools without a brush, whose diameter is 0, and for a NaN radius.
  if (!(r >= 0.5)) return;
  const gfx::Rect oval = gfx::Rect::MakeLTRB(centre.x - r, centre.y - r, centre.x + r, centre.y + r);
  gfx::Paint white(0xEBFFFFFF);
  white.setStyle(gfx::Paint::Style::kStroke);
  white.setStrokeWidth(2.5 * s);
  white.setAntiAlias(true);
  c->drawOval(oval, white);
  gfx::Paint black(0xC8000000);
  black.setStyle(gfx::Paint::Style::kStroke);
  // The black line is one view point wide over a white one of 2.5, leaving 0.75 of white on either
  // side, so the ring shows on dark and light content.
  black.setStrokeWidth(s);
  black.setAntiAlias(true);
  c->drawOval(oval, black);
}

void NorvSkiaView::drawStrokePreview(gfx::Canvas* c) {
  if (!c || !stroke_.active) return;
  const std::vector<Point>& pts = stroke_.points;
  const bool spray = activeTool_ == "spray";
  // A spray shows from its first point on, while a line needs two.
  if (!(pts.size() > 1 || (spray && !pts.empty()))) return;
  const double s = backingScale();
  const Mat3 M = cameraMatrix();
  if (spray) {
    gfx::Paint dot(0xA04F80FF);
    dot.setAntiAlias(true);
    const std::size_t n = pts.size();
    // Limits the work on long strokes by skipping points: 1000 points give a stride of 2 and 500
    // centres, and the count stays below 800. Dots are seeded by the point's index, so a point
    // that is still shown keeps its pattern when the stride grows.
    const std::size_t k = std::max<std::size_t>(1, n / 400);
    const double R = stroke_.sprayBrushWidth > 0 ? stroke_.sprayBrushWidth / 2 : 5;
    const double dotR = std::max(1.25 * s, 0.75);
    tools::SprayDot dots[8];
    for (std::size_t i = 0; i < n; i += k) {
      const gfx::Point centre = map_dev(M, pts[i].x, pts[i].y);
      tools::spray_scatter(i, dots);
      for (const tools::SprayDot& d : dots) {
        const double dist = d.factor * s * R;
        c->drawOval(gfx::Rect::MakeLTRB(centre.x + dist * std::cos(d.angle) - dotR,
                                        centre.y + dist * std::sin(d.angle) - dotR,
                                        centre.x + dist * std::cos(d.angle) + dotR,
                                        centre.y + dist * std::sin(d.angle) + dotR),
                    dot);
      }
    }
    return;
  }
  const gfx::Path path = stroke_polyline(M, pts);
  if (activeTool_ == "eraser") {
    const double w = effectiveBrushDiameterForTool("eraser") * M.a;
    // The dark rim lies only outside the stroke: drawn in a layer from which
    // the stroke's own area is then cut, so the translucent white stroke on
    // top never shows it through.
    c->saveLayer(nullptr, nullptr);
    // With a 40 pixel stroke at backing scale 2 the rim is 44 wide, and cutting 40 leaves 2 pixels
    // on each side.
    c->drawPath(path, round_stroke(0x6E000000, 2 * s + w));
    gfx::Paint cut = round_stroke(0xFF000000, w);
    // kDstOut removes what is already there in proportion to the source's alpha, so the cut has to
    // be opaque. Outside the layer it would erase the canvas below.
    cut.setBlendMode(gfx::BlendMode::kDstOut);
    c->drawPath(path, cut);
    c->restore();
    c->drawPath(path, round_stroke(0x8CFFFFFF, w));
    return;
  }
  gfx::Paint line(activeTool_ == "textpencil" ? 0x5A4F80FF : kAccentBlue);
  line.setStyle(gfx::Paint::Style::kStroke);
  line.setStrokeWidth(s);
  line.setAntiAlias(true);
  c->drawPath(path, line);
  if (activeTool_ == "textpencil") drawTextPencilPreview(c, M, s);
}

}  // namespace canvas
