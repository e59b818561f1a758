// The gestures of the tools that later parts of the canvas build: the
// creation tools, transform gestures, the pen, path edit, the gradient and
// scissor tools, area-text threads and in-canvas text editing. The input
// dispatch calls them in its fixed order; until a tool is built its press
// hook declines (so the press goes on to the selection tools), its drag
// hook takes nothing and its release does nothing.
#include "canvas/norv_skia_view.h"

namespace canvas {

using svgscene::Point;

// --- area-text threads ---
bool NorvSkiaView::threadLoadPressAtWorld(Point, Point) { return false; }
bool NorvSkiaView::areaOutPortHitAtView(Point, std::uint64_t*) { return false; }
void NorvSkiaView::enterThreadLoadFrom(std::uint64_t text) { threadLoadFrom_ = text; }
void NorvSkiaView::exitThreadLoadMode() {
  threadLoadFrom_ = 0;
  threadLoadDrag_ = threadLoadMoved_ = false;
}
void NorvSkiaView::threadLoadCommitFrom(Point, Point) {}

// --- text editing ---
bool NorvSkiaView::areaTypeOptionsForDoubleClickAtWorld(Point) { return false; }
bool NorvSkiaView::beginTextEditForDoubleClickAtWorld(Point) { return false; }
bool NorvSkiaView::editOriginalForDoubleClickAtWorld(Point) { return false; }
void NorvSkiaView::textEditPress(const MouseEvent&, Point, bool* continuePress) {
  exitTextEdit();
  *continuePress = true;
}
void NorvSkiaView::enterTextEditNode(std::uint64_t, Point, bool) {}
void NorvSkiaView::exitTextEdit() {
  if (!textEdit_) return;
  resetTextEditing();
  forceNextSelEmit_ = true;
}
bool NorvSkiaView::handleTextEditKeyDown(const KeyEvent&) { return false; }
void NorvSkiaView::textToolCreateAreaFrom(Point, Point, bool) {}
void NorvSkiaView::textToolCreatePointAt(Point) {}
void NorvSkiaView::typeOnPathClickAtWorld(Point) {}
bool NorvSkiaView::beginTextPathHandleAt(Point, Point) { return false; }
void NorvSkiaView::commitTextPathHandle() { tpBrkActive_ = false; }
void NorvSkiaView::cancelTextPathHandle() { tpBrkActive_ = false; }
bool NorvSkiaView::canFitAreaTextToContent() const { return false; }
void NorvSkiaView::fitAreaTextToContent() {}
void NorvSkiaView::teSelectAll() {}
void NorvSkiaView::teClipboardCopyCut(bool) {}
void NorvSkiaView::teClipboardPaste() {}
void NorvSkiaView::teDeleteSelection() {}
bool NorvSkiaView::teHasSelection() const { return false; }
void NorvSkiaView::textPencilCommitStrokeWithZoom(double) {}

// --- hover questions for the cursor ---
int NorvSkiaView::textPathBracketHitAtView(Point) { return -1; }

// --- drags ---
bool NorvSkiaView::toolDragBeforeScene(const MouseEvent& ev) {
  // The pen, stroke capture and the measurement, in this order.
  return penDrag(ev) || strokeDrag(ev) || measureDrag(ev);
}
bool NorvSkiaView::toolDragInScene(const MouseEvent& ev, Point world) {
  if (createDrag(ev, world)) return true;
  return pathEditDrag(ev, world);
}

}  // namespace canvas
