/*
 * Builds a small window with a title, the program's version and two buttons, and turns the clicks
 * into signals. It opens or creates nothing itself: whoever connects to newRequested and
 * openRequested does the work.
 */
#include "app/qt/start_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

NorvSplashWindow::NorvSplashWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("norv.start"));
  setWindowTitle(QStringLiteral("Tavelle"));
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(32, 28, 32, 28);
  layout->setSpacing(14);
  auto* title = new QLabel(QStringLiteral("Tavelle"), body);
  QFont f = title->font();
  // Scaled from the label's own font, so a 9 point default gives an 18 point title.
  f.setPointSizeF(f.pointSizeF() * 2);
  f.setBold(true);
  title->setFont(f);
  auto* hint = new QLabel(QStringLiteral("Version ") + QApplication::applicationVersion() +
                              QStringLiteral("\nCreate a new drawing or open an SVG file."),
                          body);
  new_ = new QPushButton(QStringLiteral("New"), body);
  new_->setObjectName(QStringLiteral("norv.start.new"));
  open_ = new QPushButton(QStringLiteral("Open…"), body);
  open_->setObjectName(QStringLiteral("norv.start.open"));
  open_->setDefault(true);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(new_);
  buttons->addWidget(open_);
  buttons->addStretch(1);
  layout->addWidget(title);
  layout->addWidget(hint);
  layout->addLayout(buttons);
  // The stretch takes the spare height, so the contents stay at the top when the window grows.
  layout->addStretch(1);
  setCentralWidget(body);
  connect(new_, &QPushButton::clicked, this, &NorvSplashWindow::newRequested);
  connect(open_, &QPushButton::clicked, this, &NorvSplashWindow::openRequested);
  resize(460, 220);
}
