/*
 * Redraws path text in two passes. The first splits the absolute segments into subpaths, flattens
 * each one to a polyline and grows one box around all the points. The second resamples each
 * polyline evenly, fits cubics to it and writes them out. The passes are separate because spacing
 * and tolerance come from the box of the whole path, which is known only once every subpath has
 * been flattened.
 */
#include "scene/path/smooth_paths.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "scene/path/abs_segment.h"
#include "scene/path/arc_center.h"
#include "scene/path/arc_point.h"
#include "scene/path/coord_format.h"
#include "scene/path/edit_path.h"
#include "scene/path/polyline_fit.h"
#include "util/concat.h"

namespace svgscene {

namespace {

constexpr int kCurveSamples = 24;
// A half turn is cut into 32 steps, so a quarter turn gives 16 points.
constexpr double kArcStep = kPi / 32;

// One subpath as a range of records: `start` is its M and `last` its last record other than a Z.
// Both are equal for a lone M.
struct Entry {
  std::size_t start = 0;
  std::size_t last = 0;
  bool closed = false;
};

// Each segment adds only the points after its own start, because that start is already the last
// point of the polyline. This keeps joints from appearing twice.
std::vector<Point> flatten_subpath(const std::vector<AbsSegment>& recs, const Entry& e) {
  const Point m{recs[e.start].x, recs[e.start].y};
  std::vector<Point> poly{m};
  Point cur = m;
  for (std::size_t i = e.start + 1; i <= e.last; ++i) {
    const AbsSegment& r = recs[i];
    const Point end{r.x, r.y};
    switch (r.cmd) {
      case 'Z':
        continue;
      case 'A': {
        const ArcCenter c = arc_to_center(r, cur.x, cur.y);
        if (c.valid && std::isfinite(c.dtheta)) {
          // At least two steps, so even a very short arc keeps a point between its ends.
          const int n = std::max(static_cast<int>(std::ceil(std::fabs(c.dtheta) / kArcStep)), 2);
          for (int j = 1; j <= n; ++j) poly.push_back(arc_point_at(c, c.theta1 + c.dtheta * j / n));
        } else {
          // An arc without a usable centre form is replaced by a straight line to its end point.
          poly.push_back(end);
        }
        break;
      }
      case 'C':
        for (int j = 1; j <= kCurveSamples; ++j) {
          const double u = static_cast<double>(j) / kCurveSamples, v = 1 - u;
          const double b0 = v * v * v, b1 = 3 * u * v * v, b2 = 3 * u * u * v, b3 = u * u * u;
          poly.push_back({b0 * cur.x + b1 * r.x1 + b2 * r.x2 + b3 * end.x,
                          b0 * cur.y + b1 * r.y1 + b2 * r.y2 + b3 * end.y});
        }
        break;
      case 'Q':
        for (int j = 1; j <= kCurveSamples; ++j) {
          const double u = static_cast<double>(j) / kCurveSamples, v = 1 - u;
          poly.push_back({v * v * cur.x + 2 * u * v * r.x1 + u * u * end.x,
                          v * v * cur.y + 2 * u * v * r.y1 + u * u * end.y});
        }
        break;
      default:
        poly.push_back(end);
        break;
    }
    cur = end;
  }
  // The closing line is added only when there is a gap to close; otherwise the polyline would end
  // in a piece of practically no length.
  if (e.closed && std::hypot(poly.back().x - m.x, poly.back().y - m.y) > 1e-9) poly.push_back(m);
  return poly;
}

}  // namespace

std::string smooth_path_data(std::string_view d) {
  const EditSegList segs = parse_path_segs(d);
  if (segs.empty()) return {};
  std::vector<AbsSegment> recs;
  if (!to_absolute_segments(segs, recs) || recs.empty()) return {};

  std::vector<Entry> entries;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    // Records ahead of the first M belong to no subpath and are passed over.
    if (recs[i].cmd == 'M') entries.push_back(Entry{i, i, false});
    else if (!entries.empty()) {
      if (recs[i].cmd == 'Z') entries.back().closed = true;
      else entries.back().last = i;
    }
  }
  if (entries.empty()) return {};

  std::vector<std::vector<Point>> polys;
  polys.reserve(entries.size());
  Rect box;
  for (const Entry& e : entries) {
    polys.push_back(flatten_subpath(recs, e));
    for (const Point& p : polys.back()) {
      if (box.empty()) box = {p.x, p.y, p.x, p.y};
      box.xmin = std::min(box.xmin, p.x);
      box.ymin = std::min(box.ymin, p.y);
      box.xmax = std::max(box.xmax, p.x);
      box.ymax = std::max(box.ymax, p.y);
    }
  }
  // A box of 300 by 400 has a diagonal of 500, so s is 2.5 and the points are resampled 1.25
  // apart. With a diagonal under 200 the lower limit of 1 takes over.
  const double s0 = box.empty() ? 0 : 0.005 * std::hypot(box.xmax - box.xmin, box.ymax - box.ymin);
  const double s = std::max(s0, 1.0);

  std::string out;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const std::vector<Point>& poly = polys[k];
    // A lone M leaves a single point, and points that all coincide have length 0; neither has a
    // course to fit.
    if (poly.size() < 2) continue;
    double length = 0;
    for (std::size_t i = 1; i < poly.size(); ++i) length += std::hypot(poly[i].x - poly[i - 1].x, poly[i].y - poly[i - 1].y);
    if (length == 0) continue;
    const std::vector<Point> even = resample_polyline(poly, std::max(0.5 * s, 1e-6), 0.02 * s);
    const FitResult fit = fit_polyline(even, entries[k].closed, s, 30);
    // A subpath that cannot be fitted is left out and the others are still written.
    if (!fit.ok || fit.cubics.empty()) continue;
    out.append("M").append(format_point_3(fit.cubics.front().p0.x, fit.cubics.front().p0.y));
    for (const Cubic& c : fit.cubics) {
      out += kb::concat("C", format_point_3(c.p1.x, c.p1.y), " ", format_point_3(c.p2.x, c.p2.y), " ",
                        format_point_3(c.p3.x, c.p3.y));
    }
    // The Z follows what the fit reports, not the flag of the source subpath.
    if (fit.closed) out += "Z";
  }
  return out;
}

}  // namespace svgscene
