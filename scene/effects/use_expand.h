#pragma once
// Expanding `use` elements: a `use` becomes a plain `g` holding a copy of
// what it referenced, carrying the placement the `use` implied (its own
// transform, its x and y, and for a `symbol` or nested `svg` the mapping of
// the viewBox into the given width and height). The artwork draws the same
// but no longer depends on the definition. Brush strokes built from symbol
// instances contain `use` elements, which Expand turns into independent art
// with these operations.
//
// Nothing here edits the document: references are resolved against `root`
// and the expanded group is handed out for the caller to insert.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/render/attr_readers.h"  // AspectRatio, parse_preserve_aspect_ratio

namespace svgscene {

// Nested references can multiply: a symbol holding k uses of a symbol
// holding k uses of ... gives k^depth copies. One expansion (the budget the
// caller hands in, or a fresh one per call) never expands more `use`
// elements or copies more nodes than these; past them the expansion fails
// and reports that the budget ran out, so a command can refuse as a whole.
inline constexpr std::int64_t kMaxUseExpansions = 10000;
inline constexpr std::int64_t kMaxUseCopiedNodes = 1000000;
inline constexpr std::string_view kUseExpansionTooLargeMessage =
    "Expanding would copy more than 10000 symbol instances or 1000000 elements; nothing was changed.";
// Deeper nesting than this is treated as this deep (references that lead
// back to themselves stop there as `use` elements).
inline constexpr int kMaxUseDepth = 64;

struct UseExpandBudget {
  std::int64_t uses_left = kMaxUseExpansions;
  std::int64_t nodes_left = kMaxUseCopiedNodes;
  bool exhausted = false;  // set once an expansion was refused for the budget
};

// Expands one `use`. On success fills `out` with the group, adds one to
// `count` per `use` expanded (nested ones included) and returns true. Fails
// without touching `out` or `count` on depth 0, a missing, non-local or
// unknown reference, a self-reference, a viewport target without drawable
// children, or when the budget runs out (budget.exhausted is then set).
bool expand_use(const Node& use, const Node& root, int depth, Node& out, int& count, UseExpandBudget& budget);
// The same with a fresh budget.
bool expand_use(const Node& use, const Node& root, int depth, Node& out, int& count);

// Expands, in place, the `use` elements of the node's subtree (not the node
// itself): each is replaced by its group; one that does not expand stays and
// its own children are looked into.
void expand_nested_uses(Node& node, const Node& root, int depth, int& count, UseExpandBudget& budget);
void expand_nested_uses(Node& node, const Node& root, int depth, int& count);

// Appends the nids of the outermost `use` elements of the subtree (the
// element itself included) in document order; a `use` is not looked into.
void collect_use_nids(const Node& element, std::vector<std::uint64_t>& out);

}  // namespace svgscene
