#pragma once
// Convert to Path: each selected basic shape replaced by a `path` that draws
// the same outline and keeps the shape's other attributes.
#include <cstdint>
#include <string>
#include <vector>

#include "scene/core/scene.h"
#include "scene/path/element_builders.h"

namespace svgscene {

struct ConvertToPathResult {
  bool ok = false;                  // at least one element was converted
  std::vector<std::uint64_t> nids;  // the new paths, document order
  std::uint32_t converted = 0;
  std::uint32_t skipped = 0;        // missing, not elements, or without outline
  std::string error;                // always empty
};

// One undo step "Convert to Path" when anything was converted; the new paths
// become the selection. Elements without an `id` get one from `next_id`.
ConvertToPathResult convert_to_path(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id);

}  // namespace svgscene
