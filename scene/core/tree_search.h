#pragma once
// Pre-order search with early stop and the parent at hand, for the scene's
// lookups and upkeep passes. Iterative, so any nesting depth is safe.
#include <cstddef>

#include "scene/core/node.h"

namespace svgscene {

// Calls fn(node, parent) for every node of the subtree in document order,
// `start` first with a null parent. Returns true when fn stopped the search.
// The tree must not be restructured during the search.
template <class NodeT, class Fn>
bool search_preorder(NodeT& start, Fn&& fn) {
  return detail::preorder(start, [&](NodeT& n, NodeT* parent, std::size_t) { return fn(n, parent); });
}

// search_preorder with the depth instead of the parent: fn(node, depth), the
// start at depth 0. Returns true when fn stopped the search.
template <class NodeT, class Fn>
bool search_preorder_depth(NodeT& start, Fn&& fn) {
  return detail::preorder(start, [&](NodeT& n, NodeT*, std::size_t depth) { return fn(n, depth); });
}

}  // namespace svgscene
