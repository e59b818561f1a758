#pragma once
// The error-log window: dated entries, newest last; a repeat of the same
// text within a second is dropped. One shared window per process.
#include <QDateTime>
#include <QString>
#include <QWidget>

class QPlainTextEdit;

class NorvErrorWindow final : public QWidget {
  Q_OBJECT
 public:
  explicit NorvErrorWindow(QWidget* parent = nullptr);

  // Adds the entry and brings the window forward. From another thread the
  // call hops to the window's thread.
  void log(const QString& text);
  QString text() const;
  int entryCount() const { return entries_; }

  static NorvErrorWindow& shared();

 private:
  QPlainTextEdit* view_;
  QString last_;
  QDateTime lastAt_;
  int entries_ = 0;
};
