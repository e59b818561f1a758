#pragma once
// The shape size dialog: the lengths (and counts) of one kind of shape,
// asked for after a click with a shape tool. OK hands the values back in
// points; Cancel, Escape or a length not above 0 cancels.
#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "docmanager/shape_dialog_model.h"

class QAbstractSpinBox;

class NorvShapeDialog final : public QDialog {
  Q_OBJECT
 public:
  using Result = std::map<std::string, double>;
  NorvShapeDialog(const std::string& kind, const QString& title, NorvSetupUnits units, QWidget* parent = nullptr);

  // Exactly one of them runs when the dialog ends.
  std::function<void(const Result&)> onOK;
  std::function<void()> onCancel;

  NorvShapeDialogModel& model() { return model_; }
  // The first length field (it takes the focus when shown).
  QAbstractSpinBox* firstField() const { return first_; }

 private:
  void finish(bool ok);
  NorvShapeDialogModel model_;
  QAbstractSpinBox* first_ = nullptr;
  bool finished_ = false;
};
