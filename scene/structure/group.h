#pragma once
// Group and ungroup: wrapping the selection in a new `g` at the top of a
// layer, and dissolving `g` and `a` elements into their parents with their
// transform and opacity passed on to the children.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/geometry.h"
#include "scene/core/scene.h"

namespace svgscene {

struct [[nodiscard]] GroupResult : CommandResult {
  std::uint64_t group_nid = 0;
};

// "matrix(a,b,c,d,e,f)", each number the shortest decimal that reads back
// exactly (a translation by 10, 20 is matrix(1,0,0,1,10,20)).
std::string format_matrix(const Mat3& m);

// Moves the selected elements, in document order, into a new `g` with the
// given id appended to `layer_nid`. Elements that are the layer itself or
// contain it are dropped from the selection (they cannot go inside it).
// Elements from under other ancestor transforms keep their place on the
// page: the difference is folded into their own transform.
// Errors: "empty selection", "no layer".
GroupResult group_selection(Scene& scene, const std::vector<std::uint64_t>& nids, std::uint64_t layer_nid,
                            std::string_view group_id);

// Dissolves the selected `g` and `a` elements. Errors: "empty selection",
// "no group in selection". `nids`: the selection after the command.
CommandResult ungroup_selection(Scene& scene, const std::vector<std::uint64_t>& nids);

}  // namespace svgscene
