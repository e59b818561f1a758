#pragma once
// Gradient paint as written into the document and read back.
//
// Linear and radial gradients are plain `linearGradient` / `radialGradient`
// elements. Sweep and conical gradients have no SVG element of their own: a
// sweep is written as a `linearGradient` and a conical gradient as a
// `radialGradient`, so that other SVG readers draw an approximation, and
// `data-norv-gradient-type` with `data-norv-sweep` / `data-norv-conical`
// carry what our own renderer needs to draw them exactly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/paint/paint_defs.h"

namespace svgscene {

enum class GradientKind : int { linear = 0, radial = 1, sweep = 2, conical = 3 };

struct GradientStop {
  double offset = 0;      // 0..1 along the gradient
  std::string color;      // written into stop-color unchanged
  double opacity = 1;     // 0..1
};

// A gradient to write. Coordinates and radii are in the gradient's units:
// fractions of the bounding box, or user units with `user_space`.
struct GradientSpec {
  GradientKind kind = GradientKind::linear;
  std::vector<GradientStop> stops;  // any order
  bool user_space = false;
  std::string spread;     // spreadMethod; empty leaves it out
  std::string transform;  // gradientTransform; empty leaves it out
  double angle = 0;       // degrees, counter-clockwise with y pointing up
  std::optional<double> x1, y1, x2, y2;  // used only when all four are present
  std::optional<double> cx, cy, r, fx, fy;
  std::optional<double> start_radius, end_radius, focus_offset;  // conical
};

// What reading a gradient reference finds.
struct GradientInfo {
  bool found = false;
  GradientKind kind = GradientKind::linear;
  std::vector<GradientStop> stops;  // document order, not sorted or clamped
  std::string spread = "pad";
  double angle = 0;  // degrees, 4 decimals
  double start_radius = 0;
  double end_radius = 0.5;
  double focus_offset = 0;
};

// The detached gradient element with its stop children and no id.
Node build_gradient_node(const GradientSpec& spec);

// Follows the element's `fill` or `stroke` attribute ("url(#id)"; the style
// attribute is not consulted) to a linear or radial gradient and reads it.
// Stops a gradient does not hold itself are taken from the gradient its
// `href` names, as SVG readers do. Changes nothing.
GradientInfo get_gradient(const Node& root, std::uint64_t nid, PaintTarget target);

// The number at the start of the text (leading white space allowed, strtod
// syntax), or `fallback` when no number starts it. Locale-independent.
double parse_number_or(std::string_view text, double fallback);

// The numbers of a list: white space and commas are skipped before each
// number, and reading stops where no number can be read.
std::vector<double> parse_paint_number_list(std::string_view text);

// The id a paint value names when the value begins with exactly "url(": the
// text after the first "#" up to the next ")" (or the end), with trailing
// blanks and quotes removed. Empty when the value is no such reference.
std::string paint_reference_id(std::string_view value);

// The first `linearGradient` with that id in document order, else the first
// such `radialGradient`; null when there is none or the id is empty.
const Node* find_gradient_by_id(const Node& root, std::string_view id);
// True when the element has a `stop` child element (any prefix).
bool has_stop_child(const Node& n);

// The gradient whose `stop` children draw `gradient`: the gradient itself
// when it has stops, else the first along its chain of local `href`
// references that has some. Null when no gradient of the chain has stops
// (a cyclic or overlong chain ends the search).
const Node* gradient_stops_owner(const Node& root, const Node& gradient);

// "Fill Color" or "Stroke Color", the undo label of every paint command.
std::string paint_undo_label(PaintTarget target);

}  // namespace svgscene
