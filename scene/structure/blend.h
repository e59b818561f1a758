#pragma once
// Blends: a `g` marked data-norv-blendobj holding the blended shapes (keys)
// and, between neighbouring keys, generated steps (see blend_interpolation.h).
// Make Blend gathers the keys into a new blend group, Blend Options changes
// the step count, Release Blend deletes the steps and hands the keys back to
// the group's parent. Each is one undo step.
#include <cstdint>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/structure/layers.h"  // IdGenerator

namespace svgscene {

// `nids`: the selection after the command.
struct [[nodiscard]] BlendResult : CommandResult {
  std::uint64_t group = 0;
  int steps = 0;
  int count = 0;  // steps inserted (make, options) or keys released (release)
};

// path, rect, circle, ellipse, line, polyline or polygon with some geometry.
bool is_blendable(const Node& node);
// A `g` with a non-empty data-norv-blendobj.
bool is_blend_group(const Node& node);
// -1 for a node that is no blend group; 8 when the count is absent, empty or
// not a number; else its leading number truncated and clamped to 1..256.
int blend_steps_of(const Node& node);
// At least two of the ids name blendable elements.
bool blend_can_make(const Scene& scene, const std::vector<std::uint64_t>& nids);
// The first id, in the given order, of a blend group; 0 when none.
std::uint64_t find_selected_blend(const Scene& scene, const std::vector<std::uint64_t>& nids);

// Fails without a change for fewer than two blendable keys, and rolls back
// when no pair of keys could be interpolated.
BlendResult blend_make(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id,
                       int steps);
// Sets the step count of the first selected blend and rebuilds its steps.
BlendResult blend_set_steps(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id,
                            int steps);
// Dissolves the selected blends: steps deleted, keys moved before the group.
BlendResult blend_release(Scene& scene, const std::vector<std::uint64_t>& nids);

// Moves an element to child `index` of `parent` and rewrites its `transform`
// (as a matrix() value, removed when it becomes the identity) so that it draws
// where it did; the text is kept when the new matrix is within 1e-9 of the old.
void move_node_keep_appearance(Scene& scene, Transaction& tx, std::uint64_t nid, std::uint64_t parent,
                               std::uint64_t index);

}  // namespace svgscene
