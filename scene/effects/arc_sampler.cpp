/*
 * Measures a spine path once, then answers which point lies a given distance along it.
 * resample_spine parses the path text and chooses the sampler: one quadratic, cubic or arc segment
 * anywhere sends the whole path to ContourSampler, otherwise its flattened lines go to
 * PolylineSampler. Both constructors store running lengths, and a query finds its piece by
 * comparing the distance with them, then works out the position within that piece.
 */
#include "scene/effects/arc_sampler.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "scene/core/path_geometry.h"
#include "scene/path/path_effect_adapters.h"

namespace svgscene {

// ---------------------------------------------------------------------------
// PolylineSampler

PolylineSampler::PolylineSampler(std::vector<Point> points) : points_(std::move(points)) {
  cumulative_.assign(points_.size(), 0.0);
  // cumulative_ never decreases, which the scan in pointAt relies on. Points (0,0), (3,4), (3,10)
  // give 0, 5, 11, and total_ ends as 11.
  for (std::size_t k = 1; k < points_.size(); ++k) {
    const double dx = points_[k].x - points_[k - 1].x;
    const double dy = points_[k].y - points_[k - 1].y;
    total_ += std::sqrt(dx * dx + dy * dy);
    cumulative_[k] = total_;
  }
}

Point PolylineSampler::pointAt(double d) const {
  if (points_.empty()) return {0, 0};
  if (d <= 0 || points_.size() == 1) return points_.front();
  if (d >= total_) return points_.back();
  // The scan stops at the first vertex whose cumulative length reaches d, so
  // a zero-length segment is never the one interpolated on.
  std::size_t k = 1;
  while (k + 1 < points_.size() && cumulative_[k] < d) ++k;
  const double span = cumulative_[k] - cumulative_[k - 1];
  // For vertices (0,0), (3,4), (3,10) and d = 8 the scan stops at k = 2, so t is (8 - 5) / 6 = 0.5
  // and the result is (3,7).
  const double t = span > 0 ? (d - cumulative_[k - 1]) / span : 0.0;
  const Point& a = points_[k - 1];
  const Point& b = points_[k];
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

// ---------------------------------------------------------------------------
// ContourSampler

ContourSampler::ContourSampler(const PathData& path) : contours_(std::make_unique<std::vector<Contour>>()) {
  for (ContourSpan& span : measure_contours(path, total_)) {
    contours_->push_back({std::move(span.contour), span.start});
  }
}

ContourSampler::ContourSampler(std::string_view path_d) : ContourSampler(parse_path_data(path_d)) {}

const ContourSampler::Contour* ContourSampler::locate(double d, double& local) const {
  if (!contours_ || contours_->empty()) return nullptr;
  if (d > 0) {
    // From the last contour back: a distance equal to a contour's start maps
    // to that contour's beginning, not to the end of the one before.
    for (auto it = contours_->rbegin(); it != contours_->rend(); ++it) {
      if (it->start <= d) {
        // With contours of lengths 10 and 5, d = 12 gives 2 in the second; d = 99 would give 89,
        // so the minimum holds it at that contour's end, 5.
        local = std::min(d - it->start, it->measure->length());
        return &*it;
      }
    }
  }
  local = 0;
  return &contours_->front();
}

Point ContourSampler::pointAt(double d) const {
  double local = 0;
  const Contour* c = locate(d, local);
  if (!c) return {0, 0};
  gfx::Point pos;
  // The measure is asked in single precision, as the contour lengths are
  // measured, so positions match the measured lengths.
  if (!c->measure->getPosTan(static_cast<float>(local), &pos, nullptr)) return {0, 0};
  return {pos.x, pos.y};
}

bool ContourSampler::tangentAt(double d, double& tx, double& ty) const {
  double local = 0;
  const Contour* c = locate(d, local);
  if (!c) return false;
  gfx::Point tan;
  if (!c->measure->getPosTan(static_cast<float>(local), nullptr, &tan)) return false;
  tx = tan.x;
  ty = tan.y;
  return true;
}

// ---------------------------------------------------------------------------
// resample_spine

std::unique_ptr<ArcSampler> resample_spine(std::string_view path_d) {
  if (path_d.empty()) return nullptr;
  const PathData pd = parse_path_data(path_d);
  if (pd.segs.empty()) return nullptr;

  const bool curved = std::any_of(pd.segs.begin(), pd.segs.end(), [](const PathSeg& s) {
    return s.type == SegType::quad || s.type == SegType::cubic || s.type == SegType::arc;
  });
  if (curved) {
    auto sampler = std::make_unique<ContourSampler>(pd);
    // The negated test refuses a NaN length as well as zero.
    if (!(sampler->length() > 0)) return nullptr;
    return sampler;
  }

  std::vector<Point> points;
  for (const Polyline& line : flatten_path(pd, 0.25)) {
    for (const Point& p : line) {
      // Comparing with the last kept point also merges the joint where one line starts exactly
      // where the previous one ended. A spine whose points all coincide shrinks to one point and
      // gets null below.
      if (!points.empty() && points.back().x == p.x && points.back().y == p.y) continue;
      points.push_back(p);
    }
  }
  if (points.size() < 2) return nullptr;
  return std::make_unique<PolylineSampler>(std::move(points));
}

}  // namespace svgscene
