#pragma once
// The progress sheet of long work: a small window-modal dialog over its
// document window with the work's title, a busy bar and a "Cancel" button.
// Cancel, Escape and closing the sheet all ask the work to stop; the sheet
// then says so and stays until the work has actually ended (its owner hides
// it), so nothing looks finished while a half result is being thrown away.
#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

class NorvProgressView final : public QDialog {
  Q_OBJECT
 public:
  NorvProgressView(const std::string& title, std::function<void()> cancel, QWidget* parent);

  QPushButton* cancelButton() const { return cancel_button_; }
  QLabel* titleLabel() const { return title_; }
  bool cancelRequested() const { return requested_; }

  // The owner ends the sheet when the work is over.
  void finish();

  static constexpr const char* kCancellingText = "Cancelling…";

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void request_cancel();

  std::function<void()> cancel_;
  QLabel* title_;
  QPushButton* cancel_button_;
  bool requested_ = false;
  bool finished_ = false;
};
