/*
 * Clamps a fractional alpha before storing it as 8 bits, and builds a dash pattern only from
 * intervals that pass validation.
 */
#include "gfx/paint.h"

#include <cmath>

namespace gfx {

void Paint::setAlphaf(double a) {
  if (!(a > 0)) a = 0;  // also NaN
  if (a > 1) a = 1;
  // Halves round away from zero, so 0.5 gives 127.5 and then 128.
  setAlpha(static_cast<unsigned>(std::lround(a * 255.0)));
}

std::optional<DashEffect> DashEffect::Make(std::span<const double> intervals, double phase) {
  if (intervals.size() < 2 || intervals.size() % 2 != 0 || !std::isfinite(phase)) return std::nullopt;
  double total = 0;
  for (double v : intervals) {
    if (!(v >= 0) || !std::isfinite(v)) return std::nullopt;
    total += v;
  }
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
  DashEffect d;
  d.intervals.assign(intervals.begin(), intervals.end());
  d.phase = phase;
  return d;
}

}  // namespace gfx
