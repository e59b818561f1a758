#pragma once
// Region helpers on lib2geom path vectors, used by the path operations:
//  - turning a path under either fill rule into a "clean" set of closed
//    contours whose even-odd reading covers the same area (what
//    Geom::PathIntersectionGraph expects of its operands), keeping curves;
//  - exact signed areas of Bezier contours;
//  - orientation normalisation (outer contours clockwise in y-down
//    coordinates, holes counter-clockwise), after which nonzero and even-odd
//    readings agree.
// All functions work on closed contours; open ones are read as closed.
// Internal to gfx.

#include <2geom/pathvector.h>

#include <stdexcept>

namespace gfx::detail {

// Thrown when a contour set cannot be resolved (chaining failed, too large).
struct RegionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Returns contours whose even-odd area equals the area of pv under the given
// rule. Contours that do not cross anything are kept whole; crossing ones are
// split at the crossings and only the pieces that bound the filled area are
// re-chained. Throws RegionError or a 2geom exception on failure.
Geom::PathVector ResolveToEvenOdd(const Geom::PathVector& pv, bool evenOdd);

// Signed area of one closed contour by Green's theorem (Gauss quadrature,
// exact for Bezier curves up to order 3). Positive for clockwise contours in
// y-down coordinates.
double SignedArea(const Geom::Path& path);

// Reorients contours so that outer boundaries have positive signed area and
// holes negative (nesting depth by even-odd containment). Drops contours
// whose absolute area is at most minArea.
Geom::PathVector NormalizeOrientation(const Geom::PathVector& pv, double minArea = 0);

// Sum of signed areas (the covered area after NormalizeOrientation).
double SignedArea(const Geom::PathVector& pv);

// Largest absolute coordinate of the bounds (at least 1).
double Extent(const Geom::PathVector& pv);

}  // namespace gfx::detail
