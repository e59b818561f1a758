/*
 * Builds a form for one kind of shape, whose fields write their changes straight into the model,
 * and ends through one function, finish. OK, Cancel and the dialog's own rejection all lead there;
 * the first to arrive decides, an OK asks the model for the result, one callback runs and the
 * dialog closes. A callback that was not set is skipped.
 */
#include "app/qt/shape_dialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

NorvShapeDialog::NorvShapeDialog(const std::string& kind, const QString& title, NorvSetupUnits units, QWidget* parent)
    : QDialog(parent), model_(kind, units) {
  setObjectName(QStringLiteral("norv.shapeDialog"));
  setWindowTitle(title);
  setAttribute(Qt::WA_DeleteOnClose);
  const QString unit = QString::fromUtf8(norv_units_abbreviation(units).data(),
                                         static_cast<qsizetype>(norv_units_abbreviation(units).size()));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 16);
  outer->setSpacing(12);
  auto* box = new QGroupBox(tr("Options"), this);
  QFont bold = box->font();
  bold.setBold(true);
  box->setFont(bold);
  auto* form = new QFormLayout(box);
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

  // Only the box's title is bold; its rows keep the dialog's font.
  auto plainLabel = [&](const QString& text) {
    auto* l = new QLabel(text, box);
    l->setFont(font());
    return l;
  };
  // The value is a member of model_, so the reference the slot holds lives as long as the dialog.
  // The range lets zero and negative lengths be typed; model_.confirm() judges them on OK.
  auto length = [&](const QString& label, double& value) {
    auto* f = new QDoubleSpinBox(box);
    f->setFont(font());
    f->setDecimals(3);
    f->setRange(-1e7, 1e7);
    // Set before the signal is connected, so the field's rounding does not reach the model:
    // 1.23456 shows as 1.235 while the model keeps 1.23456 until someone edits the field.
    f->setValue(value);
    f->setSuffix(QStringLiteral(" ") + unit);
    f->setAlignment(Qt::AlignRight);
    // Drops the colon: "Width:" gives the name "Width" and the object name
    // "norv.shapeDialog.Width".
    f->setAccessibleName(label.chopped(1));
    f->setObjectName(QStringLiteral("norv.shapeDialog.") + label.chopped(1));
    connect(f, &QDoubleSpinBox::valueChanged, this, [&value](double v) { value = v; });
    form->addRow(plainLabel(label), f);
    if (!first_) first_ = f;
  };
  // A count field does not become first_, so the initial focus stays with a length.
  auto count = [&](const QString& label, std::int64_t& value) {
    auto* f = new QSpinBox(box);
    f->setFont(font());
    f->setRange(0, 100000);
    f->setValue(static_cast<int>(value));
    f->setAlignment(Qt::AlignRight);
    f->setAccessibleName(label.chopped(1));
    f->setObjectName(QStringLiteral("norv.shapeDialog.") + label.chopped(1));
    connect(f, &QSpinBox::valueChanged, this, [&value](int v) { value = v; });
    form->addRow(plainLabel(label), f);
  };
  if (kind == "rect") {
    length(tr("Width:"), model_.width);
    length(tr("Height:"), model_.height);
    length(tr("Corner Radius:"), model_.corner);
  } else if (kind == "roundedrect") {
    length(tr("Width:"), model_.width);
    length(tr("Height:"), model_.height);
    length(tr("Corner:"), model_.corner);
  } else if (kind == "polygon") {
    length(tr("Radius:"), model_.radius);
    count(tr("Sides:"), model_.sides);
  } else if (kind == "star") {
    length(tr("Radius 1:"), model_.radius);
    length(tr("Radius 2:"), model_.radius2);
    count(tr("Points:"), model_.points);
  } else {
    // Any other kind is asked for width and height alone.
    length(tr("Width:"), model_.width);
    length(tr("Height:"), model_.height);
  }
  outer->addWidget(box);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
  QPushButton* ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
  cancel->setMinimumWidth(68);
  ok->setMinimumWidth(68);
  ok->setDefault(true);
  outer->addWidget(buttons);
  setFixedWidth(kind == "rect" ? 380 : 340);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { finish(true); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { finish(false); });
  // Escape and the window's close button arrive here, not through the button box.
  connect(this, &QDialog::rejected, this, [this] { finish(false); });
  // The first length takes the focus with its whole text selected, so
  // typing replaces the value.
  QTimer::singleShot(0, this, [this] {
    if (first_) {
      first_->setFocus(Qt::OtherFocusReason);
      first_->selectAll();
    }
  });
}

void NorvShapeDialog::finish(bool ok) {
  // Closing a visible QDialog rejects it, which leads back here; the mark keeps a second callback
  // from running.
  if (finished_) return;
  finished_ = true;
  std::optional<Result> result;
  if (ok) {
    // A value still being typed counts.
    for (QAbstractSpinBox* f : findChildren<QAbstractSpinBox*>()) f->interpretText();
    result = model_.confirm();
  }
  // An OK for which the model gave no result ends as a cancel.
  if (result) {
    if (onOK) onOK(*result);
  } else if (onCancel) {
    onCancel();
  }
  // Escape has already hidden the dialog when rejected is emitted, so only one still on screen is
  // closed here.
  if (isVisible()) close();
}
