#include "ui/framework/view/norv_palette_drag_surface.h"

#include <QMouseEvent>

namespace ui {

NorvPaletteDragSurface::NorvPaletteDragSurface(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  // The first press on an inactive palette reaches the surface.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
}

void NorvPaletteDragSurface::mousePressEvent(QMouseEvent* e) {
  // Taking every press keeps it from reaching the palette, which would move
  // the window.
  e->accept();
  if (!enabled) return;
  if (e->button() == Qt::RightButton) {
    if (onRightClick) onRightClick(e->position());
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  dragging_ = true;
  if (onDown) onDown(e->position());
}

void NorvPaletteDragSurface::mouseMoveEvent(QMouseEvent* e) {
  e->accept();
  if (!enabled || !dragging_ || !(e->buttons() & Qt::LeftButton)) return;
  if (onDrag) onDrag(e->position());
}

void NorvPaletteDragSurface::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  if (e->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  if (enabled && onUp) onUp(e->position());
}

void NorvPaletteDragSurface::mouseDoubleClickEvent(QMouseEvent* e) {
  e->accept();
  if (!enabled || e->button() != Qt::LeftButton) return;
  // The second press of a double click is a press of its own to the
  // closures that track drags, then the double click.
  dragging_ = true;
  if (onDoubleClick) {
    onDoubleClick(e->position());
  } else if (onDown) {
    onDown(e->position());
  }
}

}  // namespace ui
