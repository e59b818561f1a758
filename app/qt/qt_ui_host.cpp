#include "app/qt/qt_ui_host.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>

#include "app/app_delegate.h"
#include "app/qt/error_window.h"
#include "app/qt/qt_menus.h"
#include "app/qt/start_window.h"
#include "util/klogger.h"

QtUiHost::QtUiHost() = default;
QtUiHost::~QtUiHost() {
  if (start_) delete start_.data();
}

void QtUiHost::show_error_log(const std::string& text) { NorvErrorWindow::shared().log(QString::fromStdString(text)); }

void QtUiHost::present_start_window() {
  if (!start_) {
    start_ = new NorvSplashWindow();
    start_->setAttribute(Qt::WA_DeleteOnClose);
    connect(start_, &NorvSplashWindow::newRequested, this, [this] { new_document(); });
    connect(start_, &NorvSplashWindow::openRequested, this, [this] {
      if (delegate_) {
        NorvMenuRouter router([this] { return std::vector<NorvResponder*>{&delegate_->responder()}; });
        router.dispatch(norv_action::open_document);
      }
    });
    if (delegate_) {
      NorvQtMenus* menus = NorvQtMenus::shared(delegate_->main_menu(), &delegate_->menu_builder());
      if (!menus->app_responder) menus->app_responder = &delegate_->responder();
      start_router_ = std::make_unique<NorvMenuRouter>(
          [this] { return std::vector<NorvResponder*>{&delegate_->responder()}; }, menus->targets());
      menus->install(start_->menuBar(), start_, start_router_.get());
    }
  }
  start_->show();
  start_->raise();
  start_->activateWindow();
}

void QtUiHost::dismiss_start_window(const std::string& reason) {
  if (!start_ || !start_->isVisible()) return;
  ALog().generic_log("splash: dismissed \xE2\x80\x94 " + reason, klog_level::debug);
  start_->close();
}

bool QtUiHost::has_open_documents() const { return opener_ && opener_->has_open_documents(); }

void QtUiHost::open_document(const std::string& path) {
  if (opener_) {
    opener_->open_document(path);
  } else {
    show_alert("The document \xE2\x80\x9C" + path + "\xE2\x80\x9D could not be opened.",
               "This build of Tavelle has no document windows.");
  }
}

void QtUiHost::new_document() {
  if (opener_) opener_->new_document();
}

void QtUiHost::open_document_from_content(const std::string& svg) {
  if (opener_) opener_->open_document_from_content(svg);
}

std::vector<std::string> QtUiHost::run_open_panel() {
  if (open_panel_override) return open_panel_override();
  const QStringList files = QFileDialog::getOpenFileNames(
      nullptr, QStringLiteral("Open"), QString(),
      QStringLiteral("Drawings (*.svg *.svgz *.pdf *.ai *.eps);;All Files (*)"));
  std::vector<std::string> out;
  for (const QString& f : files) out.push_back(f.toStdString());
  return out;
}

void QtUiHost::show_alert(const std::string& message, const std::string& informative) {
  if (alert_override) return alert_override(message, informative);
  QMessageBox box(QApplication::activeWindow());
  box.setObjectName(QStringLiteral("norv.alert"));
  box.setIcon(QMessageBox::Warning);
  box.setText(QString::fromStdString(message));
  box.setInformativeText(QString::fromStdString(informative));
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// The About item shows the start window, which names the program and its
// version and offers New and Open….
void QtUiHost::show_about() { present_start_window(); }

void QtUiHost::quit() {
  // The document windows are asked one at a time: each asks about its
  // unsaved changes and closes on a later turn, and its closing asks the
  // next. A document that stays open (Cancel) ends the quit and keeps the
  // program up, with every other window (palettes, the start window) as it
  // was, so only documents are closed here.
  quitting_ = true;
  if (!has_open_documents()) {
    exit_program();
    return;
  }
  opener_->close_next_document();
}

void QtUiHost::document_closed_while_quitting() {
  if (!quitting_) return;
  if (has_open_documents()) {
    opener_->close_next_document();
  } else {
    exit_program();
  }
}

void QtUiHost::exit_program() {
  if (exit_override) return exit_override();
  QApplication::quit();
}
