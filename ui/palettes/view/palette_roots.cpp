#include "ui/palettes/view/palette_roots.h"

#include <cmath>
#include <memory>
#include <vector>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/palettes/toolbox_model.h"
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
  if (name == "Control Palette")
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

// One tool of the toolbox: a click chooses it, a double click opens its
// dialog.
class NorvToolButton final : public QToolButton {
 public:
  NorvToolButton(const NorvToolboxItem& item, NorvToolboxModel& model, QWidget* parent)
      : QToolButton(parent), tool_(item.tool), model_(model) {
    const QString title = QString::fromStdString(item.title);
    setObjectName(QStringLiteral("norv.tools.") + QString::fromStdString(item.tool));
    setAccessibleName(title + QStringLiteral(" Tool"));
    setToolTip(item.key ? title + QStringLiteral(" (") + QChar(item.key).toUpper() + QStringLiteral(")") : title);
    // The tool key where there is one, else the title's first letters.
    QString label;
    if (item.key) {
      label = QChar(item.key).toUpper();
    } else {
      for (const QString& word : title.split(QLatin1Char(' '), Qt::SkipEmptyParts)) label += word.front();
      if (label.size() < 2) label = title.left(2);
    }
    setText(label.left(2));
    setCheckable(true);
    setAutoRaise(true);
    setFixedSize(28, 28);
    connect(this, &QToolButton::clicked, this, [this] {
      model_.choose(tool_);
      setChecked(model_.currentTool() == tool_);
    });
  }
  const std::string& tool() const { return tool_; }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && model_.openToolDialog(tool_)) return;
    QToolButton::mouseDoubleClickEvent(e);
  }

 private:
  std::string tool_;
  NorvToolboxModel& model_;
};

// The toolbox: the vector tools two to a row, the current one marked.
class NorvToolsPaletteRoot final : public QWidget {
 public:
  NorvToolsPaletteRoot() {
    setObjectName(QStringLiteral("norv.palette.body.Tools"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    int row = 0, col = 0;
    for (const NorvToolboxItem& item : NorvToolboxModel::items()) {
      if (item.separatorBefore && col != 0) {
        ++row;
        col = 0;
      }
      auto* b = new NorvToolButton(item, model_, this);
      buttons_.push_back(b);
      grid->addWidget(b, row, col);
      if (++col == 2) {
        ++row;
        col = 0;
      }
    }
    setFixedSize(grid->sizeHint());
    // The current tool in the accent colour, readable on the dark palette.
    setStyleSheet(QStringLiteral(
        "QToolButton { color: #d8d8d8; border: none; border-radius: 3px; }"
        "QToolButton:hover { background: #4a4a4a; }"
        "QToolButton:checked { background: #2f7fd6; color: white; }"
        "QToolButton:disabled { color: #707070; }"));
    auto* refresh = new QTimer(this);
    refresh->setInterval(250);
    connect(refresh, &QTimer::timeout, this, [this] { sync(); });
    refresh->start();
    sync();
  }

 private:
  void sync() {
    setEnabled(model_.enabled());
    const std::string current = model_.currentTool();
    for (NorvToolButton* b : buttons_) b->setChecked(b->tool() == current);
  }

  NorvToolboxModel model_;
  std::vector<NorvToolButton*> buttons_;
};

}  // namespace

QWidget* makePaletteRoot(const std::string& name) {
  if (name == "Transparency") return new NorvTransparencyPaletteRoot;
  if (name == "Tools") return new NorvToolsPaletteRoot;
  return placeholder(name);
}

}  // namespace ui
