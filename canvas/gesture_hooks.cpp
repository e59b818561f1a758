// The gestures of the tools that later parts of the canvas build: the
// creation tools, transform gestures, the pen, path edit, the gradient and
// scissor tools, area-text threads and in-canvas text editing. The input
// dispatch calls them in its fixed order; until a tool is built its press
// hook declines (so the press goes on to the selection tools), its drag
// hook takes nothing and its release does nothing.
#include "canvas/norv_skia_view.h"

namespace canvas {

using svgscene::Point;

// --- drags ---
bool NorvSkiaView::toolDragBeforeScene(const MouseEvent& ev) {
  // The pen, stroke capture and the measurement, in this order.
  return penDrag(ev) || strokeDrag(ev) || measureDrag(ev);
}
bool NorvSkiaView::toolDragInScene(const MouseEvent& ev, Point world) {
  if (textSelectionDrag(world)) return true;
  if (tpBrkActive_) {
    textPathHandleMoveTo(world, has_mod(ev.modifiers, kModCommand));
    return true;
  }
  if (createDrag(ev, world)) return true;
  return pathEditDrag(ev, world);
}

}  // namespace canvas
