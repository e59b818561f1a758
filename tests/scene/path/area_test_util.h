#pragma once
// Covered area of path data, measured by sampling: rows one `step` apart are
// cut against the flattened outline and the inside lengths summed (nonzero
// or even-odd), so results compare by area, never by their text.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"

namespace svgscene::area_test {

inline double sampled_area(const PathData& pd, bool even_odd = false, double step = 0.05) {
  const std::vector<Polyline> polys = flatten_path(pd, 0.002);
  double ymin = INFINITY, ymax = -INFINITY;
  for (const Polyline& p : polys)
    for (const Point& q : p) {
      ymin = std::min(ymin, q.y);
      ymax = std::max(ymax, q.y);
    }
  if (!(ymin < ymax)) return 0;
  double area = 0;
  std::vector<std::pair<double, int>> xs;
  for (double y = std::floor(ymin / step) * step + step / 2; y < ymax; y += step) {
    xs.clear();
    for (const Polyline& p : polys) {
      for (std::size_t i = 0; i < p.size(); ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % p.size()];  // every ring closed for filling
        if ((a.y <= y) == (b.y <= y)) continue;
        const double x = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
        xs.emplace_back(x, b.y > a.y ? 1 : -1);
      }
    }
    std::sort(xs.begin(), xs.end());
    int wind = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += even_odd ? 1 : xs[i].second;
      const bool inside = even_odd ? (wind % 2) != 0 : wind != 0;
      if (inside) area += (xs[i + 1].first - xs[i].first) * step;
    }
  }
  return area;
}

inline double sampled_area(std::string_view d, bool even_odd = false) {
  return sampled_area(parse_path_data(d), even_odd);
}

inline int count_curves(const PathData& pd) {
  int n = 0;
  for (const PathSeg& s : pd.segs) n += s.type == SegType::quad || s.type == SegType::cubic || s.type == SegType::arc;
  return n;
}

}  // namespace svgscene::area_test
