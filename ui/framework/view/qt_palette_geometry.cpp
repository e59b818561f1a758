/*
 * Converts rectangles and points between the two screen spaces by mirroring y about the primary
 * screen's bottom edge, which is read afresh on each call.
 */
#include "ui/framework/view/qt_palette_geometry.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

namespace ui {
namespace {

// The flip line: the primary screen's bottom edge in Qt's coordinates.
double flipBase() {
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return 0;
  const QRect g = s->geometry();
  return g.y() + g.height();
}

}  // namespace

// With a primary screen 1080 high at y 0, y 100 and height 200 give 780, the lower edge.
PRect toPaletteSpace(const QRect& r) { return {double(r.x()), flipBase() - r.y() - r.height(), double(r.width()), double(r.height())}; }

QRect fromPaletteSpace(const PRect& r) {
  const int w = int(std::lround(r.w)), h = int(std::lround(r.h));
  return QRect(int(std::lround(r.x)), int(std::lround(flipBase() - r.y - r.h)), w, h);
}

PPoint toPaletteSpace(const QPoint& p) { return {double(p.x()), flipBase() - p.y()}; }

}  // namespace ui
