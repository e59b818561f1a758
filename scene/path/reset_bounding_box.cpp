/*
 * Bakes a shape's own transform into path coordinates and removes the attribute, so the drawing
 * stays in place while its box follows the axes. Nodes are taken in document order; one that
 * qualifies has its outline parsed, mapped through the matrix and written back as text. A path
 * takes the new data in place, while another shape is swapped for a path element built from a
 * copy.
 */
#include "scene/path/reset_bounding_box.h"

#include <cmath>
#include <optional>
#include <string>

#include "scene/core/geometry.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/rewrite_each.h"
#include "scene/core/transaction.h"
#include "scene/path/shape_outline.h"
#include "scene/path/stroke_queries.h"

namespace svgscene {

namespace {

// The stroke width scaled by the transform's area scale, when the shape has
// a painted stroke and the scale is not 1.
std::optional<std::string> scaled_stroke_width(const Node& el, const Mat3& m) {
  // The square root of the determinant's magnitude gives one factor for both axes: scale(2, 8) has
  // det 16 and s 4, so a width of 3 becomes 12. A mirror's negative sign is dropped.
  const double det = m.a * m.d - m.c * m.b;
  const double s = std::sqrt(std::fabs(det));
  if (!std::isfinite(s) || det == 0 || !(std::fabs(s - 1) > 1e-9)) return std::nullopt;
  const std::string stroke = resolved_style_value(el, "stroke");
  if (stroke.empty() || stroke == "none") return std::nullopt;
  const std::string wt = resolved_style_value(el, "stroke-width");
  double w = 1;
  if (!wt.empty()) {
    std::size_t pos = 0;
    if (!read_number(wt, pos, w)) w = 0;
    if (!(w > 0)) w = 1;
  }
  return shortest_number_text(s * w);
}

}  // namespace

ShapeEditResult reset_bounding_box(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id) {
  const std::vector<std::uint64_t> order = sort_by_document_order(scene, nids);
  return rewrite_each_node(scene, "Reset Bounding Box", order, [&](std::uint64_t nid, const Node* node, Transaction& tx) {
    if (node == nullptr) return RewriteStep::skip();
    if (!node_can_reset_bounding_box(scene, *node)) return RewriteStep::skip_selected();
    const Mat3 m = node_transform(*node);
    PathData pd = parse_path_data(node_path_d(*node));
    if (pd.segs.empty()) return RewriteStep::skip_selected();
    transform_path(pd, m);
    const std::string baked = path_data_to_exact_string(pd);
    if (baked.empty()) return RewriteStep::skip_selected();
    const std::optional<std::string> width = scaled_stroke_width(*node, m);
    if (local_name(node->name) == "path") {
      tx.setAttr(nid, "d", baked);
      // The coordinates already contain the transform, so leaving the attribute would apply it
      // twice.
      tx.setAttr(nid, "transform", std::nullopt);
      if (width) tx.setAttr(nid, "stroke-width", *width);
      return RewriteStep::edited();
    }
    std::uint64_t parent = 0;
    std::size_t index = 0;
    if (!parent_and_index(scene, nid, parent, index)) return RewriteStep::skip_selected();
    Node copy = *node;
    make_path_element(copy);
    clear_nids(copy);
    remove_attr(copy, "data-norv-nid");
    remove_attr(copy, "transform");
    set_attr_value(copy, "d", baked);
    if (width) set_attr_value(copy, "stroke-width", *width);
    // An existing id travels with the copy, so references to it still resolve; a new one is
    // requested only where the original had none or an empty one.
    if (get_attr(*node, "id").empty()) set_attr_value(copy, "id", next_id ? next_id() : std::string());
    return RewriteStep::replace_at(parent, index, std::move(copy));
  });
}

}  // namespace svgscene
