#pragma once
// The rotate gesture of the selection box's corners and the four transform
// tools with a pivot (scale, rotate, shear, reflect): their fields, the
// angle and factor rules of a drag step and the matrices they write.
#include <string>
#include <string_view>

#include "scene/core/geometry.h"

namespace canvas::tools {

// The rotate gesture's fields; the angle and centre are also the rotate
// tool's.
struct RotateState {
  bool rotating = false;  // a corner rotation is under way
  std::string dir;        // the grabbed corner: "nw", "ne", "sw" or "se"
  double angle = 0;       // degrees, clockwise on screen
  double cx = 0, cy = 0;  // centre (world units)
};

// The transform tools' fields.
struct PivotState {
  bool active = false;        // a transform-tool gesture is under way
  bool moved = false;         // the pointer passed the 2-device-pixel threshold
  bool pts = false;           // the gesture transforms selected anchors
  bool placing = false;       // the gesture moves the pivot
  bool pivotGrab = false;     // the pivot was grabbed with the mouse
  bool pivotPlaced = false;   // the pivot was placed explicitly
  bool pivotSnapped = false;  // the last placement snapped to a candidate
  std::string kind;           // "scale", "rotate", "reflect" or "shear"
  svgscene::Point pivot{};
  svgscene::Point grabOff{};  // pivot minus pointer at the grab
  double shear = 0;           // shear angle, degrees
  double reflect = 0;         // direction of the reflection axis, degrees
};

bool tool_is_xform(std::string_view tool);
// The gesture kind of a transform tool; any other tool gives "shear".
std::string xform_kind_for_tool(std::string_view tool);

// Degrees rounded to a multiple of 45, halves away from zero.
double round_to_45(double degrees);

// The corner-rotation angle: from the grabbed corner of `base` to the
// pointer about the box centre, 45-degree steps with shift, brought into
// [-180, 180].
double corner_rotation_angle(const svgscene::Rect& base, std::string_view dir, svgscene::Point pointer, bool shift);

// A scale factor held away from zero: an extent of at least one unit never
// shrinks below one unit, smaller ones keep a thousandth; not finite gives 1.
double sanitize_scale_factor(double s, double extent);

// Reflection across the line through the origin at `degrees`.
svgscene::Mat3 reflect_core_matrix(double degrees);
// Horizontal shear by `degrees` about `p`.
svgscene::Mat3 shear_matrix_about(double degrees, svgscene::Point p);
// Reflection across the line through `p` at `degrees`.
svgscene::Mat3 reflect_matrix_about(double degrees, svgscene::Point p);
// Rotation by `degrees` about `c` (clockwise on screen).
svgscene::Mat3 rotation_about(double degrees, svgscene::Point c);

// The text written in front of an element's transform for a world-space
// gesture matrix `m`, the element's parent having the accumulated transform
// `parent`: the matrix parent^-1 * m * parent, so that the element lands
// where the ghost showed it. An identity parent writes m as it stands.
std::string matrix_prepended(const svgscene::Mat3& parent, const svgscene::Mat3& m, const std::string& previous);
// The same for a rotation: "rotate(a cx cy)" under an identity parent, the
// conjugated matrix otherwise.
std::string rotation_prepended(const svgscene::Mat3& parent, double degrees, double cx, double cy,
                               const std::string& previous);

}  // namespace canvas::tools
