#pragma once
// IdAllocator: hands out element ids that no element of a tree uses yet
// ("svg_1", "svg_2", ... or "svg_<nonce>_1" when the svg element has a nonce).
#include <cstdint>
#include <string>
#include <unordered_set>

#include "scene/core/node.h"

namespace svgscene {

class IdAllocator {
 public:
  // Records every non-empty id in the tree under `root` (the scene's root
  // node or the svg element itself).
  explicit IdAllocator(const Node& root);

  // The next unused id; it is recorded as used before it is returned.
  std::string next();

  const std::string& prefix() const { return prefix_; }
  bool isUsed(const std::string& id) const { return used_.count(id) != 0; }

 private:
  std::string prefix_;
  std::unordered_set<std::string> used_;
  std::uint64_t counter_ = 0;
};

}  // namespace svgscene
