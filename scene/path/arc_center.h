#pragma once
// Centre form of an SVG elliptical arc (endpoint to centre conversion with
// out-of-range radii scaled up), so that edits can evaluate, split and cut
// arcs by angle.
#include "scene/path/abs_segment.h"

namespace svgscene {

struct ArcCenter {
  double cx = 0;
  double cy = 0;
  double rx = 0;           // after correction: absolute, scaled up when too small
  double ry = 0;
  double phi = 0;          // rotation, radians
  double phi_degrees = 0;  // rotation, degrees as given
  double theta1 = 0;       // start angle, radians
  double dtheta = 0;       // sweep angle, radians, signed by the sweep flag
  int sweep = 0;
  bool valid = false;      // false: no centre form (zero radius or coinciding ends)
};

// The arc of record `arc` (its radii, rotation, flags and end point) starting
// at (x1, y1).
ArcCenter arc_to_center(const AbsSegment& arc, double x1, double y1);

}  // namespace svgscene
