#pragma once
// Flattening of paths into polylines, and the area and containment queries
// built on it. Used by the Clipper fallback of the path operations, the
// stroker, and by tests that check geometry by area and point sampling.

#include <vector>

#include "gfx/path.h"

namespace gfx {

struct Polyline {
  std::vector<Point> points;
  bool closed = false;
};

// Replaces every curve by line segments that stay within `tolerance` of it.
// Each contour becomes one polyline (a lone move gives a one-point polyline).
// A closed polyline does not repeat its first point at the end.
std::vector<Polyline> FlattenPath(const Path& path, double tolerance = 0.01);

// Number of line pieces a curve segment is split into for the tolerance.
int QuadSubdivisions(const Point p[3], double tolerance);
int CubicSubdivisions(const Point p[4], double tolerance);

// Evaluation of curve segments at t in [0, 1].
Point EvalQuad(const Point p[3], double t);
Point EvalConic(const Point p[3], double w, double t);
Point EvalCubic(const Point p[4], double t);

// Signed shoelace area of the flattened contours, every contour closed back to
// its start (positive for clockwise contours in y-down coordinates). Equals
// the covered area only for clean paths (no overlaps, holes wound opposite).
double SignedPathArea(const Path& path, double tolerance = 0.01);

// Area covered by the path under its fill type (the inverse types count as
// their non-inverse forms). Overlaps and self-intersections are resolved, so
// this is the true covered area up to the flattening tolerance.
double PathArea(const Path& path, double tolerance = 0.01);

// Winding number of the flattened path at p (all contours closed).
int PathWinding(const Path& path, Point p, double tolerance = 0.01);
// Same on polylines flattened once (for many queries on one path).
int PolylinesWinding(const std::vector<Polyline>& lines, Point p);

// True when p is inside the path under its fill type (inverse types invert).
bool PathContains(const Path& path, Point p, double tolerance = 0.01);

// Number of quad, conic and cubic verbs.
int CountCurveVerbs(const Path& path);

}  // namespace gfx
