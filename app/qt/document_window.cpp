#include "app/qt/document_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTimer>

#include "app/qt/error_window.h"
#include "app/qt/progress_view.h"
#include "app/qt/qt_menus.h"
#include "app/qt/save_changes_view.h"
#include "canvas/export/norv_skia_export.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view/canvas_widget.h"
#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/ui_host.h"
#include "util/file_io.h"

namespace {

// The manager holds its host by shared pointer; the window is owned by Qt,
// so the manager gets this bridge, which forgets the window when it goes.
class WindowHostBridge final : public docmanager::UiHost {
 public:
  explicit WindowHostBridge(NorvDocumentWindow* w) : window_(w) {}
  void set_edit_menu_titles(const std::string& u, const std::string& r) override {
    if (window_) window_->set_edit_menu_titles(u, r);
  }
  void present_error(const std::string& message) override {
    if (window_) window_->present_error(message);
  }
  void synchronize_window_titles() override {
    if (window_) window_->synchronize_window_titles();
  }
  void reveal_window() override {
    if (window_) window_->reveal_window();
  }
  bool window_is_main() const override { return window_ && window_->isActiveWindow(); }

 private:
  QPointer<NorvDocumentWindow> window_;
};

}  // namespace

NorvDocumentWindow::NorvDocumentWindow(std::shared_ptr<norvdoc::Document> doc, const NorvMainMenu& menu,
                                       NorvResponder* app_responder)
    : doc_(std::move(doc)), app_responder_(app_responder) {
  setObjectName(QStringLiteral("norv.document"));
  setAttribute(Qt::WA_DeleteOnClose);
  responder_ = std::make_unique<norvdoc::DocumentResponder>(doc_, [this] { close(); });
  responder_->on_error = [this](const std::string& m) { show_alert(m, std::string()); };
  menus_ = new NorvQtMenus(menuBar(), menu, NorvMenuRouter([this] {
                             return std::vector<NorvResponder*>{responder_.get(), app_responder_};
                           }),
                           this);
  canvas_ = new canvas::NorvCanvasWidget(this);
  canvas_->setObjectName(QStringLiteral("norv.canvas"));
  canvas_->setAccessibleName(QStringLiteral("Canvas"));
  setCentralWidget(canvas_);
  // Actions the canvas sends without a target travel the same chain as the
  // menu items, so a key has one meaning whichever side it reaches first.
  connect(canvas_, &canvas::NorvCanvasWidget::actionRequested, this,
          [this](const QString& action, const QString&, const QString&) {
            menus_->router().dispatch(action.toStdString());
          });
  setMinimumSize(320, 240);
  if (QScreen* s = QGuiApplication::primaryScreen()) setGeometry(s->availableGeometry());
  doc_->set_window(this);
  doc_->core().onEditedChanged = [w = QPointer<NorvDocumentWindow>(this)](bool edited) {
    if (w) w->edited_changed(edited);
  };
  doc_->manager().ui_host = std::make_shared<WindowHostBridge>(this);
  synchronize_window_titles();
}

NorvDocumentWindow::~NorvDocumentWindow() {
  doc_->core().onEditedChanged = nullptr;
  doc_->manager().ui_host.reset();
  doc_->close();
}

void NorvDocumentWindow::boot() {
  // Transparent until the document is ready, revealed after two seconds at
  // the latest.
  setWindowOpacity(0.0);
  show();
  canvas::NorvSkiaView& view = canvas_->view();
  view.setupRenderBackend();
  view.setSceneMode(true);
  doc_->manager().defer_window_reveal();
  doc_->manager().boot_native_document(canvas_->viewPtr());
}

void NorvDocumentWindow::reveal_window() {
  if (revealed_) return;
  revealed_ = true;
  setWindowOpacity(1.0);
  show();
  raise();
  activateWindow();
}

void NorvDocumentWindow::set_edit_menu_titles(const std::string& undo, const std::string& redo) {
  responder_->set_edit_titles(undo, redo);
  menus_->refresh();
}

void NorvDocumentWindow::present_error(const std::string& message) {
  NorvErrorWindow::shared().log(QString::fromStdString(message));
}

void NorvDocumentWindow::synchronize_window_titles() {
  title_ = QString::fromStdString(doc_->window_title());
  setWindowTitle(title_ + QStringLiteral("[*]"));
  setWindowModified(doc_->is_edited());
}

void NorvDocumentWindow::edited_changed(bool edited) { setWindowModified(edited); }

void NorvDocumentWindow::show_alert(const std::string& message, const std::string& informative) {
  if (alert_override) return alert_override(message, informative);
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Tavelle"), QString::fromStdString(message), QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("norv.alert"));
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(QString::fromStdString(informative));
  box.exec();
}

std::optional<std::filesystem::path> NorvDocumentWindow::run_save_panel(const std::filesystem::path& suggested) {
  if (save_panel_override) return save_panel_override(suggested);
  QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), QString::fromStdString(suggested.string()),
                                                QStringLiteral("SVG Drawing (*.svg)"));
  if (chosen.isEmpty()) return std::nullopt;
  if (!chosen.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) chosen += QStringLiteral(".svg");
  return std::filesystem::path(chosen.toStdString());
}

void NorvDocumentWindow::run_save_changes_dialog(NorvSaveChangesDialogModel model) {
  auto* view = new NorvSaveChangesDialogView(std::move(model), this);
  view->setWindowModality(Qt::WindowModal);
  view->show();
  view->raise();
  view->activateWindow();
}

void NorvDocumentWindow::show_progress(const std::string& title, std::function<void()> cancel) {
  hide_progress();
  progress_ = new NorvProgressView(title, std::move(cancel), this);
  progress_->show();
  progress_->raise();
  progress_->activateWindow();
}

NorvProgressView* NorvDocumentWindow::progressView() const { return progress_.data(); }

void NorvDocumentWindow::hide_progress() {
  if (progress_) progress_->finish();
  progress_ = nullptr;
}

QPrinter& NorvDocumentWindow::printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

bool NorvDocumentWindow::run_page_layout() {
  QPageSetupDialog dialog(&printer(), this);
  return dialog.exec() == QDialog::Accepted;
}

std::optional<std::string> NorvDocumentWindow::print_pdf(const std::string& pdf, const std::string& job_name) {
  QPrinter& p = printer();
  p.setDocName(QString::fromStdString(job_name));
  if (print_dialog_override) {
    if (!print_dialog_override(p)) return std::nullopt;
  } else {
    QPrintDialog dialog(&p, this);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  }
  if (p.outputFormat() == QPrinter::PdfFormat && !p.outputFileName().isEmpty()) {
    // Printing to a file gives the exported pages themselves.
    kb::Status st = kb::write_file_atomic(p.outputFileName().toStdString(), pdf);
    if (!st) return st.error().message;
    return std::nullopt;
  }
  // A printer gets the artwork drawn at its resolution, one page.
  std::optional<std::string> svg;
  if (doc_->manager().has_engine()) {
    doc_->manager().current_skia_engine()->js_get_svg_string_block(
        [&](std::optional<std::string> v, std::optional<KBGenericError>) { svg = std::move(v); });
  }
  const double dpi = std::min(p.resolution(), 600);
  auto png = svg ? NorvSkiaExport::pngDataForSVG(*svg, dpi) : std::nullopt;
  QImage image;
  if (!png || !image.loadFromData(reinterpret_cast<const uchar*>(png->data()), static_cast<int>(png->size()), "PNG"))
    return std::string(norvdoc::Document::kPrintRenderingFailed);
  QPainter painter;
  if (!painter.begin(&p)) return std::string(norvdoc::Document::kPrintPrepareFailed);
  const QRect page = p.pageLayout().paintRectPixels(p.resolution());
  QSize target = image.size().scaled(page.size(), Qt::KeepAspectRatio);
  if (image.width() <= page.width() && image.height() <= page.height()) target = image.size();
  painter.drawImage(QRect(QPoint(0, 0), target), image);
  painter.end();
  return std::nullopt;
}

void NorvDocumentWindow::closeEvent(QCloseEvent* e) {
  if (close_allowed_) {
    e->accept();
    Q_EMIT documentClosed(this);
    return;
  }
  e->ignore();
  if (close_pending_) return;  // the question is up; a second close waits for it
  close_pending_ = true;
  QPointer<NorvDocumentWindow> self(this);
  doc_->can_close([self](bool ok) {
    if (!self) return;
    self->close_pending_ = false;
    if (!ok) return;
    self->close_allowed_ = true;
    // Close on the next turn: the answer may come from inside a dialog's
    // own event handling.
    QTimer::singleShot(0, self, [self] {
      if (self) self->close();
    });
  });
}
