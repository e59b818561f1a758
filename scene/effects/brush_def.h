#pragma once
// Art and pattern brush definitions: the artwork to stamp along a spine and
// the settings that place, turn, size and fade the stamps, plus the record of
// where a stamped brush stroke group came from (its spine, brush id and
// definition), kept in private attributes of the group.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {

// How stamp positions are chosen along the spine.
enum BrushSpaceType : std::int32_t {
  brush_space_fixed = 0,       // every `spacing` from the start while they fit
  brush_space_count = 1,       // `count` stamps from the start to the end
  brush_space_fit = 2,         // whole number of equal gaps near the spacing
  brush_space_scale = 3,       // as fit, each stamp scaled by its gap
  brush_space_fit_rand = 4,    // as fit, random gap lengths
  brush_space_scale_rand = 5,  // as scale, random gap lengths
};

// Which artwork each stamp shows when the brush has several.
enum BrushCycleMode : std::int32_t {
  brush_cycle_all = 0,     // all artworks, one over the other
  brush_cycle_random = 1,  // one artwork drawn at random
  brush_cycle_cycle = 2,   // artwork i modulo the number of artworks
};

// Extra turning of the stamps.
enum BrushRotStyle : std::int32_t {
  brush_rot_off = 0,
  brush_rot_rotate = 1,  // a fixed step per stamp index
  brush_rot_vibra = 2,   // a random turn per stamp
};

struct BrushDef {
  std::string markup;                 // artwork: one or more elements, no enclosing svg
  double spacing = 0;                 // user units; not positive: automatic
  double scale = 1;                   // not positive counts as 1
  bool follow = true;                 // stamps turn with the spine
  std::vector<std::string> markups;   // several artworks; used when any is non-empty
  std::int32_t spaceType = brush_space_fixed;
  std::int32_t count = 12;            // stamps of the "count" spacing
  double adjustFit = 0;               // percent added to the spacing for fit/scale
  std::int32_t cycleMode = brush_cycle_all;
  double fadeStart = 1;               // opacity and size factor at the start, 0..1
  double fadeEnd = 1;                 // the same at the end
  std::int32_t rotStyle = brush_rot_off;
  double rotStep = 0;                 // degrees per stamp index ("rotate")
  double rotJitter = 0;               // largest random turn in degrees ("vibra")
  double rotCenterX = 50;             // anchor x, percent of the box width from the left
  double rotCenterY = 50;             // anchor y, percent of the box height from the bottom
  double offsetJitter = 0;            // largest sideways displacement, user units
  double scaleJitter = 0;             // largest size change, percent
  double opacityJitter = 0;           // largest opacity change, percent
  double sizeVelocity = 0;            // percent by which drawing speed shrinks stamps
  double opacityVelocity = 0;         // percent by which drawing speed fades stamps
  double spacingVelocity = 0;         // percent by which drawing speed widens spacing
  std::uint32_t seed = 0;             // 0: the fixed seed 2654435769
};

// Texts of the enumerations as the brush JSON carries them. The name
// functions map unknown values to the first entry; the parsers map unknown
// texts to 0.
std::string space_type_name(std::int32_t type);
std::int32_t parse_space_type(std::string_view text);
std::string cycle_mode_name(std::int32_t mode);
std::int32_t parse_cycle_mode(std::string_view text);
std::string rot_style_name(std::int32_t style);
// "rotate" and "step" give 1, "vibra" and "vibrate" give 2.
std::int32_t parse_rot_style(std::string_view text);

// The artworks in use: the non-empty `markups` when there is one, else
// `markup` alone when non-empty, else nothing.
std::vector<std::string> brush_markup_list(const BrushDef& def);

// Where a stamped brush stroke group came from.
struct BrushSpineInfo {
  std::string spine;    // path data in the group's own coordinates
  std::string brushId;  // the brush JSON's "id"
  std::string def;      // the brush JSON, compact with sorted keys
  std::string id;       // element id of the group
};

// The private attributes of a brush stroke group.
inline constexpr std::string_view brush_spine_attr = "data-norv-brush-spine";
inline constexpr std::string_view brush_id_attr = "data-norv-brush-id";
inline constexpr std::string_view brush_def_attr = "data-norv-brush-def";
inline constexpr std::string_view brush_stroke_class = "norv-brush-stroke";

// Reads the brush attributes of an element with a non-empty spine attribute;
// false (info untouched) for anything else.
bool spine_brush_info(const Node& node, BrushSpineInfo& info);

}  // namespace svgscene
