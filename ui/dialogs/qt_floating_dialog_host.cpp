#include "ui/dialogs/qt_floating_dialog_host.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/dialogs/form_dialog_view.h"

namespace {

// The dialog's hold on its window: the window goes when the dialog goes.
class QtDialogWindowHandle final : public docmanager::NorvFloatingDialogWindow {
 public:
  explicit QtDialogWindowHandle(NorvAuxDialogWindow* w) : window_(w) {}
  ~QtDialogWindowHandle() override {
    if (window_) window_->deleteLater();
  }
  void close() override {
    if (window_) window_->close();
  }
  void bring_to_front() override {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
  }

 private:
  QPointer<NorvAuxDialogWindow> window_;
};

}  // namespace

NorvAuxDialogWindow::NorvAuxDialogWindow(std::weak_ptr<docmanager::NorvFloatingDialog> dialog, QWidget* parentWindow)
    : QWidget(parentWindow, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      dialog_(std::move(dialog)),
      parent_window_(parentWindow) {
  setObjectName(QStringLiteral("norv.auxDialog"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto d = dialog_.lock();
  setWindowTitle(d ? QString::fromStdString(d->title) : QString());
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  if (d && d->content) {
    view_ = new NorvFormDialogView(d->content, this);
    layout->addWidget(view_);
  }
}

void NorvAuxDialogWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (auto d = dialog_.lock()) d->window_will_close();
  // The document window takes the keyboard back.
  if (parent_window_ && parent_window_->isVisible()) parent_window_->activateWindow();
}

void NorvAuxDialogWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    auto d = dialog_.lock();
    if (d && d->onCancel)
      d->onCancel();
    else
      close();
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && view_) {
    view_->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

std::shared_ptr<docmanager::NorvFloatingDialogWindow> QtFloatingDialogHost::present(
    const std::shared_ptr<docmanager::NorvFloatingDialog>& dialog) {
  auto* w = new NorvAuxDialogWindow(dialog, window_.data());
  last_ = w;
  w->adjustSize();
  // Above the document window, near its top centre.
  if (window_) {
    const QRect frame = window_->frameGeometry();
    w->move(frame.center().x() - w->width() / 2, frame.top() + 80);
  }
  w->show();
  w->raise();
  w->activateWindow();
  return std::make_shared<QtDialogWindowHandle>(w);
}
