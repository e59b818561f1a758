/*
 * Recolours one stop in each gradient that the selected objects reach through their fill or
 * stroke. Ids are narrowed to elements, expanded to paint targets, and followed from the paint
 * reference to the element that holds the stops. All stop ids are gathered first and then written
 * in a single transaction.
 */
#include "scene/paint/stop_color.h"

#include <algorithm>
#include <set>
#include <string>

#include "scene/core/transaction.h"
#include "scene/paint/color_value.h"
#include "scene/paint/gradient_defs.h"
#include "scene/paint/pattern_commands.h"

namespace svgscene {

bool set_gradient_stop_color(Scene& scene, const std::vector<std::uint64_t>& nids, PaintTarget target,
                             std::int32_t stop_index, std::string_view value) {
  std::vector<std::uint64_t> selected;
  for (const std::uint64_t nid : nids) {
    const Node* n = find_node(scene.root(), nid);
    if (n != nullptr && n->is_element()) selected.push_back(nid);
  }
  if (selected.empty() || value.empty()) return false;
  const std::string color = hash_prefixed_if_bare_hex(value);
  const std::vector<std::uint64_t> targets = expand_paint_targets(scene, selected, target == PaintTarget::stroke);
  if (targets.empty()) return false;

  // Resolve every reference before editing: the lookups hand out pointers
  // into the tree, which the edits below must not outlive.
  std::vector<std::uint64_t> stop_nids;
  std::set<std::uint64_t> changed;  // gradients whose stops were already set
  for (const std::uint64_t nid : targets) {
    const Node* n = find_node(scene.root(), nid);
    if (n == nullptr) continue;
    const Node* g = find_gradient_by_id(scene.root(), paint_reference_id(get_attr(*n, paint_target_name(target))));
    if (g == nullptr) continue;
    const Node* owner = gradient_stops_owner(scene.root(), *g);
    // Two objects sharing a gradient, or two gradients taking their stops from one owner, arrive
    // at the same owner nid; the failed insert keeps its stop from being queued twice.
    if (owner == nullptr || !changed.insert(owner->nid).second) continue;
    std::vector<std::uint64_t> stops;
    for (const Node& c : owner->children)
      if (c.is_element() && local_name(c.name) == "stop") stops.push_back(c.nid);
    // With three stops last is 2, so index 7 picks the third stop and -1 the first.
    const std::int64_t last = static_cast<std::int64_t>(stops.size()) - 1;
    stop_nids.push_back(stops[static_cast<std::size_t>(std::clamp<std::int64_t>(stop_index, 0, last))]);
  }

  Transaction tx(scene, paint_undo_label(target));
  for (const std::uint64_t stop : stop_nids) tx.setAttr(stop, "stop-color", color);
  if (stop_nids.empty()) {
    tx.rollback();
    return false;
  }
  // The selection becomes the filtered input ids, not the expanded targets.
  tx.setSelection(selected);
  tx.commit();
  return true;
}

}  // namespace svgscene
