#pragma once
// Geometry on PathData: arcs to cubics, exact bounds, flattening to
// polylines, fill and distance tests, and mapping by a matrix.
#include <functional>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/path_data.h"

namespace svgscene {

// A cubic Bézier curve: start, first control, second control, end.
struct Cubic {
  Point p0;
  Point p1;
  Point p2;
  Point p3;
  friend bool operator==(const Cubic&, const Cubic&) = default;
};

using Polyline = std::vector<Point>;

// Appends the cubics of an SVG elliptical arc from `start` to `end` (at most
// one per quarter turn). Nothing when start equals end; one straight cubic
// when a radius is 0; radii too small for the chord are scaled up.
void arc_to_cubics(Point start, bool large_arc, bool sweep, Point end, std::vector<Cubic>& out,
                   double rx, double ry, double rotation_deg);

// Every drawing segment raised to cubics (moves give none; a close gives a
// line back to the subpath start when it is not already there).
std::vector<Cubic> path_to_cubics(const PathData& pd);

// Parameters strictly between 0 and 1 where the derivative of the 1-D cubic
// with control values a, b, c, d is zero (0, 1 or 2 values).
std::vector<double> cubic_extrema(double a, double b, double c, double d);

// The point of a cubic at parameter t.
Point cubic_point(const Cubic& cb, double t);

// Exact bounds including curve extrema and lone move-tos; the empty Rect
// (1, 1, 0, 0) when there is nothing.
Rect path_bbox(const PathData& pd);

// Polylines approximating the outline within `tolerance` (0.25 when not
// positive). A subpath contributes a polyline only when it has two or more
// points.
std::vector<Polyline> flatten_path(const PathData& pd, double tolerance);

// Appends points approximating the cubic, its start excluded, halving it at
// most 24 times.
void subdivide_cubic(const Cubic& cb, Polyline& out, int depth, double tolerance);

// Whether the point is inside the fill under the even-odd or the non-zero rule.
bool point_in_path(const PathData& pd, Point p, bool even_odd);

// Shortest distance to the flattened outline (closing edges not implied);
// +infinity when there is none.
double distance_to_path(const PathData& pd, Point p);

// Maps the path by the matrix in place. A pure translation keeps arcs as arcs;
// any other matrix turns arcs into cubics.
void transform_path(PathData& pd, const Mat3& m);

// ---------------------------------------------------------------------------
// Text bounds

// Measures a text element: given the tree's root, the text element and an out
// box, fills the box and returns true, or returns false leaving it alone. The
// canvas installs the real one (it needs the text engine); until then text
// has no box here.
using TextBBoxProvider = std::function<bool(const Node& root, const Node& text, Rect& box)>;

// Installs the process-wide provider; a later call replaces it. Meant to be
// called once at start-up, before any document exists: the slot is a plain
// variable without a lock.
void set_text_bbox_provider(TextBBoxProvider provider);

// The box of a text element (tag text, or local name "text") through the
// installed provider. False without a provider, for other nodes, when the
// provider fails or when it leaves the box empty.
bool text_bbox_by_provider(const Node& root, const Node& node, Rect& out);

}  // namespace svgscene
