#pragma once
// Floating dialogs of a document, toolkit-free.
//
// A dialog shows a form (`NorvDialogForm`): labelled fields and buttons whose
// values the document's commands read and whose buttons run the commands'
// closures. The platform (`FloatingDialogHost`) makes a non-modal window for
// it above the document window; the window tells its `NorvFloatingDialog`
// when it closes, whichever way (a button, Escape, the close box), and the
// dialog runs its `onClose` exactly once.
//
// The Qt host lives in ui/dialogs/; tests use tests/docmanager/fake_dialog_host.h.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace docmanager {

// ---------------------------------------------------------------------------
// The form a dialog shows
// ---------------------------------------------------------------------------

struct NorvFormField {
  enum class Kind { number, integer, check, choice, text, label };
  std::string key;    // the value's name ("horizontal"); the view's object name is "norv.dialog." + key
  std::string label;  // visible label ("Horizontal:")
  Kind kind = Kind::number;
  double value = 0;  // number and integer; check: 0 or 1; choice: the index
  std::string text;  // text and label
  std::vector<std::string> choices;
  double minimum = -1e7, maximum = 1e7;
  int decimals = 2;
  std::string suffix;  // " pt", " %", "°"
  bool enabled = true;
};

struct NorvFormButton {
  enum class Role { accept, reject, other };
  std::string key;    // "ok", "cancel", "copy"
  std::string title;  // "OK"
  Role role = Role::other;
};

class NorvDialogForm {
 public:
  // Which dialog this is ("NorvMoveDialogView"); the view's object name.
  std::string view;
  std::vector<NorvFormField> fields;
  std::vector<NorvFormButton> buttons;

  // The user edited a field (its new value is already stored).
  std::function<void(NorvDialogForm&, const std::string& key)> on_edit;
  // The user pressed a button.
  std::function<void(NorvDialogForm&, const std::string& button)> on_button;
  // Set by the view: the model changed values the view shows.
  std::function<void()> on_refresh;

  NorvFormField& add(NorvFormField f);
  NorvFormField& number(std::string key, std::string label, double value, std::string suffix = {}, int decimals = 2);
  NorvFormField& integer(std::string key, std::string label, double value);
  NorvFormField& check(std::string key, std::string label, bool value);
  NorvFormField& choice(std::string key, std::string label, std::vector<std::string> choices, int index);
  NorvFormField& text(std::string key, std::string label, std::string value);
  void button(std::string key, std::string title, NorvFormButton::Role role = NorvFormButton::Role::other);

  NorvFormField* field(const std::string& key);
  const NorvFormField* field(const std::string& key) const;
  // A field's value (0, false, "" or -1 when there is no such field).
  double value(const std::string& key) const;
  bool checked(const std::string& key) const { return value(key) != 0; }
  int chosen(const std::string& key) const;
  std::string string(const std::string& key) const;

  // The user's side (the view and tests): stores the value, clamped into the
  // field's range, then reports the edit. Unknown keys do nothing.
  void edit(const std::string& key, double v);
  void edit_text(const std::string& key, const std::string& t);
  void press(const std::string& button);
  // The model's side: stores values without reporting an edit; refresh()
  // tells the view to show them.
  void set(const std::string& key, double v);
  void set_text(const std::string& key, const std::string& t);
  void set_enabled(const std::string& key, bool enabled);
  void refresh();
};

// ---------------------------------------------------------------------------
// The dialog and its window
// ---------------------------------------------------------------------------

class NorvFloatingDialog;

// The platform window of one dialog.
class NorvFloatingDialogWindow {
 public:
  virtual ~NorvFloatingDialogWindow() = default;
  // Closes the window; the window then calls the dialog's window_will_close.
  virtual void close() = 0;
  // Brings the window to the front as the key window.
  virtual void bring_to_front() = 0;
};

// A dialog's own undo: while its window is key, the Undo and Redo commands
// go here instead of to the document (disabled without a router).
struct NorvDialogUndoRouter {
  std::function<bool()> canUndo, canRedo;
  std::function<void()> performUndo, performRedo;
};

class NorvFloatingDialog : public std::enable_shared_from_this<NorvFloatingDialog> {
 public:
  std::string title;
  std::shared_ptr<NorvDialogForm> content;
  bool resizable = false;
  std::shared_ptr<NorvDialogUndoRouter> undoRouter;
  std::shared_ptr<NorvFloatingDialogWindow> window;
  std::function<void()> onClose;
  bool didClose = false;
  // The window's Escape: runs this when set, else the window closes itself.
  std::function<void()> onCancel;

  // The window is closing. Runs at most once per dialog: marks it closed,
  // takes onClose out and calls it.
  void window_will_close();
  // Closes the window unless the dialog is gone or already closed.
  static std::function<void()> closeWeakClosure(std::weak_ptr<NorvFloatingDialog> dialog);
};

// Makes dialog windows: non-modal, above their document window, titled and
// closable, not resizable.
class FloatingDialogHost {
 public:
  virtual ~FloatingDialogHost() = default;
  // Makes and shows the dialog's window; none when it cannot be shown.
  virtual std::shared_ptr<NorvFloatingDialogWindow> present(const std::shared_ptr<NorvFloatingDialog>& dialog) = 0;
};

}  // namespace docmanager
