#pragma once
// Deleting selected anchors from one path's `d` text.
//
// Breaking mode (the Delete key): every subpath that loses anchors falls
// apart into open pieces; a closed subpath is opened at the deleted anchors.
// Closed-keeping mode (the Delete Anchor Point tool): the anchor's segment is
// removed and every subpath keeps its closing; the anchor that closes a
// subpath cannot be deleted this way.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace svgscene {

// `selected`: anchor indices into the edit segment list, any order,
// duplicates allowed; indices outside the list or at a Z are ignored.
// Returns the new text in the normal form, or the empty text for "no change"
// and for "nothing left"; `emptied` (when given) is set to whether nothing
// usable is left, in which case the caller deletes the element instead.
std::string delete_path_anchors(std::string_view d, const std::vector<std::int32_t>& selected, bool* emptied,
                                bool break_closed);

}  // namespace svgscene
