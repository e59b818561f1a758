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

// What the ruler strips and the guide ghost share: a frame in view points, a
// drawable at the backing scale, and renders coalesced into one main-queue
// turn. Neither takes mouse events: presses fall through to the owner.
class NorvStripView {
 public:
  virtual ~NorvStripView();
  NorvStripView(const NorvStripView&) = delete;
  NorvStripView& operator=(const NorvStripView&) = delete;

  void setPlatform(CanvasPlatform* p) { platform_ = p; }
  double backingScale() const;
  void updateDrawableSize();
  void setFrameSize(double width, double height);
  void viewDidMoveToWindow();
  void viewDidChangeBackingProperties();
  void setNeedsRender();
  void renderNow();
  bool hitTest(double, double) const { return false; }

  double frameWidth() const { return w_; }
  double frameHeight() const { return h_; }
  bool renderScheduled() const { return renderScheduled_; }
  const std::shared_ptr<gfx::Surface>& surface() const { return surface_; }

 protected:
  NorvStripView(double width, double height, std::shared_ptr<kb::MainQueue> queue, gfx::Color background);
  // Whether the content draws this frame; otherwise only the background.
  virtual bool drawsContent() const = 0;
  // The content on a canvas in view points.
  virtual void drawContent(gfx::Canvas* canvas) = 0;
  virtual void frameDrawn() {}

 private:
  CanvasPlatform* platform_ = nullptr;
  std::shared_ptr<kb::MainQueue> queue_;
  std::shared_ptr<NorvStripView*> self_;
  double w_ = 0, h_ = 0;
  double drawableW_ = 1, drawableH_ = 1;
  gfx::Color background_;
  bool renderScheduled_ = false;
  std::shared_ptr<gfx::Surface> surface_;
};

class NorvSkiaRulerView : public NorvStripView {
 public:
  NorvSkiaRulerView(double width, double height, std::shared_ptr<kb::MainQueue> queue = nullptr);
  ~NorvSkiaRulerView() override;

  bool horizontal() const { return horizontal_; }
  void setHorizontal(bool h) { horizontal_ = h; }
  bool cornerOnly() const { return cornerOnly_; }
  void setCornerOnly(bool c) { cornerOnly_ = c; }
  double base() const { return base_; }
  double zoom() const { return zoom_; }

  void updateWithBase(double base, double zoom);
  // Ticks and labels on a canvas in view points.
  void drawTicks(gfx::Canvas* canvas);

  std::uint64_t framesDrawn() const { return frames_; }

 protected:
  bool drawsContent() const override { return !cornerOnly_; }
  void drawContent(gfx::Canvas* canvas) override { drawTicks(canvas); }
  void frameDrawn() override { ++frames_; }

 private:
  gfx::TypefacePtr typeface_;
  double base_ = 0;
  double zoom_ = 1;
  bool horizontal_ = false;
  bool cornerOnly_ = false;
  std::uint64_t frames_ = 0;
};

// NorvSkiaGhostView: a transparent overlay showing where a guide dragged out
// of a ruler will land: one line across the span, or two crossing lines.
class NorvSkiaGhostView : public NorvStripView {
 public:
  NorvSkiaGhostView(double width, double height, std::shared_ptr<kb::MainQueue> queue = nullptr);
  ~NorvSkiaGhostView() override;

  void showGuideKind(const std::string& kind, svgscene::Point at, const svgscene::Rect& span);
  void showCrossAt(svgscene::Point at, const svgscene::Rect& span);
  void hideGuide();
  void drawGhost(gfx::Canvas* canvas);

  bool active() const { return active_; }
  bool isHorizontal() const { return horizontal_; }
  bool isCross() const { return cross_; }

 protected:
  bool drawsContent() const override { return active_; }
  void drawContent(gfx::Canvas* canvas) override { drawGhost(canvas); }

 private:
  bool active_ = false;
  bool horizontal_ = false;
  bool cross_ = false;
  svgscene::Point point_{};
  svgscene::Rect span_{0, 0, 0, 0};  // xmin, ymin, xmax, ymax in view points
};

}  // namespace canvas
