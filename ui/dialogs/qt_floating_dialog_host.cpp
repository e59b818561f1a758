/*
 * Turns a dialog model into a Qt window and gives back a handle that controls how long the window
 * lives. The close, Escape and Return callbacks are wired before the window is presented. They
 * hold the model weakly and the Qt objects through QPointer, so each checks that its target still
 * exists.
 */
#include "ui/dialogs/qt_floating_dialog_host.h"

#include "ui/dialogs/form_dialog_view.h"

namespace {

// The dialog's hold on its window: the window goes when the dialog goes.
class QtDialogWindowHandle final : public docmanager::NorvFloatingDialogWindow {
 public:
  explicit QtDialogWindowHandle(ui::NorvFloatingDialog* d) : dialog_(d), window_(d->window()) {}
  ~QtDialogWindowHandle() override {
    // deleteLater puts the deletion off to the event loop, so the handle can be dropped from
    // inside one of the window's own callbacks.
    if (window_) window_->deleteLater();
  }
  void close() override {
    if (dialog_) dialog_->close();
  }
  void bring_to_front() override {
    if (dialog_) dialog_->bringToFront();
  }

 private:
  QPointer<ui::NorvFloatingDialog> dialog_;
  QPointer<ui::NorvAuxDialogWindow> window_;
};

}  // namespace

std::shared_ptr<docmanager::NorvFloatingDialogWindow> QtFloatingDialogHost::present(
    const std::shared_ptr<docmanager::NorvFloatingDialog>& dialog) {
  if (!dialog) return nullptr;
  // A strong reference here would let an open window keep its dialog alive.
  std::weak_ptr<docmanager::NorvFloatingDialog> weak = dialog;
  NorvFormDialogView* view = dialog->content ? new NorvFormDialogView(dialog->content) : nullptr;
  auto* d = new ui::NorvFloatingDialog(
      QString::fromStdString(dialog->title), dialog->resizable, dialog->undoRouter,
      [weak] {
        if (auto m = weak.lock()) m->window_will_close();
      },
      view, window_.data());
  ui::NorvAuxDialogWindow* w = d->window();
  // Escape: the dialog's cancel action, else the window closes.
  w->onCancel = [weak, self = QPointer<ui::NorvFloatingDialog>(d)] {
    auto m = weak.lock();
    if (m && m->onCancel)
      m->onCancel();
    else if (self)
      self->close();
  };
  // Return: the form's accept button, when it has one.
  if (view && view->hasAccept())
    w->onConfirm = [v = QPointer<NorvFormDialogView>(view)] {
      if (v) v->accept();
    };
  last_ = w;
  d->present();
  return std::make_shared<QtDialogWindowHandle>(d);
}
