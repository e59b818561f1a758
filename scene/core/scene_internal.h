#pragma once
// Internal plumbing between the scene, its transactions and the change
// records; not for use outside scene/core.
#include <cstddef>
#include <cstdint>

#include "scene/core/scene.h"

namespace svgscene::detail {

// While a scope is alive on this thread, change records applied to the
// scene's root look their nodes up through the scene's index instead of
// walking the tree.
class LookupScope {
 public:
  explicit LookupScope(Scene& scene);
  ~LookupScope();
  LookupScope(const LookupScope&) = delete;
  LookupScope& operator=(const LookupScope&) = delete;

 private:
  Scene* previous_;
};

// find_node(root, nid), through the index of the scene in scope when `root`
// is that scene's root.
Node* lookup_node(Node& root, std::uint64_t nid);
// The scene in scope when `root` is its root; nullptr otherwise.
Scene* scene_in_scope(const Node& root);

// What the edits tell the scene's indexes; every hook takes a null scene
// (an edit applied to a tree no scene owns) and does nothing then.
struct IndexHooks {
  // A subtree entered the tree as child `index` of `parent`.
  static void entered(Scene* s, const Node& parent, std::size_t index) {
    if (s) s->index_entered(parent, index);
  }
  // A subtree is about to leave the tree.
  static void leaving(Scene* s, const Node& top) {
    if (s) s->index_leaving(top);
  }
  // A node (with its subtree unchanged) now sits as child `index` of `parent`.
  static void moved(Scene* s, const Node& parent, std::size_t index) {
    if (s) s->index_moved(parent, index);
  }
  // Around a change of a node's key or id.
  static void forget_names(Scene* s, const Node& node) {
    if (s) s->index_forget_names(node);
  }
  static void learn_names(Scene* s, const Node& node) {
    if (s) s->index_learn_names(node);
  }
  static bool within(const Scene& s, std::uint64_t nid, std::uint64_t ancestor) { return s.is_within(nid, ancestor); }
  // Whether a proper ancestor of node `nid` (in the tree) is in `set`.
  template <class Set>
  static bool has_ancestor_in(const Scene& s, std::uint64_t nid, const Set& set) {
    if (s.lookup(nid) == nullptr) return false;
    // The lookup has just confirmed every place on the chain.
    for (std::uint64_t cur = nid; cur != s.doc_.root.nid;) {
      const std::optional<Scene::Place> p = s.places_.find(cur);
      if (!p) return false;
      cur = p->parent;
      if (cur != s.doc_.root.nid && set.count(cur) != 0) return true;
    }
    return false;
  }
  static void check(const Scene& s) { s.check_indexes(); }
};

// Whether applying `change` (either way) might make a text carry
// data-norv-area, so the upkeep passes can no longer be skipped. Ask before
// applying the change.
bool may_link_texts(const Change& change);

}  // namespace svgscene::detail
