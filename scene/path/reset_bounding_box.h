#pragma once
// Reset Bounding Box: a rotated or skewed shape's transform baked into its
// geometry, so that its box is axis-aligned again.
#include <cstdint>
#include <vector>

#include "scene/core/scene.h"
#include "scene/path/element_builders.h"
#include "scene/path/outline_stroke.h"  // ShapeEditResult

namespace svgscene {

// One undo step "Reset Bounding Box". Paths change in place; other shapes are
// rebuilt as paths. Coordinates are written in their shortest exact form. A
// painted stroke's width is scaled by the transform's area scale. The list
// holds every handled shape (unchanged ones too); nothing changed rolls back.
ShapeEditResult reset_bounding_box(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id);

}  // namespace svgscene
