#pragma once
// Small attribute readers shared by several drawing routines.
#include <string>
#include <string_view>
#include <unordered_map>

#include "scene/core/node.h"
#include "scene/render/computed_style.h"
#include "scene/render/render_context.h"

namespace svgscene {

// preserveAspectRatio: align values 0 (Min), 0.5 (Mid), 1 (Max).
struct AspectRatio {
  double align_x = 0.5;
  double align_y = 0.5;
  bool none = false;
  bool slice = false;
  friend bool operator==(const AspectRatio&, const AspectRatio&) = default;
};

AspectRatio parse_preserve_aspect_ratio(std::string_view text);
// The marker element of that id, or null (also for other element names).
const Node* find_marker(const Ctx& ctx, std::string_view id);
// True when the text's (or a tspan's) fill or stroke references a paint server.
bool text_uses_paint_server(const Node& text, const ComputedStyle& style);
std::string map_get_or(const std::unordered_map<std::string, std::string>& map, const std::string& key,
                       const std::string& fallback);

}  // namespace svgscene
