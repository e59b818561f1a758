/*
 * Computes the two round buttons' colours and routes their clicks and drops. The palette actions
 * first make the button's document the registry's active one and do nothing without a document.
 * The console action only needs a document to exist, then goes out by name.
 */
#include "app/window/float_buttons.h"

#include <algorithm>

NorvFloatButtonLook norv_float_button_look(bool hovering, bool highlighted, std::uint32_t accent) {
  NorvFloatButtonLook look;
  look.fill = hovering ? 0xFF3D3D3D : 0xFF2F2F2F;  // grey 0.239 hovered, else 0.184
  // Hovering touches only the fill and highlighting only the ring, so both can show at once.
  look.ring = highlighted ? accent : 0xFF555555;   // accent, else white 0.333
  look.ring_width = highlighted ? 2 : 1;
  return look;
}

bool NorvFloatButtons::acceptsDrag(const std::vector<NorvDropItem>& items) {
  return std::any_of(items.begin(), items.end(), [](const NorvDropItem& i) {
    return i.kind == NorvDropItem::Kind::file || i.kind == NorvDropItem::Kind::image || i.kind == NorvDropItem::Kind::url;
  });
}

docmanager::NorvDocManager* NorvFloatButtons::activate() {
  docmanager::NorvDocManager* m = manager ? manager() : nullptr;
  if (m) registry_.setActiveDoc(m);
  return m;
}

void NorvFloatButtons::toggle_feedback_palette() {
  if (!activate()) return;
  if (registry_.isPaletteVisible(kFeedbackPalette))
    registry_.hidePalette(kFeedbackPalette);
  else
    registry_.showPalette(kFeedbackPalette);
}

void NorvFloatButtons::show_feedback_palette() {
  if (activate()) registry_.showPalette(kFeedbackPalette);
}

bool NorvFloatButtons::accept_drop(const std::vector<NorvDropItem>& items) {
  // The intake decides first; if it is unset or refuses, the palette stays as it was.
  const bool taken = acceptDroppedItems && acceptDroppedItems(items);
  if (taken) show_feedback_palette();
  return taken;
}

void NorvFloatButtons::toggle_ai_console() {
  if ((manager ? manager() : nullptr) && sendAction) sendAction("x_toggle_ai_console");
}
