#pragma once
// Giving the fill or stroke of the selected objects a pattern paint: one
// `pattern` definition in `defs` (or an equal one already there) and a
// "url(#id)" reference from each object. One undo step labelled like a
// colour change.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/paint/paint_defs.h"
#include "scene/paint/pattern_tiles.h"

namespace svgscene {

// The artwork of one pattern cell, in user units.
struct PatternContent {
  double width = 0;  // > 0
  double height = 0;  // > 0
  double x = 0;       // written only when not 0
  double y = 0;
  std::string transform;  // patternTransform; written only when not empty
  std::vector<MarkupElement> elements;  // must not be empty
};

// `clear_attrs` are removed from each selected element (a pattern ends the
// link to a document swatch). Errors: "empty selection", "pattern needs
// width/height > 0", "pattern needs content"; nothing changes then.
PaintCommandResult set_pattern(Scene& scene, const std::vector<std::uint64_t>& nids, PaintTarget target,
                               const PatternContent& content, std::string_view new_id,
                               const std::vector<std::string>& clear_attrs);

// set_pattern with a ready-made tile; "malformed tile spec" when the tile
// cannot be generated.
PaintCommandResult set_pattern_tile(Scene& scene, const std::vector<std::uint64_t>& nids, PaintTarget target,
                                    const TileSpec& tile, std::string_view transform, std::string_view new_id,
                                    const std::vector<std::string>& clear_attrs, double x, double y);

std::optional<PatternContent> pattern_content_from_tile(const TileSpec& tile, std::string_view transform, double x,
                                                        double y);

// The detached `pattern` element (user-space units, no id).
Node build_pattern_node(const PatternContent& content);

// The elements whose paint a command sets: a selected group gives every
// non-group element below it; any other element itself, except `line` and
// `polyline` when the fill is set. Missing ids and non-elements are skipped;
// duplicates stay.
std::vector<std::uint64_t> expand_paint_targets(const Scene& scene, const std::vector<std::uint64_t>& nids,
                                                bool stroke);
// Appends every non-group element below `node`, in document order.
void collect_paint_descendants(const Node& node, std::vector<std::uint64_t>& out);

// The serialised text of the element children, in order, with nothing
// between them (texts and comments left out).
std::string child_elements_text(const Node& node);

}  // namespace svgscene
