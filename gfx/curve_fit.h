#pragma once
// Fitting of cubic Bezier curves to polylines (least squares with Newton
// reparameterisation, split at the worst point). Used to give curves back to
// polygon results of the fallback path operations.

#include <span>

#include "gfx/path.h"

namespace gfx {

struct CurveFitOptions {
  // Largest allowed distance between the points and the fitted curves.
  double tolerance = 0.05;
  // A vertex turning by more than this (degrees) is kept as a corner.
  double cornerAngleDeg = 30;
};

// Appends to `out` one contour that follows `points` within the tolerance:
// runs between corners become cubics, nearly straight runs become lines.
// A closed polyline (first point not repeated) gets a closed contour.
void AppendFittedContour(Path& out, std::span<const Point> points, bool closed,
                         const CurveFitOptions& options = {});

}  // namespace gfx
