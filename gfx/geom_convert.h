#pragma once
// Conversion between gfx::Path and lib2geom path vectors.
//
// Every contour becomes one Geom::Path. Lines, quads and cubics map 1:1;
// conics have no 2geom counterpart and become cubics (arcs wider than a
// quarter turn are halved first, so a circle's conic quarters become four
// cubics within about 3e-4 of the radius). Non-finite points and empty
// contours are dropped.

#include <2geom/pathvector.h>

#include "gfx/path.h"

namespace gfx {

struct GeomConvertOptions {
  // Close every contour, as filling does implicitly. When false, open
  // contours stay open.
  bool closeAll = false;
  // Drop contours without a drawing segment.
  bool dropEmpty = true;
};

Geom::PathVector ToGeom(const Path& path, const GeomConvertOptions& options = {});

// Curves other than Bezier curves of order 1-3 (arcs, s-basis curves) are
// approximated by cubics. The fill type of the result is `fill`.
Path FromGeom(const Geom::PathVector& pv, PathFillType fill = PathFillType::winding);

// Cubic approximating a conic (p0, p1, p2, w); exact tangents at both ends.
// Good for arcs up to a quarter turn (w >= sqrt(2)/2).
void ConicToCubic(const Point p[3], double w, Point out[4]);

// Splits a conic at t = 0.5 into two conics with weight sqrt((1 + w) / 2).
void ChopConicAtHalf(const Point p[3], double w, Point first[3], Point second[3], double* newWeight);

}  // namespace gfx
