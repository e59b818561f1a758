#pragma once
// The frame shared by the path-effect commands (Round Corners, Roughen, Trim
// Path, Hatch Fill, Pattern Along Path and the distortions): which shape
// elements a selection stands for, how their geometry is read, and the two
// ways of writing an effect's output back in one labelled transaction:
// replacing each target's geometry in place (a non-path shape becomes a path
// element at the same place), or adding a new path directly above each target.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/core/scene.h"
#include "scene/effects/node_build.h"

namespace svgscene {

class Transaction;

// The result of every effect command: `changed` counts the targets
// rewritten or that received a new path, `skipped` those without geometry or
// without effect output.
using EffectResult = CommandResult;

// Effects return empty path data when they have nothing to produce.
using NodeEffectFn = std::function<PathData(const PathData&, const Node&)>;
using PlainEffectFn = std::function<PathData(const PathData&)>;
// Presentation attributes of an added path, computed from its target.
using EffectAttrsFn = std::function<std::vector<AttrPair>(const Node&)>;
// A fresh, unused element id per call.
using IdGenerator = std::function<std::string()>;

// The shape elements the nids stand for, in document order: shapes
// themselves, the shapes inside `g` and `a` elements at any depth; nothing
// for other elements and unknown nids.
std::vector<std::uint64_t> collect_effect_targets(Scene& scene, const std::vector<std::uint64_t>& nids);
// Appends the target nids at and below one node.
void collect_shape_nids(const Node& node, std::vector<std::uint64_t>& out);
// The local names of geometry attributes, dropped when a shape turns into a
// path: x y width height rx ry cx cy r x1 y1 x2 y2 points d data-norv-nid.
bool is_geometry_attr(std::string_view local);
// Path, rect, circle, ellipse, line, polyline and polygon (exact local tag).
bool is_effect_target_tag(std::string_view local_tag);

// A target's outline in its own user space: the `d` of a path, the geometry
// attributes of the other shapes. With `apply_transform`, mapped through the
// element's own transform (the parent's user space).
PathData effect_geometry(const Node& element, bool apply_transform);

// Replaces the element `nid` (a shape other than a path) by a path element at
// the same place: the old attributes without the geometry ones, then `d`.
// Returns the new node's id, 0 when the element has no parent.
std::uint64_t replace_with_path(Scene& scene, Transaction& tx, std::uint64_t nid, const std::string& d);

// Replace in place: every target's geometry goes through the effect.
EffectResult apply_path_effect(Scene& scene, const std::vector<std::uint64_t>& nids, const std::string& label,
                               const NodeEffectFn& effect);
EffectResult apply_path_effect(Scene& scene, const std::vector<std::uint64_t>& nids, const std::string& label,
                               const PlainEffectFn& effect);

// Add above: for every target a new path (geometry through the target's own
// transform, then the effect) with "d", a fresh "id", the attribute
// function's pairs and "style" "pointer-events:inherit", inserted directly
// above the target. The targets themselves are not changed.
EffectResult add_effect_paths(Scene& scene, const std::vector<std::uint64_t>& nids, const std::string& label,
                              const NodeEffectFn& effect, const EffectAttrsFn& attrs, const IdGenerator& next_id);

}  // namespace svgscene
