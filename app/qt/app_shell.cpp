/*
 * Builds the application's long-lived objects in dependency order and publishes some of them
 * through process-wide setters, so that documents, palettes and scripts can reach them without
 * knowing the shell. Palettes act on a document through hooks that first look up its window and
 * then use that window's menus or canvas. The destructor withdraws the published pointers before
 * the objects behind them go away.
 */
#include "app/qt/app_shell.h"
#include "app/qt/bring_in_qt.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>

#include "app/qt/document_window.h"
#include "app/qt/input_event_filter.h"
#include "app/qt/qt_menus.h"
#include "app/qt/script_ui_host.h"
#include "canvas/view/canvas_widget.h"
#include "docmanager/norv_doc_manager.h"
#include "ui/framework/norv_palette_manager.h"
#include "ui/framework/view/qt_palette_host.h"
#include "ui/palettes/view/palette_roots.h"
#include "util/defaults.h"

namespace {

// "key=Title<Class> main=Title<Class> firstResponder=Class" for crash records.
std::string shell_window_state() {
  // Widget queries need an application object, and a crash record may be asked for before one
  // exists.
  if (!QApplication::instance()) return "(no application)";
  auto describe = [](QWidget* w) -> std::string {
    if (!w) return "(none)<->";
    const std::string title = w->windowTitle().isEmpty() ? "(untitled)" : w->windowTitle().toStdString();
    return title + "<" + w->metaObject()->className() + ">";
  };
  QWidget* key = QApplication::activeWindow();
  // Qt reports a single active window, so the same widget fills both the key and the main field.
  std::string s = "key=" + describe(key) + " main=" + describe(key);
  if (QWidget* f = QApplication::focusWidget()) s += std::string(" firstResponder=") + f->metaObject()->className();
  return s;
}

// Matches by the manager's address, and gives null for a document without a window; the hooks
// below rely on that null.
NorvDocumentWindow* window_of(docmanager::NorvDocManager* doc) {
  if (!doc) return nullptr;
  for (NorvDocumentWindow* w : NorvDocumentWindow::allWindows())
    if (&w->document().manager() == doc) return w;
  return nullptr;
}

// The palettes reach documents only through their windows.
ui::QtPaletteHostHooks palette_hooks() {
  ui::QtPaletteHostHooks h;
  h.documentWidget = [](docmanager::NorvDocManager* doc) -> QWidget* { return window_of(doc); };
  h.mainWidget = []() -> QWidget* {
    const auto all = NorvDocumentWindow::allWindows();
    for (NorvDocumentWindow* w : all)
      if (w->isActiveWindow()) return w;
    // With no active window, for instance while another application is in front, the first
    // document window stands in.
    return all.empty() ? nullptr : all.front();
  };
  // Palettes stay off the menu bar and the tab strip: their area starts at
  // the rulers' top edge and runs down the central widget.
  h.documentArea = [](QWidget* window) -> QRect {
    auto* mw = qobject_cast<QMainWindow*>(window);
    QWidget* central = mw ? mw->centralWidget() : nullptr;
    QWidget* rulers = window ? window->findChild<QWidget*>(QStringLiteral("norv.rulers")) : nullptr;
    if (!central || !rulers) return {};
    const QRect c(central->mapToGlobal(QPoint(0, 0)), central->size());
    const int top = rulers->mapToGlobal(QPoint(0, 0)).y();
    // The rulers' top is used only when it lies strictly inside the central widget. With the
    // widget spanning 100 to 899 and the rulers at 130, the area is 130 to 899; otherwise it is
    // the whole widget.
    return top > c.top() && top < c.bottom() ? QRect(QPoint(c.left(), top), c.bottomRight()) : c;
  };
  h.dispatch = [](docmanager::NorvDocManager* doc, const std::string& action) {
    NorvDocumentWindow* w = window_of(doc);
    return w && w->menus() && w->menus()->router().dispatch(action);
  };
  h.focusCanvas = [](docmanager::NorvDocManager* doc) {
    NorvDocumentWindow* w = window_of(doc);
    if (!w) return;
    w->activateWindow();
    if (QWidget* c = w->canvasWidget(); c && !c->hasFocus()) c->setFocus();
  };
  h.makeBody = [](const std::string& name) { return ui::makePaletteRoot(name); };
  return h;
}

NorvLaunchHooks with_shell_hooks(NorvLaunchHooks hooks) {
  // A hook supplied by the caller wins; the shell fills only an empty one.
  if (!hooks.crash_window_state) hooks.crash_window_state = shell_window_state;
  return hooks;
}

}  // namespace

NorvAppShell::NorvAppShell(std::shared_ptr<kb::MainQueue> queue, std::vector<std::string> args, NorvLaunchHooks hooks)
    : input_events_(std::make_unique<NorvInputEventFilter>()), host_(std::make_unique<QtUiHost>()) {
  delegate_ = std::make_unique<AppDelegate>(*host_, std::move(queue), std::move(args), with_shell_hooks(std::move(hooks)));
  // Host and delegate need each other: the delegate is constructed with the host, and the host
  // gets its pointer back only now that the delegate exists.
  host_->set_delegate(delegate_.get());
  documents_ = std::make_unique<NorvDocumentController>(*host_, *delegate_);
  palette_host_ = std::make_unique<ui::QtPaletteHost>(palette_hooks());
  palettes_ = std::make_unique<ui::NorvPaletteManager>(*palette_host_, nullptr, kb::MainQueue::current());
  // The same two-step link as above: the manager is built on the palette host, which then learns
  // of its manager.
  palette_host_->setManager(palettes_.get());
  docmanager::PaletteRegistry::setShared(palettes_.get());
  set_untitled_document_opener(documents_.get());
  engine::Pasteboard::setGeneral(std::make_shared<QtPasteboard>());
  scripting::NorvSkiaScripting::setUiHost(std::make_shared<QtScriptUiHost>());
}

NorvAppShell::~NorvAppShell() {
  // From here on, outside access is cut first, then the objects are destroyed, users before what
  // they use: the palette manager goes before its host.
  scripting::NorvSkiaScripting::setUiHost(nullptr);
  set_untitled_document_opener(nullptr);
  docmanager::PaletteRegistry::setShared(nullptr);
  palette_host_->setManager(nullptr);
  palettes_.reset();
  palette_host_.reset();
  documents_.reset();
  host_->set_delegate(nullptr);
  // Must run while delegate_ is alive, since the menu is obtained from it; the members themselves
  // are destroyed after this body.
  NorvQtMenus::release(delegate_->main_menu());
}
