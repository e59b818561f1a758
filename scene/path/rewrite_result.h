#pragma once
#include <cstdint>
#include <vector>

namespace svgscene {

// Outcome of moving or resizing one node by rewriting geometry attributes.
// A group is never in `rewritten` (its children are); it lands in `fallback`
// only when none of its children was rewritten.
struct RewriteResult {
  std::vector<std::uint64_t> rewritten;  // elements whose geometry was rewritten, visiting order
  std::vector<std::uint64_t> fallback;   // nodes left to a transform, visiting order
};

}  // namespace svgscene
