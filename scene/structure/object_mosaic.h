#pragma once
// Object Mosaic: an image turned into a grid of flat-coloured rectangles,
// each the average colour of the pixels under it, in a group that takes the
// image's place.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/geometry.h"
#include "scene/core/scene.h"
#include "scene/structure/layers.h"  // IdGenerator

namespace svgscene {

struct MosaicParams {
  std::int32_t tiles_wide = 1;  // clamped to 1..100
  std::int32_t tiles_high = 1;  // clamped to 1..100
  double spacing_x = 0;         // gaps in the image's user units; not positive and finite counts as 0
  double spacing_y = 0;
  bool delete_raster = false;
};

// `nids`: the group, then the tiles in creation order.
struct [[nodiscard]] MosaicResult : CommandResult {
  std::uint64_t group_nid = 0;
  std::int32_t tiles = 0;
  bool raster_deleted = false;
};

// (x, y, x + width, y + height) of the node's attributes; empty unless the
// node is an element with positive finite width and height and finite x, y.
Rect image_box(const Node& node);

// An `image` element with an href and a non-empty image_box.
bool is_mosaic_target(const Scene& scene, std::uint64_t nid);

// Builds the mosaic from one colour text per tile (row-major; an empty text
// leaves the tile out), as one undo step "Object Mosaic". The group gets the
// generator's first id (none when it gives an empty text) and the image's
// transform; the image stays directly above it unless delete_raster is set.
MosaicResult object_mosaic(Scene& scene, std::uint64_t image_nid, const MosaicParams& params,
                           const std::vector<std::string>& colors, const IdGenerator& next_id);

// The tile colours of an image ("#rrggbb", empty for a tile over nothing
// but transparent pixels or outside the picture), sampled from the decoded
// picture; nothing when the node is not a mosaic target, the tiles have no
// size or the picture cannot be read. Grey mode writes Rec. 709 luma.
std::optional<std::vector<std::string>> mosaic_tile_colors(Scene& scene, std::uint64_t image_nid,
                                                           const MosaicParams& params, bool grayscale,
                                                           std::string_view base_folder);

}  // namespace svgscene
