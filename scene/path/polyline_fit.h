#pragma once
// Smoothing dense polylines into short cubic chains that keep sharp corners:
// the polyline is thinned and densified to an even spacing, corners are
// found by comparing line fits on both sides of every point, and each
// corner-free piece is fitted with the least-squares fitter.
#include <vector>

#include "scene/core/geometry.h"
#include "scene/path/curve_fitter.h"

namespace svgscene {

struct FitResult {
  bool ok = false;            // at least one cubic was produced
  bool closed = false;        // as requested
  std::vector<Cubic> cubics;  // consecutive cubics share end and start points
  double max_error = 0;       // a distance: sqrt of the largest squared error accepted
};

// Keeps the first point; drops a later point lying within the min spacing
// (at least 1e-9) of the last kept one unless it is the last point; splits a
// step longer than a positive max spacing into ceil(step / max) equal parts
// (at most 4097).
std::vector<Point> resample_polyline(const std::vector<Point>& points, double max_spacing, double min_spacing);

// Drops points within 1e-9 of the point kept before them; a closed polyline
// also drops trailing points that repeat its first point (keeping two).
std::vector<Point> clean_polyline(const std::vector<Point>& points, bool closed);

// Ascending indices of the points where the principal directions of the
// points within `window` (arc length) before and after turn by more than
// `angle_degrees`; of candidates closer than the window only the sharpest
// (then the lowest index) survives.
std::vector<int> detect_corners(const std::vector<Point>& points, bool closed, double window, double angle_degrees);

// One smooth chain through the points, no corners. `tolerance` is a distance.
FitResult fit_smooth_polyline(const std::vector<Point>& points, bool closed, double tolerance);

// The entry: breaks the polyline at its corners (window 8 x tolerance) and
// fits each piece smoothly. `tolerance` is a distance. A closed result ends
// exactly where it starts.
FitResult fit_polyline(const std::vector<Point>& points, bool closed, double tolerance, double angle_degrees);

}  // namespace svgscene
