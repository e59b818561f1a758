#pragma once
// Flatten Transparency: translucent solid fills and strokes become the opaque
// colours they show over one background colour, and the opacities involved
// become 1, so the artwork looks the same there without transparency.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/paint/color_value.h"

namespace svgscene {

inline constexpr double flatten_opaque_threshold = 0.999999999;
inline constexpr double flatten_invisible_threshold = 1e-9;

using ParentMap = std::map<std::uint64_t, std::uint64_t>;

struct FlattenChange {
  std::uint64_t nid = 0;
  std::string name;
  std::string value;
  bool in_style = false;
};

struct FlattenWalk {
  const Scene& scene;
  const ParentMap& parents;
  RGB background;
  std::vector<FlattenChange> changes;
  std::int32_t paints = 0;
};

// `changed`: the objects flattened.
struct [[nodiscard]] FlattenResult : CommandResult {
  std::int32_t paints = 0;
};

// Every node id of the scene mapped to its parent's; the document node has
// no entry.
ParentMap build_parent_map(const Scene& scene);
// The element's own `opacity`, 0..1 (1 when absent or not a number).
double flatten_element_opacity(const Node& element);
// The first non-empty own value of `name` from the node upwards; `fallback`
// past the top.
std::string inherited_property(const FlattenWalk& walk, std::uint64_t nid, std::string_view name,
                               std::string_view fallback);
void composite_paint(FlattenWalk& walk, std::uint64_t nid, std::string_view paint, std::string_view opacity_name,
                     const RGB& color, double alpha);
bool flatten_walk(FlattenWalk& walk, std::uint64_t nid, double alpha);
bool plan_flatten_object(const Scene& scene, const ParentMap& parents, std::uint64_t nid, const RGB& background,
                         std::vector<FlattenChange>& changes, std::int32_t& paints);
bool can_flatten_transparency(const Scene& scene, const std::vector<std::uint64_t>& nids);
// Undo label "Flatten Transparency". An unreadable background is white.
FlattenResult flatten_transparency(Scene& scene, const std::vector<std::uint64_t>& nids,
                                   std::string_view background);

}  // namespace svgscene
