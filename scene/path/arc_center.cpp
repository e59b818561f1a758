/*
 * Derives the centre, start angle and signed sweep of an SVG arc from its end points. The work
 * happens in a frame centred on the chord and turned so that the ellipse is axis-aligned. Early
 * returns leave `valid` false, so callers must test it first.
 */
#include "scene/path/arc_center.h"

#include <algorithm>
#include <cmath>

namespace svgscene {

ArcCenter arc_to_center(const AbsSegment& arc, double x1, double y1) {
  ArcCenter out;
  const double x2 = arc.x, y2 = arc.y;
  double rx = arc.rx, ry = arc.ry;
  if (rx == 0 || ry == 0) return out;
  if (std::fabs(x1 - x2) < 1e-9 && std::fabs(y1 - y2) < 1e-9) return out;

  const double phi = arc.rotation * kPi / 180;
  const double cphi = std::cos(phi), sphi = std::sin(phi);
  const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
  const double xp = cphi * dx + sphi * dy;
  const double yp = -sphi * dx + cphi * dy;

  const double lambda = xp * xp / (rx * rx) + yp * yp / (ry * ry);
  // Above 1 the radii cannot span the chord, so both grow by one factor: radii of 1 with ends 4
  // apart give lambda 4 and radii of 2.
  if (lambda > 1) {
    rx = std::fabs(rx) * std::sqrt(lambda);
    ry = std::fabs(ry) * std::sqrt(lambda);
  } else {
    rx = std::fabs(rx);
    ry = std::fabs(ry);
  }

  const double rx2 = rx * rx, ry2 = ry * ry;
  const double den = rx2 * yp * yp + ry2 * xp * xp;
  if (den == 0) return out;
  double coef = std::sqrt(std::max(0.0, (rx2 * ry2 - rx2 * yp * yp - ry2 * xp * xp) / den));
  // Two centres fit the ends; equal flags select the one on the negative root.
  if ((arc.large_arc != 0) == (arc.sweep != 0)) coef = -coef;
  const double cxp = coef * rx * yp / ry;
  const double cyp = -coef * ry * xp / rx;

  out.cx = cphi * cxp - sphi * cyp + (x1 + x2) / 2;
  out.cy = sphi * cxp + cphi * cyp + (y1 + y2) / 2;

  const double ux = (xp - cxp) / rx, uy = (yp - cyp) / ry;
  const double vx = (-xp - cxp) / rx, vy = (-yp - cyp) / ry;
  const double ulen = std::sqrt(ux * ux + uy * uy);
  const double vlen = std::sqrt(vx * vx + vy * vy);

  double theta1 = 0;
  if (ulen != 0) {
    theta1 = std::acos(std::clamp(ux / ulen, -1.0, 1.0));
    if (uy < 0) theta1 = -theta1;
  }
  double dtheta = 0;
  if (ulen * vlen != 0) {
    dtheta = std::acos(std::clamp((ux * vx + uy * vy) / (ulen * vlen), -1.0, 1.0));
    if (ux * vy - uy * vx < 0) dtheta = -dtheta;
  }
  const int sweep = arc.sweep != 0 ? 1 : 0;
  // The angle so far is at most half a turn either way; a sign against the flag means the long way
  // round, so pi/2 with sweep 0 becomes -3pi/2.
  if (sweep == 0 && dtheta > 0) dtheta -= 2 * kPi;
  if (sweep == 1 && dtheta < 0) dtheta += 2 * kPi;

  out.rx = rx;
  out.ry = ry;
  out.phi = phi;
  out.phi_degrees = arc.rotation;
  out.theta1 = theta1;
  out.dtheta = dtheta;
  out.sweep = sweep;
  out.valid = true;
  return out;
}

}  // namespace svgscene
