#pragma once
// Pruning SVG text to an allow-list of elements, without a tree: elements
// not on the list lose their start and end tags (their content stays), use
// elements that do not point into the document go, and links and url()
// references that point outside the document are removed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace svgexport {

struct PrunedSVG {
  std::string text;
  std::int32_t unsupported_removed = 0;     // elements off the allow-list whose tags were removed
  std::int32_t external_uses_removed = 0;   // use elements removed
  std::int32_t external_links_removed = 0;  // xlink:href and href attributes removed
  std::int32_t external_refs_removed = 0;   // url() reference attributes removed
  std::int32_t unclosed_skipped = 0;        // elements to remove that have no end tag
  std::vector<std::string> removed_elements;  // distinct names, sorted by byte value
  bool changed = false;
};

// Never fails; an empty text gives an empty result.
PrunedSVG prune_unsupported(std::string_view svg);

}  // namespace svgexport
