#include "canvas/view/canvas_widget.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QWindow>

namespace canvas {

NorvCanvasWidget::NorvCanvasWidget(QWidget* parent, std::shared_ptr<kb::MainQueue> queue) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  view_ = std::make_shared<NorvSkiaView>(width(), height(), std::move(queue));
  view_->setPlatform(this);
  lastRatio_ = devicePixelRatioF();
}

NorvCanvasWidget::~NorvCanvasWidget() {
  view_->setPlatform(nullptr);
  view_.reset();
}

bool NorvCanvasWidget::hasWindow() const {
  const QWidget* w = window();
  return w && w->windowHandle() != nullptr;
}

bool NorvCanvasWidget::windowVisible() const {
  const QWidget* w = window();
  return w && w->isVisible() && !w->isMinimized() && isVisible();
}

double NorvCanvasWidget::windowBackingScale() const { return devicePixelRatioF(); }

void NorvCanvasWidget::layerContentsChanged() { update(); }

QImage NorvCanvasWidget::frameImage() const {
  const CpuLayer* layer = view_->cpuLayer();
  if (!layer || !layer->contents) return QImage();
  gfx::Surface& s = *layer->contents;
  // The surface's pixels have QImage's ARGB32 premultiplied layout.
  QImage img(reinterpret_cast<const uchar*>(s.pixels()), s.width(), s.height(),
             static_cast<qsizetype>(s.rowBytes()), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(layer->contentsScale > 0 ? layer->contentsScale : 1);
  return img;
}

void NorvCanvasWidget::paintEvent(QPaintEvent*) {
  if (devicePixelRatioF() != lastRatio_) {
    lastRatio_ = devicePixelRatioF();
    view_->viewDidChangeBackingProperties();
  }
  QPainter p(this);
  const QImage img = frameImage();
  if (img.isNull()) {
    p.fillRect(rect(), Qt::white);
    return;
  }
  p.drawImage(QPointF(0, 0), img);
}

void NorvCanvasWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view_->setFrameSize(event->size().width(), event->size().height());
}

void NorvCanvasWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  watchScreen();
  view_->viewDidMoveToWindow();
  view_->norvCanvasMayBeStale();
}

void NorvCanvasWidget::hideEvent(QHideEvent* event) { QWidget::hideEvent(event); }

bool NorvCanvasWidget::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ScreenChangeInternal:
    case QEvent::WindowStateChange:
      if (devicePixelRatioF() != lastRatio_) {
        lastRatio_ = devicePixelRatioF();
        view_->viewDidChangeBackingProperties();
      }
      view_->norvCanvasMayBeStale();
      break;
    case QEvent::WindowActivate: view_->norvCanvasMayBeStale(); break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange: view_->viewDidChangeEffectiveAppearance(); break;
    default: break;
  }
  return QWidget::event(event);
}

void NorvCanvasWidget::watchScreen() {
  if (screenWatched_) return;
  QWindow* handle = window() ? window()->windowHandle() : nullptr;
  if (!handle) return;
  screenWatched_ = true;
  connect(handle, &QWindow::screenChanged, this, [this] {
    lastRatio_ = devicePixelRatioF();
    view_->viewDidChangeBackingProperties();
  });
}

}  // namespace canvas
