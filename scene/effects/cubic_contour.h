#pragma once
// Outlines as contours made only of cubic Bézier segments: the working form of
// the distortions. Converting to it raises lines, quadratics and arcs to
// cubics; converting back recovers straight lines where the cubics stayed
// straight. map_contours moves every point of a contour list through a point
// function after cutting the segments into short pieces, so that a non-linear
// map bends straight edges smoothly.
#include <functional>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"

namespace svgscene {

// Start (p0), first control (p1), second control (p2), end (p3).
using CubicSegment = Cubic;

struct CubicContour {
  std::vector<CubicSegment> segments;  // each starts where the one before ends
  bool closed = false;                 // ended by a close command
  friend bool operator==(const CubicContour&, const CubicContour&) = default;
};

// Every contour in the result has at least one segment. Straight pieces of
// 1e-9 or less are dropped; degenerate curves stay.
std::vector<CubicContour> to_cubic_contours(const PathData& pd);

// Moves, lines, cubics and closes only. A cubic whose controls lie on its
// chord becomes a line; the straight closing segment of a closed contour is
// left to the close command.
PathData from_cubic_contours(const std::vector<CubicContour>& contours);

// Each segment cut into n pieces of equal parameter length, n growing with
// its chord plus control polygon over `max_length` (at most 64; 1 when
// max_length is 1e-9 or less), and every point of every piece passed through
// `f`.
std::vector<CubicContour> map_contours(const std::vector<CubicContour>& contours,
                                       const std::function<Point(const Point&)>& f, double max_length);

}  // namespace svgscene
