#pragma once
// The dialog control kit on Qt: thin widgets over the toolkit-free models
// (ui/framework/std_number_field.h, norv_slider.h, popup_items.h). They only
// translate events and show what the models hold.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include "ui/framework/norv_slider.h"
#include "ui/framework/popup_items.h"
#include "ui/framework/std_number_field.h"

namespace ui {

// A right-aligned number field. The model's `get`/`set` and range are the
// caller's; the widget supplies the platform hooks.
class NorvStdNumberField final : public QLineEdit {
  Q_OBJECT
 public:
  // Shows its own model, or `external` (a slider row's), which must
  // outlive it.
  explicit NorvStdNumberField(const QString& title, QWidget* parent = nullptr,
                              NorvStdNumberFieldModel* external = nullptr);
  ~NorvStdNumberField() override;
  NorvStdNumberFieldModel& model() { return *model_; }
  // Call once the model is set up: shows the value.
  void start();

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void showModelText();
  NorvStdNumberFieldModel own_;
  NorvStdNumberFieldModel* model_;
  kb::Subscription will_confirm_;
  bool showing_ = false;
};

// The drawn slider: track, filled part, thumb, optional ticks.
class NorvSliderWidget final : public QWidget {
  Q_OBJECT
 public:
  // Draws its own model, or `external` (a dialog slider's), which must
  // outlive it.
  explicit NorvSliderWidget(QWidget* parent = nullptr, NorvSliderModel* external = nullptr);
  NorvSliderModel& model() { return *model_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  NorvSliderModel own_;
  NorvSliderModel* model_;
};

// The blend-mode pop-up: a combo box whose list reports the item under the
// pointer while it is open (the live preview) and none when it closes.
class NorvBlendModePopup final : public QComboBox {
  Q_OBJECT
 public:
  explicit NorvBlendModePopup(QWidget* parent = nullptr);
  NorvBlendModePopupModel& model() { return model_; }
  // Shows the model's keys and selection.
  void refresh();
  void hidePopup() override;

 private:
  NorvBlendModePopupModel model_;
  std::vector<std::string> shown_keys_;
};

// The channel pop-up: a channel chosen by index, with a small colour swatch
// beside the titles it recognises ("Red", "RGB", "a"...).
class NorvChannelPopup final : public QComboBox {
  Q_OBJECT
 public:
  explicit NorvChannelPopup(QWidget* parent = nullptr);
  std::function<int()> get;
  std::function<void(int)> set;
  void setTitles(const std::vector<std::string>& titles);
  void refresh();
  // The swatch of a title, from a process-wide cache by normalised title;
  // a null icon for a title without one.
  static QIcon swatch(const std::string& title);
  static std::size_t cachedSwatchCount();
};

}  // namespace ui
