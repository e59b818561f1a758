#pragma once
// User-space gradients and patterns follow the elements that moved.
//
// A paint server whose units are "userSpaceOnUse" is drawn in the user space of
// the element that uses it, so rewriting the element's geometry would leave its
// paint behind. After a move, each such server referenced through `fill` by a
// moved element is shifted by the same offset through its gradientTransform or
// patternTransform. A server that elements which did not move also use gets a
// copy with a fresh id for the moved elements instead, so the others keep
// their paint where it is.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/transaction.h"

namespace svgscene {

// `moved`: the union of the `rewritten` lists of one move command (elements
// moved through a fallback transform carry their user space along and are not
// in it). Writes through the caller's transaction. `moved_nodes`, when given,
// holds the nodes of `moved` in step (walked in this tree since its last change
// of structure), which spares looking each one up; a null entry is an element
// the caller knows paints with no server (none of its fill, stroke and style
// names anything by url()), which is then not read again.
void translate_paint_servers(Node& root, Transaction& tx, const std::vector<std::uint64_t>& moved, double dx,
                             double dy,
                             const std::vector<const Node*>* moved_nodes = nullptr);

// The id a paint value names: "url(#g)" and "url('#g') red" give "g"; a value
// that does not begin with "url(" gives empty text.
std::string paint_url_id(std::string_view paint);

// Appends the ids of every element at or below `node` (pre-order) whose
// `fill` names `id`.
void collect_fill_users(const Node& node, std::string_view id, std::vector<std::uint64_t>& out);

}  // namespace svgscene
