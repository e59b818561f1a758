#pragma once
// Stacking order: moving objects among their siblings (later children paint
// over earlier ones). Nodes never change parent. Every command returns true
// when its transaction recorded a move; one command is one undo step.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"

namespace svgscene {

// Non-elements, `title` and `defs`: steps pass over them and Send to Back
// keeps a leading run of them in front.
bool is_stacking_fixed(const Node& node);

// Pre-order position of every node, the document node being 0.
std::unordered_map<std::uint64_t, std::size_t> document_order_index(const Scene& scene);

// Each node becomes the last child of its parent, taken from the last id to
// the first (so the first id ends on top). Records a move for every node
// found, also one already on top.
bool move_to_top(Scene& scene, const std::vector<std::uint64_t>& nids);
// Each node goes just after its parent's leading stacking-fixed children,
// taken from the last id to the first.
bool send_to_back(Scene& scene, const std::vector<std::uint64_t>& nids);
bool move_up(Scene& scene, const std::vector<std::uint64_t>& nids);
bool move_down(Scene& scene, const std::vector<std::uint64_t>& nids);
bool move_one_step(Scene& scene, const std::vector<std::uint64_t>& nids, bool up);
// Up to `steps` steps in one undo step, stopping at a step that moves nothing.
bool reorder_steps(Scene& scene, const std::vector<std::uint64_t>& nids, bool up, std::int32_t steps);
// One step inside the caller's transaction: the selected nodes move past one
// unselected, non-fixed sibling, as a block.
bool reorder_step(Scene& scene, Transaction& tx, const std::vector<std::uint64_t>& nids, bool up);

}  // namespace svgscene
