#pragma once
// Rounding corners of path data.
//
// fillet_path_corners rounds the corners at selected anchors: each corner is
// replaced by two anchors at distance r along its sides joined by a quadratic
// whose control point is where the side tangents meet (the corner itself for
// straight sides). round_polyline_corners rounds every vertex of the closed
// polygons of a path made only of straight lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace svgscene {

// `selected`: anchor indices of the edit segment list. Anchors that cannot be
// rounded (ends of open subpaths, next to A, S or T segments, a curve ending
// at a Z, degenerate neighbours) are skipped. Returns the new text in the
// normal form, or the empty text when nothing was rounded or the radius is
// not positive. `out_selection` (when given) is emptied and, after a fillet,
// holds the selected anchors and the new fillet anchors as indices of the
// new list, ascending and without duplicates.
std::string fillet_path_corners(std::string_view d, const std::vector<std::int32_t>& selected,
                                std::vector<std::int32_t>* out_selection, double radius);

// For path data of M, L and Z only: every vertex of each closed polygon (at
// least three distinct points) becomes a line to the point min(radius, half
// of each side) before it and a Q through the vertex to the point as far
// after it, numbers with three decimals; open polylines are written unchanged
// with exact numbers. Empty when the radius is not positive, the path holds
// anything else, or no polygon was rounded.
std::string round_polyline_corners(std::string_view d, double radius);

// The same rounding, but a path whose subpaths are all open (a line, an open
// polyline) comes back written with its points unchanged instead of empty.
std::string round_polygon_d(std::string_view d, double radius);

}  // namespace svgscene
