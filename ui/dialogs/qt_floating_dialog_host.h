#pragma once
// The document's dialog windows on Qt: each dialog's form shown in a
// floating dialog (ui/framework/view/norv_floating_dialog.h): a dark tool
// window above the document window and its palettes, centred on its
// screen, its first field selected; Return presses the form's accept
// button, Escape runs the dialog's cancel action.
#include <QPointer>
#include <QWidget>

#include <memory>

#include "docmanager/floating_dialog.h"
#include "ui/framework/view/norv_floating_dialog.h"

class NorvFormDialogView;

class QtFloatingDialogHost final : public docmanager::FloatingDialogHost {
 public:
  // The dialogs stay above `documentWindow`.
  explicit QtFloatingDialogHost(QWidget* documentWindow) : window_(documentWindow) {}
  std::shared_ptr<docmanager::NorvFloatingDialogWindow> present(
      const std::shared_ptr<docmanager::NorvFloatingDialog>& dialog) override;

  // The window of the last dialog presented (tests).
  ui::NorvAuxDialogWindow* last_window() const { return last_.data(); }

 private:
  QPointer<QWidget> window_;
  QPointer<ui::NorvAuxDialogWindow> last_;
};
