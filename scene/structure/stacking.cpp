#include "scene/structure/stacking.h"

#include <algorithm>
#include <unordered_set>

namespace svgscene {

namespace {

bool locate(Scene& scene, std::uint64_t nid, Node*& parent, std::size_t& index) {
  parent = scene.findParent(nid);
  if (parent == nullptr) return false;
  for (std::size_t i = 0; i < parent->children.size(); ++i)
    if (parent->children[i].nid == nid) {
      index = i;
      return true;
    }
  return false;
}

}  // namespace

bool is_stacking_fixed(const Node& node) {
  if (!node.is_element()) return true;
  const std::string_view ln = local_name(node.name);
  return ln == "title" || ln == "defs";
}

std::unordered_map<std::uint64_t, std::size_t> document_order_index(const Scene& scene) {
  std::unordered_map<std::uint64_t, std::size_t> index;
  std::size_t i = 0;
  walk_preorder(scene.root(), [&](const Node& n, std::size_t) {
    index.try_emplace(n.nid, i++);
    return true;
  });
  return index;
}

bool move_to_top(Scene& scene, const std::vector<std::uint64_t>& nids) {
  Transaction tx(scene, "Move to top");
  for (auto it = nids.rbegin(); it != nids.rend(); ++it) {
    Node* parent = nullptr;
    std::size_t i = 0;
    if (!locate(scene, *it, parent, i)) continue;
    tx.moveNode(*it, parent->nid, parent->children.size());
  }
  const bool changed = !tx.pending().empty();
  tx.commit();
  return changed;
}

bool send_to_back(Scene& scene, const std::vector<std::uint64_t>& nids) {
  Transaction tx(scene, "Send to Back");
  for (auto it = nids.rbegin(); it != nids.rend(); ++it) {
    Node* parent = nullptr;
    std::size_t i = 0;
    if (!locate(scene, *it, parent, i)) continue;
    std::size_t lead = 0;
    while (lead < parent->children.size() && is_stacking_fixed(parent->children[lead])) ++lead;
    // The node itself may be part of that run (a selected `defs`): counted
    // after it is taken out, it goes to the end of the run.
    if (i < lead) --lead;
    tx.moveNode(*it, parent->nid, lead);
  }
  const bool changed = !tx.pending().empty();
  tx.commit();
  return changed;
}

bool reorder_step(Scene& scene, Transaction& tx, const std::vector<std::uint64_t>& nids, bool up) {
  const auto index = document_order_index(scene);
  std::vector<std::uint64_t> list;
  for (std::uint64_t nid : nids)
    if (index.count(nid)) list.push_back(nid);
  std::sort(list.begin(), list.end(), [&](std::uint64_t a, std::uint64_t b) { return index.at(a) < index.at(b); });
  if (up) std::reverse(list.begin(), list.end());
  const std::unordered_set<std::uint64_t> moving(nids.begin(), nids.end());

  bool moved = false;
  for (std::uint64_t nid : list) {
    Node* parent = nullptr;
    std::size_t i = 0;
    if (!locate(scene, nid, parent, i)) continue;
    auto passable = [&](const Node& sib) { return is_stacking_fixed(sib) || moving.count(sib.nid) != 0; };
    if (up) {
      for (std::size_t a = i + 1; a < parent->children.size(); ++a) {
        if (passable(parent->children[a])) continue;
        tx.moveNode(nid, parent->nid, a);
        moved = true;
        break;
      }
    } else {
      for (std::size_t a = i; a-- > 0;) {
        if (passable(parent->children[a])) continue;
        tx.moveNode(nid, parent->nid, a);
        moved = true;
        break;
      }
    }
  }
  return moved;
}

bool move_one_step(Scene& scene, const std::vector<std::uint64_t>& nids, bool up) {
  if (nids.empty()) return false;
  Transaction tx(scene, up ? "Move Up" : "Move Down");
  reorder_step(scene, tx, nids, up);
  const bool changed = !tx.pending().empty();
  tx.commit();
  return changed;
}

bool move_up(Scene& scene, const std::vector<std::uint64_t>& nids) { return move_one_step(scene, nids, true); }
bool move_down(Scene& scene, const std::vector<std::uint64_t>& nids) { return move_one_step(scene, nids, false); }

bool reorder_steps(Scene& scene, const std::vector<std::uint64_t>& nids, bool up, std::int32_t steps) {
  if (steps < 1 || nids.empty()) return false;
  Transaction tx(scene, "Reorder");
  for (std::int32_t s = 0; s < steps; ++s)
    if (!reorder_step(scene, tx, nids, up)) break;
  const bool changed = !tx.pending().empty();
  tx.commit();
  return changed;
}

}  // namespace svgscene
