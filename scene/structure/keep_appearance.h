#pragma once
// Moving an element to another parent without changing how it looks.
//
// An element is drawn through the transforms of all its ancestors. When a
// command re-parents it (into a new group, a clipPath, another layer), the
// ancestors change, so the element's own `transform` has to make up the
// difference: with F the map of the old ancestors, T that of the new ones and
// M the element's own matrix, the new own matrix is T⁻¹·F·M. Where F and T are
// equal nothing is rewritten, so the common case leaves `transform` texts
// byte for byte as they were.
//
// Everything writes through the caller's open transaction.
#include <cstdint>
#include <optional>

#include "scene/core/geometry.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"

namespace svgscene {


// The map from the node's own user space to the document's, without the
// node's own `transform`: the product of its ancestors' transforms. The
// identity when the node is not found.
Mat3 ancestors_transform(const Scene& scene, std::uint64_t nid);

// The own matrix an element with own matrix `own` needs under ancestors `to`
// to draw where it draws under ancestors `from`: to⁻¹·from·own. Components
// within 1e-12 of a whole number are snapped to it, so a round trip through
// inverse and product does not leave 0.9999999999999999 behind. None when
// `to` cannot be inverted.
std::optional<Mat3> reparented_matrix(const Mat3& from, const Mat3& to, const Mat3& own);

// Moves `nid` to child `index` of `new_parent` (counted after the removal,
// append_index appends) and rewrites its `transform` so that it keeps its
// place on the page. `from` and `to` are the ancestor maps before and after;
// callers whose destination is not drawn where it stands (a clipPath, drawn
// in the space of the element that references it) pass them explicitly. A
// changed transform is written as "matrix(a,b,c,d,e,f)" (removed when it
// comes out as the identity). Returns false when the node or the parent is
// missing or lies inside the node (nothing happens), or when `to` is singular
// (the node is moved, its transform left as it was: content under a
// flattening ancestor shows nothing either way).
bool move_between_spaces(Transaction& tx, Scene& scene, std::uint64_t nid, std::uint64_t new_parent,
                         std::uint64_t index, const Mat3& from, const Mat3& to);

// move_between_spaces with the ancestor maps of the node's current parent and
// of `new_parent` in the tree (new_parent's own transform included).
bool move_keeping_appearance(Transaction& tx, Scene& scene, std::uint64_t nid, std::uint64_t new_parent,
                             std::uint64_t index);

// move_keeping_appearance for many nodes in one batch move (Transaction::
// moveNodes): they end up side by side in list order from `index`. Missing
// nodes and the destination's ancestors stay. False when some transform
// could not be kept (that node is moved all the same).
bool move_all_keeping_appearance(Transaction& tx, Scene& scene, const std::vector<std::uint64_t>& nids,
                                 std::uint64_t new_parent, std::uint64_t index);

}  // namespace svgscene
