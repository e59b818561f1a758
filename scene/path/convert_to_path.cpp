#include "scene/path/convert_to_path.h"

#include "scene/core/transaction.h"
#include "scene/path/shape_outline.h"

namespace svgscene {

ConvertToPathResult convert_to_path(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id) {
  ConvertToPathResult res;
  const std::vector<std::uint64_t> order = sort_by_document_order(scene, nids);
  Transaction tx(scene, "Convert to Path");
  for (std::uint64_t nid : order) {
    const Node* node = scene.findNode(nid);
    if (node == nullptr || !node->is_element()) {
      ++res.skipped;
      continue;
    }
    const std::string d = shape_to_path_d(*node);
    std::uint64_t parent = 0;
    std::size_t index = 0;
    if (d.empty() || !parent_and_index(scene, nid, parent, index)) {
      ++res.skipped;
      continue;
    }
    Node copy = *node;
    make_path_element(copy);
    clear_nids(copy);
    remove_attr(copy, "data-norv-nid");
    set_attr_value(copy, "d", d);
    if (get_attr(*node, "id").empty()) set_attr_value(copy, "id", next_id ? next_id() : std::string());
    const std::uint64_t inserted = tx.insertNode(parent, index, std::move(copy));
    tx.removeNode(nid);
    res.nids.push_back(inserted);
    ++res.converted;
  }
  if (res.converted > 0) {
    tx.setSelection(res.nids);
    tx.commit();
    res.ok = true;
  } else {
    tx.commit();
  }
  return res;
}

}  // namespace svgscene
