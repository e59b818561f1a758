#include "ui/palettes/view/palette_roots.h"

#include <cmath>
#include <memory>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/palettes/transparency_model.h"

namespace ui {
namespace {

QWidget* placeholder(const std::string& name) {
  auto* root = new QWidget;
  root->setObjectName(QStringLiteral("norv.palette.body.") + QString::fromStdString(name));
  auto* layout = new QVBoxLayout(root);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* label = new QLabel(QString::fromStdString(name), root);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, QColor(0xB0, 0xB0, 0xB0));
  label->setPalette(pal);
  layout->addWidget(label);
  if (name == "Tools")
    root->setFixedSize(64, 300);
  else if (name == "Control Palette")
    root->setMinimumSize(600, 32);
  else
    root->setMinimumSize(200, 160);
  return root;
}

// Opacity: a slider whose drag is one undo step, and a field.
class NorvTransparencyPaletteRoot final : public QWidget {
 public:
  NorvTransparencyPaletteRoot() {
    setObjectName(QStringLiteral("norv.palette.body.Transparency"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 10);
    auto* label = new QLabel(QStringLiteral("Opacity"), this);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("norv.transparency.opacity_slider"));
    slider_->setAccessibleName(QStringLiteral("Opacity"));
    slider_->setRange(0, 100);
    slider_->setMinimumWidth(120);
    field_ = new QSpinBox(this);
    field_->setObjectName(QStringLiteral("norv.transparency.opacity_field"));
    field_->setAccessibleName(QStringLiteral("Opacity"));
    field_->setRange(0, 100);
    field_->setSuffix(QStringLiteral("%"));
    field_->setKeyboardTracking(false);
    row->addWidget(label);
    row->addWidget(slider_, 1);
    row->addWidget(field_);
    connect(slider_, &QSlider::sliderPressed, this, [this] { model_.beginDrag(); });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
      model_.drag(slider_->value());
      model_.endDrag();
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
      if (updating_) return;
      field_->blockSignals(true);
      field_->setValue(v);
      field_->blockSignals(false);
      if (slider_->isSliderDown())
        model_.drag(v);
      else
        model_.setOpacity(v);  // a click on the groove or a key: one step
    });
    connect(field_, &QSpinBox::valueChanged, this, [this](int v) {
      if (updating_) return;
      model_.setOpacity(v);
    });
    // The selection's opacity, while nobody is changing it here.
    auto* refresh = new QTimer(this);
    refresh->setInterval(250);
    connect(refresh, &QTimer::timeout, this, [this] { sync(); });
    refresh->start();
    sync();
  }

 private:
  void sync() {
    setEnabled(model_.enabled());
    // Not while the user drags or types.
    auto* edit = field_->findChild<QLineEdit*>();
    if (slider_->isSliderDown() || (field_->hasFocus() && edit && edit->isModified())) return;
    const int v = int(std::lround(model_.opacity().value_or(100)));
    if (slider_->value() == v && field_->value() == v) return;
    updating_ = true;
    slider_->setValue(v);
    field_->setValue(v);
    updating_ = false;
  }

  NorvTransparencyModel model_;
  QSlider* slider_ = nullptr;
  QSpinBox* field_ = nullptr;
  bool updating_ = false;
};

}  // namespace

QWidget* makePaletteRoot(const std::string& name) {
  if (name == "Transparency") return new NorvTransparencyPaletteRoot;
  return placeholder(name);
}

}  // namespace ui
