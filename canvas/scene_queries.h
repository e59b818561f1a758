#pragma once
// Questions the canvas tools ask about the scene tree. None of them changes
// the scene; all run on the caller's thread.
#include <cstdint>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"

namespace canvas {

// True when element `a` paints above element `b`: it comes later in a
// depth-first, document-order walk of the elements below `root`. False when b
// is 0, a equals b or a is missing; a present `a` paints above a missing `b`.
bool norv_paints_above(const svgscene::Node& root, std::uint64_t a, std::uint64_t b);

// The area text whose thread link leads to `frame`, 0 when none.
std::uint64_t norv_thread_prev_id(const svgscene::Node& root, const svgscene::Node& frame);

// The node that "data-norv-thread-next" of `element` names: a text element
// carrying "data-norv-area" other than `element` itself; 0 otherwise.
std::uint64_t norv_thread_next_id(const svgscene::Node& root, const svgscene::Node& element);

// Pre-order search for the element whose `id` equals `id` byte for byte.
const svgscene::Node* norv_find_by_id(const svgscene::Node& node, std::string_view id);

// Pushes the chain from `node` down to the node with id `target` (both
// included) onto `chain`; false (and `chain` as it was) when not found.
bool norv_node_path(const svgscene::Node& node, std::uint64_t target, std::vector<const svgscene::Node*>& chain);

// True for the definition containers (defs, clipPath, mask, pattern,
// marker, symbol), any namespace prefix dropped, case-sensitive.
bool norv_is_defs_like(std::string_view tag);

// Snap points of a shape in its local coordinates.
std::vector<svgscene::Point> norv_snap_points(const svgscene::Node& element);

// The exact local box of the element's shape; false unless it has a width
// and a height above 0.
bool norv_shape_box(const svgscene::Node& element, svgscene::Rect& out);

// True for the guides layer: id "norv_guides_layer" or a non-empty
// "data-norv-guides-layer".
bool norv_is_guides_layer(const svgscene::Node& node);

// World box of the selected shapes below `node` (`m`: the transform of the
// node's parent chain).
void norv_selection_shape_bounds(const svgscene::Node& node, const svgscene::Mat3& m,
                                 const std::set<std::uint64_t>& selected, svgscene::Rect& box);
// World box of every shape of a subtree (`m` already includes the node's
// own transform).
void norv_subtree_shape_bounds(const svgscene::Node& node, const svgscene::Mat3& m, svgscene::Rect& box);

// Visits `node` and its descendants in document order, each with the matrix
// from its user space to world space: `m` for `node`, then each child's own
// transform on its parent's. fn(node, matrix) returns false to skip that
// node's children. Iterative, so any nesting depth is safe.
template <class Fn>
void norv_walk_world(const svgscene::Node& node, const svgscene::Mat3& m, Fn&& fn) {
  std::vector<std::pair<const svgscene::Node*, svgscene::Mat3>> stack{{&node, m}};
  while (!stack.empty()) {
    auto [n, mat] = stack.back();
    stack.pop_back();
    if (!fn(*n, mat)) continue;
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
      stack.push_back({&*it, svgscene::mat_mul(mat, svgscene::node_transform(*it))});
  }
}

// The first element, depth first, that is the guides layer; null when none.
const svgscene::Node* norv_find_guides_layer(const svgscene::Node& root);

}  // namespace canvas
