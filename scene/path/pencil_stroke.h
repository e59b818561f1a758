#pragma once
// Pencil strokes: the pointer positions of one freehand drag are fitted with
// smooth cubics and inserted as one stroked, unfilled path element in one
// undoable step. The same command redraws an existing path: the new path goes
// in at the old one's place, takes over attributes the caller names, and the
// old node is removed in the same step.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/path/stroke_builders.h"

namespace svgscene {

// The style a caller asks for.
struct PencilParams {
  std::string stroke_colour;  // the current stroke paint
  std::string fill_colour;    // used when the stroke paint is no paint
  double width = 1;           // 1 when not positive
  double stroke_opacity = 1;  // 1 when outside (0, 1]
  double opacity = 1;         // 1 when outside (0, 1]
};

// The resolved style.
struct PencilStyle {
  std::string colour;
  double width = 1;
  double stroke_opacity = 1;
  double opacity = 1;
};

// A redraw: the node to remove (0: none), attributes to set on the new path
// and the undo label ("Pencil Stroke" when empty).
struct PencilReplace {
  std::uint64_t nid = 0;
  AttrPairs attrs;
  std::string label;
};

// ok once the stroke is inserted.
struct [[nodiscard]] StrokeResult : CommandResult {
  std::uint64_t nid = 0;  // the new path
  std::string d;          // the path data written
};

// Returns a fresh element id text (the master model draws from the scene's
// id allocator).
using IdSource = std::function<std::string()>;

PencilStyle resolve_pencil_style(const PencilParams& params);

// <path id d fill="none" stroke stroke-width stroke-opacity
// stroke-linecap="round" stroke-linejoin="round" opacity
// style="pointer-events:inherit"/>, in this order; numbers through
// stroke_number_text.
Node make_pencil_path(std::string_view id, std::string_view d, const PencilStyle& style);

// Fits `points` (document coordinates, drawing order) at the tolerance
// 2.5 / zoom (2.5 at zoom 0), builds the path and, in one transaction,
// inserts it as child `index` of `parent`, removes the redraw's node and, when
// `select` is set, selects the new path alone. Too few distinct points leave
// the scene untouched (ok = false, the id source not called); so does a
// parent that does not exist.
StrokeResult pencil_stroke(Scene& scene, std::uint64_t parent, std::uint64_t index,
                           const std::vector<Point>& points, const PencilParams& params, const IdSource& ids,
                           bool select, const std::optional<PencilReplace>& replace, double zoom);

}  // namespace svgscene
