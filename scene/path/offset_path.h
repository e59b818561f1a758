#pragma once
// Offset Path: a new path above each selected shape whose outline lies a
// distance outside (positive) or inside (negative) the shape's outline.
#include <cstdint>
#include <string_view>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/path_data.h"
#include "scene/core/scene.h"
#include "scene/path/element_builders.h"

namespace svgscene {

// ok when at least one offset path was made; `nids`: the new paths, in
// processing order; `changed`: how many; `skipped`: the targets that gave no
// offset path.
struct [[nodiscard]] OffsetPathResult : CommandResult {
  bool cancelled = false;  // stopped on request: nothing was changed
};

// The outline of the path moved by `distance` with the join ("round",
// "bevel", else miter) and miter limit (4 when not positive). A path with a
// closed subpath is united with (or, inwards, reduced by) the band of width
// 2|distance| around it; open paths give the band alone. Empty when the
// distance is 0 or not finite, the path is empty, or nothing is left.
PathData offset_path_data(const PathData& path, std::string_view join, bool evenodd, double distance, double miter);

// Appends the node when it is a path, rect, circle, ellipse, line, polyline
// or polygon element; visits the children of `g` and `a` elements.
void collect_offset_targets(const Node& node, std::vector<std::uint64_t>& out);

// One undo step "Offset Path": each new path goes directly above its shape,
// in the parent's coordinates, and the new paths become the selection.
OffsetPathResult offset_path(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view join,
                             const IdGenerator& next_id, double distance);

}  // namespace svgscene
