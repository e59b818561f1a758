#pragma once
// Outline Stroke: the painted stroke of each selected straight-edged shape
// turned into a filled path; a painted fill survives as a path beneath it.
#include <cstdint>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/scene.h"
#include "scene/path/element_builders.h"

namespace svgscene {

// Result of the commands that replace or rewrite shapes one by one.
using ShapeEditResult = CommandResult;

// One undo step "Outline Stroke"; the replacements become the selection.
// Ids are drawn in the order fill path, outline path, group.
ShapeEditResult outline_stroke(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id);

}  // namespace svgscene
