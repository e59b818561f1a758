#pragma once
// Small pieces every canvas tool uses: grid snapping of coordinates, the 45°
// constraint of Shift and the drag threshold in view points.
//
// No toolkit and no view here, so the tools' arithmetic is tested on its own.
#include <cmath>

#include "scene/core/geometry.h"

namespace canvas::tools {

// A press turns into a drag once the pointer is this many view points away.
inline constexpr double kDragThresholdPoints = 3;

// Halves away from zero, as every snap of the canvas rounds.
inline double round_half_away(double v) { return std::round(v); }

// o + s·round((v − o)/s); v unchanged when the step is not positive or not
// finite.
inline double grid_snap_value(double v, double step, double origin = 0) {
  if (!(step > 0) || !std::isfinite(step)) return v;
  if (origin == 0) return step * round_half_away(v / step);
  return origin + step * round_half_away((v - origin) / step);
}

// The grid of the view's snap configuration: both coordinates snapped.
struct GridSnap {
  bool enabled = false;
  double step = 0;
  double origin = 0;
  bool active() const { return enabled && step > 0 && std::isfinite(step); }
  svgscene::Point apply(svgscene::Point p) const {
    if (!active()) return p;
    return {grid_snap_value(p.x, step, origin), grid_snap_value(p.y, step, origin)};
  }
  // Snapped to multiples of the step from 0, whatever the origin (sizes and
  // radii, and the centres that must stay in step with them).
  double applyNoOrigin(double v) const { return active() ? grid_snap_value(v, step, 0) : v; }
};

// `p` moved to the nearest direction that is a multiple of 45° as seen from
// `ref`, keeping its distance.
inline svgscene::Point constrain_45(svgscene::Point ref, svgscene::Point p) {
  const double dx = p.x - ref.x, dy = p.y - ref.y;
  const double dist = std::hypot(dx, dy);
  if (!(dist > 0)) return p;
  const double step = svgscene::kPi / 4;
  const double a = std::round(std::atan2(dy, dx) / step) * step;
  return {ref.x + dist * std::cos(a), ref.y + dist * std::sin(a)};
}

// Whether a view-point move passed the drag threshold on either axis.
inline bool passed_threshold_either_axis(svgscene::Point a, svgscene::Point b, double t = kDragThresholdPoints) {
  return std::fabs(a.x - b.x) >= t || std::fabs(a.y - b.y) >= t;
}

}  // namespace canvas::tools
