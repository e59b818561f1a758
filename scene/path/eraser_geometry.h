#pragma once
// Geometry of the vector eraser: its width, its area (a disc for a click, a
// fitted curve stroked with round ends for a drag) and what is left of one
// shape after rubbing it out.
#include <cstdint>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/path_data.h"

namespace svgscene {

struct [[nodiscard]] EraseResult {
  std::int32_t status = 0;  // 0 untouched (or empty input), 1 changed, 2 nothing left
  PathData path;            // what is left (status 1), in the shape's coordinates
};

// The width when positive, else max(10 × base, 20).
double eraser_width(double width, double base);

// The centre line of the stroke: the thinned points fitted with cubics, or
// the plain polyline when the fit fails; a single move for one point.
PathData eraser_spine(const std::vector<Point>& points, double radius);

// The eraser's area: a disc of the radius when the pointer did not move,
// else the spine stroked with round caps and joins 2·radius wide. Empty for a
// radius that is not positive or no points.
PathData eraser_shape(const std::vector<Point>& points, double radius);

// The path without its subpaths whose flattened area is below min_area.
PathData drop_small_subpaths(const PathData& path, double min_area);

// The shape minus the eraser area, crumbs dropped and refitted.
EraseResult erase_from_path(const PathData& shape, const PathData& eraser, bool evenodd, double radius);

}  // namespace svgscene
