/*
 * Builds the widget that fills each palette. makePaletteRoot() looks a palette's name up in a
 * table generated from palette_rows.h and calls the builder found there, or makes a centred name
 * label when nothing matches. The Transparency and Tools bodies each own a model: Qt signals push
 * the user's input into it, and a 250 ms timer runs sync() to pull the document's state back into
 * the widgets. That polling is how changes made elsewhere show up here, so sync() must not itself
 * look like user input.
 */
#include "ui/palettes/view/palette_roots.h"

#include <cmath>
#include <memory>
#include <vector>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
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
    // Typed digits are held back until Enter or loss of focus, so typing 45 makes one undo step
    // for 45 and not an earlier one for 4.
    field_->setKeyboardTracking(false);
    row->addWidget(label);
    row->addWidget(slider_, 1);
    row->addWidget(field_);
    connect(slider_, &QSlider::sliderPressed, this, [this] { model_.beginDrag(); });
    // The final value goes in before endDrag(), so it still belongs to the drag's single undo
    // step.
    connect(slider_, &QSlider::sliderReleased, this, [this] {
      model_.drag(slider_->value());
      model_.endDrag();
    });
    // The field is updated with its signals blocked. Otherwise its own handler would call
    // setOpacity() for every slider movement and break the drag into many undo steps.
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
    // The slider is not moved here; a later sync() brings it into line with the model.
    connect(field_, &QSpinBox::valueChanged, this, [this](int v) {
      if (updating_) return;
      model_.setOpacity(v);
    });
    // The selection's opacity, while nobody is changing it here.
    auto* refresh = new QTimer(this);
    refresh->setInterval(250);
    connect(refresh, &QTimer::timeout, this, [this] { sync(); });
    refresh->start();
    // Fills in the state at once instead of leaving the defaults up until the first tick.
    sync();
  }

 private:
  void sync() {
    setEnabled(model_.enabled());
    // Not while the user drags or types.
    auto* edit = field_->findChild<QLineEdit*>();
    // A tick during a drag would pull the handle away, and one during typing would overwrite a
    // half-entered number. Focus alone does not hold the refresh off, so an untouched field still
    // follows the selection.
    if (slider_->isSliderDown() || (field_->hasFocus() && edit && edit->isModified())) return;
    // The widgets hold whole percents, so 49.6 shows as 50. A selection with differing opacities
    // has no value and shows as 100.
    const int v = int(std::lround(model_.opacity().value_or(100)));
    // Both are compared because an entry in the field leaves the slider behind.
    if (slider_->value() == v && field_->value() == v) return;
    // setValue() emits valueChanged before it returns. Without this flag the handlers would write
    // the rounded value back, turning a mere refresh of 49.6 into an edit to 50.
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
      // Initials give "DS" for "Direct Selection". A single word yields one letter, so "Pen" falls
      // back to "Pe", and the cut to two below turns "AAP" into "AA". Skipping empty parts keeps
      // front() valid when the title has double spaces.
      for (const QString& word : title.split(QLatin1Char(' '), Qt::SkipEmptyParts)) label += word.front();
      if (label.size() < 2) label = title.left(2);
    }
    setText(label.left(2));
    setCheckable(true);
    setAutoRaise(true);
    setFixedSize(28, 28);
    // Qt has already toggled the check mark when clicked arrives, so clicking the current tool
    // again would clear it. Asking the model restores the mark; the previous tool's button loses
    // its own at the next sync().
    connect(this, &QToolButton::clicked, this, [this] {
      model_.choose(tool_);
      setChecked(model_.currentTool() == tool_);
    });
  }
  const std::string& tool() const { return tool_; }

 protected:
  // The first click of the pair has already chosen the tool. When no dialog opens, the base
  // handler treats the event as an ordinary press, so fast repeated clicks still count.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && model_.openToolDialog(tool_)) return;
    QToolButton::mouseDoubleClickEvent(e);
  }

 private:
  std::string tool_;
  // Borrowed from the palette root. The root's members are destroyed before its child widgets, so
  // a destructor here must not use the model.
  NorvToolboxModel& model_;
};

// A fill or stroke proxy: the selection's paint as a swatch (a red slash for
// none, a grey for a gradient or pattern); a click opens the colour window.
class NorvPaintProxy final : public QToolButton {
 public:
  NorvPaintProxy(bool stroke, NorvToolboxModel& model, QWidget* parent)
      : QToolButton(parent), stroke_(stroke), model_(model) {
    const QString title = stroke ? QStringLiteral("Stroke") : QStringLiteral("Fill");
    setObjectName(QStringLiteral("norv.tools.") + title.toLower());
    setAccessibleName(title);
    setToolTip(title);
    setFixedSize(28, 28);
    connect(this, &QToolButton::clicked, this, [this] { model_.pickPaint(stroke_); });
  }
  // Called on every timer tick, so it repaints only when the paint text has changed.
  void sync() {
    const std::string paint = model_.paint(stroke_);
    if (paint == shown_) return;
    shown_ = paint;
    setAccessibleDescription(QString::fromStdString(paint));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect r = rect().adjusted(4, 4, -4, -4);
    // Text that is not a colour Qt can parse gives an invalid QColor, which selects the grey
    // swatch below.
    const QColor c(QString::fromStdString(shown_));
    if (shown_ == "none" || shown_.empty()) {
      p.fillRect(r, Qt::white);
      p.setPen(QPen(QColor(0xd0, 0x20, 0x20), 2));
      p.drawLine(r.bottomLeft(), r.topRight());
    } else if (c.isValid()) {
      p.fillRect(r, c);
    } else {
      p.fillRect(r, QColor(0x90, 0x90, 0x90));
    }
    // The 28 pixel button leaves a 20 pixel swatch, and taking 6 from each side clears an 8 pixel
    // middle. This comes after the fill and the slash so that it covers the centre of both.
    if (stroke_) {
      // A stroke proxy is a frame: its middle shows the palette behind it.
      p.fillRect(r.adjusted(6, 6, -6, -6), palette().window());
    }
    p.setPen(QPen(isEnabled() ? QColor(0xd8, 0xd8, 0xd8) : QColor(0x70, 0x70, 0x70), 1));
    p.drawRect(r);
  }

 private:
  bool stroke_;
  NorvToolboxModel& model_;
  // Differs from both an empty text and "none", so the first sync() records either of them and
  // sets the description.
  std::string shown_ = "?";
};

// The toolbox: the vector tools two to a row, the current one marked; the
// fill and stroke proxies below them.
class NorvToolsPaletteRoot final : public QWidget {
 public:
  NorvToolsPaletteRoot() {
    setObjectName(QStringLiteral("norv.palette.body.Tools"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    int row = 0, col = 0;
    for (const NorvToolboxItem& item : NorvToolboxModel::items()) {
      // A separator starts a new row only when the current one is half full; otherwise it would
      // leave an empty row. With a separator before D, the tools A, B, C, D land at (0,0), (0,1),
      // (1,0) and (2,0).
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
    // Closes a half-filled row, or the fill proxy would share a cell with the last tool.
    if (col != 0) ++row;
    fill_ = new NorvPaintProxy(false, model_, this);
    stroke_ = new NorvPaintProxy(true, model_, this);
    grid->addWidget(fill_, row, 0);
    grid->addWidget(stroke_, row, 1);
    // Must follow the last addWidget(), since the hint covers only what the grid holds. The width
    // comes to 4 + 28 + 2 + 28 + 4 = 66.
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
  // setChecked() does not emit clicked, so marking the current tool here does not choose it again.
  // The buttons are in no exclusive group; this loop is what unmarks the others.
  void sync() {
    setEnabled(model_.enabled());
    const std::string current = model_.currentTool();
    for (NorvToolButton* b : buttons_) b->setChecked(b->tool() == current);
    fill_->sync();
    stroke_->sync();
  }

  NorvToolboxModel model_;
  std::vector<NorvToolButton*> buttons_;
  NorvPaintProxy* fill_ = nullptr;
  NorvPaintProxy* stroke_ = nullptr;
};

}  // namespace

// The roots the palette table's rows name.
QWidget* placeholderRoot(const std::string& name) { return placeholder(name); }
QWidget* transparencyRoot(const std::string&) { return new NorvTransparencyPaletteRoot; }
QWidget* toolsRoot(const std::string&) { return new NorvToolsPaletteRoot; }

// The header declares a function for each row's root column from the same list, so a row with a
// new root also needs that function defined or the program will not link. The first row with an
// equal name wins.
QWidget* makePaletteRoot(const std::string& name) {
  using Root = QWidget* (*)(const std::string&);
  struct Entry {
    std::string_view name;
    Root root;
  };
  static constexpr Entry kRoots[] = {
#define NORV_PALETTE(name, slot, title, action, key, mods, toggle, dock, grip, chrome, anchor, column, restore, \
                     shown, root)                                                                               \
  {name, &root},
#include "docmanager/palette_rows.h"
#undef NORV_PALETTE
  };
  for (const Entry& e : kRoots)
    if (e.name == name) return e.root(name);
  return placeholder(name);
}

}  // namespace ui
