#pragma once
// Questions the stroke commands (Outline Stroke, Expand, Reset Bounding Box)
// and their menu validation ask about an element before touching it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace svgscene {

// One straight polyline of an element, in its parent's coordinates. A closed
// polyline does not repeat its first point at its end.
struct StraightPolyline {
  std::vector<Point> points;
  bool closed = false;
};

// The value an element without fill, stroke, stroke-width, opacity or
// mix-blend-mode set compares as ("#000000", "none", "1", "1", "normal");
// "" for other properties.
std::string_view comparison_initial_value(std::string_view property);

// The property's value on the element itself (inline style, then attribute,
// then the initial value), trimmed and lowered; stroke-width and opacity as
// shortest number text when they start with a number; fill and stroke
// colours in hex or rgb() notation as "rgb(R, G, B)" / "rgba(A, B, C, D)".
std::string resolved_style_value(const Node& element, std::string_view property);

// True for an element with a plain painted stroke of positive width whose
// geometry is straight segments only.
bool can_outline_stroke(const Node& node);
// A fill or stroke value that paints (not empty, "none" or a url() reference).
bool is_plain_paint(const std::string& paint);

// The element's geometry as polylines of at least two points, mapped by its
// own transform, when it consists of straight segments only.
std::optional<std::vector<StraightPolyline>> straight_polylines(const Node& element);

// A basic shape with a rotating or skewing transform that is neither clipped
// nor masked.
bool node_can_reset_bounding_box(const Scene& scene, const Node& node);
bool can_reset_bounding_box(const Scene& scene, const std::vector<std::uint64_t>& nids);

}  // namespace svgscene
