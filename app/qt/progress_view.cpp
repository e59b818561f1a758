/*
 * Shows a busy dialog over a window and turns the ways of dismissing it into one cancel request.
 * The button, Escape through reject() and the window's close all meet in request_cancel(), which
 * runs the owner's callback at most once. The owner then takes the dialog down with finish() when
 * the work has ended.
 */
#include "app/qt/progress_view.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/long_work.h"

NorvProgressView::NorvProgressView(const std::string& title, std::function<void()> cancel, QWidget* parent)
    : QDialog(parent, Qt::Sheet | Qt::Dialog | Qt::WindowTitleHint), cancel_(std::move(cancel)) {
  setObjectName(QStringLiteral("norv.progress"));
  setWindowTitle(QString::fromStdString(title));
  setWindowModality(Qt::WindowModal);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);

  title_ = new QLabel(QString::fromStdString(title), this);
  title_->setObjectName(QStringLiteral("norv.progress.title"));
  title_->setTextFormat(Qt::PlainText);

  // The engines report no fraction done, only that they are still at it.
  auto* bar = new QProgressBar(this);
  bar->setObjectName(QStringLiteral("norv.progress.bar"));
  bar->setAccessibleName(QString::fromStdString(title));
  // Equal ends put a Qt progress bar into its busy animation instead of a percentage.
  bar->setRange(0, 0);
  bar->setTextVisible(false);

  const std::string_view cancel_title = NorvLongWork::kCancelTitle;
  cancel_button_ = new QPushButton(QString::fromUtf8(cancel_title.data(), static_cast<int>(cancel_title.size())), this);
  cancel_button_->setObjectName(QStringLiteral("norv.progress.cancel"));
  cancel_button_->setMinimumWidth(68);
  cancel_button_->setDefault(true);
  connect(cancel_button_, &QPushButton::clicked, this, [this] { request_cancel(); });

  auto* row = new QHBoxLayout();
  row->addWidget(bar, 1);
  row->addWidget(cancel_button_);
  layout->addWidget(title_);
  layout->addLayout(row);
  setFixedWidth(360);
  setFixedHeight(sizeHint().height());
}

void NorvProgressView::request_cancel() {
  // A second request stops here, so the callback cannot run twice, nor after finish().
  if (requested_ || finished_) return;
  requested_ = true;
  cancel_button_->setEnabled(false);
  title_->setText(QString::fromUtf8(kCancellingText));
  if (cancel_) cancel_();
}

void NorvProgressView::finish() {
  finished_ = true;
  hide();
  // Deferred deletion keeps the dialog alive when the callback calls finish() from inside the
  // button's click.
  deleteLater();
}

// QDialog's own reject() would hide the sheet while the work still runs.
void NorvProgressView::reject() { request_cancel(); }

void NorvProgressView::closeEvent(QCloseEvent* e) {
  if (finished_) {
    e->accept();
    return;
  }
  // The work ends the sheet; closing it only asks for that.
  request_cancel();
  e->ignore();
}
