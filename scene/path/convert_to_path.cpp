/*
 * Replaces each given shape by a path element with the same outline, working through the nodes in
 * document order inside the shared rewrite helper.
 */
#include "scene/path/convert_to_path.h"

#include "scene/core/rewrite_each.h"
#include "scene/path/shape_outline.h"

namespace svgscene {

ConvertToPathResult convert_to_path(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id) {
  const std::vector<std::uint64_t> order = sort_by_document_order(scene, nids);
  return rewrite_each_node(scene, "Convert to Path", order, [&](std::uint64_t nid, const Node* node, Transaction&) {
    if (node == nullptr) return RewriteStep::skip();
    const std::string d = shape_to_path_d(*node);
    std::uint64_t parent = 0;
    std::size_t index = 0;
    // Both the outline and the place in the tree must be known before anything is copied;
    // otherwise the shape is skipped and stays as it is.
    if (d.empty() || !parent_and_index(scene, nid, parent, index)) return RewriteStep::skip();
    Node copy = *node;
    make_path_element(copy);
    clear_nids(copy);
    remove_attr(copy, "data-norv-nid");
    set_attr_value(copy, "d", d);
    if (get_attr(*node, "id").empty()) set_attr_value(copy, "id", next_id ? next_id() : std::string());
    return RewriteStep::replace_at(parent, index, std::move(copy));
  });
}

}  // namespace svgscene
