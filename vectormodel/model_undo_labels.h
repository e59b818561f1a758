#pragma once
// Human undo labels of attribute edits (model_undo_labels.cpp).
#include <string>
#include <string_view>

namespace vectormodel {

// ---------------------------------------------------------------------------
// Undo labels
// ---------------------------------------------------------------------------

// The human undo label of an edit of attribute `name` ("fill" -> "Fill
// Color"; unknown names are title-cased, "data-norv-" and namespace prefixes
// dropped). Never empty.
std::string norvUndoLabelForAttr(std::string_view name);

}  // namespace vectormodel
