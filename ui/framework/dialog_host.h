#pragma once
// The floating dialog host without a toolkit: where a dialog's window goes
// (centred on the right screen, its content size fitted, a resizable
// dialog's limits and saved size), when it re-centres (until the user moves
// or live-resizes it), hiding with the application, closing once, and what
// Escape, Return, Undo and Redo do while a dialog is key. The Qt dialog
// (ui/framework/view/norv_floating_dialog.*) implements the window port.
//
// Geometry is in the palettes' screen space: points, origin lower left, y up.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docmanager/floating_dialog.h"
#include "docmanager/menu_router.h"
#include "ui/framework/palette_geometry.h"
#include "util/main_queue.h"

namespace kb {
class Defaults;
}

namespace ui {

using docmanager::NorvDialogUndoRouter;

// ---------------------------------------------------------------------------
// Screens and centring
// ---------------------------------------------------------------------------

// The visible frames the choice of a dialog's screen looks at, each already
// filtered as the rule asks (none when it does not apply).
struct DialogScreenCandidates {
  std::optional<PRect> parent;      // the parent's screen, a parent given that is not the window
  std::optional<PRect> mainWindow;  // the main window's screen, when it is not the window
  std::optional<PRect> keyWindow;   // the key window's, when it is not the window and no panel
  std::optional<PRect> underMouse;  // the first screen holding the pointer
  std::optional<PRect> mainScreen;
  std::optional<PRect> firstScreen;
};
// The first candidate there is, in the order above.
std::optional<PRect> dialogTargetScreen(const DialogScreenCandidates& c);

// The origin that centres `frame` in the visible frame `v` (a window wider
// than v at its left edge, a taller one with its top at v's top).
PPoint centeredOrigin(const PRect& frame, const PRect& v);

// "NorvAuxDialog.frame." + title, ".r3" appended for a resizable dialog.
std::string dialogFrameAutosaveName(const std::string& title, bool resizable);

// ---------------------------------------------------------------------------
// The window a dialog (or a standalone window) is placed in
// ---------------------------------------------------------------------------

class DialogWindowPort {
 public:
  virtual ~DialogWindowPort() = default;
  virtual PRect frame() const = 0;
  virtual void setFrameOrigin(PPoint p) = 0;
  // The frame around a content size (the title bar added).
  virtual PSize frameSizeForContent(PSize content) const = 0;
  virtual PSize contentSize() const = 0;
  virtual void setContentSize(PSize s) = 0;
  virtual void setFrameSize(PSize s) = 0;
  // Lays the content out; its fitting size, none without content.
  virtual std::optional<PSize> fittingSize() = 0;
  virtual PSize contentMinSize() const = 0;
  virtual PSize contentMaxSize() const = 0;
  virtual void setContentMinSize(PSize s) = 0;
  virtual void setContentMaxSize(PSize s) = 0;
  virtual bool isVisible() const = 0;
  virtual double alpha() const = 0;
  virtual void setAlpha(double a) = 0;
  virtual bool inLiveResize() const = 0;
  // The visible frame of the screen to place on (the candidates' rule).
  virtual std::optional<PRect> targetScreen() const = 0;
  // Without a screen: the platform's own centring.
  virtual void platformCenter() = 0;
  virtual void makeKeyAndOrderFront() = 0;
  virtual void orderFront() = 0;
  virtual void orderOut() = 0;
  // Attaches the window above its parent (raised above the palettes);
  // false when there is no usable, visible parent.
  virtual bool attachToParent() = 0;
  virtual void detachFromParent() = 0;
  virtual bool hasParent() const = 0;
  virtual void focusFirstTextField() = 0;
  // Closes the window; the platform then reports windowWillClose.
  virtual void close() = 0;
};

// The document's canvas gets the keyboard back after a dialog closed.
using RefocusFn = std::function<void()>;

class NorvFloatingDialogCore : public std::enable_shared_from_this<NorvFloatingDialogCore> {
 public:
  NorvFloatingDialogCore(std::shared_ptr<DialogWindowPort> window, std::string title, bool resizable,
                         std::shared_ptr<kb::Defaults> defaults, std::shared_ptr<kb::MainQueue> queue);

  const std::string& title() const { return title_; }
  bool resizable() const { return resizable_; }
  bool didClose() const { return did_close_; }
  bool placementLocked() const { return placement_locked_; }
  bool hiddenForDeactivate() const { return hidden_for_deactivate_; }
  DialogWindowPort& window() { return *window_; }

  std::function<void()> onClose;
  RefocusFn refocus;

  void present();
  // Closes the window unless it closed already.
  void close();

  // The window's reactions.
  void windowDidResize();
  void windowWillStartLiveResize();
  void windowDidMove();
  void windowDidBecomeKey();
  void windowWillClose();
  void parentWillClose() { close(); }
  void applicationDidResignActive();
  void applicationDidBecomeActive();

  // Fitting passes (at most four each).
  void fitFixedContentSize();
  void applyResizableContentLimits();
  void restoreSavedContentSize();
  void center();

 private:
  void saveFrame();

  std::shared_ptr<DialogWindowPort> window_;
  std::string title_;
  bool resizable_;
  std::shared_ptr<kb::Defaults> defaults_;
  std::shared_ptr<kb::MainQueue> queue_;
  bool presented_ = false;
  bool did_close_ = false;
  bool hidden_for_deactivate_ = false;
  bool applying_placement_ = false;
  bool placement_locked_ = false;
  bool attached_ = false;
};

// First placement of a standalone window (feedback, help, shortcuts): a
// saved frame under "NSWindow Frame " + name is restored and does not count;
// otherwise the n-th window placed is centred, then shifted 26·n points right
// and down, inside the visible frame. The count lives for the process.
void placeWindowByAutosaveName(DialogWindowPort& window, const std::string& name, std::optional<PRect> screen,
                               kb::Defaults& defaults);
// Saves a standalone window's frame under its autosave name.
void saveWindowFrame(const DialogWindowPort& window, const std::string& name, kb::Defaults& defaults);
// Tests start from a fresh count.
void resetPlacedWindowCountForTests();

// ---------------------------------------------------------------------------
// Keys and undo while a dialog is key
// ---------------------------------------------------------------------------

struct DialogKeyEvent {
  enum class Key { escape, ret, keypadEnter, other };
  Key key = Key::other;
  bool keyDown = true;
  bool shift = false, control = false, alt = false, meta = false;
  // The key's text (modifiers ignored) is the escape character alone.
  bool escapeText = false;
};
enum class DialogKeyAction { cancel, confirm, pass };

// Escape (whatever the modifiers) cancels when the dialog has a cancel
// action; Return or keypad Enter with at most Shift confirms when it has a
// confirm action and no sheet is attached; anything else passes.
DialogKeyAction dialogKeyAction(const DialogKeyEvent& e, bool hasCancel, bool hasConfirm, bool sheetAttached);

// Validation of Undo ("undo") and Redo ("redo") while a dialog is key: the
// router's answer, disabled without one.
bool dialogValidatesUndo(const NorvDialogUndoRouter* router, bool redo);
void dialogPerformUndo(const NorvDialogUndoRouter* router, bool redo);

// The front of the menu router's chain: while a dialog window is key it
// answers Undo and Redo itself, so they never reach the document.
class NorvDialogUndoResponder final : public docmanager::NorvResponder {
 public:
  struct KeyDialog {
    bool dialogIsKey = false;
    std::shared_ptr<NorvDialogUndoRouter> router;
  };
  explicit NorvDialogUndoResponder(std::function<KeyDialog()> keyDialog) : key_dialog_(std::move(keyDialog)) {}
  bool responds_to(const docmanager::NorvCommand& cmd) const override;
  docmanager::NorvMenuValidation validate(const docmanager::NorvCommand& cmd) const override;
  void perform(const docmanager::NorvCommand& cmd) override;

 private:
  std::function<KeyDialog()> key_dialog_;
};

}  // namespace ui
