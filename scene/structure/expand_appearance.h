#pragma once
// Expand Appearance: a drop shadow given as a filter holding only
// `feDropShadow` becomes ordinary content — a group holding a recoloured,
// offset, translucent (and, when soft, blurred) copy of the element below
// the element itself.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/structure/layers.h"  // IdGenerator

namespace svgscene {

struct DropShadowInfo {
  double dx = 0;
  double dy = 0;
  double std_deviation = 0;
  std::string flood_color = "#000000";
  double flood_opacity = 1;
  std::uint64_t filter_nid = 0;
  std::string filter_id;
};

// True when the element's `filter` attribute names a filter whose only
// element child is `feDropShadow`; fills `info` from it.
bool read_drop_shadow(const Scene& scene, const Node& element, DropShadowInfo& info);
bool has_expandable_shadow(const Scene& scene, std::uint64_t nid);
bool can_expand_appearance(const Scene& scene, const std::vector<std::uint64_t>& nids);
// Undo label "Expand Appearance"; the created groups are selected after it.
// `nids`: the new groups, in processing order; `changed`: how many.
CommandResult expand_appearance(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id);
// Recolours a detached subtree in the shadow colour.
void paint_shadow_copy(Node& copy, std::string_view color);

}  // namespace svgscene
