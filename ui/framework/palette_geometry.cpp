/*
 * Pure arithmetic on rectangles whose y grows upwards, so a palette's top edge is maxY and moving
 * down lowers y. A caller can pick a screen with screenVisibleFrame, narrow it with paletteArea,
 * place a panel with dockOrigin and hold it there with keepInside or clampOrigin. Resizing runs in
 * two stages: gripPress records anchors once, and gripDrag derives each new frame from them.
 */
#include "ui/framework/palette_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace ui {

PRect PRect::intersect(const PRect& o) const {
  const double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
  const double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

std::string rectToString(const PRect& r) {
  auto num = [](double v) {
    char buf[64];
    // 17 significant digits let a double survive the trip through text unchanged.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return std::string(buf);
  };
  return "{{" + num(r.x) + ", " + num(r.y) + "}, {" + num(r.w) + ", " + num(r.h) + "}}";
}

PRect rectFromString(std::string_view s) {
  // Four numbers in order, whatever braces and commas stand around them.
  double v[4];
  int n = 0;
  std::string text(s);
  const char* p = text.c_str();
  while (*p && n < 4) {
    if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
      char* end = nullptr;
      const double d = std::strtod(p, &end);
      // A lone sign or dot leaves end at p, so without this test the loop would never advance.
      // Overflowing numbers such as 1e999 come back infinite and are refused too.
      if (end == p || !std::isfinite(d)) return {};
      v[n++] = d;
      p = end;
    } else if (*p == '{' || *p == '}' || *p == ',' || *p == ' ') {
      ++p;
    } else {
      return {};
    }
  }
  if (n != 4) return {};
  return {v[0], v[1], v[2], v[3]};
}

std::optional<PRect> screenVisibleFrame(const ScreenSet& screens, const PRect& r, std::optional<PRect> windowScreen) {
  std::optional<PRect> best;
  double bestArea = 0;
  for (const PRect& v : screens.visibleFrames()) {
    const PRect i = v.intersect(r);
    if (i.empty()) continue;
    const double a = i.w * i.h;
    // Strictly greater, so when two screens show equal areas the first one listed wins.
    if (a > bestArea) {
      bestArea = a;
      best = v;
    }
  }
  if (best) return best;
  if (windowScreen) return windowScreen;
  return screens.mainVisibleFrame();
}

PRect paletteArea(const PRect& visible, std::optional<PRect> docFrame, PSize panel, double slack) {
  if (!docFrame) return visible;
  const PRect i = docFrame->intersect(visible);
  if (!(i.w > 360) || !(i.h > 280)) return visible;
  const bool fitsW = i.w >= panel.w + slack, fitsH = i.h >= panel.h + slack;
  if (fitsW && fitsH) return i;
  // Only the width fits: keep the window's horizontal span but use the screen's full height. A 200
  // by 600 panel with slack 20 over an 800 by 500 overlap ends up here.
  if (fitsW) return {i.x, visible.y, i.w, visible.h};
  if (fitsH) return {visible.x, i.y, visible.w, i.h};
  return visible;
}

PPoint dockOrigin(const PRect& a, NorvPaletteDock dock, int n, PSize s) {
  constexpr double M = 12;
  switch (dock) {
    case NorvPaletteDock::topLeft:
      // Each further panel goes one panel height plus the margin lower. With the area's top at 800
      // and a height of 100, n = 0 gives y 688 and n = 1 gives 576.
      return {a.minX() + M, a.maxY() - s.h - M - n * (s.h + M)};
    case NorvPaletteDock::topRight:
      return {a.maxX() - s.w - M, a.maxY() - s.h - M - n * (s.h + M)};
    case NorvPaletteDock::bottomCenter:
      return {a.midX() - s.w / 2 + n * (s.w + M), a.minY() + M};
    case NorvPaletteDock::topCenter:
    default:
      return {a.midX() - s.w / 2, a.maxY() - s.h - M - n * (s.h + M)};
  }
}

PPoint keepInside(const PRect& a, PPoint o, PSize s) {
  double x = std::min(a.maxX() - s.w, std::max(o.x, a.minX()));
  if (a.maxX() - s.w < a.minX()) x = a.minX();
  double y = std::min(a.maxY() - s.h, std::max(o.y, a.minY()));
  // A panel taller than the area keeps its top edge in view and spills out below.
  if (a.maxY() - s.h < a.minY()) y = a.maxY() - s.h;
  return {x, y};
}

std::optional<PPoint> clampOrigin(const PRect& f, const PRect& area, double o, double m) {
  const PRect g = area.inset(m);
  // Overhang widens the range on both sides. For an area from 0 to 1000, margin 10, overhang 50
  // and width 200, x may run from -40 to 840.
  const double loX = g.minX() - o, hiX = g.maxX() - f.w + o;
  const double loY = g.minY() - o, hiY = g.maxY() - f.h;
  double x = std::min(hiX, std::max(f.x, loX));
  if (hiX < loX) x = loX;
  double y = std::min(hiY, std::max(f.y, loY));
  if (hiY < loY) y = hiY;
  if (std::abs(x - f.x) > 0.5 || std::abs(y - f.y) > 0.5) return PPoint{x, y};
  return std::nullopt;
}

GripAnchors gripPress(const PRect& f, PPoint p) {
  // The offsets remember where inside the grip the press landed, so the edges don't jump to the
  // pointer on the first move.
  return {f.maxY(), p.y - f.minY(), f.minX(), p.x - f.maxX()};
}

std::optional<PRect> gripDrag(const GripSettings& g, const GripAnchors& a, const PRect& f, PPoint p,
                              std::optional<PRect> v, double windowMinWidth) {
  const double b = v ? v->minY() + 8 : std::numeric_limits<double>::lowest();
  const double hMax = v ? std::max(g.min_height, a.fixedTop - b) : 4000;
  double height = f.h, y = f.y, width = f.w;
  if (g.vertical) {
    const double bottom = std::max(b, p.y - a.grabOffsetToBottom);
    height = std::min(hMax, std::max(g.min_height, a.fixedTop - bottom));
    // y follows from the limited height, which pins the top edge. With the top at 700, a minimum
    // of 280 and the bottom dragged to 500, the height becomes 280 and y 420.
    y = a.fixedTop - height;
  }
  if (g.horizontal) {
    const double wMax = v ? std::max(g.min_width, v->maxX() - 8 - a.fixedLeft) : 4000;
    const double wMin = std::max(g.min_width, windowMinWidth);
    // The minimum width wins over the screen limit when the two conflict.
    width = std::min(std::max(wMax, wMin), std::max(wMin, p.x - a.grabOffsetToRight - a.fixedLeft));
  }
  if (std::abs(height - f.h) > 0.5 || std::abs(y - f.y) > 0.5 || std::abs(width - f.w) > 0.5)
    return PRect{f.x, y, width, height};
  return std::nullopt;
}

bool coversHeavily(const PRect& r, const PRect& o) {
  const PRect i = r.intersect(o);
  if (i.empty()) return false;
  const double smaller = std::min(r.w * r.h, o.w * o.h);
  if (!(smaller > 0)) return false;
  return (i.w * i.h) / smaller >= 0.6;
}

}  // namespace ui
