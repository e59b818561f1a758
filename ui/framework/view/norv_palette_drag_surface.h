#pragma once
// A transparent surface for a palette's own dragging (the colour wheels'
// pucks, for example): it reports press, drag, release, double click and
// right click positions, in its own top-left-origin coordinates, to
// closures. A press works even when the palette is not the active window,
// and never moves the window.
#include <QPointF>
#include <QWidget>

#include <functional>

namespace ui {

class NorvPaletteDragSurface final : public QWidget {
 public:
  using PointAction = std::function<void(QPointF)>;
  explicit NorvPaletteDragSurface(QWidget* parent = nullptr);

  // The surface reacts at all (true at creation).
  bool enabled = true;
  PointAction onDown, onDrag, onUp;
  PointAction onDoubleClick, onRightClick;  // optional

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  bool dragging_ = false;
};

}  // namespace ui
