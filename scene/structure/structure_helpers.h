#pragma once
// Shared pieces of the commands that rebuild parts of the element tree:
// document order, building elements, the document's defs, copies without ids,
// lookup by id, number text and titles. Nothing here opens a transaction.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/paint/paint_defs.h"
#include "scene/paint/style_props.h"  // id_referenced_elsewhere
#include "scene/path/move_geometry.h"  // find_element_by_id

namespace svgscene {

// The node ids of every descendant of `node` (any kind), pre-order, the node
// itself excluded, appended to `out`.
void collect_descendant_nids(const Node& node, std::vector<std::uint64_t>& out);

// The parent's node id and the child's index of the node with `nid` below
// `root`; false when it is not there.
bool find_parent_nid(const Node& root, std::uint64_t nid, std::uint64_t& parent_nid, std::size_t& index);

// The ids in document order; ids not in the scene last.
std::vector<std::uint64_t> sort_document_order(const Scene& scene, const std::vector<std::uint64_t>& nids);

// An element with an explicit end tag and the given attributes in order.
Node make_element(std::string_view tag, const std::vector<std::pair<std::string, std::string>>& attrs);

// The node id of the document element's first `defs` child (any prefix), or 0.
std::uint64_t find_root_defs(const Scene& scene);

// At most three decimals ("%.3f" rounding), no trailing zeros; whole numbers
// below 1e15 without decimals. "0" for values that are not finite.
std::string format_fixed3(double x);

// A deep copy with node ids cleared, the first `id` of every node dropped and
// every attribute and start-tag end rewritten in plain form.
Node clone_without_ids(const Node& node);

// find_element_by_id (the first element in document order, the start
// included, whose `id` equals the text) comes from move_geometry.h.

// A `title` element holding the escaped text.
Node make_title_element(std::string_view text);

// id_referenced_elsewhere (whether another element still refers to a
// definition through a presentation property) comes from paint/style_props.h.

}  // namespace svgscene
