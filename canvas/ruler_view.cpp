/*
 * Draws the ruler strips and the guide ghost, each into its own raster surface. Callers change a
 * strip's state, which queues one redraw on the main queue; renderNow then clears the surface,
 * scales the canvas to the screen and hands it to the subclass's content hook. The ruler turns a
 * base position and a zoom into ticks and labels, while the ghost turns a point and a span into
 * one line or a cross. Platform notice comes last, when the pixels are finished.
 */
#include "canvas/ruler_view.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "gfx/font_manager.h"
#include "gfx/text_blob.h"
#include "scene/core/number_text.h"

namespace canvas {

namespace {

// Must stay in ascending order, as rulerMajorStep takes the first entry that is large enough.
constexpr double kSteps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000};

// The surface a strip draws into: the drawable size in whole pixels.
std::shared_ptr<gfx::Surface> strip_surface(std::shared_ptr<gfx::Surface> current, int w, int h) {
  if (current && current->width() == w && current->height() == h) return current;
  return std::shared_ptr<gfx::Surface>(gfx::Surface::MakeRaster(w, h));
}

// Assumes 2 while there is no window, and 1 when the window reports a scale that cannot be used.
double platform_scale(const CanvasPlatform* p) {
  if (!p || !p->hasWindow()) return 2;
  const double s = p->windowBackingScale();
  return s > 0 && std::isfinite(s) ? s : 1;
}

// Rounds halves away from zero.
double round_away(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

}  // namespace

// Picks the smallest step that puts major ticks at least 50 apart on screen. Zoom 3 needs 50 / 3 =
// 16.7, so the step is 20 and the ticks are 60 apart. Beyond the table the largest step is used.
// The zoom must be above 0, which drawTicks checks.
double rulerMajorStep(double zoom) {
  for (double d : kSteps)
    if (d >= 50 / zoom) return d;
  return 50000;
}

std::string rulerLabel(double v, double d) {
  char buf[64];
  if (d >= 1) {
    v = std::round(v);
  } else {
    // As many decimals as the step shows in six significant digits. The
    // locale-free writer matters: under a decimal-comma locale "%g" gives
    // "0,5", no '.' is found and the label loses its decimals.
    const std::string step = svgscene::general_text(d, 6);
    std::string_view s = step;
    const std::size_t dot = s.find('.');
    // For "0.5" this is 3 - 1 - 1 = 1 decimal.
    const int decimals = dot == std::string_view::npos ? 0 : static_cast<int>(s.size() - dot - 1);
    const double p = std::pow(10.0, decimals);
    // Removes the error of multiplying by the step: 3 * 0.2 gives 0.6000000000000001, which
    // becomes 6 / 10 = 0.6.
    v = std::round(v * p) / p;
  }
  if (v == 0) v = 0;  // no negative zero
  const bool whole = v == std::floor(v);
  // Whole thousands are shortened, except 1000 itself: 1000 stays "1000", 2000 becomes "2K" and
  // 2500 stays "2500".
  if (whole && v != 0 && v != 1000 && std::fmod(v, 1000.0) == 0) {
    std::snprintf(buf, sizeof buf, "%lldK", static_cast<long long>(std::llround(v / 1000)));
  } else if (!whole) {
    return svgscene::general_text(v, 6);
  } else {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  }
  return buf;
}

// Without a queue the strip uses the current one. self_ holds a pointer to the view itself, so
// that queued tasks can tell whether the view still exists.
NorvStripView::NorvStripView(double width, double height, std::shared_ptr<kb::MainQueue> queue,
                             gfx::Color background)
    : queue_(queue ? std::move(queue) : kb::MainQueue::current()),
      self_(std::make_shared<NorvStripView*>(this)),
      w_(width),
      h_(height),
      background_(background) {
  updateDrawableSize();
}

NorvStripView::~NorvStripView() = default;

double NorvStripView::backingScale() const { return platform_scale(platform_); }

void NorvStripView::updateDrawableSize() {
  // The frame is in points and the drawable in pixels; the lower limit of 1 keeps a surface
  // possible for an empty frame.
  const double s = backingScale();
  drawableW_ = std::max(w_ * s, 1.0);
  drawableH_ = std::max(h_ * s, 1.0);
}

void NorvStripView::setFrameSize(double width, double height) {
  w_ = width;
  h_ = height;
  updateDrawableSize();
  // A resize draws at once instead of queueing, so the new size has a frame when this returns.
  renderNow();
}

void NorvStripView::viewDidMoveToWindow() {
  updateDrawableSize();
  setNeedsRender();
}

void NorvStripView::viewDidChangeBackingProperties() {
  updateDrawableSize();
  setNeedsRender();
}

void NorvStripView::setNeedsRender() {
  if (renderScheduled_) return;
  renderScheduled_ = true;
  std::weak_ptr<NorvStripView*> weak = self_;
  // The task holds only a weak reference: self_ goes with the view, and a task that runs later
  // finds nothing to lock and does nothing.
  queue_->post([weak] {
    if (auto v = weak.lock()) {
      (*v)->renderScheduled_ = false;
      (*v)->renderNow();
    }
  });
}

void NorvStripView::renderNow() {
  const int W = static_cast<int>(drawableW_), H = static_cast<int>(drawableH_);
  if (W < 1 || H < 1) return;
  surface_ = strip_surface(surface_, W, H);
  if (!surface_) return;
  gfx::Canvas* c = surface_->getCanvas();
  c->resetMatrix();
  // kSrc writes the background's alpha too. The ghost's background is fully transparent, and
  // blending it normally would leave the old lines in place.
  c->drawColor(background_, gfx::BlendMode::kSrc);
  // With no content the cleared surface is still presented, which is how a hidden guide
  // disappears.
  if (drawsContent()) {
    gfx::AutoCanvasRestore r(c, true);
    const double s = backingScale();
    c->scale(s, s);
    drawContent(c);
  }
  surface_->pixels();
  frameDrawn();
  if (platform_) platform_->layerContentsChanged();
}

// ---------------------------------------------------------------------------
// Ruler strips

NorvSkiaRulerView::NorvSkiaRulerView(double width, double height, std::shared_ptr<kb::MainQueue> queue)
    : NorvStripView(width, height, std::move(queue), 0xFF2C2C2C) {
  // Without a font manager the typeface stays null; draw_text then draws nothing, but the ticks
  // still appear.
  if (auto fm = gfx::FontManager::RefDefault()) {
    gfx::FontStyle semibold;
    semibold.weight = 600;
    typeface_ = fm->matchSubstitute(std::nullopt, semibold);
  }
}

NorvSkiaRulerView::~NorvSkiaRulerView() = default;

void NorvSkiaRulerView::updateWithBase(double base, double zoom) {
  base_ = base;
  zoom_ = zoom;
  setNeedsRender();
}

// The base is the strip position of value 0, so value v lies at b + v * z. Each pass of the loop
// draws one major tick with its label and the nine minor ticks after it.
void NorvSkiaRulerView::drawTicks(gfx::Canvas* c) {
  const double z = zoom_, b = base_;
  const double length = horizontal_ ? frameWidth() : frameHeight();
  if (!(z > 0) || !(length > 0)) return;
  const double d = rulerMajorStep(z);
  const double e = z * d;
  gfx::Paint tick(0xFF686868);
  tick.setStyle(gfx::Paint::Style::kStroke);
  tick.setStrokeWidth(1);
  tick.setAntiAlias(false);
  gfx::Paint label(0xFF686868);
  label.setAntiAlias(true);
  gfx::Font font(typeface_, 9);
  font.setSubpixel(true);
  font.setEdging(gfx::Font::Edging::kAntiAlias);

  // Handles one byte as one character, which suits the ASCII labels. Glyphs are placed along a
  // line from 0 by their advances, and the whole run is then drawn at (x, y).
  auto draw_text = [&](const std::string& text, double x, double y) {
    if (!typeface_ || text.empty()) return;
    gfx::TextBlobBuilder builder;
    auto run = builder.allocRunPos(font, text.size());
    double pen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      run.glyphs[i] = typeface_->unicharToGlyph(static_cast<unsigned char>(text[i]));
      run.points[i] = {pen, 0};
      pen += font.glyphAdvance(run.glyphs[i]);
    }
    if (auto blob = builder.make()) gfx::draw_text_blob(*c, *blob, x, y, label);
  };

  gfx::Path ticks;
  // Starts one step before the last major tick at or before the strip's start. With b = -130, z =
  // 1 and d = 50 that is floor(2.6) - 1 = 1, at position -80; the next ticks fall at -30 and 20.
  for (long long k = static_cast<long long>(std::floor(-b / z / d)) - 1;; ++k) {
    const double t = b + static_cast<double>(k) * d * z;
    if (t > length + 60) break;
    // Major ticks up to 60 outside the strip are kept, because a label starting off the edge may
    // reach into it.
    if (t >= -60) {
      // The half unit centres the stroke, 1 wide, between whole coordinates.
      const double p = static_cast<float>(t + 0.5);
      if (horizontal_) {
        ticks.moveTo(p, 0);
        ticks.lineTo(p, 16);
      } else {
        ticks.moveTo(0, p);
        ticks.lineTo(16, p);
      }
      const std::string text = rulerLabel(static_cast<double>(k) * d, d);
      if (horizontal_) {
        draw_text(text, t + 2, 8);
      } else {
        // On a vertical ruler the characters are stacked upright, 9 apart: "120" at t = 40 has its
        // baselines at 49, 58 and 67.
        for (std::size_t i = 0; i < text.size(); ++i) draw_text(std::string(1, text[i]), 1, t + 9 + 9.0 * i);
      }
    }
    for (int m = 1; m <= 9; ++m) {
      const double pos = t + m * e / 10;
      if (pos < -1 || pos > length + 1) continue;
      // Minor ticks start at 16 and run inwards, 6 long for even m and 4 long for odd m, against
      // the full 16 of a major tick.
      const double inner = m % 2 ? 12 : 10;
      if (horizontal_) {
        ticks.moveTo(pos + 0.5, 16);
        ticks.lineTo(pos + 0.5, inner);
      } else {
        ticks.moveTo(16, pos + 0.5);
        ticks.lineTo(inner, pos + 0.5);
      }
    }
  }
  c->drawPath(ticks, tick);
}

// ---------------------------------------------------------------------------
// Guide ghost

NorvSkiaGhostView::NorvSkiaGhostView(double width, double height, std::shared_ptr<kb::MainQueue> queue)
    : NorvStripView(width, height, std::move(queue), 0x00000000) {}

NorvSkiaGhostView::~NorvSkiaGhostView() = default;

void NorvSkiaGhostView::showGuideKind(const std::string& kind, svgscene::Point at, const svgscene::Rect& span) {
  active_ = true;
  cross_ = false;
  // Any kind other than "h" gives a vertical line.
  horizontal_ = kind == "h";
  point_ = at;
  span_ = span;
  setNeedsRender();
}

void NorvSkiaGhostView::showCrossAt(svgscene::Point at, const svgscene::Rect& span) {
  active_ = true;
  cross_ = true;
  horizontal_ = false;
  point_ = at;
  span_ = span;
  setNeedsRender();
}

void NorvSkiaGhostView::hideGuide() {
  // Hiding an inactive guide costs no redraw.
  if (!active_) return;
  active_ = false;
  cross_ = false;
  setNeedsRender();
}

void NorvSkiaGhostView::drawGhost(gfx::Canvas* c) {
  gfx::Paint p(0xFF00D0FF);
  p.setStyle(gfx::Paint::Style::kStroke);
  p.setStrokeWidth(1);
  p.setAntiAlias(false);
  if (cross_ || horizontal_) {
    // Rounding first and then adding a half centres the line on one row: 10.5 becomes 11 and is
    // drawn at 11.5.
    const double y = round_away(point_.y) + 0.5;
    c->drawLine({span_.xmin, y}, {span_.xmax, y}, p);
    // A horizontal guide ends here; a cross goes on to draw its vertical line as well.
    if (!cross_) return;
  }
  const double x = round_away(point_.x) + 0.5;
  c->drawLine({x, span_.ymin}, {x, span_.ymax}, p);
}

}  // namespace canvas
