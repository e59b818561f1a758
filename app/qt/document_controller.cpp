/*
 * Turns requests for documents into windows and keeps track of the windows that exist. Opening a
 * path, making a new document and importing content each produce a document for show_document,
 * which creates the window, connects its signals and then boots it. The window's closing signals
 * lead back to the host, which either continues quitting or shows the start window. Windows are
 * held by QPointer because Qt deletes them some time after they close; until then they stay
 * listed, so has_open_documents also asks whether each is closed.
 */
#include "app/qt/document_controller.h"

#include <QEvent>

#include <algorithm>
#include <filesystem>

#include "app/app_delegate.h"
#include "docmanager/document_core.h"

NorvDocumentController::NorvDocumentController(QtUiHost& host, AppDelegate& delegate)
    : host_(host), delegate_(delegate) {
  host_.set_document_opener(this);
}

NorvDocumentController::~NorvDocumentController() {
  // Withdrawn first, so that the host no longer holds this controller while its windows are being
  // deleted.
  host_.set_document_opener(nullptr);
  // Each deletion shrinks windows_ (through its destroyed signal): delete
  // from a copy.
  for (NorvDocumentWindow* w : windows()) delete w;
}

std::vector<NorvDocumentWindow*> NorvDocumentController::windows() const {
  std::vector<NorvDocumentWindow*> out;
  for (const auto& w : windows_)
    if (w) out.push_back(w.data());
  return out;
}

bool NorvDocumentController::has_open_documents() const {
  // A closed window counts no more, though it is deleted only later: Quit
  // asks right after closing them all.
  for (NorvDocumentWindow* w : windows())
    if (!w->closed()) return true;
  return false;
}

void NorvDocumentController::close_next_document() {
  for (NorvDocumentWindow* w : windows()) {
    if (w->closed()) continue;
    // This may only put up the question about unsaved changes, so the window can still be open
    // when the call returns.
    w->close();
    return;
  }
}

void NorvDocumentController::open_document(const std::string& path) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  // A path that cannot be resolved is used as given; the open below then reports what is wrong.
  if (ec) canonical = path;
  // Both sides are made canonical, so /a/../b.svg finds the window that already shows /b.svg.
  for (NorvDocumentWindow* w : windows()) {
    auto f = w->document().file();
    if (f && std::filesystem::weakly_canonical(*f, ec) == canonical) {
      w->show();
      w->raise();
      w->activateWindow();
      return;
    }
  }
  auto doc = norvdoc::Document::open(canonical, photo_, delegate_.queue());
  if (!doc) {
    host_.show_alert("The document \xE2\x80\x9C" + canonical.filename().string() + "\xE2\x80\x9D could not be opened.",
                     doc.error().message);
    // Never leave the program running without a window.
    if (!has_open_documents()) host_.present_start_window();
    return;
  }
  NorvDocumentWindow* w = show_document(doc.value());
  if (const auto& notice = doc.value()->damage_notice()) {
    w->on_revealed = [this, text = *notice] { host_.show_alert(text, std::string(norvdoc::Document::kDamageAdvice)); };
  }
}

void NorvDocumentController::new_document() { show_document(norvdoc::Document::make_new(delegate_.queue())); }

void NorvDocumentController::open_document_from_content(const std::string& svg) {
  auto doc = norvdoc::Document::make_new(delegate_.queue());
  doc->core().set_svg_string(svg);  // held back by the boot window
  doc->core().request_dirty();      // and shown as edited when it ends
  show_document(std::move(doc));
}

bool NorvDocumentController::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::ActivationChange)
    if (auto* w = qobject_cast<NorvDocumentWindow*>(watched); w && w->isActiveWindow()) {
      // The window's old entry goes before it is put in front, so each window is listed once;
      // entries of deleted windows are swept out too.
      activation_.erase(std::remove_if(activation_.begin(), activation_.end(),
                                       [w](const auto& p) { return p.isNull() || p.data() == w; }),
                        activation_.end());
      activation_.insert(activation_.begin(), QPointer<NorvDocumentWindow>(w));
    }
  return QObject::eventFilter(watched, e);
}

std::vector<NorvDocumentWindow*> NorvDocumentController::windows_front_to_back() const {
  std::vector<NorvDocumentWindow*> order;
  for (const auto& p : activation_)
    if (p) order.push_back(p.data());
  const auto open = windows();
  // With A, B and C opened in that order and only A ever activated, the result is A, C, B.
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if (std::find(order.begin(), order.end(), *it) == order.end()) order.push_back(*it);
  return order;
}

NorvDocumentWindow* NorvDocumentController::show_document(std::shared_ptr<norvdoc::Document> doc) {
  host_.dismiss_start_window("document window");
  auto* w = new NorvDocumentWindow(std::move(doc), delegate_.main_menu(), &delegate_.responder(), &delegate_.menu_builder());
  windows_.emplace_back(w);
  // Installed before boot() shows the window, so its first activation is recorded.
  w->installEventFilter(this);
  // Closing the last document brings the start window back rather than
  // ending the program; Quit ends it.
  connect(w, &NorvDocumentWindow::closeRefused, this, [this](NorvDocumentWindow*) { host_.cancel_quit(); });
  connect(w, &NorvDocumentWindow::documentClosed, this, [this](NorvDocumentWindow* closing) {
    if (host_.quitting()) {
      host_.document_closed_while_quitting();
      return;
    }
    // The closing window is still in the list here, so it is left out of the search for others.
    for (NorvDocumentWindow* other : windows())
      if (other != closing) return;
    host_.present_start_window();
  });
  connect(w, &QObject::destroyed, this, [this] {
    // QPointers are already null when destroyed is emitted, so the dead window is found by its
    // null entry.
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](const auto& p) { return p.isNull(); }),
                   windows_.end());
  });
  w->boot();
  Q_EMIT documentOpened(w);
  return w;
}
