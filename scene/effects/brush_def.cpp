/*
 * Translates brush settings between their numbers and text names, lists the artworks a brush uses,
 * and reads a stroke group's spine record from its attributes. The name tables are indexed by the
 * enum values, so one table can serve both directions; rotation styles are parsed separately
 * because they accept extra spellings.
 */
#include "scene/effects/brush_def.h"

#include <array>

namespace svgscene {

namespace {

// Order matters: each position is the BrushSpaceType value, so "fit" at index 2 is
// brush_space_fit.
constexpr std::array<std::string_view, 6> kSpaceTypeNames = {"fixed", "count", "fit", "scale", "fit-rand",
                                                             "scale-rand"};
constexpr std::array<std::string_view, 3> kCycleModeNames = {"all", "random", "cycle"};
constexpr std::array<std::string_view, 3> kRotStyleNames = {"off", "rotate", "vibra"};

template <std::size_t N>
std::string name_of(const std::array<std::string_view, N>& names, std::int32_t value) {
  if (value < 0 || static_cast<std::size_t>(value) >= N) return std::string(names[0]);
  return std::string(names[static_cast<std::size_t>(value)]);
}

template <std::size_t N>
std::int32_t index_of_name(const std::array<std::string_view, N>& names, std::string_view text) {
  // The match is exact, so "Fit" is unknown and gives 0, the same result as the first name.
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<std::int32_t>(i);
  }
  return 0;
}

}  // namespace

std::string space_type_name(std::int32_t type) { return name_of(kSpaceTypeNames, type); }
std::int32_t parse_space_type(std::string_view text) { return index_of_name(kSpaceTypeNames, text); }
std::string cycle_mode_name(std::int32_t mode) { return name_of(kCycleModeNames, mode); }
std::int32_t parse_cycle_mode(std::string_view text) { return index_of_name(kCycleModeNames, text); }
std::string rot_style_name(std::int32_t style) { return name_of(kRotStyleNames, style); }

std::int32_t parse_rot_style(std::string_view text) {
  // Older brush files say "step" and "vibrate".
  if (text == "rotate" || text == "step") return brush_rot_rotate;
  if (text == "vibra" || text == "vibrate") return brush_rot_vibra;
  return brush_rot_off;
}

std::vector<std::string> brush_markup_list(const BrushDef& def) {
  std::vector<std::string> out;
  for (const std::string& m : def.markups) {
    // Skipping empty entries shifts positions: markups {"", A, "", B} come out as {A, B}.
    if (!m.empty()) out.push_back(m);
  }
  if (out.empty() && !def.markup.empty()) out.push_back(def.markup);
  return out;
}

bool spine_brush_info(const Node& node, BrushSpineInfo& info) {
  if (!node.is_element()) return false;
  const auto& spine = get_attr(node, brush_spine_attr);
  if (spine.empty()) return false;
  // info is first written here, after both refusals. Only the spine decides the result; the other
  // attributes are copied without a test.
  info.spine = spine;
  info.brushId = get_attr(node, brush_id_attr);
  info.def = get_attr(node, brush_def_attr);
  info.id = get_attr(node, "id");
  return true;
}

}  // namespace svgscene
