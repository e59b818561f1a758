#pragma once
// The start window: the first window when the program starts without a
// file. It offers New and Open… and goes away when a document opens.
#include <QMainWindow>

class QPushButton;

class NorvSplashWindow final : public QMainWindow {
  Q_OBJECT
 public:
  explicit NorvSplashWindow(QWidget* parent = nullptr);

  QPushButton* newButton() const { return new_; }
  QPushButton* openButton() const { return open_; }

 Q_SIGNALS:
  void newRequested();
  void openRequested();

 private:
  QPushButton* new_;
  QPushButton* open_;
};
