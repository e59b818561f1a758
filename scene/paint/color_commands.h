#pragma once
// Colour commands on the plain `fill` / `stroke` colours of the selection:
// Adjust Colors (HSL shift), Invert Colors, Convert to Grayscale and the three
// blends. Paint references, "none", style declarations and inherited paints
// are left alone; every rewritten colour is written as #RRGGBB and loses its
// swatch link. Each command is one undo step, or none when nothing changed.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/paint/color_value.h"

namespace svgscene {

struct AdjustParams {
  double hue = 0;         // degrees
  double saturation = 0;  // percent points
  double lightness = 0;   // percent points
};

enum class ColorFilter : int { grayscale = 0, invert = 1 };
enum class BlendAxis : int { front_to_back = 0, horizontal = 1, vertical = 2 };

struct BlendEntry {
  std::uint64_t nid = 0;
  std::int32_t orderIndex = 0;
  double sortKey = 0;
  RGB color;
};

// `changed`: the elements recoloured.
struct [[nodiscard]] RecolorResult : CommandResult {
  std::int32_t paintsChanged = 0;
};

RGB adjust_hsl(const RGB& c, const AdjustParams& p);

// Every element node numbered in document order from 0.
std::unordered_map<std::uint64_t, std::int32_t> document_order_indices(const Node& root);

// The elements a recolour writes to: groups stand for their element children,
// recursively; other elements for themselves.
void collect_recolor_targets(const Node& node, std::vector<std::uint64_t>& out);

RecolorResult recolor_paints(Scene& scene, const std::vector<std::uint64_t>& ids, std::string label,
                             const std::function<RGB(const RGB&)>& fn);
RecolorResult adjust_colors(Scene& scene, const std::vector<std::uint64_t>& ids, const AdjustParams& p);
RecolorResult filter_colors(Scene& scene, const std::vector<std::uint64_t>& ids, ColorFilter filter);

std::vector<BlendEntry> collect_blend_entries(Scene& scene, const std::vector<std::uint64_t>& ids,
                                              std::string_view paint, BlendAxis axis);
bool can_blend_colors(Scene& scene, const std::vector<std::uint64_t>& ids, BlendAxis axis);
RecolorResult blend_colors(Scene& scene, const std::vector<std::uint64_t>& ids, BlendAxis axis);

}  // namespace svgscene
