#pragma once
// Compound paths: merging the geometry of several elements into one evenodd
// `path` that takes the bottom element's place, and splitting a path at
// every moveto into one path per subpath.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/scene.h"
#include "scene/structure/layers.h"  // IdGenerator

namespace svgscene {

struct [[nodiscard]] CompoundMakeResult : CommandResult {
  std::uint64_t path = 0;
};

// Merges the selected elements (any order) into a new `path` with the given
// id, placed where the bottom one stood; paint comes from the bottom element.
// Elements are taken into the bottom element's coordinates, their own and
// their ancestors' transforms included, so nothing moves on the page. Errors:
// "need >=2 selected elements", "bottom gone", "no path data", "bottom has
// no parent".
CompoundMakeResult make_compound_path(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view id);

// Splits the path at every moveto; the j-th new path takes ids[j]. A piece
// that starts with a relative moveto is given the absolute start it had
// inside the compound path. Errors: "not a <path>", "single subpath", "not
// enough ids", "no parent". `nids`: the new paths, in subpath order.
CommandResult release_compound_path(Scene& scene, std::uint64_t nid, const std::vector<std::string>& ids);
// The same, drawing exactly one id per subpath from `next_id` (empty ids when
// it is empty: the paths get no id), so paths of any number of subpaths can
// be released.
CommandResult release_compound_path(Scene& scene, std::uint64_t nid, const IdGenerator& next_id);

// The subpath texts Release makes of a `d` value: split before every "M" or
// "m", text before the first dropped, trailing blanks and commas removed, a
// leading relative moveto after the first piece made absolute.
std::vector<std::string> split_subpaths(std::string_view d);

}  // namespace svgscene
