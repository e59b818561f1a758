/*
 * Turns matrices, colours, tile modes, sampling and blend modes into cairo's terms for the canvas,
 * and reads cairo's matrix back. Nothing here keeps state; only the colour setter alters the
 * context.
 */
#pragma once
// Small conversions between the drawing layer's types and cairo's (gfx/ only).

#include <cairo.h>

#include "gfx/blend_mode.h"
#include "gfx/color.h"
#include "gfx/path.h"
#include "gfx/sampling.h"

namespace gfx::detail {

inline cairo_matrix_t ToCairo(const Matrix& m) {
  cairo_matrix_t c;
  // cairo takes yx before xy, so ky goes ahead of kx; swapping them would reverse rotations.
  cairo_matrix_init(&c, m.sx, m.ky, m.kx, m.sy, m.tx, m.ty);
  return c;
}

inline Matrix FromCairo(const cairo_matrix_t& c) { return Matrix::MakeAll(c.xx, c.xy, c.x0, c.yx, c.yy, c.y0); }

inline void SetSourceColor(cairo_t* cr, Color c) {
  // Channels go in unpremultiplied, since cairo multiplies by alpha itself: 255 becomes 1.0.
  cairo_set_source_rgba(cr, ColorGetR(c) / 255.0, ColorGetG(c) / 255.0, ColorGetB(c) / 255.0, ColorGetA(c) / 255.0);
}

inline cairo_extend_t ToCairoExtend(TileMode m) {
  switch (m) {
    case TileMode::kClamp: return CAIRO_EXTEND_PAD;
    case TileMode::kRepeat: return CAIRO_EXTEND_REPEAT;
    case TileMode::kMirror: return CAIRO_EXTEND_REFLECT;
    case TileMode::kDecal: return CAIRO_EXTEND_NONE;
  }
  // Reached only by a value outside the enumerators.
  return CAIRO_EXTEND_PAD;
}

inline cairo_filter_t ToCairoFilter(SamplingOptions s) {
  // A cubic request wins over the filter field.
  if (s.cubic) return CAIRO_FILTER_GOOD;
  return s.filter == FilterMode::kLinear ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST;
}

cairo_operator_t ToCairoOperator(BlendMode mode);

// Bounds of a user-space rectangle of `cr` in device space.
Rect UserToDeviceRect(cairo_t* cr, double x1, double y1, double x2, double y2);

}  // namespace gfx::detail
