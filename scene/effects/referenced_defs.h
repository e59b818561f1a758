#pragma once
// Definitions that markup refers to by id: when artwork leaves its document
// as markup (a brush or hatch definition made from the selection, a copy to
// the clipboard), the gradients, patterns, clip paths, markers, filters,
// symbols and other elements it references must travel with it.
#include <cstddef>
#include <string>
#include <string_view>

#include "scene/core/node.h"

namespace svgscene {

// The serialised definitions that `markup` references (url(#id) and
// attribute values starting with "#"), followed breadth first through the
// references they make in turn, each copied with its ids but without node
// keys, concatenated in the order found. A definition that would make the
// text longer than `limit` bytes is left out, together with whatever only it
// references. References to the document's `svg` or to a `defs` add nothing.
std::string collect_referenced_defs(const Node& root, std::string_view markup, std::size_t limit);

}  // namespace svgscene
