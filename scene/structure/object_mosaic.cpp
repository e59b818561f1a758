/*
 * Replaces or underlays an image with a grid of flat rectangles. mosaic_tile_colors samples the
 * picture into one colour text per tile, and object_mosaic turns such a list into a group of
 * rects. Both take their layout from make_grid and walk it row by row, so a list fits only when
 * the same image box and tile parameters are used for both calls. An empty text stands for a tile
 * to leave out. The scene is edited only in object_mosaic, inside a single transaction that is
 * rolled back when an insertion fails or no tile results.
 */
#include "scene/structure/object_mosaic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene/core/path_geometry.h"
#include "scene/core/transaction.h"
#include "scene/path/number_format.h"
#include "scene/path/stroke_builders.h"
#include "scene/structure/image/raster_sampling.h"
#include "scene/structure/structure_helpers.h"

namespace svgscene {

namespace {

// Lengths are in the image's own user units, before any transform. A grid returned by make_grid
// has at least one row and column and tiles of positive size.
struct Grid {
  int columns = 1;
  int rows = 1;
  double gap_x = 0;
  double gap_y = 0;
  double tile_w = 0;
  double tile_h = 0;
};

double usable_gap(double g) { return std::isfinite(g) && g > 0 ? g : 0; }

// The tile layout over a box; nothing when a tile would have no size.
std::optional<Grid> make_grid(const Rect& box, const MosaicParams& p) {
  Grid g;
  g.columns = std::clamp(p.tiles_wide, 1, 100);
  g.rows = std::clamp(p.tiles_high, 1, 100);
  g.gap_x = usable_gap(p.spacing_x);
  g.gap_y = usable_gap(p.spacing_y);
  // There is one gap fewer than there are tiles. Example: width 100, 4 columns and gap 4 give (100
  // - 12) / 4 = 22, with tiles starting at 0, 26, 52 and 78 and the last ending at 100.
  g.tile_w = ((box.xmax - box.xmin) - g.gap_x * (g.columns - 1)) / g.columns;
  g.tile_h = ((box.ymax - box.ymin) - g.gap_y * (g.rows - 1)) / g.rows;
  // Gaps wider than the box make the size negative: gap 40 in the same example gives -5. The
  // negated test also catches NaN.
  if (!(g.tile_w > 0) || !(g.tile_h > 0)) return std::nullopt;
  return g;
}

}  // namespace

Rect image_box(const Node& node) {
  if (!node.is_element()) return Rect{};
  // Missing attributes read as 0, so an image without a width or height has an empty box.
  const double x = attr_number(node, "x", 0), y = attr_number(node, "y", 0);
  const double w = attr_number(node, "width", 0), h = attr_number(node, "height", 0);
  if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0)) {
    return Rect{};
  }
  return Rect{x, y, x + w, y + h};
}

bool is_mosaic_target(const Scene& scene, std::uint64_t nid) {
  const Node* n = find_node(scene.root(), nid);
  return n && n->is_element() && local_name(n->name) == "image" && !href(*n).empty() && !image_box(*n).empty();
}

MosaicResult object_mosaic(Scene& scene, std::uint64_t image_nid, const MosaicParams& params,
                           const std::vector<std::string>& colors, const IdGenerator& next_id) {
  const Node* image = find_node(scene.root(), image_nid);
  if (!image) return {};
  const Rect box = image_box(*image);
  if (box.empty()) return {};
  const std::optional<Grid> grid = make_grid(box, params);
  if (!grid) return {};
  // The count is that of the clamped grid: 150 by 2 tiles needs 200 colours, not 300. The check
  // also keeps the indexing below in range.
  if (colors.size() != static_cast<std::size_t>(grid->columns) * static_cast<std::size_t>(grid->rows)) return {};
  std::uint64_t parent = 0;
  std::size_t index = 0;
  if (!find_parent_nid(scene.root(), image_nid, parent, index)) return {};
  // The last use of `image`: inserting into its parent may move the children in memory and leave
  // the pointer dangling.
  const std::string transform = get_attr(*image, "transform");

  Transaction tx(scene, "Object Mosaic");
  // Asked for after the checks above, so a request they refuse uses up no id.
  const std::string id = next_id ? next_id() : std::string();
  AttrPairs group_attrs;
  if (!id.empty()) group_attrs.emplace_back("id", id);
  if (!transform.empty()) group_attrs.emplace_back("transform", transform);
  // Taking the image's own index pushes the image up by one, which leaves the group right beneath
  // it.
  const std::uint64_t gid = tx.insertNode(parent, index, new_element("g", group_attrs));
  if (gid == 0) {
    tx.rollback();
    return {};
  }
  MosaicResult result;
  result.nids.push_back(gid);
  for (int j = 0; j < grid->rows; ++j) {
    for (int i = 0; i < grid->columns; ++i) {
      // Row-major lookup: with 3 columns, row 1 and column 2 read entry 5.
      const std::string& fill = colors[static_cast<std::size_t>(j) * static_cast<std::size_t>(grid->columns) +
                                       static_cast<std::size_t>(i)];
      if (fill.empty()) continue;
      const double x = box.xmin + i * (grid->gap_x + grid->tile_w);
      const double y = box.ymin + j * (grid->gap_y + grid->tile_h);
      Node rect = new_empty_element("rect", {{"x", format_number(x)},
                                             {"y", format_number(y)},
                                             {"width", format_number(grid->tile_w)},
                                             {"height", format_number(grid->tile_h)},
                                             {"fill", fill},
                                             {"stroke", "none"}});
      const std::uint64_t rid = tx.insertNode(gid, append_index, std::move(rect));
      if (rid == 0) {
        tx.rollback();
        return {};
      }
      result.nids.push_back(rid);
    }
  }
  // The list holds just the group, so every colour was empty. Rolling back leaves no empty group
  // behind and keeps the image even when delete_raster is set.
  if (result.nids.size() == 1) {
    tx.rollback();
    return {};
  }
  // Removed by node id, since the index found earlier now belongs to the group.
  if (params.delete_raster) tx.removeNode(image_nid);
  tx.setSelection({gid});
  tx.commit();
  result.ok = true;
  result.group_nid = gid;
  result.tiles = static_cast<std::int32_t>(result.nids.size() - 1);
  result.raster_deleted = params.delete_raster;
  return result;
}

std::optional<std::vector<std::string>> mosaic_tile_colors(Scene& scene, std::uint64_t image_nid,
                                                           const MosaicParams& params, bool grayscale,
                                                           std::string_view base_folder) {
  if (!is_mosaic_target(scene, image_nid)) return std::nullopt;
  // is_mosaic_target has already found this node, so the lookup cannot give null.
  const Node& image = *find_node(scene.root(), image_nid);
  const Rect box = image_box(image);
  const std::optional<Grid> grid = make_grid(box, params);
  if (!grid) return std::nullopt;
  const PixelSize size = image_pixel_size(image, base_folder);
  if (!size.ok || size.width < 1 || size.height < 1) return std::nullopt;
  // Follows the whole picture pixels per tile on the tighter axis. A 60 by 60 picture in 10 by 10
  // tiles gives 6; more tiles than pixels gives 0, which is raised to 1.
  const int samples = std::clamp(std::min(size.height / grid->rows, size.width / grid->columns), 1, 16);
  const Mat3 world = accumulated_transform(scene.root(), image_nid);

  std::vector<std::string> colors;
  colors.reserve(static_cast<std::size_t>(grid->columns) * static_cast<std::size_t>(grid->rows));
  auto channel = [](double v) { return static_cast<int>(std::clamp(std::round(v), 0.0, 255.0)); };
  for (int j = 0; j < grid->rows; ++j) {
    for (int i = 0; i < grid->columns; ++i) {
      // Must stay the same formula as in object_mosaic, or the rects would not lie over the pixels
      // they were sampled from.
      const double x = box.xmin + i * (grid->gap_x + grid->tile_w);
      const double y = box.ymin + j * (grid->gap_y + grid->tile_h);
      PathData tile = rect_path(x, y, grid->tile_w, grid->tile_h, 0, 0);
      // Sampling gets the tile with all transforms applied, whereas object_mosaic writes plain
      // coordinates and lets the group carry the image's transform.
      transform_path(tile, world);
      const PixelSample s = image_region_average(scene, image, tile, false, samples, base_folder);
      if (!s.ok) {
        // The empty entry holds the tile's place; without it later colours would slip and the
        // count would no longer match the grid.
        colors.emplace_back();
        continue;
      }
      int r = channel(s.r), g = channel(s.g), b = channel(s.b);
      // Computed from the unrounded averages. Pure red gives 0.2126 * 255 = 54.2, so 54 and
      // "#363636".
      if (grayscale) r = g = b = channel(0.2126 * s.r + 0.7152 * s.g + 0.0722 * s.b);
      // Exactly "#rrggbb" and the terminator; it fits because channel keeps each value within two
      // hex digits.
      char buf[8];
      std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
      colors.emplace_back(buf);
    }
  }
  return colors;
}

}  // namespace svgscene
