/*
 * Creates, reads and recolours mesh gradients, whose colours sit on the corners of a grid of
 * patches. Writing first settles a colour for every corner and then lays the corners out as stops,
 * leaving out edges that a neighbouring patch already carries. Reading and recolouring must undo
 * exactly that layout to find the corner a stop belongs to, so the three have to change together.
 * Both commands finish their checks and lookups before they open a transaction. Colour text passes
 * through one normaliser on the way in and out.
 */
#include "scene/paint/mesh_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/text_chars.h"
#include "scene/core/transaction.h"
#include "scene/paint/color_value.h"
#include "scene/path/move_geometry.h"  // find_element_by_id
#include "scene/path/stroke_builders.h"
#include "util/concat.h"
#include "scene/core/style_values.h"  // leading_number

namespace svgscene {

namespace {

// True for an empty text, so callers test the length first.
bool all_hex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return hex_digit_value(c) >= 0; });
}

// Pads to two digits but does not cut longer values: 300 would give 12c. Callers therefore limit
// the value to 0..255.
std::string hex2(long v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02lx", v);
  return buf;
}

// The lower limit of 1 also protects the divisions by the row and column counts further down.
int clamp_rows_cols(std::int32_t n) { return std::clamp<std::int32_t>(n, 1, kMeshMaxRowsCols); }

const char* const kDefaultCorners[4] = {"#ff5252", "#ffd740", "#40c4ff", "#69f0ae"};  // TL TR BL BR

// The first listed node id that names an element of the tree.
const Node* first_element(const Node& root, const std::vector<std::uint64_t>& nids) {
  for (std::uint64_t nid : nids) {
    const Node* n = find_node(root, nid);
    if (n != nullptr && n->is_element()) return n;
  }
  return nullptr;
}

// Keeps the order of the list, which matters because the first element supplies the box and the
// base colour of a new mesh.
std::vector<std::uint64_t> element_ids(const Node& root, const std::vector<std::uint64_t>& nids) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t nid : nids) {
    const Node* n = find_node(root, nid);
    if (n != nullptr && n->is_element()) out.push_back(nid);
  }
  return out;
}

// The mesh referenced by the paint of the first element among the ids.
const Node* referenced_mesh(const Node& root, const std::vector<std::uint64_t>& nids, PaintTarget target,
                            const Node** element = nullptr) {
  // Only the first element decides. If its paint is not a mesh the result is null, even when a
  // later element in the list has one.
  const Node* el = first_element(root, nids);
  if (el == nullptr) return nullptr;
  if (element != nullptr) *element = el;
  const Node* mesh = resolve_paint_url(root, get_attr(*el, paint_target_name(target)));
  if (mesh == nullptr || local_name(mesh->name) != "meshgradient") return nullptr;
  return mesh;
}

// Four corner colours (TL, TR, BL, BR) derived from a base colour: two
// lighter on top, two darker below. A base that is not a #rrggbb colour after
// normalisation is read as a CSS colour name; one that is neither gives no
// derived colours.
std::optional<std::array<std::string, 4>> derived_corners(std::string_view base) {
  // An empty base normalises to black, so it does give corners; callers that want the default
  // colours must test for empty themselves.
  const std::string norm = normalize_mesh_color_text(base);
  double r = 0, g = 0, b = 0;
  if (norm.size() == 7 && norm[0] == '#' && all_hex(std::string_view(norm).substr(1))) {
    color_text_to_rgb(norm, r, g, b);
  } else if (auto c = parse_color(norm)) {
    r = c->r;
    g = c->g;
    b = c->b;
  } else {
    return std::nullopt;
  }
  // Moves a channel the fraction k of the way to 255. A base channel of 100 gives 154, 116, 90 and
  // 65 for the four corners after rounding.
  auto lift = [](double v, double k) { return v + k * (255.0 - v); };
  return std::array<std::string, 4>{rgb_to_color_text(lift(r, 0.35), lift(g, 0.35), lift(b, 0.35)),
                                    rgb_to_color_text(lift(r, 0.1), lift(g, 0.1), lift(b, 0.1)),
                                    rgb_to_color_text(r * 0.9, g * 0.9, b * 0.9),
                                    rgb_to_color_text(r * 0.65, g * 0.65, b * 0.65)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Colour text

std::string normalize_mesh_color_text(std::string_view text) {
  // The forms are tried from the most exact to the loosest. Text that fits none of them, such as a
  // colour name, comes back trimmed but otherwise unchanged, so callers must not assume that the
  // result is a hex colour.
  const std::string_view t = trim_ascii_space(text);
  if (t.size() == 4 && t[0] == '#' && all_hex(t.substr(1))) {
    std::string out = "#";
    // Each digit is doubled, so #Abc becomes #aabbcc.
    for (std::size_t i = 1; i < 4; ++i) out.append(2, ascii_lower_char(t[i]));
    return out;
  }
  if (t.size() == 7 && t[0] == '#' && all_hex(t.substr(1))) {
    std::string out(t);
    for (char& c : out) c = ascii_lower_char(c);
    return out;
  }
  // Matches rgba as well. Reading stops after three numbers, so an alpha value is dropped.
  if (t.size() >= 3 && ascii_lower_char(t[0]) == 'r' && ascii_lower_char(t[1]) == 'g' &&
      ascii_lower_char(t[2]) == 'b') {
    const auto open = t.find('(');
    if (open != std::string_view::npos && open + 1 < t.size()) {
      long vals[3] = {0, 0, 0};
      int n = 0;
      std::size_t i = open + 1;
      while (i < t.size() && n < 3) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
          long v = 0;
          while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            v = std::min<long>(v * 10 + (t[i] - '0'), 100000);  // saturate: only 0..255 matters
            ++i;
          }
          vals[n++] = v;
          continue;
        }
        if (c == ')') break;
        ++i;
      }
      // With fewer than three numbers the text falls through and is returned as it was written.
      if (n == 3) {
        std::string out = "#";
        for (long v : vals) out += hex2(std::clamp<long>(v, 0, 255));
        return out;
      }
    }
  }
  // Callers rely on the result never being empty: get_mesh uses an empty colour to mark a corner
  // that no stop has filled.
  if (t.empty()) return "#000000";
  return std::string(t);
}

// Reads digit pairs at fixed positions, so the text must normalise to #rrggbb; names are not
// looked up here. For example, #40c4ff gives 64, 196 and 255.
void color_text_to_rgb(std::string_view text, double& r, double& g, double& b) {
  const std::string norm = normalize_mesh_color_text(text);
  auto pair_at = [&](std::size_t pos) -> double {
    int v = 0;
    for (std::size_t i = pos; i < pos + 2 && i < norm.size(); ++i) {
      const int d = hex_digit_value(norm[i]);
      if (d < 0) break;
      v = v * 16 + d;
    }
    return v;
  };
  r = pair_at(1);
  g = pair_at(3);
  b = pair_at(5);
}

// Rounds halves up and limits each channel to 0..255 before the cast, as converting an
// out-of-range double to an integer is undefined. Positive infinity becomes 255; NaN and negative
// infinity become 0.
std::string rgb_to_color_text(double r, double g, double b) {
  auto channel = [](double v) -> long {
    if (!std::isfinite(v)) return v > 0 ? 255 : 0;
    const double fl = std::floor(v);
    double rounded = fl + ((v - fl) >= 0.5 ? 1 : 0);
    rounded = std::clamp(rounded, 0.0, 255.0);
    return static_cast<long>(rounded);
  };
  return kb::concat("#", hex2(channel(r)), hex2(channel(g)), hex2(channel(b)));
}

std::string format_mesh_coord(double x) { return format_fixed4(x); }

// ---------------------------------------------------------------------------
// Lookups

const Node* resolve_paint_url(const Node& root, std::string_view value) {
  // The id runs from the first # to a quote, a bracket or white space, so quoted and unquoted
  // references both work and a fallback colour after the bracket is ignored. The prefix must be
  // lower case.
  const std::string_view v = trim_ascii_space(value);
  if (v.substr(0, 4) != "url(") return nullptr;
  const auto hash = v.find('#');
  if (hash == std::string_view::npos) return nullptr;
  std::size_t end = hash + 1;
  while (end < v.size() && v[end] != '"' && v[end] != '\'' && v[end] != ')' && !is_ascii_space(v[end])) ++end;
  const std::string_view id = v.substr(hash + 1, end - hash - 1);
  if (id.empty()) return nullptr;
  return find_element_by_id(root, id);
}

// The pointers lead into the node's own child list and hold only until that list changes.
std::vector<const Node*> child_elements_named(const Node& node, std::string_view tag) {
  std::vector<const Node*> out;
  for (const Node& c : node.children)
    if (c.is_element() && local_name(c.name) == tag) out.push_back(&c);
  return out;
}

// ---------------------------------------------------------------------------
// Markup

MeshCornerGrid mesh_corner_grid(const MeshParams& params) {
  // R and C count patches; corners need one more in each direction, so 2 rows by 3 columns use a
  // grid of 3 by 4.
  const int R = clamp_rows_cols(params.rows), C = clamp_rows_cols(params.cols);
  MeshCornerGrid grid(static_cast<std::size_t>(R) + 1,
                      std::vector<MeshCorner>(static_cast<std::size_t>(C) + 1, MeshCorner{"#808080", 1}));
  // The given colours are used only if they cover the whole grid. A single short list makes all of
  // them ignored, and the corners are then blended from four colours instead.
  bool full = params.colors.size() > static_cast<std::size_t>(R);
  // Lists beyond row R are ignored, whatever their length.
  for (std::size_t r = 0; full && r <= static_cast<std::size_t>(R); ++r)
    if (params.colors[r].size() <= static_cast<std::size_t>(C)) full = false;
  if (full) {
    for (int r = 0; r <= R; ++r)
      for (int c = 0; c <= C; ++c) {
        const MeshCorner& in = params.colors[r][c];
        std::string css = in.css;
        // An entry without a colour takes the base colour, then grey. Its opacity is kept as
        // given.
        if (css.empty()) css = params.base_color;
        if (css.empty()) css = "#808080";
        grid[r][c] = {normalize_mesh_color_text(css), in.opacity};
      }
    return grid;
  }
  std::array<std::string, 4> corners = {kDefaultCorners[0], kDefaultCorners[1], kDefaultCorners[2],
                                        kDefaultCorners[3]};
  // A base colour that cannot be read leaves the default corners in place.
  if (!params.base_color.empty())
    if (auto d = derived_corners(params.base_color)) corners = *d;
  double rgb[4][3];
  for (int k = 0; k < 4; ++k) color_text_to_rgb(corners[k], rgb[k][0], rgb[k][1], rgb[k][2]);
  for (int r = 0; r <= R; ++r)
    for (int c = 0; c <= C; ++c) {
      // u and v run from 0 to 1 across the grid, so the outermost corners get the four colours
      // unchanged. The blend goes along the top and bottom edges first, then between them. With
      // the default colours and two columns, the green channel at the top middle is halfway from
      // 82 to 215, 148.5, and is written as 149.
      const double u = static_cast<double>(c) / C, v = static_cast<double>(r) / R;
      double out[3];
      for (int ch = 0; ch < 3; ++ch) {
        const double top = rgb[0][ch] + u * (rgb[1][ch] - rgb[0][ch]);
        const double bottom = rgb[2][ch] + u * (rgb[3][ch] - rgb[2][ch]);
        out[ch] = top + v * (bottom - top);
      }
      grid[r][c] = {rgb_to_color_text(out[0], out[1], out[2]), 1};
    }
  return grid;
}

Node build_mesh_gradient(const MeshParams& params, double x0, double y0, double x1, double y1) {
  const int R = clamp_rows_cols(params.rows), C = clamp_rows_cols(params.cols);
  double w = x1 - x0, h = y1 - y0;
  // A box turned round in either direction collapses to the point x0, y0 instead of producing a
  // mirrored mesh.
  if (x0 > x1 || y0 > y1) w = h = 0;
  // Grid lines are evenly spaced: from 10 to 100 with three columns they lie at 10, 40, 70 and
  // 100.
  auto col_x = [&](int k) { return x0 + w * k / C; };
  auto row_y = [&](int k) { return y0 + h * k / R; };
  const MeshCornerGrid corners = mesh_corner_grid(params);

  Node mesh = new_element("meshgradient", AttrPairs{
                                              {"x", format_mesh_coord(x0)},
                                              {"y", format_mesh_coord(y0)},
                                              {"gradientUnits", params.object_bbox_units ? "objectBoundingBox"
                                                                                         : "userSpaceOnUse"},
                                              {"type", params.type == "bicubic" ? "bicubic" : "bilinear"},
                                          });
  // Side s of patch (i, j): the corner its stop carries and the edge's end.
  auto stop_for = [&](int i, int j, int side) {
    // The sides go round the patch from the top left: top, right, bottom, left. Each stop holds
    // the colour where its edge starts, while its path ends at the next corner. Side 2 of patch
    // (0, 0) has the colour of corner (1, 1) and runs to corner (1, 0).
    int cr = i, cc = j, er = i, ec = j;
    switch (side) {
      case 0: cr = i, cc = j, er = i, ec = j + 1; break;
      case 1: cr = i, cc = j + 1, er = i + 1, ec = j + 1; break;
      case 2: cr = i + 1, cc = j + 1, er = i + 1, ec = j; break;
      default: cr = i + 1, cc = j, er = i, ec = j; break;
    }
    const MeshCorner& corner = corners[cr][cc];
    AttrPairs attrs{{"path", "L " + format_mesh_coord(col_x(ec)) + " " + format_mesh_coord(row_y(er))},
                    {"stop-color", corner.css}};
    // Full opacity is the default of the attribute, so it is left out.
    if (corner.opacity != 1) attrs.emplace_back("stop-opacity", format_number_g(corner.opacity));
    return new_empty_element("stop", attrs);
  };
  for (int i = 0; i < R; ++i) {
    Node row = new_element("meshrow", AttrPairs{});
    for (int j = 0; j < C; ++j) {
      Node patch = new_element("meshpatch", AttrPairs{});
      for (int side = 0; side < 4; ++side) {
        // The first patch gets four stops, the others in the top row three, the first in each
        // lower row three and the rest two. The readers below derive a stop's side from these
        // counts, so a change here breaks them.
        if (side == 0 && i > 0) continue;  // the row above carries this edge
        if (side == 3 && j > 0) continue;  // the patch to the left carries this edge
        patch.children.push_back(stop_for(i, j, side));
      }
      row.children.push_back(std::move(patch));
    }
    mesh.children.push_back(std::move(row));
  }
  return mesh;
}

// ---------------------------------------------------------------------------
// Commands

MeshResult apply_mesh(Scene& scene, const std::vector<std::uint64_t>& nids, PaintTarget target,
                      const MeshParams& params, std::string_view id) {
  MeshResult result;
  const std::vector<std::uint64_t> selected = element_ids(scene.root(), nids);
  if (selected.empty()) {
    result.error = "empty selection";
    return result;
  }
  const Node* first = find_node(static_cast<const Node&>(scene.root()), selected.front());
  if (first == nullptr || !first->is_element()) {
    result.error = "no element";
    return result;
  }
  const Rect box = path_bbox(shape_path_data(*first));
  // Written as a negation so that NaN bounds are refused together with boxes that have no width or
  // no height, such as that of a straight horizontal line.
  if (!(box.xmin < box.xmax && box.ymin < box.ymax)) {
    result.error = "no bbox";
    return result;
  }
  const std::string attr(paint_target_name(target));
  MeshParams p = params;
  // Without any colours in the request, the element's present paint becomes the base, but only if
  // it is a hex colour. A reference or a name leaves the default corners. The change is made to a
  // copy, so the caller's parameters stay as they were.
  if (p.colors.empty() && p.base_color.empty()) {
    const auto& paint = get_attr(*first, attr);
    if (!paint.empty() && paint[0] == '#') p.base_color = paint;
  }
  // The mesh is fitted to the first element's box only; the other selected elements share it
  // without a box of their own.
  Node mesh = build_mesh_gradient(p, box.xmin, box.ymin, box.xmax, box.ymax);

  Transaction tx(scene, target == PaintTarget::stroke ? "Stroke Color" : "Fill Color");
  const std::uint64_t mesh_nid = insert_def(scene.root(), tx, std::move(mesh), id);
  // An id of 0 means that nothing was inserted. Rolling back here keeps the elements from being
  // pointed at a definition that does not exist.
  if (mesh_nid == 0) {
    tx.rollback();
    result.error = "no element";
    return result;
  }
  const std::string ref = "url(#" + std::string(id) + ")";
  for (std::uint64_t nid : selected) tx.setAttr(nid, attr, ref);
  tx.setSelection(selected);
  tx.commit();
  result.ok = true;
  result.mesh_nid = mesh_nid;
  result.id = std::string(id);
  return result;
}

MeshInfo get_mesh(const Scene& scene, const std::vector<std::uint64_t>& nids, PaintTarget target) {
  MeshInfo info;
  info.target = static_cast<std::int32_t>(target);
  const Node* mesh = referenced_mesh(scene.root(), nids, target);
  // This and the next two returns hand back a result that is not ok but still tells which paint
  // was asked for.
  if (mesh == nullptr) return info;
  const auto rows = child_elements_named(*mesh, "meshrow");
  if (rows.empty()) return info;
  const auto first_patches = child_elements_named(*rows.front(), "meshpatch");
  if (first_patches.empty()) return info;
  // The first row sets the number of columns for the whole grid.
  const int R = static_cast<int>(rows.size()), C = static_cast<int>(first_patches.size());

  MeshInfo out;
  out.ok = true;
  out.target = info.target;
  const auto& type = get_attr(*mesh, "type");
  out.type = type.empty() ? "bilinear" : type;
  out.object_bbox_units = trim_ascii_space(get_attr(*mesh, "gradientUnits")) == "objectBoundingBox";
  out.rows = R;
  out.cols = C;
  // Empty colours mark corners that have not been filled yet; the last loop turns those that
  // remain into opaque grey.
  out.colors.assign(static_cast<std::size_t>(R) + 1,
                    std::vector<MeshCorner>(static_cast<std::size_t>(C) + 1, MeshCorner{"", 1}));
  for (int i = 0; i < R; ++i) {
    const auto patches = child_elements_named(*rows[i], "meshpatch");
    for (int j = 0; j < static_cast<int>(patches.size()); ++j) {
      const auto stops = child_elements_named(*patches[j], "stop");
      for (int k = 0; k < static_cast<int>(stops.size()); ++k) {
        if (k == 0 && (i > 0 || j > 0)) continue;  // repeats a corner already carried
        // Patches below the top row have no top stop, so their numbering starts one side later. In
        // row 1 the stop at index 1 is side 2 and gives corner (2, j + 1).
        const int side = k + (i > 0 ? 1 : 0);
        int r = i, c = j;
        if (side == 1) c = j + 1;
        else if (side == 2) r = i + 1, c = j + 1;
        else if (side >= 3) r = i + 1;
        // Rows with more patches than the first one would point outside the grid, so their surplus
        // corners are dropped.
        if (r > R || c > C) continue;
        const auto& color = get_attr(*stops[k], "stop-color");
        MeshCorner corner;
        // A stop without a colour counts as black, as SVG defines it, unlike a corner without a
        // stop, which becomes grey.
        corner.css = normalize_mesh_color_text(color.empty() ? std::string_view("#000000") : std::string_view(color));
        const Attr* op = find_attr(*stops[k], "stop-opacity");
        if (op != nullptr)
          if (auto v = leading_number(op->value)) corner.opacity = *v;
        out.colors[r][c] = std::move(corner);
      }
    }
  }
  for (auto& row : out.colors)
    for (MeshCorner& c : row)
      if (c.css.empty()) c = {"#808080", 1};
  return out;
}

bool set_mesh_corner(Scene& scene, const std::vector<std::uint64_t>& nids, PaintTarget target, std::int32_t row,
                     std::int32_t col, std::string_view css, double opacity, bool has_opacity) {
  // The mesh itself is changed, so all elements that refer to it show the new colour, not just the
  // listed ones.
  const Node* mesh = referenced_mesh(scene.root(), nids, target);
  if (mesh == nullptr) return false;
  const auto rows = child_elements_named(*mesh, "meshrow");
  if (rows.empty() || child_elements_named(*rows.front(), "meshpatch").empty()) return false;

  // Walks the stops with the same numbering as get_mesh and stops at the first one that carries
  // the wanted corner. A value of 0 means not found and also keeps the outer loops running.
  std::uint64_t stop_nid = 0;
  for (int i = 0; i < static_cast<int>(rows.size()) && stop_nid == 0; ++i) {
    const auto patches = child_elements_named(*rows[i], "meshpatch");
    for (int j = 0; j < static_cast<int>(patches.size()) && stop_nid == 0; ++j) {
      const auto stops = child_elements_named(*patches[j], "stop");
      for (int k = 0; k < static_cast<int>(stops.size()); ++k) {
        int r = -1, c = -1;
        if (k == 0) {
          // The first stop of any other patch repeats a corner that an earlier patch carries.
          // Passing over it sends the edit to the stop that get_mesh reads: corner (1, 1) is index
          // 2 of the very first patch.
          if (i == 0 && j == 0) r = 0, c = 0;
        } else {
          const int side = k + (i > 0 ? 1 : 0);
          if (side == 1) r = i, c = j + 1;
          else if (side == 2) r = i + 1, c = j + 1;
          else r = i + 1, c = j;
        }
        if (r == row && c == col) {
          stop_nid = stops[k]->nid;
          break;
        }
      }
    }
  }
  if (stop_nid == 0) return false;

  const std::vector<std::uint64_t> selected = element_ids(scene.root(), nids);
  Transaction tx(scene, "Mesh corner colour");
  // An empty colour is stored as black, since the normaliser turns it into #000000.
  tx.setAttr(stop_nid, "stop-color", normalize_mesh_color_text(css));
  if (has_opacity) {
    // NaN counts as fully opaque. An opacity of 1 removes the attribute, which matches how
    // build_mesh_gradient writes it; without has_opacity the present value stays.
    const double o = std::isnan(opacity) ? 1.0 : std::clamp(opacity, 0.0, 1.0);
    if (o != 1) tx.setAttr(stop_nid, "stop-opacity", format_number_g(o));
    else tx.setAttr(stop_nid, "stop-opacity", std::nullopt);
  }
  tx.setSelection(selected);
  tx.commit();
  return true;
}

}  // namespace svgscene
