#pragma once
// Which keys pressed in a palette reach the document: undo and redo, the
// Delete keys and cut, copy and paste, unless a palette text field is
// editing. Ctrl stands for Command, Alt for Option, Meta for Control.
#include <string>

namespace ui {

struct PaletteKey {
  int keyCode = -1;   // 48 Tab, 51 Delete, 53 Escape, 117 Forward Delete, else -1
  std::string chars;  // the key's text ignoring modifiers, lower-cased
  bool shift = false, control = false, option = false, command = false;
};

// Escape without modifiers: a field that is editing stops (endEditing), a
// palette with no field editing closes (closePalette), as the desktop's
// panels do.
enum class PaletteKeyRoute { none, undo, redo, cut, copy, paste, deleteBackward, deleteForward, endEditing, closePalette };

// `textEditing`: a palette text field has the keyboard; `textCanUndo` and
// `textCanRedo`: that field has something to undo or redo.
PaletteKeyRoute routePaletteKey(const PaletteKey& k, bool textEditing, bool textCanUndo, bool textCanRedo);

// What the Tab key does over the document window.
enum class TabKeyAction { passOn, toggleAll, toggleAllExceptTools };
struct TabKeyContext {
  bool hasActiveDocumentWindow = false;
  // The active document's window is the key window and the event's window.
  bool eventInActiveKeyWindow = false;
  bool firstResponderIsText = false;
  bool canvasTextEditing = false;
  bool firstResponderInWebView = false;
};
TabKeyAction routeTabKey(const PaletteKey& k, const TabKeyContext& c);

}  // namespace ui
