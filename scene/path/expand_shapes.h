#pragma once
// Expand: every basic shape of the selection rebuilt as plain path geometry,
// optionally with its painted stroke outlined into a second, filled path.
#include <cstdint>
#include <vector>

#include "scene/core/scene.h"
#include "scene/path/element_builders.h"
#include "scene/path/subdivide_paths.h"  // ShapeListResult

namespace svgscene {

// Appends the node when it is a path, rect, circle, ellipse, line, polyline
// or polygon element; searches the children of `g` and `a` elements.
void collect_expand_targets(const Node& node, std::vector<std::uint64_t>& out);

// One undo step "Expand"; the replacements become the selection and are
// listed in processing order.
ShapeListResult expand_shapes(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id,
                              bool outline_stroke);

}  // namespace svgscene
