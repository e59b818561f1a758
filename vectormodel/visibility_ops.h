#pragma once
// Helpers of the visibility, locking and id-lookup operations that tests
// reach directly.
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/core/node.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

// The style text without its display and visibility declarations: the input
// unchanged, byte for byte, when it has none; otherwise the other
// declarations, trimmed, joined by "; " (no trailing separator).
std::string norv_style_without_visibility(std::string_view style);

// Appends the key of a selectable node to `keys`, first giving a node without
// one the key after `counter` (written straight into the node, outside any
// transaction). Unselectable nodes add nothing.
void norv_append_selectable_key(svgscene::Scene& scene, svgscene::Node& node, std::int64_t& counter, Keys& keys);

}  // namespace vectormodel
