#pragma once
// Expand of brush strokes: a live brush stroke group (class token
// "norv-brush-stroke", the brush attributes) becomes ordinary artwork. The
// brush attributes and the class token go, and every `use` inside (artwork
// copied from symbol instances, repeated by every stamp) is replaced by an
// independent copy of what it referenced. After Expand the group no longer
// follows the brush or its spine; undo brings all of it back in one step.
#include <cstdint>
#include <string>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace svgscene {

class Transaction;

// `nids`: the brush stroke groups handled, in order; `changed`: how many;
// `error`: why the command refused although there were brush strokes to
// expand (the copies would have grown past the expansion limits).
struct [[nodiscard]] ExpandBrushResult : CommandResult {
  std::int32_t uses = 0;  // `use` elements expanded, nested ones included
};

// The undo label used when the caller gives none.
inline constexpr std::string_view expand_brush_label = "Expand";

// A `g` whose class holds "norv-brush-stroke" or whose
// "data-norv-brush-spine" is not empty.
bool is_brush_stroke_group(const Node& node);

// Appends the nids of the outermost brush stroke groups of the subtree (the
// node itself included) in document order; groups are not looked into.
void collect_brush_stroke_groups(const Node& node, std::vector<std::uint64_t>& out);

// Expands the given groups inside the caller's open transaction on the scene
// whose root is `root`. Not ok when no group was handled, or when the `use`
// copies would exceed the expansion limits (`message` says so; the caller
// rolls back). The label is left empty.
ExpandBrushResult expand_brush_groups(const Node& root, Transaction& tx, const std::vector<std::uint64_t>& nids);

// "Expand" for the brush strokes at and below the given nodes, in one
// transaction. Not ok, nothing changed, when there is no brush stroke group,
// when expanding changes nothing, or when it would exceed the limits. An
// empty label means "Expand".
ExpandBrushResult expand_brush_strokes(Scene& scene, const std::vector<std::uint64_t>& nids,
                                       const std::string& label);

}  // namespace svgscene
