#pragma once
// The document's dialog windows on Qt: a non-modal tool window, transient
// for the document window (it stays above it and goes with it), titled and
// closable, of fixed size, showing the dialog's form.
#include <QPointer>
#include <QWidget>

#include <memory>

#include "docmanager/floating_dialog.h"

class NorvFormDialogView;

class NorvAuxDialogWindow final : public QWidget {
  Q_OBJECT
 public:
  NorvAuxDialogWindow(std::weak_ptr<docmanager::NorvFloatingDialog> dialog, QWidget* parentWindow);
  NorvFormDialogView* view() const { return view_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::weak_ptr<docmanager::NorvFloatingDialog> dialog_;
  NorvFormDialogView* view_ = nullptr;
  QPointer<QWidget> parent_window_;
};

class QtFloatingDialogHost final : public docmanager::FloatingDialogHost {
 public:
  // The dialogs stay above `documentWindow`.
  explicit QtFloatingDialogHost(QWidget* documentWindow) : window_(documentWindow) {}
  std::shared_ptr<docmanager::NorvFloatingDialogWindow> present(
      const std::shared_ptr<docmanager::NorvFloatingDialog>& dialog) override;

  // The window of the last dialog presented (tests).
  NorvAuxDialogWindow* last_window() const { return last_.data(); }

 private:
  QPointer<QWidget> window_;
  QPointer<NorvAuxDialogWindow> last_;
};
