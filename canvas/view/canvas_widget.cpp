/*
 * Puts a NorvSkiaView into a Qt widget and translates in both directions. Qt's input events become
 * the view's own records and are passed on, while the view calls back through the platform
 * interface for focus, cursor, menus, clipboard and repaints. Frames travel as pixels: the view
 * reports new layer contents, a paint is scheduled, and the paint wraps the layer's surface in an
 * image and draws it. Some state links one event to the next, such as a chord taken before its key
 * press, a double click before a third press, and the last pixel ratio seen.
 */
#include "canvas/view/canvas_widget.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextEdit>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

namespace canvas {

namespace {

// The general clipboard as the canvas reads it.
class QtClipboardPort final : public ClipboardPort {
 public:
  // An absent format gives nullopt, while a present but empty one gives an empty string. The bytes
  // are copied by length, so embedded zeros survive.
  std::optional<std::string> text(std::string_view mime) const override {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QString type = QString::fromUtf8(mime.data(), static_cast<qsizetype>(mime.size()));
    if (!data || !data->hasFormat(type)) return std::nullopt;
    const QByteArray bytes = data->data(type);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  bool hasType(std::string_view mime) const override {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(QString::fromUtf8(mime.data(), static_cast<qsizetype>(mime.size())));
  }
};

// There is no default case, so a compiler can warn when a cursor is added to the enum. The return
// after the switch serves values outside it.
Qt::CursorShape cursor_shape(SystemCursor s) {
  switch (s) {
    case SystemCursor::arrow:
      return Qt::ArrowCursor;
    case SystemCursor::openHand:
      return Qt::OpenHandCursor;
    case SystemCursor::closedHand:
      return Qt::ClosedHandCursor;
    case SystemCursor::crosshair:
      return Qt::CrossCursor;
    case SystemCursor::iBeam:
      return Qt::IBeamCursor;
    case SystemCursor::dragCopy:
      return Qt::DragCopyCursor;
    case SystemCursor::resizeUpDown:
      return Qt::SizeVerCursor;
    case SystemCursor::resizeLeftRight:
      return Qt::SizeHorCursor;
    case SystemCursor::resizeNorthWestSouthEast:
      return Qt::SizeFDiagCursor;
    case SystemCursor::resizeNorthEastSouthWest:
      return Qt::SizeBDiagCursor;
  }
  return Qt::ArrowCursor;
}

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Calls itself for nested menus. The actions hold a reference to the view, so the view has to be
// alive when one is triggered.
void fill_menu(QMenu* menu, const std::vector<MenuItemModel>& items, NorvSkiaView& view) {
  for (const MenuItemModel& item : items) {
    if (item.separator) {
      menu->addSeparator();
      continue;
    }
    if (!item.submenu.empty()) {
      QMenu* sub = menu->addMenu(qs(item.title));
      sub->setTitle(qs(item.submenuTitle.empty() ? item.title : item.submenuTitle));
      fill_menu(sub, item.submenu, view);
      continue;
    }
    QAction* a = menu->addAction(qs(item.title));
    a->setEnabled(item.enabled);
    a->setData(qs(item.command));
    if (!item.keyEquivalent.empty()) {
      // Qt's codes for letters are those of the capitals, hence toUpper: "d" with kModCommand is
      // shown as Ctrl+D. Only the first character of the key equivalent counts.
      QKeyCombination combo(Qt::Key(QChar(item.keyEquivalent[0]).toUpper().unicode()));
      Qt::KeyboardModifiers mods;
      if (item.keyModifiers & kModCommand) mods |= Qt::ControlModifier;
      if (item.keyModifiers & kModOption) mods |= Qt::AltModifier;
      a->setShortcut(QKeySequence(QKeyCombination(mods, combo.key())));
      a->setShortcutContext(Qt::WidgetShortcut);  // shown only: the canvas's one router owns the key
    }
    // Copied because the action fires after this function has returned, when the caller's menu
    // model may be gone.
    const std::string command = item.command;
    QObject::connect(a, &QAction::triggered, menu, [&view, command] { view.ctxCommand(command); });
  }
}

}  // namespace

NorvCanvasWidget::NorvCanvasWidget(QWidget* parent, std::shared_ptr<kb::MainQueue> queue) : QWidget(parent) {
  // Promises Qt that painting covers the widget, so Qt doesn't clear it first. This is why
  // paintEvent fills it with white while there is no frame.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking Qt sends moves only while a button is down, and the view would get no hover.
  setMouseTracking(true);
  setAttribute(Qt::WA_AcceptTouchEvents, false);
  setAccessibleName(QStringLiteral("Canvas"));
  setAcceptDrops(true);
  clipboard_ = std::make_unique<QtClipboardPort>();
  // Has to come before takeAccentColor, which uses view_ without a check.
  view_ = std::make_shared<NorvSkiaView>(width(), height(), std::move(queue));
  view_->setPlatform(this);
  lastRatio_ = devicePixelRatioF();
  // Text editing on the canvas takes composed input from input methods.
  setAttribute(Qt::WA_InputMethodEnabled, true);
  takeAccentColor();
}

// Called after input that may start, move or end a text edit, so that the input method asks for
// its state again.
void NorvCanvasWidget::syncInputMethod() {
  const bool on = view_->textEditOn();
  // Skips only when editing was off and still is. While it is on, each call goes through, because
  // the caret and the text may have changed, and so does the call that sees it end.
  if (on == imWasOn_ && !on) return;
  imWasOn_ = on;
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

void NorvCanvasWidget::takeAccentColor() {
  view_->setTextAccentColor(palette().color(QPalette::Highlight).rgb());
}

NorvCanvasWidget::~NorvCanvasWidget() {
  // The view is shared, so another holder could keep it alive after this widget. Detaching first
  // keeps it from calling a destroyed platform.
  view_->setPlatform(nullptr);
  view_.reset();
}

// Counts a window only once it has a native handle. The spray's emission timer in the view stops
// when this is false.
bool NorvCanvasWidget::hasWindow() const {
  const QWidget* w = window();
  return w && w->windowHandle() != nullptr;
}

bool NorvCanvasWidget::windowVisible() const {
  const QWidget* w = window();
  return w && w->isVisible() && !w->isMinimized() && isVisible();
}

double NorvCanvasWidget::windowBackingScale() const { return devicePixelRatioF(); }

// update() only schedules a paint, and several calls before it merge into one.
void NorvCanvasWidget::layerContentsChanged() { update(); }

// The image borrows the surface's pixels without copying them, so it is valid only while that
// surface lives and keeps its buffer. paintEvent uses it at once; a caller that holds on to it
// needs a copy.
QImage NorvCanvasWidget::frameImage() const {
  const CpuLayer* layer = view_->cpuLayer();
  if (!layer || !layer->contents) return QImage();
  gfx::Surface& s = *layer->contents;
  // The surface's pixels have QImage's ARGB32 premultiplied layout.
  QImage img(reinterpret_cast<const uchar*>(s.pixels()), s.width(), s.height(), static_cast<qsizetype>(s.rowBytes()),
             QImage::Format_ARGB32_Premultiplied);
  // Makes Qt draw in view points: at scale 2 a surface 800 pixels wide covers 400.
  img.setDevicePixelRatio(layer->contentsScale > 0 ? layer->contentsScale : 1);
  return img;
}

void NorvCanvasWidget::paintEvent(QPaintEvent*) {
  // Catches a changed pixel ratio that no earlier event brought to notice, and tells the view
  // before its frame is fetched.
  if (devicePixelRatioF() != lastRatio_) {
    lastRatio_ = devicePixelRatioF();
    view_->viewDidChangeBackingProperties();
  }
  QPainter p(this);
  const QImage img = frameImage();
  if (img.isNull()) {
    p.fillRect(rect(), Qt::white);
    return;
  }
  p.drawImage(QPointF(0, 0), img);
}

void NorvCanvasWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view_->setFrameSize(event->size().width(), event->size().height());
}

void NorvCanvasWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Done on show because it needs the native window handle, which the constructor can't count on.
  watchScreen();
  view_->viewDidMoveToWindow();
  view_->norvCanvasMayBeStale();
}

void NorvCanvasWidget::hideEvent(QHideEvent* event) { QWidget::hideEvent(event); }

bool NorvCanvasWidget::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      auto* ke = static_cast<QKeyEvent*>(event);
      // While text is edited its keys (typing and the session's chords)
      // reach the key press instead of the menus' shortcuts.
      if (view_->textEditTakesShortcut(keyRecord(*ke))) {
        event->accept();
        return true;
      }
      // The canvas sees chords before the menus: a chord it takes is
      // accepted here, so no shortcut fires and the key press that follows
      // is dropped.
      if (view_->performKeyEquivalent(keyRecord(*ke))) {
        keyTakenByEquivalent_ = true;
        event->accept();
        return true;
      }
      break;
    }
    case QEvent::NativeGesture: {
      auto* ge = static_cast<QNativeGestureEvent*>(event);
      // Other native gestures fall through to QWidget.
      if (ge->gestureType() == Qt::ZoomNativeGesture) {
        MagnifyEvent m;
        m.location = {ge->position().x(), ge->position().y()};
        m.magnification = ge->value();
        view_->magnifyWithEvent(m);
        return true;
      }
      break;
    }
    case QEvent::ScreenChangeInternal:
    case QEvent::WindowStateChange:
      // lastRatio_ is shared with paintEvent and the screen watcher, so whichever sees a new ratio
      // first reports it and the checks after it stay quiet.
      if (devicePixelRatioF() != lastRatio_) {
        lastRatio_ = devicePixelRatioF();
        view_->viewDidChangeBackingProperties();
      }
      view_->norvCanvasMayBeStale();
      break;
    case QEvent::WindowActivate:
      view_->norvCanvasMayBeStale();
      break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
      // The accent is taken from the palette's highlight, so it has to be read again before the
      // view is told of the new appearance.
      takeAccentColor();
      view_->viewDidChangeEffectiveAppearance();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

// ---------------------------------------------------------------------------
// Input translation
// ---------------------------------------------------------------------------

ModifierFlags NorvCanvasWidget::modifierFlags(Qt::KeyboardModifiers mods) {
  ModifierFlags f = 0;
  if (mods & Qt::ShiftModifier) f |= kModShift;
  // Ctrl stands for Command and Meta for Control. fill_menu maps Command back to Ctrl, so the two
  // have to change together.
  if (mods & Qt::ControlModifier) f |= kModCommand;
  if (mods & Qt::AltModifier) f |= kModOption;
  if (mods & Qt::MetaModifier) f |= kModControl;
  return f;
}

// Fills a key code for the keys the canvas knows by code, and the characters for the rest. A key
// missing from the switch keeps the record's default code but still carries its text.
KeyEvent NorvCanvasWidget::keyRecord(const QKeyEvent& e) {
  KeyEvent k;
  k.modifiers = modifierFlags(e.modifiers());
  k.isRepeat = e.isAutoRepeat();
  const bool keypad = e.modifiers() & Qt::KeypadModifier;
  switch (e.key()) {
    case Qt::Key_Return:
      k.keyCode = keys::kKeyReturn;
      break;
    case Qt::Key_Enter:
      k.keyCode = keys::kKeyEnter;
      break;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own. Both become kKeyTab, and Shift remains visible in
    // the modifiers.
    case Qt::Key_Backtab:
      k.keyCode = keys::kKeyTab;
      break;
    case Qt::Key_Space:
      k.keyCode = keys::kKeySpace;
      break;
    case Qt::Key_Backspace:
      // The names differ by platform: kKeyDelete is the key that deletes backwards, and Qt's
      // Delete is the forward one.
      k.keyCode = keys::kKeyDelete;
      break;
    case Qt::Key_Delete:
      k.keyCode = keys::kKeyForwardDelete;
      break;
    case Qt::Key_Home:
      k.keyCode = keys::kKeyHome;
      break;
    case Qt::Key_End:
      k.keyCode = keys::kKeyEnd;
      break;
    case Qt::Key_Escape:
      k.keyCode = keys::kKeyEscape;
      break;
    case Qt::Key_Left:
      k.keyCode = keys::kKeyLeft;
      break;
    case Qt::Key_Right:
      k.keyCode = keys::kKeyRight;
      break;
    case Qt::Key_Up:
      k.keyCode = keys::kKeyUp;
      break;
    case Qt::Key_Down:
      k.keyCode = keys::kKeyDown;
      break;
    case Qt::Key_Plus:
      k.keyCode = keypad ? keys::kKeypadPlus : keys::kKeyOther;
      break;
    case Qt::Key_Minus:
      k.keyCode = keypad ? keys::kKeypadMinus : keys::kKeyMinus;
      break;
    case Qt::Key_Equal:
      k.keyCode = keys::kKeyEquals;
      break;
    case Qt::Key_T:
      k.keyCode = keys::kKeyT;
      break;
    case Qt::Key_U:
      k.keyCode = keys::kKeyU;
      break;
    default:
      break;
  }
  // The characters as typed; without Ctrl's control characters.
  QString text = e.text();
  // Ctrl+C arrives as the control character 0x03, which is not printable, so its character is
  // derived from the key code below.
  const bool printable = !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7f;
  if (printable) {
    k.characters = text.toStdString();
  }
  QString plain =
      printable && !(e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ? text : QString();
  // Example: Ctrl+C has no usable text, so key code 0x43 gives "C" and, without Shift, "c". A key
  // outside the ASCII range pressed with Ctrl leaves this empty.
  if (plain.isEmpty() && e.key() >= Qt::Key_Space && e.key() <= Qt::Key_AsciiTilde) {
    plain = QChar(e.key());
    if (!(e.modifiers() & Qt::ShiftModifier)) plain = plain.toLower();
  }
  if (e.key() == Qt::Key_Space) plain = QStringLiteral(" ");
  k.charactersIgnoringModifiers = plain.toStdString();
  // Gives chords a character too: for Ctrl+C both fields hold "c".
  if (k.characters.empty()) k.characters = k.charactersIgnoringModifiers;
  return k;
}

// The caller supplies the click count, since Qt's event has none.
MouseEvent NorvCanvasWidget::mouseRecord(const QMouseEvent& e, int clicks) const {
  MouseEvent m;
  m.location = {e.position().x(), e.position().y()};
  m.modifiers = modifierFlags(e.modifiers());
  m.clickCount = clicks;
  // Moves have no button of their own in Qt and so report 0, the same as the left button.
  m.button = e.button() == Qt::RightButton ? 1 : e.button() == Qt::MiddleButton ? 2 : 0;
  // Qt counts milliseconds and the view seconds: 2500 becomes 2.5.
  m.timestamp = static_cast<double>(e.timestamp()) / 1000.0;
  return m;
}

// Runs ahead of the press, move or key event it came with, so the view knows the modifiers before
// it handles that event. Comparing with the last flags means flagsChanged goes out only on a real
// change, including one made while another widget had the keyboard.
void NorvCanvasWidget::noteModifiers(Qt::KeyboardModifiers mods) {
  const ModifierFlags f = modifierFlags(mods);
  if (f == lastFlags_) return;
  lastFlags_ = f;
  view_->flagsChanged(f);
}

void NorvCanvasWidget::mousePressEvent(QMouseEvent* e) {
  noteModifiers(e->modifiers());
  switch (e->button()) {
    case Qt::LeftButton: {
      leftDown_ = true;
      // Qt reports double clicks only; a press soon after one, close to
      // it, is the third click (paragraph selection in text).
      const bool third = doubleClickTimer_.isValid() &&
                         doubleClickTimer_.elapsed() <= QApplication::doubleClickInterval() &&
                         (e->position() - doubleClickAt_).manhattanLength() <= 4;
      // Cleared on every left press, so a fourth quick press starts again at one click.
      doubleClickTimer_.invalidate();
      view_->mouseDown(mouseRecord(*e, third ? 3 : 1));
      break;
    }
    case Qt::RightButton:
      view_->rightMouseDown(mouseRecord(*e, 1));
      break;
    case Qt::MiddleButton:
      view_->otherMouseDown(mouseRecord(*e, 1));
      break;
    default:
      QWidget::mousePressEvent(e);
      return;
  }
  e->accept();
}

// Qt sends this in place of the second press, so it has to do a press's work itself, leftDown_
// included. For the other buttons it counts as an ordinary press.
void NorvCanvasWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    mousePressEvent(e);
    return;
  }
  leftDown_ = true;
  doubleClickTimer_.start();
  doubleClickAt_ = e->position();
  view_->mouseDown(mouseRecord(*e, 2));
  e->accept();
  syncInputMethod();
}

void NorvCanvasWidget::mouseMoveEvent(QMouseEvent* e) {
  noteModifiers(e->modifiers());
  // Both conditions are needed: the flag says the press began on this canvas, and the event's
  // buttons say it is still held. A move with only the right button down goes on as a plain move.
  if (leftDown_ && (e->buttons() & Qt::LeftButton))
    view_->mouseDragged(mouseRecord(*e, 1));
  else if (e->buttons() & Qt::MiddleButton)
    view_->otherMouseDragged(mouseRecord(*e, 1));
  else
    view_->mouseMoved(mouseRecord(*e, 1));
  e->accept();
}

void NorvCanvasWidget::mouseReleaseEvent(QMouseEvent* e) {
  // A left release without a press seen here is not passed on, so the view's mouseUp follows a
  // mouseDown.
  if (e->button() == Qt::LeftButton && leftDown_) {
    leftDown_ = false;
    view_->mouseUp(mouseRecord(*e, 1));
  } else if (e->button() == Qt::MiddleButton) {
    view_->otherMouseUp(mouseRecord(*e, 1));
  }
  e->accept();
  syncInputMethod();
}

void NorvCanvasWidget::leaveEvent(QEvent* e) {
  // Leave events carry no position, so the record is empty.
  view_->mouseExited(MouseEvent{});
  QWidget::leaveEvent(e);
}

WheelEvent NorvCanvasWidget::wheelRecord(const QWheelEvent& e) {
  WheelEvent w;
  w.location = {e.position().x(), e.position().y()};
  w.modifiers = modifierFlags(e.modifiers());
  // Touchpads report pixels, which are view points already. A mouse wheel
  // reports notches of 120 angle units; a notch scrolls about three lines,
  // as Linux programs scroll, handed on as that many view points so that
  // the pan and the wheel zoom see the distance the user expects.
  w.hasPreciseDeltas = true;
  // A null pixel delta marks a device that reports only angles. There 120 units make one
  // kWheelNotchPoints, and a finer wheel that sends 30 scrolls a quarter of it.
  if (!e.pixelDelta().isNull()) {
    w.deltaX = e.pixelDelta().x();
    w.deltaY = e.pixelDelta().y();
  } else {
    w.deltaX = e.angleDelta().x() / 120.0 * kWheelNotchPoints;
    w.deltaY = e.angleDelta().y() / 120.0 * kWheelNotchPoints;
  }
  // Shift turns a vertical wheel sideways (X servers send it vertical).
  if ((e.modifiers() & Qt::ShiftModifier) && !has_mod(w.modifiers, kModZoomWheelMask) && w.deltaX == 0) {
    w.deltaX = w.deltaY;
    w.deltaY = 0;
  }
  return w;
}

void NorvCanvasWidget::wheelEvent(QWheelEvent* e) {
  view_->scrollWheel(wheelRecord(*e));
  e->accept();
}

void NorvCanvasWidget::keyPressEvent(QKeyEvent* e) {
  noteModifiers(e->modifiers());
  // The chord already ran during the shortcut override, and handling its press as well would run
  // it twice. The flag is used up by this one press.
  if (keyTakenByEquivalent_) {
    keyTakenByEquivalent_ = false;
    e->accept();
    return;
  }
  const KeyEvent k = keyRecord(*e);
  if (k.keyCode == keys::kKeyTab) {
    QWidget::keyPressEvent(e);  // focus moves on
    return;
  }
  view_->keyDown(k);
  e->accept();
  syncInputMethod();
}

// ---------------------------------------------------------------------------
// Input methods
// ---------------------------------------------------------------------------

void NorvCanvasWidget::inputMethodEvent(QInputMethodEvent* e) {
  NorvSkiaView& v = *view_;
  // Composed text has no target outside a text edit, so the event is left unhandled.
  if (!v.textEditOn()) {
    e->ignore();
    return;
  }
  const QString commit = e->commitString();
  // The replacement is relative to the caret, in UTF-16 units: an input
  // method that rewrites text before the caret names it so that it is
  // replaced, not repeated.
  NorvSkiaView::TextRange replacement{NorvSkiaView::kNotFound, 0};
  // Example: with the caret at 5, a start of -3 and a length of 3 replace the range from 2 to 5. A
  // start before the text is clamped to 0.
  if (e->replacementLength() > 0)
    replacement = {std::max<std::int64_t>(0, v.caretJSIndex() + e->replacementStart()), e->replacementLength()};
  // An insert also goes out with an empty commit in two cases: a replacement that only deletes,
  // and a composition that ended without text, which would otherwise stay marked. It precedes the
  // preedit because one event can commit a piece of text and begin the next composition.
  if (!commit.isEmpty() || replacement.length > 0 || (v.hasMarkedText() && e->preeditString().isEmpty()))
    v.insertText(commit.toStdString(), replacement);
  const QString preedit = e->preeditString();
  if (!preedit.isEmpty()) {
    // Stays kNotFound unless the input method names a cursor, which becomes an empty selection at
    // that offset in the preedit.
    NorvSkiaView::TextRange selected{NorvSkiaView::kNotFound, 0};
    for (const QInputMethodEvent::Attribute& a : e->attributes())
      if (a.type == QInputMethodEvent::Cursor) selected = {a.start, 0};
    v.setMarkedText(preedit.toStdString(), selected);
  }
  e->accept();
  syncInputMethod();
}

QVariant NorvCanvasWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
  NorvSkiaView& v = *view_;
  // Answered before the check below, so an input method learns that the canvas takes no text while
  // nothing is edited.
  if (query == Qt::ImEnabled) return v.textEditOn();
  if (!v.textEditOn()) return QWidget::inputMethodQuery(query);
  switch (query) {
    case Qt::ImCursorRectangle: {
      NorvSkiaView::TextRange actual;
      const svgscene::Rect r = v.firstRectForCharacterRange(v.selectedRange(), &actual);
      return QRectF(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
    }
    case Qt::ImSurroundingText:
      return QString::fromStdString(v.teCommittedString());
    case Qt::ImCursorPosition:
      // Qt reads this as an offset in UTF-16 units into the surrounding text, so both have to
      // describe the same string.
      return static_cast<qlonglong>(v.caretJSIndex());
    case Qt::ImAnchorPosition: {
      const svgscene::TextEditor* ed = v.textEditor();
      // The editor keeps the anchor as a grapheme index, which differs from the UTF-16 offset once
      // a character takes more than one unit, as many emoji do.
      return static_cast<qlonglong>(ed ? v.utf16IndexForGrapheme(ed->caret_.anchor) : 0);
    }
    case Qt::ImCurrentSelection:
      return QString::fromStdString(v.teSelectedString().value_or(std::string()));
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    default:
      return QWidget::inputMethodQuery(query);
  }
}

void NorvCanvasWidget::setClipboardText(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void NorvCanvasWidget::keyReleaseEvent(QKeyEvent* e) {
  noteModifiers(e->modifiers());
  // Also cleared here, in case the press of a chord that was taken never arrived. Otherwise the
  // next key typed would be swallowed.
  keyTakenByEquivalent_ = false;
  // While a key is held Qt can send a release before each repeat. Only the real one is passed on.
  if (!e->isAutoRepeat()) view_->keyUp(keyRecord(*e));
  e->accept();
}

// ---------------------------------------------------------------------------
// Drops
// ---------------------------------------------------------------------------

DragInfo NorvCanvasWidget::dragRecord(const QMimeData* mime, QPointF position) {
  DragInfo d;
  d.location = {position.x(), position.y()};
  if (!mime) return d;
  // Remote addresses are left out of the files. Paths stay percent-encoded, so a space arrives as
  // %20.
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) d.fileUrls.push_back(url.toString(QUrl::FullyEncoded).toStdString());
  if (mime->hasText()) d.texts.push_back(mime->text().toStdString());
  return d;
}

namespace {

template <class Event>
void answer_drag(Event* e, DragOperation op) {
  if (op == DragOperation::copy) {
    // Set explicitly because the source may have proposed a move, after which it could remove its
    // original.
    e->setDropAction(Qt::CopyAction);
    e->accept();
  } else {
    e->ignore();
  }
}

}  // namespace

void NorvCanvasWidget::dragEnterEvent(QDragEnterEvent* e) {
  answer_drag(e, view_->draggingEntered(dragRecord(e->mimeData(), e->position())));
}

void NorvCanvasWidget::dragMoveEvent(QDragMoveEvent* e) {
  answer_drag(e, view_->draggingUpdated(dragRecord(e->mimeData(), e->position())));
}

void NorvCanvasWidget::dragLeaveEvent(QDragLeaveEvent* e) {
  view_->draggingExited();
  e->accept();
}

// The view is told that the drag ended whether or not it took the data, and only after it has
// tried.
void NorvCanvasWidget::dropEvent(QDropEvent* e) {
  const bool done = view_->performDragOperation(dragRecord(e->mimeData(), e->position()));
  view_->draggingEnded();
  if (done) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
  } else {
    e->ignore();
  }
}

void NorvCanvasWidget::focusOutEvent(QFocusEvent* e) {
  view_->resignFirstResponder();
  QWidget::focusOutEvent(e);
}

// ---------------------------------------------------------------------------
// Platform answers
// ---------------------------------------------------------------------------

ModifierFlags NorvCanvasWidget::currentModifierFlags() const {
  // Asks the system for the keys held now. The modifiers Qt remembers from its last event could be
  // out of date.
  return modifierFlags(QGuiApplication::queryKeyboardModifiers());
}

std::optional<svgscene::Point> NorvCanvasWidget::currentMouseLocation() const {
  // Filled even when the pointer is outside the widget, where coordinates are negative or beyond
  // its size.
  const QPointF p = mapFromGlobal(QCursor::pos());
  return svgscene::Point{p.x(), p.y()};
}

QCursor NorvCanvasWidget::toQCursor(const CursorRef& c) {
  if (!c) return QCursor(Qt::ArrowCursor);
  if (c->isImage()) {
    const gfx::Image& img = *c->image;
    // Wraps the cursor's pixels without owning them. The copy below gives the pixmap an image that
    // doesn't depend on c, and the hot spot loses any fraction.
    const QImage q(reinterpret_cast<const uchar*>(img.row(0)), img.width(), img.height(),
                   static_cast<qsizetype>(img.rowBytes()), QImage::Format_ARGB32_Premultiplied);
    return QCursor(QPixmap::fromImage(q.copy()), static_cast<int>(c->hotX), static_cast<int>(c->hotY));
  }
  return QCursor(cursor_shape(c->system));
}

void NorvCanvasWidget::setCursor(const CursorRef& c) { QWidget::setCursor(toQCursor(c)); }

bool NorvCanvasWidget::isFirstResponder() const { return hasFocus(); }

void NorvCanvasWidget::makeFirstResponder() { setFocus(Qt::MouseFocusReason); }

// The casts accept subclasses too. The canvas itself doesn't count, even while it edits text, and
// without a focused widget the answer is false.
bool NorvCanvasWidget::firstResponderIsTextView() const {
  QWidget* f = QApplication::focusWidget();
  return f && (qobject_cast<QLineEdit*>(f) || qobject_cast<QTextEdit*>(f) || qobject_cast<QPlainTextEdit*>(f) ||
               qobject_cast<QAbstractSpinBox*>(f));
}

// popup() returns at once, so the menu lives on the heap and deletes itself when closed. A menu
// still open from before is closed first.
void NorvCanvasWidget::popUpContextMenu(const MenuModel& model, svgscene::Point viewPoint) {
  if (contextMenu_) contextMenu_->close();
  auto* menu = new QMenu(qs(model.title), this);
  menu->setObjectName(QStringLiteral("norv.canvas.contextMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  fill_menu(menu, model.items, *view_);
  contextMenu_ = menu;
  menu->popup(mapToGlobal(QPointF(viewPoint.x, viewPoint.y).toPoint()));
}

bool NorvCanvasWidget::sendAction(std::string_view action, std::string_view argument, std::string_view title) {
  Q_EMIT actionRequested(qs(action), qs(argument), qs(title));
  // Reports success even when nothing is connected to the signal.
  return true;
}

const ClipboardPort* NorvCanvasWidget::clipboard() const { return clipboard_.get(); }

QMenu* NorvCanvasWidget::contextMenu() const { return contextMenu_.data(); }

void NorvCanvasWidget::watchScreen() {
  if (screenWatched_) return;
  QWindow* handle = window() ? window()->windowHandle() : nullptr;
  if (!handle) return;
  // Set only once a handle was found, so a show without one tries again next time, and later shows
  // don't connect twice.
  screenWatched_ = true;
  connect(handle, &QWindow::screenChanged, this, [this] {
    lastRatio_ = devicePixelRatioF();
    view_->viewDidChangeBackingProperties();
  });
}

}  // namespace canvas
