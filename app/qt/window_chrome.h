#pragma once
// The document window's chrome widgets: the tab strip under the menu bar,
// the ruler container around the canvas, the scrollbars and the status row
// with its zoom field and status-mode menu. Each draws what a toolkit-free
// model says (custom controls through gfx) and passes events back to it.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/window/chrome_controls.h"
#include "app/window/chrome_drawing.h"
#include "app/window/float_buttons.h"
#include "app/window/ruler_container.h"
#include "app/window/tab_bar_controller.h"
#include "util/subscription.h"

class QLineEdit;
class QTimer;
class QToolButton;

namespace canvas {
class NorvCanvasWidget;
}

// Shows a gfx surface in a widget (no copy; the surface must outlive it).
QImage norv_surface_image(gfx::Surface& surface, double scale);

// The canvas with its rulers, corner square and guide ghost.
class NorvRulerContainerWidget final : public QWidget {
  Q_OBJECT
 public:
  explicit NorvRulerContainerWidget(QWidget* parent = nullptr, std::shared_ptr<kb::MainQueue> queue = nullptr);
  ~NorvRulerContainerWidget() override;

  NorvGPURulerContainerView& model() { return *model_; }
  canvas::NorvCanvasWidget* canvasWidget() const { return canvas_; }

 Q_SIGNALS:
  // The canvas and rulers were placed again (size or rulers changed).
  void partsPlaced();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  class StripHost;
  class Ghost;
  void placeParts();
  void endEscapeWatch();

  canvas::NorvCanvasWidget* canvas_ = nullptr;
  Ghost* ghost_ = nullptr;
  std::unique_ptr<StripHost> host_, ghostHost_;
  std::unique_ptr<NorvGPURulerContainerView> model_;
  bool watchingEscape_ = false;
};

// The document tab strip of one window.
class NorvTabBarWidget final : public QWidget {
  Q_OBJECT
 public:
  explicit NorvTabBarWidget(QWidget* parent = nullptr);
  ~NorvTabBarWidget() override;
  NorvTabStrip& strip() { return *strip_; }
  // The titles shown, in order (what assistive technology reads too).
  QStringList tabTitles() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void stripChanged();
  NorvTabFonts fonts_;
  std::unique_ptr<NorvTabStrip> strip_;
  std::unique_ptr<gfx::Surface> surface_;
  QTimer* settle_ = nullptr;
};

// One chrome scrollbar over the window's chrome state.
class NorvScrollbarWidget final : public QWidget {
  Q_OBJECT
 public:
  NorvScrollbarWidget(bool vertical, NorvChromeState& state, std::shared_ptr<kb::MainQueue> queue,
                      QWidget* parent = nullptr);
  ~NorvScrollbarWidget() override;
  NorvScrollbar& controller() { return bar_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  double along(const QPointF& p) const;
  double trackLength() const;
  bool vertical_;
  NorvChromeState& state_;
  NorvScrollbar bar_;
  kb::Subscription watch_;
  std::unique_ptr<gfx::Surface> surface_;
  std::optional<double> pressAlong_;
  double knobLengthAtPress_ = 0;
};

// The status row: zoom field and presets, status-mode menu, horizontal
// scrollbar, and the corner square under the vertical scrollbar.
class NorvStatusRowWidget final : public QWidget {
  Q_OBJECT
 public:
  NorvStatusRowWidget(NorvChromeState& state, std::function<NorvStatusInputs()> source,
                      std::shared_ptr<kb::MainQueue> queue, QWidget* parent = nullptr);
  ~NorvStatusRowWidget() override;
  QLineEdit* zoomField() const { return field_; }
  QToolButton* statusButton() const { return status_; }
  NorvScrollbarWidget* scrollbar() const { return hbar_; }
  NorvStatusMode statusMode() const { return mode_; }
  void setStatusMode(NorvStatusMode mode);
  // Recomputes the status text (the models changed).
  void refreshStatus();

 private:
  std::function<NorvStatusInputs()> source_;
  NorvZoomControl zoom_;
  QLineEdit* field_ = nullptr;
  QToolButton* presets_ = nullptr;
  QToolButton* status_ = nullptr;
  NorvScrollbarWidget* hbar_ = nullptr;
  NorvStatusMode mode_ = NorvStatusMode::current_tool;
  kb::Subscription zoomWatch_;
};

// One of the two round buttons over the work area's lower-left corner.
class NorvFloatButtonWidget final : public QWidget {
  Q_OBJECT
 public:
  // `feedback`: the Feedback button (takes drops); else the AI console's.
  NorvFloatButtonWidget(bool feedback, NorvFloatButtons& model, QWidget* parent = nullptr);
  ~NorvFloatButtonWidget() override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  bool feedback_;
  NorvFloatButtons& model_;
  std::unique_ptr<gfx::Surface> surface_;
};
