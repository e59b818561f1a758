#pragma once
// Floating dialogs on Qt. NorvAuxDialogWindow is a non-modal tool window,
// transient for the document window it was opened from, titled and
// closable, dark and flat, raised above the palettes. It decides what
// Escape and Return do before any of its controls sees them (the dialog's
// cancel and confirm actions; an open pop-up list or a sheet keeps Return),
// and carries the dialog's undo router for the menus.
// NorvFloatingDialog is its controller: it drives the toolkit-free
// placement (ui/framework/dialog_host.h) through the window.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "ui/framework/dialog_host.h"

namespace ui {

class NorvFloatingDialog;

class NorvAuxDialogWindow final : public QWidget {
  Q_OBJECT
 public:
  NorvAuxDialogWindow(QWidget* parentWindow, bool resizable);
  ~NorvAuxDialogWindow() override;

  std::shared_ptr<NorvDialogUndoRouter> undoRouter;
  std::function<void()> onCancel;
  std::function<void()> onConfirm;

  NorvFloatingDialog* dialog() const { return dialog_; }
  QWidget* parentWindow() const { return parent_window_; }
  // The dark, flat look of every dialog.
  static void applyDarkAppearance(QWidget* w);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;

 private:
  friend class NorvFloatingDialog;
  friend class QtDialogWindowPort;
  NorvFloatingDialog* dialog_ = nullptr;
  QPointer<QWidget> parent_window_;
  bool resizable_ = false;
  // Where and how big the dialog itself last put the window: a move or
  // resize the window system reports later for it is no user action.
  std::optional<QPoint> expected_pos_;
  std::optional<QSize> expected_size_;
};

class NorvFloatingDialog final : public QObject {
  Q_OBJECT
 public:
  // `content` becomes the window's content; `parentWindow` the document
  // window (none: the dialog floats alone).
  NorvFloatingDialog(const QString& title, bool resizable, std::shared_ptr<NorvDialogUndoRouter> router,
                     std::function<void()> onClose, QWidget* content, QWidget* parentWindow);
  ~NorvFloatingDialog() override;

  NorvAuxDialogWindow* window() const { return window_; }
  QWidget* content() const { return content_; }
  NorvFloatingDialogCore& core() { return *core_; }
  bool didClose() const { return core_->didClose(); }

  void present();
  void close();
  // Makes the window key and orders it front (a second open request).
  void bringToFront();

  // Every presented dialog that has not closed.
  static std::vector<NorvFloatingDialog*> liveDialogs();
  // Dialogs stand above palettes: raised again after a palette came front.
  static void raiseLiveDialogs();
  // The dialog whose window is the active window, if any.
  static NorvFloatingDialog* keyDialog();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  friend class NorvAuxDialogWindow;
  void windowClosed();
  void applicationStateSettled();

  QPointer<NorvAuxDialogWindow> window_;
  QPointer<QWidget> content_;
  std::shared_ptr<NorvFloatingDialogCore> core_;
  QTimer activation_settle_;
  bool resigned_ = false;
  bool refitting_ = false;
};

// The first placement of a standalone window (keyboard shortcuts, error
// log): its frame saved under "NSWindow Frame " + name, else centred and
// shifted 26 points per window placed before it; from then on its frame is
// saved whenever it moves or resizes. Later calls do nothing.
void placeWindowByAutosaveName(QWidget* window, const std::string& name);

// The top-most, then left-most enabled editable text field of the window
// takes the keyboard with its text selected; push buttons refuse focus.
void focusFirstTextField(QWidget* window);

}  // namespace ui
