#pragma once
// Mesh gradients as the editor writes and reads them: SVG 2 `meshgradient`
// markup holding `meshrow` > `meshpatch` > `stop`, one stop per patch edge that
// no earlier patch carries, each stop carrying the colour of its edge's
// starting corner. Three commands work on it: apply a new mesh to the
// selection, read the referenced mesh back as a grid of corner colours, and
// recolour one corner. Each editing command is one undo step; a command that
// refuses leaves the document and the history untouched.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/paint/paint_defs.h"  // PaintTarget, paint_target_name

namespace svgscene {

// One corner of the mesh: the colour text of the stop that owns it and its
// opacity (exactly 1 means the stop has no `stop-opacity`).
struct MeshCorner {
  std::string css;
  double opacity = 1;
  friend bool operator==(const MeshCorner&, const MeshCorner&) = default;
};

using MeshCornerGrid = std::vector<std::vector<MeshCorner>>;

struct MeshParams {
  std::int32_t rows = 1;       // clamped to 1..20
  std::int32_t cols = 1;       // clamped to 1..20
  MeshCornerGrid colors;       // (rows + 1) x (cols + 1) corners, or empty
  std::string base_color;      // four derived corner colours when colors is not a full grid
  std::string type;            // "bicubic"; anything else is bilinear
  bool object_bbox_units = false;
};

// `error`: "empty selection", "no element", "no bbox".
struct [[nodiscard]] MeshResult : CommandResult {
  std::uint64_t mesh_nid = 0;
  std::string id;
};

struct MeshInfo {
  bool ok = false;
  std::int32_t target = 0;
  std::string type = "bilinear";
  bool object_bbox_units = false;
  std::int32_t rows = 0;
  std::int32_t cols = 0;
  MeshCornerGrid colors;
};

inline constexpr int kMeshMaxRowsCols = 20;

// Builds a mesh over the first selected element's own geometry box, puts it
// last in the document's `defs` with the given id and points the fill or
// stroke of every selected element at it. Undo label: "Fill Color" /
// "Stroke Color".
MeshResult apply_mesh(Scene& scene, const std::vector<std::uint64_t>& nids, PaintTarget target,
                      const MeshParams& params, std::string_view id);

// The mesh referenced by the paint attribute of the first selected element.
MeshInfo get_mesh(const Scene& scene, const std::vector<std::uint64_t>& nids, PaintTarget target);

// Recolours corner (row, col) of that mesh ("Mesh corner colour"). When
// has_opacity is false the stop's opacity is left alone. False when there is
// no mesh or no stop owns the corner.
bool set_mesh_corner(Scene& scene, const std::vector<std::uint64_t>& nids, PaintTarget target, std::int32_t row,
                     std::int32_t col, std::string_view css, double opacity, bool has_opacity);

// ---------------------------------------------------------------------------
// Building blocks, shared with the mesh previews.

// The unattached `meshgradient` tree over the box (x0, y0)-(x1, y1), without
// an id.
Node build_mesh_gradient(const MeshParams& params, double x0, double y0, double x1, double y1);

// (rows + 1) x (cols + 1) corner colours: the caller's grid when it is full,
// otherwise a bilinear blend of four corner colours derived from the base
// colour (or four fixed colours without one).
MeshCornerGrid mesh_corner_grid(const MeshParams& params);

// "#abc" -> "#aabbcc", "#ABCDEF" -> "#abcdef", "rgb(...)" / "rgba(...)" -> "#rrggbb"
// from its first three digit runs; any other text trimmed; empty -> "#000000".
std::string normalize_mesh_color_text(std::string_view text);
// Channels 0..255 from the hex digit pairs at positions 1, 3 and 5 of the
// normalised text (0 where no digit can be read).
void color_text_to_rgb(std::string_view text, double& r, double& g, double& b);
// "#rrggbb", each channel rounded half up and clamped to 0..255.
std::string rgb_to_color_text(double r, double g, double b);

// Mesh coordinates: at most four decimals, halves away from zero, "0" for
// zero and for values that are not finite.
std::string format_mesh_coord(double x);

// The element a `url(#id)` paint value names, searched from `root`; null for
// anything else or when no element has that id.
const Node* resolve_paint_url(const Node& root, std::string_view value);

// Direct element children whose local name equals `tag`, in order.
std::vector<const Node*> child_elements_named(const Node& node, std::string_view tag);

}  // namespace svgscene
