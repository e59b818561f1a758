#include "scene/core/transaction.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>
#include <utility>

#include "scene/core/scene_internal.h"
#include "scene/core/tree_search.h"
#include "scene/core/upkeep.h"

namespace svgscene {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

bool subtree_links_texts_any(const std::vector<Node>& stash);

// ===========================================================================
// Helpers shared by the change records
// ===========================================================================

using AttrState = std::optional<Attr>;

// Two attribute states are equal when both are absent, or both present with
// the same has_value and value (source text and quoting are not compared).
bool same_state(const AttrState& a, const AttrState& b) {
  if (!a || !b) return !a && !b;
  return a->has_value == b->has_value && a->value == b->value;
}
bool same_state(const Attr* a, const AttrState& b) {
  if (!a || !b) return !a && !b;
  return a->has_value == b->has_value && a->value == b->value;
}

// a == b with the sizes compared first (most names and values an edit
// compares differ in size), without a call per comparison.
inline bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

std::ptrdiff_t attr_index(const Node& node, std::string_view local) {
  const Attr* a = find_attr(node, local);
  return a != nullptr ? a - node.attrs.data() : -1;
}

// Swaps state `s` with the node's state of the attribute with local name
// `local`: the first match is replaced whole (or erased when `s` is absent),
// or `s` inserted at `index` (clamped; negative appends) when there is none;
// `s` then holds what the node had. Applying a record's state this way moves
// it instead of copying it, and the record keeps the state to go back to.
// `known`, when given, is the index of the match (-1 for none).
void swap_state(Scene* scene, Node& node, std::string_view local, AttrState& s, std::int32_t index,
                std::optional<std::ptrdiff_t> known = std::nullopt) {
  const bool named = local == node_key_attr || local == "id";
  if (named) detail::IndexHooks::forget_names(scene, node);
  const std::ptrdiff_t found = known ? *known : attr_index(node, local);
  if (found >= 0) {
    Attr& a = node.attrs[static_cast<std::size_t>(found)];
    if (s) {
      a.swap(*s);
    } else {
      s.emplace(std::move(a));
      node.attrs.erase(node.attrs.begin() + found);
    }
  } else if (s) {
    std::size_t at = node.attrs.size();
    if (index >= 0) at = std::min(at, static_cast<std::size_t>(index));
    insert_attr(node, at, std::move(*s));
    s.reset();
  }
  if (named) detail::IndexHooks::learn_names(scene, node);
}

// The child of `parent` with id `nid`, expected at `index`. The recorded index
// is only trusted when the id there matches: an edit made outside this step
// (a second open transaction, a caller touching the tree) may have shifted
// the children, and taking whatever sits at the index would take the wrong
// node. Falls back to searching the children; npos when the node is gone.
std::size_t locate_child(const Node& parent, std::uint64_t index, std::uint64_t nid) {
  const auto& kids = parent.children;
  if (index < kids.size() && (nid == 0 || kids[static_cast<std::size_t>(index)].nid == nid))
    return static_cast<std::size_t>(index);
  if (nid == 0) return npos;
  for (std::size_t i = 0; i < kids.size(); ++i)
    if (kids[i].nid == nid) return i;
  return npos;
}

std::size_t clamp_index(std::uint64_t index, std::size_t count) {
  return index < count ? static_cast<std::size_t>(index) : count;
}

// Takes child `i` out of `parent` into `stash` (later children move up).
void take_child(Scene* scene, Node& parent, std::size_t i, std::vector<Node>& stash) {
  detail::IndexHooks::leaving(scene, parent.children[i]);
  stash.push_back(std::move(parent.children[i]));
  parent.children.erase(parent.children.begin() + static_cast<std::ptrdiff_t>(i));
}

// Puts the stashed node back as child `index` of `parent` (clamped).
void put_child(Scene* scene, Node& parent, std::uint64_t index, std::vector<Node>& stash) {
  if (stash.empty()) return;
  const std::size_t at = clamp_index(index, parent.children.size());
  parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(at), std::move(stash.front()));
  stash.clear();
  detail::IndexHooks::entered(scene, parent, at);
}

struct Position {
  std::uint64_t parent = 0;
  std::uint64_t index = 0;
};

// The move step shared by moveNode, redo and undo: takes node `nid` from
// `from` and inserts it at `to` (index clamped). The destination is checked
// before anything is taken out, so a node is never lost: when the destination
// parent is missing, or is the node itself or lies inside it, the node stays.
void move_step(Node& root, std::uint64_t nid, const Position& from, const Position& to) {
  Scene* scene = detail::scene_in_scope(root);
  Node* src = detail::lookup_node(root, from.parent);
  if (!src) return;
  const std::size_t i = locate_child(*src, from.index, nid);
  if (i == npos) return;
  // Into itself?
  if (scene ? detail::IndexHooks::within(*scene, to.parent, nid) : find_node(src->children[i], to.parent) != nullptr)
    return;
  Node* dst = detail::lookup_node(root, to.parent);
  if (!dst) return;

  // Taking the child out shifts its later siblings down by one; if the
  // destination is one of them, follow it to its new slot.
  std::size_t dst_sibling = npos;
  if (!src->children.empty() && dst >= src->children.data() && dst < src->children.data() + src->children.size())
    dst_sibling = static_cast<std::size_t>(dst - src->children.data());

  Node moving = std::move(src->children[i]);
  src->children.erase(src->children.begin() + static_cast<std::ptrdiff_t>(i));
  if (dst_sibling != npos) dst = &src->children[dst_sibling > i ? dst_sibling - 1 : dst_sibling];

  const std::size_t at = clamp_index(to.index, dst->children.size());
  dst->children.insert(dst->children.begin() + static_cast<std::ptrdiff_t>(at), std::move(moving));
  detail::IndexHooks::moved(scene, *dst, at);
}

// ===========================================================================
// Change records
// ===========================================================================

class SetAttrChange final : public Change {
 public:
  SetAttrChange(std::uint64_t nid, std::string_view name, AttrState other, std::int32_t index)
      : nid_(nid), name_(name), other_(std::move(other)), index_(index) {}
  // Holding a copy of `other`, made in place.
  SetAttrChange(std::uint64_t nid, std::string_view name, const Attr& other, std::int32_t index)
      : nid_(nid), name_(name), other_(std::in_place, other), index_(index) {}

  // Made only in the room of its change set (ChangeSet::allocate_record),
  // which frees it with the set.
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}
  static void operator delete(void*) noexcept {}

  // The record holds the state the node does not: the state before the edit
  // while the edit is applied, the state after it once undone. Undo and
  // redo both trade it with the node's, so neither copies an attribute.
  void redo(Node& root) override { flip(root); }
  void undo(Node& root) override { flip(root); }
  void flip(Node& root) {
    if (Node* n = detail::lookup_node(root, nid_)) swap_state(detail::scene_in_scope(root), *n, name_, other_, index_);
  }
  void collectTouched(TouchedIds& out) const override { out.insert(nid_); }
  int kind() const override { return change_kind_set_attr; }

  std::uint64_t nid_;
  SmallString name_;  // local name
  AttrState other_;
  std::int32_t index_;
  // The node's previous attribute record in the open transaction (see
  // Transaction::attr_records_); not used once committed.
  Change* older_ = nullptr;
};

class SetOrderedAttrsChange final : public Change {
 public:
  SetOrderedAttrsChange(std::uint64_t nid, std::vector<Attr> before, std::vector<Attr> after)
      : nid_(nid), before_(std::move(before)), after_(std::move(after)) {}

  void redo(Node& root) override { put(root, after_); }
  void undo(Node& root) override { put(root, before_); }
  static void put_attrs(Scene* scene, Node& n, const std::vector<Attr>& attrs) {
    detail::IndexHooks::forget_names(scene, n);
    n.attrs = attrs;
    detail::IndexHooks::learn_names(scene, n);
  }
  void put(Node& root, const std::vector<Attr>& attrs) {
    if (Node* n = detail::lookup_node(root, nid_)) put_attrs(detail::scene_in_scope(root), *n, attrs);
  }
  void collectTouched(TouchedIds& out) const override { out.insert(nid_); }
  int kind() const override { return change_kind_set_ordered_attrs; }

  std::uint64_t nid_;
  std::vector<Attr> before_;
  std::vector<Attr> after_;
};

class InsertNodeChange final : public Change {
 public:
  InsertNodeChange(std::uint64_t parent, std::uint64_t index, std::uint64_t nid, Node node)
      : parent_(parent), index_(index), nid_(nid) {
    stash_.push_back(std::move(node));
  }

  void redo(Node& root) override {
    if (stash_.empty()) return;
    if (Node* p = detail::lookup_node(root, parent_)) put_child(detail::scene_in_scope(root), *p, index_, stash_);
  }
  void undo(Node& root) override {
    if (!stash_.empty()) return;
    Node* p = detail::lookup_node(root, parent_);
    if (!p) return;
    const std::size_t i = locate_child(*p, index_, nid_);
    if (i != npos) take_child(detail::scene_in_scope(root), *p, i, stash_);
  }
  void collectTouched(TouchedIds& out) const override {
    out.insert(parent_);
    out.insert(nid_);
  }
  int kind() const override { return change_kind_insert_node; }

  std::uint64_t parent_;
  std::uint64_t index_;
  std::uint64_t nid_;
  std::vector<Node> stash_;  // holds the node while it is out of the tree
};

class RemoveNodeChange final : public Change {
 public:
  RemoveNodeChange(std::uint64_t parent, std::uint64_t index, std::uint64_t nid)
      : parent_(parent), index_(index), nid_(nid) {}

  void redo(Node& root) override {
    if (!stash_.empty()) return;
    Node* p = detail::lookup_node(root, parent_);
    if (!p) return;
    const std::size_t i = locate_child(*p, index_, nid_);
    if (i != npos) take_child(detail::scene_in_scope(root), *p, i, stash_);
  }
  void undo(Node& root) override {
    if (stash_.empty()) return;
    if (Node* p = detail::lookup_node(root, parent_)) put_child(detail::scene_in_scope(root), *p, index_, stash_);
  }
  void collectTouched(TouchedIds& out) const override {
    out.insert(parent_);
    out.insert(nid_);
  }
  int kind() const override { return change_kind_remove_node; }

  std::uint64_t parent_;
  std::uint64_t index_;
  std::uint64_t nid_;
  std::vector<Node> stash_;  // holds the node while it is out of the tree
};

class ReorderNodeChange final : public Change {
 public:
  ReorderNodeChange(std::uint64_t nid, Position from, Position to) : nid_(nid), from_(from), to_(to) {}

  void redo(Node& root) override { move_step(root, nid_, from_, to_); }
  void undo(Node& root) override { move_step(root, nid_, to_, from_); }
  void collectTouched(TouchedIds& out) const override {
    out.insert(nid_);
    out.insert(from_.parent);
    out.insert(to_.parent);
  }
  int kind() const override { return change_kind_reorder_node; }

  std::uint64_t nid_;
  Position from_;
  Position to_;
};


// ---------------------------------------------------------------------------
// Batch records: many nodes taken out of (or put into) each child list in one
// pass over that list, so that N removals or moves cost O(N) and not one list
// shift each.

// Ends a child list at `kept` after a batch took nodes out of it. When most
// of a long list went, its room is given back: the slots the taken nodes
// filled would stay in memory for as long as the list lives (all loose
// objects of a large drawing moved into a layer left the root list holding
// twice what it needs).
void close_up_child_list(std::vector<Node>& kids, std::size_t kept) {
  kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(kept), kids.end());
  if (kids.capacity() >= 1024 && kids.size() <= kids.capacity() / 2) kids.shrink_to_fit();
}

// Gives the memory of the room of slots [from, to) of a child list, past its
// last node, back to the system, keeping the room itself: nodes that left
// the list were written there, so those pages would otherwise stay resident
// for as long as the list lives. Only whole pages inside the range are
// released; room is never read before a node is built in it, and released
// pages come back (zero-filled) when one is.
void release_room(std::vector<Node>& kids, std::size_t from, std::size_t to) noexcept {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  if (page == 0 || (page & (page - 1)) != 0 || from < kids.size() || to > kids.capacity()) return;
  const auto lo = (reinterpret_cast<std::uintptr_t>(kids.data() + from) + page - 1) & ~(page - 1);
  const auto hi = reinterpret_cast<std::uintptr_t>(kids.data() + to) & ~(page - 1);
  if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_DONTNEED);
}

// A set of node ids: a bitmap over the ids a scene has handed out (dense
// from 1), a hash set for any beyond them (trees built by hand). A batch of a
// hundred thousand nodes then costs a few kilobytes, not an allocation each.
class NidSet {
 public:
  explicit NidSet(const Scene& scene)
      : bits_(static_cast<std::size_t>(std::min<std::uint64_t>(scene.nextNid(), std::uint64_t{1} << 26))) {}
  bool insert(std::uint64_t nid) {
    if (nid < bits_.size()) {
      if (bits_[nid]) return false;
      bits_[nid] = true;
      return true;
    }
    return far_.insert(nid).second;
  }
  std::size_t count(std::uint64_t nid) const { return nid < bits_.size() ? (bits_[nid] ? 1 : 0) : far_.count(nid); }

 private:
  std::vector<bool> bits_;
  std::unordered_set<std::uint64_t> far_;
};

// Takes the children of `parent` whose ids are in `wanted` out of the list in
// one pass, keeping the order of the rest; `out(value_in_wanted, node)`
// receives each one taken. With a scene, the taken subtrees leave its
// indexes (a move passes none: its nodes stay in the tree).
template <class Out>
void take_children(Scene* leaving, Node& parent, const std::unordered_map<std::uint64_t, std::size_t>& wanted,
                   Out&& out) {
  auto& kids = parent.children;
  std::size_t w = 0;
  for (std::size_t r = 0; r < kids.size(); ++r) {
    auto it = kids[r].nid != 0 ? wanted.find(kids[r].nid) : wanted.end();
    if (it != wanted.end()) {
      detail::IndexHooks::leaving(leaving, kids[r]);
      out(it->second, std::move(kids[r]));
      continue;
    }
    if (w != r) kids[w] = std::move(kids[r]);
    ++w;
  }
  close_up_child_list(kids, w);
}

// Puts nodes back into `parent` at the given positions (ascending; counted in
// the list as it will be afterwards), in one pass. Positions past the end
// append. Restored subtrees enter the scene's indexes (`returning`), or only
// their top nodes' places change (a move undone).
void merge_children(Scene* scene, Node& parent, std::vector<std::pair<std::size_t, Node*>>& items, bool returning) {
  auto& kids = parent.children;
  std::vector<Node> merged;
  merged.reserve(kids.size() + items.size());
  std::vector<std::size_t> placed;
  placed.reserve(items.size());
  std::size_t r = 0;
  for (auto& [at, node] : items) {
    while (merged.size() < at && r < kids.size()) merged.push_back(std::move(kids[r++]));
    placed.push_back(merged.size());
    merged.push_back(std::move(*node));
  }
  while (r < kids.size()) merged.push_back(std::move(kids[r++]));
  kids = std::move(merged);
  for (const std::size_t at : placed) {
    if (returning) {
      detail::IndexHooks::entered(scene, parent, at);
    } else {
      detail::IndexHooks::moved(scene, parent, at);
    }
  }
}

class RemoveNodesChange final : public Change {
 public:
  struct Group {
    std::uint64_t parent = 0;
    std::vector<std::pair<std::size_t, std::uint64_t>> items;  // original index and id, ascending
    std::vector<Node> stash;                                    // the removed nodes, same order
  };

  explicit RemoveNodesChange(std::vector<Group> groups) : groups_(std::move(groups)) {}

  void redo(Node& root) override {
    Scene* scene = detail::scene_in_scope(root);
    for (Group& g : groups_) {
      if (!g.stash.empty()) continue;
      Node* p = detail::lookup_node(root, g.parent);
      if (!p) continue;
      std::unordered_map<std::uint64_t, std::size_t> wanted;
      for (std::size_t i = 0; i < g.items.size(); ++i) wanted.emplace(g.items[i].second, i);
      std::vector<Node> taken(g.items.size());
      std::vector<bool> got(g.items.size(), false);
      take_children(scene, *p, wanted, [&](std::size_t i, Node&& n) {
        taken[i] = std::move(n);
        got[i] = true;
      });
      // A node that vanished meanwhile is left out of the record.
      std::vector<std::pair<std::size_t, std::uint64_t>> kept;
      for (std::size_t i = 0; i < taken.size(); ++i) {
        if (!got[i]) continue;
        kept.push_back(g.items[i]);
        g.stash.push_back(std::move(taken[i]));
      }
      g.items = std::move(kept);
    }
  }

  void undo(Node& root) override {
    Scene* scene = detail::scene_in_scope(root);
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) {
      Group& g = *it;
      if (g.stash.empty()) continue;
      Node* p = detail::lookup_node(root, g.parent);
      if (!p) continue;
      std::vector<std::pair<std::size_t, Node*>> items;
      items.reserve(g.stash.size());
      for (std::size_t i = 0; i < g.stash.size(); ++i) items.emplace_back(g.items[i].first, &g.stash[i]);
      merge_children(scene, *p, items, true);
      g.stash.clear();
    }
  }

  void collectTouched(TouchedIds& out) const override {
    for (const Group& g : groups_) {
      out.insert(g.parent);
      for (const auto& item : g.items) out.insert(item.second);
    }
  }
  int kind() const override { return change_kind_remove_nodes; }

  // Whether a removed subtree (while out of the tree) holds a linked text.
  bool stash_links_texts() const;

  std::vector<Group> groups_;
};

class MoveNodesChange final : public Change {
 public:
  struct Item {
    std::uint64_t nid = 0;
    std::uint64_t parent = 0;  // where it was
    std::size_t index = 0;
  };

  MoveNodesChange(std::vector<Item> items, std::uint64_t to_parent, std::size_t to_index)
      : items_(std::move(items)), to_parent_(to_parent), to_index_(to_index) {}

  // Takes every node out of its list (one pass per source list), then puts
  // them side by side at the destination (one insertion).
  void redo(Node& root) override {
    Scene* scene = detail::scene_in_scope(root);
    // The taken nodes are gathered in one list with room for the
    // destination's own children too: when the batch is the larger part,
    // those join it and the list becomes the destination's, so a large move
    // (all loose objects into a new layer) holds its nodes once, not in a
    // second and third list.
    std::vector<Node> taken;
    std::vector<bool> got(items_.size(), false);
    // A destination inside a node would lose it: that node stays. Judged
    // before anything moves.
    std::vector<bool> allowed(items_.size(), true);
    if (scene)
      for (std::size_t i = 0; i < items_.size(); ++i)
        allowed[i] = !detail::IndexHooks::within(*scene, to_parent_, items_[i].nid);
    // One source list (the usual large move) is tried first without
    // sorting the items by parent.
    const bool one_parent = std::all_of(items_.begin(), items_.end(),
                                        [&](const Item& it) { return it.parent == items_.front().parent; });
    std::vector<std::pair<std::uint64_t, std::vector<std::size_t>>> groups;
    if (one_parent && !items_.empty() && take_most_of_list(root, items_.front().parent, allowed, taken)) {
      got.assign(items_.size(), true);
    } else {
      groups = by_parent();
      std::size_t dst_room = 0;
      if (const Node* d = detail::lookup_node(root, to_parent_)) dst_room = d->children.size();
      taken.reserve(items_.size() + dst_room);
      taken.resize(items_.size());
    }
    for (auto& [parent, members] : groups) {
      Node* p = detail::lookup_node(root, parent);
      if (!p) continue;
      auto put = [&](std::size_t i, Node&& n) {
        taken[i] = std::move(n);
        got[i] = true;
      };
      if (take_at_recorded_places(*p, members, allowed, put)) continue;
      std::unordered_map<std::uint64_t, std::size_t> wanted;
      for (const std::size_t i : members)
        if (allowed[i] && items_[i].nid != to_parent_) wanted.emplace(items_[i].nid, i);
      take_children(nullptr, *p, wanted, put);
    }
    Node* dst = detail::lookup_node(root, to_parent_);
    // The batch: the taken nodes in item order, closed up in place.
    moved_.assign(items_.size(), false);
    std::size_t count = 0;
    for (std::size_t i = 0; i < taken.size(); ++i) {
      if (!got[i]) continue;
      if (count != i) taken[count] = std::move(taken[i]);
      ++count;
      moved_[i] = true;
    }
    taken.erase(taken.begin() + static_cast<std::ptrdiff_t>(count), taken.end());
    if (!dst) {
      // Cannot happen for a destination checked above; put everything back
      // rather than lose it.
      restore(root, scene, taken);
      return;
    }
    auto& kids = dst->children;
    placed_at_ = clamp_index(to_index_, kids.size());
    const auto at = static_cast<std::ptrdiff_t>(placed_at_);
    if (count >= kids.size() && taken.capacity() >= count + kids.size()) {
      // The destination's children join the batch around it (the room was
      // reserved, so nothing is reallocated), and the batch's list replaces
      // the destination's.
      taken.insert(taken.end(), std::make_move_iterator(kids.begin() + at), std::make_move_iterator(kids.end()));
      taken.insert(taken.begin(), std::make_move_iterator(kids.begin()), std::make_move_iterator(kids.begin() + at));
      kids.swap(taken);
    } else {
      kids.insert(kids.begin() + at, std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    }
    for (std::size_t k = 0; k < count; ++k) detail::IndexHooks::moved(scene, *dst, placed_at_ + k);
  }

  void undo(Node& root) override {
    Scene* scene = detail::scene_in_scope(root);
    Node* dst = detail::lookup_node(root, to_parent_);
    if (!dst) return;
    std::unordered_map<std::uint64_t, std::size_t> wanted;
    std::size_t count = 0;
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (moved_[i]) {
        wanted.emplace(items_[i].nid, count++);
      }
    std::vector<Node> batch(count);
    std::vector<bool> got(count, false);
    auto& kids = dst->children;
    bool in_place = placed_at_ + count <= kids.size();
    for (std::size_t k = 0; in_place && k < count; ++k) {
      auto it = wanted.find(kids[placed_at_ + k].nid);
      in_place = it != wanted.end() && it->second == k;
    }
    if (in_place) {
      // The usual case: the moved nodes still sit side by side where they went.
      for (std::size_t k = 0; k < count; ++k) {
        batch[k] = std::move(kids[placed_at_ + k]);
        got[k] = true;
      }
      kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(placed_at_),
                 kids.begin() + static_cast<std::ptrdiff_t>(placed_at_ + count));
    } else {
      take_children(nullptr, *dst, wanted, [&](std::size_t k, Node&& n) {
        batch[k] = std::move(n);
        got[k] = true;
      });
    }
    // The nodes found, closed up in place, with their items.
    std::vector<std::size_t> which;
    std::size_t k = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (!moved_[i]) continue;
      if (got[k]) {
        if (kept != k) batch[kept] = std::move(batch[k]);
        ++kept;
        which.push_back(i);
      }
      ++k;
    }
    batch.erase(batch.begin() + static_cast<std::ptrdiff_t>(kept), batch.end());
    put_back(root, scene, batch, which);
  }

  void collectTouched(TouchedIds& out) const override {
    out.insert(to_parent_);
    for (const Item& item : items_) {
      out.insert(item.nid);
      out.insert(item.parent);
    }
  }
  int kind() const override { return change_kind_move_nodes; }

 private:
  // A batch that is much of one long list (every loose object of a large
  // drawing going into a new layer) splits that list into two of exact
  // size, the batch in item order and the nodes that stay, without holding
  // any node twice on the way (see below). Only when every item sits where
  // it was recorded and may move; false (nothing done) otherwise.
  bool take_most_of_list(Node& root, std::uint64_t parent, const std::vector<bool>& allowed,
                         std::vector<Node>& taken) {
    Node* p = detail::lookup_node(root, parent);
    if (!p) return false;
    auto& kids = p->children;
    const std::size_t n = items_.size();
    // Worth it when fewer stay than go, or when so few stay that the list
    // would give its room back after a take anyway (see close_up_child_list).
    if (kids.size() < 1024 || n > kids.size()) return false;
    const std::size_t staying = kids.size() - n;
    if (staying > n && staying > kids.capacity() / 2) return false;
    bool in_order = true;  // items in ascending places, as a selection in document order lists them
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t place = items_[i].index;
      if (!allowed[i] || items_[i].nid == to_parent_ || place >= kids.size() || kids[place].nid != items_[i].nid)
        return false;
      if (i > 0 && place <= items_[i - 1].index) in_order = false;
    }
    // (place, item), sorted by place; spared when the items are in order.
    std::vector<std::pair<std::size_t, std::size_t>> at;
    if (!in_order) {
      at.reserve(n);
      for (std::size_t i = 0; i < n; ++i) at.emplace_back(items_[i].index, i);
      std::sort(at.begin(), at.end());
      for (std::size_t k = 1; k < n; ++k)
        if (at[k].first == at[k - 1].first) return false;  // an item listed twice
    }
    auto place_of = [&](std::size_t k) { return in_order ? items_[k].index : at[k].first; };
    auto item_at = [&](std::size_t k) { return in_order ? k : at[k].second; };
    // The list is emptied from its end, each node going to the batch or to
    // the list of those that stay, and the pages behind its shrinking end go
    // back to the system as it goes: the nodes are never held twice, and
    // the long list's storage goes in the end. The batch has room for the
    // destination's own children too (see redo).
    std::size_t dst_room = 0;
    if (const Node* d = detail::lookup_node(root, to_parent_)) dst_room = d->children.size();
    std::vector<Node> rest;
    rest.reserve(kids.size() - n);
    std::vector<Node> batch;
    batch.reserve(n + dst_room);
    std::vector<std::size_t> item_of;  // the item each batch slot holds, when not in order
    if (!in_order) item_of.reserve(n);
    constexpr std::size_t kStep = (std::size_t{1} << 20) / sizeof(Node);
    std::size_t released_to = kids.size();
    for (std::size_t k = n; !kids.empty();) {
      if (k > 0 && place_of(k - 1) == kids.size() - 1) {
        batch.push_back(std::move(kids.back()));
        --k;
        if (!in_order) item_of.push_back(item_at(k));
      } else {
        rest.push_back(std::move(kids.back()));
      }
      kids.pop_back();
      if (released_to - kids.size() >= kStep) {
        release_room(kids, kids.size(), released_to);
        released_to = kids.size();
      }
    }
    std::vector<Node>().swap(kids);
    std::reverse(batch.begin(), batch.end());
    std::reverse(item_of.begin(), item_of.end());
    std::reverse(rest.begin(), rest.end());
    // Into item order by following the permutation's cycles.
    for (std::size_t j = 0; j < item_of.size(); ++j) {
      while (item_of[j] != j) {
        const std::size_t to = item_of[j];
        std::swap(batch[j], batch[to]);
        std::swap(item_of[j], item_of[to]);
      }
    }
    taken.swap(batch);
    kids.swap(rest);
    return true;
  }

  // The usual case of a redo: every member still sits at the place it was
  // recorded at, so the list is closed up in one pass by position, with no
  // map of the members. False (nothing taken) when any has moved.
  template <class Put>
  bool take_at_recorded_places(Node& parent, const std::vector<std::size_t>& members,
                               const std::vector<bool>& allowed, Put&& put) {
    auto& kids = parent.children;
    std::vector<std::pair<std::size_t, std::size_t>> at;  // (place, item)
    at.reserve(members.size());
    for (const std::size_t i : members) {
      if (!allowed[i] || items_[i].nid == to_parent_) continue;
      const std::size_t place = items_[i].index;
      if (place >= kids.size() || kids[place].nid != items_[i].nid) return false;
      at.emplace_back(place, i);
    }
    if (!std::is_sorted(at.begin(), at.end())) std::sort(at.begin(), at.end());
    std::size_t w = 0;
    std::size_t k = 0;
    for (std::size_t r = 0; r < kids.size(); ++r) {
      if (k < at.size() && at[k].first == r) {
        put(at[k++].second, std::move(kids[r]));
        continue;
      }
      if (w != r) kids[w] = std::move(kids[r]);
      ++w;
    }
    close_up_child_list(kids, w);
    return true;
  }

  // Item positions per source list, in first-seen order of the lists.
  std::vector<std::pair<std::uint64_t, std::vector<std::size_t>>> by_parent() const {
    std::vector<std::pair<std::uint64_t, std::vector<std::size_t>>> out;
    std::unordered_map<std::uint64_t, std::size_t> slot;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      auto [it, fresh] = slot.try_emplace(items_[i].parent, out.size());
      if (fresh) out.emplace_back(items_[i].parent, std::vector<std::size_t>{});
      out[it->second].second.push_back(i);
    }
    return out;
  }

  // Puts nodes (items `which`, same order) back at their old places, one
  // merge per source list in ascending old index.
  void put_back(Node& root, Scene* scene, std::vector<Node>& nodes, const std::vector<std::size_t>& which) {
    std::unordered_map<std::uint64_t, std::vector<std::pair<std::size_t, Node*>>> lists;
    std::vector<std::uint64_t> order;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const Item& item = items_[which[k]];
      auto [it, fresh] = lists.try_emplace(item.parent);
      if (fresh) order.push_back(item.parent);
      it->second.emplace_back(item.index, &nodes[k]);
    }
    for (const std::uint64_t parent : order) {
      auto& list = lists[parent];
      std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      Node* p = detail::lookup_node(root, parent);
      if (!p) continue;  // cannot happen: the lists were there when the nodes left
      merge_children(scene, *p, list, false);
    }
  }

  void restore(Node& root, Scene* scene, std::vector<Node>& batch) {
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (moved_[i]) which.push_back(i);
    put_back(root, scene, batch, which);
    moved_.assign(items_.size(), false);
  }

  std::vector<Item> items_;  // in the order they end up at the destination
  std::uint64_t to_parent_;
  std::size_t to_index_;
  std::vector<bool> moved_;  // which items the last redo moved
  std::size_t placed_at_ = 0;
};

bool RemoveNodesChange::stash_links_texts() const {
  for (const Group& g : groups_)
    if (subtree_links_texts_any(g.stash)) return true;
  return false;
}

// Parent and child index of node `nid` (never the root itself), through the
// scene's index.
bool locate(Scene& scene, std::uint64_t nid, Node*& parent, std::size_t& index) {
  if (nid == scene.root().nid) return false;
  const Node* node = scene.findNode(nid);
  if (!node) return false;
  parent = scene.findParent(nid);
  if (!parent) return false;
  index = static_cast<std::size_t>(node - parent->children.data());
  return true;
}

}  // namespace

namespace {

// Whether a stashed subtree (about to enter the tree) holds a linked text.
bool subtree_links_texts(const std::vector<Node>& stash) { return subtree_links_texts_any(stash); }

bool subtree_links_texts_any(const std::vector<Node>& stash) {
  for (const Node& top : stash) {
    const bool found = search_preorder(top, [](const Node& n, const Node*) {
      return n.is_element() && n.tag == ElementKind::text && find_attr(n, "data-norv-area") ? Visit::stop
                                                                                              : Visit::descend;
    });
    if (found) return true;
  }
  return false;
}

}  // namespace

// Judged before the change is applied: a node entering the tree is still in
// its record's stash then.
bool detail::may_link_texts(const Change& change) {
  switch (change.kind()) {
    case change_kind_set_attr:
      return static_cast<const SetAttrChange&>(change).name_ == "data-norv-area";
    case change_kind_set_ordered_attrs:
      return true;
    case change_kind_insert_node:
      return subtree_links_texts(static_cast<const InsertNodeChange&>(change).stash_);
    case change_kind_remove_node:
      return subtree_links_texts(static_cast<const RemoveNodeChange&>(change).stash_);
    case change_kind_remove_nodes:
      return static_cast<const RemoveNodesChange&>(change).stash_links_texts();
    case change_kind_change_set:
      for (const auto& c : static_cast<const ChangeSet&>(change).changes_)
        if (may_link_texts(*c)) return true;
      return false;
    default:
      return false;
  }
}

// ===========================================================================
// Transaction
// ===========================================================================

Transaction::Transaction(Scene& scene, std::string label, bool scratch)
    : scene_(&scene), pending_(std::move(label)), scratch_(scratch), open_(true), sel_before_(scene.selection_) {
  scene.in_tx_ = true;
  scene.claimThread();
  pending_.sel_before_ = scene.selection_;
  pending_.sel_after_ = scene.selection_;
}

Transaction::Transaction(Transaction&& other) noexcept
    : scene_(other.scene_),
      pending_(std::move(other.pending_)),
      scratch_(other.scratch_),
      open_(other.open_),
      sel_before_(std::move(other.sel_before_)),
      attr_records_(std::move(other.attr_records_)) {
  other.scene_ = nullptr;
  other.open_ = false;
  other.attr_records_.clear();
}

Transaction& Transaction::operator=(Transaction&& other) noexcept {
  if (this != &other) {
    if (open_) rollback();
    scene_ = other.scene_;
    pending_ = std::move(other.pending_);
    scratch_ = other.scratch_;
    open_ = other.open_;
    sel_before_ = std::move(other.sel_before_);
    attr_records_ = std::move(other.attr_records_);
    other.scene_ = nullptr;
    other.open_ = false;
    other.attr_records_.clear();
  }
  return *this;
}

// Leaving a transaction open would keep its edits in the tree with no undo
// step and no notification; rolling back keeps tree, history and observers
// consistent.
Transaction::~Transaction() {
  if (open_) rollback();
}

void Transaction::end() {
  open_ = false;
  attr_records_.clear();
  if (scene_) scene_->in_tx_ = false;
}

namespace detail {

Change*& AttrRecordIndex::at(std::uint64_t nid) {
  if ((used_ + 1) * 2 > slots_.size()) grow();
  std::size_t i = home(nid);
  while (slots_[i].nid != 0 && slots_[i].nid != nid) i = (i + 1) & (slots_.size() - 1);
  if (slots_[i].nid == 0) {
    slots_[i].nid = nid;
    ++used_;
  }
  return slots_[i].head;
}

void AttrRecordIndex::grow() { rehash(std::max<std::size_t>(16, slots_.size() * 2)); }

void AttrRecordIndex::reserve(std::size_t more) {
  std::size_t slots = std::max<std::size_t>(16, slots_.size());
  while (slots < (used_ + more) * 2) slots *= 2;
  if (slots != slots_.size()) rehash(slots);
}

void AttrRecordIndex::rehash(std::size_t slots) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slots, Slot{});
  for (const Slot& s : old) {
    if (s.nid == 0) continue;
    std::size_t i = home(s.nid);
    while (slots_[i].nid != 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = s;
  }
}

}  // namespace detail

void Transaction::setAttr(std::uint64_t nid, std::string_view name, std::optional<std::string_view> value) {
  if (!open_) return;
  set_attr_of(scene_->findNode(nid), name, value);
}

void Transaction::setAttr(Node& node, std::string_view name, std::optional<std::string_view> value) {
  if (!open_) return;
  set_attr_of(&node, name, value);
}

void Transaction::reserveAttrEdits(std::size_t nodes) {
  if (!open_) return;
  attr_records_.reserve(nodes);
  pending_.changes_.reserve(pending_.changes_.size() + 2 * nodes);
}

void Transaction::setAttr(Node& node, std::size_t index, std::string_view value) {
  if (!open_) return;
  if (index >= node.attrs.size()) return;
  Attr& a = node.attrs[index];
  const std::string_view name = a.name;
  const std::string_view local = local_name(name);
  // The common edit of a move: a value of an attribute that is not a name
  // the scene indexes, first edited in this transaction. The node's state is
  // copied into the record once and the value changed in place.
  if (same_text(local, node_key_attr) || same_text(local, "id") || same_text(local, "data-norv-area") ||
      (name.size() >= 3 && name[0] == 's' && name[1] == 'e' && name[2] == ':')) {
    set_attr_of(&node, std::string(name), value);
    return;
  }
  if (a.has_value && same_text(a.value, value)) return;
  Change*& head = attr_records_.at(node.nid);
  for (Change* c = head; c != nullptr; c = static_cast<SetAttrChange*>(c)->older_) {
    if (same_text(static_cast<SetAttrChange*>(c)->name_, local)) {
      set_attr_of(&node, std::string(name), value);
      return;
    }
  }
  void* room = pending_.allocate_record(sizeof(SetAttrChange), alignof(SetAttrChange));
  auto* rec = new (room) SetAttrChange(
      node.nid, local, static_cast<const Attr&>(a),
      static_cast<std::int32_t>(std::min<std::size_t>(index, std::numeric_limits<std::int32_t>::max())));
  pending_.changes_.push_back(std::unique_ptr<Change>(rec));
  rec->older_ = head;
  head = rec;
  // `value` may view the old value: it is taken before that goes (assign
  // copes with a view of the string itself).
  a.value.assign(value);
  a.has_value = true;
  a.dirty = true;
}

void Transaction::set_attr_of(Node* node, std::string_view name_in, std::optional<std::string_view> value) {
  if (!node) return;
  Node& root = scene_->root();
  const std::uint64_t nid = node->nid;
  // Callers often pass a view of the very attribute being replaced or
  // removed; own the name before the attribute list changes.
  const std::string name(name_in);
  const std::string_view local = local_name(name);

  // Attributes with the "se:" prefix need the editor namespace declared on the
  // svg element; the declaration is recorded first so undo removes it last.
  if (value && name.compare(0, 3, "se:") == 0) {
    Node* svg = nullptr;
    for (Node& c : root.children) {
      if (c.is_element() && c.tag == ElementKind::svg) {
        svg = &c;
        break;
      }
    }
    if (svg) {
      bool declared = false;
      for (const Attr& a : svg->attrs) declared = declared || a.name == "xmlns:se";
      if (!declared) {
        const std::uint64_t svg_nid = svg->nid;
        setAttr(svg_nid, "xmlns:se", editor_namespace_uri);
        node = scene_->findNode(nid);  // attribute edits move no nodes, but stay safe
        if (!node) return;
      }
    }
  }

  // Current state and its position (the end when absent).
  const std::ptrdiff_t found = attr_index(*node, local);
  if (value && found >= 0) {
    // Setting the value the attribute has is no edit, recorded or not (a
    // record of it already shows in the node): moves set every size they
    // touch in number form, which mostly changes nothing.
    const Attr& a = node->attrs[static_cast<std::size_t>(found)];
    if (a.has_value && a.value == *value) {
      if (local == "data-norv-area") scene_->setLinkedTextsAbsent(false);
      return;
    }
  }
  // Read in place: the node's own state goes into the record as it is.
  const Attr* current = found >= 0 ? &node->attrs[static_cast<std::size_t>(found)] : nullptr;
  std::int32_t position = static_cast<std::int32_t>(std::min<std::size_t>(node->attrs.size(), std::numeric_limits<std::int32_t>::max()));
  if (found >= 0) position = static_cast<std::int32_t>(found);

  // New state: an edited copy keeps the attribute's written name and quoting.
  AttrState next;
  if (value) {
    if (current) {
      next = *current;
    } else {
      next.emplace();
      next->set_lead(" ");
      next->name = name;
      next->quote = '"';
      for (const Attr& a : node->attrs) {
        if (a.quote == '"' || a.quote == '\'') {
          next->quote = a.quote;
          break;
        }
      }
      next->clear_raw();
    }
    next->value.assign(*value);
    next->has_value = true;
    next->dirty = true;
  }

  if (local == "data-norv-area") scene_->setLinkedTextsAbsent(false);

  // Coalesce with the earlier record of the same attribute in this
  // transaction (there is at most one: later edits fold into it).
  Change*& head = attr_records_.at(nid);
  for (Change** link = &head; *link != nullptr; link = &static_cast<SetAttrChange*>(*link)->older_) {
    auto* rec = static_cast<SetAttrChange*>(*link);
    if (rec->name_ != local) continue;
    // While the transaction is open the record holds the state at opening.
    if (same_state(rec->other_, next)) {
      // Back to the value at opening: no trace of the edit remains.
      swap_state(scene_, *node, local, rec->other_, rec->index_);
      auto& changes = pending_.changes_;
      auto pos = std::find_if(changes.rbegin(), changes.rend(), [&](const auto& c) { return c.get() == rec; });
      *link = rec->older_;
      if (pos != changes.rend()) changes.erase(std::next(pos).base());
    } else {
      swap_state(scene_, *node, local, next, rec->index_);
    }
    return;
  }

  if (same_state(current, next)) return;  // unchanged: keep the raw source text
  // The edited state goes into the node and the node's state into the record.
  swap_state(scene_, *node, local, next, position, found);
  void* room = pending_.allocate_record(sizeof(SetAttrChange), alignof(SetAttrChange));
  auto* rec = new (room) SetAttrChange(nid, local, std::move(next), position);
  std::unique_ptr<Change> owned(rec);
  pending_.changes_.push_back(std::move(owned));
  rec->older_ = head;
  head = rec;
}

void Transaction::setOrderedAttrs(std::uint64_t nid, std::vector<Attr> attrs) {
  if (!open_) return;
  Node* node = scene_->findNode(nid);
  if (!node) return;
  auto rec = std::make_unique<SetOrderedAttrsChange>(nid, node->attrs, std::move(attrs));
  SetOrderedAttrsChange::put_attrs(scene_, *node, rec->after_);
  pending_.changes_.push_back(std::move(rec));
  scene_->setLinkedTextsAbsent(false);
}

std::uint64_t Transaction::insertNode(std::uint64_t parent, std::uint64_t index, Node node) {
  if (!open_) return 0;
  Node* p = scene_->findNode(parent);
  if (!p) return 0;
  Scene& scene = *scene_;
  walk_preorder(node, [&](Node& n, std::size_t) {
    if (n.nid == 0) {
      n.nid = scene.takeNid();
    } else if (n.nid >= scene.next_nid_) {
      // A caller-supplied id must never be handed out again later.
      if (n.nid != std::numeric_limits<std::uint64_t>::max()) scene.next_nid_ = n.nid + 1;
    }
    return true;
  });
  const std::uint64_t nid = node.nid;
  const std::size_t at = clamp_index(index, p->children.size());
  auto rec = std::make_unique<InsertNodeChange>(parent, at, nid, std::move(node));
  if (subtree_links_texts(rec->stash_)) scene_->setLinkedTextsAbsent(false);
  put_child(scene_, *p, at, rec->stash_);
  pending_.changes_.push_back(std::move(rec));
  return nid;
}

void Transaction::removeNode(std::uint64_t nid) {
  if (!open_) return;
  Node* parent = nullptr;
  std::size_t index = 0;
  if (!locate(*scene_, nid, parent, index)) return;
  auto rec = std::make_unique<RemoveNodeChange>(parent->nid, index, nid);
  take_child(scene_, *parent, index, rec->stash_);
  pending_.changes_.push_back(std::move(rec));
}

void Transaction::moveNode(std::uint64_t nid, std::uint64_t new_parent, std::uint64_t index) {
  if (!open_) return;
  Node& root = scene_->root();
  Node* parent = nullptr;
  std::size_t from = 0;
  if (!locate(*scene_, nid, parent, from)) return;
  // A destination that is missing, or that is the node or lies inside it,
  // would lose the node: leave it where it is and record nothing.
  if (detail::IndexHooks::within(*scene_, new_parent, nid)) return;
  Node* dst = scene_->findNode(new_parent);
  if (!dst) return;
  std::size_t bound = dst->children.size();
  if (dst == parent) bound -= 1;  // counted after the node is taken out
  const std::size_t to = clamp_index(index, bound);
  auto rec = std::make_unique<ReorderNodeChange>(nid, Position{parent->nid, from}, Position{new_parent, to});
  {
    detail::LookupScope scope(*scene_);
    rec->redo(root);
  }
  pending_.changes_.push_back(std::move(rec));
}

void Transaction::removeNodes(const std::vector<std::uint64_t>& nids) {
  if (!open_) return;
  Scene& scene = *scene_;
  // Nodes in the tree, each once; a node inside another listed one goes
  // with it, as it would when removed one by one.
  NidSet listed(scene);
  std::vector<std::uint64_t> order;
  for (const std::uint64_t nid : nids)
    if (nid != scene.root().nid && scene.findNode(nid) && listed.insert(nid)) order.push_back(nid);
  std::vector<std::uint64_t> tops;
  for (const std::uint64_t nid : order)
    if (!detail::IndexHooks::has_ancestor_in(scene, nid, listed)) tops.push_back(nid);
  if (tops.empty()) return;
  if (tops.size() == 1) {
    removeNode(tops.front());
    return;
  }
  std::vector<RemoveNodesChange::Group> groups;
  std::unordered_map<std::uint64_t, std::size_t> slot;
  for (const std::uint64_t nid : tops) {
    Node* parent = nullptr;
    std::size_t index = 0;
    if (!locate(scene, nid, parent, index)) continue;
    auto [it, fresh] = slot.try_emplace(parent->nid, groups.size());
    if (fresh) groups.emplace_back().parent = parent->nid;
    groups[it->second].items.emplace_back(index, nid);
  }
  for (auto& g : groups) std::sort(g.items.begin(), g.items.end());
  auto rec = std::make_unique<RemoveNodesChange>(std::move(groups));
  {
    detail::LookupScope scope(scene);
    rec->redo(scene.root());
  }
  pending_.changes_.push_back(std::move(rec));
}

void Transaction::moveNodes(const std::vector<std::uint64_t>& nids, std::uint64_t new_parent, std::uint64_t index) {
  if (!open_) return;
  Scene& scene = *scene_;
  Node* dst = scene.findNode(new_parent);
  if (!dst) return;
  std::vector<MoveNodesChange::Item> items;
  std::size_t leaving_dst = 0;
  {
    // The lists that sort the request out are let go before the nodes move,
    // which for a large move is when memory is fullest.
    NidSet listed(scene);
    std::vector<std::uint64_t> order;
    for (const std::uint64_t nid : nids) {
      if (nid == scene.root().nid || !scene.findNode(nid) || !listed.insert(nid)) continue;
      if (detail::IndexHooks::within(scene, new_parent, nid)) continue;  // into itself: stays
      order.push_back(nid);
    }
    if (order.empty()) return;
    bool nested = false;
    for (const std::uint64_t nid : order) nested = nested || detail::IndexHooks::has_ancestor_in(scene, nid, listed);
    if (nested || order.size() == 1) {
      // A node listed together with one inside it: one by one, so the inner
      // one is taken out of the outer as the single moves would.
      std::uint64_t at = index;
      for (const std::uint64_t nid : order) {
        const std::size_t before = pending_.size();
        moveNode(nid, new_parent, at);
        if (pending_.size() != before && at != append_index) ++at;
      }
      return;
    }
    items.reserve(order.size());
    for (const std::uint64_t nid : order) {
      Node* parent = nullptr;
      std::size_t from = 0;
      if (!locate(scene, nid, parent, from)) continue;
      if (parent->nid == new_parent) ++leaving_dst;
      items.push_back({nid, parent->nid, from});
    }
  }
  dst = scene.findNode(new_parent);
  const std::size_t to = clamp_index(index, dst->children.size() - leaving_dst);
  auto rec = std::make_unique<MoveNodesChange>(std::move(items), new_parent, to);
  {
    detail::LookupScope scope(scene);
    rec->redo(scene.root());
  }
  pending_.changes_.push_back(std::move(rec));
}

void Transaction::setSelection(std::vector<std::uint64_t> selection) {
  if (!open_) return;
  pending_.sel_after_ = std::move(selection);
}

void Transaction::commit() {
  if (!open_) return;
  if (pending_.empty()) {
    end();
    return;
  }
  area_text_upkeep(*scene_, *this);
  if (!pending_.empty()) text_wrap_upkeep(*scene_, *this);
  end();
  detail::IndexHooks::check(*scene_);
  if (pending_.empty()) return;
  Scene& scene = *scene_;
  ChangeSet& step = scene.history_.push(std::move(pending_));
  pending_ = ChangeSet(step.label_);
  scene.selection_ = step.sel_after_;
  scene.notify(step, direction_commit);
}

void Transaction::commitWithLabel(std::string label) {
  if (!open_) return;
  pending_.label_ = std::move(label);
  commit();
}

void Transaction::commitWithoutUndo() {
  if (!open_) return;
  end();
  detail::IndexHooks::check(*scene_);
  if (pending_.empty()) return;
  scene_->selection_ = pending_.sel_after_;
  scene_->notify(pending_, direction_commit);
}

void Transaction::rollback() {
  if (!open_) return;
  end();
  if (detail::may_link_texts(pending_)) scene_->setLinkedTextsAbsent(false);
  {
    detail::LookupScope scope(*scene_);
    pending_.undo(scene_->root());
  }
  detail::IndexHooks::check(*scene_);
  scene_->selection_ = sel_before_;
  if (!pending_.empty()) scene_->notify(pending_, direction_undo);
}

}  // namespace svgscene
