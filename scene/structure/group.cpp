#include "scene/structure/group.h"

#include <cmath>

#include "scene/core/transaction.h"
#include "scene/paint/color_value.h"
#include "scene/path/number_format.h"
#include "scene/structure/keep_appearance.h"
#include "scene/structure/structure_helpers.h"

namespace svgscene {

namespace {

// The leading number of an opacity value; 1 when absent, empty or not a
// number.
double opacity_of(const Node& node) { return attr_number(node, "opacity", 1.0); }

}  // namespace

std::string format_matrix(const Mat3& m) {
  // Shortest round-trip decimals: the "%g" form would write a translation
  // by 10 as 1e+01, which readers accept but people should not have to read.
  return matrix_text(m);
}

GroupResult group_selection(Scene& scene, const std::vector<std::uint64_t>& nids, std::uint64_t layer_nid,
                            std::string_view group_id) {
  GroupResult result;
  std::vector<std::uint64_t> kept = existing_elements(scene.root(), nids);
  if (kept.empty()) {
    result.error = "empty selection";
    return result;
  }
  const Node* layer = scene.findNode(layer_nid);
  if (layer == nullptr) {
    result.error = "no layer";
    return result;
  }
  // The receiving element and its ancestors cannot move into a group that
  // lives inside it.
  std::erase_if(kept, [&](std::uint64_t nid) { return find_node(*scene.findNode(nid), layer_nid) != nullptr; });
  if (kept.empty()) {
    result.error = "empty selection";
    return result;
  }
  kept = sort_document_order(scene, kept);
  const std::size_t at = scene.findNode(layer_nid)->children.size();

  Transaction tx(scene, "Group Elements");
  const std::uint64_t group = tx.insertNode(layer_nid, at, make_element("g", {{"id", std::string(group_id)}}));
  // Elements may come from under other transforms than the receiving
  // layer's: each keeps its place on the page.
  move_all_keeping_appearance(tx, scene, kept, group, append_index);
  tx.setSelection({group});
  tx.commit();
  result.ok = true;
  result.group_nid = group;
  return result;
}

CommandResult ungroup_selection(Scene& scene, const std::vector<std::uint64_t>& nids) {
  CommandResult result;
  std::vector<std::uint64_t> kept = existing_elements(scene.root(), nids);
  if (kept.empty()) {
    result.error = "empty selection";
    return result;
  }
  kept = sort_document_order(scene, kept);
  Transaction tx(scene, "Ungroup Elements");
  std::vector<std::uint64_t> selection;
  bool dissolved = false;
  for (std::uint64_t nid : kept) {
    const Node* node = scene.findNode(nid);
    if (node == nullptr) continue;
    const std::string_view ln = local_name(node->name);
    if (ln != "g" && ln != "a") {
      selection.push_back(nid);
      continue;
    }
    const Node* parent = scene.findParent(nid);
    if (parent == nullptr || parent->kind == NodeKind::document) {
      selection.push_back(nid);
      continue;
    }
    const std::uint64_t parent_nid = parent->nid;
    const Mat3 m = node_transform(*node);
    const bool has_matrix = !is_identity(m);
    const auto& op_text = get_attr(*node, "opacity");
    const double group_opacity = op_text.empty() ? 1.0 : opacity_of(*node);
    const bool spread_opacity = group_opacity != 1.0;

    std::vector<std::uint64_t> hoist;
    for (const Node& c : node->children)
      if (c.is_element() && local_name(c.name) != "title") hoist.push_back(c.nid);

    for (std::uint64_t child : hoist) {
      const Node* c = scene.findNode(child);
      if (has_matrix) tx.setAttr(child, "transform", format_matrix(mat_mul(m, node_transform(*c))));
      c = scene.findNode(child);
      if (spread_opacity) {
        const double own = get_attr(*c, "opacity").empty() ? 1.0 : opacity_of(*c);
        const double v = std::round(group_opacity * own * 100.0) / 100.0;
        tx.setAttr(child, "opacity", format_number_g(v));
      }
    }
    // The children take the group's place, in their order, in one batch.
    const Node* group_node = scene.findNode(nid);
    const Node* p = scene.findParent(nid);
    tx.moveNodes(hoist, parent_nid, static_cast<std::size_t>(group_node - p->children.data()));
    selection.insert(selection.end(), hoist.begin(), hoist.end());
    tx.removeNode(nid);
    dissolved = true;
  }
  if (!dissolved) {
    tx.rollback();
    result.error = "no group in selection";
    return result;
  }
  tx.setSelection(selection);
  tx.commit();
  result.ok = true;
  result.nids = std::move(selection);
  return result;
}

}  // namespace svgscene
