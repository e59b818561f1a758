#pragma once
// Boolean operations on paths (the usual Op / Simplify pair).
//
// Curves are kept: the operands go to lib2geom's PathIntersectionGraph. Its
// known weak spots are handled here: operands are first resolved into
// contours whose even-odd reading equals their own fill rule; a graph that
// reports itself invalid, throws, or gives an area that fails the
// inclusion-exclusion check (|A u B| + |A n B| = |A| + |B|) is retried once
// with the second operand nudged by a tiny amount; if that fails too, both
// operands are flattened finely and combined by Clipper (integer coordinates,
// see clipper_bridge.h for the scale) and curves are fitted back onto the
// polygons. Results are normalised: outer contours clockwise in y-down
// coordinates, holes counter-clockwise, no overlaps, so nonzero and even-odd
// readings of a result agree. Only the covered area is a contract; segment
// structure, start points and contour order are not. No exception escapes.

#include <string>

#include "gfx/path.h"

namespace gfx {

// Work budget of the path operations (booleans, overlap removal, stroking to
// a fill, offsets): their cost grows faster than the segment count on
// self-intersecting input (300 000 segments took 11 s to stroke), so inputs
// with more segments than this, all operands together, are refused: the
// operation fails and logs why. Drawing a path is not limited by this.
// Path operations also stop, failing, when the current thread's operation
// is cancelled (kb::CancelScope).
inline constexpr int kMaxPathOpSegments = 100'000;

// Empty when `segments` are within kMaxPathOpSegments, else the reason, as
// "<segments> path segments are above the budget of 100000 per path
// operation".
std::string PathOpBudgetRefusal(long long segments);

// Crossing budget: where nearly every segment crosses every other (a star
// polygon, scribbles), the number of crossings grows with the square of the
// segment count and the intersection sweeps with it (100 000 such segments
// ran for over ten minutes), so the segment budget alone does not bound the
// work. Inputs whose estimated crossings exceed this are refused like those
// above the segment budget.
inline constexpr long long kMaxPathOpCrossings = 2'000'000;

// An estimate of the crossings among the segments of the paths together,
// each segment taken as the chord from its start to its end point. Exact up
// to a few hundred segments; above that it counts the crossings of a fixed,
// seeded sample of segment pairs and scales up, so it costs the same for any
// size and gives the same answer for the same paths.
long long EstimatePathCrossings(const Path& a, const Path& b = Path());

// Empty when `crossings` are within kMaxPathOpCrossings, else the reason, as
// "about <crossings> segment crossings are above the budget of 2000000 per
// path operation".
std::string PathOpCrossingRefusal(long long crossings);

// The reason a path operation on these operands is refused before any work:
// the segment budget, then the crossing budget, then a cancellation
// requested for the current thread (see util/cancel_token.h). Empty when the
// work may go ahead.
std::string PathOpRefusal(const Path& a, const Path& b = Path());

enum class PathOp {
  kDifference,         // a minus b
  kIntersect,          // a and b
  kUnion,              // a or b
  kXOR,                // a or b but not both
  kReverseDifference,  // b minus a
};

// Which engine produced a result; for tests and diagnostics.
enum class PathOpEngine {
  none,        // trivial case (empty operand, disjoint bounds) or failure
  geom,        // lib2geom intersection graph
  geomNudged,  // lib2geom after nudging the second operand
  clipper,     // polygon fallback with curve refit
};

struct PathOpReport {
  PathOpEngine engine = PathOpEngine::none;
};

// Combines a and b (each read with its own fill type, inverse types included)
// into *result. Returns false, leaving *result untouched, for non-finite
// input or when every engine failed.
bool Op(const Path& a, const Path& b, PathOp op, Path* result, PathOpReport* report = nullptr);

// Rewrites path as non-overlapping contours covering the same area under
// its fill type (the overlap removal used after stroking).
bool Simplify(const Path& path, Path* result, PathOpReport* report = nullptr);

// Testing hook: forces the given engine to be skipped (geom skips both geom
// stages). Not thread-safe; reset to none after use.
void SetPathOpsEngineSkipForTesting(PathOpEngine skip);

}  // namespace gfx
