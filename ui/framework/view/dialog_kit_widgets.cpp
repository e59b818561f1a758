/*
 * Builds the rows that adjustment dialogs are assembled from and wires their controls to the
 * models behind them. A click or choice calls the model, and the widget then rereads what may have
 * changed, such as the Cancel title or the preset list. The footer also reaches outside itself: it
 * hands its confirm action to the dialog window it sits in, and its tracker watches the keyboard
 * of the whole application. Construction order matters, because some helpers call back or read
 * their model at once.
 */
#include "ui/framework/view/dialog_kit_widgets.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/framework/view/dialog_controls.h"
#include "ui/framework/view/norv_floating_dialog.h"
#include "ui/framework/view/accessible_roles.h"

namespace ui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QString trimmedName(const QString& s) { return s.trimmed(); }

}  // namespace

// ---------------------------------------------------------------------------
// Alt tracker
// ---------------------------------------------------------------------------

NorvOptionKeyTracker::NorvOptionKeyTracker(std::function<void(bool)> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
  // Alt may already be down when the tracker is made, so the state is asked for here. The callback
  // then runs once from inside the constructor, whatever the state, and its target must be ready
  // by then.
  held_ = QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
  if (changed_) changed_(held_);
  // A filter on the application sees keys sent to widgets in all of its windows, wherever the
  // focus is.
  qApp->installEventFilter(this);
}

NorvOptionKeyTracker::~NorvOptionKeyTracker() { qApp->removeEventFilter(this); }

void NorvOptionKeyTracker::update(bool held) {
  // One key press can pass through the filter several times, as it travels from a widget to its
  // parents; the callback runs for real changes alone.
  if (held == held_) return;
  held_ = held;
  if (changed_) changed_(held);
}

bool NorvOptionKeyTracker::eventFilter(QObject* o, QEvent* e) {
  // Key events also go to the native window object before they reach a widget; those are skipped.
  if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && o->isWidgetType()) {
    auto* k = static_cast<QKeyEvent*>(e);
    // The Alt key's own event reports the state before it; others after.
    if (k->key() == Qt::Key_Alt)
      update(e->type() == QEvent::KeyPress);
    else
      update(k->modifiers() & Qt::AltModifier);
  }
  // The tracker only watches: the event goes on to its receiver.
  return false;
}

// ---------------------------------------------------------------------------
// Footer
// ---------------------------------------------------------------------------

NorvAdjustDialogFooter::NorvAdjustDialogFooter(NorvAdjustDialogFooterModel model, QWidget* extra, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  setObjectName(QStringLiteral("norv.dialog.footer"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  if (model_.hasPreview) {
    preview_ = new QCheckBox(QStringLiteral("Preview"), this);
    preview_->setObjectName(QStringLiteral("norv.dialog.preview"));
    // `toggled` also fires when code changes the box, so a dialog that sets it hears its own
    // change through `onPreviewChanged`.
    connect(preview_, &QCheckBox::toggled, this, [this](bool on) {
      if (onPreviewChanged) onPreviewChanged(on);
    });
    row->addWidget(preview_);
  }
  row->addSpacing(16);
  row->addStretch(1);
  if (extra) row->addWidget(extra);
  cancel_ = new QPushButton(qs(model_.cancelTitle()), this);
  cancel_->setObjectName(QStringLiteral("norv.dialog.button.cancel"));
  cancel_->setMinimumWidth(68);
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, [this] { model_.cancelOrReset(); });
  row->addWidget(cancel_);
  ok_ = new QPushButton(qs(model_.okTitle), this);
  ok_->setObjectName(QStringLiteral("norv.dialog.button.ok"));
  ok_->setMinimumWidth(68);
  ok_->setDefault(true);
  ok_->setEnabled(!model_.okDisabled);
  connect(ok_, &QPushButton::clicked, this, [this] { model_.confirmAction(); });
  row->addWidget(ok_);
  // The row never gets narrower than its content, in either Cancel form.
  setMinimumWidth(sizeHint().width());
  // Made last, because its constructor calls `setOptionHeld` at once and that needs the Cancel
  // button and the finished row.
  tracker_ = new NorvOptionKeyTracker([this](bool held) { setOptionHeld(held); }, this);
}

void NorvAdjustDialogFooter::setOptionHeld(bool held) {
  model_.optionHeld = held;
  if (!cancel_) return;
  cancel_->setText(qs(model_.cancelTitle()));
  // The minimum width grows and never shrinks here. If one Cancel form needs 300 and the other
  // 290, it stays at 300, so pressing Alt does not make the footer jump back and forth.
  setMinimumWidth(std::max(minimumWidth(), sizeHint().width()));
}

// Keeps three places in step: the model, the button and the window's confirm hook. Setting the
// model's flag alone would leave the button and the hook as they were.
void NorvAdjustDialogFooter::setOkDisabled(bool disabled) {
  model_.okDisabled = disabled;
  ok_->setEnabled(!disabled);
  installConfirmHook();
}

// Copies the model's present action into the window, so it must run again when that action
// changes. Outside a dialog window it does nothing.
void NorvAdjustDialogFooter::installConfirmHook() {
  if (auto* w = qobject_cast<NorvAuxDialogWindow*>(window())) w->onConfirm = model_.confirmHookAction();
}

// Two events are needed: ParentChange tells of a move of the footer itself, while Show catches the
// case where a container holding it was put into the dialog.
bool NorvAdjustDialogFooter::event(QEvent* e) {
  // Arriving in a dialog window sets its confirm action; leaving does not
  // clear it.
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) installConfirmHook();
  return QWidget::event(e);
}

// ---------------------------------------------------------------------------
// Preset bar
// ---------------------------------------------------------------------------

NorvControlPresetBar::NorvControlPresetBar(std::shared_ptr<NorvControlPresetBarModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  setObjectName(QStringLiteral("norv.dialog.presets"));
  const bool dark = model_->variant == NorvPresetBarVariant::dark;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(int(model_->spacing()));
  auto* label = new QLabel(QStringLiteral("Preset:"), this);
  row->addWidget(label);
  popup_ = new NorvLabelledComboBox(this);
  popup_->setObjectName(QStringLiteral("norv.dialog.presets.popup"));
  popup_->setAccessibleName(QStringLiteral("Preset"));
  popup_->setFixedWidth(int(model_->popupWidth()));
  // The row's data is the preset's tag, which is what the model selects by; the title is for
  // display.
  connect(popup_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (loading_ || i < 0) return;
    model_->select(popup_->itemData(i).toString().toStdString());
  });
  row->addWidget(popup_);
  gear_ = new QToolButton(this);
  gear_->setObjectName(QStringLiteral("norv.dialog.presets.gear"));
  gear_->setText(QStringLiteral("\u2699"));
  gear_->setAccessibleName(QStringLiteral("Preset actions"));
  gear_->setPopupMode(QToolButton::InstantPopup);
  gear_->setAutoRaise(true);
  auto* menu = new QMenu(gear_);
  menu->addAction(QStringLiteral("Save Preset..."), this, [this] { openSave(); });
  delete_ = menu->addAction(QStringLiteral("Delete Preset"), this, [this] {
    model_->deletePreset();
    reload();
  });
  menu->addSeparator();
  menu->addAction(QStringLiteral("Set as Default"), this, [this] { model_->setAsDefault(); });
  menu->addAction(QStringLiteral("Reset to Default"), this, [this] {
    model_->resetToDefault();
    reload();
  });
  // Whether a preset can be deleted is asked each time the menu opens, so no other code has to
  // keep the action up to date.
  connect(menu, &QMenu::aboutToShow, this, [this] { delete_->setEnabled(model_->deleteEnabled()); });
  gear_->setMenu(menu);
  row->addWidget(gear_);
  if (!dark) row->addStretch(1);
  // The model is told first, so that the list is filled from its state after `shown()`.
  model_->shown();
  reload();
}

void NorvControlPresetBar::reload() {
  // Clearing, adding the first row and setting the index all emit `currentIndexChanged`. Without
  // this flag the handler would take them for choices and change the model's selection during the
  // reload.
  loading_ = true;
  popup_->clear();
  int selected = 0;
  for (const NorvControlPresetBarModel::Item& item : model_->items()) {
    if (item.divider) {
      popup_->insertSeparator(popup_->count());
      continue;
    }
    // Read before the row is added, when `count()` is the index it will get. Dividers are rows
    // too: with "Default", a divider, "A" and "B", the index of "B" is 3. A selection that matches
    // no item falls back to row 0.
    if (item.tag == model_->selection()) selected = popup_->count();
    popup_->addItem(qs(item.title), qs(item.tag));
  }
  popup_->setCurrentIndex(selected);
  loading_ = false;
}

void NorvControlPresetBar::openSave() {
  model_->beginSave();
  // A closed sheet is merely hidden, so the previous one is still there and is removed now.
  // `save_name_` and `save_ok_` point into the newest sheet.
  if (save_sheet_) save_sheet_->deleteLater();
  auto* sheet = new QWidget(this, Qt::Popup);
  save_sheet_ = sheet;
  // The sheet is a window of its own, and Qt does not pass a parent's palette on to windows.
  NorvAuxDialogWindow::applyDarkAppearance(sheet);
  sheet->setMinimumWidth(260);
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);
  auto* head = new QLabel(QStringLiteral("Save Preset"), sheet);
  QFont bold = head->font();
  bold.setBold(true);
  head->setFont(bold);
  column->addWidget(head);
  column->addWidget(new QLabel(QStringLiteral("Enter a name for the current settings."), sheet));
  save_name_ = new QLineEdit(sheet);
  save_name_->setPlaceholderText(QStringLiteral("Preset name"));
  save_name_->setFixedWidth(220);
  column->addWidget(save_name_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
  cancel->setMinimumWidth(68);
  save_ok_ = new QPushButton(QStringLiteral("Save"), sheet);
  save_ok_->setMinimumWidth(68);
  save_ok_->setEnabled(false);
  buttons->addWidget(cancel);
  buttons->addWidget(save_ok_);
  column->addLayout(buttons);
  // Shared by the Save button and Return in the name field. Trimming serves the check alone; the
  // model gets the name as typed.
  auto save = [this, sheet = QPointer<QWidget>(sheet)] {
    // Return reaches this even while the Save button is disabled, so a blank name is refused here
    // as well.
    if (trimmedName(save_name_->text()).isEmpty()) return;
    model_->draftName = save_name_->text().toStdString();
    model_->save();
    reload();
    if (sheet) sheet->close();
  };
  connect(save_name_, &QLineEdit::textChanged, this,
          [this](const QString& t) { save_ok_->setEnabled(!trimmedName(t).isEmpty()); });
  connect(save_name_, &QLineEdit::returnPressed, this, save);
  connect(save_ok_, &QPushButton::clicked, this, save);
  connect(cancel, &QPushButton::clicked, this, [this, sheet = QPointer<QWidget>(sheet)] {
    model_->cancelSave();
    if (sheet) sheet->close();
  });
  sheet->adjustSize();
  sheet->move(gear_->mapToGlobal(QPoint(0, gear_->height())));
  sheet->show();
  save_name_->setFocus();
}

// ---------------------------------------------------------------------------
// Slider row
// ---------------------------------------------------------------------------

NorvStdSliderRow::NorvStdSliderRow(std::unique_ptr<NorvStdSliderRowModel> model, double labelWidth, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* label = new QLabel(qs(model_->title()), this);
  label->setFixedWidth(int(labelWidth));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(label);
  // The field edits the row model's own number field, and `start()` then shows its value.
  field_ = new NorvStdNumberField(qs(model_->title()), this, &model_->field());
  field_->setFixedWidth(64);
  field_->start();
  row->addWidget(field_);
  slider_ = new NorvSliderWidget(this, &model_->slider().slider());
  slider_->setFixedWidth(200);
  // The height of the drawn thumb, which spans 0 to 16.
  slider_->setFixedHeight(16);
  row->addWidget(slider_);
}

// ---------------------------------------------------------------------------
// Radio row
// ---------------------------------------------------------------------------

NorvStdRadioRow::NorvStdRadioRow(const QString& title, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent) {
  setText(title);
  setAccessibleName(title);
  // Checkable so that accessibility reports "selected"; clicks never
  // toggle it: the dialog decides through `action`.
  setCheckable(true);
  // A click on a row leaves the keyboard focus where it is, for example in a number field.
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
}

// The sole way to change the mark, since `nextCheckState` is empty and a click just runs the
// action. The dialog must call this for the rows it selects and for those it deselects.
void NorvStdRadioRow::setSelected(bool selected) {
  setChecked(selected);
  update();
}

// 14 for the circle, 6 for the gap and then the text, which is why painting starts the title at x
// = 20. A 50 wide title gives 70.
QSize NorvStdRadioRow::sizeHint() const {
  const QFontMetrics fm(font());
  return QSize(14 + 6 + fm.horizontalAdvance(text()), std::max(16, fm.height()));
}

void NorvStdRadioRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor secondary = palette().color(QPalette::Disabled, QPalette::WindowText);
  const QColor accent = palette().color(QPalette::Highlight);
  const bool on = isChecked();
  const QColor mark = on && isEnabled() ? accent : secondary;
  // Centred vertically, with half a pixel added for the outline: in a row 16 high the circle
  // starts at y = (16 - 14) / 2 + 0.5 = 1.5.
  const QRectF circle(0.5, (height() - 14) / 2.0 + 0.5, 13, 13);
  p.setPen(QPen(mark, 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(circle);
  if (on) {
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawEllipse(circle.center(), 3.5, 3.5);
  }
  p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : secondary);
  p.drawText(QRectF(20, 0, width() - 20, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace ui
