#pragma once
// Break Link to Symbol: each selected `use` is replaced by a `g` that carries
// the instance's own attributes and holds a copy of what it showed, with the
// placement and the viewBox mapping written out as a `transform`. The drawing
// looks the same; the copies no longer follow edits of the symbol.
#include <cstdint>
#include <string>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/scene.h"

namespace svgscene {

// Errors: "no symbol instance in the selection", "no resolvable symbol
// instance", "nothing replaced". Instances that cannot be resolved are left
// alone when others succeed. `nids`: the new groups, in document order of the
// replaced instances (they become the selection); `changed`: how many.
CommandResult break_link_to_symbol(Scene& scene, const std::vector<std::uint64_t>& nids);

}  // namespace svgscene
