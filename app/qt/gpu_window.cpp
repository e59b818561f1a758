/*
 * Puts a second canvas on a drawing into its own top-level window and gives the document manager a
 * handle on it. NorvGPUWindow builds the rulers, canvas and label, then hands itself as a port to
 * its controller, which is bound to the manager through subscriptions kept in watches_.
 * NorvGPUCanvasWindowHost forwards the manager's requests to that controller and passes the
 * controller's closing notice on. Closing leaves the widget alive; destroying the host is what
 * schedules its deletion.
 */
#include "app/qt/gpu_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/qt/qt_menus.h"
#include "app/qt/window_chrome.h"
#include "app/window/gpu_window_binding.h"
#include "canvas/view/canvas_widget.h"
#include "canvas/norv_skia_view.h"

NorvGPUWindow::NorvGPUWindow(docmanager::NorvDocManager& manager, const std::string& display_name,
                             std::optional<std::string> document_dir, std::shared_ptr<kb::MainQueue> queue)
    : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("norv.gpuwindow"));
  // A closed window is only hidden, so the controller and the host can still reach it until the
  // host deletes it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(static_cast<int>(NorvGPUWindowController::kWidth), static_cast<int>(NorvGPUWindowController::kHeight));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  rulers_ = new NorvRulerContainerWidget(this, queue);
  column->addWidget(rulers_);
  label_ = new QLabel(rulers_);
  label_->setObjectName(QStringLiteral("norv.gpuwindow.unrendered"));
  QFont f = label_->font();
  f.setPointSizeF(10);
  label_->setFont(f);
  label_->setAutoFillBackground(true);
  QPalette pal = label_->palette();
  pal.setColor(QPalette::Window, QColor(236, 236, 236, 184));
  pal.setColor(QPalette::WindowText, QColor(0x55, 0x55, 0x55));
  label_->setPalette(pal);
  label_->hide();

  controller_ = std::make_unique<NorvGPUWindowController>(rulers_->model(), queue);
  controller_->setWindow(this);
  controller_->displayName = display_name;
  rulers_->canvasWidget()->view().setupRenderBackend();
  watches_ = norv_bind_gpu_window(*controller_, manager, std::move(document_dir));
  // Only the action's name is passed on; the signal's other two strings are dropped.
  connect(rulers_->canvasWidget(), &canvas::NorvCanvasWidget::actionRequested, this,
          [this](const QString& action, const QString&, const QString&) { Q_EMIT actionRequested(action); });
}

NorvGPUWindow::~NorvGPUWindow() {
  // The subscriptions were bound to the controller, so they go before it. The controller goes
  // while rulers_, whose model it was built on, still exists: the QWidget base deletes the child
  // widgets only after this body.
  watches_.clear();
  controller_.reset();
}

void NorvGPUWindow::installMenus(NorvQtMenus& menus, std::unique_ptr<NorvMenuRouter> router) {
  // The menu bar is installed once; on a second call the router passed in is simply destroyed. The
  // first router moves into the member before install() receives its raw pointer.
  if (menu_bar_) return;
  router_ = std::move(router);
  menu_bar_ = new QMenuBar(this);
  menu_bar_->setObjectName(QStringLiteral("norv.gpuwindow.menubar"));
  layout()->setMenuBar(menu_bar_);
  menus.install(menu_bar_, this, router_.get());
}

void NorvGPUWindow::setFrameTopLeft(double x, double y) {
  // Beside a screen-wide document window there is no room: the window stays
  // on the screen, over the document window's right side.
  QPoint at(static_cast<int>(x), static_cast<int>(y));
  // A point off every screen falls back to the primary screen; with no screen at all the position
  // is used unclamped.
  if (QScreen* s = QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at) : QGuiApplication::primaryScreen()) {
    const QRect room = s->availableGeometry();
    // QRect::right() is the last pixel inside, hence the + 1: on a screen spanning 0 to 1919, an
    // 800-wide window gets x at most 1920 - 800 = 1120. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp forbids, so a window wider than the screen
    // sits at its left edge.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - frameGeometry().width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - frameGeometry().height())));
  }
  move(at);
}

void NorvGPUWindow::showAndFocus() {
  show();
  raise();
  activateWindow();
  rulers_->canvasWidget()->setFocus(Qt::OtherFocusReason);
}

void NorvGPUWindow::setTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void NorvGPUWindow::setLabel(const std::string& text, bool hidden) {
  label_->setText(QString::fromStdString(text));
  // The label must take its new size before it is placed, as its height enters the position: with
  // rulers 600 high and a label of 16, y is 576 and the label ends at 592.
  label_->adjustSize();
  // 20 points from the leading edge, 8 above the bottom.
  label_->move(20, rulers_->height() - 8 - label_->height());
  label_->setVisible(!hidden);
  label_->raise();
}

void NorvGPUWindow::closeEvent(QCloseEvent* e) {
  controller_->windowWillClose();
  QWidget::closeEvent(e);
}

// ---------------------------------------------------------------------------
// NorvGPUCanvasWindowHost
// ---------------------------------------------------------------------------

NorvGPUCanvasWindowHost::NorvGPUCanvasWindowHost(NorvGPUWindow* window,
                                                 std::function<std::optional<NorvWindowFrame>()> documentFrame)
    : window_(window), documentFrame_(std::move(documentFrame)) {
  // The callback captures this host, so the destructor has to clear it. onWindowClosed is looked
  // up when the window closes, so it may be set after construction.
  window_->controller().onWindowClosed = [this] {
    if (onWindowClosed) onWindowClosed();
  };
}

NorvGPUCanvasWindowHost::~NorvGPUCanvasWindowHost() {
  // window_ is a QPointer and turns null if the widget was deleted elsewhere; then nothing is left
  // to detach or delete.
  if (!window_) return;
  window_->controller().onWindowClosed = nullptr;
  // A manager outliving the application (released at process exit) must
  // not post events: without an application that waits on a lock forever.
  if (QCoreApplication::instance() == nullptr) return;
  // It may be closing from inside its own event: it goes on a later turn.
  window_->hide();
  window_->deleteLater();
}

canvas::NorvSkiaView& NorvGPUCanvasWindowHost::skiaView() { return window_->controller().skiaView(); }

bool NorvGPUCanvasWindowHost::isVisible() const { return window_ && window_->isVisible(); }

void NorvGPUCanvasWindowHost::showBesideDocument() {
  if (window_) window_->controller().showBeside(documentFrame_ ? documentFrame_() : std::nullopt);
}

bool NorvGPUCanvasWindowHost::setRulersVisible(bool visible) {
  if (!window_) return false;
  NorvGPURulerContainerView& box = window_->controller().rulerContainer();
  // True means the visibility really changed; a missing window or a repeated request gives false.
  if (box.rulersVisible() == visible) return false;
  box.setRulersVisible(visible);
  return true;
}
