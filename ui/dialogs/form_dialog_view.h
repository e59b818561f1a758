#pragma once
// A plain form over a dialog's NorvDialogForm: one labelled control per
// field, one push button per button. Edits go to the form as they happen;
// values the model changes are shown again when it refreshes.
#include <QWidget>

#include <map>
#include <memory>
#include <string>

#include "docmanager/floating_dialog.h"

class QPushButton;

class NorvFormDialogView final : public QWidget {
  Q_OBJECT
 public:
  explicit NorvFormDialogView(std::shared_ptr<docmanager::NorvDialogForm> form, QWidget* parent = nullptr);
  ~NorvFormDialogView() override;

  // Presses the accept button (Return), when there is one.
  void accept();
  bool hasAccept() const;
  // Shows the form's current values.
  void reload();
  QWidget* control(const std::string& key) const;

 private:
  std::shared_ptr<docmanager::NorvDialogForm> form_;
  std::map<std::string, QWidget*> controls_;
  bool loading_ = false;
};
