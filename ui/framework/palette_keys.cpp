/*
 * Decides what a key press means without acting on it, so the caller carries out the returned
 * route. The order of tests matters: undo and Escape are settled before the general rule that a
 * field being edited keeps its keys.
 */
#include "ui/framework/palette_keys.h"

namespace ui {

PaletteKeyRoute routePaletteKey(const PaletteKey& k, bool textEditing, bool textCanUndo, bool textCanRedo) {
  // Undo and redo: Command alone of Control, Option and Command; Shift
  // chooses redo. A field with something to undo keeps the key.
  if (k.command && !k.control && !k.option && k.chars == "z") {
    const bool redo = k.shift;
    // A field with nothing left to undo lets the key through to the document, even while it is
    // editing.
    if (textEditing && (redo ? textCanRedo : textCanUndo)) return PaletteKeyRoute::none;
    return redo ? PaletteKeyRoute::redo : PaletteKeyRoute::undo;
  }
  if (k.keyCode == 53 && !k.shift && !k.control && !k.option && !k.command)
    return textEditing ? PaletteKeyRoute::endEditing : PaletteKeyRoute::closePalette;
  if (textEditing) return PaletteKeyRoute::none;
  const bool commandOnly = k.command && !k.shift && !k.control && !k.option;
  if (k.keyCode == 51 || k.keyCode == 117) {
    // Shift, Option and Command don't stop a Delete key; Control does, in any combination.
    if (commandOnly || !k.control)
      return k.keyCode == 51 ? PaletteKeyRoute::deleteBackward : PaletteKeyRoute::deleteForward;
    return PaletteKeyRoute::none;
  }
  if (!commandOnly) return PaletteKeyRoute::none;
  if (k.chars == "x") return PaletteKeyRoute::cut;
  if (k.chars == "c") return PaletteKeyRoute::copy;
  if (k.chars == "v") return PaletteKeyRoute::paste;
  return PaletteKeyRoute::none;
}

TabKeyAction routeTabKey(const PaletteKey& k, const TabKeyContext& c) {
  // Shift is left out of this test because it selects the variant that spares Tools.
  if (k.keyCode != 48 || k.control || k.option || k.command) return TabKeyAction::passOn;
  if (!c.hasActiveDocumentWindow || !c.eventInActiveKeyWindow) return TabKeyAction::passOn;
  if (c.firstResponderIsText || c.canvasTextEditing || c.firstResponderInWebView) return TabKeyAction::passOn;
  return k.shift ? TabKeyAction::toggleAllExceptTools : TabKeyAction::toggleAll;
}

}  // namespace ui
