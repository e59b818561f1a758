#pragma once
// NorvCanvasWidget: the Qt face of the canvas. It owns a NorvSkiaView, shows
// the frame the view drew (its pixels wrapped without a copy, at the
// device-pixel ratio), forwards resizes, exposure and screen changes, turns
// mouse, key, wheel and pinch events into the core's plain records, applies
// the cursors the core chooses, pops its context menu, and answers the
// view's questions about its window.
//
// Modifiers: Ctrl is the canvas's Command, Alt its Option and Meta its
// Control. Chords reach the canvas before the menus through ShortcutOverride.
#include <QCursor>
#include <QElapsedTimer>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "canvas/norv_skia_view.h"

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QImage;
class QMimeData;
class QKeyEvent;
class QMenu;
class QMouseEvent;
class QWheelEvent;

namespace canvas {

class NorvCanvasWidget final : public QWidget, public CanvasPlatform {
  Q_OBJECT
 public:
  // Without a queue the process's main queue serves (the application
  // installs a QtMainQueue as that).
  explicit NorvCanvasWidget(QWidget* parent = nullptr, std::shared_ptr<kb::MainQueue> queue = nullptr);
  ~NorvCanvasWidget() override;

  NorvSkiaView& view() { return *view_; }
  // The view for holders that keep it weakly (the document manager).
  const std::shared_ptr<NorvSkiaView>& viewPtr() const { return view_; }

  // CanvasPlatform
  bool hasWindow() const override;
  bool windowVisible() const override;
  double windowBackingScale() const override;
  void layerContentsChanged() override;
  ModifierFlags currentModifierFlags() const override;
  std::optional<svgscene::Point> currentMouseLocation() const override;
  void setCursor(const CursorRef& cursor) override;
  bool isFirstResponder() const override;
  void makeFirstResponder() override;
  bool firstResponderIsTextView() const override;
  void popUpContextMenu(const MenuModel& menu, svgscene::Point viewPoint) override;
  bool sendAction(std::string_view action, std::string_view argument, std::string_view title) override;
  const ClipboardPort* clipboard() const override;
  void setClipboardText(const std::string& text) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  // The context menu last popped up (tests look at it); null when closed.
  QMenu* contextMenu() const;
  // The Qt cursor of a canvas cursor.
  static QCursor toQCursor(const CursorRef& cursor);
  // The canvas's modifier flags for Qt's modifiers.
  static ModifierFlags modifierFlags(Qt::KeyboardModifiers mods);
  // The canvas's key record for a Qt key event.
  static KeyEvent keyRecord(const QKeyEvent& event);
  // The view points one wheel notch scrolls.
  static constexpr double kWheelNotchPoints = 40;
  // The canvas's wheel record for a Qt wheel event: always precise deltas
  // in view points; Shift alone scrolls sideways.
  static WheelEvent wheelRecord(const QWheelEvent& event);
  // The canvas's drag record for dragged data at a point: the local files
  // as "file://" URLs, in order, and the plain text.
  static DragInfo dragRecord(const QMimeData* mime, QPointF position);

 Q_SIGNALS:
  // A menu action sent along the responder chain: the application's router
  // runs it. `argument` is the represented object, `title` the item title.
  void actionRequested(const QString& action, const QString& argument, const QString& title);

 public:
  // The presented frame as an image over the view's pixels (no copy), with
  // the layer's device-pixel ratio; null when nothing was presented.
  QImage frameImage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  MouseEvent mouseRecord(const QMouseEvent& e, int clicks) const;
  void noteModifiers(Qt::KeyboardModifiers mods);
  void watchScreen();
  void takeAccentColor();
  // Tells the input method that the editing state or the caret changed.
  void syncInputMethod();
  std::shared_ptr<NorvSkiaView> view_;
  double lastRatio_ = 0;
  bool screenWatched_ = false;
  bool leftDown_ = false;
  bool keyTakenByEquivalent_ = false;
  bool imWasOn_ = false;
  QElapsedTimer doubleClickTimer_;
  QPointF doubleClickAt_;
  ModifierFlags lastFlags_ = 0;
  QPointer<QMenu> contextMenu_;
  std::unique_ptr<ClipboardPort> clipboard_;
};

}  // namespace canvas
