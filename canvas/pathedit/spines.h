#pragma once
// Brush stroke groups as path edit sees them: a group whose class holds the
// word "norv-brush-stroke" and which carries a spine is edited through that
// spine, and every commit stamps the brush along the new spine again.
#include <cstdint>
#include <string_view>

#include "scene/core/scene.h"
#include "scene/effects/brush_def.h"
#include "scene/effects/brush_stamp.h"

namespace canvas::pathedit {

// The brush stroke group at or above `node` (the node and at most 63
// ancestors); 0 when none.
std::uint64_t findSpineGroup(const svgscene::Scene& scene, std::uint64_t node);

// Whether `classes` holds `word` as a whole, blank-separated word.
bool class_has_word(std::string_view classes, std::string_view word);

// Reads a brush definition JSON object as spine editing needs it: "markup"
// (required), "spacing", "scale", "follow", and the art box "x", "y", "w",
// "h" (w and h both numbers, one of them above 0). False when the text is
// not such an object.
bool parse_spine_brush(std::string_view json, svgscene::BrushDef& def, svgscene::BrushBBox& art);

}  // namespace canvas::pathedit
