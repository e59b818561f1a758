#pragma once
// Create Outlines: each selected text element (or text inside a selected
// container) replaced by a group of filled paths that look the same, one
// path per outline piece. One undo step "Create Outlines".
#include <cstdint>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/scene.h"
#include "scene/path/element_builders.h"  // IdGenerator
#include "scene/render/text_outlines.h"

namespace svgscene {

// The detached group that replaces `text`: the text's attributes except its
// layout and private text attributes, and one path per piece carrying the
// properties of the elements around the piece's source characters and the
// piece's own layer colour.
Node outline_group(const Node& text, const std::vector<OutlinePiece>& pieces, const IdGenerator& next_id);

// `nids`: the new groups, in the order made; they become the selection. ok
// when at least one text was converted. Texts without outline pieces (only
// white space, no usable font) or without a parent stay as they are; when
// nothing is converted the document is unchanged and no undo step is left.
CommandResult create_outlines(Scene& scene, const std::vector<std::uint64_t>& selected, const IdGenerator& next_id);

}  // namespace svgscene
