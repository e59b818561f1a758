#pragma once
// Outline Stroke: the painted stroke of each selected straight-edged shape
// turned into a filled path; a painted fill survives as a path beneath it.
#include <cstdint>
#include <vector>

#include "scene/core/scene.h"
#include "scene/path/element_builders.h"

namespace svgscene {

// Result of the commands that replace or rewrite shapes one by one.
struct ShapeEditResult {
  bool ok = false;  // at least one shape was changed and the step committed
  std::int32_t changed = 0;
  std::int32_t skipped = 0;
  std::vector<std::uint64_t> nids;
};

// One undo step "Outline Stroke"; the replacements become the selection.
// Ids are drawn in the order fill path, outline path, group.
ShapeEditResult outline_stroke(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id);

}  // namespace svgscene
