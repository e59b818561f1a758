#pragma once
// Bounds of `use` elements, in the use element's own coordinates (before its
// `transform`): the referenced content moved by x/y and, for a `symbol` or a
// nested `svg` with a viewBox, fitted into the use's viewport. Geometry only:
// strokes, markers, filters, visibility and clipping play no part.
//
// References can form cycles (a `use` inside the group it shows) and, without
// cycles, fan out exponentially (each level showing the previous one ten
// times): bounded by the depth limits alone, one box could cost k^32 visits.
// The walk therefore remembers the targets it is expanding (a reference back
// into one of them contributes nothing), keeps the box of every `use` it has
// finished (per depth, since the depth limits shape the result), and stops
// adding once a work budget is spent.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"

namespace svgscene::hit {

// Element by id; the first element in document order with an id wins. Valid
// only while the tree is unchanged.
using IdMap = std::unordered_map<std::string, const Node*>;

IdMap collect_ids(const Node& root);

// Depth limits of the two recursions.
inline constexpr int kUseDepthLimit = 32;
inline constexpr int kSubtreeDepthLimit = 40;
// Element visits allowed for one top-level `use` box.
inline constexpr std::size_t kUseWorkBudget = std::size_t{1} << 20;

// One bounds walk over an unchanged tree. Reuse one walk for many `use`
// elements of the same tree (the hit index does, for a whole build) so that
// finished boxes are shared.
class UseBoundsWalk {
 public:
  explicit UseBoundsWalk(const IdMap& ids, std::size_t budget = kUseWorkBudget);

  // Box of a `use` element for a caller outside any walk: the budget is
  // renewed and the recursion starts at depth 0.
  Rect top_use_bounds(const Node& use);

  Rect use_bounds(const Node& use, int depth);
  void subtree_bounds(const Node& element, const Mat3& m, Rect& acc, int depth);

  // True when the last top-level box was cut short by the budget.
  bool budget_exhausted() const { return remaining_ == 0; }

 private:
  bool spend();

  const IdMap& ids_;
  std::size_t budget_;
  std::size_t remaining_;
  // A box depends on the use, its depth (the depth limits shape it) and the
  // targets being expanded around it (a reference back into one of them is
  // cut): all three make the key, so a box found on one path is never reused
  // on a path where the cuts would fall differently, and the boxes do not
  // depend on the order the top-level uses are asked in. `active` is an
  // order-free signature of the set; `targets`, the set itself, rules out a
  // signature collision.
  struct Key {
    const Node* use;
    int depth;
    std::uint64_t active;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return std::hash<const void*>()(k.use) ^ (static_cast<std::size_t>(k.depth) * 0x9e3779b97f4a7c15ULL) ^
             static_cast<std::size_t>(k.active);
    }
  };
  struct Done {
    Rect box;
    std::vector<const Node*> targets;  // sorted
  };
  std::vector<const Node*> active_targets() const;
  std::uint64_t active_signature_ = 0;
  // Incremented whenever the budget cuts the walk; a box computed while it
  // changed is incomplete and not kept.
  std::uint64_t budget_cuts_ = 0;
  std::unordered_set<const Node*> active_;
  std::unordered_map<Key, Done, KeyHash> done_;
};

// Convenience forms that use a fresh walk.
Rect use_bounds(const Node& use, const IdMap& ids, int depth);
void subtree_bounds(const Node& element, const Mat3& m, Rect& acc, const IdMap& ids, int depth);

// The viewBox of an element, when it reads as four numbers with positive size.
bool parse_view_box(std::string_view text, double out[4]);
// The fitting matrix of a viewBox into a W × H viewport under a
// preserveAspectRatio value.
Mat3 view_box_matrix(const double vb[4], double width, double height, std::string_view preserve);

}  // namespace svgscene::hit
