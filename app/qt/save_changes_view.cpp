#include "app/qt/save_changes_view.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QKeyEvent>
#include <QVBoxLayout>

NorvSaveChangesDialogView::NorvSaveChangesDialogView(NorvSaveChangesDialogModel model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      model_(std::move(model)) {
  setObjectName(QStringLiteral("norv.saveChanges"));
  setWindowTitle(QString::fromUtf8(NorvSaveChangesDialogModel::kWindowTitle.data()));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);

  // Plain text: a name with markup characters shows as it stands.
  question_ = new QLabel(QString::fromStdString(model_.question()), this);
  question_->setObjectName(QStringLiteral("norv.saveChanges.question"));
  question_->setTextFormat(Qt::PlainText);
  question_->setWordWrap(true);
  QFont headline = question_->font();
  headline.setBold(true);
  headline.setPointSizeF(headline.pointSizeF() + 1);
  question_->setFont(headline);

  auto* detail = new QLabel(QString::fromUtf8(NorvSaveChangesDialogModel::kDetail.data()), this);
  detail->setTextFormat(Qt::PlainText);
  detail->setWordWrap(true);
  // Secondary text, a little smaller than the body text.
  QFont small = detail->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  detail->setFont(small);
  QPalette secondary = detail->palette();
  secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
  detail->setPalette(secondary);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);

  auto make_button = [this](std::string_view title, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(title.data(), static_cast<int>(title.size())), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(68);
    b->setFocusPolicy(Qt::NoFocus);  // Return, Escape and Ctrl+D act whatever has focus
    return b;
  };
  dont_save_ = make_button(NorvSaveChangesDialogModel::kDontSave, "norv.saveChanges.dontSave");
  QPalette red = dont_save_->palette();
  red.setColor(QPalette::ButtonText, QColor(0xD0, 0x1B, 0x1B));
  dont_save_->setPalette(red);
  cancel_ = make_button(NorvSaveChangesDialogModel::kCancel, "norv.saveChanges.cancel");
  save_ = make_button(NorvSaveChangesDialogModel::kSave, "norv.saveChanges.save");
  save_->setDefault(true);
  save_->setAutoDefault(true);

  auto* row = new QHBoxLayout();
  row->addWidget(dont_save_);
  row->addStretch(1);
  row->addWidget(cancel_);
  row->addWidget(save_);

  layout->addWidget(question_);
  layout->addWidget(detail);
  layout->addWidget(divider);
  layout->addLayout(row);

  connect(dont_save_, &QPushButton::clicked, this, [this] { answer(NorvSaveChangesAnswer::dont_save); });
  connect(cancel_, &QPushButton::clicked, this, [this] { answer(NorvSaveChangesAnswer::cancel); });
  connect(save_, &QPushButton::clicked, this, [this] { answer(NorvSaveChangesAnswer::save); });

  setFixedWidth(420);
  setFixedHeight(sizeHint().height());
}

void NorvSaveChangesDialogView::answer(NorvSaveChangesAnswer a) {
  // The window goes first, then the answer runs (it may close the document
  // and with it this dialog's parent).
  if (model_.answered()) return;
  hide();
  // The document window takes the keys again (without a window manager
  // nothing else would hand them back).
  if (QWidget* w = parentWidget() ? parentWidget()->window() : nullptr) w->activateWindow();
  model_.answer(a);
  deleteLater();
}

void NorvSaveChangesDialogView::keyPressEvent(QKeyEvent* e) {
  // The buttons take no focus, so every key of the dialog arrives here.
  if (e->key() == Qt::Key_D &&
      (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    answer(NorvSaveChangesAnswer::dont_save);
    return;
  }
  QDialog::keyPressEvent(e);
}

void NorvSaveChangesDialogView::reject() { answer(NorvSaveChangesAnswer::cancel); }

void NorvSaveChangesDialogView::closeEvent(QCloseEvent* e) {
  e->accept();
  if (!model_.answered()) answer(NorvSaveChangesAnswer::cancel);
}
