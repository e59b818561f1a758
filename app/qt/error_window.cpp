/*
 * Keeps a read-only log window that comes to the front whenever log() accepts an entry; calls from
 * other threads are queued to the window's own thread, where the text, time and count are updated.
 */
#include "app/qt/error_window.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

#include "ui/framework/view/norv_floating_dialog.h"

NorvErrorWindow::NorvErrorWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("norv.errorlog"));
  setWindowTitle(QStringLiteral("Error Log"));
  setAccessibleName(QStringLiteral("Error Log"));
  view_ = new QPlainTextEdit(this);
  view_->setObjectName(QStringLiteral("norv.errorlog.text"));
  view_->setAccessibleName(QStringLiteral("Error log entries"));
  view_->setReadOnly(true);
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  resize(640, 360);
}

void NorvErrorWindow::log(const QString& text) {
  // The queued call carries its own copy of the text and re-enters log() on the window's thread,
  // past this test.
  if (QThread::currentThread() != thread()) {
    QPointer<NorvErrorWindow> self(this);
    QMetaObject::invokeMethod(
        this, [self, text] { if (self) self->log(text); }, Qt::QueuedConnection);
    return;
  }
  const QDateTime now = QDateTime::currentDateTime();
  // A dropped repeat leaves lastAt_ alone: with the same text at 0, 900 and 1100 ms, the second is
  // dropped and the third is logged.
  if (text == last_ && lastAt_.isValid() && lastAt_.msecsTo(now) < 1000) return;
  last_ = text;
  lastAt_ = now;
  ++entries_;
  view_->appendPlainText(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") + text);
  ui::placeWindowByAutosaveName(this, "NorvErrorLog");
  show();
  raise();
  activateWindow();
}

QString NorvErrorWindow::text() const { return view_->toPlainText(); }

NorvErrorWindow& NorvErrorWindow::shared() {
  // The first call creates the widget, so it must come from the GUI thread.
  static NorvErrorWindow* window = new NorvErrorWindow();  // lives as long as the application
  return *window;
}
