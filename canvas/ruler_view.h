#pragma once
// NorvSkiaRulerView: one ruler strip of the vector canvas (the horizontal
// ruler along the top, the vertical one along the left, or the empty corner
// where they meet). Its owner tells it where world value 0 lies along its
// axis and how many view points one world unit takes; it draws ticks and
// labels into its own surface. It takes no mouse events.
#include <cstdint>
#include <memory>
#include <string>

#include "canvas/norv_skia_view.h"
#include "gfx/surface.h"
#include "gfx/typeface.h"

namespace canvas {

// The label of a ruler's world value v for a major step d: whole numbers
// for d ≥ 1, else rounded to the decimals d shows; non-zero multiples of
// 1000 other than 1000 itself in thousands ("2K", "-1K").
std::string rulerLabel(double v, double d);
// The major step for a zoom: the first of 0.1, 0.2, 0.5, ... 50000 that is
// at least 50 / zoom (major ticks at least 50 points apart).
double rulerMajorStep(double zoom);

class NorvSkiaRulerView {
 public:
  NorvSkiaRulerView(double width, double height, std::shared_ptr<kb::MainQueue> queue = nullptr);
  ~NorvSkiaRulerView();

  void setPlatform(CanvasPlatform* p) { platform_ = p; }
  bool horizontal() const { return horizontal_; }
  void setHorizontal(bool h) { horizontal_ = h; }
  bool cornerOnly() const { return cornerOnly_; }
  void setCornerOnly(bool c) { cornerOnly_ = c; }
  double base() const { return base_; }
  double zoom() const { return zoom_; }

  double backingScale() const;
  void updateDrawableSize();
  void setFrameSize(double width, double height);
  void viewDidMoveToWindow();
  void viewDidChangeBackingProperties();
  void updateWithBase(double base, double zoom);
  void setNeedsRender();
  void renderNow();
  // Ticks and labels on a canvas in view points.
  void drawTicks(gfx::Canvas* canvas);
  // Always no view: presses fall through to the owner.
  bool hitTest(double, double) const { return false; }

  const std::shared_ptr<gfx::Surface>& surface() const { return surface_; }
  std::uint64_t framesDrawn() const { return frames_; }

 private:
  CanvasPlatform* platform_ = nullptr;
  std::shared_ptr<kb::MainQueue> queue_;
  std::shared_ptr<NorvSkiaRulerView*> self_;
  double w_ = 0, h_ = 0;
  double drawableW_ = 1, drawableH_ = 1;
  gfx::TypefacePtr typeface_;
  double base_ = 0;
  double zoom_ = 1;
  bool renderScheduled_ = false;
  bool horizontal_ = false;
  bool cornerOnly_ = false;
  std::shared_ptr<gfx::Surface> surface_;
  std::uint64_t frames_ = 0;
};

// NorvSkiaGhostView: a transparent overlay showing where a guide dragged out
// of a ruler will land: one line across the span, or two crossing lines.
class NorvSkiaGhostView {
 public:
  NorvSkiaGhostView(double width, double height, std::shared_ptr<kb::MainQueue> queue = nullptr);
  ~NorvSkiaGhostView();

  void setPlatform(CanvasPlatform* p) { platform_ = p; }
  double backingScale() const;
  void updateDrawableSize();
  void setFrameSize(double width, double height);
  void viewDidMoveToWindow();
  void viewDidChangeBackingProperties();
  void showGuideKind(const std::string& kind, svgscene::Point at, const svgscene::Rect& span);
  void showCrossAt(svgscene::Point at, const svgscene::Rect& span);
  void hideGuide();
  void setNeedsRender();
  void renderNow();
  void drawGhost(gfx::Canvas* canvas);
  bool hitTest(double, double) const { return false; }

  bool active() const { return active_; }
  bool isHorizontal() const { return horizontal_; }
  bool isCross() const { return cross_; }
  bool renderScheduled() const { return renderScheduled_; }
  const std::shared_ptr<gfx::Surface>& surface() const { return surface_; }

 private:
  CanvasPlatform* platform_ = nullptr;
  std::shared_ptr<kb::MainQueue> queue_;
  std::shared_ptr<NorvSkiaGhostView*> self_;
  double w_ = 0, h_ = 0;
  double drawableW_ = 1, drawableH_ = 1;
  bool active_ = false;
  bool horizontal_ = false;
  bool cross_ = false;
  svgscene::Point point_{};
  svgscene::Rect span_{0, 0, 0, 0};  // xmin, ymin, xmax, ymax in view points
  bool renderScheduled_ = false;
  std::shared_ptr<gfx::Surface> surface_;
};

}  // namespace canvas
