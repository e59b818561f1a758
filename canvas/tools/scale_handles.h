#pragma once
// The resize gesture of the selection box's handles (and the scale tool,
// which shares its factors, anchor and commit): the drag step that turns a
// pointer into scale factors about an anchor, and the area-text frame that a
// lone area text reflows into instead of being scaled.
#include <optional>
#include <string>
#include <string_view>

#include "scene/core/geometry.h"

namespace canvas::tools {

// The resize gesture's fields of the view. The factors and anchor are also
// those of the scale tool.
struct ResizeState {
  bool resizing = false;       // a handle resize is under way
  bool moved = false;          // the pointer left the press by 3 view points
  bool holdLiveArmed = false;  // the press was held still long enough to go live
  std::string dir;             // "nw", "n", "ne", "w", "e", "sw", "s" or "se"
  double sx = 1, sy = 1;       // current factors
  double ax = 0, ay = 0;       // current anchor (world units)
};

// Grid snapping of one coordinate: unchanged for a step that is not
// positive, else origin + step * round((v - origin) / step), halves away
// from zero.
double snap_to_grid(double v, double step, double origin);

struct ResizeStepInput {
  svgscene::Rect base;   // the selection's world box at the press
  svgscene::Rect ink;    // the same with stroke ink
  svgscene::Point down;  // the press
  svgscene::Point pointer;
  std::string_view dir;
  bool shift = false, alt = false;
  bool snapEnabled = false;
  double snapStep = 0, snapOrigin = 0;
  bool rotated = false;       // some selected element is rotated or skewed
  bool scaleStrokes = false;  // the scene scales stroke widths with shapes
};

struct ResizeFactors {
  double sx = 1, sy = 1, ax = 0, ay = 0;
};

// One drag step: factors and anchor for the pointer, or nothing for a box
// without width or height (the gesture stays at its start).
std::optional<ResizeFactors> resize_step(const ResizeStepInput& in);

// The new frame of an area text at (x, y) with the frame size w by h (each
// at least 1) under the resize matrix m: the box of the mapped corners.
svgscene::Rect area_frame_after(const svgscene::Mat3& m, double x, double y, double w, double h);

}  // namespace canvas::tools
