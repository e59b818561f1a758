#pragma once
// Subdivide as a scene command: every segment of the selected paths and
// shapes split at its middle.
#include <cstdint>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/scene.h"
#include "scene/path/element_builders.h"

namespace svgscene {

// Result of the commands that rebuild a list of shapes: `changed` counts
// the shapes changed, `nids` as each command says.
using ShapeListResult = CommandResult;

// One undo step "Subdivide". Paths get a new `d` in place; other shapes are
// replaced by a path carrying their attributes. The list holds every handled
// id (unchanged ones too, rebuilt shapes by their new ids); nothing changed
// rolls back.
ShapeListResult subdivide_paths(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id);

}  // namespace svgscene
