#pragma once
// Area arithmetic on PathData: booleans, stroke outlines and the building
// blocks of the Pathfinder modes. Every failure of the geometry (or an input
// without area) gives an empty PathData; only the covered area of a result is
// fixed, not its segment structure, start points or orientation.
#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "gfx/path.h"
#include "scene/core/path_data.h"

namespace svgscene {

// Operation codes of path_boolean.
inline constexpr int kBoolUnion = 0;      // also any code other than 1, 2, 3
inline constexpr int kBoolMinus = 1;      // first minus second
inline constexpr int kBoolIntersect = 2;
inline constexpr int kBoolExclude = 3;    // either but not both

// a OP b, each read with its own fill rule (true: even-odd). Empty both for
// an empty result and when the operation failed (over a work budget,
// cancelled, every engine failed).
PathData path_boolean(const PathData& a, const PathData& b, int code, bool evenodd_a, bool evenodd_b);
// The same, telling a failure (none) from an empty result.
std::optional<PathData> path_boolean_checked(const PathData& a, const PathData& b, int code, bool evenodd_a,
                                             bool evenodd_b);

// The filled outline of the path stroked with the cap ("round", "square",
// else butt), join ("round", "bevel", else miter), width and miter limit (4
// when not positive), overlaps removed. Empty for a width that is not a
// positive finite number or an empty path.
PathData stroke_outline(const PathData& path, std::string_view cap, std::string_view join, double width,
                        double miter);

// Shapes in paint order (later above earlier) with a parallel list of
// even-odd flags (a missing flag counts as nonzero).
using ShapeList = std::vector<PathData>;
using FlagList = std::vector<bool>;

// The union of shapes [first, end) as a gfx path; a failed step leaves the
// accumulated path as it was. Empty for an empty range.
gfx::Path union_range(const ShapeList& shapes, const FlagList& evenodd, std::size_t first, std::size_t end);

// The non-empty ones of A minus B, B minus A and A intersect B, in that order.
std::vector<PathData> divide_pair(const PathData& a, bool evenodd_a, const PathData& b, bool evenodd_b);

// Each shape but the last intersected with the last (non-empty results only).
std::vector<PathData> crop_to_last(const ShapeList& shapes, const FlagList& evenodd);

// Each shape minus everything painted above it (non-empty pieces only).
std::vector<PathData> trim_hidden(const ShapeList& shapes, const FlagList& evenodd);

// One merged piece of merge_same_fill with its key (the fill text, or
// "__piece_N" for a shape without a fill entry).
struct MergedPiece {
  std::string key;
  PathData path;
};

// The trimmed pieces, pieces whose shapes have the same non-empty fill text
// united into one entry (also when they do not touch).
std::vector<MergedPiece> merge_same_fill(const ShapeList& shapes, const FlagList& evenodd,
                                         const std::vector<std::string>& fills);

}  // namespace svgscene
