#pragma once
// The one place where Qt's screen coordinates (origin top left, y down) and
// the palettes' (origin lower left of the primary screen, y up) meet.
#include <QPoint>
#include <QRect>

#include "ui/framework/palette_geometry.h"

namespace ui {

PRect toPaletteSpace(const QRect& r);
QRect fromPaletteSpace(const PRect& r);
PPoint toPaletteSpace(const QPoint& p);

}  // namespace ui
