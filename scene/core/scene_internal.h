#pragma once
// Internal plumbing between the scene, its transactions and the change
// records; not for use outside scene/core.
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

// Whether applying `change` (either way) might make a text carry
// data-norv-area, so the upkeep passes can no longer be skipped. Ask before
// applying the change.
bool may_link_texts(const Change& change);

}  // namespace svgscene::detail
