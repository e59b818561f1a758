/*
 * Runs a floating dialog as three cooperating parts: a Qt window, a controller and a toolkit-free
 * core that decides on placement, focus and closing. The core acts on the window through a port,
 * and the window reports moves, resizes, activation and closing back through the controller.
 * Before the port moves or resizes the window it notes the expected result, so the window can tell
 * the program's changes from the user's. The window owns the controller, and a closed dialog is
 * not presented again. Separate helpers place ordinary windows by a saved frame and choose the
 * field that gets the first focus.
 */
#include "ui/framework/view/norv_floating_dialog.h"

#include "ui/framework/view/accessible_roles.h"

#include <algorithm>
#include <utility>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/framework/view/norv_palette_panel.h"
#include "ui/framework/view/qt_palette_geometry.h"
#include "util/defaults.h"
#include "util/main_queue.h"

namespace ui {

namespace {

// The presented dialogs, in the order of their first `present()`. The entries are weak and own
// nothing; closing or destroying a dialog takes it out.
std::vector<QPointer<NorvFloatingDialog>>& live() {
  static std::vector<QPointer<NorvFloatingDialog>> dialogs;
  return dialogs;
}

PSize psize(const QSize& s) { return {double(s.width()), double(s.height())}; }
// Rounds to the nearest pixel rather than cutting off: a height of 227.6 becomes 228.
QSize qsize(PSize s) { return QSize(int(std::lround(s.w)), int(std::lround(s.h))); }

// The available area leaves out space reserved by panels and docks. No screen gives no value, as
// when the pointer is over none.
std::optional<PRect> visibleFrameOf(QScreen* s) {
  if (!s) return std::nullopt;
  return toPaletteSpace(s->availableGeometry());
}

DialogKeyEvent keyEventOf(const QKeyEvent* k) {
  DialogKeyEvent e;
  // A ShortcutOverride counts as a key going down, so the window's filter reaches the same
  // decision for it as for the key press that follows.
  e.keyDown = k->type() == QEvent::KeyPress || k->type() == QEvent::ShortcutOverride;
  switch (k->key()) {
    case Qt::Key_Escape: e.key = DialogKeyEvent::Key::escape; break;
    case Qt::Key_Return: e.key = DialogKeyEvent::Key::ret; break;
    case Qt::Key_Enter: e.key = DialogKeyEvent::Key::keypadEnter; break;
    default: break;
  }
  const Qt::KeyboardModifiers m = k->modifiers();
  e.shift = m & Qt::ShiftModifier;
  e.control = m & Qt::ControlModifier;
  e.alt = m & Qt::AltModifier;
  e.meta = m & Qt::MetaModifier;
  e.escapeText = k->text() == QString(QChar(27));
  return e;
}

}  // namespace

// ---------------------------------------------------------------------------
// The window as the placement's port
// ---------------------------------------------------------------------------

class QtDialogWindowPort final : public DialogWindowPort {
 public:
  // The window is held weakly. Once it is gone, queries answer with neutral values such as an
  // empty rectangle or an alpha of 1, and commands do nothing.
  explicit QtDialogWindowPort(NorvAuxDialogWindow* w) : w_(w) {}

  PRect frame() const override { return w_ ? toPaletteSpace(w_->frameGeometry()) : PRect{}; }
  void setFrameOrigin(PPoint p) override {
    if (!w_) return;
    // The origin is converted together with the current frame size as one rectangle, and Qt's
    // top-left corner is taken from the result.
    const PRect f = frame();
    const QPoint topLeft = fromPaletteSpace({p.x, p.y, f.w, f.h}).topLeft();
    // Set before the move, because `moveEvent` may run inside `move()` and compares against it.
    w_->expected_pos_ = topLeft;
    w_->move(topLeft);
  }
  // The frame's extra size around the content: a 620 x 440 frame around 620 x 410 content gives 0
  // x 30. It is zero as long as the window system has added no frame.
  PSize decorations() const {
    if (!w_) return {};
    return {double(w_->frameGeometry().width() - w_->width()), double(w_->frameGeometry().height() - w_->height())};
  }
  PSize frameSizeForContent(PSize c) const override {
    const PSize d = decorations();
    return {c.w + d.w, c.h + d.h};
  }
  PSize contentSize() const override { return w_ ? psize(w_->size()) : PSize{}; }
  void setContentSize(PSize s) override {
    if (!w_) return;
    const QSize q = qsize(s);
    // Noted before resizing, for the same reason as the position: `resizeEvent` takes another size
    // for the user's. A fixed dialog gets `setFixedSize`, which sets minimum and maximum together
    // and so keeps the user from resizing it.
    w_->expected_size_ = q;
    if (!w_->resizable_)
      w_->setFixedSize(q);
    else
      w_->resize(q);
  }
  void setFrameSize(PSize s) override {
    // The reverse of `frameSizeForContent`: with decorations of 0 x 30, a frame of 620 x 440 asks
    // for content of 620 x 410.
    const PSize d = decorations();
    setContentSize({s.w - d.w, s.h - d.h});
  }
  std::optional<PSize> fittingSize() override {
    if (!w_ || !w_->layout()) return std::nullopt;
    // Brings a pending layout up to date first, otherwise the hint could describe the content
    // before its last change. The hint includes the margins: content of 300 x 200 gives 300 + 32
    // by 200 + 28, so 332 x 228.
    w_->layout()->activate();
    const QSize hint = w_->layout()->totalSizeHint();
    if (!hint.isValid()) return std::nullopt;
    return psize(hint);
  }
  PSize contentMinSize() const override { return w_ ? psize(w_->minimumSize()) : PSize{}; }
  PSize contentMaxSize() const override { return w_ ? psize(w_->maximumSize()) : PSize{}; }
  void setContentMinSize(PSize s) override {
    if (w_) w_->setMinimumSize(qsize(s));
  }
  // The limit is capped at Qt's largest widget size, because Qt does not accept a larger one and a
  // huge value would not fit an int either.
  void setContentMaxSize(PSize s) override {
    if (w_) w_->setMaximumSize(qsize({std::min(s.w, double(QWIDGETSIZE_MAX)), std::min(s.h, double(QWIDGETSIZE_MAX))}));
  }
  bool isVisible() const override { return w_ && w_->isVisible(); }
  double alpha() const override { return w_ ? w_->windowOpacity() : 1; }
  void setAlpha(double a) override {
    if (w_) w_->setWindowOpacity(a);
  }
  // The port has no such state to report; `resizeEvent` tells the core when a resize by the user
  // begins.
  bool inLiveResize() const override { return false; }
  // Collects the candidates and leaves the choice to `dialogTargetScreen`. A candidate without a
  // window or screen behind it stays empty.
  std::optional<PRect> targetScreen() const override {
    if (!w_) return std::nullopt;
    DialogScreenCandidates c;
    QWidget* parent = w_->parentWindow();
    if (parent && parent != w_) c.parent = visibleFrameOf(parent->screen());
    if (QWidget* key = QApplication::activeWindow(); key && key != w_ && !(key->windowFlags() & Qt::Tool))
      c.keyWindow = visibleFrameOf(key->screen());
    c.underMouse = visibleFrameOf(QGuiApplication::screenAt(QCursor::pos()));
    c.mainScreen = visibleFrameOf(QGuiApplication::primaryScreen());
    if (!QGuiApplication::screens().isEmpty()) c.firstScreen = visibleFrameOf(QGuiApplication::screens().front());
    return dialogTargetScreen(c);
  }
  void platformCenter() override {}
  void makeKeyAndOrderFront() override {
    if (!w_) return;
    // Shown before it is raised and activated, since a hidden window can take neither the front
    // nor the keyboard.
    w_->show();
    w_->raise();
    w_->activateWindow();
  }
  void orderFront() override {
    if (!w_) return;
    w_->show();
    w_->raise();
  }
  void orderOut() override {
    if (w_) w_->hide();
  }
  // Attachment is just a flag here: the relation to the parent window was fixed when the window
  // was made. It fails, and clears the flag, when there is no visible parent.
  bool attachToParent() override {
    QWidget* parent = w_ ? w_->parentWindow() : nullptr;
    if (!parent || parent == w_ || !parent->isVisible()) return attached_ = false;
    // A tool window made with a parent is transient for it: raising it puts
    // it above the document window and its palettes.
    w_->raise();
    return attached_ = true;
  }
  void detachFromParent() override { attached_ = false; }
  bool hasParent() const override { return attached_; }
  // The qualified name is needed: inside the class, the plain name would find this method itself.
  void focusFirstTextField() override { ui::focusFirstTextField(w_); }
  // Ends in the same `closeEvent` as the title bar's close button, so the controller learns of
  // both in one place.
  void close() override {
    if (w_) w_->close();
  }

 private:
  QPointer<NorvAuxDialogWindow> w_;
  bool attached_ = false;
};

// ---------------------------------------------------------------------------
// NorvAuxDialogWindow
// ---------------------------------------------------------------------------

NorvAuxDialogWindow::NorvAuxDialogWindow(QWidget* parentWindow, bool resizable)
    : QWidget(parentWindow, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      parent_window_(parentWindow),
      resizable_(resizable) {
  setObjectName(QStringLiteral("norv.auxDialog"));
  // Closing hides the window and keeps the object, because `closeEvent` still calls into the
  // controller that the window owns.
  setAttribute(Qt::WA_DeleteOnClose, false);
  installAccessibleRoles();
  applyDarkAppearance(this);
  // Escape and Return are decided here before the focused control sees them.
  qApp->installEventFilter(this);
}

// The controller is a child of this window, so without the explicit delete Qt would destroy it
// later, in the base class destructor. Each side's pointer to the other is cleared first: no
// window event finds a controller being destroyed, and the controller's destructor does not reach
// back into the window.
NorvAuxDialogWindow::~NorvAuxDialogWindow() {
  qApp->removeEventFilter(this);
  // The controller goes first, while this is still a whole dialog window.
  if (NorvFloatingDialog* d = std::exchange(dialog_, nullptr)) {
    d->window_.clear();
    delete d;
  }
}

// Also used for the preset bar's save sheet. Active and inactive get the same colours, so the
// dialog keeps its look when another window has the focus; disabled text is dimmed.
void NorvAuxDialogWindow::applyDarkAppearance(QWidget* w) {
  QPalette p = w->palette();
  const QColor window(34, 34, 36), base(24, 24, 26), button(62, 62, 66), text(236, 236, 238), dim(140, 140, 146);
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::Window, window);
    p.setColor(g, QPalette::WindowText, text);
    p.setColor(g, QPalette::Base, base);
    p.setColor(g, QPalette::AlternateBase, window);
    p.setColor(g, QPalette::Text, text);
    p.setColor(g, QPalette::Button, button);
    p.setColor(g, QPalette::ButtonText, text);
    p.setColor(g, QPalette::Highlight, QColor(47, 110, 220));
    p.setColor(g, QPalette::HighlightedText, Qt::white);
    p.setColor(g, QPalette::PlaceholderText, dim);
    p.setColor(g, QPalette::ToolTipBase, window);
    p.setColor(g, QPalette::ToolTipText, text);
  }
  p.setColor(QPalette::Disabled, QPalette::Window, window);
  p.setColor(QPalette::Disabled, QPalette::Base, base);
  p.setColor(QPalette::Disabled, QPalette::Button, button);
  for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, r, dim);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

bool NorvAuxDialogWindow::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type t = e->type();
  // Qt first offers a key as a ShortcutOverride and then, if that was accepted, sends it as a key
  // press. The filter claims the key in the first pass and acts in the second.
  if (t != QEvent::KeyPress && t != QEvent::ShortcutOverride) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // The filter sits on the application, so keys for other windows come by too and are let through.
  // A pop-up such as the preset bar's save sheet is a window of its own and handles its Return
  // itself.
  if (!widget || widget->window() != this) return false;
  auto* key = static_cast<QKeyEvent*>(e);
  // Undo and Redo belong to the dialog, never to the document: its router
  // answers them (nothing without one). A text field with its own typing
  // to undo keeps them.
  const bool undo = key->matches(QKeySequence::Undo), redo = key->matches(QKeySequence::Redo);
  if (undo || redo) {
    auto* edit = qobject_cast<QLineEdit*>(widget);
    // Undo and Redo are looked at separately: a field that can undo but not redo keeps the Undo
    // key, while Redo goes to the router.
    if (edit && (undo ? edit->isUndoAvailable() : edit->isRedoAvailable())) return false;
    if (t == QEvent::ShortcutOverride) {
      e->accept();
      return true;
    }
    // The router is asked before it acts, and the key is consumed even if it declines, so it does
    // not travel on.
    if (dialogValidatesUndo(undoRouter.get(), redo)) dialogPerformUndo(undoRouter.get(), redo);
    return true;
  }
  // A sheet: a modal window of this dialog keeps Return for itself.
  QWidget* modal = QApplication::activeModalWidget();
  // A modal window counts as a sheet when its parent widget lies in this dialog.
  const bool sheet = modal && modal != this && modal->parentWidget() && modal->parentWidget()->window() == this;
  // Whether the two actions are set is part of the decision, as is the sheet.
  const DialogKeyAction action =
      dialogKeyAction(keyEventOf(key), bool(onCancel), bool(onConfirm), sheet);
  // A passed key goes to the focused control, so a number field can handle its own Return or
  // Escape.
  if (action == DialogKeyAction::pass) return false;
  if (t == QEvent::ShortcutOverride) {
    // No shortcut of the document window takes the key: it comes back here
    // as a key press.
    e->accept();
    return true;
  }
  // Held: the action may close the window and end the dialog.
  std::function<void()> run = action == DialogKeyAction::cancel ? onCancel : onConfirm;
  run();
  return true;
}

// After the base class has handled the event, the controller tells the core and leaves the list of
// live dialogs.
void NorvAuxDialogWindow::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  if (dialog_) dialog_->windowClosed();
}

void NorvAuxDialogWindow::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  // The window stands where the port put it, so this is the program's own move. Any other position
  // of a visible dialog is reported to the core as a move.
  if (expected_pos_ && *expected_pos_ == pos()) return;
  if (dialog_ && isVisible()) dialog_->core().windowDidMove();
}

void NorvAuxDialogWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!dialog_ || !dialog_->core_) return;
  // A size the dialog did not ask for is the user's resize.
  if (isVisible() && expected_size_ && *expected_size_ != size()) dialog_->core().windowWillStartLiveResize();
  // Sent for both kinds of resize; a user's resize is announced as such just before.
  dialog_->core().windowDidResize();
}

bool NorvAuxDialogWindow::event(QEvent* e) {
  // The core hears of the activation first, and the base class still gets the event.
  if (e->type() == QEvent::WindowActivate && dialog_ && dialog_->core_) dialog_->core().windowDidBecomeKey();
  return QWidget::event(e);
}

// ---------------------------------------------------------------------------
// NorvFloatingDialog
// ---------------------------------------------------------------------------

NorvFloatingDialog::NorvFloatingDialog(const QString& title, bool resizable,
                                       std::shared_ptr<NorvDialogUndoRouter> router, std::function<void()> onClose,
                                       QWidget* content, QWidget* parentWindow)
    : content_(content) {
  window_ = new NorvAuxDialogWindow(parentWindow, resizable);
  // The window owns its controller, so deleting the window ends both.
  setParent(window_);
  window_->undoRouter = std::move(router);
  window_->setWindowTitle(title);
  auto* layout = new QVBoxLayout(window_);
  layout->setContentsMargins(16, 14, 16, 14);
  // Keeps the layout from setting the window's minimum size itself, which would compete with the
  // limits the core sets through the port.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  if (content) {
    layout->addWidget(content);
    // Watched for layout requests, so the window can follow a change in its content's size.
    content->installEventFilter(this);
  }
  core_ = std::make_shared<NorvFloatingDialogCore>(std::make_shared<QtDialogWindowPort>(window_), title.toStdString(),
                                                   resizable, kb::Defaults::standard(), kb::MainQueue::current());
  core_->onClose = std::move(onClose);
  // The parent is held weakly and must be visible: a refocus after it has closed or gone does
  // nothing.
  core_->refocus = [parent = QPointer<QWidget>(parentWindow)] {
    if (parent && parent->isVisible()) parent->activateWindow();
  };
  // Set once the core exists. From here on window events reach the controller, and `moveEvent`
  // uses the core without checking for it.
  window_->dialog_ = this;
  // Escape takes this path. The controller is held weakly because the window keeps a copy of the
  // action and may run it late.
  window_->onCancel = [self = QPointer<NorvFloatingDialog>(this)] {
    if (self) self->close();
  };
  if (parentWindow)
    connect(parentWindow, &QObject::destroyed, this, [self = QPointer<NorvFloatingDialog>(this)] {
      if (self) self->core_->parentWillClose();
    });
  // Each state change starts the 150 ms anew. If the application turns inactive at 0 ms and active
  // again at 40 ms, the timer fires once at 190 ms, finds it active and reports nothing.
  activation_settle_.setSingleShot(true);
  activation_settle_.setInterval(150);
  connect(&activation_settle_, &QTimer::timeout, this, &NorvFloatingDialog::applicationStateSettled);
  // Focus moving between our own windows passes through "inactive" for a
  // moment: only a state that holds counts.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { activation_settle_.start(); });
}

NorvFloatingDialog::~NorvFloatingDialog() {
  auto& l = live();
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
  // Later events of a window that outlives its controller then find none and are ignored.
  if (window_) window_->dialog_ = nullptr;
}

void NorvFloatingDialog::present() {
  // A closed dialog stays closed; showing it again takes a new one. Presenting an open dialog
  // twice keeps a single entry in the list.
  if (core_->didClose()) return;
  auto& l = live();
  if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
  core_->present();
}

void NorvFloatingDialog::close() { core_->close(); }

// Unlike `present()`, this bypasses the core, so the dialog is not placed anew.
void NorvFloatingDialog::bringToFront() {
  if (!window_ || core_->didClose()) return;
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void NorvFloatingDialog::windowClosed() {
  core_->windowWillClose();
  auto& l = live();
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

// `resigned_` pairs the two reports: the core hears of becoming active only after it has heard of
// resigning, and never twice in a row of the same one. Any state other than active counts as
// resigned.
void NorvFloatingDialog::applicationStateSettled() {
  const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
  if (!active && !resigned_) {
    resigned_ = true;
    core_->applicationDidResignActive();
  } else if (active && resigned_) {
    resigned_ = false;
    core_->applicationDidBecomeActive();
  }
}

bool NorvFloatingDialog::eventFilter(QObject* watched, QEvent* e) {
  // `refitting_` merges a burst of layout requests into one fit. Requests for a hidden or closed
  // dialog are ignored.
  if (watched == content_ && e->type() == QEvent::LayoutRequest && !refitting_ && !core_->didClose() &&
      window_ && window_->isVisible()) {
    // The window follows its content; the placement re-centres unless the
    // user moved the dialog.
    refitting_ = true;
    // Put off to the next turn of the event loop, so the content has finished its own layout. The
    // timer is bound to this controller and does not fire once it is destroyed.
    QTimer::singleShot(0, this, [this] {
      // Cleared before fitting, so a request raised by the fit itself can still schedule another
      // pass.
      refitting_ = false;
      if (core_->didClose()) return;
      if (core_->resizable())
        core_->applyResizableContentLimits();
      else
        core_->fitFixedContentSize();
    });
  }
  return QObject::eventFilter(watched, e);
}

// Returns a copy without the entries that have died, so a caller may close dialogs while going
// through it.
std::vector<NorvFloatingDialog*> NorvFloatingDialog::liveDialogs() {
  std::vector<NorvFloatingDialog*> out;
  for (const QPointer<NorvFloatingDialog>& d : live())
    if (d) out.push_back(d);
  return out;
}

// Raised in the order of presentation: with A presented before B, B ends up above A.
void NorvFloatingDialog::raiseLiveDialogs() {
  for (NorvFloatingDialog* d : liveDialogs())
    if (d->window_ && d->window_->isVisible()) d->window_->raise();
}

NorvFloatingDialog* NorvFloatingDialog::keyDialog() {
  auto* w = qobject_cast<NorvAuxDialogWindow*>(QApplication::activeWindow());
  return w ? w->dialog() : nullptr;
}

// ---------------------------------------------------------------------------
// Standalone windows
// ---------------------------------------------------------------------------

namespace {

// Lets the dialog placement code work on an ordinary window. Commands that do not concern its
// frame or opacity do nothing, so placing it neither shows it nor moves the focus. As a child of
// the window it lives as long as the window does, which is why a plain pointer is enough.
class QtStandaloneWindowPort final : public QObject, public DialogWindowPort {
 public:
  QtStandaloneWindowPort(QWidget* w, std::string name) : QObject(w), w_(w), name_(std::move(name)) {}

  PRect frame() const override { return toPaletteSpace(w_->frameGeometry()); }
  void setFrameOrigin(PPoint p) override {
    const PRect f = frame();
    w_->move(fromPaletteSpace({p.x, p.y, f.w, f.h}).topLeft());
  }
  PSize frameSizeForContent(PSize c) const override { return c; }
  PSize contentSize() const override { return psize(w_->size()); }
  void setContentSize(PSize s) override { w_->resize(qsize(s)); }
  void setFrameSize(PSize s) override {
    // The decorations are the difference between frame and content, and are taken off to get the
    // size that `resize` expects.
    const QSize d = w_->frameGeometry().size() - w_->size();
    w_->resize(qsize(s) - d);
  }
  std::optional<PSize> fittingSize() override { return std::nullopt; }
  PSize contentMinSize() const override { return psize(w_->minimumSize()); }
  PSize contentMaxSize() const override { return psize(w_->maximumSize()); }
  void setContentMinSize(PSize) override {}
  void setContentMaxSize(PSize) override {}
  bool isVisible() const override { return w_->isVisible(); }
  double alpha() const override { return w_->windowOpacity(); }
  void setAlpha(double a) override { w_->setWindowOpacity(a); }
  bool inLiveResize() const override { return false; }
  std::optional<PRect> targetScreen() const override {
    DialogScreenCandidates c;
    if (QWidget* key = QApplication::activeWindow(); key && key != w_ && !(key->windowFlags() & Qt::Tool))
      c.keyWindow = visibleFrameOf(key->screen());
    c.underMouse = visibleFrameOf(QGuiApplication::screenAt(QCursor::pos()));
    c.mainScreen = visibleFrameOf(QGuiApplication::primaryScreen());
    return dialogTargetScreen(c);
  }
  void platformCenter() override {}
  void makeKeyAndOrderFront() override {}
  void orderFront() override {}
  void orderOut() override {}
  bool attachToParent() override { return false; }
  void detachFromParent() override {}
  bool hasParent() const override { return false; }
  void focusFirstTextField() override {}
  void close() override {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // The frame is saved at each move or resize while the window is visible; changes made before
    // it is shown are not recorded. The event itself always goes on.
    if (o == w_ && (e->type() == QEvent::Move || e->type() == QEvent::Resize) && w_->isVisible())
      if (std::shared_ptr<kb::Defaults> d = kb::Defaults::standard()) saveWindowFrame(*this, name_, *d);
    return false;
  }

 private:
  QWidget* w_;
  std::string name_;
};

}  // namespace

void placeWindowByAutosaveName(QWidget* window, const std::string& name) {
  // The property marks a window as handled. A second call does nothing, even with another name, so
  // no second port starts saving its frame.
  if (!window || window->property("norvAutosaveName").isValid()) return;
  window->setProperty("norvAutosaveName", QString::fromStdString(name));
  auto* port = new QtStandaloneWindowPort(window, name);
  if (std::shared_ptr<kb::Defaults> d = kb::Defaults::standard()) ui::placeWindowByAutosaveName(*port, name, std::nullopt, *d);
  // Installed after the placement, so restoring the frame does not pass through the saving filter.
  window->installEventFilter(port);
}

// ---------------------------------------------------------------------------
// Initial focus
// ---------------------------------------------------------------------------

void focusFirstTextField(QWidget* window) {
  if (!window) return;
  // With buttons out of the focus order, Tab moves among the fields and a click on a button does
  // not take the focus from one. This applies even if no field is found below.
  for (QPushButton* b : window->findChildren<QPushButton*>()) b->setFocusPolicy(Qt::NoFocus);
  QWidget* best = nullptr;
  QPoint bestAt;
  // Keeps the topmost field and, within a row, the leftmost. With the best so far at (120, 40), a
  // field at (20, 41) is one point lower, counts as the same row and wins by its x. `isVisibleTo`
  // also works before the window itself is shown.
  auto consider = [&](QWidget* f) {
    if (!f->isEnabled() || !f->isVisibleTo(window)) return;
    const QPoint at = f->mapTo(window, QPoint(0, 0));
    // Fields within a point of each other vertically share a row.
    if (!best || at.y() < bestAt.y() - 1 || (std::abs(at.y() - bestAt.y()) <= 1 && at.x() < bestAt.x())) {
      best = f;
      bestAt = at;
    }
  };
  for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
    // A spin box's own editor counts through its box.
    if (qobject_cast<QAbstractSpinBox*>(e->parentWidget()) || qobject_cast<QComboBox*>(e->parentWidget())) continue;
    if (!e->isReadOnly()) consider(e);
  }
  // Spin boxes compete by the same rule, so the order of the two searches matters only for fields
  // at the same place.
  for (QAbstractSpinBox* s : window->findChildren<QAbstractSpinBox*>())
    if (!s->isReadOnly()) consider(s);
  if (!best) return;
  // The number field selects its text for this reason by itself; the calls below do it for other
  // line edits and for spin boxes.
  best->setFocus(Qt::OtherFocusReason);
  if (auto* e = qobject_cast<QLineEdit*>(best)) e->selectAll();
  if (auto* s = qobject_cast<QAbstractSpinBox*>(best)) s->selectAll();
}

}  // namespace ui
