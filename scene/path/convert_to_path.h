#pragma once
// Convert to Path: each selected basic shape replaced by a `path` that draws
// the same outline and keeps the shape's other attributes.
#include <cstdint>
#include <string>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/scene.h"
#include "scene/path/element_builders.h"

namespace svgscene {

// `changed` counts the converted elements, `skipped` the missing ones, those
// that are not elements and those without an outline; `nids` are the new
// paths in document order.
using ConvertToPathResult = CommandResult;

// One undo step "Convert to Path" when anything was converted; the new paths
// become the selection. Elements without an `id` get one from `next_id`.
ConvertToPathResult convert_to_path(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id);

}  // namespace svgscene
