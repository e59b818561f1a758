#pragma once
// IdAllocator: hands out element ids that no element of a document uses yet
// ("svg_1", "svg_2", ... or "svg_<nonce>_1" when the root svg element has a
// nonce), filling the gaps of the document's own numbering first.
//
// An allocator is a snapshot: it knows the ids present when it was built and
// those it handed out itself, so each operation builds a fresh one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "scene/core/node.h"

namespace svgscene {

class Scene;

class IdAllocator {
 public:
  // Over a scene: the nonce of its root svg element and every non-empty id
  // of its whole tree (defs, hidden and locked layers and guides included).
  explicit IdAllocator(const Scene& scene);
  // Over a tree under `root` (the scene's root node or the svg element
  // itself).
  explicit IdAllocator(const Node& root);

  // The next unused id; it is recorded as used before it is returned.
  std::string next();

  const std::string& prefix() const { return prefix_; }
  // Whether next() will not hand out `id` (present in the document or handed
  // out already). Only ids of the form prefix + number can be handed out, so
  // only those are remembered.
  bool isUsed(std::string_view id) const;

 private:
  // The number of an id of the handed-out form: the prefix followed by a
  // decimal without sign or leading zero.
  std::optional<std::int64_t> number_of(std::string_view id) const;
  void note_ids_under(const Node& root);

  std::string prefix_;
  // The numbers of the ids of that form in use. A drawing of many elements
  // mostly names them its own way, and a set of every id would cost the
  // allocator more than the ids themselves.
  std::unordered_set<std::int64_t> used_;
  std::int64_t counter_ = 0;
};

// The first id of a temporary allocator over the scene.
std::string fresh_element_id(const Scene& scene);

// Adds the non-empty `id` (by local name) of every element of the subtree.
void collect_element_ids(const Node& root, std::unordered_set<std::string>& ids);

}  // namespace svgscene
