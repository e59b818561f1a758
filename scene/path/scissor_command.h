#pragma once
// The scissor cut as a scene command: a path (or a shape rebuilt as a path)
// cut at one point of one segment.
#include <cstdint>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/scene.h"
#include "scene/path/element_builders.h"

namespace svgscene {

// `nids`: the pieces, in selection order.
struct [[nodiscard]] CutPathResult : CommandResult {
  std::uint64_t second = 0;  // node id of the second piece, 0 when none
};

// One undo step "Cut path". An open subpath falls into two elements side by
// side (the second with a fresh id), a closed one is reopened at the cut.
// Nothing changes when the cut is refused.
CutPathResult cut_path_at(Scene& scene, std::uint64_t nid, int segment, const IdGenerator& next_id, double t,
                          double zoom);

}  // namespace svgscene
