#pragma once
// Paints and small path builders that every piece of canvas chrome uses:
// device-pixel strokes and fills, squares, boxes and flattened outlines
// mapped by a world-to-device matrix.
#include <array>
#include <cstdint>

#include "canvas/view_internal.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"

namespace canvas {

inline gfx::Paint stroke_paint(std::uint32_t color, double width, bool aa) {
  gfx::Paint p(color);
  p.setStyle(gfx::Paint::Style::kStroke);
  p.setStrokeWidth(width);
  p.setAntiAlias(aa);
  return p;
}

inline gfx::Paint fill_paint(std::uint32_t color, bool aa) {
  gfx::Paint p(color);
  p.setAntiAlias(aa);
  return p;
}

// The device bounds of a world box: the box of its four mapped corners.
inline gfx::Rect device_bounds(const svgscene::Mat3& M, double x0, double y0, double x1, double y1) {
  std::array<gfx::Point, 4> pts{map_dev(M, x0, y0), map_dev(M, x1, y0), map_dev(M, x1, y1), map_dev(M, x0, y1)};
  return gfx::Rect::Bounds(pts);
}

inline gfx::Rect square_at(gfx::Point c, double side) {
  return gfx::Rect::MakeXYWH(c.x - side / 2, c.y - side / 2, side, side);
}

// A local box mapped by `m` onto a device path, as a closed quadrilateral.
inline void append_box(gfx::Path& path, const svgscene::Mat3& m, const svgscene::Rect& b) {
  path.moveTo(map_dev(m, b.xmin, b.ymin));
  path.lineTo(map_dev(m, b.xmax, b.ymin));
  path.lineTo(map_dev(m, b.xmax, b.ymax));
  path.lineTo(map_dev(m, b.xmin, b.ymax));
  path.close();
}

// Local path data flattened at `tolerance` and mapped by `m` onto a device path.
inline void append_flattened(gfx::Path& path, const svgscene::Mat3& m, const svgscene::PathData& pd, double tolerance) {
  for (const auto& poly : svgscene::flatten_path(pd, tolerance)) {
    if (poly.empty()) continue;
    path.moveTo(map_dev(m, poly[0].x, poly[0].y));
    for (std::size_t i = 1; i < poly.size(); ++i) path.lineTo(map_dev(m, poly[i].x, poly[i].y));
  }
}

}  // namespace canvas
