/*
 * Runs the subdivision over a list of nodes as one undo step. The ids are sorted into document
 * order and handed to rewrite_each_node, whose callback either edits a path's d in place, or turns
 * another shape into an outline, subdivides that and replaces the node by a new path.
 */
#include "scene/path/subdivide_paths.h"

#include <string>
#include <string_view>

#include "scene/core/rewrite_each.h"
#include "scene/core/transaction.h"
#include "scene/path/shape_outline.h"
#include "scene/path/subdivide.h"

namespace svgscene {

namespace {

// Names the attributes not copied to the rebuilt path: the shape's own geometry, which the new d
// expresses instead, and data-norv-nid. Others, such as transform and style, are carried over.
bool dropped_when_rebuilt(std::string_view name) {
  for (std::string_view n : {"d", "points", "data-norv-nid", "x", "y", "width", "height", "rx", "ry", "cx", "cy", "r",
                             "x1", "y1", "x2", "y2"})
    if (n == name) return true;
  return false;
}

}  // namespace

ShapeListResult subdivide_paths(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id) {
  const std::vector<std::uint64_t> order = sort_by_document_order(scene, nids);
  return rewrite_each_node(scene, "Subdivide", order, [&](std::uint64_t nid, const Node* node, Transaction& tx) {
    if (node == nullptr) return RewriteStep::leave(true);
    if (local_name(node->name) == "path") {
      const std::string d = subdivide_path_d(get_attr(*node, "d"));
      if (d.empty()) return RewriteStep::leave(true);
      tx.setAttr(nid, "d", d);
      return RewriteStep::edited();
    }
    const std::string outline = shape_to_path_d(*node);
    const std::string d = outline.empty() ? std::string() : subdivide_path_d(outline);
    std::uint64_t parent = 0;
    std::size_t index = 0;
    // An element with no outline, nothing to split or no place under a parent is left alone before
    // anything is built.
    if (d.empty() || !parent_and_index(scene, nid, parent, index)) return RewriteStep::leave(true);
    Node path;
    path.kind = NodeKind::element;
    path.name = "path";
    path.tag = element_kind("path");
    bool has_id = false;
    for (const Attr& a : node->attrs) {
      if (dropped_when_rebuilt(a.name)) continue;
      has_id = has_id || a.name == "id";
      path.attrs.push_back(a);
    }
    // A copied id is kept, so references to it still match; next_id is called only when there was
    // none and a generator was given.
    if (!has_id && next_id) path.attrs.push_back(make_attr("id", next_id()));
    path.attrs.push_back(make_attr("d", d));
    path.self_closing = true;
    path.tail = "/>";
    // Using the old index keeps the node's place among its siblings and so its paint order.
    return RewriteStep::replace_at(parent, index, std::move(path));
  });
}

}  // namespace svgscene
