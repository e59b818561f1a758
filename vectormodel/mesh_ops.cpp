// Mesh gradients of the master model: the Gradient palette's mesh controls
// and the Create Gradient Mesh dialog apply a mesh, read it back, ask which
// colour a new mesh starts from and recolour single corners. The markup is
// built and read by the mesh commands; this file fixes argument forms,
// limits and the report.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scene/core/id_allocator.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/scene.h"
#include "scene/paint/mesh_commands.h"
#include "scene/paint/paint_defs.h"
#include "vectormodel/model_failures.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

constexpr const char* kDefaultCornerColor = "#808080";

// Clamps while still in 64 bits and narrows afterwards; narrowing first would turn 4294967297 into
// 1 instead of the upper limit. Zero and negative counts become 1.
std::int32_t clamp_grid(std::int64_t n) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 1, svgscene::kMeshMaxRowsCols));
}

// Each field falls back on its own: an entry with only an opacity keeps the default grey, and one
// with only a colour keeps opacity 1. An entry that is not an object gives both defaults.
svgscene::MeshCorner read_corner(const Dict& entry) {
  svgscene::MeshCorner corner{kDefaultCornerColor, 1};
  if (!entry.is_object()) return corner;
  auto color = entry.find("color");
  if (color != entry.end() && color->is_string()) {
    if (std::optional<std::string> text = norv_text_result(color->get<std::string>())) corner.css = *text;
  }
  auto opacity = entry.find("opacity");
  if (opacity != entry.end() && opacity->is_number()) corner.opacity = opacity->get<double>();
  return corner;
}

// The caller's corners when the list has exactly the grid's shape; an empty
// grid (colours derived by the command) for any other shape.
svgscene::MeshCornerGrid read_corner_grid(const Dict& colors, std::int32_t rows, std::int32_t cols) {
  svgscene::MeshCornerGrid grid;
  // Corners outnumber patches by one in each direction, so a mesh of 2 rows and 3 columns needs 3
  // lists of 4 corners.
  if (!colors.is_array() || colors.size() != static_cast<std::size_t>(rows) + 1) return grid;
  for (const Dict& row : colors) {
    // One row of the wrong length discards the rows already read, so the command gets either a
    // full grid or none.
    if (!row.is_array() || row.size() != static_cast<std::size_t>(cols) + 1) return {};
    std::vector<svgscene::MeshCorner> out;
    out.reserve(row.size());
    for (const Dict& entry : row) out.push_back(read_corner(entry));
    grid.push_back(std::move(out));
  }
  return grid;
}

std::string_view trim_css_blanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The value of a "fill:" declaration that starts the style text or follows a
// blank or ";" (so "mesh-fill:" is not taken for it); absent when none.
std::optional<std::string> style_fill(std::string_view style) {
  constexpr std::string_view key = "fill:";
  // In "mesh-fill:red;fill:blue" the first hit at 5 follows a "-" and is passed over; the search
  // resumes one character on, finds the hit at 14 after the ";", and returns "blue".
  for (std::size_t at = style.find(key); at != std::string_view::npos; at = style.find(key, at + 1)) {
    // The test for position 0 must come first, since the others read the character before the
    // match.
    const bool starts = at == 0 || style[at - 1] == ';' || style[at - 1] == ' ' || style[at - 1] == '\t' ||
                        style[at - 1] == '\n' || style[at - 1] == '\r';
    if (!starts) continue;
    std::string_view rest = style.substr(at + key.size());
    // Without a closing ";" the search yields npos and the value runs to the end of the text.
    rest = rest.substr(0, rest.find(';'));
    return std::string(trim_css_blanks(rest));
  }
  return std::nullopt;
}

// A missing attribute and an empty one both give an empty string, so callers cannot tell them
// apart.
std::string attr_value(const svgscene::Node& node, std::string_view name) {
  const svgscene::Attr* a = svgscene::find_attr(node, name);
  return a == nullptr ? std::string() : a->value.str();
}

}  // namespace

bool NorvSkiaModel::masterApplyMesh(const Keys& keys, const std::optional<std::string>& target, std::int64_t rows,
                                    std::int64_t cols, const Dict& colors) {
  if (!target) return false;
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    svgscene::MeshParams params;
    params.rows = clamp_grid(rows);
    params.cols = clamp_grid(cols);
    // The shape is checked against the clamped counts, so this must follow the two lines above.
    // Corners sent for a grid beyond the limit no longer fit and are dropped as a whole.
    params.colors = read_corner_grid(colors, params.rows, params.cols);
    params.base_color.clear();
    params.type = "bilinear";
    params.object_bbox_units = false;
    const std::string id = svgscene::IdAllocator(scene).next();
    return norv_command_ok(svgscene::apply_mesh(scene, nids, norv_paint_target(*target), params, id));
  });
}

// Reports the mesh as an object whose "colors" holds rows of corners, the same nesting
// masterApplyMesh accepts. A null value, not an empty object, means there is no master, no
// matching element or no mesh to read.
Dict NorvSkiaModel::masterGetMesh(const Keys& keys, const std::optional<std::string>& target) const {
  if (!target) return Dict();
  return no_throw(Dict(), [&] {
    if (_st->doc.master == nullptr) return Dict();
    const NodeIds nids = norv_nids_from_keys(*_st->doc.master, keys);
    if (nids.empty()) return Dict();
    const svgscene::MeshInfo info = svgscene::get_mesh(*_st->doc.master, nids, norv_paint_target(*target));
    if (!info.ok) return Dict();
    Dict report = Dict::object();
    report["target"] = norv_text_result(*target).value_or(std::string());
    report["type"] = info.type.empty() ? std::string("bilinear") : info.type;
    report["units"] = info.object_bbox_units ? "objectBoundingBox" : "userSpaceOnUse";
    report["rows"] = info.rows;
    report["cols"] = info.cols;
    Dict grid = Dict::array();
    for (const auto& row : info.colors) {
      Dict out = Dict::array();
      for (const svgscene::MeshCorner& c : row) {
        Dict corner = Dict::object();
        corner["color"] = c.css;
        corner["opacity"] = c.opacity;
        out.push_back(std::move(corner));
      }
      grid.push_back(std::move(out));
    }
    report["colors"] = std::move(grid);
    return report;
  });
}

std::string NorvSkiaModel::masterMeshSeedFill(const Keys& keys) const {
  return no_throw(std::string(), [&]() -> std::string {
    if (_st->doc.master == nullptr) return "";
    const svgscene::Node& root = _st->doc.master->root();
    // Only the first key that resolves to an element decides the result; later ones are not tried,
    // even when this one yields no colour.
    const svgscene::Node* first = nullptr;
    for (std::uint64_t nid : norv_nids_from_keys(*_st->doc.master, keys)) {
      const svgscene::Node* n = svgscene::find_node(root, nid);
      if (n != nullptr && n->is_element()) {
        first = n;
        break;
      }
    }
    if (first == nullptr) return "";
    const svgscene::Rect box = svgscene::path_bbox(svgscene::shape_path_data(*first));
    // Written as a negated strict test so that a shape without width or height is refused, and so
    // is a box with NaN bounds, for which every comparison is false.
    if (!(box.xmin < box.xmax && box.ymin < box.ymax)) return "";
    std::string value = attr_value(*first, "fill");
    // With no fill in either place the seed is black, the initial fill value in SVG.
    if (value.empty()) value = style_fill(attr_value(*first, "style")).value_or("#000000");
    // A reference to a gradient or pattern has no single colour to start from. Searching backwards
    // from position 0 makes this a plain prefix test.
    if (value == "none" || value == "transparent" || value.rfind("url(", 0) == 0) return "";
    return norv_text_result(value).value_or(std::string());
  });
}

bool NorvSkiaModel::masterSetMeshCorner(const Keys& keys, const std::optional<std::string>& target, std::int64_t row,
                                        std::int64_t col, const std::optional<std::string>& css) {
  if (!css || !target) return false;
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    // A missing colour was refused above, while text that norv_text_result does not accept is
    // replaced by black and the edit goes ahead.
    const std::string color = norv_text_result(*css).value_or("#000000");
    return svgscene::set_mesh_corner(scene, nids, norv_paint_target(*target), static_cast<std::int32_t>(row),
                                     static_cast<std::int32_t>(col), color, 1, false);
  });
}

}  // namespace vectormodel
