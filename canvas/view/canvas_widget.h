#pragma once
// NorvCanvasWidget: the Qt face of the canvas. It owns a NorvSkiaView, shows
// the frame the view drew (its pixels wrapped without a copy, at the
// device-pixel ratio), forwards resizes, exposure and screen changes, and
// answers the view's questions about its window.
#include <QWidget>

#include <memory>

#include "canvas/norv_skia_view.h"

class QImage;

namespace canvas {

class NorvCanvasWidget final : public QWidget, public CanvasPlatform {
  Q_OBJECT
 public:
  // Without a queue the process's main queue serves (the application
  // installs a QtMainQueue as that).
  explicit NorvCanvasWidget(QWidget* parent = nullptr, std::shared_ptr<kb::MainQueue> queue = nullptr);
  ~NorvCanvasWidget() override;

  NorvSkiaView& view() { return *view_; }
  // The view for holders that keep it weakly (the document manager).
  const std::shared_ptr<NorvSkiaView>& viewPtr() const { return view_; }

  // CanvasPlatform
  bool hasWindow() const override;
  bool windowVisible() const override;
  double windowBackingScale() const override;
  void layerContentsChanged() override;

  // The presented frame as an image over the view's pixels (no copy), with
  // the layer's device-pixel ratio; null when nothing was presented.
  QImage frameImage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void watchScreen();
  std::shared_ptr<NorvSkiaView> view_;
  double lastRatio_ = 0;
  bool screenWatched_ = false;
};

}  // namespace canvas
