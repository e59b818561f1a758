#pragma once
// Pre-order search with early stop and the parent at hand, for the scene's
// lookups and upkeep passes. Iterative, so any nesting depth is safe.
#include <cstddef>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {

enum class Visit { descend, skip_children, stop };

// Calls fn(node, parent) for every node of the subtree in document order,
// `start` first with a null parent. Returns true when fn stopped the search.
// The tree must not be restructured during the search.
template <class NodeT, class Fn>
bool search_preorder(NodeT& start, Fn&& fn) {
  detail::WalkTally tally;
  ++tally.n;
  Visit v = fn(start, static_cast<NodeT*>(nullptr));
  if (v == Visit::stop) return true;
  if (v == Visit::skip_children || start.children.empty()) return false;
  struct Frame {
    NodeT* n;
    std::size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({&start, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.n->children.size()) {
      stack.pop_back();
      continue;
    }
    NodeT* parent = f.n;
    NodeT& child = parent->children[f.next++];
    ++tally.n;
    v = fn(child, parent);
    if (v == Visit::stop) return true;
    if (v == Visit::descend && !child.children.empty()) stack.push_back({&child, 0});
  }
  return false;
}

// search_preorder with the depth instead of the parent: fn(node, depth), the
// start at depth 0. Returns true when fn stopped the search.
template <class NodeT, class Fn>
bool search_preorder_depth(NodeT& start, Fn&& fn) {
  detail::WalkTally tally;
  ++tally.n;
  Visit v = fn(start, std::size_t{0});
  if (v == Visit::stop) return true;
  if (v == Visit::skip_children || start.children.empty()) return false;
  struct Frame {
    NodeT* n;
    std::size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({&start, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.n->children.size()) {
      stack.pop_back();
      continue;
    }
    NodeT& child = f.n->children[f.next++];
    ++tally.n;
    v = fn(child, stack.size());
    if (v == Visit::stop) return true;
    if (v == Visit::descend && !child.children.empty()) stack.push_back({&child, 0});
  }
  return false;
}

}  // namespace svgscene
