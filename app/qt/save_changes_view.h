#pragma once
// The save-changes question as a small dialog window bound to its document
// window: the question, the detail, and Don't Save (Ctrl+D), Cancel (Escape)
// and Save (Return). Closing the window counts as Cancel; only the first
// answer counts (the model keeps that mark).
#include <QDialog>

#include "app/save_changes_dialog.h"

class QPushButton;
class QLabel;

class NorvSaveChangesDialogView final : public QDialog {
  Q_OBJECT
 public:
  NorvSaveChangesDialogView(NorvSaveChangesDialogModel model, QWidget* parent);

  NorvSaveChangesDialogModel& model() { return model_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* dontSaveButton() const { return dont_save_; }
  QPushButton* cancelButton() const { return cancel_; }
  QLabel* questionLabel() const { return question_; }

  void answer(NorvSaveChangesAnswer a);

 protected:
  void reject() override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  NorvSaveChangesDialogModel model_;
  QLabel* question_;
  QPushButton* save_;
  QPushButton* dont_save_;
  QPushButton* cancel_;
};
