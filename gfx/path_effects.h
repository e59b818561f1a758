#pragma once
// Path effects computed on paths (the trim, corner, discrete, 1D and 2D
// line effects of the usual Skia model). Each returns false and leaves the
// output untouched when its parameters are unusable or the input is empty;
// callers treat that as "the effect gives nothing".

#include <cstdint>

#include "gfx/path.h"

namespace gfx {

// Keeps the part of the path between the fractions start and stop of its
// total length (all contours end to end), or with `inverted` the parts
// before start and after stop. Fractions are clamped to [0, 1].
bool TrimPath(const Path& src, double start, double stop, bool inverted, Path* dst);

// Rounds the corners between straight segments with quadratic arcs that
// start up to `radius` before the corner (at most half of each segment).
// Curves pass through unchanged.
bool CornerPath(const Path& src, double radius, Path* dst);

// Cuts each contour into pieces of about segLength and moves every piece's
// end point sideways by a pseudo-random amount up to `deviation`. The same
// seed gives the same result. Contours shorter than twice segLength are
// copied unchanged. False when segLength <= 1/4096 or the work would be
// unreasonably large.
bool DiscretePath(const Path& src, double segLength, double deviation, uint32_t seedAssist, Path* dst);

// Fills the path's area (with its fill rule) with parallel lines: the lines
// y = k + 0.5 (k integer) of the lattice whose unit square `lattice` maps
// into path space. The result is open line segments.
bool Line2DPath(const Path& src, const Matrix& lattice, Path* dst);

enum class Path1DStyle : uint8_t { translate, rotate, morph };

// Stamps `stamp` along each contour every `advance` units starting at the
// phase offset: translated, rotated to the tangent, or bent along the path.
bool Path1DPath(const Path& src, const Path& stamp, double advance, double phase, Path1DStyle style,
                Path* dst);

}  // namespace gfx
