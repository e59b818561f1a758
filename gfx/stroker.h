#pragma once
// Stroke outlines: the filled area a stroke of a path covers, as a path.
//
// Curves are flattened first (tolerance from the width and the resolution
// scale). Each segment contributes a rectangle of the stroke width, each
// join a miter quadrilateral, bevel triangle or round wedge, each open end a
// cap; the pieces are united by the polygon engine of the path operations
// (Clipper, nonzero), which removes all overlaps. The result is a polygonal
// path, outer contours clockwise (y-down) and holes counter-clockwise.
// Round arcs are placed on a slightly larger radius so that their polygon
// has the area of the true arc.

#include <cstdint>
#include <string_view>

#include "gfx/path.h"

namespace gfx {

enum class StrokeCap : uint8_t { butt, round, square };
enum class StrokeJoin : uint8_t { miter, round, bevel };

struct StrokeStyle {
  double width = 1;
  StrokeCap cap = StrokeCap::butt;
  StrokeJoin join = StrokeJoin::miter;
  // Miter joins whose miter length exceeds miterLimit times the width are
  // drawn as bevels.
  double miterLimit = 4;
};

// Parses "butt"/"round"/"square" and "miter"/"round"/"bevel" (exact,
// case-sensitive); anything else gives butt / miter.
StrokeCap StrokeCapFromName(std::string_view name);
StrokeJoin StrokeJoinFromName(std::string_view name);

// Fills *out with the outline of path stroked with style. resScale > 1 asks
// for a finer approximation (the outline will be drawn magnified). Returns
// false, leaving *out untouched, when the width is not a positive finite
// number, the path is not finite, or the union fails. An empty path gives
// true with an empty outline. Open contours get caps; a contour of zero
// length draws its caps (a dot for round, a square for square).
bool StrokeToFill(const Path& path, const StrokeStyle& style, Path* out, double resScale = 1);

// The raw outline, before any union: polygons that cross themselves and one
// another, covering the stroke exactly where their winding number is of one
// sign: where edges running down (y growing) outnumber those running up, in
// the path's own coordinates (a mirroring transform turns the sign over). What a scan converter needs
// for a stroke whose union would cost too much (a long stroke that crosses
// itself all over): linear in the path, no path operation at all.
bool StrokeToRawOutline(const Path& path, const StrokeStyle& style, Path* out, double resScale = 1);

// Convenience form: the outline, empty on failure.
Path StrokeOutline(const Path& path, const StrokeStyle& style, double resScale = 1);

// The outline of path moved outwards by distance (inwards when negative):
// the area plus (or minus) a band of width 2|distance| stroked with butt caps
// and the join. Paths with only open contours give the band itself, whatever
// the sign. Empty when distance is 0 or not finite, the path is empty, or
// nothing is left (an inset larger than the shape).
Path OffsetPath(const Path& path, double distance, StrokeJoin join, double miterLimit = 4);

}  // namespace gfx
