/*
 * Turns Qt input events into calls on a model and shows the model's state back, for a number
 * field, a drawn slider and two pop-ups. The field and slider work on a model of their own or one
 * lent by the caller, while the channel pop-up has no model and goes through its `get` and `set`
 * callbacks. User edits travel from widget to model. The way back is a hook for the number field,
 * a repaint for the slider and a call to `refresh()` for the pop-ups, with signals blocked there
 * so that showing a value is not announced as a change.
 */
#include "ui/framework/view/dialog_controls.h"

#include <map>

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ui {

// ---------------------------------------------------------------------------
// Number field
// ---------------------------------------------------------------------------

NorvStdNumberField::NorvStdNumberField(const QString& title, QWidget* parent, NorvStdNumberFieldModel* external)
    : QLineEdit(parent), model_(external ? external : &own_) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setAccessibleName(title);
  // Qt's line edit always holds the text being typed: it is the field's text.
  model_->inKeyWindow = [this] { return window() && window()->isActiveWindow(); };
  // The hooks capture this widget, so the model may call them only while the widget exists.
  model_->resignFocus = [this] { clearFocus(); };
  model_->onTextRewritten = [this] { showModelText(); };
  // `textEdited` fires for the user's typing and not for `setText`, so text written by
  // `showModelText` does not come back to the model as an edit.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { model_->textEdited(t.toStdString()); });
  will_confirm_ = model_->observeWillConfirm(kb::NotificationCenter::defaultCenter());
}

// Ends the confirm observation while the widget and its model both still exist.
NorvStdNumberField::~NorvStdNumberField() { will_confirm_.cancel(); }

// The text reaches the line edit through the `onTextRewritten` hook, the sole caller of
// `showModelText`, so the field does not fill itself before this call.
void NorvStdNumberField::start() { model_->shown(); }

// Equal text is left alone because `setText` moves the cursor to the end and clears the line
// edit's undo history. A fully selected text is selected again after the rewrite, so the next
// typed digit still replaces all of it; a partial selection is lost.
void NorvStdNumberField::showModelText() {
  const QString t = QString::fromStdString(model_->text());
  if (t == text()) return;
  const bool selected = hasSelectedText() && selectedText() == text();
  setText(t);
  if (selected) selectAll();
}

void NorvStdNumberField::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  // The model hears of the focus before the text is selected, so a rewrite it makes here is
  // covered by the selection too.
  model_->focusChanged(true);
  // A mouse click is left out, since it places the cursor where the user pointed.
  // `OtherFocusReason` is what `focusFirstTextField` passes.
  if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason || e->reason() == Qt::OtherFocusReason)
    selectAll();
}

void NorvStdNumberField::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // A popup opening over the field is no loss of focus.
  if (e->reason() == Qt::PopupFocusReason) return;
  model_->focusChanged(false);
}

void NorvStdNumberField::keyPressEvent(QKeyEvent* e) {
  const bool shift = e->modifiers() & Qt::ShiftModifier, alt = e->modifiers() & Qt::AltModifier;
  // The handled keys return without the base class, so QLineEdit does not emit `returnPressed` for
  // Return or Enter. In a dialog window these keys arrive here only if its event filter let them
  // pass.
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: model_->returnPressed(); return;
    case Qt::Key_Escape: model_->escapePressed(); return;
    case Qt::Key_Up: model_->arrowPressed(+1, shift, alt); return;
    case Qt::Key_Down: model_->arrowPressed(-1, shift, alt); return;
    default: QLineEdit::keyPressEvent(e);
  }
}

// ---------------------------------------------------------------------------
// Slider
// ---------------------------------------------------------------------------

NorvSliderWidget::NorvSliderWidget(QWidget* parent, NorvSliderModel* external)
    : QWidget(parent), model_(external ? external : &own_) {
  setAccessibleName(QStringLiteral("Slider"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize NorvSliderWidget::sizeHint() const { return QSize(200, int(model_->height())); }

// EnabledChange also arrives when a parent is disabled, so the model follows the effective state.
// The repaint is needed because the opacity is read from the model while painting.
void NorvSliderWidget::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) {
    model_->enabled = isEnabled();
    update();
  }
  QWidget::changeEvent(e);
}

void NorvSliderWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(model_->opacity());
  // At least 1, so the model is never asked to place the thumb on a track of no width.
  const double w = std::max(double(width()), 1.0);
  const QColor secondary = palette().color(QPalette::WindowText);
  auto capsule = [&](double cx, double cy, double cw, double ch) {
    QPainterPath path;
    // The corner radius is half the height, which makes the ends full half circles.
    path.addRoundedRect(QRectF(cx - cw / 2, cy - ch / 2, cw, ch), ch / 2, ch / 2);
    return path;
  };
  QColor track = secondary;
  track.setAlphaF(0.22f);
  p.fillPath(capsule(w / 2, 8, w, 5), track);
  // The filled part is at least as wide as its height of 5: with the thumb at x = 2 it is still
  // drawn 5 wide, a round dot instead of a squashed shape.
  const double tx = model_->thumbX(w), filled = std::max(tx, 5.0);
  QColor fill = secondary;
  fill.setAlphaF(0.45f);
  p.fillPath(capsule(filled / 2, 8, filled, 5), fill);
  const QPainterPath thumb = capsule(tx, 8, 10, 16);
  // Painted from back to front: a shadow half a pixel lower, the white body, then a thin outline.
  // The thumb is 16 high around y = 8, so it spans 0 to 16 and the ticks at y = 20 lie below it.
  p.fillPath(thumb.translated(0, 0.5), QColor(0, 0, 0, 64));
  p.fillPath(thumb, Qt::white);
  p.setPen(QPen(QColor(0, 0, 0, 46), 0.5));
  p.drawPath(thumb);
  if (model_->showsTicks) {
    QColor tick = secondary;
    tick.setAlphaF(0.5f);
    QPen pen(tick, 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({1.5, 2.5});  // 3 on, 5 off at width 2
    p.setPen(pen);
    p.drawLine(QPointF(0, 20), QPointF(w, 20));
  }
}

void NorvSliderWidget::mousePressEvent(QMouseEvent* e) {
  // A press already counts as the first drag step, so a click without movement reaches the model
  // too.
  model_->dragChanged(e->position().x(), width());
  update();
}

void NorvSliderWidget::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton)) return;
  model_->dragChanged(e->position().x(), width());
  update();
}

void NorvSliderWidget::mouseReleaseEvent(QMouseEvent*) {
  model_->dragEnded();
  update();
}

// ---------------------------------------------------------------------------
// Blend-mode pop-up
// ---------------------------------------------------------------------------

NorvBlendModePopup::NorvBlendModePopup(QWidget* parent) : QComboBox(parent) {
  setToolTip(QString::fromUtf8(NorvBlendModePopupModel::kHelp));
  setAccessibleName(QStringLiteral("Blend Mode"));
  // `activated` comes from a choice by the user, also of the row already current, and not from
  // `setCurrentIndex` in `refresh()`.
  connect(this, &QComboBox::activated, this, [this](int i) {
    if (i >= 0) model_.picked(static_cast<std::size_t>(i));
  });
  // The list of an open pop-up: the row under the pointer previews.
  view()->setMouseTracking(true);
  // The view emits `entered` for a pointer with no button down only because mouse tracking is on.
  connect(view(), &QAbstractItemView::entered, this, [this](const QModelIndex& index) {
    model_.highlighted(index.isValid() ? std::optional<std::size_t>(static_cast<std::size_t>(index.row()))
                                       : std::nullopt);
  });
}

void NorvBlendModePopup::refresh() {
  setFixedWidth(int(model_.width));
  const std::vector<std::string> keys = model_.keys();
  // The rows are rebuilt only when the keys differ from those last shown, so a refresh that
  // changes just the selection keeps the list intact.
  if (keys != shown_keys_) {
    shown_keys_ = keys;
    const QSignalBlocker block(this);
    clear();
    for (const std::string& k : keys) addItem(QString::fromStdString(blendName(k)), QString::fromStdString(k));
  }
  // With no selected index in the model the current row stays as it is.
  if (std::optional<std::size_t> i = model_.selectedIndex(); i && int(*i) != currentIndex()) {
    const QSignalBlocker block(this);
    setCurrentIndex(int(*i));
  }
}

// Runs whether the list closes by a choice or by dismissal, so the model learns in both cases that
// the preview is over.
void NorvBlendModePopup::hidePopup() {
  QComboBox::hidePopup();
  model_.menuClosed();
}

// ---------------------------------------------------------------------------
// Channel pop-up
// ---------------------------------------------------------------------------

namespace {

// Built on first use and shared by the process. It has no lock, so it belongs to the GUI thread,
// as QPixmap does.
std::map<std::string, QIcon>& swatchCache() {
  static std::map<std::string, QIcon> cache;
  return cache;
}

QIcon drawSwatch(const std::vector<NorvSwatchColor>& stripes) {
  QPixmap pm(14, 14);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(0, 0, 14, 14);
  QPainterPath path;
  // Inset by half the outline's width: the path runs from 0.5 to 13.5 and its 1-wide stroke then
  // fills exactly 0 to 14.
  path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
  p.save();
  p.setClipPath(path);
  const double n = double(stripes.size());
  for (std::size_t i = 0; i < stripes.size(); ++i) {
    const NorvSwatchColor& c = stripes[i];
    // The stripes overlap by half a pixel to hide seams. With three stripes each is 14 / 3 = 4.67
    // apart and 5.17 wide; the last one's excess is cut by the clip. The list must not be empty,
    // which `swatch` checks first.
    p.fillRect(QRectF(r.x() + double(i) * r.width() / n, r.y(), r.width() / n + 0.5, r.height()),
               QColor::fromRgbF(float(c.r), float(c.g), float(c.b)));
  }
  p.restore();
  p.setPen(QPen(QColor::fromRgbF(0.45f, 0.45f, 0.45f, 0.9f), 1));
  p.drawPath(path);
  return QIcon(pm);
}

}  // namespace

NorvChannelPopup::NorvChannelPopup(QWidget* parent) : QComboBox(parent) {
  setAccessibleName(QStringLiteral("Channel"));
  connect(this, &QComboBox::activated, this, [this](int i) {
    // Choosing the current row again does not call `set`. Without `get` there is nothing to
    // compare with, so each choice is passed on.
    if (i >= 0 && set && (!get || get() != i)) set(i);
  });
}

QIcon NorvChannelPopup::swatch(const std::string& title) {
  const std::string key = normalizedChannelTitle(title);
  auto& cache = swatchCache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const std::vector<NorvSwatchColor> stripes = channelSwatchStripes(key);
  // A title without stripes is not stored, so `cachedSwatchCount` counts drawn swatches alone.
  if (stripes.empty()) return QIcon();
  return cache[key] = drawSwatch(stripes);
}

std::size_t NorvChannelPopup::cachedSwatchCount() { return swatchCache().size(); }

void NorvChannelPopup::setTitles(const std::vector<std::string>& titles) {
  const QSignalBlocker block(this);
  clear();
  for (std::size_t i = 0; i < titles.size(); ++i)
    addItem(swatch(titles[i]), QString::fromStdString(titles[i]), int(i));
  refresh();
}

// Without `get` the index is 0. An index outside the list changes nothing: with four rows, a `get`
// that returns 5 leaves the current row in place.
void NorvChannelPopup::refresh() {
  const int i = get ? get() : 0;
  if (i >= 0 && i < count() && i != currentIndex()) {
    const QSignalBlocker block(this);
    setCurrentIndex(i);
  }
}

}  // namespace ui
