#pragma once
// Helpers of the clipboard operations that tests reach directly.
#include <optional>
#include <string>
#include <string_view>

#include "scene/core/doctype_entities.h"
#include "scene/core/node.h"
#include "vectormodel/clone.h"

namespace vectormodel {

// A length in points: a number and an optional unit ("pt", "px" = 0.75,
// "in" = 72, "mm", "cm", "pc" = 12; blanks in the unit ignored). False for
// an empty text, no number, or any other unit ("%", "em").
bool norv_length_to_pt(std::string_view text, double& out);

// Re-points the subtree's references at the copies made with it: href
// values "#id" and url(#id) inside any attribute value, for ids the map
// holds. Other references stay as written.
void norv_remap_id_refs(svgscene::Node& node, const CloneIdMap& map);

// Pasted text before it is parsed: the general entities declared in a
// DOCTYPE's internal subset expanded (values are not expanded again, so they
// cannot nest) and the declaration removed; text without an internal subset
// comes back unchanged. None when the expansion would grow the text by more
// than kMaxEntityExpansionGrowth bytes (an entity bomb).
inline constexpr std::size_t kMaxEntityExpansionGrowth = svgscene::kMaxEntityExpansionGrowth;
std::optional<std::string> norv_expand_doctype_entities(std::string_view text);

}  // namespace vectormodel
