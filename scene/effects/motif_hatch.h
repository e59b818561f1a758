#pragma once
// Motif hatch groups: a shape filled with copies of a small drawing (the
// motif) laid out on a regular, optionally rotated grid and trimmed to the
// shape's outline by a clip path. The result is one `g` placed directly above
// the shape in the same parent; the shape itself stays. The group remembers
// its outline and definition in private attributes, so applying a definition
// to a selected hatch group rebuilds it in place.
//
// (Not the line hatching of the Hatch Fill effect: the two share no code and
// no attributes.)
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/effects/effect_frame.h"  // IdGenerator

namespace svgscene {

// {x, y, w, h} in user units.
struct HatchRect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

struct HatchDef {
  std::string markup;                // SVG markup of the motif, one or more elements
  std::vector<std::string> markups;  // one markup per motif object; wins when any is non-empty
  double spacing = 0;                // tile centre distance; <= 0 or not finite: the motif's size
  double scale = 1;                  // <= 0 or not finite counts as 1
  double angle = 0;                  // degrees; not finite counts as 0
};

// The private attributes of a hatch group.
struct HatchInfo {
  std::string src;         // outline path data ("data-norv-hatch-src")
  std::string hatch_id;    // the definition's id ("data-norv-hatch-id")
  std::string definition;  // the definition JSON ("data-norv-hatch-def")
  bool even_odd = false;   // "data-norv-hatch-eo" is "1"
  std::string element_id;  // the group's own `id`
};

struct HatchTarget {
  std::uint64_t nid = 0;  // the shape, or the hatch group to rebuild
  bool replace = false;   // nid is an existing hatch group
  std::string outline;    // path data in the parent's user space
  HatchRect rect;         // the outline's bounding box
  HatchInfo info;         // written on the new group
};

struct HatchGroup {
  bool ok = false;
  Node group;
  std::int32_t tiles = 0;
};

// `nids`: the new hatch groups, in target order; `skipped`: the targets that
// got no hatch; `error`: why the whole command was refused.
struct [[nodiscard]] HatchApplyResult : CommandResult {
  std::int32_t tiles = 0;  // tiles placed in all groups
};

// Grid cells (columns x rows, before culling) one hatch group may span.
inline constexpr double kMaxHatchGridCells = 20000;
// Elements one Apply Hatch may create over all its targets (tiles times the
// motif's size). A big motif on many targets is refused as a whole, before
// anything changes.
inline constexpr std::int64_t kMaxHatchCopiedNodes = 500000;
inline constexpr std::string_view kHatchTooLargeMessage =
    "The hatch would create more than 500000 elements; use a larger spacing or a simpler motif.";

bool is_hatch_group(const Node& node);
// False (info untouched) for a non-element or an empty "data-norv-hatch-src".
bool read_hatch_info(const Node& node, HatchInfo& info);
std::vector<std::string> hatch_markups(const HatchDef& def);
// Transform texts of the tiles in row order; empty for a degenerate or
// non-finite layout and for more than kMaxHatchGridCells grid cells.
std::vector<std::string> hatch_tile_transforms(const HatchRect& target, const HatchRect& motif, const HatchDef& def);
// `info` may be null.
HatchGroup build_hatch_group(const std::string& outline, const HatchRect& target, const HatchRect& motif,
                             const HatchDef& def, const IdGenerator& next_id, const HatchInfo* info);

// One transaction ("Apply Hatch" for an empty label). Targets that cannot be
// hatched count in `failed`; when none could, nothing changes.
HatchApplyResult apply_hatch(Scene& scene, const std::vector<HatchTarget>& targets, const HatchRect& motif,
                             const HatchDef& def, const IdGenerator& next_id, const std::string& label);
// Deletes the given hatch groups and selects the shapes just below them
// ("Remove Hatch" for an empty label). `changed`: the groups removed;
// `nids`: the new selection.
CommandResult remove_hatch(Scene& scene, const std::vector<std::uint64_t>& nids, const std::string& label);

}  // namespace svgscene
