/*
 * Backs the palette manager's window, screen and host interfaces with Qt widgets. makePanel builds
 * a panel, wraps it in a QtPaletteWindow and wires the panel's callbacks to that wrapper or to the
 * manager; hostFor keeps one QtHostWindow per document widget, which carries its attached panels
 * along when the widget moves. Rectangles are converted to palette space in these wrappers, so the
 * manager works with y up throughout. Key events pass through an application-wide filter that
 * sends a panel's keys to the palette routing and Tab elsewhere to the manager. Until setManager
 * has been called, the filter and the activation timer do nothing.
 */
#include "ui/framework/view/qt_palette_host.h"

#include <algorithm>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

#include "docmanager/view_models.h"
#include "ui/framework/view/norv_floating_dialog.h"
#include "ui/framework/view/norv_palette_panel.h"
#include "ui/framework/view/qt_palette_geometry.h"

namespace ui {

// ---------------------------------------------------------------------------
// Screens and document windows
// ---------------------------------------------------------------------------

namespace {

// Asks Qt on each call and stores nothing, so an added or resized screen shows up at the next
// query. Available geometry leaves out task bars and docks.
class QtScreenSet final : public ScreenSet {
 public:
  std::vector<PRect> visibleFrames() const override {
    std::vector<PRect> out;
    for (QScreen* s : QGuiApplication::screens()) out.push_back(toPaletteSpace(s->availableGeometry()));
    return out;
  }
  std::optional<PRect> mainVisibleFrame() const override {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return std::nullopt;
    return toPaletteSpace(s->availableGeometry());
  }
};

// A spin box is listed itself because it holds the focus in place of its inner line edit.
bool isTextWidget(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

class QtPaletteWindow;

}  // namespace

// A document window as the palettes see it. Its child palettes move with it.
class QtHostWindow final : public QObject, public HostWindow {
 public:
  QtHostWindow(QWidget* w, std::function<QRect(QWidget*)> area)
      : widget_(w), area_(std::move(area)), last_pos_(w->pos()) {
    // Watching from outside lets any QWidget serve as a document window without subclassing it.
    w->installEventFilter(this);
  }
  ~QtHostWindow() override {
    if (widget_) widget_->removeEventFilter(this);
  }
  QWidget* widget() const { return widget_; }
  // The frame palettes are placed and kept in: the window's frame below the
  // top of its document area, so that they never cover the title bar, the
  // menu bar or the tab strip (nor, without a window manager, its first tab).
  PRect frame() const override {
    if (!widget_) return {};
    QRect f = widget_->frameGeometry();
    const QRect a = documentArea();
    // Only a document top strictly inside the frame trims it: a frame from 100 to 899 with a
    // document top at 160 becomes 160 to 899. setTop keeps the bottom edge, so the height shrinks.
    if (!a.isEmpty() && a.top() > f.top() && a.top() < f.bottom()) f.setTop(a.top());
    return toPaletteSpace(f);
  }
  // The content area: the document area of the window.
  PRect contentFrame() const override { return widget_ ? toPaletteSpace(documentArea()) : PRect{}; }
  std::optional<PRect> screenVisibleFrame() const override {
    if (!widget_ || !widget_->screen()) return std::nullopt;
    return toPaletteSpace(widget_->screen()->availableGeometry());
  }
  bool isVisible() const override { return widget_ && widget_->isVisible(); }
  // In global coordinates: what the window names, else a main window's
  // central widget (without the menu bar), else the whole window.
  QRect documentArea() const {
    if (!widget_) return {};
    if (area_)
      if (const QRect a = area_(widget_.data()); !a.isEmpty()) return a;
    if (auto* mw = qobject_cast<QMainWindow*>(widget_.data()); mw && mw->centralWidget()) {
      QWidget* c = mw->centralWidget();
      // The central widget's own position is relative to the main window, hence the mapping of its
      // corner to global coordinates.
      return QRect(c->mapToGlobal(QPoint(0, 0)), c->size());
    }
    return widget_->geometry();
  }
  void addChild(QWidget* panel) {
    // A panel listed twice would be shifted by twice the distance on each window move.
    if (std::find(children_.begin(), children_.end(), panel) == children_.end()) children_.push_back(panel);
  }
  void removeChild(QWidget* panel) {
    // A null argument clears out the entries whose panels are gone, since those compare equal to
    // null.
    children_.erase(std::remove(children_.begin(), children_.end(), panel), children_.end());
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == widget_ && e->type() == QEvent::Move) {
      // The palettes follow their document window.
      const QPoint now = widget_->pos(), delta = now - last_pos_;
      // Updated even with no panel attached, so that the next difference starts from the window's
      // real position. A window going from (100, 100) to (130, 90) gives (30, -10), and a visible
      // panel at (500, 200) lands on (530, 190).
      last_pos_ = now;
      if (!delta.isNull())
        for (auto& c : children_)
          if (c && c->isVisible()) c->move(c->pos() + delta);
    }
    // Child palettes stay above their window, also where no window manager
    // honours the transient link.
    if (o == widget_ && (e->type() == QEvent::Show || e->type() == QEvent::WindowActivate ||
                         e->type() == QEvent::ZOrderChange))
      QTimer::singleShot(0, this, [this] {
        // Runs from the event loop, after the window has handled the event itself. Panels are
        // raised in the order they were attached, so the last one ends on top. The timer's context
        // object drops the call if this host is destroyed first.
        for (auto& c : children_)
          if (c && c->isVisible()) c->raise();
        // Dialogs float one level above the palettes.
        NorvFloatingDialog::raiseLiveDialogs();
      });
    // The filter only observes; the window still receives the event.
    return false;
  }

 private:
  // The widget is not owned and may be destroyed first. The pointer then turns null, and the
  // accessors answer with empty values.
  QPointer<QWidget> widget_;
  std::function<QRect(QWidget*)> area_;
  QPoint last_pos_;
  std::vector<QPointer<QWidget>> children_;
};

namespace {

// Adapts one panel to the manager's PaletteWindow. The wrapper decides when the panel is deleted,
// yet tolerates Qt destroying it earlier, so each access tests the pointer. The parent is held
// weakly, so a palette does not keep a document window's host alive.
class QtPaletteWindow final : public PaletteWindow {
 public:
  QtPaletteWindow(NorvPalettePanel* panel, NorvAppFrontmostGate& gate) : PaletteWindow(gate), panel_(panel) {}
  ~QtPaletteWindow() override {
    // Detach first, while the panel pointer can still be matched in the host's child list.
    // Deletion is deferred because the last reference to this wrapper can end inside one of the
    // panel's own callbacks, which lock it while they run.
    removeFromParent();
    if (panel_) panel_->deleteLater();
  }
  NorvPalettePanel* panel() const { return panel_; }

  std::string title() const override { return panel_ ? panel_->paletteName() : std::string(); }
  PRect frame() const override { return panel_ ? toPaletteSpace(panel_->geometry()) : PRect{}; }
  // The second argument has no effect here: the geometry is set directly.
  void setFrame(const PRect& r, bool) override {
    if (panel_) panel_->setGeometry(fromPaletteSpace(r));
  }
  bool isVisible() const override { return panel_ && panel_->isVisible(); }
  double alpha() const override { return panel_ ? panel_->windowOpacity() : 1; }
  void setAlpha(double a) override {
    if (panel_) panel_->setWindowOpacity(a);
  }
  PSize minSize() const override {
    return panel_ ? PSize{double(panel_->minimumWidth()), double(panel_->minimumHeight())} : PSize{};
  }
  PSize maxSize() const override {
    return panel_ ? PSize{double(panel_->maximumWidth()), double(panel_->maximumHeight())} : PSize{};
  }
  void setMinSize(PSize s) override {
    if (panel_) panel_->setMinimumSize(int(s.w), int(s.h));
  }
  void setMaxSize(PSize s) override {
    // The cap is applied before the cast, so a huge or infinite limit cannot overflow int: 50000
    // becomes 16000, 400 stays 400.
    if (panel_) panel_->setMaximumSize(int(std::min(s.w, 16000.0)), int(std::min(s.h, 16000.0)));
  }
  void setContentMinWidth(double w) override {
    if (panel_) panel_->setMinimumWidth(int(w));
  }
  std::optional<PSize> fittingSize() const override {
    if (!panel_) return std::nullopt;
    const QSize s = panel_->sizeHint();
    // A widget without a layout or a hint of its own reports an invalid size, which is passed on
    // as no value.
    if (!s.isValid()) return std::nullopt;
    return PSize{double(s.width()), double(s.height())};
  }
  std::shared_ptr<HostWindow> parentWindow() const override { return parent_.lock(); }
  void addAsChildOf(const std::shared_ptr<HostWindow>& p) override {
    // A null parent, or a HostWindow of another class, leaves the palette unattached.
    auto* host = dynamic_cast<QtHostWindow*>(p.get());
    if (!panel_ || !host || !host->widget()) return;
    // A widget that was never shown has no window handle yet. Asking for winId creates the native
    // window on both sides, which the transient link below needs.
    panel_->winId();
    host->widget()->winId();
    if (QWindow* w = panel_->windowHandle()) w->setTransientParent(host->widget()->windowHandle());
    host->addChild(panel_);
    parent_ = p;
    panel_->raise();
  }
  void removeFromParent() override {
    if (auto p = parent_.lock())
      if (auto* host = dynamic_cast<QtHostWindow*>(p.get())) host->removeChild(panel_);
    // Both steps tolerate a palette without a parent, so the destructor can call this
    // unconditionally.
    parent_.reset();
    if (panel_ && panel_->windowHandle()) panel_->windowHandle()->setTransientParent(nullptr);
  }
  bool inLiveResize() const override { return panel_ && panel_->liveResizing(); }
  std::optional<PRect> screenVisibleFrame() const override {
    if (!panel_ || !panel_->screen()) return std::nullopt;
    return toPaletteSpace(panel_->screen()->availableGeometry());
  }
  bool firstResponderIsText() const override {
    // focusWidget names the child that would take the focus even while the panel is inactive;
    // hasFocus tells whether it really holds it.
    return panel_ && panel_->focusWidget() && isTextWidget(panel_->focusWidget()) && panel_->focusWidget()->hasFocus();
  }
  void endTextEditing() override {
    if (panel_ && panel_->focusWidget()) panel_->focusWidget()->clearFocus();
  }
  void close() override {
    if (panel_) panel_->close();
  }

 protected:
  void platformOrderFront() override {
    if (!panel_) return;
    panel_->show();
    panel_->raise();
    // Dialogs float one level above the palettes.
    NorvFloatingDialog::raiseLiveDialogs();
  }
  void platformOrderOut() override {
    if (panel_) panel_->hide();
  }

 private:
  QPointer<NorvPalettePanel> panel_;
  std::weak_ptr<HostWindow> parent_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The host
// ---------------------------------------------------------------------------

QtPaletteHost::QtPaletteHost(QtPaletteHostHooks hooks)
    : hooks_(std::move(hooks)), screens_(std::make_unique<QtScreenSet>()) {
  // Installed on the application, the filter sees the events of all its widgets, so eventFilter
  // discards other event types first.
  if (qApp) qApp->installEventFilter(this);
  activation_settle_.setSingleShot(true);
  // Each state change restarts the 150 ms. Going inactive at 0 ms and active again at 40 ms fires
  // once, at 190 ms, when the state is active and there is nothing to report.
  activation_settle_.setInterval(150);
  connect(&activation_settle_, &QTimer::timeout, this, &QtPaletteHost::applicationStateSettled);
  // Focus moving between our own windows passes through "inactive" for a
  // moment: only a state that holds counts.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { activation_settle_.start(); });
}

QtPaletteHost::~QtPaletteHost() {
  if (qApp) qApp->removeEventFilter(this);
}

// Reads the state as it is now, not the one that started the timer. resigned_ makes the two
// notifications alternate, beginning with a resign, so a repeated state is reported once.
void QtPaletteHost::applicationStateSettled() {
  if (!manager_) return;
  const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
  if (!active && !resigned_) {
    resigned_ = true;
    manager_->applicationDidResignActive();
  } else if (active && resigned_) {
    resigned_ = false;
    manager_->applicationDidBecomeActive();
  }
}

NorvPalettePanel* QtPaletteHost::panelWidget(const PaletteWindow* w) {
  auto* q = dynamic_cast<const QtPaletteWindow*>(w);
  return q ? q->panel() : nullptr;
}

std::shared_ptr<PaletteWindow> QtPaletteHost::makePanel(const std::string& name) {
  QWidget* body = hooks_.makeBody ? hooks_.makeBody(name) : nullptr;
  auto* panel = new NorvPalettePanel(name, body);
  auto window = std::make_shared<QtPaletteWindow>(panel, NorvAppFrontmostGate::shared());
  // The wrapper controls the panel's lifetime and the panel stores these callbacks. A shared
  // pointer captured in them would form a cycle, and neither would be freed.
  std::weak_ptr<PaletteWindow> weak = window;
  // The host is captured as a bare pointer and has to outlive the panel's use of this callback.
  panel->on_close = [this, name] {
    if (manager_) manager_->hidePalette(name);
  };
  panel->on_reset_all = [this] {
    if (manager_) manager_->confirmResetAllPalettes(mainWindow());
  };
  // The wrapper's own handler is looked up when the event comes, so it may be assigned after
  // makePanel returns. The resize and activation callbacks work the same way.
  panel->on_moved = [weak] {
    if (auto w = weak.lock(); w && w->on_moved) w->on_moved();
  };
  panel->on_resized = [weak] {
    if (auto w = weak.lock(); w && w->on_resized) w->on_resized();
  };
  panel->on_activated = [weak] {
    if (auto w = weak.lock(); w && w->on_became_key) w->on_became_key();
  };
  panel->on_drag_ended = [weak, panel] {
    // Back within 16 points of the screen, never above its top.
    auto w = weak.lock();
    // The bare panel pointer holds because the callback is stored inside that same panel.
    if (!w || !panel->screen()) return;
    const PRect v = toPaletteSpace(panel->screen()->availableGeometry());
    const PRect f = w->frame();
    // No origin from clampOrigin means that the window stays where it is.
    if (auto o = clampOrigin(f, v, 16, 0)) w->setFrameOrigin(*o);
  };
  // Gives the panel its hinted size before the caller first reads its frame.
  panel->adjustSize();
  return window;
}

// The same widget gets the same host object for as long as it lives. That matters because the host
// carries the list of attached panels, which a second object would not know.
std::shared_ptr<HostWindow> QtPaletteHost::hostFor(QWidget* w) {
  if (!w) return nullptr;
  // Windows gone since are forgotten.
  for (auto it = hosts_.begin(); it != hosts_.end();)
    it = it->second->widget() ? std::next(it) : hosts_.erase(it);
  // A new widget can be allocated at the address of a destroyed one. The sweep above keeps such a
  // key from finding the old host, whose widget pointer is null.
  auto& slot = hosts_[w];
  if (!slot) slot = std::make_shared<QtHostWindow>(w, hooks_.documentArea);
  return slot;
}

std::shared_ptr<HostWindow> QtPaletteHost::documentWindow(docmanager::NorvDocManager* doc) {
  // A missing hook and a hook that finds no widget both end as a null host.
  return hostFor(hooks_.documentWidget ? hooks_.documentWidget(doc) : nullptr);
}

std::shared_ptr<HostWindow> QtPaletteHost::mainWindow() {
  return hostFor(hooks_.mainWidget ? hooks_.mainWidget() : nullptr);
}

const ScreenSet& QtPaletteHost::screens() const { return *screens_; }

bool QtPaletteHost::confirmResetAllPalettes() {
  if (hooks_.resetAnswer) return hooks_.resetAnswer();
  QMessageBox box(QMessageBox::Warning, QString(), QStringLiteral("Reset all palettes to their default layout?"));
  box.setInformativeText(QStringLiteral(
      "Every palette returns to its factory position, size and visibility, and the ones outside the standard "
      "workspace are closed. This cannot be undone."));
  box.setWindowModality(Qt::ApplicationModal);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  // Return picks Cancel, and Escape does too through the reject role, so the reset needs a
  // deliberate choice of OK.
  box.setDefaultButton(cancel);
  box.exec();
  return box.clickedButton() == ok;
}

void QtPaletteHost::focusCanvas(docmanager::NorvDocManager* doc) {
  if (hooks_.focusCanvas) hooks_.focusCanvas(doc);
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

namespace {

// Translates a Qt key into the form routePaletteKey and handleTabKey take. Letters go into chars,
// the listed special keys into keyCode, and other keys leave both at their defaults.
PaletteKey paletteKey(const QKeyEvent& k) {
  PaletteKey p;
  const Qt::KeyboardModifiers m = k.modifiers();
  p.shift = m & Qt::ShiftModifier;
  // On macOS Qt reports the Command key as ControlModifier and the Control key as MetaModifier.
  // Elsewhere this makes Ctrl act as command.
  p.command = m & Qt::ControlModifier;
  p.option = m & Qt::AltModifier;
  p.control = m & Qt::MetaModifier;
  switch (k.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // Qt reports Shift+Tab as Backtab. Both share one code, and the shift flag tells the
      // direction.
      p.keyCode = 48;
      break;
    case Qt::Key_Backspace:
      p.keyCode = 51;
      break;
    case Qt::Key_Delete:
      p.keyCode = 117;
      break;
    case Qt::Key_Escape:
      p.keyCode = 53;
      break;
    default:
      // The letter is lower case whatever the modifiers: Ctrl+Shift+Z gives "z" with shift and
      // command set.
      if (k.key() >= Qt::Key_A && k.key() <= Qt::Key_Z) p.chars = std::string(1, char('a' + (k.key() - Qt::Key_A)));
  }
  return p;
}

// Both delete directions become the one "delete" action. Null means there is nothing to send to
// the document.
const char* actionFor(PaletteKeyRoute r) {
  switch (r) {
    case PaletteKeyRoute::undo: return "undo";
    case PaletteKeyRoute::redo: return "redo";
    case PaletteKeyRoute::cut: return "cut";
    case PaletteKeyRoute::copy: return "copy";
    case PaletteKeyRoute::paste: return "paste";
    case PaletteKeyRoute::deleteBackward:
    case PaletteKeyRoute::deleteForward: return "delete";
    case PaletteKeyRoute::endEditing:
    case PaletteKeyRoute::closePalette:
    case PaletteKeyRoute::none: break;
  }
  return nullptr;
}

}  // namespace

// Qt offers a key as ShortcutOverride before it sends KeyPress. Accepting the override stops
// shortcuts from taking the key and brings it back as KeyPress, so the override is only claimed
// here and the work is done on the press. True stops the event; false passes it on to the focused
// widget.
bool QtPaletteHost::handlePaletteKey(NorvPalettePanel* panel, QEvent* e) {
  auto* k = static_cast<QKeyEvent*>(e);
  QWidget* focus = panel->focusWidget();
  const bool editing = focus && focus->hasFocus() && isTextWidget(focus);
  bool canUndo = false, canRedo = false;
  // A spin box edits through its line edit.
  QLineEdit* spinEdit = qobject_cast<QAbstractSpinBox*>(focus) ? focus->findChild<QLineEdit*>() : nullptr;
  // Availability comes from whichever text control is in focus. The casts pass null through, so
  // without a focus widget both flags stay false.
  if (auto* le = spinEdit ? spinEdit : qobject_cast<QLineEdit*>(focus)) {
    canUndo = le->isUndoAvailable();
    canRedo = le->isRedoAvailable();
  } else if (auto* te = qobject_cast<QTextEdit*>(focus)) {
    canUndo = te->document()->isUndoAvailable();
    canRedo = te->document()->isRedoAvailable();
  } else if (auto* pe = qobject_cast<QPlainTextEdit*>(focus)) {
    canUndo = pe->document()->isUndoAvailable();
    canRedo = pe->document()->isRedoAvailable();
  }
  const PaletteKeyRoute route = routePaletteKey(paletteKey(*k), editing, canUndo, canRedo);
  if (route == PaletteKeyRoute::endEditing || route == PaletteKeyRoute::closePalette) {
    // An open menu or list of the palette keeps its Escape.
    if (QApplication::activePopupWidget()) return false;
    e->accept();
    if (e->type() == QEvent::ShortcutOverride) return true;
    if (route == PaletteKeyRoute::endEditing)
      focus->clearFocus();
    else
      manager_->hidePalette(panel->paletteName());
    return true;
  }
  const char* action = actionFor(route);
  docmanager::NorvDocManager* doc = manager_ ? manager_->activeDoc() : nullptr;
  if (!action || !doc || !hooks_.dispatch) return false;
  if (e->type() == QEvent::ShortcutOverride) {
    // The key is ours: no shortcut of this window takes it.
    e->accept();
    return true;
  }
  // When the action did not run, the press goes on to the widget.
  return hooks_.dispatch(doc, action);
}

// Collects the window and focus state and leaves the decision to the manager. Without a document
// widget the window conditions are both false. The receiver has to sit in the document window
// itself, so Tab in another top-level window does not count.
bool QtPaletteHost::handleTab(QWidget* receiver, QEvent* e) {
  auto* k = static_cast<QKeyEvent*>(e);
  docmanager::NorvDocManager* doc = manager_->activeDoc();
  QWidget* docWidget = doc && hooks_.documentWidget ? hooks_.documentWidget(doc) : nullptr;
  TabKeyContext c;
  c.hasActiveDocumentWindow = docWidget != nullptr;
  // A modal dialog or an open menu over the window keeps its keys.
  c.eventInActiveKeyWindow = docWidget && QApplication::activeWindow() == docWidget &&
                             receiver->window() == docWidget && !QApplication::activeModalWidget() &&
                             !QApplication::activePopupWidget();
  QWidget* focus = QApplication::focusWidget();
  c.firstResponderIsText = focus && isTextWidget(focus);
  return manager_->handleTabKey(paletteKey(*k), c);
}

bool QtPaletteHost::eventFilter(QObject* watched, QEvent* e) {
  if (!manager_ || (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride)) return false;
  // Qt hands a key to the native window object before the widget. The cast skips that first
  // delivery, so the key is not handled twice.
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || !w->window()) return false;
  // Tested before Tab, so a Tab pressed inside a panel goes through the palette routing and never
  // reaches handleTab.
  if (auto* panel = qobject_cast<NorvPalettePanel*>(w->window())) return handlePaletteKey(panel, e);
  auto* k = static_cast<QKeyEvent*>(e);
  // Tab counts on KeyPress alone; taking the override as well would ask the manager twice for one
  // press.
  if (e->type() == QEvent::KeyPress && (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab))
    return handleTab(w, e);
  return false;
}

}  // namespace ui
