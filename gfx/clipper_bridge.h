#pragma once
// Conversion between our double-precision polylines and Clipper's integer
// polygons. Clipper works on 64-bit integers: coordinates are multiplied by
// kClipperScale (2^16, so results snap to 1/65536 of a unit) and rounded.
// For inputs so large that this would leave the safe range (|coordinate| *
// scale above 2^50) the scale is halved until it fits; the precision then
// drops accordingly. Internal to the geometry code of gfx.

#include <polyclipping/clipper.hpp>

#include <vector>

#include "gfx/path.h"
#include "gfx/path_flatten.h"

namespace gfx::detail {

inline constexpr double kClipperScale = 65536.0;

// Scale to use for geometry with the given bounds (see above).
double ClipperScaleFor(const Rect& bounds);

ClipperLib::IntPoint ToClipperPoint(Point p, double scale);
Point FromClipperPoint(const ClipperLib::IntPoint& p, double scale);

// Closed polygons from polylines; polylines of fewer than three points are
// dropped, repeated points collapse.
ClipperLib::Paths ToClipperPolygons(const std::vector<Polyline>& lines, double scale);

// A path of closed line contours from Clipper polygons.
Path FromClipperPolygons(const ClipperLib::Paths& polys, double scale);

}  // namespace gfx::detail
