/*
 * Cuts a scene path at one point and selects the pieces. The geometry is computed as text first,
 * and the transaction opens only once that and the parent lookup have succeeded, so a refusal
 * leaves the scene as it was. A path keeps its node and receives the first piece, while another
 * shape is replaced by new path nodes.
 */
#include "scene/path/scissor_command.h"

#include <string>

#include "scene/core/transaction.h"
#include "scene/path/scissor_cut.h"
#include "scene/path/shape_outline.h"

namespace svgscene {

CutPathResult cut_path_at(Scene& scene, std::uint64_t nid, int segment, const IdGenerator& next_id, double t,
                          double zoom) {
  CutPathResult res;
  const Node* node = scene.findNode(nid);
  if (node == nullptr || !node->is_element()) return res;
  const bool is_path = local_name(node->name) == "path";
  const std::string d = is_path ? get_attr(*node, "d").str() : shape_to_path_d(*node);
  if (d.empty()) return res;
  const CutResult cut = cut_path_at(d, segment, t, zoom);
  if (!cut.ok) return res;
  std::uint64_t parent = 0;
  std::size_t index = 0;
  if (!parent_and_index(scene, nid, parent, index)) return res;
  Node base = *node;
  if (!is_path) make_path_element(base);
  auto piece = [&] {
    Node copy = base;
    clear_nids(copy);
    remove_attr(copy, "data-norv-nid");
    return copy;
  };

  Transaction tx(scene, "Cut path");
  std::uint64_t first_id = nid;
  if (is_path) {
    tx.setAttr(nid, "d", cut.first);
  } else {
    Node first = piece();
    set_attr_value(first, "d", cut.first);
    first_id = tx.insertNode(parent, index, std::move(first));
    tx.removeNode(nid);
  }
  if (!cut.second.empty()) {
    Node second = piece();
    set_attr_value(second, "id", next_id ? next_id() : std::string());
    set_attr_value(second, "d", cut.second);
    // After a shape is swapped out above, the first piece sits at index with the original gone, so
    // index + 1 lands right behind it; a path kept in place gives the same position.
    res.second = tx.insertNode(parent, index + 1, std::move(second));
    res.nids = cut.separated ? std::vector<std::uint64_t>{res.second, first_id}
                             : std::vector<std::uint64_t>{first_id, res.second};
  } else {
    res.nids = {first_id};
  }
  tx.setSelection(res.nids);
  tx.commit();
  res.ok = true;
  return res;
}

}  // namespace svgscene
