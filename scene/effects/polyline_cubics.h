#pragma once
// Cubic fitting of polylines (the samples of a freehand stroke, polylines
// produced by path operations) for the effects engine: a chain of cubic
// segments passing within a tolerance of the points. Points exactly equal to
// the one kept before them are dropped; fewer than two distinct points give
// no segment; a tolerance that is not positive counts as 1e-9. The work is
// the recursive least-squares fitter of the path geometry code.
#include <vector>

#include "scene/core/geometry.h"
#include "scene/effects/cubic_contour.h"  // CubicSegment
#include "scene/path/curve_fitter.h"

namespace svgscene {

// An anchor of the fitted chain; handles are offsets from its point.
using FitAnchor = FitNode;

// Each segment starts where the previous one ends.
inline std::vector<CubicSegment> fit_polyline_cubics(const std::vector<Point>& points, double tolerance) {
  return fit_points_to_cubics(points, tolerance);
}

}  // namespace svgscene
