#pragma once
// The dialog kit's composite rows on Qt: the footer (Preview, Cancel or
// Reset while Alt is held, OK), the Alt-key tracker, the preset bar and the
// standard slider row. Their state lives in the toolkit-free models.
#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "ui/framework/control_presets.h"
#include "ui/framework/dialog_footer.h"
#include "ui/framework/std_slider.h"

class QLabel;
class QLineEdit;

namespace ui {

class NorvStdNumberField;
class NorvSliderWidget;

// Whether Alt is held, kept current from the keyboard while it lives.
class NorvOptionKeyTracker final : public QObject {
  Q_OBJECT
 public:
  explicit NorvOptionKeyTracker(std::function<void(bool)> changed, QObject* parent = nullptr);
  ~NorvOptionKeyTracker() override;
  bool held() const { return held_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void update(bool held);
  std::function<void(bool)> changed_;
  bool held_ = false;
};

class NorvAdjustDialogFooter final : public QWidget {
  Q_OBJECT
 public:
  // `extra` (may be none) stands between the space and Cancel.
  NorvAdjustDialogFooter(NorvAdjustDialogFooterModel model, QWidget* extra = nullptr, QWidget* parent = nullptr);
  NorvAdjustDialogFooterModel& model() { return model_; }
  QCheckBox* previewBox() const { return preview_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* okButton() const { return ok_; }
  void setOkDisabled(bool disabled);
  void setOptionHeld(bool held);
  // Set by the dialog: the Preview switch.
  std::function<void(bool)> onPreviewChanged;

 protected:
  bool event(QEvent* e) override;

 private:
  // The window's Return runs what OK runs, nothing while OK is disabled.
  void installConfirmHook();
  NorvAdjustDialogFooterModel model_;
  QCheckBox* preview_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* ok_ = nullptr;
  NorvOptionKeyTracker* tracker_ = nullptr;
};

class NorvControlPresetBar final : public QWidget {
  Q_OBJECT
 public:
  NorvControlPresetBar(std::shared_ptr<NorvControlPresetBarModel> model, QWidget* parent = nullptr);
  NorvControlPresetBarModel& model() { return *model_; }
  QComboBox* popup() const { return popup_; }
  QToolButton* gear() const { return gear_; }
  // Reloads the pop-up's items and selection from the model.
  void reload();
  // The save pop-over's name field and buttons (tests).
  void openSave();
  QLineEdit* saveNameField() const { return save_name_; }
  QPushButton* saveButton() const { return save_ok_; }

 private:
  std::shared_ptr<NorvControlPresetBarModel> model_;
  QComboBox* popup_ = nullptr;
  QToolButton* gear_ = nullptr;
  QAction* delete_ = nullptr;
  QPointer<QWidget> save_sheet_;
  QLineEdit* save_name_ = nullptr;
  QPushButton* save_ok_ = nullptr;
  bool loading_ = false;
};

class NorvStdSliderRow final : public QWidget {
  Q_OBJECT
 public:
  NorvStdSliderRow(std::unique_ptr<NorvStdSliderRowModel> model, double labelWidth, QWidget* parent = nullptr);
  NorvStdSliderRowModel& model() { return *model_; }
  NorvStdNumberField* field() const { return field_; }
  NorvSliderWidget* slider() const { return slider_; }

 private:
  std::unique_ptr<NorvStdSliderRowModel> model_;
  NorvStdNumberField* field_ = nullptr;
  NorvSliderWidget* slider_ = nullptr;
};

// One row of a radio group: a circle (filled while selected) and the
// title, the whole row clickable; drawn in the secondary colour while
// disabled, even when selected.
class NorvStdRadioRow final : public QAbstractButton {
  Q_OBJECT
 public:
  NorvStdRadioRow(const QString& title, std::function<void()> action, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return isChecked(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void nextCheckState() override {}
};

}  // namespace ui
