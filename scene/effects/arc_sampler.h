#pragma once
// Arc-length samplers: the length of a spine path and the point at a given
// distance along it. Brush stamping reads spines only through ArcSampler;
// resample_spine picks the sampler that suits a spine's path data.
//
// Samplers are immutable once built and answer every query without
// allocating. Lookups scan linearly (from the start for polylines, from the
// end for contours): spines are short lists and a stamp costs at most three
// queries.
#include <memory>
#include <string_view>
#include <vector>

#include "gfx/contour_measure.h"
#include "scene/core/geometry.h"
#include "scene/core/path_data.h"

namespace svgscene {

class ArcSampler {
 public:
  virtual ~ArcSampler() = default;
  // Total arc length.
  virtual double length() const = 0;
  // The point at `distance` along the spine, clamped to the ends; (0, 0)
  // when the sampler has no geometry.
  virtual Point pointAt(double distance) const = 0;
};

// A polyline measured by cumulative segment lengths.
class PolylineSampler final : public ArcSampler {
 public:
  // Any number of vertices, none and one included.
  explicit PolylineSampler(std::vector<Point> points);

  double length() const override { return total_; }
  Point pointAt(double distance) const override;

  const std::vector<Point>& points() const { return points_; }
  const std::vector<double>& cumulative() const { return cumulative_; }

 private:
  std::vector<Point> points_;
  std::vector<double> cumulative_;  // arc length up to each vertex; [0] = 0
  double total_ = 0;
};

// Curved path data measured contour by contour. The gaps between contours
// are not part of the length.
class ContourSampler final : public ArcSampler {
 public:
  struct Contour {
    std::shared_ptr<gfx::ContourMeasure> measure;
    double start = 0;  // summed lengths of the contours before this one
  };

  explicit ContourSampler(const PathData& path);
  explicit ContourSampler(std::string_view path_d);

  double length() const override { return total_; }
  Point pointAt(double distance) const override;
  // The unit tangent where pointAt(distance) lies; false (outputs untouched)
  // without contours or when the measure fails.
  bool tangentAt(double distance, double& tx, double& ty) const;

  std::size_t contourCount() const { return contours_ ? contours_->size() : 0; }

 private:
  // The contour holding `distance` and the distance within it; null without
  // contours.
  const Contour* locate(double distance, double& local) const;

  std::unique_ptr<std::vector<Contour>> contours_;
  double total_ = 0;
};

// The sampler for a spine's path data, or null when the spine has no usable
// geometry. Curves (quadratic, cubic, arc) get a ContourSampler; spines of
// lines only are flattened into one PolylineSampler, separate subpaths
// joined by straight connecting segments that count toward the length.
std::unique_ptr<ArcSampler> resample_spine(std::string_view path_d);

}  // namespace svgscene
