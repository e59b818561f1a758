#include "scene/structure/stacking.h"

#include <algorithm>
#include <unordered_set>

#include "scene/structure/structure_helpers.h"

namespace svgscene {

namespace {

// The node's parent and its index there, from the scene's indexes.
bool stacking_locate(Scene& scene, std::uint64_t nid, Node*& parent, std::size_t& index) {
  const Node* node = scene.findNode(nid);
  if (node == nullptr) return false;
  parent = scene.findParent(nid);
  if (parent == nullptr) return false;
  index = static_cast<std::size_t>(node - parent->children.data());
  return true;
}

// The located nodes grouped by parent (parents in order of first appearance),
// each node once, in the order given.
struct SiblingRun {
  std::uint64_t parent = 0;
  std::size_t lead = 0;  // leading stacking-fixed children of the parent
  bool any_fixed = false;  // a listed node is itself stacking-fixed
  std::vector<std::uint64_t> nids;
};

std::vector<SiblingRun> runs_by_parent(Scene& scene, const std::vector<std::uint64_t>& nids) {
  std::vector<SiblingRun> runs;
  std::unordered_map<std::uint64_t, std::size_t> slot;
  std::unordered_set<std::uint64_t> seen;
  for (const std::uint64_t nid : nids) {
    Node* parent = nullptr;
    std::size_t i = 0;
    if (!seen.insert(nid).second || !stacking_locate(scene, nid, parent, i)) continue;
    auto [it, fresh] = slot.try_emplace(parent->nid, runs.size());
    if (fresh) {
      SiblingRun& r = runs.emplace_back();
      r.parent = parent->nid;
      while (r.lead < parent->children.size() && is_stacking_fixed(parent->children[r.lead])) ++r.lead;
    }
    SiblingRun& r = runs[it->second];
    r.any_fixed = r.any_fixed || is_stacking_fixed(parent->children[i]);
    r.nids.push_back(nid);
  }
  return runs;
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
  // Taken from the last id to the first, each becomes the last child: per
  // parent that is the ids in reverse order at the end of the list, moved
  // in one batch.
  const std::vector<std::uint64_t> reversed(nids.rbegin(), nids.rend());
  for (const SiblingRun& r : runs_by_parent(scene, reversed)) tx.moveNodes(r.nids, r.parent, append_index);
  const bool changed = !tx.pending().empty();
  tx.commit();
  return changed;
}

bool send_to_back(Scene& scene, const std::vector<std::uint64_t>& nids) {
  Transaction tx(scene, "Send to Back");
  for (const SiblingRun& r : runs_by_parent(scene, nids)) {
    if (!r.any_fixed) {
      // None of them belongs to the leading run, so the run stays as it is
      // and they end up right after it in the given order.
      tx.moveNodes(r.nids, r.parent, r.lead);
      continue;
    }
    // A selected `defs` or `title` changes the run as it moves: one by one,
    // from the last id to the first.
    for (auto it = r.nids.rbegin(); it != r.nids.rend(); ++it) {
      Node* parent = nullptr;
      std::size_t i = 0;
      if (!stacking_locate(scene, *it, parent, i)) continue;
      std::size_t lead = 0;
      while (lead < parent->children.size() && is_stacking_fixed(parent->children[lead])) ++lead;
      // The node itself may be part of that run (a selected `defs`): counted
      // after it is taken out, it goes to the end of the run.
      if (i < lead) --lead;
      tx.moveNode(*it, parent->nid, lead);
    }
  }
  const bool changed = !tx.pending().empty();
  tx.commit();
  return changed;
}

bool reorder_step(Scene& scene, Transaction& tx, const std::vector<std::uint64_t>& nids, bool up) {
  std::vector<std::uint64_t> list = sort_document_order(scene, nids);
  std::erase_if(list, [&](std::uint64_t nid) { return scene.findParent(nid) == nullptr; });
  if (up) std::reverse(list.begin(), list.end());
  const std::unordered_set<std::uint64_t> moving(nids.begin(), nids.end());

  bool moved = false;
  for (std::uint64_t nid : list) {
    Node* parent = nullptr;
    std::size_t i = 0;
    if (!stacking_locate(scene, nid, parent, i)) continue;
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
