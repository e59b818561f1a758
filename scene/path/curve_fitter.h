#pragma once
// Least-squares fitting of cubic Bézier chains to sample points.
//
// One cubic is fitted to a run of samples with fixed end tangents; the sample
// parameters are improved by Newton-Raphson steps; when the fit stays too far
// from the samples, the run is split at its worst sample and both halves are
// fitted recursively (at most 96 levels, then straight pieces). Freehand
// strokes, Smooth Paths and the refit after path operations end here.
//
// Tolerances are compared with SQUARED distances between samples and the
// curve: callers that think in distances pass the square.
#include <cstddef>
#include <string>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/path_geometry.h"

namespace svgscene {

// One anchor of a growing chain. Handles are offsets from `p`, not points:
// `in` leads to the second control point of the curve ending at `p`, `out` to
// the first control point of the curve starting at it.
struct FitNode {
  Point p;
  Point in;
  Point out;
};

struct FitState {
  // A positive factor scales the tolerance into the first iteration
  // threshold; any other value selects max(tolerance, tolerance²).
  double iteration_factor = -1;
  std::vector<Point> points;    // the samples, read only during a fit
  std::vector<FitNode> nodes;   // appended to
  double max_error = 0;         // largest squared error of the accepted curves
};

// Fits the samples first..last (inclusive, first < last < points.size()).
// t1 is the direction leaving point `first` into the run, t2 the direction
// leaving point `last` back into it; neither needs unit length and either may
// be zero. The last node of the state must sit at point `first` with its out
// handle still open: it gets its out handle, and one node is appended per new
// anchor, the last at point `last` with out handle (0, 0). depth starts at 0.
// A call that breaks the preconditions does nothing.
void fit_cubic_range(FitState& state, std::size_t first, std::size_t last, int depth, double tolerance,
                     Point t1, Point t2);

// Node k and node k + 1 give (P_k, P_k + out_k, P_k+1 + in_k+1, P_k+1).
std::vector<Cubic> fit_nodes_to_cubics(const std::vector<FitNode>& nodes);

// The usual entry: drops each point equal in both coordinates to the point
// kept before it; fewer than two points left give an empty list. Otherwise
// fits all points with the end tangents p1 - p0 and p[n-2] - p[n-1]. A
// tolerance that is not positive counts as 1e-9.
std::vector<Cubic> fit_points_to_cubics(const std::vector<Point>& points, double tolerance);

// "M" x,y then " C" x1,y1 x2,y2 x,y per fitted cubic, every number through
// format_rounded_number; empty when nothing was fitted.
std::string pencil_path_d(const std::vector<Point>& points, double tolerance);

}  // namespace svgscene
