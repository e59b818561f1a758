#pragma once
// Commits of the canvas gradient tool: a new two-stop linear gradient along a
// dragged axis (one object in bounding-box units, or several shapes sharing
// one gradient in user space), or an edit of an existing definition's handles.
// Each commit is one undo step labelled "Gradient Tool".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/scene.h"
#include "scene/paint/paint_defs.h"

namespace svgscene {

// Attributes a handle drag changes; absent values are left alone.
struct GradientEdit {
  std::optional<double> x1, y1, x2, y2, cx, cy, r, fx, fy;
  std::optional<std::string> units;  // gradientUnits
  bool clear_transform = false;      // remove gradientTransform
};

// A new definition in bounding-box units for one element. "bad element" when
// the node is not an element.
PaintCommandResult gradient_tool_apply(Scene& scene, std::uint64_t nid, PaintTarget target,
                                       std::string_view start_color, std::string_view id, double x1, double y1,
                                       double x2, double y2);

// One definition in user space for two or more elements (document
// coordinates). "multi gradient needs >= 2 elements" otherwise.
PaintCommandResult gradient_tool_apply_multi(Scene& scene, const std::vector<std::uint64_t>& nids,
                                             PaintTarget target, std::string_view start_color, std::string_view id,
                                             double x1, double y1, double x2, double y2);

// Changes the definition itself, so every object sharing it follows. True
// when a step was committed; false for a node that is not a linear or radial
// gradient and for an edit that asks for nothing.
bool gradient_tool_edit(Scene& scene, std::uint64_t def_nid, const GradientEdit& edit);

}  // namespace svgscene
