#pragma once
// The point of an arc in centre form at an angle, shared by the edits that
// sample, split and cut arcs.
#include <cmath>

#include "scene/core/geometry.h"
#include "scene/path/arc_center.h"

namespace svgscene {

inline Point arc_point_at(const ArcCenter& a, double theta) {
  const double cp = std::cos(a.phi), sp = std::sin(a.phi);
  const double ct = std::cos(theta), st = std::sin(theta);
  return {a.cx + a.rx * cp * ct - a.ry * sp * st, a.cy + a.rx * sp * ct + a.ry * cp * st};
}

}  // namespace svgscene
